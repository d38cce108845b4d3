// What marks a build file changed, and what a save does to a file that
// changed on disk meanwhile: looking at the example's items marks nothing
// and writes nothing; an edit marks the title and brings the close
// question; a save the user asks for over a file changed by someone else
// asks first.
#include "ExampleBuildFile.h"
#include "UIMainWindow.h"

#include "Bramble.h"
#include "EditorMessages.h"
#include "FileTimes.h"
#include "ModalDialogDriver.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "UIFlowchartView.h"
#include "UILinkWidget.h"
#include "UIMDIWindow.h"
#include "UIMultiFlowchartView.h"
#include "UINodeWidget.h"
#include "UIPropertyPane.h"
#include "UIAutoCompleteLineEdit.h"
#include "UIValueEditDlg.h"
#include "UIValueView.h"
#include "VarListView.h"

#include "BuildFileWriter.h"
#include "KMultiFlowDoc.h"
#include "KVariableManager.h"
#include "UITabWidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QXmlStreamWriter>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// Returns an empty array when the file cannot be opened, so a removed or unreadable file reads as
// no bytes at all.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates before writing and reports success only when the open worked and every byte was
// written; the path stays the same, so to the window this looks like another program rewriting its
// file.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The document as the build file would hold it, written to memory.
QByteArray modelText(const XPtr<KMultiFlowDoc>& doc)
{
    // Serializes the document through the same writer into memory, so a test can compare the model
    // before and after without touching the file on disk.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    BuildFileWriter::write(writer, *doc);
    return buffer.data();
}

// Matches the text exactly, mnemonic ampersand included, and returns the first match or nullptr;
// callers trigger the result directly.
QAction* findAction(QWidget* window, const QString& text)
{
    const QList<QAction*> actions = window->findChildren<QAction*>();
    for (QAction* action : actions)
        if (action->text() == text)
            return action;
    return nullptr;
}

// A press and release where the user clicks, sent to the view's viewport.
void click(UIFlowchartView* view, const QPointF& scenePos)
{
    // Scene coordinates are mapped to viewport coordinates because a graphics view takes its mouse
    // events on its viewport, not on itself.
    const QPoint local = view->mapFromScene(scenePos);
    QWidget* viewport = view->viewport();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The press reports the left button as held; the release reports no buttons held, as Qt
        // expects once the button is up.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(local), viewport->mapToGlobal(QPointF(local)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
}

// Averages the first and last points of the path, e.g. (0,0) and (100,40) give (50,20).
QPointF middleOf(UILinkWidget* link)
{
    const UILinkPath& path = link->path();
    return (path.point(0) + path.point(path.pointCount() - 1)) / 2;
}

// Answers the next box by the text of one of its buttons.
void answerBox(ModalDialogDriver& driver, const QString& button)
{
    // Handlers are queued before the action that opens the box, because that action blocks in the
    // box's modal loop until it is answered.
    driver.clickButton(button);
}

