#include "UIGlobalSetting.h"

#include "AppPaths.h"
#include "KAtomicFile.h"
#include "KDateTimeText.h"
#include "KLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QSettings>

#include <cerrno>

namespace {
const QString DateFormatKey = QStringLiteral("DateFormat");
const QString TimeFormatKey = QStringLiteral("TimeFormat");
const char* const DefaultDateFormat = "yyyy.MM.dd";
const char* const DefaultTimeFormat = "hh::mm::ss";

// The file is written in QSettings' INI form, so that QSettings reads back
// every key and value as they were; it is written here because QSettings
// cannot tell when the disk fills up while it writes.

bool isHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

QByteArray hexCode(char16_t c, int digits)
{
    return QByteArray::number(c, 16).toUpper().rightJustified(digits, '0');
}

// Letters, digits, "_", "-" and "." as they are; "/" as "\"; the rest as
// %XX or %UXXXX.
QByteArray escapedKey(const QString& key)
{
    QByteArray escaped;
    for (const QChar letter : key) {
        const char16_t c = letter.unicode();
        if (c == '/')
            escaped += '\\';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                 || c == '.')
            escaped += char(c);
        else if (c <= 0xff)
            escaped += '%' + hexCode(c, 2);
        else
            escaped += "%U" + hexCode(c, 4);
    }
    return escaped;
}

// Always quoted, so that commas, semicolons and blanks stay text. A hex
// digit right after a numeric escape is escaped too, or it would be read as
// part of that escape.
QByteArray escapedText(const QString& text)
{
    QString escaped = QStringLiteral("\"");
    // A leading "@" marks a typed value; "@@" is a text starting with "@".
    if (text.startsWith(QLatin1Char('@')))
        escaped += QLatin1Char('@');
    bool afterNumericEscape = false;
    for (const QChar letter : text) {
        const char16_t c = letter.unicode();
        if (afterNumericEscape && isHexDigit(c)) {
            escaped += QLatin1String("\\x") + QLatin1String(hexCode(c, 2));
            continue;
        }
        afterNumericEscape = false;
        switch (c) {
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        case '\t': escaped += QLatin1String("\\t"); break;
        case '"': escaped += QLatin1String("\\\""); break;
        case '\\': escaped += QLatin1String("\\\\"); break;
        default:
            if (c < 0x20) {
                escaped += QLatin1String("\\x") + QLatin1String(hexCode(c, 2));
                afterNumericEscape = true;
            } else {
                escaped += letter;
            }
        }
    }
    escaped += QLatin1Char('"');
    return escaped.toUtf8();
}

QByteArray escapedValue(const QVariant& value)
{
    if (value.typeId() != QMetaType::QStringList)
        return escapedText(value.toString());
    // A list (a value with commas that a person wrote unquoted) stays one.
    QByteArrayList items;
    for (const QString& item : value.toStringList())
        items << escapedText(item);
    return items.isEmpty() ? escapedText(QString()) : items.join(", ");
}

// Keys without "/" go to [General]; "a/b/c" is key "b/c" of section [a].
QByteArray iniText(const QMap<QString, QVariant>& values)
{
    QMap<QString, QByteArray> sections;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        sections[section] += escapedKey(it.key().mid(slash + 1)) + '=' + escapedValue(it.value()) + '\n';
    }
    QByteArray text;
    for (auto it = sections.constBegin(); it != sections.constEnd(); ++it) {
        if (!text.isEmpty())
            text += '\n';
        QByteArray header = escapedKey(it.key());
        if (header.isEmpty())
            header = "General";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            header.prepend('%');
        text += '[' + header + "]\n" + it.value();
    }
    return text;
}

// Why the lock file could not be had; QLockFile tells no more than this.
QString lockFailure(QLockFile::LockError error)
{
    if (error == QLockFile::PermissionError)
        return QStringLiteral("the lock file cannot be made: %1").arg(qt_error_string(EACCES));
    // Qt answers this when the lock file cannot be made or written in full.
    return QStringLiteral("the lock file cannot be made or written; the disk may be full");
}

QString readFailure(const QString& fileName, QSettings::Status status)
{
    if (status == QSettings::FormatError)
        return QStringLiteral("it is not in the settings format");
    if (QFileInfo(fileName).isDir())
        return qt_error_string(EISDIR);
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QStringLiteral("it cannot be read") : file.errorString();
}

} // namespace

