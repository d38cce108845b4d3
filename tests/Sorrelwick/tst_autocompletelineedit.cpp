/*
 * Drives a UIAutoCompleteLineEdit with real key and mouse events sent to its top-level window,
 * then checks which completion lists open (variables, files), what rows they hold, which row is
 * selected, and what Return, arrows, Escape, clicks and focus moves do to the field's text, cursor
 * and focus. initTestCase builds one scratch folder tree and one KVariableManager that every test
 * shares. init makes a fresh window holding the field and a second line edit, and cleanup destroys
 * it, so each test starts with no list open and focus in the field. Expected texts in the data
 * tables use "<dir>", which withFolder replaces with the scratch folder path.
 */
#include "UIAutoCompleteLineEdit.h"

#include "KValueText.h"
#include "KVariableManager.h"
#include "TestMain.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// Counts the key presses that reach a widget, by key.
class KeyCounter : public QObject
{
public:
    // A key never seen gives 0, because QHash::value returns a default-constructed int for a
    // missing key.
    int presses(int key) const { return m_presses.value(key); }

protected:
    // Only counts and never consumes: returning the base result lets every event go on to the
    // watched object, so installing the counter does not change the behaviour under test.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++m_presses[static_cast<QKeyEvent*>(event)->key()];
        return QObject::eventFilter(watched, event);
    }

private:
    // Key code mapped to the number of KeyPress events seen. Releases are not counted, so one
    // QTest::keyClick adds exactly one.
    QHash<int, int> m_presses;
};

// Creates an empty file by opening it for writing; the QFile closes it when it leaves scope.
void makeFile(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

// Slots with a _data partner run once per row of that table; init and cleanup wrap every run, and
// initTestCase runs once before all of them.
class AutoCompleteLineEditTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsTheListForTheTextBeforeTheCursor_data();
    void showsTheListForTheTextBeforeTheCursor();
    void slashAloneNamesTheRootFolder_data();
    void slashAloneNamesTheRootFolder();
    void loneDollarListsEveryLevel();
    void longValueListedCut();
    void returnCompletes_data();
    void returnCompletes();
    void escapeClosesOnlyTheActiveList();
    void upAndDownMoveTheSelectionAndReachTheField();
    void upAndDownOnAnEmptyList();
    void setTextOpensNoList();
    void withoutManagerNoListOpens();
    void typingWhileAListIsOpenKeepsEditing();
    void editingKeysAtAListAreNotTheWindowsShortcuts_data();
    void editingKeysAtAListAreNotTheWindowsShortcuts();
    void clickOnARowCompletes_data();
    void clickOnARowCompletes();
    void clickOutsideClosesTheList();
    void focusMovedToAnotherWidgetClosesTheList();
    void listLiesUnderTheFieldAndFollowsIt();

private:
    // The text is taken by value, so replace works on a copy and every "<dir>" becomes m_folder.
    QString withFolder(QString text) const { return text.replace(QLatin1String("<dir>"), m_folder); }
    QStringList withFolder(QStringList texts) const;
    void type(const QString& keys);
    void press(Qt::Key key);
    // Lists are found by the text of header column 1, "Definition" for variables and "Folder/File
    // name" for files.
    QTreeWidget* list(const QString& lastHeader) const;
    QTreeWidget* varList() const { return list(QStringLiteral("Definition")); }
    QTreeWidget* fileList() const { return list(QStringLiteral("Folder/File name")); }
    // A list counts as shown when its top-level window (the popup) is visible, not the tree
    // itself. A null list, one the field has not made yet, is not shown.
    static bool isShown(const QTreeWidget* list) { return list && list->window()->isVisible(); }
    QString shownLists() const;
    static QStringList rows(const QTreeWidget* list);
    static QTreeWidgetItem* selectedRow(const QTreeWidget* list);
    void clickRow(QTreeWidget* list, int row);

    // Absolute path of the scratch folder, made once in initTestCase and used by every test.
    QString m_folder;
    // Lives for the whole run and is shared by all tests; init gives each new field its raw
    // pointer, and the field never owns it.
    std::unique_ptr<KVariableManager> m_manager;
    // Owns m_field and m_other as children, so resetting it in cleanup deletes both and leaves
    // those raw pointers dangling until the next init.
    std::unique_ptr<QWidget> m_window;
    UIAutoCompleteLineEdit* m_field = nullptr;
    QLineEdit* m_other = nullptr;
    // Made anew in init for each field. Tests use it to prove that completing, opening or closing
    // a list never ends editing.
    std::unique_ptr<QSignalSpy> m_editingFinished;
};

