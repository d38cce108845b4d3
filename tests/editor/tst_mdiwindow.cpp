// The project window: titles, save-as, loading, starting and closing, with
// every box and file dialog answered by the dialog driver.
#include "UIMDIWindow.h"

#include "Bramble.h"

#include "../Automation/RunnerFixtures.h"
#include "ModalDialogDriver.h"
#include "TestMain.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QtTest>

#include <memory>

using namespace Fixtures;
using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// Each call builds a fresh QSettings on one fixed organization and application pair, so a value
// written through one call is read back by the next, and the tests read the window's stored keys
// through it.
QSettings userSettings()
{
    return QSettings(QStringLiteral("Varnholt"), QStringLiteral("Tolvane"));
}

// A missing key gives an empty string, since toString() of an invalid QVariant is empty; the tests
// compare against QString() for "nothing saved".
QString lastSavedFile()
{
    return userSettings().value(QStringLiteral("LastSavedFile")).toString();
}

// A file that cannot be opened reads as an empty array, so a missing file and an empty one compare
// alike.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncate keeps a shorter payload from leaving the tail of older contents behind; the result is
// true only when opening succeeds and every byte is written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Reads the example project shipped under the application directory; a missing example gives an
// empty array, which failedLoadLeavesTheWindowAsItWas rejects before using it.
QByteArray exampleBuildFile()
{
    return contents(TestEnvironment::current()->applicationDirectory() + QStringLiteral("/examples/hello.tvp"));
}

// A folder of its own for each test row.
QString scratch()
{
    // The counter is shared by every call in the process, so folders come out as mdi1, mdi2, and
    // so on, distinct even when one row calls scratch() more than once, as LongRun does.
    static int count = 0;
    return TestEnvironment::current()->makeScratchDirectory(
        QStringLiteral("mdi%1").arg(++count));
}

// A path whose folder is a regular file: writing there fails, also for root.
QString unwritablePath(const QString& folder)
{
    // The write result is ignored; the returned path then names a file inside a regular file,
    // which the operating system refuses whatever the permissions.
    writeFile(folder + QStringLiteral("/plain"), "not a folder");
    return folder + QStringLiteral("/plain/project.tvp");
}

