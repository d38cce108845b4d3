// The command-path dialog: rows from the table, the file dialog's filter and
// start folder, clearing, preselection, and OK writing every row back, also
// when the table's file cannot take them.
#include "UICommandPathView.h"

#include "KCommandPath.h"

#include "ModalDialogDriver.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::SmallFileSystem;
using Tolvane::Testing::TestEnvironment;

namespace {

// Every helper reads and writes this one shared instance. A UICommandPathView fills its rows from
// the same table when it is built, so rows must be in place before the dialog is constructed.
KCommandPath* table()
{
    return KCommandPath::instance();
}

QString commandPathFile()
{
    return QString::fromStdString(table()->fileName());
}

// Empties the table and its file.
void clearTable()
{
    // Removing the file before reload leaves reload nothing to read, so the in-memory table ends
    // empty. QFile::remove cannot delete a folder, which is why cleanup removes one first.
    QFile::remove(commandPathFile());
    table()->reload();
    QVERIFY(table()->entries().empty());
}

void fillTable(const QList<QPair<QString, QString>>& rows)
{
    // Rows go into memory only, each with empty second and third arguments, so the tree shows the
    // key exactly as given. Tests that need the rows in the file call save() afterwards.
    clearTable();
    for (const auto& [key, path] : rows)
        table()->setValue(key.toStdString(), "", "", path.toStdString(), true);
}

QString storedPath(const QString& key)
{
    // Reads the in-memory table, not the file. Comparing it before and after reload() tells what
    // only the session holds from what was written.
    return QString::fromStdString(table()->getValue(key.toStdString()));
}

QTreeWidgetItem* rowOf(UICommandPathView& dialog, const QString& key)
{
    // Matches the first column exactly and returns nullptr when no row has the key, so callers
    // either check it or pass a key known to be present.
    const QList<QTreeWidgetItem*> rows = dialog.tree()->findItems(key, Qt::MatchExactly, 0);
    return rows.isEmpty() ? nullptr : rows.constFirst();
}

void click(QWidget& dialog, const QString& text)
{
    // Button texts must match exactly, mnemonic ampersands and all, such as "O&K" or "Set Path..".
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    // QFAIL only returns from this helper: the calling test carries on but is already marked
    // failed.
    QFAIL(qPrintable(QStringLiteral("no button %1").arg(text)));
}

// What the file dialog was opened with.
struct FileDialogSeen
{
    QString caption;
    QString folder;
    QStringList filters;
    // Starts true so that, if the handler never runs, the test's check that the dialog was not
    // native fails.
    bool native = true;
};

// Answers the next file dialog with `answer` (an empty answer cancels it).
void answerFileDialog(ModalDialogDriver& driver, const QString& answer, FileDialogSeen* seen)
{
    // The handler waits for the next modal widget, so it captures the answer by value and writes
    // through seen, which must outlive the dialog. A widget that is not a file dialog is closed so
    // it cannot block the test.
    driver.onNextModal([=](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (!dialog) {
            widget->close();
            return;
        }
        seen->caption = dialog->windowTitle();
        seen->folder = dialog->directory().absolutePath();
        seen->filters = dialog->nameFilters();
        // The test expects Qt's own widget dialog, because the answer below is typed into one of
        // its child widgets, found by object name.
        seen->native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
        if (answer.isEmpty()) {
            // Rejecting returns no file, so the row keeps its old path.
            dialog->reject();
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(answer);
        // accept is virtual, so the file dialog's own accept runs and takes the typed name as the
        // chosen file.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// A folder of its own for each test row.
QString scratch()
{
    // The counter survives between calls, giving paths1, paths2 and so on: one fresh folder per
    // data row run in this process.
    static int count = 0;
    return TestEnvironment::current()->makeScratchDirectory(QStringLiteral("paths%1").arg(++count));
}

} // namespace

class CommandPathViewTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void rowsFollowTheTable();
    void emptyTableStillSaves();
    void setPathUsesTheKeysProgramAsFilter_data();
    void setPathUsesTheKeysProgramAsFilter();
    void clearPathChangesOnlyTheTree_data();
    void clearPathChangesOnlyTheTree();
    void nothingSelectedDoesNothing();
    void preselection_data();
    void preselection();
    void okWritesEveryRow();
    void failedSaveWarnsAndKeepsThePaths_data();
    void failedSaveWarnsAndKeepsThePaths();
};

void CommandPathViewTest::cleanup()
{
    // A folder left at the file's path by the "file replaced by a folder" row is removed here,
    // because clearTable's QFile::remove only deletes files.
    QDir(commandPathFile()).removeRecursively();
    clearTable();
}

void CommandPathViewTest::rowsFollowTheTable()
{
    clearTable();
    // Two entries for one key with different functions collapse into one tree row, its functions
    // joined with ';'. The cmake row shows an empty path.
    table()->setValue("make", "GNU Make", "Build", "/usr/bin/make", true);
    table()->setValue("make", "GNU Make", "Clean", "/usr/bin/make", true);
    table()->setValue("cmake", "", "", "", true);

    UICommandPathView dialog;
    QTreeWidget* tree = dialog.tree();
    QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Executable File"));
    QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Path"));
    QCOMPARE(tree->headerItem()->text(2), QStringLiteral("Provide Functions"));
    QCOMPARE(tree->topLevelItemCount(), 2);
    // The table's own order: its keys sorted.
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("GNU Make:make"));
    QCOMPARE(tree->topLevelItem(0)->text(1), QStringLiteral("/usr/bin/make"));
    QCOMPARE(tree->topLevelItem(0)->text(2), QStringLiteral("Build;Clean"));
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("cmake"));
    QCOMPARE(tree->topLevelItem(1)->text(1), QString());
    // Built without a key, the dialog preselects no row.
    QVERIFY(tree->selectedItems().isEmpty());
    QVERIFY(dialog.width() >= 600 && dialog.height() >= 480);
}

void CommandPathViewTest::emptyTableStillSaves()
{
    ModalDialogDriver driver;
    clearTable();
    UICommandPathView dialog;
    QCOMPARE(dialog.tree()->topLevelItemCount(), 0);
    QCOMPARE(dialog.tree()->headerItem()->text(0), QStringLiteral("Executable File"));
    // The answer is queued before exec, because exec blocks until the dialog closes.
    driver.clickButton(QStringLiteral("O&K"));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // OK writes the file even with no rows, and reloading it gives an empty table again.
    QVERIFY(QFileInfo(commandPathFile()).isFile());
    table()->reload();
    QVERIFY(table()->entries().empty());
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
}

void CommandPathViewTest::setPathUsesTheKeysProgramAsFilter_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("chosen");
    // The filter is the program part of the key: after the first colon, up to any second one, with
    // a .exe ending dropped in either case. For example, "a:b:c" gives "b" and "tool.EXE" gives
    // "tool".
    QTest::newRow("bare program") << "make" << "make" << true;
    QTest::newRow("application and program") << "GNU Make:gmake" << "gmake" << true;
    QTest::newRow("program for Windows") << "Compiler:cl.exe" << "cl" << true;
    QTest::newRow("bare program for Windows") << "tool.EXE" << "tool" << true;
    QTest::newRow("two colons") << "a:b:c" << "b" << true;
    QTest::newRow("cancelled") << "GNU Make:gmake" << "gmake" << false;
}

