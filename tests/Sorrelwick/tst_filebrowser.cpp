/*
 * Drives UIFileBrowser, a line edit with a "Browse.." tool button, through the real QFileDialog it
 * opens, and checks both what the dialog shows and the text the browser keeps afterwards. browse()
 * gives the per-test ModalDialogDriver a one-shot handler and then clicks the button. That handler
 * runs while the modal dialog is up, takes a snapshot with look() and answers through choose() or
 * reject(). init() makes a fresh driver, and cleanup() fails the test if a handler was left unused
 * or a dialog came up with none waiting. initTestCase() builds one scratch tree that every test
 * only reads: a.txt, b.cpp, README, "My Files/x.cpp" and sub/y.h.
 */
#include "UIAutoCompleteLineEdit.h"
#include "UIFileBrowser.h"

#include "ModalDialogDriver.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

using Tolvane::Testing::ModalDialogDriver;

namespace {

// What the file dialog showed when it opened.
struct SeenDialog
{
    // Stays false when the handler never ran, so a test can tell "no dialog opened" apart from a
    // dialog whose fields were empty.
    bool shown = false;
    QString title;
    QWidget* parent = nullptr;
    // -1 is not a QFileDialog::FileMode value, so it marks a mode that was never read.
    int fileMode = -1;
    bool showDirsOnly = false;
    bool confirmsOverwrite = false;
    QString directory;
    QString fileName;
    QStringList nameFilters;
    QString selectedFilter;
};

// Runs first thing in the handler, before the answer changes anything, so it records the dialog as
// the browser set it up. It relies on the Qt widget-based dialog, which has a child line edit
// named fileNameEdit.
SeenDialog look(QFileDialog* dialog)
{
    SeenDialog seen;
    seen.shown = true;
    seen.title = dialog->windowTitle();
    seen.parent = dialog->parentWidget();
    seen.fileMode = dialog->fileMode();
    seen.showDirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
    // DontConfirmOverwrite is a negative option, so it is inverted here: true means the dialog
    // asks before replacing an existing file.
    seen.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    // Stored as an absolute path so it can be compared as text with m_dir and with the paths built
    // by path().
    seen.directory = dialog->directory().absolutePath();
    seen.fileName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
    seen.nameFilters = dialog->nameFilters();
    seen.selectedFilter = dialog->selectedNameFilter();
    return seen;
}

// Picks `filter` (when given) and types `path` into the name field, as a
// user does, then accepts. The start path's file is selected in the list,
// which would win over a typed name: the user's typing clears it.
void choose(QFileDialog* dialog, const QString& path, const QString& filter = QString())
{
    // An empty filter leaves whatever filter the browser preselected, which is how most rows test
    // that preselection.
    if (!filter.isEmpty())
        dialog->selectNameFilter(filter);
    dialog->findChild<QListView*>(QStringLiteral("listView"))->clearSelection();
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
    static_cast<QDialog*>(dialog)->accept(); // reaches QFileDialog::accept, which checks the choice
}

// The names the dialog lists in `folder`, once its model has read at least
// `expected` of them (it reads in the background).
QStringList listedNames(QFileDialog* dialog, const QString& folder, int expected)
{
    // The dialog's own model. index(folder) gives the parent index whose rows are the folder's
    // entries.
    auto* model = dialog->findChild<QFileSystemModel*>();
    const QModelIndex root = model->index(folder);
    QStringList names;
    (void)QTest::qWaitFor([&] { return model->rowCount(root) >= expected; }, 2000);
    for (int row = 0; row < model->rowCount(root); ++row)
        names << model->index(row, 0, root).data().toString();
    // Sorted so the order of the background read does not matter. The sort is case-sensitive, so
    // "My Files" and "README" come before the lower-case names.
    names.sort();
    return names;
}

QToolButton* browseButton(UIFileBrowser& browser)
{
    // Takes the first QToolButton child. The tests assume the browser has exactly one, the
    // "Browse.." button.
    return browser.findChild<QToolButton*>();
}

} // namespace

class FileBrowserTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buildsALineEditAndAButton();
    void setTextEmitsNothingAndTypingIsRelayed();
    void requiredLook_data();
    void requiredLook();

    void dialogPerMode_data();
    void dialogPerMode();
    void startsAtTheWholeTextWithOneFile();
    void startsAtTheLastPathWithMultipleFiles();
    void preselectsTheStartPathsFilter_data();
    void preselectsTheStartPathsFilter();
    void anyNameShowsFilesWithoutExtension();
    void extensionOfTheChosenFilter_data();
    void extensionOfTheChosenFilter();
    void multipleFilesAppend_data();
    void multipleFilesAppend();
    void cancelKeepsTheText();