// Answers the next save dialog with `name` under `filter`; records what the
// dialog proposed.
void answerSaveDialog(ModalDialogDriver& driver, const QString& name, const QString& filter = QString(),
                      QString* proposed = nullptr)
{
    // The handler runs on the next modal widget the driver sees; anything that is not a file
    // dialog is closed unanswered so the test does not hang.
    driver.onNextModal([=](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (!dialog) {
            widget->close();
            return;
        }
        // Read before any name is typed, so it records the dialog's own proposal, e.g. folder plus
        // "/Untitled3"; if no child has that object name the proposal ends in a bare slash.
        if (proposed) {
            const QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            *proposed = dialog->directory().absolutePath() + QLatin1Char('/') + (edit ? edit->text() : QString());
        }
        // An empty name stands for Cancel: rejecting makes the window see an aborted save-as.
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        // The filter is chosen before the name is typed, because the suffix the window adds
        // depends on it, as the suffix-rule rows show.
        if (!filter.isEmpty())
            dialog->selectNameFilter(filter);
        // Typed as a user does; QFileDialog's own accept() checks the name as
        // a click on Save does.
        if (QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(name);
        // accept() is virtual, so this call through a QDialog pointer still reaches QFileDialog's
        // override.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Queues a click on the message box button and records the default button.
void answerBox(ModalDialogDriver& driver, const QString& button, QString* defaultButton = nullptr)
{
    // The default button is recorded only for a QMessageBox that has one. Buttons are matched with
    // ampersands removed on both sides, so "&Yes" matches a button shown as "Yes", and the first
    // match is clicked.
    driver.onNextModal([=](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (defaultButton && box && box->defaultButton())
            *defaultButton = box->defaultButton()->text();
        for (QAbstractButton* b : widget->findChildren<QAbstractButton*>()) {
            if (b->text().remove(QLatin1Char('&')) == QString(button).remove(QLatin1Char('&'))) {
                b->click();
                return;
            }
        }
        // No button carried the wanted text: closing keeps the modal loop from blocking the test.
        widget->close();
    });
}

// VerticalSplitterKey holds the layout of the side-by-side splitter named "horizontal_splitter",
// and HorizontalSplitterKey that of the one named "splitter", as the damaged-layout rows pair
// them.
const char VerticalSplitterKey[] = "MDIVerticalSplitterSizes";
const char HorizontalSplitterKey[] = "MDIHorizontalSplitterSizes";

// Gives null if no splitter has that object name; callers dereference the result directly.
QSplitter* splitterOf(UIMDIWindow& window, const char* name)
{
    return window.findChild<QSplitter*>(QLatin1String(name));
}

// Shown at one size, so that sizes of different windows compare.
bool showForLayout(UIMDIWindow& window)
{
    // One fixed size means default splitter sizes from separate windows can be compared exactly;
    // the exposure wait returns false on timeout, which callers verify.
    window.resize(900, 600);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// Removes the two splitter layouts and the stored window state so the next window starts from its
// defaults.
void forgetLayout()
{
    QSettings settings = userSettings();
    settings.remove(QLatin1String(VerticalSplitterKey));
    settings.remove(QLatin1String(HorizontalSplitterKey));
    settings.remove(QStringLiteral("OutputWindowPos"));
}

// A run of the window's runner that lasts until it is stopped.
class LongRun
{
public:
    // The runner is looked up as a child of the window, and the document gets one shell node that
    // prints "started" and then replaces the shell with a 30-second sleep. The run starts only if
    // assignTask succeeds; otherwise started() reports false.
    explicit LongRun(UIMDIWindow& window)
        : m_runner(window.findChild<Bramble*>())
        , m_doc(new KMultiFlowDoc)
    {
        m_doc->getVariableManager()->setGlobalVariable("PROJECTNAME", "Window");
        addShellNode(mainFlow(m_doc), "Long", "echo started; exec sleep 30");
        // The log gets a fresh scratch folder so started() cannot see output of an earlier run.
        m_log = scratch() + QStringLiteral("/build.log");
        if (m_runner->assignTask(m_doc, m_log, XPtr<KBaseNode>()))
            m_runner->start(false);
    }
    // Stops the run only if it is still going; rows where closing already ended it skip this. The
    // Kill click answers the runner's stop question, and the wait of up to 20 s keeps the run from
    // outliving the window.
    ~LongRun()
    {
        if (m_runner->isRunning()) {
            ModalDialogDriver driver;
            driver.clickButton(QStringLiteral("&Kill"));
            m_runner->stop();
            QTRY_VERIFY_WITH_TIMEOUT(!m_runner->isRunning(), 20000);
        }
    }
    // Waits until the shell has written "started", so the run has really begun and is not just
    // scheduled.
    bool started()
    {
        return m_runner->isRunning()
            && QTest::qWaitFor([this] { return contents(m_log).contains("started"); }, 20000);
    }

private:
    // Not owned: it is a child of the window, so a LongRun must be destroyed before its window;
    // each test declares it after the window for that reason.
    Bramble* m_runner;
    // Holds the document for as long as the run object lives.
    XPtr<KMultiFlowDoc> m_doc;
    QString m_log;
};

} // namespace

// Each slot ending in _data supplies the rows that QtTest feeds to the slot of the same name
// without that suffix.
class MDIWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void newWindowClearsLastSavedFile();
    void titleShowsTheModifiedMark_data();
    void titleShowsTheModifiedMark();
    void saveAsAppliesTheSuffixRule_data();
    void saveAsAppliesTheSuffixRule();
    void saveAsProposesTheTitleInTheLastUsedFolder();
    void existingFileAnswers_data();
    void existingFileAnswers();
    void failedSaveAsKeepsTheOldName();
    void failedLoadLeavesTheWindowAsItWas_data();
    void failedLoadLeavesTheWindowAsItWas();
    void continuedLoadShowsTheFile();
    void noLoadWhileRunning();
    void closeTable_data();
    void closeTable();
    void viewCommandsReachTheCurrentFlow_data();
    void viewCommandsReachTheCurrentFlow();
    void startWhileRunning_data();
    void startWhileRunning();
    void newWindowRunsAfterACancelledSaveAs();
    void splitterLayoutOutlivesTheWindow();
    void damagedLayoutLeavesTheDefault_data();
    void damagedLayoutLeavesTheDefault();
    void closeRequestWritesTheWindowStateFirst();
    void runCommandsRelayTheToolbarUpdate_data();
    void runCommandsRelayTheToolbarUpdate();
    void finishedRunIsRelayed();
};

// The key is preset to a non-empty path, so the check fails unless constructing the window clears
// it.
void MDIWindowTest::newWindowClearsLastSavedFile()
{
    userSettings().setValue(QStringLiteral("LastSavedFile"), QStringLiteral("/somewhere/else.tvp"));
    UIMDIWindow window;
    QCOMPARE(lastSavedFile(), QString());
}

void MDIWindowTest::titleShowsTheModifiedMark_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("expected");
    // The mark is appended once, a title that already ends in it is not marked twice, an
    // unmodified flag removes it, and an empty title stays empty.
    QTest::newRow("edit marks") << "Untitled1" << true << "Untitled1*";
    QTest::newRow("one mark only") << "Untitled1*" << true << "Untitled1*";
    QTest::newRow("saved drops the mark") << "Untitled1*" << false << "Untitled1";
    QTest::newRow("empty stays empty") << "" << true << "";
}

void MDIWindowTest::titleShowsTheModifiedMark()
{
    QFETCH(QString, title);
    QFETCH(bool, modified);
    QFETCH(QString, expected);
    UIMDIWindow window;
    window.setWindowTitle(title);
    window.onFlowviewModified(modified);
    QCOMPARE(window.windowTitle(), expected);
    // documentTitle() is expected to be the visible title without any asterisk, e.g. "Untitled1*"
    // gives "Untitled1".
    QCOMPARE(window.documentTitle(), QString(expected).remove(QLatin1Char('*')));
    QCOMPARE(window.isModified(), modified);
}

void MDIWindowTest::saveAsAppliesTheSuffixRule_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    const QString project = QStringLiteral("Build Project File(*.tvp)");
    const QString all = QStringLiteral("All Files(*)");
    // With the project filter, a name ending in .tvp in any letter case is kept, and any other
    // name gets ".tvp" added, e.g. "a.txt" becomes "a.txt.tvp"; with All Files the name is saved
    // as typed.
    QTest::newRow("tvp kept") << project << "a.tvp" << "a.tvp";
    QTest::newRow("TVP kept") << project << "a.TVP" << "a.TVP";
    QTest::newRow("Tvp kept") << project << "a.Tvp" << "a.Tvp";
    QTest::newRow("txt gets tvp") << project << "a.txt" << "a.txt.tvp";
    QTest::newRow("no suffix gets tvp") << project << "a" << "a.tvp";
    QTest::newRow("all files as typed") << all << "a.txt" << "a.txt";
    QTest::newRow("all files dotless") << all << "a" << "a";
}

void MDIWindowTest::saveAsAppliesTheSuffixRule()
{
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    const QString folder = scratch();
    UIMDIWindow window;
    window.setWindowTitle(QStringLiteral("Untitled1"));
    ModalDialogDriver driver;
    answerSaveDialog(driver, folder + QLatin1Char('/') + typed, filter);
    // An empty argument makes saveAs open the file dialog, which the queued answer serves.
    QVERIFY(window.saveAs(QString()));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    const QString expected = folder + QLatin1Char('/') + saved;
    QVERIFY(QFileInfo::exists(expected));
    QCOMPARE(window.currentFileName(), expected);
    QCOMPARE(window.windowTitle(), expected);
    QCOMPARE(lastSavedFile(), expected);
    // The stored folder is expected without a trailing slash, exactly as scratch() returned it.
    QCOMPARE(userSettings().value(QStringLiteral("LastUsedDir")).toString(), folder);
}

void MDIWindowTest::saveAsProposesTheTitleInTheLastUsedFolder()
{
    const QString folder = scratch();
    // Presetting the last used folder lets the test check that the dialog opens there.
    userSettings().setValue(QStringLiteral("LastUsedDir"), folder);
    UIMDIWindow window;
    window.setWindowTitle(QStringLiteral("Untitled3"));
    window.onFlowviewModified(true);
    QSignalSpy messages(&window, &UIMDIWindow::message);
    ModalDialogDriver driver;
    QString proposed;
    answerSaveDialog(driver, QString(), QString(), &proposed);
    // save() on a window without a file name goes through the save-as dialog, which is cancelled
    // here.
    QVERIFY(!window.save());
    // The proposal is the title without its modified mark, placed in the last used folder.
    QCOMPARE(proposed, folder + QStringLiteral("/Untitled3"));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0][0].toString(), QStringLiteral("Saving aborted"));
    // The second signal argument is expected to be 2000 alongside the "Saving aborted" text.
    QCOMPARE(messages[0][1].toInt(), 2000);
    QCOMPARE(window.currentFileName(), QString());
    QCOMPARE(window.windowTitle(), QStringLiteral("Untitled3*"));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