void AutoCompleteLineEditTest::initTestCase()
{
    // Names mix upper and lower case so that case-insensitive filtering and the case-sensitive
    // sort order of the rows can both be checked.
    m_folder = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory(QStringLiteral("completion"));
    const QDir folder(m_folder);
    // "empty" stays without entries for the empty-folder row.
    for (const char* sub : {"Alpha", "apps", "bin", "empty"})
        QVERIFY(folder.mkdir(QLatin1String(sub)));
    // The folders are made first because "Alpha/inner.txt" needs Alpha to exist. ".hidden" feeds
    // the hidden-entries row, and "zeta" is the file that a path is led through.
    for (const char* file : {"alpine.txt", "Beta.h", "beta.cpp", "zeta", ".hidden", "Alpha/inner.txt"})
        makeFile(folder.filePath(QLatin1String(file)));

    // The manager takes the environment when it is made.
    qputenv("ZQ_ENV", "from environment");
    // ZQ_ENV was set just before, so it shows up in lists as "ZQ_ENV=from environment".
    m_manager = std::make_unique<KVariableManager>();
    // Holds the scratch path, so "$ZQ_DIR/al" and "%ZQ_DIR%/b" resolve to the folder and list its
    // entries.
    m_manager->setGlobalVariable("ZQ_DIR", m_folder.toStdString());
    // Also set at node level below. Expected rows show one "ZQ_NAME=node value", so the list names
    // each variable once, with the node level's value over the global one.
    m_manager->setGlobalVariable("ZQ_NAME", "global value");
    XPtr<KVariable> node(new KVariable);
    node->setValue("ZQ_NAME", "node value");
    // Lower-case name, matched by "$ZQ_N" and "%ZQ_N", which shows that variable names filter
    // without regard to case.
    node->setValue("zq_node", "n");
    m_manager->pushVariables(KVariableManager::NodeLevel, "Node", node);
}

void AutoCompleteLineEditTest::init()
{
    // 420 by 320 leaves room under the field (top 10, height 24) for a list ten field heights
    // tall: it spans y 34 to 274, above m_other at 290.
    m_window = std::make_unique<QWidget>();
    m_window->resize(420, 320);
    m_field = new UIAutoCompleteLineEdit(m_window.get());
    m_field->setGeometry(10, 10, 200, 24);
    m_field->setVarManager(m_manager.get());
    m_other = new QLineEdit(m_window.get());
    m_other->setGeometry(10, 290, 200, 24);
    // Created only once the field exists, and counted from here on, so typing in every test starts
    // at zero finishes.
    m_editingFinished = std::make_unique<QSignalSpy>(m_field, &QLineEdit::editingFinished);
    m_window->show();
    // Waiting for activation is needed because keys are sent to the window handle and must reach
    // the focus widget.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Focus is given after the window is active, so hasFocus reflects real keyboard focus.
    m_field->setFocus();
    QVERIFY(m_field->hasFocus());
}

void AutoCompleteLineEditTest::cleanup()
{
    // The spy goes before the window, while the field it watches still exists.
    m_editingFinished.reset();
    m_window.reset();
}

QStringList AutoCompleteLineEditTest::withFolder(QStringList texts) const
{
    for (QString& text : texts)
        text = withFolder(text);
    return texts;
}

// Keys go to the window as the platform sends them, so that an open list
// receives them first, as it does for a user.
void AutoCompleteLineEditTest::type(const QString& keys)
{
    // toLatin1 picks the char overload of keyClick; the tests type only ASCII, so no character is
    // lost.
    for (const QChar c : keys)
        QTest::keyClick(m_window->windowHandle(), c.toLatin1());
}

void AutoCompleteLineEditTest::press(Qt::Key key)
{
    // For named keys such as Return, the arrows, Escape and Tab, sent the same way as typed
    // characters.
    QTest::keyClick(m_window->windowHandle(), key);
}

QTreeWidget* AutoCompleteLineEditTest::list(const QString& lastHeader) const
{
    // findChildren searches all descendants. Lists are children of the field even though each
    // shows in its own popup window, and this returns null until the field has made that list.
    for (QTreeWidget* tree : m_field->findChildren<QTreeWidget*>()) {
        if (tree->headerItem()->text(1) == lastHeader)
            return tree;
    }
    return nullptr;
}

QString AutoCompleteLineEditTest::shownLists() const
{
    QStringList shown;
    if (isShown(varList()))
        shown << QStringLiteral("variables");
    if (isShown(fileList()))
        shown << QStringLiteral("files");
    // Gives "variables", "files", "variables+files" or "none", with variables always first, so one
    // string comparison checks both lists at once.
    return shown.isEmpty() ? QStringLiteral("none") : shown.join(QLatin1Char('+'));
}