private:
    // Clicks "Browse..", answering the dialog with `answer`.
    SeenDialog browse(UIFileBrowser& browser, const std::function<void(QFileDialog*)>& answer);
    // Joins with '/'. Where the browser may hand back native separators, callers wrap the expected
    // text in QDir::toNativeSeparators.
    QString path(const QString& name) const { return m_dir + QLatin1Char('/') + name; }

    // Set once in initTestCase() and then only read, so every test sees the same five files.
    QString m_dir;
    // One driver per test function, made in init() and destroyed in cleanup() after its checks.
    std::unique_ptr<ModalDialogDriver> m_driver;
};

void FileBrowserTest::initTestCase()
{
    m_dir = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory(QStringLiteral("browser"));
    QDir dir(m_dir);
    QVERIFY(dir.mkpath(QStringLiteral("My Files")));
    QVERIFY(dir.mkpath(QStringLiteral("sub")));
    // Each file is created empty: opening with WriteOnly creates it, and QFile closes it when it
    // goes out of scope. "My Files" has a blank on purpose, for the single-path test.
    for (const char* name : {"a.txt", "b.cpp", "README", "My Files/x.cpp", "sub/y.h"}) {
        QFile file(path(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void FileBrowserTest::init()
{
    m_driver = std::make_unique<ModalDialogDriver>();
}

void FileBrowserTest::cleanup()
{
    // A handler still pending means the browser never opened a dialog.
    QCOMPARE(m_driver->pendingHandlers(), 0);
    // Lists dialogs that appeared with no handler waiting. Per the note in browse(), the watchdog
    // closes them so the test does not hang.
    QCOMPARE(m_driver->unexpectedDialogs(), QStringList());
    m_driver.reset();
}

SeenDialog FileBrowserTest::browse(UIFileBrowser& browser, const std::function<void(QFileDialog*)>& answer)
{
    SeenDialog seen;
    // Must be armed before the click, because click() does not return until the modal dialog
    // closes. Capturing seen by reference is fine because the handler has run by the time click()
    // returns.
    m_driver->onNextModal([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(files); // otherwise the watchdog closes it and cleanup() reports it
        seen = look(files);
        answer(files);
    });
    // The dialog is opened and answered inside this call, so seen is already filled when it is
    // returned; it stays default when no dialog opened.
    browseButton(browser)->click();
    return seen;
}

void FileBrowserTest::buildsALineEditAndAButton()
{
    // The first two arguments are the filter and the directory-browser flag. cancelKeepsTheText
    // passes a parent widget as the third.
    UIFileBrowser browser(QStringLiteral("*.cpp"), false, nullptr, nullptr, Qt::WindowFlags());
    QVERIFY(browser.getTextEditor());
    QCOMPARE(browser.getTextEditor()->parentWidget(), &browser);
    QCOMPARE(browseButton(browser)->text(), QStringLiteral("Browse.."));
    QCOMPARE(browser.focusPolicy(), Qt::TabFocus);
    // The browser is expected to be at least 430 pixels wide straight after construction, before
    // any layout.
    QVERIFY(browser.width() >= 430);
    QVERIFY(!browser.isDirBrowser());
    QCOMPARE(browser.getFilter(), QStringLiteral("*.cpp"));
    QVERIFY(!browser.getMultipleFileSupport());
    // The default separator for multiple files is a single blank.
    QCOMPARE(browser.getMutipleFileSeperator(), QStringLiteral(" "));
}

// setText is silent; what the user types reaches textChanged at once.
void FileBrowserTest::setTextEmitsNothingAndTypingIsRelayed()
{
    UIFileBrowser browser(QString(), false, nullptr, nullptr, Qt::WindowFlags());
    // Spies on the browser's own signal, not the inner editor's, to check the relay.
    QSignalSpy changed(&browser, &UIFileBrowser::textChanged);
    browser.setText(QStringLiteral("/tmp/a"));
    QCOMPARE(browser.text(), QStringLiteral("/tmp/a"));
    QCOMPARE(changed.size(), 0);
    // The key goes to the inner editor, where the cursor sits after "/tmp/a", so the relayed text
    // is the whole new value "/tmp/ab", not just the key.
    QTest::keyClick(browser.getTextEditor(), Qt::Key_B);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("/tmp/ab"));
}

void FileBrowserTest::requiredLook_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("styleSheet");
    const QString white = QStringLiteral("QLineEdit{background-color: rgb(255, 255, 255);}");
    const QString yellow = QStringLiteral("QLineEdit{background-color: rgb(255, 255, 127);}");
    // The yellow style is expected only when a value is required and the text is empty. Filled or
    // optional fields stay white.
    QTest::newRow("required and empty") << QString() << true << yellow;
    QTest::newRow("required and filled") << QStringLiteral("x") << true << white;
    QTest::newRow("optional and empty") << QString() << false << white;
}

void FileBrowserTest::requiredLook()
{
    QFETCH(QString, text);
    QFETCH(bool, required);
    QFETCH(QString, styleSheet);
    UIFileBrowser browser(QString(), false, nullptr, nullptr, Qt::WindowFlags());
    browser.setText(text);
    // The text is set first because the colour reflects the text present when
    // setBrowserBackroundColor is called.
    browser.setBrowserBackroundColor(required);
    QCOMPARE(browser.getTextEditor()->styleSheet(), styleSheet);
}

void FileBrowserTest::dialogPerMode_data()
{
    QTest::addColumn<bool>("dirBrowser");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("browserIsParent");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("confirmsOverwrite");
    QTest::addColumn<QString>("text");

    // A directory browser with no filter is expected to open in Directory mode with ShowDirsOnly,
    // parented to the browser, and to keep the chosen folder name as typed.
    QTest::newRow("folder") << true << QString() << "sub" << "Select Directory" << true
                            << int(QFileDialog::Directory) << true << "sub";
    // A folder browser with a filter picks a file; no extension is added.
    QTest::newRow("folder browser with a filter") << true << "*.txt" << "new" << "Select File" << false
                                                  << int(QFileDialog::AnyFile) << false << "new";
    // A file browser opens in AnyFile mode with no parent, confirms overwrites, and adds the
    // filter's extension: "new" becomes "new.txt".
    QTest::newRow("file") << false << "*.txt" << "new" << "Select File" << false << int(QFileDialog::AnyFile)
                          << true << "new.txt";
}

void FileBrowserTest::dialogPerMode()
{
    QFETCH(bool, dirBrowser);
    QFETCH(QString, filter);
    QFETCH(QString, choice);
    QFETCH(QString, title);
    QFETCH(bool, browserIsParent);
    QFETCH(int, fileMode);
    QFETCH(bool, confirmsOverwrite);
    QFETCH(QString, text);

    UIFileBrowser browser(filter, dirBrowser, nullptr, nullptr, Qt::WindowFlags());
    browser.setText(m_dir + QLatin1Char('/'));
    const SeenDialog seen = browse(browser, [&](QFileDialog* dialog) { choose(dialog, path(choice)); });
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.parent, browserIsParent ? &browser : nullptr);
    QCOMPARE(seen.fileMode, fileMode);
    // ShowDirsOnly is expected exactly when the mode is Directory, and off in both other rows.
    QCOMPARE(seen.showDirsOnly, fileMode == QFileDialog::Directory);
    QCOMPARE(seen.confirmsOverwrite, confirmsOverwrite);
    QCOMPARE(seen.directory, m_dir);
    // The kept text is compared in native separators, so the row also checks that the browser
    // converts the dialog's answer.
    QCOMPARE(browser.text(), QDir::toNativeSeparators(path(text)));
}

// A path with a blank is one path while multiple files are off.
void FileBrowserTest::startsAtTheWholeTextWithOneFile()
{
    // The trailing ";;" and the "*.*" entry mirror the "trailing separator" row of the filter
    // table.
    UIFileBrowser browser(QStringLiteral("*.*;;*.cpp;;*.h;;"), false, nullptr, nullptr, Qt::WindowFlags());
    browser.setText(path(QStringLiteral("My Files/x.cpp")));
    const SeenDialog seen = browse(browser, [](QFileDialog* dialog) { dialog->reject(); });
    // The blank in "My Files" does not split the text, so the dialog opens in "My Files" with
    // x.cpp as the name. The ".cpp" suffix selects the "*.cpp" filter.
    QCOMPARE(seen.directory, path(QStringLiteral("My Files")));
    QCOMPARE(seen.fileName, QStringLiteral("x.cpp"));
    QCOMPARE(seen.selectedFilter, QStringLiteral("*.cpp"));
}

void FileBrowserTest::startsAtTheLastPathWithMultipleFiles()
{
    UIFileBrowser browser(QStringLiteral("*.h"), false, nullptr, nullptr, Qt::WindowFlags());
    browser.setMultipleFileSupport(true);
    browser.setMultipleFileSeperator(QStringLiteral(";"));
    // The text is "<m_dir>/a.txt;<m_dir>/sub/y.h". With ';' as the separator, only the part after
    // the last separator sets the start folder and name.
    browser.setText(path(QStringLiteral("a.txt;")) + path(QStringLiteral("sub/y.h")));
    const SeenDialog seen = browse(browser, [](QFileDialog* dialog) { dialog->reject(); });
    QCOMPARE(seen.directory, path(QStringLiteral("sub")));
    QCOMPARE(seen.fileName, QStringLiteral("y.h"));
}

void FileBrowserTest::preselectsTheStartPathsFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("shownFilters");
    QTest::addColumn<QString>("selected");

    // The start file's suffix picks the matching bare entry: "b.cpp" selects "*.cpp".
    QTest::newRow("suffix") << "*.txt;;*.cpp;;*.h" << "b.cpp" << QStringList{"*.txt", "*.cpp", "*.h"} << "*.cpp";
    // "*.*" is shown to the user as "*". A name with no suffix, such as README, selects that
    // any-name entry.
    QTest::newRow("no suffix: any name") << "*.cpp;;*.*" << "README" << QStringList{"*.cpp", "*"} << "*";
    // Not an entry: the first filter stays current.
    QTest::newRow("not in the list") << "*.txt;;*.h" << "b.cpp" << QStringList{"*.txt", "*.h"} << "*.txt";
    // Named entries are not matched on their pattern, so b.cpp leaves the first entry selected
    // even though "Sources (*.cpp)" would fit.
    QTest::newRow("named entry is not the bare pattern")
        << "Text (*.txt);;Sources (*.cpp)" << "b.cpp" << QStringList{"Text (*.txt)", "Sources (*.cpp)"}
        << "Text (*.txt)";
    // A named "*.*" entry is shown with "(*)" but is still not chosen for README, so the first
    // entry stays selected.
    QTest::newRow("named any name") << "Sources (*.cpp);;All files (*.*)" << "README"
                                    << QStringList{"Sources (*.cpp)", "All files (*)"} << "Sources (*.cpp)";
    QTest::newRow("empty filter") << "" << "b.cpp" << QStringList{"*"} << "*";
    // The trailing ";;" adds no empty entry: three filters are shown, with "*.*" turned into "*".
    QTest::newRow("trailing separator") << "*.*;;*.cpp;;*.h;;" << "b.cpp" << QStringList{"*", "*.cpp", "*.h"} << "*.cpp";
}

