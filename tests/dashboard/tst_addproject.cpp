// The dialog that sets up a new project: the build file and what it tells,
// the Ok refusal, and the trigger list it edits.
#include "ProjectList.h"
#include "ProjectListFixtures.h"
#include "TriggerItemFile.h"
#include "TriggerItemTime.h"
#include "UIAddProject.h"
#include "UITriggerDialog.h"

#include "ModalDialogDriver.h"
#include "TestEnvironment.h"
#include "UIFileBrowser.h"

#include "TestMain.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>

using ListFixtures::rows;
using ListFixtures::writeBuildFile;
using ListFixtures::writeBytes;
using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// The name has non-ASCII bytes and double quotes, so saving and reloading the build file must
// carry UTF-8 and XML escaping through.
const QString ProjectName = QString::fromUtf8("N\xc3\xa4" "chtlich \"2\"");

// Joins each trigger's type name and description with '|', the same shape ListFixtures::rows gives
// for the dialog's tree, so the model and the view can be compared directly.
QStringList rows(const TriggerList& triggers)
{
    QStringList texts;
    for (const XPtr<TriggerItem>& trigger : triggers)
        texts << trigger->typeName() + QLatin1Char('|') + trigger->description();
    return texts;
}

// Answers the next trigger dialog: `edit` changes it, then it is accepted.
void answerTriggerDialog(ModalDialogDriver& driver, std::function<void(UITriggerDialog*)> edit, bool accept = true)
{
    // The lambda captures by value because it runs later, when the modal opens. A dialog that is
    // not a trigger dialog is closed without being edited.
    driver.onNextModal([=](QWidget* widget) {
        auto* dialog = qobject_cast<UITriggerDialog*>(widget);
        if (!dialog) {
            widget->close();
            return;
        }
        edit(dialog);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}

// A file trigger chosen in the dialog, its path typed.
void makeFileTrigger(UITriggerDialog* dialog, const QString& path)
{
    // Setting the type combo to TriggerItem::FileTrigger switches to the file page. The path is
    // typed with key clicks into the file browser's line edit.
    dialog->findChild<QComboBox*>(QStringLiteral("_triggerType"))->setCurrentIndex(TriggerItem::FileTrigger);
    QTest::keyClicks(dialog->findChild<UIFileBrowser*>()->findChild<QLineEdit*>(), path);
}

} // namespace

class AddProjectTest : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void browsingFillsNameAndLogFolder();
    void cancelledBrowseChangesNothing();
    void aFileWithoutANameClearsTheName();
    void filesChosenInTurn_data();
    void filesChosenInTurn();
    void okNeedsABuildFile_data();
    void okNeedsABuildFile();
    void cancelRejects();

    void addedTriggersAreListed();
    void editingReplacesTheTrigger();
    void cancelledEditLeavesTheTrigger();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void noCurrentRowDoesNothing_data();
    void noCurrentRowDoesNothing();

    void anAcceptedDialogMakesTheProject();

private:
    QString m_folder;
    QString m_buildFile;
    QString m_logFolder;
};

void AddProjectTest::init()
{
    // Runs before each test function and each data row, giving every one its own folder named
    // after the test, with a space and non-ASCII suffix in the path.
    m_folder = TestEnvironment::current()->makeScratchDirectory(
        QString::fromLatin1(QTest::currentTestFunction()) + QString::fromUtf8(" \xc3\xa4"));
    m_buildFile = m_folder + QStringLiteral("/main build.tvp");
    m_logFolder = m_folder + QStringLiteral("/logs");
    // Every test starts with a good build file that is named ProjectName and logs into
    // m_logFolder.
    QVERIFY(writeBuildFile(m_buildFile, ProjectName, m_logFolder));
}