// Variable rows as "name=value"; file rows by name, with "/" after a folder
// (shown with the folder icon).
QStringList AutoCompleteLineEditTest::rows(const QTreeWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        // The file list is told apart by an empty header in column 0. A row with an icon in column
        // 0 is a folder, so "Alpha" becomes "Alpha/", while a variable row becomes "ZQ_NAME=node
        // value".
        if (list->headerItem()->text(0).isEmpty())
            texts << row->text(1) + (row->icon(0).isNull() ? QString() : QStringLiteral("/"));
        else
            texts << row->text(0) + QLatin1Char('=') + row->text(1);
    }
    return texts;
}

QTreeWidgetItem* AutoCompleteLineEditTest::selectedRow(const QTreeWidget* list)
{
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    // Null unless exactly one row is selected, so a comparison with row 0 also fails when several
    // rows are selected.
    return selected.size() == 1 ? selected.first() : nullptr;
}

// A click where a user clicks: at the row's centre in the list's window.
void AutoCompleteLineEditTest::clickRow(QTreeWidget* list, int row)
{
    QWidget* viewport = list->viewport();
    // visualItemRect is in viewport coordinates, so the centre is mapped to global through the
    // viewport and then into the popup window's own coordinates.
    const QPoint centre = list->visualItemRect(list->topLevelItem(row)).center();
    QWindow* window = list->window()->windowHandle();
    // The list must sit in a native top-level window; the click goes to that window so it passes
    // the same route a real click takes.
    QVERIFY(window);
    QTest::mouseClick(window, Qt::LeftButton, {}, window->mapFromGlobal(viewport->mapToGlobal(centre)));
}

void AutoCompleteLineEditTest::showsTheListForTheTextBeforeTheCursor_data()
{
    // start is set with setText before typing, cursorFromEnd counts characters left of the end
    // where typing goes, and rows lists the expected rows in order, with the first one expected
    // selected.
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("cursorFromEnd");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("rows");

    const QStringList noRows;
    // Text with no "/", "\\", "$" or "%" opens nothing, and neither does a backslash with no
    // folder before it.
    QTest::newRow("no separator") << "" << 0 << "abc" << "none" << noRows;
    QTest::newRow("lone backslash") << "" << 0 << "\\" << "none" << noRows;
    QTest::newRow("leading backslash") << "" << 0 << "\\b" << "none" << noRows;
    QTest::newRow("missing folder") << "<dir>" << 0 << "/missing/" << "none" << noRows;
    // "zeta" is a file, so "<dir>/zeta/" names no folder and opens nothing.
    QTest::newRow("path through a file") << "<dir>/zeta" << 0 << "/" << "none" << noRows;
    // The order is case-sensitive by name with folders and files mixed: upper-case "Alpha/" and
    // "Beta.h" come before "alpine.txt".
    QTest::newRow("separator after a folder")
        << "<dir>" << 0 << "/" << "files"
        << QStringList{"Alpha/", "Beta.h", "alpine.txt", "apps/", "beta.cpp", "bin/", "empty/", "zeta"};
    QTest::newRow("filter in any case") << "<dir>" << 0 << "/a" << "files"
                                        << QStringList{"Alpha/", "alpine.txt", "apps/"};
    QTest::newRow("upper-case filter") << "<dir>" << 0 << "/B" << "files"
                                       << QStringList{"Beta.h", "beta.cpp", "bin/"};
    QTest::newRow("backslash separator") << "<dir>" << 0 << "\\al" << "files"
                                         << QStringList{"Alpha/", "alpine.txt"};
    QTest::newRow("sub-folder") << "<dir>/Alpha" << 0 << "/" << "files" << QStringList{"inner.txt"};
    QTest::newRow("nothing matches") << "<dir>" << 0 << "/q" << "none" << noRows;
    QTest::newRow("typing leaves nothing matching") << "<dir>" << 0 << "/aq" << "none" << noRows;
    // Entries whose name starts with "." are never listed, so "/." matches nothing.
    QTest::newRow("hidden entries left out") << "<dir>" << 0 << "/." << "none" << noRows;
    QTest::newRow("empty folder") << "<dir>/empty" << 0 << "/" << "none" << noRows;
    QTest::newRow("variable in the path") << "" << 0 << "$ZQ_DIR/al" << "files"
                                          << QStringList{"Alpha/", "alpine.txt"};
    // Start "<dir>/al" with the cursor 2 from the end sits after "/"; typing "b" gives
    // "<dir>/bal". No list opens, so the file filter is the whole segment "bal", not just the "b"
    // before the cursor.
    QTest::newRow("whole last segment filters")
        << "<dir>/al" << 2 << "b" << "none" << noRows;
    QTest::newRow("dollar prefix")
        << "" << 0 << "$zq" << "variables"
        << QStringList{"ZQ_DIR=<dir>", "ZQ_ENV=from environment", "ZQ_NAME=node value", "zq_node=n"};
    QTest::newRow("percent prefix") << "" << 0 << "%ZQ_N" << "variables"
                                    << QStringList{"ZQ_NAME=node value", "zq_node=n"};
    QTest::newRow("reference after a letter") << "" << 0 << "a$zq_d" << "variables"
                                              << QStringList{"ZQ_DIR=<dir>"};
    // A hyphen does not start a reference, so "a-zq_d" opens nothing, while "a$zq_d" above does.
    QTest::newRow("hyphen in place of the dollar") << "" << 0 << "a-zq_d" << "none" << noRows;
    QTest::newRow("no variable matches") << "" << 0 << "$nomatch" << "none" << noRows;
    QTest::newRow("typing leaves no variable matching") << "" << 0 << "$zqx" << "none" << noRows;
    // Start "<dir>/x" with the cursor before "x"; typing gives "<dir>/$zq_nx". Both ZQ_NAME and
    // zq_node are listed, so a variable name is filtered only by the text before the cursor.
    QTest::newRow("reference before the cursor")
        << "<dir>/x" << 1 << "$zq_n" << "variables" << QStringList{"ZQ_NAME=node value", "zq_node=n"};
    // Once the closing "%" ends the reference, the rest is a path under ZQ_DIR's value.
    QTest::newRow("path after a closed reference") << "" << 0 << "%ZQ_DIR%/b" << "files"
                                                   << QStringList{"Beta.h", "beta.cpp", "bin/"};
}

