#include "ProjectList.h"

#include "KAtomicFile.h"
#include "KLog.h"
#include "KRegularFile.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

const QString RootElement = QStringLiteral("projects");
const QString ProjectElement = QStringLiteral("project");

// Deeper than any project the dashboard writes (project, triggers, trigger,
// parameter): an element nested deeper inside a project is damage. It keeps
// the tree that a project is read into shallow, whatever the file holds.
const int MaxProjectDepth = 16;

// The encoding its byte-order mark (or a leading "<" in UTF-16 or UTF-32)
// tells; UTF-8 without one.
QStringConverter::Encoding encodingOf(const QByteArray& bytes)
{
    return QStringConverter::encodingForData(bytes, u'<').value_or(QStringConverter::Utf8);
}

// XML, whatever its encoding: the first character that is not blank, after
// a byte-order mark and however many blanks, opens a tag. Anything else is
// the line format.
bool isXml(const QByteArray& bytes)
{
    QStringDecoder decoder(encodingOf(bytes));
    // Decoded a piece at a time: only the blanks before that character.
    const qsizetype piece = 64 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const QString text = decoder(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
        for (const QChar c : text) {
            if (!c.isSpace())
                return c == QLatin1Char('<');
        }
    }
    return false;
}

// The element the reader is at, with everything in it, as a DOM element of
// `document`; null when the file breaks off, turns malformed or nests deeper
// than a project can before the element ends.
QDomElement readWholeElement(QXmlStreamReader& reader, QDomDocument& document)
{
    const auto startElement = [&reader, &document]() {
        QDomElement element = document.createElement(reader.name().toString());
        for (const QXmlStreamAttribute& attribute : reader.attributes())
            element.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
        return element;
    };
    QDomElement element = startElement();
    QDomElement current = element;
    int depth = 1;
    while (depth > 0) {
        reader.readNext();
        if (reader.hasError() || reader.atEnd())
            return QDomElement();
        if (reader.isStartElement()) {
            if (++depth > MaxProjectDepth)
                return QDomElement();
            current = current.appendChild(startElement()).toElement();
        } else if (reader.isEndElement()) {
            if (--depth > 0)
                current = current.parentNode().toElement();
        } else if (reader.isCharacters()) {
            current.appendChild(document.createTextNode(reader.text().toString()));
        }
    }
    return element;
}

} // namespace

ProjectList::ProjectList(const QString& filePath) : m_filePath(filePath) {}

ProjectList::~ProjectList() = default;

bool ProjectList::loadProjects()
{
    m_projects.clear();
    m_fileNeedsKeeping = false;
    m_damaged = false;
    m_backupPath.clear();
    const QFileInfo info(m_filePath);
    if (!info.exists() && !info.isSymLink())
        return true;
    // From here on, a file that cannot be read is kept before a save.
    QByteArray bytes;
    QString reason;
    const KFileOpen read = readRegularFile(m_filePath, bytes, &reason);
    if (read != KFileOpen::Opened) {
        KLog(KLogProblem, "The project list %s can not be read: %s", qUtf8Printable(m_filePath),
             qUtf8Printable(reason));
        m_fileNeedsKeeping = true;
        return false;
    }
    bool clean = isXml(bytes) ? readXmlList(bytes) : readLineList(bytes);
    // Every save writes at least the root element: an empty file is one
    // whose writer broke off.
    clean = clean && !bytes.isEmpty();
    m_fileNeedsKeeping = !clean;
    m_damaged = !clean;
    if (!clean)
        m_backupPath = freeBackupPath();
    return clean;
}

// The "project" elements of the root "projects" up to the first point where
// the file breaks off, turns malformed or nests too deep: each whole element
// before it is read, whatever its build file. False when anything of the
// file was not read.
bool ProjectList::readXmlList(const QByteArray& bytes)
{
    // Decoded here, not by the reader, which refuses a whole file for one
    // byte that is no text: that byte becomes a NUL, where the reading stops.
    QStringDecoder decoder(encodingOf(bytes), QStringConverter::Flag::ConvertInvalidToNull);
    QXmlStreamReader reader(QString(decoder(bytes)));
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    if (!reader.isStartElement() || reader.name() != RootElement)
        return false;
    QDomDocument document;
    bool clean = true;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError() || reader.isEndElement())
            break;
        if (reader.isStartElement() && reader.name() == ProjectElement) {
            const QDomElement element = readWholeElement(reader, document);
            // The rest is not read: the damage is found.
            if (element.isNull())
                return false;
            auto project = std::make_unique<DashboardProject>();
            clean = project->readXml(element) && clean;
            m_projects.push_back(std::move(project));
        } else if (reader.isStartElement()) {
            clean = false;
            reader.skipCurrentElement();
        } else if (!reader.isWhitespace()) {
            clean = false;
        }
    }
    // What follows the root may still be malformed.
    while (!reader.atEnd())
        reader.readNext();
    return clean && !reader.hasError();
}

bool ProjectList::readLineList(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // Bytes that are no text are no list of lines.
    bool clean = !decoder.hasError() && !text.contains(QChar(0));
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        auto project = std::make_unique<DashboardProject>();
        const bool complete = project->readListLine(line);
        // A line that names no build file is no record of this format:
        // text or bytes of something else, or blanks.
        if (project->buildFile().trimmed().isEmpty()) {
            clean = false;
            continue;
        }
        clean = complete && clean;
        m_projects.push_back(std::move(project));
    }
    return clean;
}

QString ProjectList::freeBackupPath() const
{
    for (int number = 0; number < 10000; ++number) {
        QString backup = m_filePath + QStringLiteral(".bad");
        if (number > 0)
            backup += QLatin1Char('.') + QString::number(number);
        const QFileInfo existing(backup);
        if (!existing.exists() && !existing.isSymLink())
            return backup;
    }
    return QString();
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

// Keeps the file as it is under the backup name found at the load, else the
// first free one: a hard link, which costs no room, else a copy. Never
// replaces a backup.
bool ProjectList::keepUncleanFile(QString* error)
{
    const QFileInfo original(m_filePath);
    if (!original.exists() && !original.isSymLink()) {
        m_fileNeedsKeeping = false;
        return true;
    }
    const QByteArray source = QFile::encodeName(m_filePath);
    // The name the user was told at the load comes first, while it is free.
    for (int number = m_backupPath.isEmpty() ? 0 : -1; number < 10000; ++number) {
        QString backup = m_backupPath;
        if (number >= 0) {
            backup = m_filePath + QStringLiteral(".bad");
            if (number > 0)
                backup += QLatin1Char('.') + QString::number(number);
        }
        const QFileInfo existing(backup);
        if (existing.exists() || existing.isSymLink())
            continue;
        bool kept = ::link(source.constData(), QFile::encodeName(backup).constData()) == 0;
        if (!kept && errno == EEXIST)
            continue;
        QString reason;
        if (!kept) {
            QByteArray bytes;
            kept = readRegularFile(m_filePath, bytes, &reason) == KFileOpen::Opened
                && writeFileAtomically(backup, bytes, &reason, KExistingFile::Keep);
        }
        if (!kept) {
            if (QFileInfo::exists(backup))
                continue;
            if (error)
                *error = QStringLiteral("Cannot keep the project list %1 as %2: %3").arg(m_filePath, backup, reason);
            return false;
        }
        KLog(KLogProblem, "The project list %s did not load cleanly; it is kept as %s",
             qUtf8Printable(m_filePath), qUtf8Printable(backup));
        m_backupPath = backup;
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