UIGlobalSetting& UIGlobalSetting::instance()
{
    static UIGlobalSetting setting;
    return setting;
}

UIGlobalSetting::UIGlobalSetting()
    : UIGlobalSetting(QString::fromStdString(GetGlobalSettingFile()))
{
}

UIGlobalSetting::UIGlobalSetting(const QString& file)
{
    read(file);
}

UIGlobalSetting::~UIGlobalSetting()
{
    write();
}

void UIGlobalSetting::read(const QString& file)
{
    m_fileName = file;
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QSettings settings(file, QSettings::IniFormat);
    m_values.clear();
    m_changed.clear();
    for (const QString& key : settings.allKeys())
        m_values.insert(key, settings.value(key).toString());
}

bool UIGlobalSetting::write(QString* error)
{
    if (m_fileName.isEmpty() || m_changed.isEmpty())
        return true;
    QString reason;
    if (!merge(&reason)) {
        KLog(KLogProblem, "can not save the settings: %s", reason.toUtf8().constData());
        if (error)
            *error = reason;
        return false;
    }
    m_changed.clear();
    return true;
}

// Reads what other programs wrote meanwhile and writes it back with only
// the values set here changed. The lock is the one QSettings takes.
bool UIGlobalSetting::merge(QString* error) const
{
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    QLockFile lock(m_fileName + QStringLiteral(".lock"));
    if (!lock.lock()) {
        *error = QStringLiteral("cannot lock %1: %2").arg(m_fileName, lockFailure(lock.error()));
        return false;
    }
    QMap<QString, QVariant> values;
    {
        const QSettings current(m_fileName, QSettings::IniFormat);
        if (current.status() != QSettings::NoError) {
            *error = QStringLiteral("cannot read %1: %2").arg(m_fileName, readFailure(m_fileName, current.status()));
            return false;
        }
        for (const QString& key : current.allKeys())
            values.insert(key, current.value(key));
    }
    for (const QString& key : m_changed)
        values.insert(key, m_values.value(key));
    return writeFileAtomically(m_fileName, iniText(values), error);
}

QString UIGlobalSetting::get(const QString& key, const QString& def) const
{
    auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? def : it.value();
}

QString UIGlobalSetting::get(const QString& key, const char* def) const
{
    return get(key, QString::fromUtf8(def));
}

int UIGlobalSetting::get(const QString& key, int def) const
{
    auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? def : it.value().trimmed().toInt();
}

bool UIGlobalSetting::get(const QString& key, bool def) const
{
    auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? def : it.value().trimmed().toInt() != 0;
}

void UIGlobalSetting::set(const QString& key, const QString& value)
{
    m_values.insert(key, value);
    m_changed.insert(key);
}

void UIGlobalSetting::set(const QString& key, const char* value)
{
    set(key, QString::fromUtf8(value));
}

void UIGlobalSetting::set(const QString& key, int value)
{
    set(key, QString::number(value));
}

void UIGlobalSetting::set(const QString& key, bool value)
{
    set(key, QString(value ? QStringLiteral("1") : QStringLiteral("0")));
}

QString UIGlobalSetting::dateFormat() const
{
    return get(DateFormatKey, DefaultDateFormat);
}

QString UIGlobalSetting::timeFormat() const
{
    return get(TimeFormatKey, DefaultTimeFormat);
}

QString UIGlobalSetting::getDateTimeString(const QDateTime& dateTime) const
{
    const QString date = dateFormat();
    const QString time = timeFormat();
    if (date.isEmpty() || time.isEmpty())
        return QLocale::system().toString(dateTime, QLocale::ShortFormat);
    return dateTime.toString(date + QLatin1Char(' ') + time);
}

QDateTime UIGlobalSetting::getDateTimeFromString(const QString& text) const
{
    const QString date = dateFormat();
    const QString time = timeFormat();
    if (date.isEmpty() || time.isEmpty())
        return KDateTimeText::fromText(text);
    return QDateTime::fromString(text, date + QLatin1Char(' ') + time);
}

QString UIGlobalSetting::getDateString(const QDate& date) const
{
    const QString format = dateFormat();
    return format.isEmpty() ? date.toString(Qt::TextDate) : date.toString(format);
}

QString UIGlobalSetting::getTimeString(const QTime& time) const
{
    const QString format = timeFormat();
    return format.isEmpty() ? time.toString(Qt::TextDate) : time.toString(format);
}