void AutoCompleteLineEditTest::showsTheListForTheTextBeforeTheCursor()
{
    QFETCH(QString, start);
    QFETCH(int, cursorFromEnd);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QStringList, rows);

    m_field->setText(withFolder(start));
    m_field->setCursorPosition(m_field->text().size() - cursorFromEnd);
    type(typed);

    // After every row the field keeps focus and editingFinished has not fired, so opening a list
    // never takes focus from the field.
    QCOMPARE(shownLists(), shown);
    if (shown != QLatin1String("none")) {
        // Only one list is expected open in each row, so the list to check follows from shown.
        QTreeWidget* list = shown == QLatin1String("files") ? fileList() : varList();
        QCOMPARE(this->rows(list), withFolder(rows));
        QCOMPARE(selectedRow(list), list->topLevelItem(0));
    }
    QVERIFY(m_field->hasFocus());
    QCOMPARE(m_editingFinished->count(), 0);
}

void AutoCompleteLineEditTest::slashAloneNamesTheRootFolder_data()
{
    QTest::addColumn<QString>("filter");
    QTest::newRow("every entry") << "";
    QTest::newRow("filtered") << "u";
}

void AutoCompleteLineEditTest::slashAloneNamesTheRootFolder()
{
    QFETCH(QString, filter);
    QStringList expected;
    // The root folder differs from one machine to another, so the expected rows are worked out
    // from it with the same rule: case-insensitive prefix, "/" after folders, sorted by name, "."
    // and ".." left out.
    const QFileInfoList entries = QDir(QStringLiteral("/")).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(filter, Qt::CaseInsensitive))
            expected << entry.fileName() + (entry.isDir() ? QStringLiteral("/") : QString());
    }
    // Stops here when nothing in the root matches the filter, since then no list would be expected
    // at all.
    QVERIFY(!expected.isEmpty());

    type(QLatin1Char('/') + filter);
    QCOMPARE(shownLists(), QStringLiteral("files"));
    QCOMPARE(rows(fileList()), expected);
}

// Checks containment only, because the process environment adds variables the test does not know;
// the three levels each contribute the one checked here.
void AutoCompleteLineEditTest::loneDollarListsEveryLevel()
{
    type(QStringLiteral("$"));
    QCOMPARE(shownLists(), QStringLiteral("variables"));
    const QStringList shown = rows(varList());
    QVERIFY(shown.contains(QStringLiteral("ZQ_ENV=from environment")));
    QVERIFY(shown.contains(QStringLiteral("ZQ_NAME=node value")));
    QVERIFY(shown.contains(withFolder(QStringLiteral("ZQ_DIR=<dir>"))));
    QCOMPARE(selectedRow(varList()), varList()->topLevelItem(0));
}

