/*
 * Checks FileTriggerItem::check against a scratch file whose modification time the tests set. A
 * FileModified trigger stores the last time it saw and fires once for each change in either
 * direction, while a missing file changes nothing. The existence kinds fire on every check while
 * their condition holds and store no time. Further tests cover takeCurrentTime, XML reading and
 * writing of the stored seconds, matching paths by what they point to, and the description text.
 */
#include "ProjectListFixtures.h"
#include "TriggerItemFile.h"

#include "TestMain.h"

#include <QDomDocument>
#include <QtTest>

using ListFixtures::setModified;

namespace {

// A fixed UTC time that each watched file starts at, so stored seconds can be compared exactly.
const QDateTime Noon(QDate(2026, 12, 9), QTime(12, 0), Qt::UTC);

// Writes one byte, then sets the modification time. It returns false if opening, writing or
// setting the time fails.
bool writeFile(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
        return false;
    file.close();
    return setModified(path, modified);
}

XPtr<FileTriggerItem> makeTrigger(int type, const QString& path)
{
    XPtr<FileTriggerItem> trigger(new FileTriggerItem);
    trigger->setFileTriggerType(type);
    trigger->setTriggerFileName(path);
    return trigger;
}

bool fires(const XPtr<FileTriggerItem>& trigger)
{
    // Passes an invalid first time and the current time, and keeps only whether the trigger fired.
    return trigger->check(QDateTime(), QDateTime::currentDateTime()).fires;
}

XPtr<FileTriggerItem> readTrigger(const QString& xml)
{
    QDomDocument document;
    // Returns a null trigger when the XML does not parse, which callers catch with
    // QVERIFY(trigger).
    if (!document.setContent(xml))
        return {};
    XPtr<FileTriggerItem> trigger(new FileTriggerItem);
    trigger->readXml(document.documentElement());
    return trigger;
}

} // namespace

class FileTriggerTest : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void modifiedFiresOncePerChange();
    void modifiedIgnoresAMissingFile();
    void modifiedFiresForAChangeWhileNotRunning();
    void timesBeyond2038();
    void existenceKinds_data();
    void existenceKinds();
    void takeCurrentTimeSkipsTheChangeWithoutFiring();
    void watchesTheSameFileByAnyPath();
    void description_data();
    void description();

private:
    QString m_folder;
    QString m_file;
};

void FileTriggerTest::init()
{
    // Each test function gets its own scratch folder, named after it, and a fresh file at Noon.
    m_folder = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory(
        QString::fromLatin1(QTest::currentTestFunction()));
    m_file = m_folder + QStringLiteral("/watched Übung.tvp");
    QVERIFY(writeFile(m_file, Noon));
}

void FileTriggerTest::modifiedFiresOncePerChange()
{
    XPtr<FileTriggerItem> trigger = makeTrigger(FileTriggerItem::FileModified, m_file);
    const TriggerItem::Answer first = trigger->check(QDateTime(), QDateTime::currentDateTime());
    // The first check only records the file's time: no firing and no occurrence, but stateChanged
    // is set so the new time gets saved.
    QVERIFY(!first.fires);
    QVERIFY(first.stateChanged); // the first sight is remembered, and saved
    QCOMPARE(trigger->fileModfiedTime(), Noon.toSecsSinceEpoch());
    QVERIFY(!first.occurrence.isValid());

    const TriggerItem::Answer unchanged = trigger->check(QDateTime(), QDateTime::currentDateTime());
    QVERIFY(!unchanged.fires);
    QVERIFY(!unchanged.stateChanged);

    // One minute later is one change: the next check fires and stores the new time, and later
    // checks stay quiet.
    QVERIFY(setModified(m_file, Noon.addSecs(60)));
    const TriggerItem::Answer changed = trigger->check(QDateTime(), QDateTime::currentDateTime());
    QVERIFY(changed.fires);
    QVERIFY(changed.stateChanged);
    QVERIFY(!fires(trigger));
    QVERIFY(!fires(trigger));

    // Back to an older time is a change too.
    QVERIFY(setModified(m_file, Noon));
    QVERIFY(fires(trigger));
    QVERIFY(!fires(trigger));
}