void FileBrowserTest::preselectsTheStartPathsFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, start);
    QFETCH(QStringList, shownFilters);
    QFETCH(QString, selected);

    UIFileBrowser browser(filter, false, nullptr, nullptr, Qt::WindowFlags());
    browser.setText(path(start));
    const SeenDialog seen = browse(browser, [](QFileDialog* dialog) { dialog->reject(); });
    QCOMPARE(seen.nameFilters, shownFilters);
    QCOMPARE(seen.selectedFilter, selected);
    // Opening the dialog does not change the stored filter. Only an empty filter is stored as
    // "*.*".
    QCOMPARE(browser.getFilter(), filter.isEmpty() ? QStringLiteral("*.*") : filter);
}

// "*.*" means any name to the user; the dialog lists README under it, and
// choosing it adds no extension.
void FileBrowserTest::anyNameShowsFilesWithoutExtension()
{
    UIFileBrowser browser(QString(), false, nullptr, nullptr, Qt::WindowFlags());
    QStringList listed;
    browse(browser, [&](QFileDialog* dialog) {
        // The browser's text is empty here, so the dialog is pointed at m_dir, and the test waits
        // for all five entries to be read.
        dialog->setDirectory(m_dir);
        listed = listedNames(dialog, m_dir, 5);
        choose(dialog, path(QStringLiteral("README")));
    });
    // Under the "*" entry that "*.*" becomes, README is listed next to the files that have
    // suffixes, along with both folders.
    QCOMPARE(listed, (QStringList{"My Files", "README", "a.txt", "b.cpp", "sub"}));
    QCOMPARE(browser.text(), path(QStringLiteral("README")));
    QCOMPARE(browser.getFilter(), QStringLiteral("*.*"));
}

