/*
 * Exercises the project's file-writing calls: writeFileAtomically and KAtomicFile for whole-file
 * replacement, and appendToFile and rewriteInFile for changes in place. Each case works either in
 * a scratch folder that init makes fresh, or on a SmallFileSystem. There, leaveFree fills the disk
 * down to a set number of free bytes and makeRoom empties it again, so full-disk failures can be
 * forced. After each call the tests check the answer, the error text, the target's bytes read back
 * through readAll, and the folder listing from entriesOf, which shows any scratch file left
 * behind. Handle supplies the raw descriptors that the in-place calls take.
 */
#include "KAtomicFile.h"

#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Tolvane::Testing::SmallFileSystem;

namespace {

// Gives a fixed marker instead of bytes when the file cannot be opened, so a missing target
// compares unequal to any expected content, even an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Creates or truncates the file. A failed open or short write is recorded by the QtTest macros,
// but they return only from this helper, not from the calling test.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every entry, hidden ones too: a scratch file left behind shows.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Keeps only the permission bits, set-id and sticky included, and drops the file-type bits of
// st_mode, so the result compares with plain values such as 0640.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// Letters repeat from first in a cycle of 26: pattern(28) gives a to z and then ab, and pattern(3,
// 'A') gives ABC. Old contents here start from 'A' and new ones from 'a', so the two differ in
// every byte.
QByteArray pattern(qsizetype size, char first = 'a')
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(first + i % 26);
    return bytes;
}

// A descriptor that closes itself.
class Handle
{
public:
    // Opens with O_CLOEXEC so the descriptor does not pass across exec. On failure m_fd holds -1,
    // which the destructor skips and the calls under test receive as it is.
    Handle(const QString& path, int flags) : m_fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC)) {}
    ~Handle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copying is deleted so that only one object ever closes a given descriptor.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

// Whole-file replacement and the in-place record writes: on every failure
// the file keeps every byte it had, the reason is given, nothing is left
// behind.
class TestAtomicFile : public QObject
{
    Q_OBJECT
private:
    QString m_folder;
    int m_case = 0;

private slots:
    // QtTest runs init before every test function and every data row, and the growing counter
    // names the folders case-1, case-2 and so on, so no row sees another row's files.
    void init()
    {
        m_folder = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory(
            QStringLiteral("case-%1").arg(++m_case));
    }