void MDIWindowTest::existingFileAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("replaced");
    // Only Yes replaces the file and makes saveAs return true; No and Cancel both leave the old
    // contents and no file name.
    QTest::newRow("Yes") << "&Yes" << true;
    QTest::newRow("No") << "&No" << false;
    QTest::newRow("Cancel") << "&Cancel" << false;
}

void MDIWindowTest::existingFileAnswers()
{
    QFETCH(QString, answer);
    QFETCH(bool, replaced);
    const QString target = scratch() + QStringLiteral("/existing.tvp");
    QVERIFY(writeFile(target, "old contents"));
    UIMDIWindow window;
    window.setWindowTitle(QStringLiteral("Untitled1"));
    ModalDialogDriver driver;
    answerSaveDialog(driver, target, QStringLiteral("Build Project File(*.tvp)"));
    QString defaultButton;
    // Handlers are used in queue order: first the save dialog, then the replace question.
    answerBox(driver, answer, &defaultButton);
    QCOMPARE(window.saveAs(QString()), replaced);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    // seenDialogs() entries take the form "title / text", as the compared strings show.
    QVERIFY(driver.seenDialogs().contains(
        QStringLiteral("File already exist / File already exist, do you want to replace %1?").arg(target)));
    // The replace question is expected to offer Yes as its default button.
    QCOMPARE(defaultButton, QStringLiteral("&Yes"));
    QCOMPARE(contents(target) != "old contents", replaced);
    QCOMPARE(window.currentFileName(), replaced ? target : QString());
    QCOMPARE(lastSavedFile(), replaced ? target : QString());
}

