#pragma once

#include <QString>
#include <QStringList>

// How the form widgets' property values are written as item attribute texts.
// Each widget class declares its own enumerations (the form builder resolves
// a qualified key only against the class declaring it), so these work on the
// enumerations' values.
namespace WendleFieldText {

// "TRUE" or "FALSE".
QString boolText(bool value);
// "TRUE" in any letter case.
bool isTrue(const QString& text);

// A whole decimal number; 0 when the text is none.
int orderFromText(const QString& text);

// Entries joined with ";"; read back with empty pieces kept.
QString joinList(const QStringList& entries);
QStringList splitList(const QString& text);

// The "ParaSeperator" text of a separator flag; the empty text for a value
// outside the four flags.
QString separatorText(int flag);
// The flag of a "ParaSeperator" text, compared exactly. A text that is none
// of the four reads as no space and no quotation, as the command line is
// composed.
int separatorFlag(const QString& text);

} // namespace WendleFieldText