void FileBrowserTest::extensionOfTheChosenFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");

    // The filter's suffix is added unless the name already ends in it, ignoring case. So
    // "report.H" is kept, and "report.txt" becomes "report.txt.h".
    QTest::newRow("plain") << "*.h" << "" << "report" << "report.h";
    QTest::newRow("plain, suffix in other case") << "*.h" << "" << "report.H" << "report.H";
    QTest::newRow("plain, suffix given") << "*.h" << "" << "report.h" << "report.h";
    QTest::newRow("plain, other suffix") << "*.h" << "" << "report.txt" << "report.txt.h";
    // For a named filter, the pattern inside the parentheses supplies the suffix, whether that
    // filter is the only one or is picked from a list.
    QTest::newRow("named") << "Text files (*.txt)" << "" << "notes" << "notes.txt";
    QTest::newRow("named, picked") << "*.h;;Text files (*.txt)" << "Text files (*.txt)" << "notes" << "notes.txt";
    // No extension is added when the suffix holds a wildcard such as '*' or '?', when the filter
    // lists several patterns, or when it means any name.
    QTest::newRow("wildcard") << "*.c*" << "" << "main" << "main";
    QTest::newRow("question mark") << "*.?pp" << "" << "main" << "main";
    QTest::newRow("several patterns") << "Sources (*.cpp *.h)" << "" << "main" << "main";
    QTest::newRow("several bare patterns") << "*.cpp *.h" << "" << "main" << "main";
    QTest::newRow("any name") << "*.*" << "" << "README" << "README";
    // The pick "*" is the dialog's display text for "*.*", because selectNameFilter matches the
    // shown entries.
    QTest::newRow("any name, picked") << "*.h;;*.*" << "*" << "notes" << "notes";
}