// A value of a captured output is listed cut, with its length; the name
// completes as any other.
void AutoCompleteLineEditTest::longValueListedCut()
{
    // 300000 characters, long enough that the listed text is cut.
    const std::string value(300000, 'v');
    m_manager->setGlobalVariable("ZQ_LONG", value);
    type(QStringLiteral("$zq_l"));
    QCOMPARE(shownLists(), QStringLiteral("variables"));
    QCOMPARE(varList()->topLevelItemCount(), 1);
    const QString shown = varList()->topLevelItem(0)->text(1);
    // Removed before the comparison, so a failing QCOMPARE, which returns at once, cannot leave
    // ZQ_LONG in the shared manager for later tests.
    m_manager->getGlobalVarialbes()->removeValue("ZQ_LONG");
    // Expected: the first KValueText::ShownLength characters, then the mark that cutMark(300000)
    // gives.
    QCOMPARE(shown, QString(KValueText::ShownLength, QLatin1Char('v')) + KValueText::cutMark(value.size()));
    press(Qt::Key_Return);
    // Completion writes the name in its stored case, "$ZQ_LONG" from the typed "$zq_l", and never
    // the value.
    QCOMPARE(m_field->text(), QStringLiteral("$ZQ_LONG"));
}

void AutoCompleteLineEditTest::returnCompletes_data()
{
    // rowsDown is the number of Down presses before Return; completedCursorFromEnd is where the
    // cursor must sit afterwards, counted from the end.
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("cursorFromEnd");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("rowsDown");
    QTest::addColumn<QString>("completed");
    QTest::addColumn<int>("completedCursorFromEnd");

    QTest::newRow("dollar") << "" << 0 << "$zq_n" << 0 << "$ZQ_NAME" << 0;
    // A reference begun with "%" is completed with its closing "%", while "$" gets none.
    QTest::newRow("percent gets a closing percent") << "" << 0 << "%zq_n" << 0 << "%ZQ_NAME%" << 0;
    // The cursor starts before "-tail" (5 from the end) and ends after the completed name, still 5
    // from the end, with the tail kept.
    QTest::newRow("dollar before more text") << "-tail" << 5 << "$zq_n" << 0 << "$ZQ_NAME-tail" << 5;
    QTest::newRow("percent before more text") << "/tail" << 5 << "%zq_n" << 0 << "%ZQ_NAME%/tail" << 5;
    // The second row for "zq_n" is zq_node, written in its own lower case.
    QTest::newRow("second row") << "" << 0 << "$zq_n" << 1 << "$zq_node" << 0;
    // A folder completes without a trailing "/".
    QTest::newRow("file name") << "<dir>" << 0 << "/alp" << 0 << "<dir>/Alpha" << 0;
    QTest::newRow("second file name") << "<dir>" << 0 << "/alp" << 1 << "<dir>/alpine.txt" << 0;
    QTest::newRow("file under a variable") << "" << 0 << "$ZQ_DIR/be" << 0 << "$ZQ_DIR/Beta.h" << 0;
    // After "/" the "$" opens the variable list, and Return completes it there, the active list.
    QTest::newRow("variable after a folder") << "<dir>" << 0 << "/$zq_n" << 0 << "<dir>/$ZQ_NAME" << 0;
}

void AutoCompleteLineEditTest::returnCompletes()
{
    QFETCH(QString, start);
    QFETCH(int, cursorFromEnd);
    QFETCH(QString, typed);
    QFETCH(int, rowsDown);
    QFETCH(QString, completed);
    QFETCH(int, completedCursorFromEnd);

    m_field->setText(withFolder(start));
    m_field->setCursorPosition(m_field->text().size() - cursorFromEnd);
    type(typed);
    QVERIFY(shownLists() != QLatin1String("none"));
    for (int i = 0; i < rowsDown; ++i)
        press(Qt::Key_Down);
    // Made after typing so that only the Return counts; completion must not emit textChanged on
    // this field.
    QSignalSpy textChanged(m_field, &QLineEdit::textChanged);
    press(Qt::Key_Return);

    QCOMPARE(m_field->text(), withFolder(completed));
    QCOMPARE(m_field->cursorPosition(), m_field->text().size() - completedCursorFromEnd);
    QCOMPARE(shownLists(), QStringLiteral("none"));
    QCOMPARE(textChanged.count(), 0);
    QCOMPARE(m_editingFinished->count(), 0);
    QVERIFY(m_field->hasFocus());
}

void AutoCompleteLineEditTest::escapeClosesOnlyTheActiveList()
{
    m_field->setText(m_folder);
    type(QStringLiteral("/$zq"));
    // Both lists open at once: files for the path, variables for the "$zq" reference.
    QCOMPARE(shownLists(), QStringLiteral("variables+files"));

    // Escape closes only the list opened last (variables), then the next Escape closes files, and
    // the typed text stays as it was.
    press(Qt::Key_Escape);
    QCOMPARE(shownLists(), QStringLiteral("files"));
    press(Qt::Key_Escape);
    QCOMPARE(shownLists(), QStringLiteral("none"));
    QCOMPARE(m_field->text(), m_folder + QStringLiteral("/$zq"));
    QVERIFY(m_field->hasFocus());
    QCOMPARE(m_editingFinished->count(), 0);

    // With no list open, Return ends editing as in any line edit.
    press(Qt::Key_Return);
    QCOMPARE(m_editingFinished->count(), 1);
}