    // The disk fills up part way: in one piece or streamed in parts, small
    // and larger than the write buffer.
    void fullFileSystem_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("freeBytes"); // -1: nothing filled
        QTest::addColumn<bool>("written");
        // The sizes sit around the free space: 8193 bytes into 8192 free fails by one byte, 100000
        // bytes into 32768 free runs past the write buffer, and -1 skips the fill so that 40000
        // bytes go through.
        for (const bool streamed : {false, true}) {
            const char* form = streamed ? "streamed" : "whole";
            QTest::addRow("%s, no room", form) << streamed << 20000 << 0 << false;
            QTest::addRow("%s, room for a page", form) << streamed << 20000 << 4096 << false;
            QTest::addRow("%s, room for all but a byte", form) << streamed << 8193 << 8192 << false;
            QTest::addRow("%s, past the write buffer", form) << streamed << 100000 << 32768 << false;
            QTest::addRow("%s, room enough", form) << streamed << 40000 << -1 << true;
        }
    }

    void fullFileSystem()
    {
        QFETCH(bool, streamed);
        QFETCH(int, size);
        QFETCH(int, freeBytes);
        QFETCH(bool, written);
        SmallFileSystem disk(160 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.errorString()));
        const QString path = disk.filePath("data.bin");
        const QByteArray old = pattern(3000, 'A');
        // The old content is written before the fill, so it is on disk in full whatever room is
        // left afterwards.
        writeAll(path, old);
        if (freeBytes >= 0)
            QVERIFY(disk.leaveFree(freeBytes));

        const QByteArray bytes = pattern(size);
        QString error;
        bool ok = false;
        if (streamed) {
            KAtomicFile file(path);
            ok = file.open();
            // Small parts and one larger than the buffer.
            for (qsizetype at = 0; ok && at < bytes.size(); at += at == 0 ? 70000 : 1000)
                ok = file.write(QByteArrayView(bytes).sliced(at, qMin<qsizetype>(at == 0 ? 70000 : 1000, bytes.size() - at)));
            // With size 100000 the loop writes 70000 bytes at offset 0, then 30 parts of 1000 at
            // 70000, 71000 and so on up to 99000; with 20000 the first part takes all 20000. ok
            // turns false at the first failed write, which ends the loop, and commit is tried only
            // if every part went in.
            ok = ok && file.commit();
            error = file.errorString();
        } else {
            ok = writeFileAtomically(path, bytes, &error);
        }
        // Freed before any check: a failing QCOMPARE returns from the slot at once, so a call
        // placed after the checks could be skipped and leave the disk full.
        disk.makeRoom();

        QCOMPARE(ok, written);
        // Whether the write succeeded or failed, only the target may remain; a scratch file
        // holding partial content would show here.
        QCOMPARE(entriesOf(disk.path()), QStringList{"data.bin"});
        if (written) {
            QCOMPARE(readAll(path), bytes);
        } else {
            QCOMPARE(readAll(path), old);
            // The reason must name both the file and the ENOSPC text.
            QVERIFY2(error.contains(path) && error.contains("No space left on device"), qPrintable(error));
        }
    }

    // What stands in the target's place, or on the way to it.
    void unusableTarget_data()
    {
        QTest::addColumn<QString>("target"); // relative to the folder
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder in the target's place") << "folder" << "Is a directory";
        QTest::newRow("a path through a regular file") << "file/data.txt" << "Not a directory";
        QTest::newRow("no such folder") << "missing/data.txt" << "No such file or directory";
        QTest::newRow("a pipe") << "pipe" << "not a regular file";
        QTest::newRow("a link that leads to itself") << "loop" << "Too many levels of symbolic links";
    }

    void unusableTarget()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        // Builds every kind of obstacle in one folder at once: a folder with a file inside, a
        // regular file, a named pipe, and a link named loop whose target is its own name, so
        // resolving it never ends.
        QVERIFY(QDir(m_folder).mkdir("folder"));
        writeAll(m_folder + "/folder/inside.txt", "inside");
        writeAll(m_folder + "/file", "a file");
        QCOMPARE(::mkfifo(QFile::encodeName(m_folder + "/pipe").constData(), 0600), 0);
        QVERIFY(QFile::link("loop", m_folder + "/loop"));
        // Listed before the call, so any scratch file that the failed write leaves in the folder
        // shows up as a difference.
        const QStringList before = entriesOf(m_folder);

        const QString path = m_folder + '/' + target;
        QString error;
        QVERIFY(!writeFileAtomically(path, "new", &error));

        QVERIFY2(error.contains(path) && error.contains(reason), qPrintable(error));
        QCOMPARE(entriesOf(m_folder), before);
        QCOMPARE(entriesOf(m_folder + "/folder"), QStringList{"inside.txt"});
        QCOMPARE(readAll(m_folder + "/file"), QByteArray("a file"));
    }

    void noFileName()
    {
        QString error;
        QVERIFY(!writeFileAtomically(QString(), "new", &error));
        QVERIFY(!error.isEmpty());
    }

    // The file a link leads to is replaced; the links stay links.
    void symbolicLinksStayLinks_data()
    {
        QTest::addColumn<QStringList>("links"); // name -> target, the last one named by the save
        QTest::addColumn<QString>("file");      // the file that gets the new content
        QTest::newRow("relative") << QStringList{"link", "real/data.txt"} << "real/data.txt";
        QTest::newRow("absolute") << QStringList{"link", "{folder}/real/data.txt"} << "real/data.txt";
        QTest::newRow("a link to a link") << QStringList{"inner", "real/data.txt", "link", "inner"} << "real/data.txt";
        QTest::newRow("leading nowhere yet") << QStringList{"link", "real/new.txt"} << "real/new.txt";
    }

    void symbolicLinksStayLinks()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, file);
        QVERIFY(QDir(m_folder).mkdir("real"));
        writeAll(m_folder + "/real/data.txt", "old");
        // links holds name and target in turn. For example {"inner", "real/data.txt", "link",
        // "inner"} points inner at the file and link at inner, and {folder} becomes the scratch
        // folder for the absolute row.
        for (int i = 0; i < links.size(); i += 2) {
            QString target = links[i + 1];
            target.replace("{folder}", m_folder);
            QVERIFY(QFile::link(target, m_folder + '/' + links[i]));
        }

        QString error;
        // The save always names link; in the chained row it resolves through inner to the real
        // file.
        QVERIFY2(writeFileAtomically(m_folder + "/link", "new", &error), qPrintable(error));

        QCOMPARE(readAll(m_folder + '/' + file), QByteArray("new"));
        QStringList names{"real"};
        for (int i = 0; i < links.size(); i += 2) {
            QVERIFY(QFileInfo(m_folder + '/' + links[i]).isSymLink());
            names << links[i];
        }
        names.sort();
        QCOMPARE(entriesOf(m_folder), names);
        // When the link led nowhere, the save creates real/new.txt beside the untouched data.txt.
        // Otherwise data.txt is the only entry, so no scratch file remains in real either.
        QCOMPARE(entriesOf(m_folder + "/real"),
                 file == "real/data.txt" ? QStringList{"data.txt"} : (QStringList{"data.txt", "new.txt"}));
    }

    void keepsPermissions_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("0600") << 0600;
        QTest::newRow("0640") << 0640;
        QTest::newRow("0755") << 0755;
        QTest::newRow("0444") << 0444;
    }

    void keepsPermissions()
    {
        QFETCH(int, mode);
        const QString path = m_folder + "/script.sh";
        writeAll(path, "old");
        // chmod runs after the write, so the mode does not depend on the umask. The 0444 row also
        // checks that a read-only file can still be replaced.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        QString error;
        QVERIFY2(writeFileAtomically(path, "new", &error), qPrintable(error));
        QCOMPARE(readAll(path), QByteArray("new"));
        QCOMPARE(modeOf(path), mode_t(mode));
    }

    void newFileTakesTheUmask()
    {
        // Under the mask 027 the group loses write and others lose everything: 0666 & ~027 = 0640,
        // which is the mode the check expects.
        const mode_t mask = ::umask(027);
        QString error;
        const bool written = writeFileAtomically(m_folder + "/new.txt", "new", &error);
        ::umask(mask);
        // The old mask is restored before any check, so a failure cannot leave it set for the
        // cases that follow.
        QVERIFY2(written, qPrintable(error));
        QCOMPARE(modeOf(m_folder + "/new.txt"), mode_t(0640));
    }

    // The new file takes the old one's place in one rename: a hard link to
    // the old one still holds the old content, and a "<name>.tmp" of the
    // user's own is never touched.
    void replacesInOneRename()
    {
        const QString path = m_folder + "/data.txt";
        writeAll(path, "old");
        writeAll(path + ".tmp", "precious");
        // hard shares the old file's inode. If the save overwrote that inode instead of renaming a
        // new file over the name, hard would read new.
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(m_folder + "/hard").constData()), 0);

        QString error;
        QVERIFY2(writeFileAtomically(path, "new", &error), qPrintable(error));

        QCOMPARE(readAll(path), QByteArray("new"));
        QCOMPARE(readAll(m_folder + "/hard"), QByteArray("old"));
        // The user's data.txt.tmp keeps its bytes, so the scratch name cannot be <name>.tmp.
        QCOMPARE(readAll(path + ".tmp"), QByteArray("precious"));
        QCOMPARE(entriesOf(m_folder), (QStringList{"data.txt", "data.txt.tmp", "hard"}));
    }

    // Told to keep an existing file, a commit never loses one: neither one
    // there before open() nor one made between open() and commit().
    void keepsAnExistingFile_data()
    {
        QTest::addColumn<QString>("made"); // when another writer made the file
        QTest::newRow("never") << "never";
        QTest::newRow("before open") << "before";
        QTest::newRow("before commit") << "meanwhile";
    }

    void keepsAnExistingFile()
    {
        QFETCH(QString, made);
        const QString path = m_folder + "/form.xml";
        if (made == "before")
            writeAll(path, "theirs");
        KAtomicFile file(path);
        QVERIFY(file.open());
        QVERIFY(file.write("mine"));
        // The meanwhile row writes the file after open() and before commit(), the window in which
        // a check made only at open() would miss it.
        if (made == "meanwhile")
            writeAll(path, "theirs");

        const bool committed = file.commit(KExistingFile::Keep);
        QCOMPARE(committed, made == "never");
        QCOMPARE(readAll(path), QByteArray(committed ? "mine" : "theirs"));
        if (!committed)
            QVERIFY2(file.errorString().endsWith(qt_error_string(EEXIST)), qPrintable(file.errorString()));
        QCOMPARE(entriesOf(m_folder), QStringList{"form.xml"});
    }

    // Without a commit the new file goes and the old one stays.
    void uncommittedWriteLeavesNoTrace_data()
    {
        QTest::addColumn<bool>("cancelled"); // else destroyed
        QTest::newRow("cancelled") << true;
        QTest::newRow("destroyed") << false;
    }

    void uncommittedWriteLeavesNoTrace()
    {
        QFETCH(bool, cancelled);
        const QString path = m_folder + "/data.txt";
        writeAll(path, "old");
        {
            // The enclosing block ends before the checks, so in the destroyed row the destructor
            // has already run by then.
            KAtomicFile file(path);
            QVERIFY(file.open());
            QVERIFY(file.write(pattern(200000)));
            // While the write is open there are two entries: the target and one scratch file.
            QCOMPARE(entriesOf(m_folder).size(), 2);
            if (cancelled) {
                file.cancel();
                // After cancel() the object is spent: further writes and a commit both fail.
                QVERIFY(!file.write("more"));
                QVERIFY(!file.commit());
            }
        }
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(entriesOf(m_folder), QStringList{"data.txt"});
    }

    // A record that does not fit whole is cut off again.
    void appendOnAFullFileSystem_data()
    {
        QTest::addColumn<int>("oldSize");
        QTest::addColumn<int>("recordSize");
        QTest::addColumn<bool>("written");
        // The rows rest on 4096-byte pages. 4000 + 90 = 4090 stays in the last page the file
        // already has, 4000 + 200 = 4200 needs a new page, and a record after exactly 4096 bytes
        // always needs one.
        QTest::newRow("fits in the last page") << 4000 << 90 << true;
        QTest::newRow("runs past the last page") << 4000 << 200 << false;
        QTest::newRow("needs a page of its own") << 4096 << 10 << false;
    }

    void appendOnAFullFileSystem()
    {
        QFETCH(int, oldSize);
        QFETCH(int, recordSize);
        QFETCH(bool, written);
        SmallFileSystem disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.errorString()));
        const QString path = disk.filePath("records");
        const QByteArray old = pattern(oldSize, 'A');
        writeAll(path, old);
        QVERIFY(disk.leaveFree(0));

        // Opened with O_APPEND. appendToFile answers the offset where its record begins, or -1 on
        // failure.
        Handle handle(path, O_WRONLY | O_APPEND);
        QString error;
        const qint64 position = appendToFile(handle.fd(), pattern(recordSize), path, &error);

        if (written) {
            QCOMPARE(position, qint64(oldSize));
            QCOMPARE(readAll(path), old + pattern(recordSize));
        } else {
            QCOMPARE(position, qint64(-1));
            QVERIFY2(error.contains(path) && error.contains("No space left on device"), qPrintable(error));
            QCOMPARE(readAll(path), old);
            // The handle goes on where the file ends.
            disk.makeRoom();
            // The cut-back record left no bytes behind: the next record lands at oldSize again,
            // not after the failed one.
            QCOMPARE(appendToFile(handle.fd(), "next", path, &error), qint64(oldSize));
            QCOMPARE(readAll(path), old + "next");
        }
    }

    // A rewrite in place fails on its part beyond the old end (written
    // first), or on the overwrite of a range whose pages a sparse file has
    // not yet taken: the old bytes are all there afterwards.
    void rewriteOnAFullFileSystem_data()
    {
        QTest::addColumn<int>("oldSize");  // bytes written
        QTest::addColumn<int>("holeSize"); // then a hole up to this size (0: none)
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("written");
        // Traced against 4096-byte pages: 100 to 150 only overwrites, and 3990 + 60 = 4050 grows
        // the file inside its page. 3900 + 300 = 4200 crosses into a new page. With a hole up to
        // 12288, writing 4000 to 4200 overwrites bytes that read as zero but have no page yet.
        QTest::newRow("inside, same size") << 4000 << 0 << 100 << 50 << true;
        QTest::newRow("beyond the end, within the page") << 4000 << 0 << 3990 << 60 << true;
        QTest::newRow("beyond the end, past the page") << 4000 << 0 << 3900 << 300 << false;
        QTest::newRow("over a range not yet on disk") << 4000 << 12288 << 4000 << 200 << false;
        QTest::newRow("from the end, past the page") << 4096 << 0 << 4096 << 10 << false;
    }

    void rewriteOnAFullFileSystem()
    {
        QFETCH(int, oldSize);
        QFETCH(int, holeSize);
        QFETCH(int, position);
        QFETCH(int, size);
        QFETCH(bool, written);
        SmallFileSystem disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.errorString()));
        const QString path = disk.filePath("records");
        writeAll(path, pattern(oldSize, 'A'));
        // Resizing past the 4000 written bytes leaves the rest as a hole that reads as zeros.
        if (holeSize > 0)
            QVERIFY(QFile::resize(path, holeSize));
        // Read after the resize, so old includes the hole's zeros and the file's full size.
        const QByteArray old = readAll(path);
        QVERIFY(disk.leaveFree(0));

        Handle handle(path, O_RDWR);
        const QByteArray bytes = pattern(size);
        QString error;
        QCOMPARE(rewriteInFile(handle.fd(), position, bytes, path, &error), written);

        if (written) {
            // Old bytes before position, then the new ones, then whatever old bytes follow. For
            // 3990 and 60 that is 3990 old bytes and 60 new ones, with mid(4050) empty since the
            // file held 4000.
            QCOMPARE(readAll(path), old.left(position) + bytes + old.mid(position + size));
        } else {
            QVERIFY2(error.contains(path) && error.contains("No space left on device"), qPrintable(error));
            QVERIFY2(!error.contains("nor"), qPrintable(error));
            QCOMPARE(readAll(path), old);
        }
    }

    void rewriteBeyondTheEndIsRefused()
    {
        const QString path = m_folder + "/records";
        writeAll(path, "abc");
        Handle handle(path, O_RDWR);
        QString error;
        // Offset 4 is one past the end of abc. The rows above start at most at the old end, so a
        // gap is refused and the file stays as it was.
        QVERIFY(!rewriteInFile(handle.fd(), 4, "x", path, &error));
        QVERIFY(error.contains(path));
        QCOMPARE(readAll(path), QByteArray("abc"));
    }
};

TOLVANE_TEST_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
