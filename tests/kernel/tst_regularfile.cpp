/*
 * Checks that the regular-file openers and a build-file load refuse a FIFO, a folder or /dev/zero
 * without waiting, open regular files with the same results as QFile::open(), read whole files,
 * and report the system's reason when a write fits only in part. Each refusal runs through
 * readerSays inside boundedCall, so a call that does not end shows up in outcome.ended rather than
 * stopping the test. typeOf, taken before and after the call, shows that the refusal left the node
 * at the path as it was.
 */
#include "KRegularFile.h"

#include "KMultiFlowDoc.h"
#include "XPtr.h"

#include "BoundedCall.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Tolvane::Testing::boundedCall;
using Tolvane::Testing::BoundedOutcome;
using Tolvane::Testing::makeNotAFile;
using Tolvane::Testing::NotAFile;
using Tolvane::Testing::SmallFileSystem;

namespace {

// Each value picks one way of opening in readerSays, so every refusal case runs once per way.
enum class Reader { Read, Append, ReadWrite, Write, ReadWhole, Descriptor, BuildFile };

// What a reader of `path` says: the reason it gives for not opening it, or
// "opened".
QByteArray readerSays(Reader reader, const QString& path)
{
    // Filled by the opener only when it refuses; a successful open returns "opened" instead.
    QString reason;
    QFile file(path);
    switch (reader) {
    case Reader::Read:
        return openRegularFile(file, QIODevice::ReadOnly, &reason) == KFileOpen::Opened ? "opened" : reason.toUtf8();
    case Reader::Append:
        return openRegularFile(file, QIODevice::WriteOnly | QIODevice::Append, &reason) == KFileOpen::Opened
            ? "opened" : reason.toUtf8();
    case Reader::ReadWrite:
        return openRegularFile(file, QIODevice::ReadWrite, &reason) == KFileOpen::Opened ? "opened" : reason.toUtf8();
    case Reader::Write:
        return openRegularFile(file, QIODevice::WriteOnly, &reason) == KFileOpen::Opened ? "opened" : reason.toUtf8();
    case Reader::ReadWhole: {
        QByteArray bytes;
        return readRegularFile(path, bytes, &reason) == KFileOpen::Opened ? "opened" : reason.toUtf8();
    }
    case Reader::Descriptor: {
        // With O_CREAT a missing path would be made, so only the type check can refuse the node; a
        // handle below zero is the refusal.
        const int handle = openRegularDescriptor(path, O_RDWR | O_CREAT | O_APPEND, nullptr, &reason);
        if (handle < 0)
            return reason.toUtf8();
        ::close(handle);
        return "opened";
    }
    case Reader::BuildFile: {
        const XPtr<KMultiFlowDoc> document(new KMultiFlowDoc);
        // No "opened" mapping here: the test reads loadXML's own text and expects it to end in the
        // same refusal phrase.
        return QByteArray::fromStdString(document->loadXML(path.toStdString()));
    }
    }
    // Reached only for a value outside the enum.
    return "?";
}

mode_t typeOf(const QString& path)
{
    // Zero-initialised because the stat result is not checked: a path that cannot be stat'ed gives
    // type 0.
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & S_IFMT;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // The marker matches the data rows where no file may exist after the call.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Lets QTest::addColumn and QFETCH carry these enums.
Q_DECLARE_METATYPE(Reader)
Q_DECLARE_METATYPE(NotAFile)

// Files that a user or a build file names are opened only when they are
// regular files, and never in a way that waits.
class TestRegularFile : public QObject
{
    Q_OBJECT

private slots:
    void refusesWhatIsNoRegularFile_data()
    {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<NotAFile>("kind");
        QTest::addColumn<bool>("fifoHasReader");
        const QList<QPair<const char*, Reader>> readers = {
            {"read", Reader::Read},           {"append", Reader::Append},
            {"read and write", Reader::ReadWrite}, {"write", Reader::Write},
            {"read whole", Reader::ReadWhole}, {"descriptor", Reader::Descriptor},
            {"build file", Reader::BuildFile},
        };
        // Seven readers times four kinds gives 28 rows.
        for (const auto& [name, reader] : readers) {
            QTest::addRow("%s: FIFO", name) << reader << NotAFile::Fifo << false;
            QTest::addRow("%s: FIFO with a reader", name) << reader << NotAFile::Fifo << true;
            QTest::addRow("%s: folder", name) << reader << NotAFile::Folder << false;
            QTest::addRow("%s: /dev/zero", name) << reader << NotAFile::EndlessDevice << false;
        }
    }

    void refusesWhatIsNoRegularFile()
    {
        QFETCH(Reader, reader);
        QFETCH(NotAFile, kind);
        QFETCH(bool, fifoHasReader);
        QTemporaryDir folder;
        const QString path = folder.filePath("named");
        QVERIFY(makeNotAFile(kind, path));
        const mode_t type = typeOf(path);
        // A reader that stays while the call runs: an open for writing then
        // succeeds at once, and only the check of what was opened refuses it.
        const int fifoReader = fifoHasReader ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK) : -1;
        QVERIFY(!fifoHasReader || fifoReader >= 0);

        const BoundedOutcome outcome = boundedCall([&] { return readerSays(reader, path); });

        // Closed only after the call, so the reader was there for the whole of it.
        if (fifoReader >= 0)
            ::close(fifoReader);
        QVERIFY2(outcome.ended, qPrintable(outcome.failure));
        QVERIFY2(outcome.answer.endsWith("it is not a regular file"), outcome.answer.constData());
        // A refusal must not replace or remove what the path named.
        QCOMPARE(typeOf(path), type);
    }

    // Regular files open as QFile::open() opens them.
    void opensRegularFilesAsQFileDoes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QByteArray>("content"); // after "new" was written
        using M = QIODevice;
        QTest::newRow("read") << int(M::ReadOnly) << true << int(KFileOpen::Opened) << QByteArray("old");
        QTest::newRow("read a missing file") << int(M::ReadOnly) << false << int(KFileOpen::Missing) << QByteArray("<unreadable>");
        QTest::newRow("write replaces") << int(M::WriteOnly) << true << int(KFileOpen::Opened) << QByteArray("new");
        // Append alone still writes: "old" plus "new" gives "oldnew".
        QTest::newRow("append adds") << int(M::Append) << true << int(KFileOpen::Opened) << QByteArray("oldnew");
        QTest::newRow("append makes the file") << int(M::WriteOnly | M::Append) << false << int(KFileOpen::Opened)
                                               << QByteArray("new");
        // The file is not read first, so "new" goes in at offset 0 and covers all three bytes of
        // "old", leaving "new".
        QTest::newRow("read and write keeps") << int(M::ReadWrite) << true << int(KFileOpen::Opened) << QByteArray("new");
        // ExistingOnly keeps the missing file from being made, so the result is Missing and
        // nothing is readable.
        QTest::newRow("existing only: not made") << int(M::WriteOnly | M::Append | M::ExistingOnly) << false
                                                 << int(KFileOpen::Missing) << QByteArray("<unreadable>");
    }