void MDIWindowTest::failedSaveAsKeepsTheOldName()
{
    const QString folder = scratch();
    const QString first = folder + QStringLiteral("/first.tvp");
    UIMDIWindow window;
    window.setWindowTitle(QStringLiteral("Untitled1"));
    ModalDialogDriver driver;
    answerSaveDialog(driver, first);
    QVERIFY(window.saveAs(QString()));
    QCOMPARE(lastSavedFile(), first);
    // Clearing the key means any later write of it would be visible.
    userSettings().setValue(QStringLiteral("LastSavedFile"), QString());

    answerSaveDialog(driver, unwritablePath(folder));
    // Answers the error box the failed write raises; pendingHandlers() must reach zero, so the box
    // has to appear.
    driver.clickButton(QStringLiteral("OK"));
    QSignalSpy messages(&window, &UIMDIWindow::message);
    // The failed save-as must keep the first name, title and cleared key, and emit no message.
    QVERIFY(!window.saveAs(QString()));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(window.currentFileName(), first);
    QCOMPARE(window.windowTitle(), first);
    QCOMPARE(lastSavedFile(), QString());
    QCOMPARE(messages.size(), 0);
}

void MDIWindowTest::failedLoadLeavesTheWindowAsItWas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("boxTitle");
    // A missing file is expected to raise "Open File Error", answered OK; a truncated one raises
    // "Open Build File Error", answered "Cancel Open".
    QTest::newRow("missing file") << "missing" << "OK" << "Open File Error";
    QTest::newRow("truncated, Cancel Open") << "truncated" << "Cancel Open" << "Open Build File Error";
}

void MDIWindowTest::failedLoadLeavesTheWindowAsItWas()
{
    QFETCH(QString, kind);
    QFETCH(QString, answer);
    QFETCH(QString, boxTitle);
    const QString folder = scratch();
    const QString good = folder + QStringLiteral("/hello.tvp");
    const QByteArray example = exampleBuildFile();
    QVERIFY(!example.isEmpty());
    QVERIFY(writeFile(good, example));
    const QString bad = folder + QStringLiteral("/bad.tvp");
    if (kind == QLatin1String("truncated"))
        QVERIFY(writeFile(bad, example.left(example.size() / 2)));

    UIMDIWindow window;
    QVERIFY(window.load(good));
    ModalDialogDriver driver;
    answerBox(driver, answer);
    QVERIFY(!window.load(bad));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    QCOMPARE(driver.pendingHandlers(), 0);
    // The first box seen must carry the title given for the row.
    QVERIFY(driver.seenDialogs().constFirst().startsWith(boxTitle));
    QCOMPARE(window.currentFileName(), good);
    QCOMPARE(window.windowTitle(), good);

    // The next save still writes the file that is shown, not the failed one.
    window.onFlowviewModified(true);
    // save() must write the shown file; the failed one is untouched, so a missing one stays
    // missing and a truncated one keeps its half.
    QVERIFY(window.save());
    QVERIFY(QFileInfo::exists(good));
    QCOMPARE(QFileInfo::exists(bad), kind == QLatin1String("truncated"));
    if (kind == QLatin1String("truncated"))
        QCOMPARE(contents(bad), example.left(example.size() / 2));
}