void AutoCompleteLineEditTest::upAndDownMoveTheSelectionAndReachTheField()
{
    // The field sees each key once; the line edit in it passes arrow keys
    // on to the parent, as a plain line edit does.
    KeyCounter counter;
    KeyCounter parentCounter;
    m_field->installEventFilter(&counter);
    m_window->installEventFilter(&parentCounter);
    m_field->setText(m_folder);
    type(QStringLiteral("/a"));
    QTreeWidget* files = fileList();
    QCOMPARE(rows(files), QStringList({"Alpha/", "alpine.txt", "apps/"}));

    const struct
    {
        Qt::Key key;
        const char* selected;
    } steps[] = {{Qt::Key_Down, "alpine.txt"}, {Qt::Key_Down, "apps"}, {Qt::Key_Down, "apps"},
                 {Qt::Key_Up, "alpine.txt"},   {Qt::Key_Up, "Alpha"},  {Qt::Key_Up, "Alpha"}};
    for (const auto& step : steps) {
        press(step.key);
        QVERIFY(selectedRow(files));
        // Column 1 holds the bare name, without the "/" that rows() adds for folders.
        QCOMPARE(selectedRow(files)->text(1), QLatin1String(step.selected));
    }
    // Each of the six arrow presses reached the field once and the window once, even while the
    // list was open.
    QCOMPARE(counter.presses(Qt::Key_Down), 3);
    QCOMPARE(counter.presses(Qt::Key_Up), 3);
    QCOMPARE(parentCounter.presses(Qt::Key_Down), 3);
    QCOMPARE(parentCounter.presses(Qt::Key_Up), 3);

    // This opens the variable list too, and Down then moves only that list: ZQ_DIR to ZQ_ENV,
    // while the file list keeps Alpha.
    type(QStringLiteral("$zq"));
    press(Qt::Key_Down);
    QCOMPARE(selectedRow(varList())->text(0), QStringLiteral("ZQ_ENV"));
    QCOMPARE(counter.presses(Qt::Key_Down), 4);
    QCOMPARE(selectedRow(fileList())->text(1), QStringLiteral("Alpha"));
}

void AutoCompleteLineEditTest::upAndDownOnAnEmptyList()
{
    KeyCounter counter;
    KeyCounter parentCounter;
    m_field->installEventFilter(&counter);
    m_window->installEventFilter(&parentCounter);
    m_field->setText(m_folder);
    type(QStringLiteral("/q"));
    // Nothing to offer: no list.
    QCOMPARE(shownLists(), QStringLiteral("none"));
    // The file list exists from the earlier keys but holds no rows, and it is hidden.
    QCOMPARE(fileList()->topLevelItemCount(), 0);

    press(Qt::Key_Down);
    press(Qt::Key_Up);
    // Arrows still reach the field and its parent once each, and no row is selected.
    QCOMPARE(counter.presses(Qt::Key_Down), 1);
    QCOMPARE(counter.presses(Qt::Key_Up), 1);
    QCOMPARE(parentCounter.presses(Qt::Key_Down), 1);
    QCOMPARE(parentCounter.presses(Qt::Key_Up), 1);
    QCOMPARE(fileList()->selectedItems().size(), 0);
    QCOMPARE(shownLists(), QStringLiteral("none"));

    // Return with nothing to choose changes nothing.
    press(Qt::Key_Return);
    QCOMPARE(m_field->text(), m_folder + QStringLiteral("/q"));
}

void AutoCompleteLineEditTest::setTextOpensNoList()
{
    QSignalSpy textChanged(m_field, &QLineEdit::textChanged);
    // Even text that typing would complete opens no list and emits no textChanged when it comes
    // from setText.
    m_field->setText(m_folder + QStringLiteral("/"));
    m_field->setText(QStringLiteral("$zq"));
    QCOMPARE(textChanged.count(), 0);
    QCOMPARE(shownLists(), QStringLiteral("none"));

    // Typing after it does open one.
    type(QStringLiteral("_"));
    QCOMPARE(shownLists(), QStringLiteral("variables"));
    QCOMPARE(rows(varList()), withFolder(QStringList{"ZQ_DIR=<dir>", "ZQ_ENV=from environment",
                                                     "ZQ_NAME=node value", "zq_node=n"}));
}

