#pragma once

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTime>

// The program-wide user settings shared by every program of the system: a
// flat table of text keys and values read from the global settings file.
// write() saves only the keys this process changed, over what the file holds
// at that moment, so two programs never undo each other's settings. It
// replaces the file atomically: when it fails (logged, and answered in
// *error when given) the file stays as it was and the changes are kept for
// the next write().
// It also writes dates and times in the user's chosen formats.
class UIGlobalSetting
{
public:
    static UIGlobalSetting& instance();

    UIGlobalSetting();
    explicit UIGlobalSetting(const QString& file);
    virtual ~UIGlobalSetting();

    UIGlobalSetting(const UIGlobalSetting&) = delete;
    UIGlobalSetting& operator=(const UIGlobalSetting&) = delete;

    void read(const QString& file);
    bool write(QString* error = nullptr);
    QString fileName() const { return m_fileName; }

    QString get(const QString& key, const QString& def) const;
    QString get(const QString& key, const char* def) const;
    int get(const QString& key, int def) const;
    bool get(const QString& key, bool def) const;

    void set(const QString& key, const QString& value);
    void set(const QString& key, const char* value);
    void set(const QString& key, int value);
    void set(const QString& key, bool value);

    QString getDateTimeString(const QDateTime& dateTime) const;
    QDateTime getDateTimeFromString(const QString& text) const;
    QString getDateString(const QDate& date) const;
    QString getTimeString(const QTime& time) const;

private:
    bool merge(QString* error) const;
    QString dateFormat() const;
    QString timeFormat() const;

    QString m_fileName;
    QMap<QString, QString> m_values;
    QSet<QString> m_changed;
};