void MDIWindowTest::continuedLoadShowsTheFile()
{
    const QString folder = scratch();
    const QString bad = folder + QStringLiteral("/bad.tvp");
    const QByteArray example = exampleBuildFile();
    QVERIFY(writeFile(bad, example.left(example.size() / 2)));
    UIMDIWindow window;
    window.setWindowTitle(QStringLiteral("Untitled1"));
    ModalDialogDriver driver;
    // Continue accepts the partial load, so load() returns true and the window switches to the
    // damaged file.
    answerBox(driver, QStringLiteral("Continue"));
    QVERIFY(window.load(bad));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    QCOMPARE(window.currentFileName(), bad);
    QCOMPARE(window.windowTitle(), bad);
}

void MDIWindowTest::noLoadWhileRunning()
{
    const QString other = scratch() + QStringLiteral("/other.tvp");
    QVERIFY(writeFile(other, exampleBuildFile()));
    UIMDIWindow window;
    window.setWindowTitle(QStringLiteral("Untitled1"));
    // Declared after the window so it is destroyed first, while its runner still exists.
    LongRun run(window);
    QVERIFY(run.started());
    ModalDialogDriver driver;
    // A load while the runner works must fail silently: no dialog at all and the window unchanged.
    QVERIFY(!window.load(other));
    QVERIFY(driver.seenDialogs().isEmpty());
    QCOMPARE(window.currentFileName(), QString());
    QCOMPARE(window.windowTitle(), QStringLiteral("Untitled1"));
}

void MDIWindowTest::closeTable_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("fileKind");    // none, good, unwritable
    QTest::addColumn<QString>("closeAnswer"); // the save question's answer
    QTest::addColumn<QString>("saveAnswer");  // the save dialog's file, or its error box
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("stopAnswer"); // the runner's stop question
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("refusedForRun");

    // Rows give the window's state, the answer for each expected dialog, and the outcome: whether
    // close succeeds, whether the file was rewritten and whether the running refusal box appears.
    QTest::newRow("clean idle") << false << "good" << "" << "" << false << "" << true << false << false;
    QTest::newRow("clean running, killed") << false << "good" << "" << "" << true << "&Kill" << true << false << false;
    QTest::newRow("clean running, stop cancelled")
        << false << "good" << "" << "" << true << "&Cancel" << false << false << true;
    QTest::newRow("modified No") << true << "good" << "&No" << "" << false << "" << true << false << false;
    QTest::newRow("modified Cancel") << true << "good" << "&Cancel" << "" << false << "" << false << false << false;
    // Even after Cancel on the save question, a running project is expected to show the refusal
    // box.
    QTest::newRow("modified Cancel running, not stopped")
        << true << "good" << "&Cancel" << "" << true << "" << false << false << true;
    QTest::newRow("modified Yes saved") << true << "good" << "&Yes" << "" << false << "" << true << true << false;
    QTest::newRow("modified Yes, save fails") << true << "unwritable" << "&Yes" << "OK" << false << ""
                                              << false << false << false;
    QTest::newRow("modified Yes, save-as cancelled")
        << true << "none" << "&Yes" << "cancel" << false << "" << false << false << false;
    QTest::newRow("modified Yes saved, running killed")
        << true << "good" << "&Yes" << "" << true << "&Kill" << true << true << false;
}

