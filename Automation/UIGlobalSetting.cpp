#include "UIGlobalSetting.h"

#include "AppPaths.h"
#include "KDateTimeText.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

namespace {
const QString DateFormatKey = QStringLiteral("DateFormat");
const QString TimeFormatKey = QStringLiteral("TimeFormat");
const char* const DefaultDateFormat = "yyyy.MM.dd";
const char* const DefaultTimeFormat = "hh::mm::ss";
}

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
    m_settings.reset();
    QDir().mkpath(QFileInfo(file).absolutePath());
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    m_values.clear();
    m_changed.clear();
    for (const QString& key : m_settings->allKeys())
        m_values.insert(key, m_settings->value(key).toString());
}

void UIGlobalSetting::write()
{
    if (!m_settings || m_changed.isEmpty())
        return;
    // sync() merges: it reads what other programs wrote meanwhile and writes
    // only the values set here.
    for (const QString& key : std::as_const(m_changed))
        m_settings->setValue(key, m_values.value(key));
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        m_changed.clear();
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