void FileBrowserTest::extensionOfTheChosenFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, pick);
    QFETCH(QString, typed);
    QFETCH(QString, text);

    UIFileBrowser browser(filter, false, nullptr, nullptr, Qt::WindowFlags());
    // An empty pick keeps the preselected filter, which with no start text is the first entry.
    browse(browser, [&](QFileDialog* dialog) { choose(dialog, path(typed), pick); });
    QCOMPARE(browser.text(), QDir::toNativeSeparators(path(text)));
}

void FileBrowserTest::multipleFilesAppend_data()
{
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("multiple, empty") << true << "" << "{b}";
    QTest::newRow("multiple, one path") << true << "a.txt" << "a.txt;{b}";
    QTest::newRow("multiple, two paths") << true << "a.txt;c.txt" << "a.txt;c.txt;{b}";
    // With multiple files off, the chosen path replaces the old text instead of being appended.
    QTest::newRow("single") << false << "a.txt" << "{b}";
}

void FileBrowserTest::multipleFilesAppend()
{
    QFETCH(bool, multiple);
    QFETCH(QString, before);
    QFETCH(QString, after);

    UIFileBrowser browser(QStringLiteral("*.cpp"), false, nullptr, nullptr, Qt::WindowFlags());
    browser.setMultipleFileSupport(multiple);
    browser.setMultipleFileSeperator(QStringLiteral(";"));
    browser.setText(before);
    browse(browser, [&](QFileDialog* dialog) { choose(dialog, path(QStringLiteral("b.cpp"))); });
    QCOMPARE(browser.text(), QString(after).replace(QLatin1String("{b}"), path(QStringLiteral("b.cpp"))));
}

// After a browse, accepted or not, the line edit has the focus and
// textChanged comes once, empty: the new text is read through text().
void FileBrowserTest::cancelKeepsTheText()
{
    // The same sequence runs once for cancel and once for accept. Each pass builds and destroys
    // its own window, so the passes do not share focus or signals.
    for (const bool accept : {false, true}) {
        QWidget window;
        auto* other = new QLineEdit(&window);
        // The third constructor argument is the parent, so the window owns and deletes the
        // browser.
        auto* browser = new UIFileBrowser(QStringLiteral("*.txt"), false, &window, nullptr, Qt::WindowFlags());
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(browser);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Focus starts on the other widget, so the final check proves that browsing moved focus to
        // the browser's editor.
        other->setFocus();
        browser->setText(path(QStringLiteral("a.txt")));
        // The spy is created after setText, so it counts only what the browse itself emits.
        QSignalSpy changed(browser, &UIFileBrowser::textChanged);

        browse(*browser, [&](QFileDialog* dialog) {
            if (accept)
                choose(dialog, path(QStringLiteral("new")));
            else
                dialog->reject();
        });

        // Accepting "new" gives "new.txt" from the "*.txt" filter. Cancelling leaves "a.txt" as it
        // was.
        QCOMPARE(browser->text(), path(QLatin1String(accept ? "new.txt" : "a.txt")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QString());
        QCOMPARE(window.focusWidget(), browser->getTextEditor());
    }
}

TOLVANE_TEST_MAIN(FileBrowserTest)
#include "tst_filebrowser.moc"