void MDIWindowTest::closeTable()
{
    QFETCH(bool, modified);
    QFETCH(QString, fileKind);
    QFETCH(QString, closeAnswer);
    QFETCH(QString, saveAnswer);
    QFETCH(bool, running);
    QFETCH(QString, stopAnswer);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    QFETCH(bool, refusedForRun);

    const QString folder = scratch();
    const QString good = folder + QStringLiteral("/hello.tvp");
    QVERIFY(writeFile(good, exampleBuildFile()));
    UIMDIWindow window;
    window.setWindowTitle(QStringLiteral("Untitled1"));
    if (fileKind != QLatin1String("none"))
        QVERIFY(window.load(good));
    if (fileKind == QLatin1String("unwritable")) {
        // The loaded file's folder becomes a regular file.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(writeFile(folder, "not a folder"));
    }
    // Set after loading, so the row's flag is the state close sees.
    window.onFlowviewModified(modified);
    // A save writes the shown document over whatever the file holds now.
    if (fileKind == QLatin1String("good"))
        QVERIFY(writeFile(good, "stale"));

    // Held in a unique_ptr declared after the window, so it is destroyed first; its destructor
    // kills only a run that close left going.
    std::unique_ptr<LongRun> run;
    if (running) {
        run = std::make_unique<LongRun>(window);
        QVERIFY(run->started());
    }

    ModalDialogDriver driver;
    // Answers are queued in the order the dialogs are expected: save question, overwrite question,
    // save dialog or error box, stop question, then the refusal box.
    if (!closeAnswer.isEmpty())
        answerBox(driver, closeAnswer);
    // The file changed on disk since the load: the save asks before it
    // writes over it.
    if (closeAnswer == QLatin1String("&Yes") && fileKind == QLatin1String("good"))
        answerBox(driver, QStringLiteral("&Overwrite"));
    if (saveAnswer == QLatin1String("cancel"))
        answerSaveDialog(driver, QString());
    else if (!saveAnswer.isEmpty())
        answerBox(driver, saveAnswer);
    if (!stopAnswer.isEmpty())
        answerBox(driver, stopAnswer);
    if (refusedForRun)
        answerBox(driver, QStringLiteral("OK"));
    // Taken before close: afterwards the runner must be running only if it was before and close
    // was refused.
    const bool wasRunning = window.findChild<Bramble*>()->isRunning();

    // QWidget::close() returns whether the close event was accepted.
    QCOMPARE(window.close(), closes);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    QCOMPARE(driver.pendingHandlers(), 0);
    const QString refusal =
        QStringLiteral("Can not close project / Current Build Project is still running, can not close project");
    QCOMPARE(driver.seenDialogs().contains(refusal), refusedForRun);
    if (modified)
        QVERIFY(driver.seenDialogs().constFirst().startsWith(QStringLiteral("Save Changes / Build setting modified")));
    QCOMPARE(window.findChild<Bramble*>()->isRunning(), wasRunning && !closes);
    if (fileKind == QLatin1String("good"))
        QCOMPARE(contents(good) != "stale", saved);
    // Every row expects the window state written, refused closes included.
    QVERIFY(userSettings().contains(QStringLiteral("OutputWindowPos")));
}

void MDIWindowTest::startWhileRunning_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("stopped");
    // No keeps the run going; Yes goes on to the runner's Kill question and then the save request.
    QTest::newRow("No keeps the run") << "&No" << false;
    QTest::newRow("Yes stops it first") << "&Yes" << true;
}

void MDIWindowTest::startWhileRunning()
{
    QFETCH(QString, answer);
    QFETCH(bool, stopped);
    UIMDIWindow window;
    window.setWindowTitle(QStringLiteral("Untitled1"));
    QSignalSpy runStop(&window, &UIMDIWindow::runStop);
    LongRun run(window);
    QVERIFY(run.started());
    ModalDialogDriver driver;
    QString defaultButton;
    // Queued in order: the start question, then, for Yes, the Kill question, the OK on the save
    // request and a cancelled save dialog.
    answerBox(driver, answer, &defaultButton);
    if (stopped) {
        answerBox(driver, QStringLiteral("&Kill"));
        answerBox(driver, QStringLiteral("OK"));
        answerSaveDialog(driver, QString());
    }
    window.start(false);
    QCOMPARE(driver.pendingHandlers(), 0);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    QCOMPARE(driver.seenDialogs().constFirst(),
             QStringLiteral("Start Execution / Can not start execution, because current work is still executing, "
                            "stop current work?"));
    // The start question is expected to default to No.
    QCOMPARE(defaultButton, QStringLiteral("&No"));
    if (stopped) {
        // Stopped through the runner's own question, then on to the save.
        QVERIFY(driver.seenDialogs().contains(QStringLiteral("Save Changes / Please save Untitled1 before running")));
        // wait() only catches a new emission, so it is called only if runStop has not already
        // arrived.
        QVERIFY(runStop.size() >= 1 || runStop.wait(20000));
    } else {
        QCOMPARE(driver.seenDialogs().size(), 1);
        QVERIFY(window.findChild<Bramble*>()->isRunning());
        QCOMPARE(runStop.size(), 0);
    }
}