void FileTriggerTest::modifiedIgnoresAMissingFile()
{
    XPtr<FileTriggerItem> trigger = makeTrigger(FileTriggerItem::FileModified, m_file);
    QVERIFY(!fires(trigger));
    QVERIFY(QFile::remove(m_file));
    const TriggerItem::Answer missing = trigger->check(QDateTime(), QDateTime::currentDateTime());
    QVERIFY(!missing.fires);
    // A missing file neither fires nor replaces the stored time, which stays at Noon.
    QVERIFY(!missing.stateChanged);
    QCOMPARE(trigger->fileModfiedTime(), Noon.toSecsSinceEpoch());

    QVERIFY(writeFile(m_file, Noon));
    // The file comes back with the stored time, so the trigger sees no change. One second later it
    // fires.
    QVERIFY(!fires(trigger)); // back as it was: no change
    QVERIFY(setModified(m_file, Noon.addSecs(1)));
    QVERIFY(fires(trigger));
}

// A trigger read back with a stored time that differs from the file's
// fires at its first check.
void FileTriggerTest::modifiedFiresForAChangeWhileNotRunning()
{
    const QString xml = QStringLiteral("<FileTriggerItem>"
                                       "<Parameter Name=\"fileTriggerType\" Value=\"FileModified\"/>"
                                       "<Parameter Name=\"triggerFileName\" Value=\"%1\"/>"
                                       "<Parameter Name=\"fileModfiedTime\" Value=\"%2\"/>"
                                       "</FileTriggerItem>")
                            .arg(m_file.toHtmlEscaped())
                            .arg(Noon.toSecsSinceEpoch() - 3600);
    XPtr<FileTriggerItem> trigger = readTrigger(xml);
    QVERIFY(trigger);
    QVERIFY(fires(trigger));
    QVERIFY(!fires(trigger));
}

// Seconds since 1970 outgrow 32 bits in 2038: kept whole, read and written.
void FileTriggerTest::timesBeyond2038()
{
    const QDateTime later(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC);
    QVERIFY(setModified(m_file, later.addSecs(10)));
    // Skips the test's premise on file systems that cannot hold the time.
    QVERIFY2(QFileInfo(m_file).lastModified().toUTC() == later.addSecs(10), "the file system keeps no such time");

    const QString xml = QStringLiteral("<FileTriggerItem>"
                                       "<Parameter Name=\"fileTriggerType\" Value=\"FileModified\"/>"
                                       "<Parameter Name=\"triggerFileName\" Value=\"%1\"/>"
                                       "<Parameter Name=\"fileModfiedTime\" Value=\"4102444800\"/>"
                                       "</FileTriggerItem>")
                            .arg(m_file.toHtmlEscaped());
    XPtr<FileTriggerItem> trigger = readTrigger(xml);
    QVERIFY(trigger);
    // The stored 4102444800 is read whole. The file's time differs, so the check fires and stores
    // 4102444810.
    QCOMPARE(trigger->fileModfiedTime(), Q_INT64_C(4102444800));
    QVERIFY(fires(trigger));
    QCOMPARE(trigger->fileModfiedTime(), Q_INT64_C(4102444810));
    QVERIFY(!fires(trigger));

    QString written;
    QXmlStreamWriter writer(&written);
    trigger->writeXml(&writer);
    // The time is written back as the full number of seconds.
    QVERIFY2(written.contains(QLatin1String("Value=\"4102444810\"")), qPrintable(written));
}

void FileTriggerTest::existenceKinds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("target"); // "file", "folder" or "missing"
    QTest::addColumn<bool>("fires");
    QTest::newRow("exists, file") << int(FileTriggerItem::FileExist) << "file" << true;
    QTest::newRow("exists, folder") << int(FileTriggerItem::FileExist) << "folder" << true;
    QTest::newRow("exists, missing") << int(FileTriggerItem::FileExist) << "missing" << false;
    // An empty target matches none of the branches below, so the trigger's path stays empty and
    // nothing exists there.
    QTest::newRow("exists, empty path") << int(FileTriggerItem::FileExist) << "" << false;
    QTest::newRow("does not exist, file") << int(FileTriggerItem::FileNotExist) << "file" << false;
    QTest::newRow("does not exist, missing") << int(FileTriggerItem::FileNotExist) << "missing" << true;
    QTest::newRow("unknown kind, file") << int(FileTriggerItem::UnknownType) << "file" << false;
    QTest::newRow("unknown kind, missing") << int(FileTriggerItem::UnknownType) << "missing" << false;
    // A kind outside the named ones never fires.
    QTest::newRow("kind 5, file") << 5 << "file" << false;
}

