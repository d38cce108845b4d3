/*
 * Tests the migration wizard's copy page. After a folder is typed, next() copies CommandPath.xml
 * and projects.list from an older installation into the application folder. Each case checks which
 * message boxes appeared, which page the wizard ends on, which application files were replaced,
 * whether the old files stayed intact, and what KCommandPath reports for "make". Every case first
 * reinstalls the current files. A ModalDialogDriver answers the boxes, queued beforehand with
 * clickButton or answerNextBox, and records both expected and unexpected dialogs.
 */
#include "UIFileBrowser.h"
#include "UIMigrationWizard.h"

#include "KCommandPath.h"

#include "ModalDialogDriver.h"
#include "SmallFileSystem.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::SmallFileSystem;
using Tolvane::Testing::TestEnvironment;

namespace {

const QString CommandPathFile = QStringLiteral("CommandPath.xml");
const QString ProjectListFile = QStringLiteral("projects.list");

// Builds a table with a single "make" entry, so the path KCommandPath returns shows which table it
// last read.
QByteArray commandTable(const QString& makePath)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<CommandPath>\n"
                          "    <Command key=\"make\" path=\"%1\" functions=\"Build\"/>\n</CommandPath>\n")
        .arg(makePath)
        .toUtf8();
}

const QString CurrentMake = QStringLiteral("/usr/bin/make-current");
const QString OldMake = QStringLiteral("/opt/old/bin/make");
const QByteArray CurrentProjects = "/home/current/project.tvf\n";
const QByteArray OldProjects = "/home/old/first.tvf\n/home/old/second.tvf\n";

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // A failed open yields a marker text rather than empty bytes, so a missing file never compares
    // equal to an empty expectation.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Succeeds only when the open works and every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString applicationFile(const QString& name)
{
    return TestEnvironment::current()->applicationDirectory() + QLatin1Char('/') + name;
}

// Puts the running installation's own files in place, removing whatever
// an earlier case left there, and makes the table read them.
void installCurrentFiles()
{
    for (const QString& name : {CommandPathFile, ProjectListFile}) {
        const QString path = applicationFile(name);
        // A directory left by the "directory in the target's place" case is removed, because
        // writeFile cannot open a directory as a file.
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
    }
    QVERIFY(writeFile(applicationFile(CommandPathFile), commandTable(CurrentMake)));
    QVERIFY(writeFile(applicationFile(ProjectListFile), CurrentProjects));
    // Without this reload, KCommandPath would keep whatever table an earlier case made it read.
    KCommandPath::instance()->reload();
}

// A wizard on its copy page with `folder` typed in.
struct WizardOnCopyPage
{
    explicit WizardOnCopyPage(const QString& folder)
    {
        // restart then next puts the wizard on the copy page (id 1), whose folder box is what the
        // following next() reads.
        wizard.restart();
        wizard.next();
        page()->folderBrowser()->setText(folder);
    }
    // The cast relies on the MigratePage page being a UIMigrateFile.
    UIMigrateFile* page() { return static_cast<UIMigrateFile*>(wizard.page(UIMigrationWizard::MigratePage)); }

    UIMigrationWizard wizard{nullptr};
};

// The boxes seen match the expected ones; an expected text ending in ": "
// is the start of a text that goes on with the system's reason.
void compareBoxes(const QStringList& seen, const QStringList& expected)
{
    QCOMPARE(seen.size(), expected.size());
    for (int i = 0; i < seen.size(); ++i) {
        // For example, a notCopied text such as "copy file / Can not copy CommandPath.xml from /x:
        // " is only matched as a prefix, because the system's reason follows it.
        if (expected.at(i).endsWith(QLatin1String(": ")))
            QVERIFY2(seen.at(i).startsWith(expected.at(i)), qPrintable(seen.at(i)));
        else
            QCOMPARE(seen.at(i), expected.at(i));
    }
}