void MDIWindowTest::newWindowRunsAfterACancelledSaveAs()
{
    UIMDIWindow window;
    window.setWindowTitle(QStringLiteral("Untitled2"));
    QSignalSpy messages(&window, &UIMDIWindow::message);
    QSignalSpy runStop(&window, &UIMDIWindow::runStop);
    ModalDialogDriver driver;
    // OK answers the save-before-running request, and the save dialog is then cancelled.
    answerBox(driver, QStringLiteral("OK"));
    answerSaveDialog(driver, QString());
    window.start(false);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(driver.seenDialogs().constFirst(),
             QStringLiteral("Save Changes / Please save Untitled2 before running"));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0][0].toString(), QStringLiteral("Saving aborted"));
    // The build ran all the same: its end is relayed.
    QVERIFY(runStop.size() == 1 || runStop.wait(20000));
}

void MDIWindowTest::viewCommandsReachTheCurrentFlow_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<double>("factor");
    // zoomIn multiplies the factor by 1.25 and zoomOut by 0.8 from 1.0.
    QTest::newRow("zoom in") << "zoomIn" << 1.25;
    QTest::newRow("zoom out") << "zoomOut" << 0.8;
    // The flow tabs take positive factors only.
    QTest::newRow("mirror shows nothing") << "mirror" << 1.0;
}

void MDIWindowTest::viewCommandsReachTheCurrentFlow()
{
    QFETCH(QString, command);
    QFETCH(double, factor);
    const QString file = scratch() + QStringLiteral("/hello.tvp");
    QVERIFY(writeFile(file, exampleBuildFile()));
    UIMDIWindow window;
    // Before any flow is loaded the factor is expected to be 1.0.
    QCOMPARE(window.zoomFactor(), 1.0);
    QVERIFY(window.load(file));
    // invokeMethod finds the command by name and returns false when no invokable method has it, so
    // a typo fails the row.
    QVERIFY(QMetaObject::invokeMethod(&window, command.toLatin1().constData()));
    QCOMPARE(window.zoomFactor(), factor);
}

void MDIWindowTest::splitterLayoutOutlivesTheWindow()
{
    // Stored layouts are cleared first so the window starts from its defaults and the key check
    // below means something.
    forgetLayout();
    QList<int> sideBySide;
    QList<int> aboveBelow;
    {
        UIMDIWindow window;
        QVERIFY(showForLayout(window));
        const QList<int> defaultSides = splitterOf(window, "horizontal_splitter")->sizes();
        const QList<int> defaultRows = splitterOf(window, "splitter")->sizes();
        // The sizes are read back rather than taken as set, since QSplitter fits requested sizes
        // into the space it has.
        splitterOf(window, "horizontal_splitter")->setSizes({700, 200});
        splitterOf(window, "splitter")->setSizes({150, 400});
        sideBySide = splitterOf(window, "horizontal_splitter")->sizes();
        aboveBelow = splitterOf(window, "splitter")->sizes();
        QVERIFY(sideBySide != defaultSides);
        QVERIFY(aboveBelow != defaultRows);
        // Nothing is written before the window goes.
        QVERIFY(!userSettings().contains(QLatin1String(VerticalSplitterKey)));
    }
    // Destroying the first window at the end of the inner scope is what writes both layouts.
    QCOMPARE(userSettings().value(QLatin1String(VerticalSplitterKey)).toByteArray().isEmpty(), false);
    QCOMPARE(userSettings().value(QLatin1String(HorizontalSplitterKey)).toByteArray().isEmpty(), false);

    UIMDIWindow next;
    QVERIFY(showForLayout(next));
    // The next layout pass may move a divider by a few pixels.
    QVERIFY(qAbs(splitterOf(next, "horizontal_splitter")->sizes().value(0) - sideBySide.value(0)) <= 10);
    // Only the first pane is compared, within 10 pixels.
    QVERIFY(qAbs(splitterOf(next, "splitter")->sizes().value(0) - aboveBelow.value(0)) <= 10);
    QCOMPARE(splitterOf(next, "horizontal_splitter")->orientation(), Qt::Horizontal);
    QCOMPARE(splitterOf(next, "splitter")->orientation(), Qt::Vertical);
}

void MDIWindowTest::damagedLayoutLeavesTheDefault_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("side by side, missing") << VerticalSplitterKey << QByteArray();
    QTest::newRow("side by side, garbage") << VerticalSplitterKey << QByteArray("not a layout");
    // "cut" is replaced below by the first half of a real saved state; the missing row writes no
    // key at all.
    QTest::newRow("side by side, cut short") << VerticalSplitterKey << QByteArray("cut");
    QTest::newRow("above and below, garbage") << HorizontalSplitterKey << QByteArray("not a layout");
    QTest::newRow("above and below, cut short") << HorizontalSplitterKey << QByteArray("cut");
}

