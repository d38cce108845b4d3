// The file "projects.list": both formats, files that did not load cleanly,
// saves that fail, and damaged lists.
#include "ProjectListFixtures.h"

#include "DescriptorCapture.h"
#include "SmallFileSystem.h"
#include "TestEnvironment.h"

#include "TestMain.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QtTest>

#include <unistd.h>

using namespace ListFixtures;
using Tolvane::Testing::TestEnvironment;

namespace {

QString scratchList(const QString& name)
{
    return TestEnvironment::current()->makeScratchDirectory(name) + QStringLiteral("/projects.list");
}

QStringList backupsOf(const QString& listPath)
{
    const QFileInfo info(listPath);
    return QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".bad*")}, QDir::Files,
                                               QDir::Name);
}

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The fixture with `inner` in its second project, before its triggers.
QByteArray inSecondProject(const QByteArray& inner)
{
    QByteArray bytes = fixtureList();
    return bytes.insert(bytes.indexOf("  <triggers/>"), inner);
}

// `depth` elements, each inside the one before, closed or left open.
QByteArray nested(int depth, bool closed)
{
    QByteArray elements = QByteArray("<a>").repeated(depth);
    if (closed)
        elements += QByteArray("</a>").repeated(depth);
    return elements;
}

} // namespace