void AddProjectTest::browsingFillsNameAndLogFolder()
{
    UIAddProject dialog;

    ModalDialogDriver driver;
    QString caption;
    QStringList filters;
    bool anyFile = false;
    bool native = true;
    // Records how the file dialog was set up, types m_buildFile into the name field and accepts.
    // Finding the child named "fileNameEdit" relies on the widget-based dialog, which the test
    // also checks through DontUseNativeDialog.
    driver.onNextModal([&](QWidget* widget) {
        auto* files = qobject_cast<QFileDialog*>(widget);
        if (!files) {
            widget->close();
            return;
        }
        caption = files->windowTitle();
        filters = files->nameFilters();
        anyFile = files->fileMode() == QFileDialog::AnyFile;
        native = !files->testOption(QFileDialog::DontUseNativeDialog);
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(m_buildFile);
        static_cast<QDialog*>(files)->accept();
    });
    dialog._fbBuildfile->click();

    // Any other dialog that appeared is listed here and joined into the failure message.
    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join('\n')));
    QCOMPARE(caption, QStringLiteral("Choose a build setting file"));
    QCOMPARE(filters, QStringList{QStringLiteral("Tolvane Build config file (*.tvp)")});
    QVERIFY(anyFile);
    QVERIFY(!native);
    QCOMPARE(dialog._ibBuildFile->text(), QDir::toNativeSeparators(m_buildFile));
    QCOMPARE(dialog._ibProjectName->text(), ProjectName);
    QCOMPARE(dialog.logDir(), m_logFolder);
}

void AddProjectTest::cancelledBrowseChangesNothing()
{
    UIAddProject dialog;
    dialog.setBuildFile(m_buildFile);
    dialog._ibProjectName->setText(QStringLiteral("Typed"));

    ModalDialogDriver driver;
    QString startedAt;
    // Closing the dialog, whatever its type, cancels the browse. Only its starting folder is
    // recorded, and the test expects it to be the current build file's folder.
    driver.onNextModal([&](QWidget* widget) {
        if (auto* files = qobject_cast<QFileDialog*>(widget))
            startedAt = files->directory().absolutePath();
        widget->close();
    });
    dialog._fbBuildfile->click();

    // Zero pending handlers shows that the file dialog really opened and was answered.
    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(startedAt, m_folder);
    QCOMPARE(dialog._ibBuildFile->text(), m_buildFile);
    QCOMPARE(dialog._ibProjectName->text(), QStringLiteral("Typed"));
    // Nothing is reloaded after a cancel, so the typed name and the old log folder survive.
    QCOMPARE(dialog.logDir(), m_logFolder);
}

// A file that loads says what its name is, also when it has none.
void AddProjectTest::aFileWithoutANameClearsTheName()
{
    const QString unnamed = m_folder + QStringLiteral("/unnamed.tvp");
    const QString otherLogs = m_folder + QStringLiteral("/other logs");
    // This file is saved with an empty project name but its own log folder.
    QVERIFY(writeBuildFile(unnamed, QString(), otherLogs));

    UIAddProject dialog;
    dialog.setBuildFile(m_buildFile);
    QCOMPARE(dialog._ibProjectName->text(), ProjectName);
    dialog.setBuildFile(unnamed);
    // The previous file's name is replaced by the empty one, not kept.
    QCOMPARE(dialog._ibProjectName->text(), QString());
    QCOMPARE(dialog.logDir(), otherLogs);
}

void AddProjectTest::filesChosenInTurn_data()
{
    // Each row gives the kind of chosen file, whether it loads, and the message Ok must show, with
    // %1 standing for the path. An empty message means Ok accepts.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("good") << "good" << true << "";
    QTest::newRow("missing") << "missing" << false << "The build file %1 does not exist";
    QTest::newRow("unreadable: a folder") << "folder" << false << "The build file %1 is a folder";
    QTest::newRow("unreadable: a path through a regular file")
        << "through file" << false << "The build file %1 does not exist";
    QTest::newRow("malformed: cut short") << "cut" << false << "";
    QTest::newRow("malformed: not a build file") << "text" << false << "";
}