QString notFound(const QString& name)
{
    // "%OLD%" is replaced by the case's folder once it is known, since the data rows are built
    // before any folder exists.
    return QStringLiteral("copy file / Can not find %1 in %2").arg(name, QStringLiteral("%OLD%"));
}

QString notCopied(const QString& name)
{
    return QStringLiteral("copy file / Can not copy %1 from %2: ").arg(name, QStringLiteral("%OLD%"));
}

} // namespace

class MigrationWizardTest : public QObject
{
    Q_OBJECT
private slots:
    void copiesFromOldFolder_data();
    void copiesFromOldFolder();
    void backCopiesNothingAndNextRepeats();
    void fullDiskKeepsOldFile();
    void folderInTheBoxShowsAsTyped();
};

void MigrationWizardTest::copiesFromOldFolder_data()
{
    QTest::addColumn<QString>("folderKind"); // "old", "missing", "empty" or "application"
    QTest::addColumn<QStringList>("oldFiles");
    QTest::addColumn<bool>("directoryInPlace"); // a folder named CommandPath.xml in the application folder
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("replaced");

    const QStringList both{CommandPathFile, ProjectListFile};
    // A page of 2 means the wizard moved past the copy page, while 1 means it stayed; a missing
    // project list only warns, so the tool table alone still advances.
    QTest::newRow("both files") << "old" << both << false << QStringList() << 2 << both;
    QTest::newRow("tool settings only") << "old" << QStringList{CommandPathFile} << false
                                        << QStringList{notFound(ProjectListFile)} << 2
                                        << QStringList{CommandPathFile};
    // A missing tool table stops the copy before anything else, so even the present project list
    // is left unreplaced.
    QTest::newRow("project list only") << "old" << QStringList{ProjectListFile} << false
                                       << QStringList{notFound(CommandPathFile)} << 1 << QStringList();
    QTest::newRow("neither file") << "old" << QStringList() << false << QStringList{notFound(CommandPathFile)} << 1
                                  << QStringList();
    QTest::newRow("missing folder")
        << "missing" << QStringList() << false
        << QStringList{QStringLiteral("Old version of Tolvane does not exist / The Dir of previus version of "
                                      "Tolvane does not exist, please select again")}
        << 1 << QStringList();
    // An empty folder text shows no box and does not advance.
    QTest::newRow("empty text") << "empty" << QStringList() << false << QStringList() << 1 << QStringList();
    // Copying the application folder onto itself fails with the system's reason and replaces
    // nothing.
    QTest::newRow("application folder itself") << "application" << QStringList() << false
                                               << QStringList{notCopied(CommandPathFile)} << 1 << QStringList();
    QTest::newRow("directory in the target's place") << "old" << both << true
                                                     << QStringList{notCopied(CommandPathFile)} << 1
                                                     << QStringList();
}