void AutoCompleteLineEditTest::withoutManagerNoListOpens()
{
    // With no manager neither list opens, not even the file list for "/a".
    m_field->setVarManager(nullptr);
    m_field->setText(m_folder);
    type(QStringLiteral("/a"));
    type(QStringLiteral(" $zq"));
    QCOMPARE(m_field->text(), m_folder + QStringLiteral("/a $zq"));
    // No list window (looked for as a QDialog child of the field) has been made.
    QVERIFY(m_field->findChildren<QDialog*>().isEmpty());

    // A manager given later turns completion on.
    m_field->setVarManager(m_manager.get());
    type(QStringLiteral("_"));
    QCOMPARE(shownLists(), QStringLiteral("variables"));
}

void AutoCompleteLineEditTest::typingWhileAListIsOpenKeepsEditing()
{
    m_field->setText(m_folder);
    // The loop checks the text after every single key, so a list opened by one key cannot swallow
    // the next.
    QString expected = m_folder;
    const QString keys = QStringLiteral("/alp$zq_");
    for (const QChar key : keys) {
        type(key);
        expected += key;
        QCOMPARE(m_field->text(), expected);
        QVERIFY2(shownLists() != QLatin1String("none"), qPrintable(expected));
        QVERIFY(m_field->hasFocus());
        // The popup must not become the application's focus widget.
        QCOMPARE(QApplication::focusWidget(), m_field);
        QCOMPARE(m_editingFinished->count(), 0);
    }
    QCOMPARE(shownLists(), QStringLiteral("variables+files"));
    QCOMPARE(rows(varList()), withFolder(QStringList{"ZQ_DIR=<dir>", "ZQ_ENV=from environment",
                                                     "ZQ_NAME=node value", "zq_node=n"}));

    // Backspace and cursor keys work on the field as well.
    press(Qt::Key_Backspace);
    press(Qt::Key_Home);
    type(QStringLiteral("x"));
    QCOMPARE(m_field->text(), QLatin1Char('x') + m_folder + QStringLiteral("/alp$zq"));
    QCOMPARE(m_editingFinished->count(), 0);
}

void AutoCompleteLineEditTest::editingKeysAtAListAreNotTheWindowsShortcuts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Each key is tried with both a variable and a file list open, giving ten rows. Key and
    // modifiers go into the table as int so they can be fetched as plain columns.
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier}, {"Delete", Qt::Key_Delete, Qt::NoModifier},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},       {"Ctrl+A, Ctrl+C", Qt::Key_A, Qt::ControlModifier},
        {"Left", Qt::Key_Left, Qt::NoModifier},
    };
    for (const char* typed : {"$zq", "/al"}) {
        for (const auto& key : keys) {
            // Row names read like "variable list, Backspace" or "file list, Ctrl+V".
            QTest::addRow("%s list, %s", typed[0] == '$' ? "variable" : "file", key.name)
                << QString::fromLatin1(typed) << int(key.key) << int(key.modifiers);
        }
    }
}

// While a list is open it holds the keyboard: the keys reach its window,
// and a shortcut of the field's window on an editing key (as an editor's
// Backspace that deletes its selection) must not take them from the field.
void AutoCompleteLineEditTest::editingKeysAtAListAreNotTheWindowsShortcuts()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    // One action on the window holds a shortcut for each key tested; its triggered count must stay
    // 0 for every key.
    auto* shortcut = new QAction(m_window.get());
    shortcut->setShortcuts({QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete), QKeySequence::Copy,
                            QKeySequence::Paste, QKeySequence::SelectAll, QKeySequence(Qt::Key_Left)});
    m_window->addAction(shortcut);
    QSignalSpy triggered(shortcut, &QAction::triggered);
    const QString pasted = QStringLiteral("pasted");
    // A known clipboard text makes the Ctrl+V result predictable.
    QApplication::clipboard()->setText(pasted);

    m_field->setText(m_folder);
    type(typed);
    // The open list's window; keys are sent to it, as it holds the keyboard.
    QWidget* popup = QApplication::activePopupWidget();
    QVERIFY(popup);
    const QString before = m_field->text();
    // The cursor is at the end of the typed text here.
    const int end = m_field->cursorPosition();
    // Delete acts on the character after the cursor.
    if (key == Qt::Key_Delete)
        m_field->setCursorPosition(end - 1);

    QTest::keyClick(popup->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(triggered.count(), 0);
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Backspace at the end and Delete before the last character both remove that character, so
        // the expected text and cursor match: one shorter.
        QCOMPARE(m_field->text(), before.chopped(1));
        QCOMPARE(m_field->cursorPosition(), end - 1);
        break;
    case Qt::Key_V:
        QCOMPARE(m_field->text(), before + pasted);
        break;
    case Qt::Key_A:
        QCOMPARE(m_field->text(), before);
        // Ctrl+A selects the whole text, leaving it unchanged.
        QCOMPARE(m_field->selectedText(), before);
        // The selection copies as in any line edit.
        QTest::keyClick(popup->windowHandle(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(triggered.count(), 0);
        QCOMPARE(QApplication::clipboard()->text(), before);
        break;
    case Qt::Key_Left:
        QCOMPARE(m_field->text(), before);
        // Left only moves the cursor one place back.
        QCOMPARE(m_field->cursorPosition(), end - 1);
        break;
    }
    QVERIFY(m_field->hasFocus());
}

void AutoCompleteLineEditTest::clickOnARowCompletes_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("completed");

    // Rows for "/a" are Alpha/, alpine.txt, apps/, so row 2 completes "apps". Rows for "zq" are
    // ZQ_DIR, ZQ_ENV, ZQ_NAME, zq_node, so rows 2 and 3 give ZQ_NAME and zq_node; the "%" row also
    // gets its closing "%".
    QTest::newRow("file") << "<dir>" << "/a" << 2 << "<dir>/apps";
    QTest::newRow("dollar") << "" << "$zq" << 2 << "$ZQ_NAME";
    QTest::newRow("percent") << "" << "%zq" << 3 << "%zq_node%";
}

