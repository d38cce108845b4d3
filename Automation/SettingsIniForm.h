#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

// The INI form of the global settings file, which QSettings reads and
// writes too, so that other tools may keep reading the file with QSettings
// and files it wrote read as they always did. Keys without "/" are in
// [General]; "a/b/c" is key "b/c" of [a].
//
// The store reads the file's bytes itself instead of through QSettings,
// which keeps a parsed copy of each file per program and does not see a
// rewrite that leaves the file's size and time unchanged.
namespace SettingsIniForm {

// The file's text for `values`: each a text, or a list of texts (as a
// person writes one, with commas).
QByteArray text(const QMap<QString, QVariant>& values);

// The keys and values in `bytes`, as QSettings reads them: a text, a list of
// texts, or a typed value ("@Variant(...)"). False when a line is not in
// the form; `values` has what could be read all the same.
bool parse(const QByteArray& bytes, QMap<QString, QVariant>& values);

} // namespace SettingsIniForm
