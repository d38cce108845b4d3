#pragma once

#include "HollyfetGlobal.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// An ini file edited in place: every line the program does not change stays
// byte for byte as it was (comments, blank lines, other keys, the spelling of
// sections and keys, backslashes, line ends and encodings). Sections and
// keys are found without regard to letter case, the first one of a name
// counts, and keys before the first section belong to the section "".
//
// A value is the text after the first "=", trimmed; a pair of double quotes
// around it is removed. Nothing else is interpreted: no escapes, no lists, no
// comments after a value.
class HOLLYFET_EXPORT IniFile
{
public:
    // A missing file reads as an empty one. False with the reason when the
    // file exists but cannot be read, or is no regular file (a FIFO, a
    // device, a folder), which is never opened in a way that could wait.
    bool load(const QString& path);
    // Whether the last load() found something other than a regular file.
    bool foundNoRegularFile() const { return m_notRegularFile; }
    // Writes the whole file anew in one step; on failure the old file stays.
    // A file the user may not write is not replaced.
    bool save(const QString& path);

    std::optional<QByteArray> value(const QByteArray& section, const QByteArray& key) const;
    // False with the reason for a name or value the format cannot hold (line
    // breaks, an empty key, a key with "=" or that reads as a comment or a
    // section); the file is not changed then.
    bool setValue(const QByteArray& section, const QByteArray& key, const QByteArray& value);

    QString errorString() const { return m_error; }
    QByteArray toBytes() const;

private:
    struct Line
    {
        QByteArray text;
        QByteArray ending; // "\r\n", "\n", or "" for a last line without one
    };
    struct Range
    {
        int begin; // first line after the section header (0 for section "")
        int end;   // one past the section's last line
        bool exists;
    };

    void parse(const QByteArray& bytes);
    Range findSection(const QByteArray& section) const;
    int findKey(const Range& range, const QByteArray& key) const;
    void insertLine(int position, const QByteArray& text);
    void appendSection(const QByteArray& section, const QByteArray& entry);
    QByteArray newline() const;
    bool fail(const QString& reason);

    QByteArray m_byteOrderMark;
    QList<Line> m_lines;
    QString m_error;
    bool m_notRegularFile = false;
};
