#include "KDateTimeText.h"

#include <QLocale>

namespace KDateTimeText {

namespace {
const QString StorageFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString TimeStorageFormat = QStringLiteral("HH:mm:ss");

// Qt reads "yy" as 19yy; a stored date from before 2000 is not ours.
QDateTime withCenturyFixed(QDateTime dateTime, const QString& format)
{
    if (dateTime.isValid() && !format.contains(QLatin1String("yyyy")) && dateTime.date().year() < 2000)
        dateTime = dateTime.addYears(100);
    return dateTime;
}

// A long time form ends in the zone's name, which Qt does not read back: the
// text without its last word is read in the form without the zone.
QTime timeWithoutZone(const QString& text, const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    const int zoneStart = text.lastIndexOf(QLatin1Char(' '));
    if (!format.endsWith(QLatin1Char('t')) || zoneStart < 0)
        return {};
    return locale.toTime(text.left(zoneStart).trimmed(), format.chopped(1).trimmed());
}
} // namespace

QString timeToText(const QTime& time)
{
    return time.toString(TimeStorageFormat);
}

QString timeFormat()
{
    return TimeStorageFormat;
}

QTime timeFromText(const QString& input, const QLocale& locale)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return {};
    for (const char* format : {"H:mm:ss", "H:mm"}) {
        const QTime time = QTime::fromString(text, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    for (QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QTime time = locale.toTime(text, type);
        if (time.isValid())
            return time;
    }
    // Newer locale data puts a narrow no-break space before AM/PM.
    QString plain = text;
    plain.replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x00A0), QLatin1Char(' '));
    for (const char* format : {"h:mm:ss AP", "h:mm AP"}) {
        const QTime time = QLocale::c().toTime(plain, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    // Last, as "10:05:07 PM" would read as a morning time with "PM" for a zone.
    return timeWithoutZone(text, locale);
}

QString toText(const QDateTime& dateTime)
{
    return dateTime.toString(StorageFormat);
}

QDateTime fromText(const QString& input, const QLocale& locale)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return {};
    QDateTime dateTime = QDateTime::fromString(text, StorageFormat);
    if (dateTime.isValid())
        return dateTime;
    dateTime = QDateTime::fromString(text, Qt::ISODate);
    if (dateTime.isValid())
        return dateTime;
    for (QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QString format = locale.dateTimeFormat(type);
        dateTime = withCenturyFixed(locale.toDateTime(text, format), format);
        if (dateTime.isValid())
            return dateTime;
    }
    return {};
}

} // namespace KDateTimeText