// Answers the next save dialog with `name`, typed as a user does.
void answerSaveDialog(ModalDialogDriver& driver, const QString& name)
{
    // Captures by value so `name` outlives this function until the dialog appears.
    driver.onNextModal([=](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        QLineEdit* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        // If the modal is not a file dialog with that line edit, it is closed instead, so the
        // modal loop ends rather than waiting for input.
        if (!edit) {
            widget->close();
            return;
        }
        // Picks the build file filter, so the typed name is taken with that file type.
        dialog->selectNameFilter(QStringLiteral("Build Project File(*.tvp)"));
        edit->setText(name);
        // QFileDialog declares accept() protected, so it is called through QDialog, where it is
        // public; the virtual call still runs the file dialog's accept.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// The example as another program leaves it: a build run from the dashboard
// counted up its build number.
QByteArray countedUp(const QByteArray& buildFile, const char* number)
{
    QByteArray text = buildFile;
    // Replaces only the exact attribute pair with value "1"; with "9" one digit replaces one
    // digit, so the size is unchanged, which the caller checks.
    text.replace("name=\"BUILDNUMBER\" value=\"1\"", QByteArray("name=\"BUILDNUMBER\" value=\"") + number + '"');
    return text;
}

// The modification time of a file, to the nanosecond.
struct timespec modificationTime(const QString& path)
{
    // Zero-initialized, so a failed stat yields a zero time rather than garbage.
    struct stat status = {};
    ::stat(QFile::encodeName(path).constData(), &status);
    // st_mtim is the Linux stat field that holds seconds plus nanoseconds.
    return status.st_mtim;
}

bool setModificationTime(const QString& path, const struct timespec& when)
{
    // The first entry is the access time, left alone by UTIME_OMIT; the second sets the
    // modification time.
    struct timespec times[2] = {{0, UTIME_OMIT}, when};
    // AT_FDCWD resolves a relative path against the working directory; flag 0 follows symbolic
    // links.
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

// Each test slot runs between init() and cleanup(); the window and project are held in QPointers
// so they turn null when Quit deletes the window, which the tests wait for and cleanup relies on.
class UnsavedChangesTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lookingAtEveryItemChangesNothing();
    // Each _data slot fills the columns its test fetches, one run per row.
    void anEditMarksTheTitleAndAsks_data();
    void anEditMarksTheTitleAndAsks();
    void aFileChangedOnDiskIsOverwrittenOnlyWhenAsked_data();
    void aFileChangedOnDiskIsOverwrittenOnlyWhenAsked();
    void noQuestionWithoutAnotherWriter_data();
    void noQuestionWithoutAnotherWriter();
    void theRunsOwnSaveCountsAsTheWindows();
    void aVariableEditedInItsDialogIsSavedAsTyped_data();
    void aVariableEditedInItsDialogIsSavedAsTyped();

private:
    // The example opened in a main window, shown.
    UIMDIWindow* openExample();
    // Takes the first matching child of the project window, or null if there is none.
    UIMultiFlowchartView* tabs() const { return m_project->findChild<UIMultiFlowchartView*>(); }
    UIPropertyPane* pane() const { return m_project->findChild<UIPropertyPane*>(); }
    void selectEveryItem();
    // Edits one field of the first node in the pane and applies it.
    void editOneField();

    // Created anew in init(), so dialogs seen and handlers queued never carry over between rows.
    std::unique_ptr<ModalDialogDriver> m_driver;
    QPointer<UIMainWindow> m_window;
    QPointer<UIMDIWindow> m_project;
    // Path of the example copy the current row works on.
    QString m_file;
};

void UnsavedChangesTest::init()
{
    m_driver = std::make_unique<ModalDialogDriver>();
}

void UnsavedChangesTest::cleanup()
{
    if (m_window) {
        // Whatever a row left open goes without a question.
        if (m_project)
            m_project->onFlowviewModified(false);
        delete m_window.data();
    }
    // Fails with every unexpected dialog joined into one message.
    QVERIFY2(m_driver->unexpectedDialogs().isEmpty(), qPrintable(m_driver->unexpectedDialogs().join(" | ")));
    // Every handler a row queued must have been used by a dialog it expected.
    QCOMPARE(m_driver->pendingHandlers(), 0);
    m_driver.reset();
}

UIMDIWindow* UnsavedChangesTest::openExample()
{
    // An empty path means no copy could be made; the caller's QVERIFY then fails on the null
    // result.
    m_file = exampleCopy();
    if (m_file.isEmpty())
        return nullptr;
    m_window = new UIMainWindow;
    m_window->resize(1600, 1000);
    m_window->show();
    // Waits until the window is mapped, so the clicks that follow land on a visible viewport.
    if (!QTest::qWaitForWindowExposed(m_window))
        return nullptr;
    m_project = m_window->open(m_file);
    return m_project;
}

void UnsavedChangesTest::selectEveryItem()
{
    UITabWidget* tabWidget = tabs()->tabWidget();
    const QList<UIFlowchartView*> views = tabs()->flowViews();
    for (UIFlowchartView* view : views) {
        // Each tab is made current before its items are clicked, so its view is the one shown.
        tabWidget->setCurrentWidget(view);
        for (UINodeWidget* node : view->nodeItems()) {
            // Clicks 20 units right of and below the node's position, a point taken to lie on the
            // node; the comparison after it confirms that the pane took that node.
            click(view, node->pos() + QPointF(20, 20));
            QCOMPARE(pane()->currentNode(), node);
        }
        for (UILinkWidget* link : view->linkItems()) {
            // The middle of a link's end points is clicked to select the link.
            click(view, middleOf(link));
            QCOMPARE(pane()->currentLink(), link);
        }
    }
}

void UnsavedChangesTest::editOneField()
{
    UIFlowchartView* view = tabs()->currentView();
    click(view, view->nodeItems().value(0)->pos() + QPointF(20, 20));
    // The pane's editor for the node exposes the retry count as a spin box found by object name.
    auto* retries = pane()->shownDialog()->findChild<QSpinBox*>(QStringLiteral("_retryTimes"));
    QVERIFY(retries);
    // Raising the count by one is the edit; the save checks elsewhere expect retryTimes="1" in the
    // file afterwards.
    retries->setValue(retries->value() + 1);
    pane()->applyEdits();
}

void UnsavedChangesTest::lookingAtEveryItemChangesNothing()
{
    QVERIFY(openExample());
    const QByteArray onDisk = contents(m_file);
    const QByteArray before = modelText(tabs()->document());

    selectEveryItem();
    // Clearing the pane ends the last selection, so any edit it might have applied would have
    // reached the model before the comparison.
    pane()->clear();

    QCOMPARE(modelText(tabs()->document()), before);
    QVERIFY(!m_project->isModified());
    QVERIFY(!m_project->windowTitle().endsWith(QLatin1Char('*')));

    // Quit must delete the window without asking; QTRY_VERIFY polls until the QPointer turns null.
    findAction(m_window, QStringLiteral("&Quit"))->trigger();
    QTRY_VERIFY(!m_window);
    // No dialog at all was seen, so no close question was asked.
    QCOMPARE(m_driver->seenDialogs(), QStringList());
    QCOMPARE(contents(m_file), onDisk);
}

void UnsavedChangesTest::anEditMarksTheTitleAndAsks_data()
{
    QTest::addColumn<bool>("moveOn");
    // True clicks a second node, so the pane applies the edit on the change of selection; false
    // leaves the edit only in the pane, and Quit must still notice it.
    QTest::newRow("edit applied by the next selection") << true;
    QTest::newRow("edit still in the pane") << false;
}

void UnsavedChangesTest::anEditMarksTheTitleAndAsks()
{
    QFETCH(bool, moveOn);
    QVERIFY(openExample());
    const QByteArray onDisk = contents(m_file);
    UIFlowchartView* view = tabs()->currentView();
    UINodeWidget* node = view->nodeItems().value(0);
    click(view, node->pos() + QPointF(20, 20));
    auto* retries = pane()->shownDialog()->findChild<QSpinBox*>(QStringLiteral("_retryTimes"));
    QVERIFY(retries);
    retries->setValue(retries->value() + 1);
    if (moveOn)
        click(view, view->nodeItems().value(1)->pos() + QPointF(20, 20));

    QVERIFY(m_project->windowTitle().endsWith(QLatin1Char('*')));
    // "No" is queued before Quit, so the change is dropped and the file must keep its bytes.
    answerBox(*m_driver, QStringLiteral("No"));
    findAction(m_window, QStringLiteral("&Quit"))->trigger();
    QTRY_VERIFY(!m_window);
    // Exactly one dialog, the close question, was seen.
    QCOMPARE(m_driver->seenDialogs().size(), 1);
    QVERIFY(m_driver->seenDialogs().constFirst().startsWith(QStringLiteral("Save Changes")));
    QCOMPARE(contents(m_file), onDisk);
}

void UnsavedChangesTest::aFileChangedOnDiskIsOverwrittenOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("overwrite");
    // Four ways times overwrite or cancel make eight rows; the two rows below make ten in all.
    for (const char* way : {"Save", "Save As onto its own name", "Save All", "Yes to the close question"}) {
        QTest::addRow("%s, overwrite", way) << way << true;
        QTest::addRow("%s, cancel", way) << way << false;
    }
    // Another writer that kept the size and the time of the file.
    QTest::newRow("same size and time, overwrite") << "same size and time" << true;
    QTest::newRow("same size and time, cancel") << "same size and time" << false;
}

void UnsavedChangesTest::aFileChangedOnDiskIsOverwrittenOnlyWhenAsked()
{
    QFETCH(QString, way);
    QFETCH(bool, overwrite);
    QVERIFY(openExample());
    const QByteArray loaded = contents(m_file);
    const struct timespec loadedTime = modificationTime(m_file);
    const bool sameSize = way == QLatin1String("same size and time");
    // The foreign text differs from the loaded text only in the build number and has the same
    // size.
    const QByteArray foreign = countedUp(loaded, "9");
    QVERIFY(foreign != loaded && foreign.size() == loaded.size());
    QVERIFY(writeFile(m_file, foreign));
    // With the old time put back, size and time match the loaded file, so only the content shows
    // the other writer.
    if (sameSize)
        QVERIFY(setModificationTime(m_file, loadedTime));
    // The edit comes after the foreign write, so the window's model still holds build number 1.
    editOneField();
    QVERIFY(m_project->isModified());

    // Handlers are queued in the order the dialogs open: Save As first gets its file dialog and
    // the replace-existing question, and the changed-on-disk question always comes last.
    if (way == QLatin1String("Save As onto its own name")) {
        answerSaveDialog(*m_driver, m_file);
        answerBox(*m_driver, QStringLiteral("Yes")); // the file exists
    } else if (way == QLatin1String("Yes to the close question")) {
        answerBox(*m_driver, QStringLiteral("Yes"));
    } else if (way == QLatin1String("Save All")) {
        // The start-up's empty window comes first and asks for a name.
        m_driver->reject();
    }
    // Queued last, this answers the changed-on-disk question that every row ends with.
    answerBox(*m_driver, overwrite ? QStringLiteral("Overwrite") : QStringLiteral("Cancel"));
    if (way == QLatin1String("Save As onto its own name"))
        findAction(m_window, QStringLiteral("Save &As..."))->trigger();
    else if (way == QLatin1String("Save All"))
        findAction(m_window, QStringLiteral("Save All..."))->trigger();
    else if (way == QLatin1String("Yes to the close question"))
        QCOMPARE(m_project->close(), overwrite);
    else
        findAction(m_window, QStringLiteral("&Save..."))->trigger();

    QCOMPARE(m_driver->pendingHandlers(), 0);
    // Seen dialogs appear to be recorded as title and text joined by " / ", so the last one must
    // be the question about this file.
    const QString question = m_driver->seenDialogs().constLast();
    QVERIFY2(question.startsWith(QStringLiteral("File Changed on Disk / %1 was changed on disk").arg(m_file)),
             qPrintable(question));
    const QByteArray now = contents(m_file);
    if (overwrite) {
        // Overwriting puts the window's build number 1 back along with the edit.
        QVERIFY(now.contains("name=\"BUILDNUMBER\" value=\"1\""));
        QVERIFY(now.contains("retryTimes=\"1\""));
    } else {
        QCOMPARE(now, foreign);
        QVERIFY(m_project);
        // After Cancel the window stays open, still modified and still marked.
        QVERIFY(m_project->isModified());
        QVERIFY(m_project->windowTitle().endsWith(QLatin1Char('*')));
    }
    // The close-question rows with Yes leave no project window, so only rows with a window left
    // check a second save.
    if (overwrite && m_project) {
        // Written by this window: the next save asks nothing.
        editOneField();
        findAction(m_window, QStringLiteral("&Save..."))->trigger();
        QCOMPARE(m_driver->seenDialogs().constLast(), question);
    }
}

void UnsavedChangesTest::noQuestionWithoutAnotherWriter_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("nothing") << "";
    // Shifts only the modification time, keeps the content unchanged.
    QTest::newRow("only its time") << "time";
    // The same bytes written again give a new write with identical content.
    QTest::newRow("written again as it was") << "rewritten";
    // A removed file has no other content to protect; the save writes it anew.
    QTest::newRow("removed") << "removed";
}

void UnsavedChangesTest::noQuestionWithoutAnotherWriter()
{
    QFETCH(QString, change);
    QVERIFY(openExample());
    const QByteArray loaded = contents(m_file);
    if (change == QLatin1String("time"))
        QVERIFY(Tolvane::Testing::shiftModificationTime(m_file, 60));
    else if (change == QLatin1String("rewritten"))
        QVERIFY(writeFile(m_file, loaded));
    else if (change == QLatin1String("removed"))
        QVERIFY(QFile::remove(m_file));
    editOneField();
    findAction(m_window, QStringLiteral("&Save..."))->trigger();
    // None of these changes may raise any dialog.
    QCOMPARE(m_driver->seenDialogs(), QStringList());
    QVERIFY(!m_project->isModified());
    QVERIFY(contents(m_file).contains("retryTimes=\"1\""));
}

void UnsavedChangesTest::theRunsOwnSaveCountsAsTheWindows()
{
    QVERIFY(openExample());
    // runStop is watched before Run is triggered, so a quick stop is not missed; the wait allows
    // up to 60000 ms.
    QSignalSpy stopped(m_project.data(), &UIMDIWindow::runStop);
    findAction(m_window, QStringLiteral("Run"))->trigger();
    QVERIFY(stopped.wait(60000));
    // The run counted the build number up in the file.
    QVERIFY(contents(m_file).contains("name=\"BUILDNUMBER\" value=\"2\""));

    editOneField();
    // The run's own write of the file must not count as another writer, so this save asks nothing.
    findAction(m_window, QStringLiteral("&Save..."))->trigger();
    QCOMPARE(m_driver->seenDialogs(), QStringList());
    QVERIFY(contents(m_file).contains("retryTimes=\"1\""));
}

// A variable's edit dialog, OK, Save: the title loses its mark and closing
// asks nothing, also in a build of variables only (no chart to clear the
// mark). A value whose text was left as it was keeps its bytes in the file,
// also where they are no UTF-8 (a Latin-1 INI file's text read into it); a
// value edited is written as typed.
void UnsavedChangesTest::aVariableEditedInItsDialogIsSavedAsTyped_data()
{
    QTest::addColumn<bool>("withFlows");
    QTest::addColumn<QByteArray>("before");
    // A default QString is null, unlike an empty one, so null can stand for "leave the field
    // alone".
    QTest::addColumn<QString>("typedValue"); // null: the field left as it was
    QTest::addColumn<QString>("description"); // null: left as it was
    QTest::addColumn<QByteArray>("after");

    // These bytes are not valid UTF-8.
    const QByteArray latin1("caf\xe9 na\xefve");
    const QString kept;
    for (const bool withFlows : {true, false}) {
        const char* build = withFlows ? "flows" : "variables only";
        QTest::addRow("%s: not UTF-8, nothing changed", build) << withFlows << latin1 << kept << kept << latin1;
        QTest::addRow("%s: not UTF-8, description changed", build)
            << withFlows << latin1 << kept << QStringLiteral("from the INI file") << latin1;
        QTest::addRow("%s: not UTF-8, value edited", build) << withFlows << latin1 << QStringLiteral("café naïve")
                                                            << kept << QByteArray("caf\xc3\xa9 na\xc3\xafve");
        QTest::addRow("%s: ASCII, nothing changed", build)
            << withFlows << QByteArray("plain") << kept << kept << QByteArray("plain");
        QTest::addRow("%s: ASCII, value edited", build)
            << withFlows << QByteArray("plain") << QStringLiteral("edited") << kept << QByteArray("edited");
    }
    // Added only with flows; control characters and invalid bytes must come through unchanged.
    QTest::newRow("not UTF-8, control characters kept")
        << true << QByteArray("a\x01\tb\xff") << kept << QStringLiteral("d") << QByteArray("a\x01\tb\xff");
}

void UnsavedChangesTest::aVariableEditedInItsDialogIsSavedAsTyped()
{
    QFETCH(bool, withFlows);
    QFETCH(QByteArray, before);
    QFETCH(QString, typedValue);
    QFETCH(QString, description);
    QFETCH(QByteArray, after);

    m_file = exampleCopy();
    QVERIFY(!m_file.isEmpty());
    {
        // Builds the file in its own scope, so this document is gone before the window opens the
        // file.
        XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
        QCOMPARE(doc->loadXML(m_file.toStdString()), std::string());
        // The variable READ gets the raw bytes as its value and "old" as its description.
        doc->getVariableManager()->setGlobalVariable("READ", before.toStdString(), VAR_TYPE_USER, false, "old");
        QVERIFY(doc->saveXML(m_file.toStdString()));
    }
    if (!withFlows) {
        QByteArray text = contents(m_file);
        const qsizetype flows = text.indexOf("<flow ");
        QVERIFY(flows > 0);
        // sizeof includes the terminating NUL, so the minus one gives the tag's 7 characters; e.g.
        // flows at 100 and the last "</flow>" at 500 removes 500+7-100 = 407 bytes, through the
        // closing tag.
        text.remove(flows, text.lastIndexOf("</flow>") + qsizetype(sizeof("</flow>") - 1) - flows);
        QVERIFY(writeFile(m_file, text));
    }
    m_window = new UIMainWindow;
    m_window->resize(1600, 1000);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_project = m_window->open(m_file);
    QVERIFY(m_project);
    // A file stripped of flows must open with no chart views.
    QCOMPARE(tabs()->flowViews().isEmpty(), !withFlows);

    // The variables' tab, the variable's row, its dialog.
    for (QAction* action : tabs()->findChildren<QAction*>()) {
        if (action->text() == QLatin1String("Build Variables"))
            action->trigger();
    }
    UIValueView* values = tabs()->valueView();
    VarListView* table = nullptr;
    // The assignment inside the condition repeats the lookup on each poll, until the global
    // level's table is visible and lists READ.
    QTRY_VERIFY((table = values->findChild<QTabWidget*>()
                             ->widget(KVariableManager::GlobalLevel)
                             ->findChild<VarListView*>())
                && table->isVisible() && !table->findItems(QStringLiteral("READ"), Qt::MatchExactly, 0).isEmpty());
    table->setCurrentItem(table->findItems(QStringLiteral("READ"), Qt::MatchExactly, 0).constFirst());
    // Captures by reference; the dialog runs inside onEditVar() below, while these locals are
    // still live.
    m_driver->onNextModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<UIValueEditDlg*>(widget);
        QVERIFY(dialog);
        if (!typedValue.isNull()) {
            auto* field = dialog->findChild<UIAutoCompleteLineEdit*>();
            QVERIFY(field);
            field->setText(typedValue);
        }
        // A null description leaves the text edit as it was, so "old" must survive.
        if (!description.isNull())
            dialog->findChild<QTextEdit*>()->setPlainText(description);
        dialog->accept();
    });
    QVERIFY(values->onEditVar());
    QCOMPARE(m_driver->pendingHandlers(), 0);
    // The mark appears in both row kinds, with or without a chart.
    QVERIFY(m_project->windowTitle().endsWith(QLatin1Char('*')));

    findAction(m_window, QStringLiteral("&Save..."))->trigger();
    QVERIFY(!m_project->windowTitle().endsWith(QLatin1Char('*')));
    // A fresh document reads back what the save actually wrote.
    XPtr<KMultiFlowDoc> saved(new KMultiFlowDoc);
    QCOMPARE(saved->loadXML(m_file.toStdString()), std::string());
    VariableItem item;
    QVERIFY(saved->getVariableManager()->getGlobalVarialbes()->getItem("READ", item));
    QCOMPARE(QByteArray::fromStdString(item.value), after);
    // An untouched description must still read "old".
    QCOMPARE(QString::fromStdString(item.description), description.isNull() ? QStringLiteral("old") : description);
    // Bytes that are no UTF-8 are kept encoded in the file.
    if (QString::fromUtf8(after).toUtf8() != after)
        QVERIFY(contents(m_file).contains("value.b64=\"" + after.toBase64() + '"'));

    // The close question agrees with the title: nothing to save.
    QVERIFY(m_project->close());
    QCOMPARE(m_driver->seenDialogs().size(), 1);
}

TOLVANE_TEST_MAIN(UnsavedChangesTest)

#include "tst_unsavedchanges.moc"
