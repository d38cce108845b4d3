#pragma once

#include <QString>
#include <QTemporaryDir>

namespace Tolvane::Testing {

// A tmpfs of a few kilobytes mounted on a fresh folder, so that a write can
// really run out of room. Unmounted when destroyed. Mounting needs the
// superuser; where it is refused, isMounted() is false and errorString()
// tells why (tests skip then).
//
//     SmallFileSystem disk;
//     if (!disk.isMounted())
//         QSKIP(qPrintable(disk.errorString()));
//     ... write the old file ...
//     QVERIFY(disk.leaveFree(4096));
//     ... a save now runs out of room part way ...
class SmallFileSystem
{
public:
    explicit SmallFileSystem(qint64 size = 64 * 1024);
    ~SmallFileSystem();

    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool isMounted() const { return m_mounted; }
    QString errorString() const { return m_error; }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }

    // Bytes a new file may still take.
    qint64 freeBytes() const;
    // Fills the file system with a filler file (".filler", replacing an
    // earlier one) until at most `bytes` remain free; tmpfs hands out whole
    // pages, so what remains is `bytes` rounded down to a page.
    bool leaveFree(qint64 bytes);
    // Removes the filler file.
    void makeRoom();

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
    QString m_error;
};

} // namespace Tolvane::Testing