// Each file chosen after a good one: what a file that does not load tells is
// nothing, so the name and log folder of the file before it go. Ok refuses
// a file that is not there; one that is there is accepted, named or not.
void AddProjectTest::filesChosenInTurn()
{
    QFETCH(QString, kind);
    QFETCH(bool, loads);
    QFETCH(QString, refusal);
    const QString otherLogs = m_folder + QStringLiteral("/other logs");
    QString chosen = m_folder + QStringLiteral("/chosen.tvp");
    QFile good(m_buildFile);
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    if (kind == QLatin1String("good")) {
        QVERIFY(writeBuildFile(chosen, QStringLiteral("Other"), otherLogs));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(chosen));
    } else if (kind == QLatin1String("through file")) {
        // A path below a regular file cannot exist, and Ok reports it as missing, not as a folder.
        chosen = m_buildFile + QStringLiteral("/chosen.tvp");
    } else if (kind == QLatin1String("cut")) {
        // Half of a good build file, so the XML stops partway through.
        QVERIFY(writeBytes(chosen, bytes.left(bytes.size() / 2)));
    } else if (kind == QLatin1String("text")) {
        QVERIFY(writeBytes(chosen, "PROJECTNAME=Other\n"));
    }

    UIAddProject dialog;
    dialog.setBuildFile(m_buildFile);
    QCOMPARE(dialog._ibProjectName->text(), ProjectName);
    QCOMPARE(dialog.logDir(), m_logFolder);
    // A typed name shows that a file that does not load clears even text the user typed.
    dialog._ibProjectName->setText(QStringLiteral("Typed"));

    dialog.setBuildFile(chosen);
    QCOMPARE(dialog._ibBuildFile->text(), chosen);
    QCOMPARE(dialog._ibProjectName->text(), loads ? QStringLiteral("Other") : QString());
    QCOMPARE(dialog.logDir(), loads ? otherLogs : QString());

    dialog.show();
    ModalDialogDriver driver;
    // Only a refusal raises a message box, so the driver is told to click its OK only then.
    if (!refusal.isEmpty())
        driver.clickButton(QStringLiteral("OK"));
    dialog._btnOK->click();
    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join('\n')));
    QCOMPARE(driver.pendingHandlers(), 0);
    // seenDialogs lists each box as "title / text". For example, the missing row gives "Input
    // Error / The build file <chosen> does not exist".
    const QStringList boxes = refusal.isEmpty()
        ? QStringList()
        : QStringList{QStringLiteral("Input Error / ") + refusal.arg(chosen)};
    QCOMPARE(driver.seenDialogs(), boxes);
    // A refusal keeps the dialog shown with a Rejected result; acceptance hides it with Accepted.
    QCOMPARE(dialog.isVisible(), !refusal.isEmpty());
    QCOMPARE(dialog.result(), refusal.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));

    // The good file chosen again tells its name again.
    if (!refusal.isEmpty()) {
        dialog.setBuildFile(m_buildFile);
        QCOMPARE(dialog._ibProjectName->text(), ProjectName);
        QCOMPARE(dialog.logDir(), m_logFolder);
    }
}

void AddProjectTest::okNeedsABuildFile_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    // Only the build file is required, so a file with an empty name is accepted.
    QTest::newRow("no build file") << false << "Named" << false;
    QTest::newRow("a file, no name") << true << "" << true;
    QTest::newRow("a file and a name") << true << "Named" << true;
}

void AddProjectTest::okNeedsABuildFile()
{
    QFETCH(bool, withFile);
    QFETCH(QString, name);
    QFETCH(bool, accepted);

    UIAddProject dialog;
    if (withFile)
        dialog.setBuildFile(m_buildFile);
    dialog._ibProjectName->setText(name);
    dialog.show();

    ModalDialogDriver driver;
    if (!accepted)
        driver.clickButton(QStringLiteral("OK"));
    dialog._btnOK->click();

    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join('\n')));
    QCOMPARE(driver.pendingHandlers(), 0);
    const QStringList boxes = accepted ? QStringList()
                                       : QStringList{QStringLiteral("Input Error / The build file should not be empty")};
    QCOMPARE(driver.seenDialogs(), boxes);
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
}

void AddProjectTest::cancelRejects()
{
    UIAddProject dialog;
    dialog.setBuildFile(m_buildFile);
    ModalDialogDriver driver;
    // The answer is queued before exec so that it handles the dialog itself once it goes modal.
    driver.clickButton(QStringLiteral("Cancel"));
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

void AddProjectTest::addedTriggersAreListed()
{
    UIAddProject dialog;
    ModalDialogDriver driver;
    answerTriggerDialog(driver, [](UITriggerDialog* trigger) {
        // The trigger dialog's default gives a daily time trigger, as the expected row shows; only
        // its time changes, to 06:00.
        trigger->findChild<QTimeEdit*>(QStringLiteral("_teBuildTime"))->setTime(QTime(6, 0));
    });
    dialog._tbAddTrigger->click();
    answerTriggerDialog(driver, [](UITriggerDialog* trigger) { makeFileTrigger(trigger, QStringLiteral("/go")); });
    dialog._tbAddTrigger->click();
    // A cancelled dialog adds nothing.
    answerTriggerDialog(driver, [](UITriggerDialog*) {}, false);
    dialog._tbAddTrigger->click();

    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join('\n')));
    QCOMPARE(driver.pendingHandlers(), 0);
    // The descriptions, double space included, are matched exactly, in the order the triggers were
    // added.
    const QStringList expected{QStringLiteral("Time Trigger|Triggered Daily, At Time: 06:00:00, Every 1  Days"),
                               QStringLiteral("File Trigger|If /go exists")};
    QCOMPARE(rows(dialog.triggers()), expected);
    QCOMPARE(rows(dialog._listTriggers), expected);
}