void CommandPathViewTest::setPathUsesTheKeysProgramAsFilter()
{
    QFETCH(QString, key);
    QFETCH(QString, filter);
    QFETCH(bool, chosen);
    const QString folder = scratch();
    // Only the current path's folder is created, not the program itself; the dialog must still
    // open in that folder, as seen.folder checks.
    const QString oldPath = folder + QStringLiteral("/old/prog");
    fillTable({{key, oldPath}});
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/old")));
    const QString newPath = folder + QStringLiteral("/new-prog");

    ModalDialogDriver driver;
    FileDialogSeen seen;
    UICommandPathView dialog;
    dialog.show();
    QTreeWidgetItem* row = rowOf(dialog, key);
    QVERIFY(row);
    // Set Path acts on the selected row, so the row is selected before the click.
    row->setSelected(true);
    answerFileDialog(driver, chosen ? newPath : QString(), &seen);
    click(dialog, QStringLiteral("Set Path.."));

    // The expected caption has two spaces before the key.
    QCOMPARE(seen.caption, QStringLiteral("Set Path For  %1").arg(key));
    QCOMPARE(seen.folder, folder + QStringLiteral("/old"));
    QCOMPARE(seen.filters, QStringList{filter});
    QVERIFY(!seen.native);
    // The tree shows the chosen file, while a cancelled dialog leaves the old path.
    QCOMPARE(row->text(1), chosen ? newPath : oldPath);
    // Only OK writes to the table.
    QCOMPARE(storedPath(key), oldPath);

    // A double click opens the same dialog.
    answerFileDialog(driver, QString(), &seen);
    seen.caption.clear();
    // Emitting the tree's signal directly reaches the same slot a double click would.
    emit dialog.tree()->itemDoubleClicked(row, 0);
    QCOMPARE(seen.caption, QStringLiteral("Set Path For  %1").arg(key));
    // No handler left over means the double click did open a file dialog.
    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
}

