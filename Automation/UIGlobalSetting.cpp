/*
 * Keeps the global settings file's keys and values as text in memory and saves back only the keys
 * this process set. read() loads the file and keeps whatever parses even from a damaged file.
 * set() records each key it touches in m_changed. write(), which the destructor also calls, takes
 * the file's lock, rereads the file as it is now, lays the changed keys over it and replaces the
 * file; it clears m_changed only when that succeeds. The get() overloads convert the stored text
 * when asked, and the date and time helpers join the two format keys.
 */
#include "UIGlobalSetting.h"

#include "AppPaths.h"
#include "KAtomicFile.h"
#include "KDateTimeText.h"
#include "KLog.h"
#include "KRegularFile.h"
#include "SettingsIniForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>

#include <cerrno>

namespace {
const QString DateFormatKey = QStringLiteral("DateFormat");
const QString TimeFormatKey = QStringLiteral("TimeFormat");
const char* const DefaultDateFormat = "yyyy.MM.dd";
const char* const DefaultTimeFormat = "hh::mm::ss";

// Why the lock file could not be had; QLockFile tells no more than this.
QString lockFailure(QLockFile::LockError error)
{
    if (error == QLockFile::PermissionError)
        return QStringLiteral("the lock file cannot be made: %1").arg(qt_error_string(EACCES));
    // Qt answers this when the lock file cannot be made or written in full.
    return QStringLiteral("the lock file cannot be made or written; the disk may be full");
}

// The file's keys and values as they are on disk now. False with the
// reason when there is a file that cannot be read or is not in the form; a
// missing file holds none.
bool readCurrent(const QString& fileName, QMap<QString, QVariant>& values, QString* reason)
{
    values.clear();
    QByteArray bytes;
    // The open result decides the outcome: a missing file counts as an empty table and succeeds,
    // while a directory's reason becomes the EISDIR text.
    switch (readRegularFile(fileName, bytes, reason)) {
    case KFileOpen::Opened:
        break;
    case KFileOpen::Missing:
        return true;
    case KFileOpen::NotRegular:
        if (reason && QFileInfo(fileName).isDir())
            *reason = qt_error_string(EISDIR);
        return false;
    case KFileOpen::Failed:
        return false;
    }
    // parse() fills `values` even when it returns false, so a caller that ignores the result still
    // gets the readable part.
    if (SettingsIniForm::parse(bytes, values))
        return true;
    if (reason)
        *reason = QStringLiteral("it is not in the settings format");
    return false;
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
    // Pending changes are saved here, and a failure is only logged; for instance() this happens at
    // program exit.
    write();
}

void UIGlobalSetting::read(const QString& file)
{
    m_fileName = file;
    QDir().mkpath(QFileInfo(file).absolutePath());
    m_values.clear();
    m_changed.clear();
    // What can be read of a damaged file still counts, as it always did.
    QMap<QString, QVariant> values;
    // The result is ignored on purpose: a partly parsed file still supplies its values.
    readCurrent(file, values, nullptr);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        m_values.insert(it.key(), it.value().toString());
}

bool UIGlobalSetting::write(QString* error)
{
    // With no file name or no change, nothing touches the disk and the call succeeds.
    if (m_fileName.isEmpty() || m_changed.isEmpty())
        return true;
    QString reason;
    if (!merge(&reason)) {
        KLog(KLogProblem, "can not save the settings: %s", reason.toUtf8().constData());
        if (error)
            *error = reason;
        return false;
    }
    // Cleared only after a successful write, so a failed save is retried by the next write().
    m_changed.clear();
    return true;
}

// Reads what other programs wrote meanwhile, from the file's bytes as they
// are now, and writes it back with only the values set here changed. The
// lock is the one QSettings takes.
bool UIGlobalSetting::merge(QString* error) const
{
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    // The lock is held until `lock` goes out of scope, which covers both the reread and the
    // replacement.
    QLockFile lock(m_fileName + QStringLiteral(".lock"));
    if (!lock.lock()) {
        *error = QStringLiteral("cannot lock %1: %2").arg(m_fileName, lockFailure(lock.error()));
        return false;
    }
    QMap<QString, QVariant> values;
    QString reason;
    // Refuses to replace a file it cannot read or parse, since that would drop the other programs'
    // keys in it.
    if (!readCurrent(m_fileName, values, &reason)) {
        *error = QStringLiteral("cannot read %1: %2").arg(m_fileName, reason);
        return false;
    }
    // Only keys set in this process override; every other key keeps the value now on disk.
    for (const QString& key : m_changed)
        values.insert(key, m_values.value(key));
    return writeFileAtomically(m_fileName, SettingsIniForm::text(values), error);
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
    // Surrounding blanks are ignored and text that is no integer gives 0: " 12 " reads as 12,
    // "yes" as 0.
    return it == m_values.constEnd() ? def : it.value().trimmed().toInt();
}

bool UIGlobalSetting::get(const QString& key, bool def) const
{
    auto it = m_values.constFind(key);
    // Any nonzero integer is true; "true" is not an integer, so it reads as false.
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

// Stored as "1" or "0", which the bool get() turns back through toInt.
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
    // The defaults are never empty, so the locale's short form applies only when a format key was
    // set to empty text.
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
    // Parses with the same "date time" format that getDateTimeString writes, so its output reads
    // back.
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