void AddProjectTest::editingReplacesTheTrigger()
{
    UIAddProject dialog;
    ModalDialogDriver driver;
    answerTriggerDialog(driver, [](UITriggerDialog*) {});
    dialog._tbAddTrigger->click();
    answerTriggerDialog(driver, [](UITriggerDialog* trigger) { makeFileTrigger(trigger, QStringLiteral("/go")); });
    dialog._tbAddTrigger->click();
    const XPtr<TriggerItem> first = dialog.triggers().at(0);

    // The edit button acts on the tree's current item, so that item is set first.
    dialog._listTriggers->setCurrentItem(dialog._listTriggers->topLevelItem(1));
    answerTriggerDialog(driver, [](UITriggerDialog* trigger) {
        // On an existing file trigger only the file-type combo changes, to FileModified; the path
        // /go stays.
        trigger->findChild<QComboBox*>(QStringLiteral("_cbTriggerType"))->setCurrentIndex(FileTriggerItem::FileModified);
    });
    dialog._tbEditTrigger->click();
    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(rows(dialog._listTriggers).at(1), QStringLiteral("File Trigger|If /go is modified"));
    QCOMPARE(rows(dialog.triggers()).at(1), QStringLiteral("File Trigger|If /go is modified"));

    // Edited into the other kind, the row holds the other kind.
    dialog._listTriggers->setCurrentItem(dialog._listTriggers->topLevelItem(0));
    answerTriggerDialog(driver, [](UITriggerDialog* trigger) { makeFileTrigger(trigger, QStringLiteral("/stop")); });
    dialog._tbEditTrigger->click();
    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(rows(dialog.triggers()),
             (QStringList{QStringLiteral("File Trigger|If /stop exists"),
                          QStringLiteral("File Trigger|If /go is modified")}));
    QCOMPARE(rows(dialog._listTriggers), rows(dialog.triggers()));
    // The object taken before the edit is still a time trigger, so the edit put a new object into
    // row 0 instead of changing the old one.
    QCOMPARE(first->typeId(), int(TriggerItem::TimeTrigger));
    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join('\n')));
}

void AddProjectTest::cancelledEditLeavesTheTrigger()
{
    UIAddProject dialog;
    ModalDialogDriver driver;
    answerTriggerDialog(driver, [](UITriggerDialog* trigger) {
        trigger->findChild<QTimeEdit*>(QStringLiteral("_teBuildTime"))->setTime(QTime(6, 0));
    });
    dialog._tbAddTrigger->click();
    const XPtr<TriggerItem> trigger = dialog.triggers().at(0);
    const QStringList before = rows(dialog.triggers());

    dialog._listTriggers->setCurrentItem(dialog._listTriggers->topLevelItem(0));
    answerTriggerDialog(
        driver,
        [](UITriggerDialog* edited) {
            // The time and schedule type change, but the dialog is rejected, so none of it may
            // reach the trigger.
            edited->findChild<QTimeEdit*>(QStringLiteral("_teBuildTime"))->setTime(QTime(7, 0));
            edited->findChild<QComboBox*>(QStringLiteral("_cbScheduleType"))->setCurrentIndex(2);
        },
        false);
    dialog._tbEditTrigger->click();

    QCOMPARE(driver.pendingHandlers(), 0);
    // The same object pointer means a cancelled edit neither replaces the trigger nor keeps a
    // copy.
    QVERIFY(dialog.triggers().at(0) == trigger);
    QCOMPARE(rows(dialog.triggers()), before);
    QCOMPARE(rows(dialog._listTriggers), before);
}

void AddProjectTest::deleteAsksFirst_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("left");
    const QString time = QStringLiteral("Time Trigger|Triggered Daily, At Time: 06:00:00, Every 1  Days");
    const QString file = QStringLiteral("File Trigger|If /go exists");
    QTest::newRow("no") << "No" << QStringList{time, file};
    QTest::newRow("yes") << "Yes" << QStringList{time};
}

