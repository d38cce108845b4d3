#include "ProjectList.h"

#include "KAtomicFile.h"
#include "KLog.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamWriter>

#include <cerrno>
#include <unistd.h>

namespace {

const QString RootElement = QStringLiteral("projects");
const QString ProjectElement = QStringLiteral("project");

bool isBlankText(const QDomNode& node)
{
    return node.isText() && node.nodeValue().trimmed().isEmpty();
}

} // namespace

ProjectList::ProjectList(const QString& filePath) : m_filePath(filePath) {}

ProjectList::~ProjectList() = default;

bool ProjectList::loadProjects()
{
    m_projects.clear();
    m_fileNeedsKeeping = false;
    const QFileInfo info(m_filePath);
    if (!info.exists() && !info.isSymLink())
        return true;
    // From here on, a file that cannot be read is kept before a save.
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_fileNeedsKeeping = true;
        return false;
    }
    const QByteArray bytes = file.readAll();
    const bool readWhole = file.error() == QFileDevice::NoError;
    bool clean = true;
    if (!readXmlList(bytes, clean))
        clean = readLineList(bytes);
    clean = clean && readWhole;
    m_fileNeedsKeeping = !clean;
    return clean;
}

// False when the bytes are no "projects" document; `clean` false when
// something of the document was skipped.
bool ProjectList::readXmlList(const QByteArray& bytes, bool& clean)
{
    QDomDocument document;
    if (!document.setContent(bytes, true) || document.documentElement().tagName() != RootElement)
        return false;
    clean = true;
    for (QDomNode node = document.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isElement() && node.toElement().tagName() == ProjectElement) {
            m_projects.push_back(std::make_unique<DashboardProject>());
            clean = m_projects.back()->readXml(node.toElement()) && clean;
        } else if (!isBlankText(node)) {
            clean = false;
        }
    }
    return true;
}

bool ProjectList::readLineList(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // XML that did not parse, or bytes that are no text, are no list of lines.
    bool clean = !decoder.hasError() && !text.contains(QChar(0))
        && !text.trimmed().startsWith(QLatin1Char('<'));
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        m_projects.push_back(std::make_unique<DashboardProject>());
        clean = m_projects.back()->readListLine(line) && clean;
    }
    return clean;
}

bool ProjectList::saveProjects(QString* error)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.writeStartElement(RootElement);
    for (const auto& project : m_projects)
        project->writeXml(writer);
    writer.writeEndElement();
    if (writer.hasError()) {
        if (error)
            *error = QStringLiteral("Cannot write the project list %1: a text cannot be stored").arg(m_filePath);
        return false;
    }
    if (m_fileNeedsKeeping && !keepUncleanFile(error))
        return false;
    return writeFileAtomically(m_filePath, bytes, error);
}

// Keeps the file as it is under the first free backup name: a hard link,
// which costs no room, else a copy. Never replaces a backup.
bool ProjectList::keepUncleanFile(QString* error)
{
    const QFileInfo original(m_filePath);
    if (!original.exists() && !original.isSymLink()) {
        m_fileNeedsKeeping = false;
        return true;
    }
    const QByteArray source = QFile::encodeName(m_filePath);
    for (int number = 0; number < 10000; ++number) {
        QString backup = m_filePath + QStringLiteral(".bad");
        if (number > 0)
            backup += QLatin1Char('.') + QString::number(number);
        const QFileInfo existing(backup);
        if (existing.exists() || existing.isSymLink())
            continue;
        bool kept = ::link(source.constData(), QFile::encodeName(backup).constData()) == 0;
        if (!kept && errno == EEXIST)
            continue;
        QFile file(m_filePath);
        kept = kept || file.copy(backup);
        if (!kept) {
            if (QFileInfo::exists(backup))
                continue;
            if (error)
                *error = QStringLiteral("Cannot keep the project list %1 as %2: %3")
                             .arg(m_filePath, backup, file.errorString());
            return false;
        }
        KLog(KLogProblem, "The project list %s did not load cleanly; it is kept as %s",
             qUtf8Printable(m_filePath), qUtf8Printable(backup));
        m_fileNeedsKeeping = false;
        return true;
    }
    if (error)
        *error = QStringLiteral("Cannot keep the project list %1: every backup name is taken").arg(m_filePath);
    return false;
}

int ProjectList::indexOf(const DashboardProject* project) const
{
    for (size_t i = 0; i < m_projects.size(); ++i) {
        if (m_projects[i].get() == project)
            return int(i);
    }
    return -1;
}

DashboardProject* ProjectList::addProject(const QString& buildFile, const QString& projectName,
                                          const QString& logDir, const TriggerList& triggers, bool enabled)
{
    auto project = std::make_unique<DashboardProject>();
    project->setProjectName(projectName);
    project->setBuildFile(buildFile);
    project->setLogDir(logDir);
    project->setTriggers(triggers);
    project->setEditTriggers(triggers);
    project->setBuildFileModifiedDT(QFileInfo(buildFile).lastModified());
    project->setEnabled(enabled);
    project->updateFromHistory();
    m_projects.push_back(std::move(project));
    return m_projects.back().get();
}

std::unique_ptr<DashboardProject> ProjectList::takeAt(int index)
{
    std::unique_ptr<DashboardProject> project = std::move(m_projects.at(size_t(index)));
    m_projects.erase(m_projects.begin() + index);
    return project;
}

ProjectCounts ProjectList::countProjects() const
{
    ProjectCounts counts;
    for (const auto& project : m_projects) {
        switch (project->state()) {
        case StateSuccess: ++counts.success; break;
        case StateFail: ++counts.fail; break;
        case StateRunning: ++counts.running; break;
        default: ++counts.inactiveOrUnknown; break;
        }
    }
    return counts;
}