    void opensRegularFilesAsQFileDoes()
    {
        QFETCH(int, mode);
        QFETCH(bool, exists);
        QFETCH(int, outcome);
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        const QString path = folder.filePath("file.txt");
        if (exists) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        QFile file(path);
        QCOMPARE(int(openRegularFile(file, QIODevice::OpenMode(mode))), outcome);
        QCOMPARE(file.isOpen(), outcome == int(KFileOpen::Opened));
        // Only modes without WriteOnly read back; this covers "read" and not "read and write".
        if (file.isOpen() && (mode & QIODevice::ReadOnly) && !(mode & QIODevice::WriteOnly))
            QCOMPARE(file.readAll(), QByteArray("old"));
        // Every open with WriteOnly or Append writes the same three bytes, so the expected content
        // shows whether the mode replaced, appended or overwrote.
        if (file.isOpen() && (mode & (QIODevice::WriteOnly | QIODevice::Append)))
            QCOMPARE(file.write("new"), 3);
        file.close();
        QCOMPARE(contentOf(path), content);
    }

    void readsTheWholeFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("file.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray written(300000, 'x');
        file.write(written);
        file.close();
        QByteArray bytes;
        QCOMPARE(readRegularFile(path, bytes), KFileOpen::Opened);
        QCOMPARE(bytes, written);
        // The buffer is expected to be emptied on Missing even though it held 300000 bytes just
        // before.
        QCOMPARE(readRegularFile(folder.filePath("none"), bytes), KFileOpen::Missing);
        QVERIFY(bytes.isEmpty());
    }

    // A write that the disk takes only in part says the system's reason.
    void shortWriteSaysTheSystemsReason()
    {
        SmallFileSystem disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.errorString()));
        // With 8192 bytes free, a 64 KiB write can go in only in part, so writeWhole must fail and
        // give the ENOSPC text.
        QVERIFY(disk.leaveFree(8192));
        QFile file(disk.filePath("log"));
        // Unbuffered keeps QFile from holding bytes of its own, since writeWhole writes to the raw
        // handle.
        QCOMPARE(openRegularFile(file, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered), KFileOpen::Opened);
        QString reason;
        QVERIFY(!writeWhole(file.handle(), QByteArray(64 * 1024, 'x'), &reason));
        QCOMPARE(reason, QStringLiteral("No space left on device"));
        // Shows that the failure came from a short write and not from a refusal before any byte
        // was written.
        QVERIFY(file.size() > 0); // a part did go in
    }
};

TOLVANE_TEST_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