void CommandPathViewTest::clearPathChangesOnlyTheTree_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("Yes") << "&Yes" << true;
    QTest::newRow("No") << "&No" << false;
}

void CommandPathViewTest::clearPathChangesOnlyTheTree()
{
    QFETCH(QString, answer);
    QFETCH(bool, cleared);
    fillTable({{QStringLiteral("make"), QStringLiteral("/usr/bin/make")}});
    // Saved so that the reload after Cancel can prove the file still holds the path.
    QVERIFY(table()->save());

    ModalDialogDriver driver;
    // Built with the key, the dialog selects the make row, so Clear Path acts on it without a
    // click on the row.
    UICommandPathView dialog(QStringLiteral("make"));
    dialog.show();
    // The Yes or No answer is queued before the click that opens the question.
    driver.clickButton(answer);
    click(dialog, QStringLiteral("Clear Path"));
    // The first box recorded must be the clear-path question for make; on failure, every recorded
    // box is printed.
    QVERIFY2(driver.seenDialogs().value(0).startsWith(
                 QStringLiteral("Clear path for executor / Do you want to clear the path for make?")),
             qPrintable(driver.seenDialogs().join(QLatin1Char('\n'))));
    QCOMPARE(rowOf(dialog, QStringLiteral("make"))->text(1), cleared ? QString() : QStringLiteral("/usr/bin/make"));

    // Cancel drops the tree's change: neither the in-memory table nor, after reload, the file
    // loses the path.
    click(dialog, QStringLiteral("C&ancel"));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(storedPath(QStringLiteral("make")), QStringLiteral("/usr/bin/make"));
    table()->reload();
    QCOMPARE(storedPath(QStringLiteral("make")), QStringLiteral("/usr/bin/make"));
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
}

void CommandPathViewTest::nothingSelectedDoesNothing()
{
    fillTable({{QStringLiteral("make"), QStringLiteral("/usr/bin/make")}});
    ModalDialogDriver driver;
    UICommandPathView dialog;
    dialog.show();
    click(dialog, QStringLiteral("Set Path.."));
    click(dialog, QStringLiteral("Clear Path"));
    // onEditVar with no item returns false and opens nothing.
    QVERIFY(!dialog.onEditVar(nullptr, 1));
    // Waiting lets any dialog posted by the clicks appear before the check that none did.
    QTest::qWait(50);
    QCOMPARE(driver.seenDialogs(), QStringList());
    QCOMPARE(rowOf(dialog, QStringLiteral("make"))->text(1), QStringLiteral("/usr/bin/make"));
}

void CommandPathViewTest::preselection_data()
{
    QTest::addColumn<QString>("selectKey");
    QTest::addColumn<bool>("selected");
    // Seventy rows, tool10 to tool79, so the last one is visible only if the dialog scrolls to it.
    // Unknown and empty keys select nothing and leave the list at the top.
    QTest::newRow("last of many") << "tool79" << true;
    QTest::newRow("unknown key") << "no-such-tool" << false;
    QTest::newRow("empty key") << "" << false;
}

void CommandPathViewTest::preselection()
{
    QFETCH(QString, selectKey);
    QFETCH(bool, selected);
    QList<QPair<QString, QString>> rows;
    for (int i = 10; i < 80; ++i)
        rows << qMakePair(QStringLiteral("tool%1").arg(i), QStringLiteral("/opt/tool%1").arg(i));
    fillTable(rows);

    UICommandPathView dialog(selectKey);
    dialog.show();
    // Geometry and scrolling are checked only once the window is exposed and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QList<QTreeWidgetItem*> chosen = dialog.tree()->selectedItems();
    QCOMPARE(chosen.size(), selected ? 1 : 0);
    if (selected) {
        QCOMPARE(chosen.constFirst()->text(0), selectKey);
        const QRect shown = dialog.tree()->visualItemRect(chosen.constFirst());
        QVERIFY(!shown.isEmpty());
        QVERIFY(dialog.tree()->viewport()->rect().contains(shown));
    } else {
        QCOMPARE(dialog.tree()->verticalScrollBar()->value(), 0);
    }
}