void AutoCompleteLineEditTest::clickOnARowCompletes()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(int, row);
    QFETCH(QString, completed);

    m_field->setText(withFolder(start));
    type(typed);
    // The typed text's first character tells which list to click: "/" for files, otherwise
    // variables.
    QTreeWidget* list = typed.startsWith(QLatin1Char('/')) ? fileList() : varList();
    QVERIFY(isShown(list));
    clickRow(list, row);

    QCOMPARE(m_field->text(), withFolder(completed));
    // After a click the cursor sits at the end of the completed text.
    QCOMPARE(m_field->cursorPosition(), m_field->text().size());
    QCOMPARE(shownLists(), QStringLiteral("none"));
    QVERIFY(m_field->hasFocus());
    QCOMPARE(m_editingFinished->count(), 0);
}

void AutoCompleteLineEditTest::clickOutsideClosesTheList()
{
    m_field->setText(m_folder);
    type(QStringLiteral("/a"));
    QCOMPARE(shownLists(), QStringLiteral("files"));

    // Right of the field, where no list lies.
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, QPoint(350, 150));
    QCOMPARE(shownLists(), QStringLiteral("none"));
    QCOMPARE(m_field->text(), m_folder + QStringLiteral("/a"));
    // A click outside closes the list without taking focus or ending editing.
    QVERIFY(m_field->hasFocus());
    QCOMPARE(m_editingFinished->count(), 0);

    // The field goes on completing.
    type(QStringLiteral("p"));
    // After "p" the filter is "ap", leaving only apps.
    QCOMPARE(rows(fileList()), QStringList{"apps/"});
}

void AutoCompleteLineEditTest::focusMovedToAnotherWidgetClosesTheList()
{
    m_field->setText(m_folder);
    type(QStringLiteral("/$zq"));
    QCOMPARE(shownLists(), QStringLiteral("variables+files"));

    // Tab moves focus to m_other: both lists close, editing ends once, the text stays, and no key
    // reaches m_other.
    press(Qt::Key_Tab);
    QVERIFY(m_other->hasFocus());
    QCOMPARE(shownLists(), QStringLiteral("none"));
    QCOMPARE(m_editingFinished->count(), 1);
    QCOMPARE(m_field->text(), m_folder + QStringLiteral("/$zq"));
    QVERIFY(m_other->text().isEmpty());
}

void AutoCompleteLineEditTest::listLiesUnderTheFieldAndFollowsIt()
{
    m_field->setText(m_folder);
    type(QStringLiteral("/"));
    QWidget* popup = fileList()->window();
    // The list opens at the field's bottom-left corner in global coordinates, as wide as the field
    // and ten field heights tall: 200 by 240 here.
    QCOMPARE(popup->pos(), m_field->mapToGlobal(QPoint(0, m_field->height())));
    QCOMPARE(popup->size(), QSize(m_field->width(), 10 * m_field->height()));

    // After the move the list follows: it sits under the field at its new height of 30 and
    // measures 300 by 300, ten times 30.
    m_field->setGeometry(40, 30, 300, 30);
    // Checked straight after a synchronous repaint of the field, with no event loop run in
    // between.
    m_field->repaint();
    QCOMPARE(popup->pos(), m_field->mapToGlobal(QPoint(0, 30)));
    QCOMPARE(popup->size(), QSize(300, 300));
}

TOLVANE_TEST_MAIN(AutoCompleteLineEditTest)
#include "tst_autocompletelineedit.moc"
