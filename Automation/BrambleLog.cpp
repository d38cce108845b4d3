// The runner widget: the detailed log and the HTML report.
#include "Bramble.h"

#include "AppPaths.h"
#include "BuildRecordFile.h"
#include "KAtomicFile.h"
#include "KLogListView.h"
#include "KRegularFile.h"
#include "KStandardStream.h"
#include "KVariableManager.h"
#include "KWorkerThread.h"
#include "UIGlobalSetting.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The whole file as UTF-8 text; empty, with the reason, when it can not be read.
QString readWholeFile(const QString& path, QString& error)
{
    QByteArray bytes;
    if (readRegularFile(path, bytes, &error) != KFileOpen::Opened)
        return QString();
    return QString::fromUtf8(bytes);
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

bool hasLineEnd(std::uint64_t word)
{
    // A zero byte in the word xor'ed with a byte's copies: that byte is there.
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const std::uint64_t newLines = word ^ (ones * '\n');
    const std::uint64_t returns = word ^ (ones * '\r');
    return (((newLines - ones) & ~newLines) | ((returns - ones) & ~returns)) & highs;
}

// Appends `size` bytes without their line ends ('\r' and '\n'), eight at a
// time where there are none. The text grows by a large factor (at most a
// gigabyte beyond what it needs): each growth copies it into memory touched
// for the first time, which for a step printing hundreds of megabytes cost
// more than the rest of the run. Memory reserved but not used is never
// touched.
void appendWithoutLineEnds(std::string& text, const char* bytes, size_t size)
{
    constexpr size_t GrowthFactor = 16;
    constexpr size_t MaxUnused = size_t(1) << 30;
    const size_t start = text.size();
    if (start + size > text.capacity()) {
        try {
            text.reserve(std::max(start + size, std::min(text.capacity() * GrowthFactor, start + size + MaxUnused)));
        } catch (const std::bad_alloc&) {
            // A system that commits address space up front refuses the large
            // reservation; the usual doubling asks for far less.
            text.reserve(std::max(start + size, text.capacity() * 2));
        }
    }
    text.resize(start + size);
    char* out = &text[start];
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        if (!hasLineEnd(word)) {
            std::memcpy(out, &word, 8);
            out += 8;
            continue;
        }
        for (size_t i = at; i < at + 8; ++i) {
            *out = bytes[i];
            out += bytes[i] != '\n' && bytes[i] != '\r';
        }
    }
    for (; at < size; ++at) {
        *out = bytes[at];
        out += bytes[at] != '\n' && bytes[at] != '\r';
    }
    text.resize(size_t(out - text.data()));
}

} // namespace

bool Bramble::writeLog(const QString& text, bool indent, bool isError, bool toVariable)
{
    if (text.isEmpty())
        return false;
    const QString line = isError ? QStringLiteral("Error: ") + text : text;
    const QByteArray bytes = line.toUtf8();
    appendToLogFile(indent ? QByteArrayLiteral("    ") + bytes : bytes);
    m_briefView->appendLog(line);
    if (toVariable)
        appendToLogVariable(bytes);
    return true;
}

void Bramble::appendToLogVariable(const QByteArray& bytes)
{
    KVariableManager* vars = runVariables();
    if (m_logToVar.isEmpty() || !vars)
        return;
    // Collected here and set once, when the step ends: setting the whole
    // value for each piece of output would copy all of it again and again.
    // The output goes after what the variable holds when the first piece
    // comes (a built-in may have set it).
    if (!m_logToVarCollecting) {
        const std::string value = vars->getGlobalVariable(m_logToVar.toStdString());
        m_logToVarValue.clear();
        appendWithoutLineEnds(m_logToVarValue, value.data(), value.size());
        m_logToVarCollecting = true;
    }
    appendWithoutLineEnds(m_logToVarValue, bytes.constData(), size_t(bytes.size()));
}

void Bramble::storeLogVariable()
{
    if (!m_logToVarCollecting)
        return;
    m_logToVarCollecting = false;
    KVariableManager* vars = runVariables();
    if (const XPtr<KVariable> globals = vars ? vars->getGlobalVarialbes() : XPtr<KVariable>())
        globals->setValue(m_logToVar.toStdString(), std::move(m_logToVarValue), VAR_TYPE_USER, false, std::string());
    m_logToVarValue = std::string();
}

void Bramble::appendToLogFile(const QByteArray& bytes)
{
    if (m_logFile.isEmpty())
        return;
    // The file stays open for the run: one open per line would cost more
    // than the rest of a quick node. Each line goes straight to the file, so
    // the brief log reads true byte positions from the file's size.
    QString reason;
    if (!m_logOutput.isOpen()) {
        QDir().mkpath(QFileInfo(m_logFile).absolutePath());
        m_logOutput.setFileName(m_logFile);
        if (openRegularFile(m_logOutput, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, &reason)
            != KFileOpen::Opened) {
            reportWriteFailure(tr("detailed log"), m_logFile, reason);
            return;
        }
    }
    if (!writeWhole(m_logOutput.handle(), bytes, &reason)) {
        m_logOutput.close();
        reportWriteFailure(tr("detailed log"), m_logFile, reason);
    }
}

void Bramble::reportWriteFailure(const QString& what, const QString& file, const QString& reason)
{
    if (m_failedWrites.contains(file))
        return;
    // Before the line is logged: the file that failed may be the log itself.
    m_failedWrites.insert(file);
    const QString line = tr("Error: the %1 %2 can not be written: %3").arg(what, file, reason);
    if (m_unattended)
        writeStandardError((line + QLatin1Char('\n')).toUtf8());
    m_briefView->addNotice(line);
    appendToLogFile(QByteArrayLiteral("    ") + line.toUtf8() + QByteArrayLiteral("\r\n"));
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
    const QString templatePath = QString::fromStdString(GetApplicationDirectory()) + "/reportTemplate.htm";
    QString templateError;
    const QString report = readWholeFile(templatePath, templateError);
    if (!templateError.isEmpty()) {
        // The report is still written, empty; this line says why.
        const QString line = QStringLiteral("The report template %1 can not be read: %2").arg(templatePath, templateError);
        writeLog(line + QStringLiteral("\r\n"), true, false, false);
        if (m_unattended)
            writeStandardError((line + QLatin1Char('\n')).toUtf8());
    }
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