class TestProjectList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The trace lines looked for are problems; whatever the caller's
        // level, they are written (the level is read once, at the first line).
        qputenv("TOLVANE_LOG_LEVEL", "1");
    }

    // Saving and reading back keeps every project, its fields and its
    // triggers in order; a second save writes the same bytes.
    void xmlRoundTrip()
    {
        const QString path = scratchList("xml");
        QVERIFY(writeBytes(path, fixtureList()));
        ProjectList list(path);
        QVERIFY(list.loadProjects());
        const QStringList loaded = describe(list);
        QCOMPARE(loaded.size(), 3);
        QCOMPARE(list.at(0)->projectName(), QString::fromUtf8("N\xc3\xa4" "chtlich & <Co> \"x\""));
        QCOMPARE(list.at(0)->triggers().size(), 3);
        QCOMPARE(list.at(0)->buildFileModifiedDT(), QDateTime(QDate(2026, 12, 8), QTime(1, 39, 5, 123)));
        QCOMPARE(list.at(0)->lastBuildTime(), QDateTime(QDate(2026, 12, 8), QTime(1, 39, 5)));
        QVERIFY(!list.at(1)->isEnabled());
        QVERIFY(list.at(1)->triggers().isEmpty());

        QString error;
        QVERIFY2(list.saveProjects(&error), qPrintable(error));
        const QByteArray saved = readBytes(path);
        QVERIFY(saved.trimmed().startsWith("<projects>"));
        ProjectList again(path);
        QVERIFY(again.loadProjects());
        QCOMPARE(describe(again), loaded);
        QVERIFY(again.saveProjects(&error));
        QCOMPARE(readBytes(path), saved);
        QVERIFY(backupsOf(path).isEmpty());
    }

    // Projects added in memory come back in their order and with their
    // build-file time to the millisecond.
    void addedProjectsRoundTrip()
    {
        const QString folder = TestEnvironment::current()->makeScratchDirectory("added");
        const QString buildFile = folder + QString::fromUtf8("/b\xc3\xbc" "ild \"1\".tvp");
        QVERIFY(writeBytes(buildFile, "x"));
        {
            QFile file(buildFile);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 891)),
                                     QFileDevice::FileModificationTime));
        }
        ProjectList list(folder + QStringLiteral("/projects.list"));
        list.addProject(buildFile, QStringLiteral("B"), folder, {}, true);
        list.addProject(folder + QStringLiteral("/missing.tvp"), QStringLiteral("A"), QString(), {}, false);
        QCOMPARE(list.at(0)->buildFileModifiedDT(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 891)));
        QString error;
        QVERIFY2(list.saveProjects(&error), qPrintable(error));
        ProjectList again(list.filePath());
        QVERIFY(again.loadProjects());
        QCOMPARE(describe(again), describe(list));
        QCOMPARE(again.at(0)->buildFileModifiedDT(), list.at(0)->buildFileModifiedDT());

        // A name read from a build file may hold characters XML cannot: the
        // list is still saved, without them.
        list.at(1)->setProjectName(QStringLiteral("Tab\tand\x01" "control"));
        QVERIFY2(list.saveProjects(&error), qPrintable(error));
        QVERIFY(again.loadProjects());
        QCOMPARE(again.at(1)->projectName(), QStringLiteral("Tab\tandcontrol"));
    }

    // The older format: one project a line, the schedule as a daily trigger.
    void lineFormat_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("buildFiles");
        QTest::addColumn<QList<bool>>("enabled");
        QTest::addColumn<bool>("clean");
        QTest::newRow("two projects")
            << QByteArray("Nightly||/srv/n.tvp||/srv/logs||1||10:00:00||2026-12-08 01:39:05||Enable||\r\n"
                          "\r\n"
                          "Weekly||/srv/w.tvp||/srv/wlogs||7||23:15:00||||Disable||\r\n")
            << QStringList{"Nightly", "Weekly"} << QStringList{"/srv/n.tvp", "/srv/w.tvp"}
            << QList<bool>{true, false} << true;
        QTest::newRow("non-ASCII, no final line end")
            << QString::fromUtf8("N\xc3\xa4" "cht||/srv/\xc3\xa4.tvp||/l||2||06:00:00||||Enable||").toUtf8()
            << QStringList{QString::fromUtf8("N\xc3\xa4" "cht")} << QStringList{QString::fromUtf8("/srv/\xc3\xa4.tvp")}
            << QList<bool>{true} << true;
        // Lines without separators name no build file: no project.
        QTest::newRow("no separators") << QByteArray("just some text\nmore\n") << QStringList{}
                                       << QStringList{} << QList<bool>{} << false;
        QTest::newRow("days not a number")
            << QByteArray("N||/n.tvp||/l||often||10:00:00||||Enable||\n") << QStringList{"N"}
            << QStringList{"/n.tvp"} << QList<bool>{true} << false;
        QTest::newRow("fields missing") << QByteArray("N||/n.tvp||/l||1||\n") << QStringList{"N"}
                                        << QStringList{"/n.tvp"} << QList<bool>{true} << false;
    }

    void lineFormat()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, names);
        QFETCH(QStringList, buildFiles);
        QFETCH(QList<bool>, enabled);
        QFETCH(bool, clean);
        const QString path = scratchList("lines");
        QVERIFY(writeBytes(path, content));
        ProjectList list(path);
        QCOMPARE(list.loadProjects(), clean);
        QCOMPARE(list.count(), names.size());
        for (int i = 0; i < list.count(); ++i) {
            QCOMPARE(list.at(i)->projectName(), names.at(i));
            QCOMPARE(list.at(i)->buildFile(), buildFiles.at(i));
            QCOMPARE(list.at(i)->isEnabled(), enabled.at(i));
            QCOMPARE(list.at(i)->triggers().size(), 1);
            QCOMPARE(list.at(i)->triggers().first()->typeId(), 0);
        }
        // Written as XML from then on, with nothing of it lost.
        const QStringList loaded = describe(list);
        QVERIFY(list.saveProjects());
        QVERIFY(readBytes(path).trimmed().startsWith("<projects"));
        ProjectList again(path);
        QVERIFY(again.loadProjects());
        QCOMPARE(describe(again), loaded);
        QCOMPARE(backupsOf(path).isEmpty(), clean);
    }

    // A list that did not load cleanly is read as far as it goes, and kept
    // byte for byte as ".bad" before the first save replaces it. XML is never
    // read as lines, and an entry without a build file is no project.
    void uncleanFileIsKept_data()
    {
        const QByteArray fixture = fixtureList();
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("projects");
        QTest::newRow("cut short in the first project") << fixture.left(fixture.size() / 2) << 0;
        QTest::newRow("foreign XML")
            << QByteArray("<?xml version=\"1.0\"?>\n<settings>\n <entry key=\"a\"/>\n</settings>\n") << 0;
        QTest::newRow("root not projects, otherwise a list")
            << QByteArray(fixture).replace("projects>", "projectz>") << 0;
        QTest::newRow("unknown parameter")
            << QByteArray(fixture).replace("\"LogDir\"", "\"LogFolder\"") << 3;
        QTest::newRow("unknown trigger")
            << QByteArray(fixture).replace("FileTriggerItem>", "SoundTriggerItem>") << 3;
        QTest::newRow("foreign element in the list")
            << QByteArray(fixture).replace("</projects>", "<group name=\"x\"/></projects>") << 3;
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe||\x01\n\x80\x81", 9) << 0;
        // Every save writes at least the root: an empty file was cut off.
        QTest::newRow("0 bytes") << QByteArray() << 0;
    }

    void uncleanFileIsKept()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, projects);
        const QString path = scratchList("unclean");
        QVERIFY(writeBytes(path, content));
        ProjectList list(path);
        QVERIFY(!list.loadProjects());
        QCOMPARE(list.count(), projects);

        QString error;
        Tolvane::Testing::DescriptorCapture trace(STDERR_FILENO);
        QVERIFY2(list.saveProjects(&error), qPrintable(error));
        const QString traced = trace.text();
        QCOMPARE(backupsOf(path), QStringList{"projects.list.bad"});
        QCOMPARE(readBytes(path + QStringLiteral(".bad")), content);
        QVERIFY2(traced.contains(path + QStringLiteral(".bad")), qPrintable(traced));

        // Once replaced by a clean save, the file is not kept again.
        QVERIFY(list.saveProjects(&error));
        QCOMPARE(backupsOf(path), QStringList{"projects.list.bad"});
        ProjectList again(path);
        QVERIFY(again.loadProjects());
        QCOMPARE(again.count(), projects);
    }

    // Damaged lists: the projects before the damage come back, each whole;
    // the file is kept byte for byte under the name found at the load, once,
    // whatever saves follow.
    void damagedListsAreRecovered_data()
    {
        const QByteArray fixture = fixtureList();
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("names");
        const QStringList all{QString::fromUtf8("N\xc3\xa4" "chtlich & <Co> \"x\""), "Release || 2", "Third"};
        // Cut inside each element, and right after each project.
        int cuts = 0;
        for (qsizetype at = fixture.indexOf('<'); at >= 0; at = fixture.indexOf('<', at + 1)) {
            const qsizetype cut = at + 3;
            const int whole = int(fixture.left(cut).count("</project>"));
            QTest::addRow("cut at %d", int(cut)) << fixture.left(cut) << all.mid(0, whole);
            ++cuts;
        }
        QVERIFY(cuts > 40);
        for (qsizetype at = fixture.indexOf("</project>"); at >= 0; at = fixture.indexOf("</project>", at + 1)) {
            const qsizetype cut = at + qsizetype(sizeof("</project>") - 1);
            const int whole = int(fixture.left(cut).count("</project>"));
            QTest::addRow("cut after project %d", whole) << fixture.left(cut) << all.mid(0, whole);
        }
        QTest::newRow("random bytes in the second project")
            << QByteArray(fixture).replace(1500, 12, QByteArray("\x01\xfe<&\x00\x9f\"'>\x02\xff\x10", 12))
            << all.mid(0, 1);
        QByteArray binary(4096, '\0');
        QRandomGenerator random(20261213);
        for (char& byte : binary)
            byte = char(random.bounded(256));
        binary[0] = '\x8f';
        QTest::newRow("4 KB of binary") << binary << QStringList();
        QTest::newRow("0 bytes") << QByteArray() << QStringList();
        QTest::newRow("blanks only") << QByteArray(" \n\t \r\n") << QStringList();
        QTest::newRow("XML of another root") << QByteArray("<settings><project/></settings>\n") << QStringList();
        QTest::newRow("a list after its end")
            << QByteArray(fixture).append("<projects>\n") << all;
        // In the older format a line that names no build file is no record.
        QTest::newRow("old line list with a blank line")
            << QByteArray("Nightly||/srv/n.tvp||/srv/logs||1||10:00:00||||Enable||\r\n"
                          "   \r\n"
                          "||||/srv/nobuild||1||10:00:00||||Enable||\n"
                          "Weekly||/srv/w.tvp||/srv/wlogs||7||23:15:00||||Disable||\n")
            << QStringList{"Nightly", "Weekly"};
        // Nesting deeper than a project can is damage, wherever it ends:
        // the project it is in is not read, nor anything after it.
        QTest::newRow("nesting as deep as a project may, foreign")
            << inSecondProject(nested(15, true)) << all;
        QTest::newRow("nesting one deeper, closed") << inSecondProject(nested(16, true)) << all.mid(0, 1);
        QTest::newRow("nesting 100 deep, closed") << inSecondProject(nested(100, true)) << all.mid(0, 1);
        QTest::newRow("nesting 1 MB deep, open")
            << inSecondProject(nested(1024 * 1024 / 3, false)) << all.mid(0, 1);
        QTest::newRow("nesting 1 MB deep, closed")
            << inSecondProject(nested(1024 * 1024 / 7, true)) << all.mid(0, 1);
        // XML is told by the first character that is not blank, wherever it is.
        const QByteArray cutInThird = fixture.left(fixture.indexOf("Third"));
        QTest::newRow("64 KiB of blanks before a cut list")
            << QByteArray(64 * 1024, ' ').append(cutInThird) << all.mid(0, 2);
        QTest::newRow("1 MB of blank lines before a cut list")
            << QByteArray(" \t\r\n").repeated(256 * 1024).append(cutInThird) << all.mid(0, 2);
    }

    void damagedListsAreRecovered()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, names);
        const QString path = scratchList("damaged");
        QVERIFY(writeBytes(path, content));
        ProjectList list(path);
        QVERIFY(!list.loadProjects());
        QVERIFY(list.isDamaged());
        QCOMPARE(list.backupPath(), path + QStringLiteral(".bad"));
        QStringList loaded;
        for (int i = 0; i < list.count(); ++i)
            loaded << list.at(i)->projectName();
        QCOMPARE(loaded, names);
        // Loading keeps the file as it is.
        QCOMPARE(readBytes(path), content);

        QString error;
        QVERIFY2(list.saveProjects(&error), qPrintable(error));
        QCOMPARE(readBytes(list.backupPath()), content);
        QVERIFY(list.saveProjects(&error));
        QCOMPARE(backupsOf(path), QStringList{"projects.list.bad"});
        QCOMPARE(readBytes(path + QStringLiteral(".bad")), content);
        ProjectList again(path);
        QVERIFY(again.loadProjects());
        QVERIFY(!again.isDamaged());
        QCOMPARE(describe(again), describe(list));
    }

    // The name told at the load is the one the save keeps the file under,
    // also when an earlier name is freed meanwhile.
    void backupNameToldAtTheLoadIsKept()
    {
        const QString path = scratchList("toldname");
        QVERIFY(writeBytes(path + QStringLiteral(".bad"), "first"));
        QVERIFY(writeBytes(path, "<projects><project>"));
        ProjectList list(path);
        QVERIFY(!list.loadProjects());
        QCOMPARE(list.backupPath(), path + QStringLiteral(".bad.1"));
        QVERIFY(QFile::remove(path + QStringLiteral(".bad")));
        QVERIFY(list.saveProjects());
        QCOMPARE(backupsOf(path), QStringList{"projects.list.bad.1"});
        QCOMPARE(readBytes(path + QStringLiteral(".bad.1")), QByteArray("<projects><project>"));
    }

    // Earlier backups are never replaced.
    void backupNamesCountUp()
    {
        const QString path = scratchList("backups");
        QVERIFY(writeBytes(path + QStringLiteral(".bad"), "first"));
        QVERIFY(writeBytes(path + QStringLiteral(".bad.1"), "second"));
        QVERIFY(writeBytes(path, "<projects><project>"));
        ProjectList list(path);
        QVERIFY(!list.loadProjects());
        QVERIFY(list.saveProjects());
        QCOMPARE(backupsOf(path), (QStringList{"projects.list.bad", "projects.list.bad.1", "projects.list.bad.2"}));
        QCOMPARE(readBytes(path + QStringLiteral(".bad")), QByteArray("first"));
        QCOMPARE(readBytes(path + QStringLiteral(".bad.1")), QByteArray("second"));
        QCOMPARE(readBytes(path + QStringLiteral(".bad.2")), QByteArray("<projects><project>"));
    }

    // Files that load cleanly are never kept.
    void cleanFilesAreNotKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("projects");
        QTest::newRow("missing") << QByteArray() << false << 0;
        QTest::newRow("empty list") << QByteArray("<projects/>") << true << 0;
        QTest::newRow("line format") << QByteArray("N||/n.tvp||/l||1||10:00:00||||Enable||\r\n") << true << 1;
        QTest::newRow("byte-order mark and blanks before XML")
            << QByteArray("\xef\xbb\xbf \n<projects/>\n") << true << 0;
        QTest::newRow("64 KiB of blanks before XML")
            << QByteArray(64 * 1024, '\n').append(fixtureList()) << true << 3;
        QStringEncoder toUtf16(QStringConverter::Utf16LE);
        const QByteArray utf16 = toUtf16(QString(50 * 1024, QLatin1Char(' ')) + QString::fromUtf8(fixtureList()));
        QTest::newRow("byte-order mark and 100 KiB of blanks before UTF-16 XML")
            << QByteArray("\xff\xfe").append(utf16) << true << 3;
    }

    void cleanFilesAreNotKept()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QFETCH(int, projects);
        const QString path = scratchList("clean");
        if (exists)
            QVERIFY(writeBytes(path, content));
        ProjectList list(path);
        QVERIFY(list.loadProjects());
        QCOMPARE(list.count(), projects);
        QVERIFY(list.saveProjects());
        QVERIFY(backupsOf(path).isEmpty());
    }

    // A whole project is read as it was written, also without a build file:
    // it cannot run, but it is the user's, and nothing is damaged.
    void projectsWithoutABuildFileAreKept_data()
    {
        const QByteArray fixture = fixtureList();
        const QString first = QString::fromUtf8("N\xc3\xa4" "chtlich & <Co> \"x\"");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("buildFiles");
        QTest::newRow("empty build file")
            << QByteArray(fixture).replace("Value=\"/srv/builds/release.tvp\"", "Value=\"\"")
            << QStringList{first, "Release || 2", "Third"}
            << QStringList{QString::fromUtf8("/srv/builds/n\xc3\xa4" "cht lich/main.tvp"), "", "/srv/builds/third.tvp"};
        QTest::newRow("blank build file")
            << QByteArray(fixture).replace("Value=\"/srv/builds/third.tvp\"", "Value=\"  \"")
            << QStringList{first, "Release || 2", "Third"}
            << QStringList{QString::fromUtf8("/srv/builds/n\xc3\xa4" "cht lich/main.tvp"), "/srv/builds/release.tvp",
                           "  "};
        QTest::newRow("no build file parameter")
            << QByteArray(fixture).replace("  <Parameter Name=\"buildFile\" Value=\"/srv/builds/release.tvp\"/>\n", "")
            << QStringList{first, "Release || 2", "Third"}
            << QStringList{QString::fromUtf8("/srv/builds/n\xc3\xa4" "cht lich/main.tvp"), "", "/srv/builds/third.tvp"};
        QTest::newRow("a project of nothing but its element")
            << QByteArray("<projects><project/></projects>") << QStringList{""} << QStringList{""};
    }

    void projectsWithoutABuildFileAreKept()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, names);
        QFETCH(QStringList, buildFiles);
        const QString path = scratchList("nobuildfile");
        QVERIFY(writeBytes(path, content));
        ProjectList list(path);
        QVERIFY(list.loadProjects());
        QVERIFY(!list.isDamaged());
        QStringList loadedNames;
        QStringList loadedBuildFiles;
        for (int i = 0; i < list.count(); ++i) {
            loadedNames << list.at(i)->projectName();
            loadedBuildFiles << list.at(i)->buildFile();
        }
        QCOMPARE(loadedNames, names);
        QCOMPARE(loadedBuildFiles, buildFiles);

        const QStringList loaded = describe(list);
        QVERIFY(list.saveProjects());
        QVERIFY(backupsOf(path).isEmpty());
        ProjectList again(path);
        QVERIFY(again.loadProjects());
        QCOMPARE(describe(again), loaded);
    }

    // A folder in the list's place: the save fails and says why, the folder
    // and the projects in memory stay as they were.
    void saveOverAFolderFails()
    {
        const QString path = scratchList("folder");
        QVERIFY(writeBytes(path, fixtureList()));
        ProjectList list(path);
        QVERIFY(list.loadProjects());
        const QStringList loaded = describe(list);
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
        QVERIFY(writeBytes(path + QStringLiteral("/inside"), "kept"));

        QString error;
        QVERIFY(!list.saveProjects(&error));
        QVERIFY(error.contains(path));
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(readBytes(path + QStringLiteral("/inside")), QByteArray("kept"));
        QCOMPARE(describe(list), loaded);
        QCOMPARE(folderEntries(QFileInfo(path).absolutePath()), QStringList{"projects.list"});
    }

    // A folder already in the list's place when it is loaded: nothing is
    // read, and a save neither replaces the folder nor claims success.
    void folderInPlaceOfTheList()
    {
        const QString path = scratchList("folderatload");
        QVERIFY(QDir().mkdir(path));
        ProjectList list(path);
        QVERIFY(!list.loadProjects());
        QCOMPARE(list.count(), 0);
        list.addProject(QStringLiteral("/srv/a.tvp"), QStringLiteral("A"), QString(), {}, true);
        QString error;
        QVERIFY(!list.saveProjects(&error));
        QVERIFY(error.contains(path));
        QVERIFY(QFileInfo(path).isDir());
    }

    // A save that runs out of room leaves the old list byte for byte, and no
    // scratch file; with room again it succeeds.
    void saveOnAFullDiskKeepsTheOldList_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("clean");
        QTest::newRow("clean list") << fixtureList() << true;
        QTest::newRow("list cut short") << fixtureList().left(900) << false;
    }

    void saveOnAFullDiskKeepsTheOldList()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, clean);
        Tolvane::Testing::SmallFileSystem disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.errorString()));
        const QString path = disk.filePath(QStringLiteral("projects.list"));
        QVERIFY(writeBytes(path, content));
        ProjectList list(path);
        QCOMPARE(list.loadProjects(), clean);
        for (int i = 0; i < 40; ++i)
            list.addProject(QStringLiteral("/srv/builds/project-%1.tvp").arg(i), QStringLiteral("Project %1").arg(i),
                            QStringLiteral("/srv/logs/%1").arg(i), {}, true);
        QVERIFY(disk.leaveFree(4096));

        QString error;
        QVERIFY(!list.saveProjects(&error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readBytes(path), content);
        QStringList expected{".filler", "projects.list"};
        if (!clean)
            expected << "projects.list.bad";
        QCOMPARE(folderEntries(disk.path()), expected);

        disk.makeRoom();
        QVERIFY2(list.saveProjects(&error), qPrintable(error));
        ProjectList again(path);
        QVERIFY(again.loadProjects());
        QCOMPARE(again.count(), list.count());
        if (!clean)
            QCOMPARE(readBytes(path + QStringLiteral(".bad")), content);
    }

    // Damaged lists: each loads without a crash, and what was loaded comes
    // back whole after a save.
    void mutatedListsLoad()
    {
        const QByteArray fixture = fixtureList();
        // Every save syncs the file: on a tmpfs that costs nothing.
        Tolvane::Testing::SmallFileSystem memory(4 * 1024 * 1024);
        const QString folder = memory.isMounted() ? memory.path()
                                                  : TestEnvironment::current()->makeScratchDirectory("mutations");
        const QString path = folder + QStringLiteral("/projects.list");
        QRandomGenerator random(20261212);
        const int mutations = 2000;
        int unclean = 0;
        for (int round = 0; round < mutations; ++round) {
            QByteArray bytes = fixture;
            const int edits = 1 + random.bounded(4);
            for (int edit = 0; edit < edits && !bytes.isEmpty(); ++edit) {
                const int at = random.bounded(int(bytes.size()));
                switch (random.bounded(5)) {
                case 0: bytes[at] = char(random.bounded(256)); break;
                case 1: bytes.remove(at, 1 + random.bounded(40)); break;
                case 2: bytes.insert(at, QByteArray(1 + random.bounded(3), char(random.bounded(256)))); break;
                case 3: bytes.truncate(at); break;
                default: bytes.insert(at, bytes.mid(random.bounded(int(bytes.size())), random.bounded(80))); break;
                }
            }
            QVERIFY(writeBytes(path, bytes));
            for (const QString& backup : backupsOf(path))
                QVERIFY(QFile::remove(folder + QLatin1Char('/') + backup));

            ProjectList list(path);
            const bool clean = list.loadProjects();
            unclean += clean ? 0 : 1;
            const QStringList loaded = describe(list);
            QString error;
            QVERIFY2(list.saveProjects(&error), qPrintable(error));
            if (!clean)
                QVERIFY2(readBytes(path + QStringLiteral(".bad")) == bytes, qPrintable(QString::number(round)));
            ProjectList again(path);
            QVERIFY2(again.loadProjects(), qPrintable(QStringLiteral("round %1").arg(round)));
            QCOMPARE(describe(again), loaded);
        }
        QVERIFY(unclean > mutations / 2);
    }
};

TOLVANE_TEST_MAIN(TestProjectList)
#include "tst_projectlist.moc"