void MDIWindowTest::damagedLayoutLeavesTheDefault()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    forgetLayout();
    QList<int> defaultSides;
    QList<int> defaultRows;
    {
        UIMDIWindow window;
        QVERIFY(showForLayout(window));
        defaultSides = splitterOf(window, "horizontal_splitter")->sizes();
        defaultRows = splitterOf(window, "splitter")->sizes();
        // The splitter's state is saved at sizes 100 and 300, and half is kept, e.g. a 40-byte
        // state gives 20 bytes.
        if (value == "cut") {
            // The first half of a real layout, one that differs from the default.
            QSplitter* splitter = splitterOf(window, key == QLatin1String(VerticalSplitterKey)
                                                          ? "horizontal_splitter" : "splitter");
            splitter->setSizes({100, 300});
            const QByteArray state = splitter->saveState();
            value = state.left(state.size() / 2);
        }
    }
    // Cleared again because destroying the first window wrote its own layout.
    forgetLayout();
    if (!value.isEmpty())
        userSettings().setValue(key, value);

    UIMDIWindow window;
    QVERIFY(showForLayout(window));
    // A damaged value for either key must leave both splitters at their defaults.
    QCOMPARE(splitterOf(window, "horizontal_splitter")->sizes(), defaultSides);
    QCOMPARE(splitterOf(window, "splitter")->sizes(), defaultRows);
    QCOMPARE(splitterOf(window, "horizontal_splitter")->orientation(), Qt::Horizontal);
    QCOMPARE(splitterOf(window, "splitter")->orientation(), Qt::Vertical);
}

void MDIWindowTest::closeRequestWritesTheWindowStateFirst()
{
    forgetLayout();
    UIMDIWindow window;
    window.setWindowTitle(QStringLiteral("Untitled1"));
    window.onFlowviewModified(true);
    ModalDialogDriver driver;
    bool writtenBeforeAsked = false;
    // The handler runs when the save question appears and compares the stored state with
    // saveState(0) at that moment, then clicks Cancel.
    driver.onNextModal([&](QWidget* widget) {
        writtenBeforeAsked = userSettings().value(QStringLiteral("OutputWindowPos")).toByteArray() == window.saveState(0);
        for (QAbstractButton* b : widget->findChildren<QAbstractButton*>()) {
            if (b->text().remove(QLatin1Char('&')) == QLatin1String("Cancel")) {
                b->click();
                return;
            }
        }
        widget->close();
    });
    // Refused, and written all the same.
    QVERIFY(!window.close());
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    QVERIFY(writtenBeforeAsked);
}

void MDIWindowTest::runCommandsRelayTheToolbarUpdate_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("pause") << "pause";
    QTest::newRow("step") << "step";
    QTest::newRow("go") << "go";
    QTest::newRow("stop") << "stop";
}

void MDIWindowTest::runCommandsRelayTheToolbarUpdate()
{
    QFETCH(QString, command);
    UIMDIWindow window;
    QSignalSpy toolbar(&window, &UIMDIWindow::updateRunToolbar);
    QSignalSpy runStop(&window, &UIMDIWindow::runStop);
    ModalDialogDriver driver;
    QVERIFY(QMetaObject::invokeMethod(&window, command.toLatin1().constData()));
    // With nothing running, each command emits the toolbar update exactly once, with no runStop
    // and no dialog.
    QCOMPARE(toolbar.size(), 1);
    QCOMPARE(runStop.size(), 0);
    QVERIFY(driver.seenDialogs().isEmpty());
}

void MDIWindowTest::finishedRunIsRelayed()
{
    UIMDIWindow window;
    auto* runner = window.findChild<Bramble*>();
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    doc->getVariableManager()->setGlobalVariable("PROJECTNAME", "Window");
    addShellNode(mainFlow(doc), "Quick", "echo done");
    QVERIFY(runner->assignTask(doc, scratch() + QStringLiteral("/build.log"), XPtr<KBaseNode>()));
    QSignalSpy toolbar(&window, &UIMDIWindow::updateRunToolbar);
    QSignalSpy runStop(&window, &UIMDIWindow::runStop);
    runner->start(false);
    // Waits for the end of the run; the signal may already have come during start().
    QVERIFY(runStop.size() == 1 || runStop.wait(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!runner->isRunning(), 20000);
    // The runner's final stop must not emit runStop a second time.
    QCOMPARE(runStop.size(), 1);
    // Once at the start, once at the end.
    QCOMPARE(toolbar.size(), 2);
}

TOLVANE_TEST_MAIN(MDIWindowTest)
#include "tst_mdiwindow.moc"