void AddProjectTest::deleteAsksFirst()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, left);

    UIAddProject dialog;
    ModalDialogDriver driver;
    answerTriggerDialog(driver, [](UITriggerDialog* trigger) {
        trigger->findChild<QTimeEdit*>(QStringLiteral("_teBuildTime"))->setTime(QTime(6, 0));
    });
    dialog._tbAddTrigger->click();
    answerTriggerDialog(driver, [](UITriggerDialog* trigger) { makeFileTrigger(trigger, QStringLiteral("/go")); });
    dialog._tbAddTrigger->click();
    const XPtr<TriggerItem> kept = dialog.triggers().at(0);

    dialog._listTriggers->setCurrentItem(dialog._listTriggers->topLevelItem(1));
    QString question;
    // Clicks the button whose text, with '&' mnemonic markers removed, equals the row's answer. If
    // no button matches, the box is closed.
    driver.onNextModal([&](QWidget* widget) {
        question = Tolvane::Testing::ModalDialogDriver::describe(widget);
        for (QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
            if (button->text().remove(QLatin1Char('&')) == answer) {
                button->click();
                return;
            }
        }
        widget->close();
    });
    dialog._tbDeleteTrigger->click();

    QCOMPARE(driver.pendingHandlers(), 0);
    // The question names the selected trigger as its type, a colon, then its description.
    QCOMPARE(question, QStringLiteral("Delete trigger / Do you want to remove this trigger: File Trigger:If /go exists?"));
    QCOMPARE(rows(dialog.triggers()), left);
    QCOMPARE(rows(dialog._listTriggers), left);
    // With Yes or No, row 0 is the same object, so a delete removes only the selected row.
    QVERIFY(dialog.triggers().at(0) == kept);
    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join('\n')));
}

void AddProjectTest::noCurrentRowDoesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("edit") << "_tbEditTrigger";
    QTest::newRow("delete") << "_tbDeleteTrigger";
}

void AddProjectTest::noCurrentRowDoesNothing()
{
    QFETCH(QString, button);

    UIAddProject dialog;
    ModalDialogDriver driver;
    answerTriggerDialog(driver, [](UITriggerDialog*) {});
    dialog._tbAddTrigger->click();
    const QStringList before = rows(dialog.triggers());
    // The one dialog seen so far is the trigger dialog used to add the trigger.
    QCOMPARE(driver.seenDialogs().size(), 1);

    // With no current item, edit and delete must open no dialog and change no row.
    dialog._listTriggers->setCurrentItem(nullptr);
    dialog.findChild<QToolButton*>(button)->click();
    // Give a wrongly opened dialog time to show up.
    QTest::qWait(100);
    QCOMPARE(driver.seenDialogs().size(), 1);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    QCOMPARE(rows(dialog.triggers()), before);
    QCOMPARE(rows(dialog._listTriggers), before);
}

// What the window takes from an accepted dialog makes the project.
void AddProjectTest::anAcceptedDialogMakesTheProject()
{
    UIAddProject dialog;
    dialog.setBuildFile(m_buildFile);
    // Unchecked, so the test can see the schedule flag carried into the project as disabled.
    dialog._enableSchedule->setChecked(false);
    ModalDialogDriver driver;
    answerTriggerDialog(driver, [](UITriggerDialog* trigger) { makeFileTrigger(trigger, QStringLiteral("/go")); });
    dialog._tbAddTrigger->click();
    // exec blocks, so Ok is clicked from the modal handler once the add dialog itself is shown.
    driver.onNextModal([](QWidget* widget) {
        if (auto* add = qobject_cast<UIAddProject*>(widget))
            add->_btnOK->click();
        else
            widget->close();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));

    ProjectList list(m_folder + QStringLiteral("/projects.list"));
    // Builds the project from the same dialog fields the window reads: the build file text, the
    // name text, the log folder, the triggers and the schedule checkbox.
    DashboardProject* project = list.addProject(dialog._ibBuildFile->text(), dialog._ibProjectName->text(),
                                                dialog.logDir(), dialog.triggers(),
                                                dialog._enableSchedule->isChecked());
    QCOMPARE(project->buildFile(), m_buildFile);
    QCOMPARE(project->projectName(), ProjectName);
    QCOMPARE(project->logDir(), m_logFolder);
    QVERIFY(!project->isEnabled());
    QCOMPARE(rows(project->triggers()), QStringList{QStringLiteral("File Trigger|If /go exists")});
    // The project holds the dialog's own trigger object.
    QVERIFY(project->triggers().at(0) == dialog.triggers().at(0));
}

TOLVANE_TEST_MAIN(AddProjectTest)
#include "tst_addproject.moc"