void CommandPathViewTest::okWritesEveryRow()
{
    fillTable({{QStringLiteral("make"), QStringLiteral("/usr/bin/make")},
               {QStringLiteral("Compiler:cc"), QStringLiteral("/usr/bin/cc")}});
    ModalDialogDriver driver;
    UICommandPathView dialog;
    // OK reads the tree's text, so editing it directly is enough. The emptied row is still
    // written, with an empty path, so the table keeps both entries.
    rowOf(dialog, QStringLiteral("make"))->setText(1, QStringLiteral("/opt/bin/make"));
    rowOf(dialog, QStringLiteral("Compiler:cc"))->setText(1, QString());
    driver.clickButton(QStringLiteral("O&K"));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));

    table()->reload();
    QCOMPARE(storedPath(QStringLiteral("make")), QStringLiteral("/opt/bin/make"));
    QCOMPARE(storedPath(QStringLiteral("Compiler:cc")), QString());
    QCOMPARE(int(table()->entries().size()), 2);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
}

void CommandPathViewTest::failedSaveWarnsAndKeepsThePaths_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QString>("reason");
    QTest::newRow("file replaced by a folder") << false << "Is a directory";
    QTest::newRow("full file system") << true << "No space left on device";
}

void CommandPathViewTest::failedSaveWarnsAndKeepsThePaths()
{
    QFETCH(bool, fullDisk);
    QFETCH(QString, reason);
    std::unique_ptr<SmallFileSystem> disk;
    // The old value is restored when the test leaves, even through QSKIP or a failed check, so
    // later tests find the table's file where they expect it.
    const QByteArray appDir = qgetenv("TOLVANE_APP_DIR");
    const auto restore = qScopeGuard([&] { qputenv("TOLVANE_APP_DIR", appDir); });
    if (fullDisk) {
        disk = std::make_unique<SmallFileSystem>();
        // Without a mountable small file system, this row is skipped.
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->errorString()));
        // Pointing the app folder at the small file system makes the table's file land on it.
        qputenv("TOLVANE_APP_DIR", QFile::encodeName(disk->path()));
    }
    fillTable({{QStringLiteral("make"), QStringLiteral("/usr/bin/make")}});
    // Saved while there is room, so there is old content to compare with after the failed save.
    QVERIFY(table()->save());
    QFile oldFile(commandPathFile());
    QVERIFY(oldFile.open(QIODevice::ReadOnly));
    const QByteArray oldContent = oldFile.readAll();
    oldFile.close();
    if (fullDisk) {
        // No free space is left, so the next save cannot write.
        QVERIFY(disk->leaveFree(0));
    } else {
        QVERIFY(QFile::remove(commandPathFile()));
        // A folder with the file's name makes opening it for writing fail.
        QVERIFY(QDir().mkdir(commandPathFile()));
    }

    ModalDialogDriver driver;
    UICommandPathView dialog(QStringLiteral("make"));
    rowOf(dialog, QStringLiteral("make"))->setText(1, QStringLiteral("/opt/bin/make"));
    dialog.show();
    // The warning box's button is "OK", without the ampersand of the dialog's own "O&K".
    driver.clickButton(QStringLiteral("OK"));
    click(dialog, QStringLiteral("O&K"));
    // A failed save still accepts and hides the dialog. Exactly one box reports it, naming
    // CommandPath.xml and the system's reason.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.isHidden());

    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(driver.seenDialogs().size(), 1);
    const QString warning = driver.seenDialogs().constFirst();
    QVERIFY2(warning.contains(QStringLiteral("CommandPath.xml")) && warning.contains(reason), qPrintable(warning));
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
    // The session goes on with the new path; the file is as it was.
    QCOMPARE(storedPath(QStringLiteral("make")), QStringLiteral("/opt/bin/make"));
    if (fullDisk) {
        // Space is freed before reading back and before clearTable. clearTable runs while the app
        // folder still points at the small file system, so the file it removes is the one there.
        disk->makeRoom();
        QFile file(commandPathFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), oldContent);
        clearTable();
    }
}

TOLVANE_TEST_MAIN(CommandPathViewTest)
#include "tst_commandpathview.moc"
