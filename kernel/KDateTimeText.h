#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

// Dates and times that are stored and read back (history records, project
// lists). The written form ("2026-12-08 01:39:05") reads back exactly; the
// reader also takes ISO texts and the system locale's short form, where a
// two-digit year is taken as 20xx rather than 19xx.
namespace KDateTimeText {

QString toText(const QDateTime& dateTime);
// The locale is the one whose short and long forms are tried (the system's).
QDateTime fromText(const QString& text, const QLocale& locale = QLocale::system());

// Times of day (a trigger's build time). Written as "HH:mm:ss"; read from that,
// "HH:mm", the locale's short and long time forms and the English 12-hour
// forms ("10:05 PM"), which older lists hold. Text that fits none is a null time.
QString timeToText(const QTime& time);
// The form timeToText writes, for editors that show a time of day as stored.
QString timeFormat();
QTime timeFromText(const QString& text, const QLocale& locale = QLocale::system());

} // namespace KDateTimeText