void MigrationWizardTest::copiesFromOldFolder()
{
    QFETCH(QString, folderKind);
    QFETCH(QStringList, oldFiles);
    QFETCH(bool, directoryInPlace);
    QFETCH(QStringList, boxes);
    QFETCH(int, page);
    QFETCH(QStringList, replaced);

    installCurrentFiles();
    if (directoryInPlace) {
        // The child "inside" keeps the directory non-empty, and the later check that it still
        // exists shows the wizard left it alone.
        QVERIFY(QFile::remove(applicationFile(CommandPathFile)));
        QVERIFY(QDir().mkpath(applicationFile(CommandPathFile) + QLatin1String("/inside")));
    }
    // The counter gives each data row its own scratch folder ("old1", "old2", ...), so files from
    // an earlier row cannot show up in a later one.
    static int caseNumber = 0;
    const QString scratch =
        TestEnvironment::current()->makeScratchDirectory(QStringLiteral("old%1").arg(++caseNumber));
    const QByteArray oldTable = commandTable(OldMake);
    if (oldFiles.contains(CommandPathFile))
        QVERIFY(writeFile(scratch + QLatin1Char('/') + CommandPathFile, oldTable));
    if (oldFiles.contains(ProjectListFile))
        QVERIFY(writeFile(scratch + QLatin1Char('/') + ProjectListFile, OldProjects));

    // Any kind not listed, namely "empty", leaves the folder text empty.
    QString folder;
    if (folderKind == QLatin1String("old"))
        folder = scratch;
    else if (folderKind == QLatin1String("missing"))
        folder = scratch + QLatin1String("/gone");
    else if (folderKind == QLatin1String("application"))
        folder = TestEnvironment::current()->applicationDirectory();
    for (QString& box : boxes)
        box.replace(QLatin1String("%OLD%"), folder);

    ModalDialogDriver driver;
    WizardOnCopyPage migration(folder);
    QCOMPARE(migration.wizard.currentId(), 1);
    // One OK click is queued per expected box before next() runs, since the boxes open modally
    // inside that call.
    for (int i = 0; i < boxes.size(); ++i)
        driver.clickButton(QStringLiteral("OK"));
    migration.wizard.next();

    compareBoxes(driver.seenDialogs(), boxes);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
    // No handler left pending shows every queued click was used, so no expected box went missing.
    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(migration.wizard.currentId(), page);

    // The old installation's files must be copied, not moved or altered.
    if (oldFiles.contains(CommandPathFile))
        QCOMPARE(contentOf(scratch + QLatin1Char('/') + CommandPathFile), oldTable);
    if (oldFiles.contains(ProjectListFile))
        QCOMPARE(contentOf(scratch + QLatin1Char('/') + ProjectListFile), OldProjects);

    const bool toolsReplaced = replaced.contains(CommandPathFile);
    if (directoryInPlace)
        QVERIFY(QFileInfo(applicationFile(CommandPathFile) + QLatin1String("/inside")).isDir());
    else
        QCOMPARE(contentOf(applicationFile(CommandPathFile)), commandTable(toolsReplaced ? OldMake : CurrentMake));
    QCOMPARE(contentOf(applicationFile(ProjectListFile)),
             replaced.contains(ProjectListFile) ? OldProjects : CurrentProjects);
    // With a directory in the table's place, the path KCommandPath reports is not checked.
    if (!directoryInPlace)
        QCOMPARE(QString::fromStdString(KCommandPath::instance()->getValue("make")),
                 toolsReplaced ? OldMake : CurrentMake);
}

// The box names the chosen folder as it is, markup or not.
void MigrationWizardTest::folderInTheBoxShowsAsTyped()
{
    installCurrentFiles();
    // A name containing "<i>" would show as markup in a rich-text box; the case requires the exact
    // name and plain-text format.
    const QString folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("old <i>markup"));
    ModalDialogDriver driver;
    ModalDialogDriver::SeenBox seen;
    // The next box's text and format are recorded in seen, and the box is answered with Ok.
    driver.answerNextBox(seen, QMessageBox::Ok);
    WizardOnCopyPage migration(folder);
    migration.wizard.next();
    QCOMPARE(seen.text, QStringLiteral("Can not find %1 in %2").arg(CommandPathFile, folder));
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
}

