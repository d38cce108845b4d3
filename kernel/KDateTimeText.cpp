#include "KDateTimeText.h"

#include <QLocale>

namespace KDateTimeText {

namespace {
const QString StorageFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Qt reads "yy" as 19yy; a stored date from before 2000 is not ours.
QDateTime withCenturyFixed(QDateTime dateTime, const QString& format)
{
    if (dateTime.isValid() && !format.contains(QLatin1String("yyyy")) && dateTime.date().year() < 2000)
        dateTime = dateTime.addYears(100);
    return dateTime;
}
}

QString toText(const QDateTime& dateTime)
{
    return dateTime.toString(StorageFormat);
}

QDateTime fromText(const QString& input)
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
    const QLocale locale = QLocale::system();
    for (QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QString format = locale.dateTimeFormat(type);
        dateTime = withCenturyFixed(locale.toDateTime(text, format), format);
        if (dateTime.isValid())
            return dateTime;
    }
    return {};
}

} // namespace KDateTimeText
