#pragma once

#include <QDateTime>
#include <QString>

// Dates and times that are stored and read back (history records, project
// lists). The written form ("2026-12-08 01:39:05") reads back exactly; the
// reader also takes ISO texts and the system locale's short form, where a
// two-digit year is taken as 20xx rather than 19xx.
namespace KDateTimeText {

QString toText(const QDateTime& dateTime);
QDateTime fromText(const QString& text);

} // namespace KDateTimeText
