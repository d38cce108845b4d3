/*
 * The file trigger: each check stats the watched file once through FileStamp and, by the trigger's
 * kind, fires on the file being present, being absent, or on a changed modification time. Only the
 * FileModified kind keeps state, the last seen time in seconds, which check and takeCurrentTime
 * both advance. The kind, the path and that time are saved and read back as Parameter children.
 */
#include "TriggerItemFile.h"

#include "FileStamp.h"
#include "UIFileTrigger.h"

#include <QDir>
#include <QDomElement>
#include <QFileInfo>
#include <QXmlStreamWriter>

const QString FileTriggerItem::ElementName = QStringLiteral("FileTriggerItem");

namespace {

const QString ExistName = QStringLiteral("FileExist");
const QString ModifiedName = QStringLiteral("FileModified");
const QString NotExistName = QStringLiteral("FileNotExist");
// Written for a kind outside the three known ones; since it matches none of them, reading it back
// gives UnknownType.
const QString UnknownName = QStringLiteral("FileTriggerUnkownType");

QString absolutePath(const QString& path)
{
    // Both sides of watches are normalised this way, so a relative path or one with ".." compares
    // equal to the same file's absolute path.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

FileTriggerItem::FileTriggerItem() = default;

FileTriggerItem::~FileTriggerItem() = default;

TriggerItem::Answer FileTriggerItem::check(const QDateTime& /*lastBuild*/, const QDateTime& /*now*/)
{
    Answer answer;
    const FileStamp stamp = FileStamp::of(m_triggerFileName);
    switch (m_fileTriggerType) {
    case FileExist:
        answer.fires = stamp.exists();
        break;
    case FileNotExist:
        answer.fires = !stamp.exists();
        break;
    case FileModified:
        // A missing file neither fires nor clears what was seen; the first
        // sight only records the time.
        if (stamp.exists() && stamp.modifiedSecs() != m_fileModfiedTime) {
            // With a stored time of 0 and the file at 100, this records 100 without firing; a
            // later check seeing 160 fires and records 160. stateChanged asks for the list to be
            // saved, so after a reload the same change does not fire again.
            answer.fires = m_fileModfiedTime != 0;
            answer.stateChanged = true;
            m_fileModfiedTime = stamp.modifiedSecs();
        }
        break;
    default:
        break;
    }
    return answer;
}

bool FileTriggerItem::takeCurrentTime()
{
    if (m_fileTriggerType != FileModified)
        return false;
    const FileStamp stamp = FileStamp::of(m_triggerFileName);
    // Unlike check, a moved time is taken here without reporting a firing; a missing file keeps
    // the old time.
    if (!stamp.exists() || stamp.modifiedSecs() == m_fileModfiedTime)
        return false;
    m_fileModfiedTime = stamp.modifiedSecs();
    return true;
}

bool FileTriggerItem::watches(const QString& path) const
{
    return !m_triggerFileName.isEmpty() && !path.isEmpty()
           && absolutePath(m_triggerFileName) == absolutePath(path);
}

bool FileTriggerItem::readXml(const QDomElement& element)
{
    if (element.tagName() != ElementName)
        return false;
    for (const auto& [name, value] : parameters(element)) {
        if (name == QLatin1String("fileTriggerType")) {
            // Reset first, so that an unrecognised value leaves UnknownType rather than the
            // previous kind.
            m_fileTriggerType = UnknownType;
            if (value == ExistName)
                m_fileTriggerType = FileExist;
            else if (value == ModifiedName)
                m_fileTriggerType = FileModified;
            else if (value == NotExistName)
                m_fileTriggerType = FileNotExist;
        } else if (name == QLatin1String("triggerFileName")) {
            m_triggerFileName = value;
        } else if (name == QLatin1String("fileModfiedTime")) {
            // A value that is not a number gives 0, which the next FileModified check treats as
            // never seen: it records the time without firing.
            m_fileModfiedTime = value.toLongLong();
        }
    }
    // A parameter that is missing leaves the current value, which is the default for a trigger new
    // from createTriggerItem.
    return true;
}

bool FileTriggerItem::writeXml(QXmlStreamWriter* writer) const
{
    QString typeText = UnknownName;
    if (m_fileTriggerType == FileExist)
        typeText = ExistName;
    else if (m_fileTriggerType == FileModified)
        typeText = ModifiedName;
    else if (m_fileTriggerType == FileNotExist)
        typeText = NotExistName;

    writer->writeStartElement(ElementName);
    writeParameter(writer, QStringLiteral("fileTriggerType"), typeText);
    writeParameter(writer, QStringLiteral("triggerFileName"), m_triggerFileName);
    writeParameter(writer, QStringLiteral("fileModfiedTime"), QString::number(m_fileModfiedTime));
    writer->writeEndElement();
    return true;
}

QWidget* FileTriggerItem::createEditor(QWidget* parent)
{
    return new UIFileTrigger(XPtr<FileTriggerItem>(this), parent);
}

XPtr<TriggerItem> FileTriggerItem::clone() const
{
    // The copy carries the last seen time, so a clone of a FileModified trigger does not fire for
    // a change the original already saw.
    return XPtr<TriggerItem>(new FileTriggerItem(*this));
}

QString FileTriggerItem::typeName() const
{
    return QStringLiteral("File Trigger");
}

QString FileTriggerItem::description() const
{
    switch (m_fileTriggerType) {
    case FileExist:
        return QStringLiteral("If ") + m_triggerFileName + QStringLiteral(" exists");
    case FileModified:
        return QStringLiteral("If ") + m_triggerFileName + QStringLiteral(" is modified");
    case FileNotExist:
        return QStringLiteral("If ") + m_triggerFileName + QStringLiteral(" does not exist");
    default:
        // UnknownType has no description and gives an empty string.
        return {};
    }
}