void MigrationWizardTest::backCopiesNothingAndNextRepeats()
{
    installCurrentFiles();
    const QString scratch = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("again"));
    QVERIFY(writeFile(scratch + QLatin1Char('/') + CommandPathFile, commandTable(OldMake)));
    QVERIFY(writeFile(scratch + QLatin1Char('/') + ProjectListFile, OldProjects));

    ModalDialogDriver driver;
    WizardOnCopyPage migration(scratch);
    migration.wizard.next();
    QCOMPARE(migration.wizard.currentId(), 2);

    // The old installation changes while the user looks at the last page.
    const QString newerMake = QStringLiteral("/opt/newer/bin/make");
    const QByteArray newerProjects = "/home/old/third.tvf\n";
    QVERIFY(writeFile(scratch + QLatin1Char('/') + CommandPathFile, commandTable(newerMake)));
    QVERIFY(writeFile(scratch + QLatin1Char('/') + ProjectListFile, newerProjects));
    // So does the application's table, as if a path had been set meanwhile.
    QVERIFY(writeFile(applicationFile(CommandPathFile), commandTable(CurrentMake)));

    // Going back must not copy: the application's table keeps the value just written, and the
    // project list keeps the first copy rather than the newer one.
    migration.wizard.back();
    QCOMPARE(migration.wizard.currentId(), 1);
    QCOMPARE(contentOf(applicationFile(CommandPathFile)), commandTable(CurrentMake));
    QCOMPARE(contentOf(applicationFile(ProjectListFile)), OldProjects);

    // A second next() copies again, picking up the newer old files, and KCommandPath follows the
    // new table.
    migration.wizard.next();
    QCOMPARE(migration.wizard.currentId(), 2);
    QCOMPARE(contentOf(applicationFile(CommandPathFile)), commandTable(newerMake));
    QCOMPARE(contentOf(applicationFile(ProjectListFile)), newerProjects);
    QCOMPARE(QString::fromStdString(KCommandPath::instance()->getValue("make")), newerMake);

    // A successful copy, back and repeat raise no box at all.
    QCOMPARE(driver.seenDialogs(), QStringList());
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
}

// Restores the application folder when the test that moved it ends.
class ApplicationFolderOverride
{
public:
    // Saves TOLVANE_APP_DIR and points it at the given folder; the destructor restores the saved
    // value and reloads the table, so later cases read the usual folder again.
    explicit ApplicationFolderOverride(const QString& folder)
        : m_saved(qgetenv("TOLVANE_APP_DIR"))
    {
        qputenv("TOLVANE_APP_DIR", QFile::encodeName(folder));
    }
    ~ApplicationFolderOverride()
    {
        qputenv("TOLVANE_APP_DIR", m_saved);
        KCommandPath::instance()->reload();
    }

private:
    QByteArray m_saved;
};

void MigrationWizardTest::fullDiskKeepsOldFile()
{
    SmallFileSystem disk;
    // The case is skipped where the small file system cannot be mounted.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.errorString()));
    ApplicationFolderOverride application(disk.path());
    const QByteArray currentTable = commandTable(CurrentMake);
    QVERIFY(writeFile(disk.filePath(CommandPathFile), currentTable));
    // The reload makes KCommandPath read the table from the small disk now named by
    // TOLVANE_APP_DIR.
    KCommandPath::instance()->reload();

    const QString scratch = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("large"));
    QByteArray largeTable = commandTable(OldMake);
    // 16 KiB of blanks before the closing tag keep the XML valid but make the file larger than the
    // 4096 bytes left free, so the copy has to fail.
    largeTable.insert(largeTable.indexOf("</CommandPath>"), QByteArray(16 * 1024, ' '));
    QVERIFY(writeFile(scratch + QLatin1Char('/') + CommandPathFile, largeTable));
    QVERIFY(disk.leaveFree(4096));

    ModalDialogDriver driver;
    WizardOnCopyPage migration(scratch);
    driver.clickButton(QStringLiteral("OK"));
    migration.wizard.next();

    compareBoxes(driver.seenDialogs(), {notCopied(CommandPathFile).replace(QLatin1String("%OLD%"), scratch)});
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
    QCOMPARE(migration.wizard.currentId(), 1);
    // The failed copy must leave the existing table whole rather than truncated.
    QCOMPARE(contentOf(disk.filePath(CommandPathFile)), currentTable);
    QCOMPARE(contentOf(scratch + QLatin1Char('/') + CommandPathFile), largeTable);
    // Besides ".filler", only the table remains, so the failed copy left no partial or temporary
    // file behind.
    QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral(".filler"), CommandPathFile}));
    // The reported "make" path still comes from the current table.
    QCOMPARE(QString::fromStdString(KCommandPath::instance()->getValue("make")), CurrentMake);
}

TOLVANE_TEST_MAIN(MigrationWizardTest)
#include "tst_migrationwizard.moc"