// These fire on every check while the condition holds.
void FileTriggerTest::existenceKinds()
{
    QFETCH(int, type);
    QFETCH(QString, target);
    QFETCH(bool, fires);
    QString path;
    if (target == QLatin1String("file"))
        path = m_file;
    else if (target == QLatin1String("folder"))
        path = m_folder;
    else if (target == QLatin1String("missing"))
        path = m_folder + QStringLiteral("/missing.tvp");
    XPtr<FileTriggerItem> trigger = makeTrigger(type, path);
    // Three checks show steady answers and no state to save.
    for (int tick = 0; tick < 3; ++tick) {
        const TriggerItem::Answer answer = trigger->check(QDateTime(), QDateTime::currentDateTime());
        QCOMPARE(answer.fires, fires);
        QVERIFY(!answer.stateChanged);
    }
    // The existence kinds never store a modification time.
    QCOMPARE(trigger->fileModfiedTime(), Q_INT64_C(0));
}

// A build rewrites its own build file: after the build the project takes the
// new time as seen, so the trigger does not start a series of builds.
void FileTriggerTest::takeCurrentTimeSkipsTheChangeWithoutFiring()
{
    XPtr<FileTriggerItem> trigger = makeTrigger(FileTriggerItem::FileModified, m_file);
    QVERIFY(!fires(trigger));
    // takeCurrentTime returns true only when it stores a new time. Here the time is unchanged.
    QVERIFY(!trigger->takeCurrentTime()); // nothing moved

    QVERIFY(setModified(m_file, Noon.addSecs(30)));
    // Stores the build's own change, so the next check sees nothing to fire on.
    QVERIFY(trigger->takeCurrentTime());
    QCOMPARE(trigger->fileModfiedTime(), Noon.addSecs(30).toSecsSinceEpoch());
    QVERIFY(!fires(trigger));

    QVERIFY(setModified(m_file, Noon.addSecs(90))); // the user saves it afterwards
    QVERIFY(fires(trigger));

    QVERIFY(QFile::remove(m_file));
    // A missing file leaves the stored time as it was and returns false.
    QVERIFY(!trigger->takeCurrentTime());
    QCOMPARE(trigger->fileModfiedTime(), Noon.addSecs(90).toSecsSinceEpoch());

    XPtr<FileTriggerItem> exists = makeTrigger(FileTriggerItem::FileExist, m_file);
    QVERIFY(writeFile(m_file, Noon));
    // A trigger of another kind takes no time, even when the file exists.
    QVERIFY(!exists->takeCurrentTime());
    QCOMPARE(exists->fileModfiedTime(), Q_INT64_C(0));
}

void FileTriggerTest::watchesTheSameFileByAnyPath()
{
    XPtr<FileTriggerItem> trigger = makeTrigger(FileTriggerItem::FileModified, m_file);
    QVERIFY(trigger->watches(m_file));
    // The "./sub/.." detour names the same file, so it is matched.
    QVERIFY(trigger->watches(m_folder + QStringLiteral("/./sub/../watched Übung.tvp")));
    QVERIFY(!trigger->watches(m_folder + QStringLiteral("/other.tvp")));
    // An empty path never matches, not even for a trigger whose own path is empty.
    QVERIFY(!trigger->watches(QString()));
    QVERIFY(!makeTrigger(FileTriggerItem::FileModified, QString())->watches(QString()));
}

void FileTriggerTest::description_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("exists") << int(FileTriggerItem::FileExist) << "If /data/a b.txt exists";
    QTest::newRow("modified") << int(FileTriggerItem::FileModified) << "If /data/a b.txt is modified";
    QTest::newRow("does not exist") << int(FileTriggerItem::FileNotExist) << "If /data/a b.txt does not exist";
    // An unknown kind has an empty description.
    QTest::newRow("unknown") << int(FileTriggerItem::UnknownType) << "";
}

void FileTriggerTest::description()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    XPtr<FileTriggerItem> trigger = makeTrigger(type, QStringLiteral("/data/a b.txt"));
    QCOMPARE(trigger->description(), text);
    // The type name and id are the same for every kind of file trigger.
    QCOMPARE(trigger->typeName(), QStringLiteral("File Trigger"));
    QCOMPARE(trigger->typeId(), 1);
}

TOLVANE_TEST_MAIN(FileTriggerTest)
#include "tst_filetrigger.moc"
