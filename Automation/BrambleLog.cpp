// The runner widget: the detailed log and the HTML report.
#include "Bramble.h"

#include "AppPaths.h"
#include "BuildRecordFile.h"
#include "KAtomicFile.h"
#include "KLogListView.h"
#include "KVariableManager.h"
#include "KWorkerThread.h"
#include "UIGlobalSetting.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Replaces every placeholder in one pass, so that a value that happens to
// look like a placeholder is never replaced in its turn.
QString fillPlaceholders(const QString& text, const QHash<QString, QString>& values)
{
    static const QRegularExpression placeholder(QStringLiteral("__[A-Za-z]+__"));
    QString filled;
    filled.reserve(text.size());
    qsizetype done = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto value = values.constFind(match.captured());
        if (value == values.constEnd())
            continue;
        filled += QStringView(text).mid(done, match.capturedStart() - done);
        filled += *value;
        done = match.capturedEnd();
    }
    filled += QStringView(text).mid(done);
    return filled;
}

} // namespace

bool Bramble::writeLog(const QString& text, bool indent, bool isError, bool toVariable)
{
    if (text.isEmpty())
        return false;
    const QString line = isError ? QStringLiteral("Error: ") + text : text;
    appendToLogFile(indent ? QStringLiteral("    ") + line : line);
    m_briefView->appendLog(line);

    KVariableManager* vars = runVariables();
    if (toVariable && !m_logToVar.isEmpty() && vars) {
        const std::string name = m_logToVar.toStdString();
        std::string value = vars->getGlobalVariable(name);
        value += line.toStdString();
        value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }),
                    value.end());
        vars->setGlobalVariable(name, value, VAR_TYPE_USER, false, std::string());
    }
    return true;
}

void Bramble::appendToLogFile(const QString& line)
{
    if (m_logFile.isEmpty())
        return;
    // The file stays open for the run: one open per line would cost more
    // than the rest of a quick node. Each line is flushed, so the brief log
    // reads true byte positions from the file's size.
    if (!m_logOutput.isOpen()) {
        QDir().mkpath(QFileInfo(m_logFile).absolutePath());
        m_logOutput.setFileName(m_logFile);
        if (!m_logOutput.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
    }
    m_logOutput.write(line.toUtf8());
    m_logOutput.flush();
}

void Bramble::closeLogFile()
{
    if (m_logOutput.isOpen())
        m_logOutput.close();
}

QString Bramble::reportFilePath(const QString& project) const
{
    // Only the project's part of the name is cut to fit: cut with it, the
    // build number would go, and every build would write the same report.
    using BuildRecordFile::MaximumFileNameBytes;
    using BuildRecordFile::safeFileNameComponent;
    const QString extension = QStringLiteral(".log.htm");
    const QString build = safeFileNameComponent(QStringLiteral(" Build ") + m_startBuildNumber,
                                                MaximumFileNameBytes - int(extension.size()))
        + extension;
    return QFileInfo(m_logFile).absolutePath() + QLatin1Char('/')
        + safeFileNameComponent(project, MaximumFileNameBytes - int(build.toUtf8().size())) + build;
}

void Bramble::writeHTMLLog()
{
    if (m_logFile.isEmpty())
        return;
    const QString result = globalText("BUILDRESULT");
    const QString project = globalText("PROJECTNAME");
    QDateTime start, end;
    QString duration;
    m_briefView->getBuildDateTimeInfo(start, end, duration);
    const UIGlobalSetting& settings = UIGlobalSetting::instance();
    const QString startText = start.isValid() ? settings.getDateTimeString(start) : QString();
    const QString endText = end.isValid() ? settings.getDateTimeString(end) : QString();

    m_reportFile = reportFilePath(project);
    const QString report = readWholeFile(QString::fromStdString(GetApplicationDirectory()) + "/reportTemplate.htm");
    setGlobalText("HtmlReportFile", m_reportFile, "HTML Build Result Report File");

    const QHash<QString, QString> values{
        {QStringLiteral("__ProjectName__"), project.toHtmlEscaped()},
        {QStringLiteral("__BuildStartDate__"), startText.toHtmlEscaped()},
        {QStringLiteral("__BuildResult__"), result.toHtmlEscaped()},
        {QStringLiteral("__Installer__"), QString()},
        {QStringLiteral("__StartTime__"), startText.toHtmlEscaped()},
        {QStringLiteral("__EndTime__"), endText.toHtmlEscaped()},
        {QStringLiteral("__Duration__"), duration.toHtmlEscaped()},
        {QStringLiteral("__table__"), m_briefView->toHTMLTable()},
        {QStringLiteral("__BuildNumber__"), m_startBuildNumber.toHtmlEscaped()},
    };
    QString error;
    if (!writeFileAtomically(m_reportFile, fillPlaceholders(report, values).toUtf8(), &error))
        reportError(tr("Save Report Error"), tr("The HTML report can not be saved: %1.").arg(error));
}
