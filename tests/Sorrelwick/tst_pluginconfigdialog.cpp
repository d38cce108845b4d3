/*
 * Tests the node configuration dialog, UIPluginConfig: its form's texts and settings, loading a
 * PluginConfig's general fields and writing them back, picking a fail condition, showing help,
 * sizing, the required-parameters question, and running a node through a Bramble runner. Helpers
 * in the anonymous namespace build the configurations (a node without a form, a shell command node
 * whose form file is written to disk, and a built-in Edit Variable node) and documents that log
 * into a scratch folder. Parts finds the dialog's widgets by object name, and RunWatch counts the
 * runner's finished signal. Each test gets a new watchdog driver in init, and cleanup fails the
 * test if any box appeared that nothing expected. Tests that expect boxes add their own driver
 * with onNextModal handlers and then check its pending, unexpected and seen lists.
 */
#include "UIPluginConfig.h"

#include "ModalDialogDriver.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "Bramble.h"
#include "BuiltinLibrary.h"
#include "IConfigItem.h"
#include "KLogListView.h"
#include "KMultiFlowDoc.h"
#include "KPlugin.h"
#include "KVariableManager.h"
#include "PluginConfig.h"
#include "ReturnValue.h"
#include "UIConditionEditDlg.h"
#include "XMLWriter.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// Title and text of the question asked when required fields are empty. Tests compare seenDialogs
// entries against title, " / " and text joined in that order.
const QString RequireTitle = QStringLiteral("Require some parameters");
const QString RequireText = QStringLiteral("Some parameters(the yellow fields) are required parameter\r\n"
                                           "do you want to ignore these required parameters?");
// Title and text of the warning shown when Run is pressed while the runner is still executing
// other work.
const QString BusyTitle = QStringLiteral("Start Execution");
const QString BusyText = QStringLiteral("Can not start execution, because current work is still executing.");

// Tests pass a name made from their own tag or row value, so that no two rows ask for the same
// directory name.
QString scratch(const QString& name)
{
    return TestEnvironment::current()->makeScratchDirectory(name);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // QVERIFY in a void helper records the failure and returns from this helper only. The calling
    // test then goes on without the file.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A node of the Compilers group whose form file does not exist: the dialog
// shows the general tab and an empty parameter tab.
XPtr<PluginConfig> formlessNode(const QString& folder)
{
    XPtr<PluginConfig> config(new PluginConfig);
    config->setGroup("Compilers");
    config->setName("compile");
    config->setType("command");
    config->setExecutor("sh");
    // The form path names a file that is never written, so the dialog builds no parameter form for
    // this node. captionAndTitle checks that its parameter tab then has no scroll area.
    config->setPluginConfigFile((folder + "/no such form.xml").toStdString());
    return config;
}

// Attributes are stored as strings. relatedParameter holds the command-line switch, ParaSeperator
// holds the separator between switch and value, and required is "TRUE" or "FALSE".
XPtr<IConfigItem> lineEditItem(const std::string& name, const std::string& commandSwitch, const char* separator,
                               bool required)
{
    XPtr<IConfigItem> item = IConfigItem::create("LineEdit");
    item->setType(IConfigItem::NormalItem);
    item->setAttribute("name", name);
    item->setAttribute("ParameterEnabled", "TRUE");
    item->setAttribute("relatedParameter", commandSwitch);
    item->setAttribute("ParaSeperator", separator);
    item->setAttribute("required", required ? "TRUE" : "FALSE");
    return item;
}

// A generic command like the shipped "Run Command": sh -c with the one
// required line of script, handed over as one argument unchanged.
XPtr<PluginConfig> commandConfig(const std::string& name, const std::string& script)
{
    XPtr<PluginConfig> config(new PluginConfig);
    config->setUUID("{6b0d7f1e-93c4-4d2a-9a51-0c7d2f6e4b11}");
    config->setGroup("General");
    config->setName(name);
    config->setType("command");
    config->setExecutor("sh");
    config->setFixedParas("-c");
    // The item is required, so an empty script leaves a required field blank. The question tests
    // depend on this by passing an empty script.
    XPtr<IConfigItem> command = lineEditItem("command", "", PluginConfig::SeparatorNone, true);
    command->setValue(script);
    config->addParaConfigItem(command);
    return config;
}

// The node of such a command whose form file is written from the plugin's
// configuration into the folder; the node holds `script`.
XPtr<PluginConfig> commandNodeWithForm(const QString& folder, const std::string& script)
{
    // The plugin is built with an empty script, so the form file written from it holds no script.
    // Only the cloned node gets the caller's value.
    const XPtr<PluginConfig> plugin = commandConfig("Run Command", "");
    const QString form = folder + "/Run Command.xml";
    {
        // The stream lives in its own block so that it is closed, and the file complete, before
        // the dialog reads the form.
        XMLWriter::FileOutputStream stream(form);
        if (!stream.open(QIODevice::WriteOnly | QIODevice::Text))
            qFatal("cannot write %s", qPrintable(form));
        XMLWriter::Output output(stream);
        plugin->writeUIFile(output);
    }
    // The clone keeps the plugin's settings and item list. The two lines after it point it at the
    // written form and then set its own command value.
    XPtr<PluginConfig> node = plugin->clone();
    node->setPluginConfigFile(form.toStdString());
    node->getParaConfigItems().front()->setValue(script);
    return node;
}

// A built-in node made in code: Edit Variable sets NAME to VALUE and logs it.
XPtr<PluginConfig> editVariableNode(const QString& folder, const std::string& name, const std::string& value)
{
    // The node has type "buildin" and names its executor "Edit Variable", so it runs without an
    // external process. Its form path also names no existing file.
    XPtr<PluginConfig> config(new PluginConfig);
    config->setGroup("Control and Variables");
    config->setName("Edit Variable");
    config->setType("buildin");
    config->setExecutor("Edit Variable");
    config->setPluginConfigFile((folder + "/no such form.xml").toStdString());
    // The name goes after -n and the value after -r, each joined to its switch by a space. Only
    // the name is required.
    XPtr<IConfigItem> n = lineEditItem("name", "-n", PluginConfig::SeparatorSpace, true);
    n->setValue(name);
    config->addParaConfigItem(n);
    XPtr<IConfigItem> v = lineEditItem("value", "-r", PluginConfig::SeparatorSpace, false);
    v->setValue(value);
    config->addParaConfigItem(v);
    return config;
}

// A document whose run writes its detailed log into the folder.
XPtr<KMultiFlowDoc> newDocument(const QString& folder)
{
    // PROJECTNAME is what runCommandNode expects $PROJECTNAME to expand to. BUILDLOGFILENAME sends
    // the run's detailed log to build.log in the folder, which the tests then read.
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    doc->getVariableManager()->setGlobalVariable("PROJECTNAME", "Dialog Test");
    doc->getVariableManager()->setGlobalVariable("BUILDLOGFILENAME", (folder + "/build.log").toStdString());
    return doc;
}

QString readText(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty string. Log checks then simply fail, and the
    // QTRY poll in busyRunnerRefusesTheNode keeps retrying until the file exists.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Matches the whole text, including the & mnemonic marker, and returns the first match in
// findChildren order. Many callers dereference the result directly, so their button text must
// exist.
QPushButton* buttonWithText(const QWidget& dialog, const QString& text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The dialog's widgets, by the form's object names.
struct Parts
{
    // findChild yields nullptr for any name the dialog lacks. Only complete() checks all of them;
    // tests that skip it dereference single members directly.
    explicit Parts(const QWidget& dialog)
        : tabs(dialog.findChild<QTabWidget*>("_mainTab"))
        , nodeName(dialog.findChild<QLineEdit*>("_nodeName"))
        , comments(dialog.findChild<QTextEdit*>("_comments"))
        , failCondition(dialog.findChild<QLineEdit*>("_failCondition"))
        , setFailCondition(dialog.findChild<QPushButton*>("_setFailCondition"))
        , pause(dialog.findChild<QSpinBox*>("_pauseAfterRun"))
        , retryTimes(dialog.findChild<QSpinBox*>("_retryTimes"))
        , retryPause(dialog.findChild<QSpinBox*>("_retryPause"))
        , logToFile(dialog.findChild<QRadioButton*>("_logToFile"))
        , logToVar(dialog.findChild<QRadioButton*>("_logToVar"))
        , noLog(dialog.findChild<QRadioButton*>("_noLog"))
        , varlist(dialog.findChild<QComboBox*>("_varlist"))
        , help(dialog.findChild<QTextBrowser*>("_help"))
        , paraTab(dialog.findChild<QWidget*>("_parameterTab"))
    {
    }

    bool complete() const
    {
        return tabs && nodeName && comments && failCondition && setFailCondition && pause && retryTimes
            && retryPause && logToFile && logToVar && noLog && varlist && help && paraTab;
    }

    // The line edits of the parameter form.
    QList<QLineEdit*> fieldEdits() const
    {
        // The parameter form sits in a QScrollArea on the parameter tab. With no form file there
        // is no scroll area, and the result is an empty list.
        auto* area = paraTab->findChild<QScrollArea*>();
        return area && area->widget() ? area->widget()->findChildren<QLineEdit*>() : QList<QLineEdit*>();
    }

    QTabWidget* tabs;
    QLineEdit* nodeName;
    QTextEdit* comments;
    QLineEdit* failCondition;
    QPushButton* setFailCondition;
    QSpinBox* pause;
    QSpinBox* retryTimes;
    QSpinBox* retryPause;
    QRadioButton* logToFile;
    QRadioButton* logToVar;
    QRadioButton* noLog;
    QComboBox* varlist;
    QTextBrowser* help;
    QWidget* paraTab;
};

// The runner's own record of a finished run.
struct RunWatch
{
    // The spy is attached when the watch is made, so a finished signal sent before waitForEnd is
    // still counted.
    explicit RunWatch(Bramble& runner)
        : finished(&runner, &Bramble::finished)
    {
    }
    // A signal already caught returns true at once. Otherwise it waits up to timeoutMs (60000 by
    // default) and returns whether finished arrived in that time.
    bool waitForEnd(int timeoutMs = 60000) { return finished.count() > 0 || finished.wait(timeoutMs); }
    QSignalSpy finished;
};

} // namespace

class PluginConfigDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formTexts_data();
    void formTexts();
    void formSettings();
    void buttons_data();
    void buttons();
    void cancelWritesNothing();
    void generalFieldsLoaded_data();
    void generalFieldsLoaded();
    void generalFieldsSaved();
    void logToVariableUncheckedWritesEmptyName();
    void captionAndTitle_data();
    void captionAndTitle();
    void failConditionShown_data();
    void failConditionShown();
    void failConditionSetThroughConditionDialog_data();
    void failConditionSetThroughConditionDialog();
    void help_data();
    void help();
    void shortDialogIsWidenedToSixteenByNine_data();
    void shortDialogIsWidenedToSixteenByNine();
    void requiredParametersQuestion_data();
    void requiredParametersQuestion();
    void requiredParametersNonModalAsksNothing();
    void runCommandNode();
    void runBuiltinNode();
    void busyRunnerRefusesTheNode();
    void runAfterCancelToQuestionStillRuns();
    void runWithoutRunnerOnlySaves();

private:
    // Answers nothing: a box that no test expects is closed and fails the
    // test instead of hanging it. Tests that expect boxes answer them with
    // drivers of their own.
    std::unique_ptr<ModalDialogDriver> m_watchdog;
};

void PluginConfigDialogTest::initTestCase()
{
    std::string error;
    // Runs once before any test in the class. If loading fails, the error text filled in by the
    // call becomes the failure message.
    QVERIFY2(loadBuiltinLibrary(&error), error.c_str());
}

void PluginConfigDialogTest::init()
{
    // A new driver per test, so an unexpected box is charged to the test that raised it.
    m_watchdog = std::make_unique<ModalDialogDriver>();
}

void PluginConfigDialogTest::cleanup()
{
    // If this comparison fails, QCOMPARE returns before the reset. The next init's assignment then
    // replaces the old driver.
    QCOMPARE(m_watchdog->unexpectedDialogs(), QStringList());
    m_watchdog.reset();
}

// The form's texts are the system's own, misspellings included.
void PluginConfigDialogTest::formTexts_data()
{
    // Each row gives an object name from the form and the text it must show.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");
    QTest::newRow("label") << "label" << "Node Name";
    QTest::newRow("label_2") << "label_2" << "Comments";
    QTest::newRow("groupBox") << "groupBox" << "Rumtime Options";
    QTest::newRow("label_7") << "label_7" << "Fail condition";
    QTest::newRow("_setFailCondition") << "_setFailCondition" << "Set Fail Condition...";
    QTest::newRow("label_4") << "label_4" << "Pause after run(seconds)";
    QTest::newRow("label_5") << "label_5" << "Retry times";
    QTest::newRow("label_6") << "label_6" << "Retry pause(seconds)";
    QTest::newRow("groupBox_2") << "groupBox_2" << "Log Options";
    QTest::newRow("_logToFile") << "_logToFile" << "Log to normal log file(default)";
    QTest::newRow("_logToVar") << "_logToVar" << "Log to variable     ";
    QTest::newRow("_noLog") << "_noLog" << "No log for this node";
}

void PluginConfigDialogTest::formTexts()
{
    QFETCH(QString, object);
    QFETCH(QString, text);

    // setupUi runs on a plain widget, so the form's own values are tested without any of the
    // dialog's changes.
    Ui::UIPluginConfigBase form;
    QWidget widget;
    form.setupUi(&widget);
    QObject* found = widget.findChild<QObject*>(object);
    QVERIFY(found);
    // A group box shows its caption through title(). Labels, buttons and radio buttons expose
    // theirs as the "text" property.
    if (auto* box = qobject_cast<QGroupBox*>(found))
        QCOMPARE(box->title(), text);
    else
        QCOMPARE(found->property("text").toString(), text);
}

void PluginConfigDialogTest::formSettings()
{
    Ui::UIPluginConfigBase form;
    QWidget widget;
    form.setupUi(&widget);
    QCOMPARE(widget.windowTitle(), QString("Form"));
    QCOMPARE(widget.size(), QSize(415, 522));
    QCOMPARE(form._mainTab->tabPosition(), QTabWidget::East);
    QCOMPARE(form._mainTab->tabShape(), QTabWidget::Triangular);
    QCOMPARE(form._mainTab->count(), 3);
    QCOMPARE(form._mainTab->widget(0), form._generalTab);
    QCOMPARE(form._mainTab->widget(1), form._parameterTab);
    QCOMPARE(form._mainTab->tabText(1), QString("Node Parameters"));
    QCOMPARE(form._mainTab->widget(2), form._helpTab);
    // The bare form opens on the help tab. The buttons test shows the dialog itself switches to
    // the parameter tab, index 1.
    QCOMPARE(form._mainTab->currentIndex(), 2);
    for (QSpinBox* spin : {form._pauseAfterRun, form._retryTimes, form._retryPause}) {
        QCOMPARE(spin->minimum(), 0);
        QCOMPARE(spin->maximum(), 99);
        QCOMPARE(spin->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
    QVERIFY(form._failCondition->isReadOnly());
    QVERIFY(form._varlist->isEditable());
    QVERIFY(!form._comments->acceptRichText());
    QCOMPARE(form._help->autoFormatting(), QTextEdit::AutoAll);
    const QPalette palette = form.label_7->palette();
    QCOMPARE(palette.color(QPalette::Active, QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::WindowText), QColor(118, 116, 108));

    // Keyboard focus walks the general tab top to bottom.
    const QList<QWidget*> order{form._nodeName, form._comments, form._failCondition, form._setFailCondition,
                                form._pauseAfterRun, form._retryTimes, form._retryPause, form._logToFile,
                                form._logToVar, form._varlist, form._noLog};
    // Widgets that take no focus are skipped. A step also passes if it lands on an ancestor of the
    // expected widget, or on a child of the current one, as happens when a widget has focusable
    // parts of its own.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        while (next && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QVERIFY(next);
        QVERIFY2(next == order[i + 1] || next->isAncestorOf(order[i + 1]) || order[i]->isAncestorOf(next),
                 qPrintable(order[i]->objectName()));
    }
}

void PluginConfigDialogTest::buttons_data()
{
    // The OK button is "O&K" when modal and "S&ave" otherwise. A non-modal dialog hides Cancel,
    // and its result stays Rejected (0) after OK because it never accepts.
    QTest::addColumn<bool>("modal");
    QTest::addColumn<QString>("okText");
    QTest::addColumn<bool>("cancelShown");
    QTest::addColumn<int>("resultAfterOk");
    QTest::newRow("modal") << true << "O&K" << true << int(QDialog::Accepted);
    QTest::newRow("non-modal") << false << "S&ave" << false << int(QDialog::Rejected);
}

void PluginConfigDialogTest::buttons()
{
    QFETCH(bool, modal);
    QFETCH(QString, okText);
    QFETCH(bool, cancelShown);
    QFETCH(int, resultAfterOk);

    // The bool argument gives "buttons1" or "buttons0", so the two rows use different folders.
    const QString folder = scratch(QStringLiteral("buttons%1").arg(modal));
    // No document, runner, variable manager or plugin is given, and no help file. Only the node
    // and the modal flag matter here.
    UIPluginConfig dialog(XPtr<KMultiFlowDoc>(), nullptr, nullptr, XPtr<KPlugin>(), formlessNode(folder), QPixmap(),
                          QString(), modal, nullptr);
    // The modal one stays hidden, so that it blocks no other window; clicks
    // reach a hidden dialog the same way.
    if (!modal) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
    QCOMPARE(dialog.isModal(), modal);

    QPushButton* run = buttonWithText(dialog, "R&un");
    QPushButton* ok = buttonWithText(dialog, okText);
    QPushButton* cancel = buttonWithText(dialog, "C&ancel");
    QVERIFY(run && ok && cancel);
    QVERIFY(ok->isDefault());
    QCOMPARE(!cancel->isHidden(), cancelShown);
    QVERIFY(!run->isHidden());
    // The dialog opens on the parameter tab, not the help tab the bare form selects.
    QCOMPARE(Parts(dialog).tabs->currentIndex(), 1);

    QSignalSpy saved(&dialog, &UIPluginConfig::saved);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    ok->click();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(dialog.result(), resultAfterOk);
    QCOMPARE(accepted.count(), modal ? 1 : 0);
    if (!modal) {
        // Save and Run of a side pane never close it; Cancel is not connected.
        run->click();
        cancel->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(saved.count(), 2);
    }
}

void PluginConfigDialogTest::cancelWritesNothing()
{
    const QString folder = scratch("cancel");
    XPtr<PluginConfig> config = formlessNode(folder);
    config->setDisplayName("Before");
    UIPluginConfig dialog(XPtr<KMultiFlowDoc>(), nullptr, nullptr, XPtr<KPlugin>(), config, QPixmap(), QString(),
                          true, nullptr);
    QSignalSpy saved(&dialog, &UIPluginConfig::saved);
    // The name is changed in the field only. Cancel must leave the configuration's "Before" in
    // place and send no saved signal.
    Parts(dialog).nodeName->setText("After");
    buttonWithText(dialog, "C&ancel")->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(saved.count(), 0);
    QCOMPARE(config->getDisplayName(), std::string("Before"));
}

// The configuration shown, and written back unchanged by the next save
// (except where the spin boxes' range clamps it).
void PluginConfigDialogTest::generalFieldsLoaded_data()
{
    // The value columns are what the configuration holds; the shown columns are what the spin
    // boxes show and what the save writes back. currentVariable is the combo index expected to be
    // selected.
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("noLog");
    QTest::addColumn<bool>("logToVar");
    QTest::addColumn<QString>("logToVarName");
    QTest::addColumn<uint>("pause");
    QTest::addColumn<uint>("retryTimes");
    QTest::addColumn<uint>("retryPause");
    QTest::addColumn<QStringList>("globals");
    QTest::addColumn<int>("shownPause");
    QTest::addColumn<int>("shownRetryTimes");
    QTest::addColumn<int>("shownRetryPause");
    QTest::addColumn<int>("currentVariable");

    const QStringList globals{"ALPHA", "BETA", "OUTPUT"};
    QTest::newRow("log to file") << "Build it" << "one\ntwo" << false << false << "" << 1u << 2u << 3u << globals
                                 << 1 << 2 << 3 << 0;
    QTest::newRow("no log") << "Quiet" << "" << true << false << "" << 0u << 0u << 0u << globals << 0 << 0 << 0 << 0;
    QTest::newRow("log to a global") << "To var" << "" << false << true << "OUTPUT" << 5u << 6u << 7u << globals << 5
                                     << 6 << 7 << 2;
    // Not among the globals: shown as typed text, saved as it was.
    QTest::newRow("log to an unknown variable") << "Unknown" << "" << false << true << "NOT_GLOBAL" << 0u << 0u << 0u
                                                << globals << 0 << 0 << 0 << 0;
    // The combo lists the globals in the order given. Index 1 picks ÄUSGABE, and the UTF-8
    // conversions below let these names pass through std::string unchanged.
    QTest::newRow("non-ASCII") << "Übersetzen ≥ 2 €" << "Größe\nℕ" << false << true << "ÄUSGABE" << 0u << 0u << 0u
                               << QStringList{"B", "ÄUSGABE"} << 0 << 0 << 0 << 1;
    // The spin boxes stop at 99, so 100 and 250 are shown and saved as 99. A retry pause of 99
    // stays 99.
    QTest::newRow("above 99") << "Long" << "" << false << false << "" << 100u << 250u << 99u << globals << 99 << 99
                              << 99 << 0;
    // 4294967295 and 2147483648 are larger than an int can hold. Both are still shown and saved as
    // 99, and the zero pause stays 0.
    QTest::newRow("above int") << "Huge" << "" << false << false << "" << 4294967295u << 2147483648u << 0u
                               << globals << 99 << 99 << 0 << 0;
}

void PluginConfigDialogTest::generalFieldsLoaded()
{
    QFETCH(QString, displayName);
    QFETCH(QString, comment);
    QFETCH(bool, noLog);
    QFETCH(bool, logToVar);
    QFETCH(QString, logToVarName);
    QFETCH(uint, pause);
    QFETCH(uint, retryTimes);
    QFETCH(uint, retryPause);
    QFETCH(QStringList, globals);
    QFETCH(int, shownPause);
    QFETCH(int, shownRetryTimes);
    QFETCH(int, shownRetryPause);
    QFETCH(int, currentVariable);

    // Spaces are removed from the data tag, so "log to file" gives "generallogtofile".
    const QString folder = scratch(QStringLiteral("general%1").arg(QTest::currentDataTag()).remove(' '));
    XPtr<PluginConfig> config = formlessNode(folder);
    config->setDisplayName(displayName.toUtf8().toStdString());
    config->setComment(comment.toUtf8().toStdString());
    config->setNoLog(noLog);
    config->setLogtoVar(logToVar);
    config->setLogtoVarName(logToVarName.toUtf8().toStdString());
    config->setPauseAfterRun(pause);
    config->setRetryTimes(retryTimes);
    config->setRetryPause(retryPause);
    // Only this manager feeds the variable combo. It is passed as the dialog's third argument, and
    // every row's names are set as globals with a dummy value.
    KVariableManager variables;
    for (const QString& name : globals)
        variables.setGlobalVariable(name.toUtf8().toStdString(), "value");

    UIPluginConfig dialog(XPtr<KMultiFlowDoc>(), nullptr, &variables, XPtr<KPlugin>(), config, QPixmap(), QString(),
                          true, nullptr);
    Parts parts(dialog);
    QVERIFY(parts.complete());
    QCOMPARE(parts.nodeName->text(), displayName);
    QCOMPARE(parts.comments->toPlainText(), comment);
    QCOMPARE(parts.noLog->isChecked(), noLog);
    QCOMPARE(parts.logToVar->isChecked(), logToVar);
    QCOMPARE(parts.logToFile->isChecked(), !noLog && !logToVar);
    QCOMPARE(parts.varlist->isEnabled(), logToVar);
    QStringList listed;
    for (int i = 0; i < parts.varlist->count(); ++i)
        listed << parts.varlist->itemText(i);
    QCOMPARE(listed, globals);
    QCOMPARE(parts.varlist->currentIndex(), currentVariable);
    // currentText is checked only in the log-to-variable rows. In the others the combo is disabled
    // and its text is not compared.
    if (logToVar)
        QCOMPARE(parts.varlist->currentText(), logToVarName);
    QCOMPARE(parts.pause->value(), shownPause);
    QCOMPARE(parts.retryTimes->value(), shownRetryTimes);
    QCOMPARE(parts.retryPause->value(), shownRetryPause);

    // Set just before the save, so the check after it shows that saving clears the flag.
    config->setAllDefault(true);
    QSignalSpy saved(&dialog, &UIPluginConfig::saved);
    buttonWithText(dialog, "O&K")->click();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!config->getAllDefault());
    QCOMPARE(QString::fromStdString(config->getDisplayName()), displayName);
    QCOMPARE(QString::fromStdString(config->getComment()), comment);
    QCOMPARE(config->getNoLog(), noLog);
    QCOMPARE(config->getLogtoVar(), logToVar);
    QCOMPARE(QString::fromStdString(config->getLogtoVarName()), logToVarName);
    // The saved value is what the spin box showed, so clamped rows store 99 rather than the value
    // first loaded.
    QCOMPARE(config->getPauseAfterRun(), uint(shownPause));
    QCOMPARE(config->getRetryTimes(), uint(shownRetryTimes));
    QCOMPARE(config->getRetryPause(), uint(shownRetryPause));
}

void PluginConfigDialogTest::generalFieldsSaved()
{
    const QString folder = scratch("saved");
    XPtr<PluginConfig> config = formlessNode(folder);
    KVariableManager variables;
    variables.setGlobalVariable("ALPHA", "a");
    variables.setGlobalVariable("LOGTEXT", "b");
    UIPluginConfig dialog(XPtr<KMultiFlowDoc>(), nullptr, &variables, XPtr<KPlugin>(), config, QPixmap(), QString(),
                          false, nullptr);
    Parts parts(dialog);
    QVERIFY(parts.complete());
    QVERIFY(parts.logToFile->isChecked());
    QVERIFY(!parts.varlist->isEnabled());

    parts.nodeName->setText("Übersetzen");
    parts.comments->setPlainText("Zeile 1\nZeile 2");
    parts.pause->setValue(4);
    parts.retryTimes->setValue(3);
    parts.retryPause->setValue(2);
    parts.logToVar->click();
    QVERIFY(parts.varlist->isEnabled());
    // The globals are ALPHA then LOGTEXT, so index 1 selects LOGTEXT, the name checked after the
    // save.
    parts.varlist->setCurrentIndex(1);

    QSignalSpy saved(&dialog, &UIPluginConfig::saved);
    buttonWithText(dialog, "S&ave")->click();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(config->getDisplayName(), std::string("Übersetzen"));
    QCOMPARE(config->getComment(), std::string("Zeile 1\nZeile 2"));
    QCOMPARE(config->getPauseAfterRun(), 4u);
    QCOMPARE(config->getRetryTimes(), 3u);
    QCOMPARE(config->getRetryPause(), 2u);
    QVERIFY(config->getLogtoVar());
    QVERIFY(!config->getNoLog());
    QCOMPARE(config->getLogtoVarName(), std::string("LOGTEXT"));

    // Switching to no log disables the combo. The next save stores no-log and clears
    // log-to-variable.
    parts.noLog->click();
    QVERIFY(!parts.varlist->isEnabled());
    buttonWithText(dialog, "S&ave")->click();
    QVERIFY(config->getNoLog());
    QVERIFY(!config->getLogtoVar());
}

void PluginConfigDialogTest::logToVariableUncheckedWritesEmptyName()
{
    const QString folder = scratch("unchecked");
    XPtr<PluginConfig> config = formlessNode(folder);
    config->setLogtoVar(true);
    config->setLogtoVarName("OUTPUT");
    KVariableManager variables;
    variables.setGlobalVariable("OUTPUT", "");
    UIPluginConfig dialog(XPtr<KMultiFlowDoc>(), nullptr, &variables, XPtr<KPlugin>(), config, QPixmap(), QString(),
                          true, nullptr);
    Parts parts(dialog);
    // Only the radio choice changes. The combo keeps showing OUTPUT, but saving with
    // log-to-variable off writes an empty name.
    parts.logToFile->click();
    QCOMPARE(parts.varlist->currentText(), QString("OUTPUT")); // still shown
    buttonWithText(dialog, "O&K")->click();
    QVERIFY(!config->getLogtoVar());
    QCOMPARE(config->getLogtoVarName(), std::string());
}

void PluginConfigDialogTest::captionAndTitle_data()
{
    // The tab text is the group, the node's name ("compile" from formlessNode) and "Parameters".
    // With an empty group the group and its space are left out. The title is the display name, or
    // the name when that is empty.
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("tabText");
    QTest::addColumn<QString>("title");
    QTest::newRow("group and name") << "Compilers" << "Build the library" << "Compilers compile Parameters"
                                    << "Build the library";
    QTest::newRow("no group") << "" << "" << "compile Parameters" << "compile";
    QTest::newRow("non-ASCII") << "Übersetzer" << "Größe" << "Übersetzer compile Parameters" << "Größe";
}

void PluginConfigDialogTest::captionAndTitle()
{
    QFETCH(QString, group);
    QFETCH(QString, displayName);
    QFETCH(QString, tabText);
    QFETCH(QString, title);

    XPtr<PluginConfig> config = formlessNode(scratch(QStringLiteral("caption%1").arg(QTest::currentDataTag()).remove(' ')));
    config->setGroup(group.toUtf8().toStdString());
    config->setDisplayName(displayName.toUtf8().toStdString());
    // A filled 16×16 pixmap, so the dialog's window icon cannot be null.
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    UIPluginConfig dialog(XPtr<KMultiFlowDoc>(), nullptr, nullptr, XPtr<KPlugin>(), config, icon, QString(), true,
                          nullptr);
    Parts parts(dialog);
    QCOMPARE(parts.tabs->tabText(0), QString("General"));
    QCOMPARE(parts.tabs->tabText(1), tabText);
    QCOMPARE(parts.tabs->tabText(2), QString("Help"));
    QCOMPARE(dialog.windowTitle(), title);
    QVERIFY(!dialog.windowIcon().isNull());

    // Without a form the tab holds only the line and the note.
    QVERIFY(!parts.paraTab->findChild<QScrollArea*>());
    auto* note = parts.paraTab->findChild<QLabel*>();
    QVERIFY(note);
    QCOMPARE(note->text(), QString("*Note: The Yellow fields are required parameters"));
    QCOMPARE(note->font().family(), QString("Arial"));
    QCOMPARE(note->font().pointSize(), 8);
    QCOMPARE(note->font().weight(), QFont::Bold);
}

void PluginConfigDialogTest::failConditionShown_data()
{
    // An empty condition is shown as the ignore text. A condition equal to a named one is shown as
    // "NAME : condition". Any other condition is shown as it is stored.
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << "" << "Ignore failure for current node";
    QTest::newRow("named") << "$RETURN!=0" << "FAIL : $RETURN!=0";
    QTest::newRow("own") << "$RETURN==7" << "$RETURN==7";
}

void PluginConfigDialogTest::failConditionShown()
{
    QFETCH(QString, condition);
    QFETCH(QString, shown);

    // The condition list from addCondition gives the named entries the rows refer to. The fail
    // condition is set directly on the return values, without a save.
    XPtr<PluginConfig> config = formlessNode(scratch(QStringLiteral("failshown%1").arg(QTest::currentDataTag())));
    config->addCondition("OK", "$RETURN==0");
    config->addCondition("FAIL", "$RETURN!=0");
    config->getReturnValues()->setFailCondition(condition.toStdString());
    UIPluginConfig dialog(XPtr<KMultiFlowDoc>(), nullptr, nullptr, XPtr<KPlugin>(), config, QPixmap(), QString(),
                          true, nullptr);
    QCOMPARE(Parts(dialog).failCondition->text(), shown);
    QVERIFY(Parts(dialog).failCondition->isReadOnly());
}

void PluginConfigDialogTest::failConditionSetThroughConditionDialog_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("accepted") << true << "$RETURN!=0" << "FAIL : $RETURN!=0";
    QTest::newRow("rejected") << false << "" << "Ignore failure for current node";
}

void PluginConfigDialogTest::failConditionSetThroughConditionDialog()
{
    QFETCH(bool, accept);
    QFETCH(QString, stored);
    QFETCH(QString, shown);

    // The bool argument gives "failset1" or "failset0", so the two rows use different folders.
    XPtr<PluginConfig> config = formlessNode(scratch(QStringLiteral("failset%1").arg(accept)));
    config->addCondition("OK", "$RETURN==0");
    config->addCondition("FAIL", "$RETURN!=0");
    UIPluginConfig dialog(XPtr<KMultiFlowDoc>(), nullptr, nullptr, XPtr<KPlugin>(), config, QPixmap(), QString(),
                          true, nullptr);
    QSignalSpy saved(&dialog, &UIPluginConfig::saved);

    ModalDialogDriver driver;
    QStringList entries;
    // Runs when the condition dialog opens modally from the button click. It records the list,
    // picks an entry, and closes the dialog with OK or Cancel.
    driver.onNextModal([&](QWidget* shownDialog) {
        auto* conditionDialog = qobject_cast<UIConditionEditDlg*>(shownDialog);
        QVERIFY(conditionDialog);
        QVERIFY(!conditionDialog->parentWidget());
        auto* list = conditionDialog->findChild<QComboBox*>("cbReturnValueList");
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        // Entry 0 is the ignore choice, 1 is OK and 2 is FAIL, as the entries check below shows.
        // So index 2 picks "$RETURN!=0".
        list->setCurrentIndex(2);
        if (accept)
            conditionDialog->findChild<QPushButton*>("btnOK")->click();
        else
            conditionDialog->findChild<QPushButton*>("btnCancel")->click();
    });
    Parts(dialog).setFailCondition->click();

    // Zero pending handlers shows the condition dialog really opened and the handler ran.
    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
    QCOMPARE(entries, QStringList({"Ignore failure for current node", "OK : $RETURN==0", "FAIL : $RETURN!=0"}));
    // Stored at once, without a save.
    QCOMPARE(QString::fromStdString(config->getReturnValues()->getFailCondition()), stored);
    QCOMPARE(Parts(dialog).failCondition->text(), shown);
    QCOMPARE(saved.count(), 0);
}

void PluginConfigDialogTest::help_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("present") << true;
    QTest::newRow("missing") << false;
}

void PluginConfigDialogTest::help()
{
    QFETCH(bool, present);

    // The bool argument gives "help1" or "help0". In the missing row no file is written, but the
    // same path is still passed to the dialog.
    const QString folder = scratch(QStringLiteral("help%1").arg(present));
    const QString helpFile = folder + "/compile.htm";
    if (present)
        writeFile(helpFile, "<html><body><h1>Compiling</h1><p>Runs the compiler: \xc3\xbc</p></body></html>");
    UIPluginConfig dialog(XPtr<KMultiFlowDoc>(), nullptr, nullptr, XPtr<KPlugin>(), formlessNode(folder), QPixmap(),
                          helpFile, true, nullptr);
    QTextBrowser* help = Parts(dialog).help;
    // The help browser has no frame whether or not the file exists.
    QCOMPARE(help->frameShape(), QFrame::NoFrame);
    if (present) {
        QCOMPARE(help->toPlainText(), QString("Compiling\nRuns the compiler: ü"));
        // Checked only when the file is present: after the dialog loads it, the help text has no
        // undo history.
        QVERIFY(!help->document()->isUndoRedoEnabled());
    } else {
        QCOMPARE(help->toPlainText(), QString());
    }
    // Showing help does not change the starting tab, which stays on the parameters.
    QCOMPARE(Parts(dialog).tabs->currentIndex(), 1);
}

// The form's sizes follow the application's style: a style sheet that
// shrinks its widgets gives a dialog shorter than 300 pixels.
void PluginConfigDialogTest::shortDialogIsWidenedToSixteenByNine_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<bool>("widened");
    // Tiny fonts, no padding or margins and 4-pixel height caps shrink the form below 300 pixels
    // high. An empty sheet leaves the style's usual sizes.
    QTest::newRow("short") << "* { font-size: 1px; padding: 0px; margin: 0px; } "
                              "QTextEdit, QTextBrowser, QLineEdit, QSpinBox, QComboBox, QPushButton, QRadioButton, QLabel "
                              "{ max-height: 4px; }"
                           << true;
    QTest::newRow("usual") << "" << false;
}

void PluginConfigDialogTest::shortDialogIsWidenedToSixteenByNine()
{
    QFETCH(QString, styleSheet);
    QFETCH(bool, widened);

    // Set before the dialog is built, so its size is worked out under the sheet.
    qApp->setStyleSheet(styleSheet);
    const QString folder = scratch(QStringLiteral("ratio%1").arg(widened));
    UIPluginConfig dialog(XPtr<KMultiFlowDoc>(), nullptr, nullptr, XPtr<KPlugin>(), formlessNode(folder), QPixmap(),
                          QString(), true, nullptr);
    // made is the size the dialog gave itself. adjustSize then gives the natural size of its
    // contents for comparison.
    const QSize made = dialog.size();
    dialog.adjustSize();
    const QSize adjusted = dialog.size();
    // Cleared before any check, so a failing check cannot leave the sheet in place for later
    // tests.
    qApp->setStyleSheet(QString());

    if (widened) {
        QVERIFY2(adjusted.height() < 300, qPrintable(QString::number(adjusted.height())));
        // The width comes from integer division of height × 16 by 9. For example, a height of 180
        // gives 180 × 16 / 9 = 320.
        QCOMPARE(made, QSize(adjusted.height() * 16 / 9, adjusted.height()));
    } else {
        QVERIFY2(adjusted.height() >= 300, qPrintable(QString::number(adjusted.height())));
        QCOMPARE(made, adjusted);
    }
}

void PluginConfigDialogTest::requiredParametersQuestion_data()
{
    // answer is the button the handler clicks in the question box. result is what the dialog then
    // reports: Accepted after Ignore, Rejected after Cancel.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("result");
    QTest::newRow("ignore") << "&Ignore" << int(QDialog::Accepted);
    QTest::newRow("cancel") << "&Cancel" << int(QDialog::Rejected);
}

void PluginConfigDialogTest::requiredParametersQuestion()
{
    QFETCH(QString, answer);
    QFETCH(int, result);

    const QString folder = scratch(QStringLiteral("question%1").arg(result));
    // An empty script leaves the required command field blank, so OK leads to the question.
    XPtr<PluginConfig> config = commandNodeWithForm(folder, "");
    config->setAllDefault(true);
    UIPluginConfig dialog(XPtr<KMultiFlowDoc>(), nullptr, nullptr, XPtr<KPlugin>(), config, QPixmap(), QString(),
                          true, nullptr);
    Parts parts(dialog);
    // Exactly one line edit, the required command field, comes from the written form.
    QCOMPARE(parts.fieldEdits().size(), 1);
    parts.nodeName->setText("Renamed");
    QSignalSpy saved(&dialog, &UIPluginConfig::saved);

    ModalDialogDriver driver;
    QStringList buttonTexts;
    QString defaultText;
    bool escapeKeptOpen = false;
    QWidget* parent = nullptr;
    // Runs when the question box is shown. It records the box's parent, its button texts and its
    // default button, tries Escape, and then clicks the row's answer.
    driver.onNextModal([&](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        QVERIFY(box);
        parent = box->parentWidget();
        for (QAbstractButton* button : box->buttons())
            buttonTexts << button->text();
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        // No escape button: Escape answers nothing.
        QTest::keyClick(box, Qt::Key_Escape);
        // Read after the Escape key. A box with no escape button stays open, so true here shows
        // Escape answered nothing.
        escapeKeptOpen = box->isVisible();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == answer)
                button->click();
        }
    });
    buttonWithText(dialog, "O&K")->click();

    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
    // One box was seen, recorded as its title, " / " and its text.
    QCOMPARE(driver.seenDialogs(), QStringList(RequireTitle + " / " + RequireText));
    QCOMPARE(parent, &dialog);
    buttonTexts.sort();
    QCOMPARE(buttonTexts, QStringList({"&Cancel", "&Ignore"}));
    // Cancel is the default, so pressing Enter would not skip the required fields.
    QCOMPARE(defaultText, QString("&Cancel"));
    QVERIFY(escapeKeptOpen);
    QCOMPARE(dialog.result(), result);
    // The values are in the configuration either way.
    QCOMPARE(saved.count(), 1);
    QCOMPARE(config->getDisplayName(), std::string("Renamed"));
    QVERIFY(!config->getAllDefault());
}

void PluginConfigDialogTest::requiredParametersNonModalAsksNothing()
{
    const QString folder = scratch("questionnonmodal");
    XPtr<PluginConfig> config = commandNodeWithForm(folder, "");
    UIPluginConfig dialog(XPtr<KMultiFlowDoc>(), nullptr, nullptr, XPtr<KPlugin>(), config, QPixmap(), QString(),
                          false, nullptr);
    // The required field is empty here too, but a non-modal dialog saves without asking. The
    // driver sees no boxes.
    QCOMPARE(Parts(dialog).fieldEdits().size(), 1);
    QSignalSpy saved(&dialog, &UIPluginConfig::saved);
    ModalDialogDriver driver;
    buttonWithText(dialog, "S&ave")->click();
    QCOMPARE(driver.seenDialogs(), QStringList());
    QCOMPARE(saved.count(), 1);
}

void PluginConfigDialogTest::runCommandNode()
{
    const QString folder = scratch("runcommand");
    XPtr<PluginConfig> config = commandNodeWithForm(folder, "echo stored script");
    XPtr<KMultiFlowDoc> doc = newDocument(folder);
    Bramble runner;
    RunWatch watch(runner);
    // Here the dialog gets the document, the runner, the document's variable manager and a plugin
    // wrapping the same configuration. With a runner, Run can start the node.
    UIPluginConfig dialog(doc, &runner, doc->getVariableManager(), XPtr<KPlugin>(new KPlugin(config)), config,
                          QPixmap(), QString(), true, nullptr);
    Parts parts(dialog);
    const QList<QLineEdit*> edits = parts.fieldEdits();
    QCOMPARE(edits.size(), 1);
    QCOMPARE(edits.first()->text(), QString("echo stored script"));
    QSignalSpy running(&dialog, &UIPluginConfig::running);

    // What is typed is what runs: Run saves first.
    ModalDialogDriver driver;
    // The dialog's own exec is the modal the driver catches. The handler types a new script and
    // presses Run inside that exec.
    driver.onNextModal([&](QWidget* shown) {
        QCOMPARE(shown, &dialog);
        edits.first()->setText("echo \"from the dialog: $PROJECTNAME\"");
        buttonWithText(dialog, "R&un")->click();
    });
    // Run ends exec with Accepted and emits running once.
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(running.count(), 1);
    QVERIFY(watch.waitForEnd());

    QCOMPARE(driver.unexpectedDialogs(), QStringList());
    // $PROJECTNAME is expanded from the document's global set in newDocument, so the echo writes
    // this line into build.log.
    const QString expected = QStringLiteral("from the dialog: Dialog Test");
    const QString log = readText(folder + "/build.log");
    QVERIFY2(log.contains(expected), qPrintable(log));
    // The configuration stores the typed text with $PROJECTNAME unexpanded. Expansion happens only
    // at run time.
    QCOMPARE(config->getParaConfigItems().front()->getValue(), std::string("echo \"from the dialog: $PROJECTNAME\""));
    // The document's BUILDRESULT global reads "Success" after the run finishes.
    QCOMPARE(doc->getVariableManager()->getGlobalVariable("BUILDRESULT"), std::string("Success"));
}

void PluginConfigDialogTest::runBuiltinNode()
{
    const QString folder = scratch("runbuiltin");
    XPtr<PluginConfig> config = editVariableNode(folder, "GREETING", "hello_there");
    XPtr<KMultiFlowDoc> doc = newDocument(folder);
    Bramble runner;
    RunWatch watch(runner);
    UIPluginConfig dialog(doc, &runner, doc->getVariableManager(), XPtr<KPlugin>(new KPlugin(config)), config,
                          QPixmap(), QString(), true, nullptr);
    QSignalSpy running(&dialog, &UIPluginConfig::running);
    QSignalSpy saved(&dialog, &UIPluginConfig::saved);

    // The modal dialog is never exec'd. A click on Run still saves, emits running and sets the
    // result to Accepted.
    buttonWithText(dialog, "R&un")->click();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(running.count(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(watch.waitForEnd());

    const QString log = readText(folder + "/build.log");
    // The built-in node writes this line to the document's build.log.
    QVERIFY2(log.contains("Set Variable,  Name:GREETING Value:hello_there"), qPrintable(log));
    QCOMPARE(doc->getVariables()->getValue("GREETING"), std::string("hello_there"));
    QCOMPARE(running.count(), 1);
}

void PluginConfigDialogTest::busyRunnerRefusesTheNode()
{
    const QString folder = scratch("busy");
    XPtr<KMultiFlowDoc> busyDoc = newDocument(folder);
    // exec makes sleep take over the shell's process, so the task stays running for 30 seconds
    // unless it is stopped first.
    XPtr<PluginConfig> busyNode = commandConfig("Busy", "echo busy started; exec sleep 30");
    // No form file, so this node needs no form file on disk.
    busyNode->setPluginConfigFile((folder + "/no such form.xml").toStdString());

    Bramble runner;
    runner.setUnattended(true); // the stop at the end asks nothing
    RunWatch watch(runner);
    // The busy task writes to busy.log, apart from the build.log any node from the dialog would
    // use.
    QVERIFY(runner.assignSingleTask(busyDoc, XPtr<KPlugin>(new KPlugin(busyNode)), busyNode,
                                    busyDoc->getVariableManager(), folder + "/busy.log"));
    runner.start(false);
    // Polls for up to 20000 ms until the script's first echo is in busy.log, so the runner is
    // really busy before the dialog's Run.
    QTRY_VERIFY_WITH_TIMEOUT(readText(folder + "/busy.log").contains("busy started"), 20000);

    XPtr<KMultiFlowDoc> doc = newDocument(folder);
    XPtr<PluginConfig> config = editVariableNode(folder, "MINE", "never");
    UIPluginConfig dialog(doc, &runner, doc->getVariableManager(), XPtr<KPlugin>(new KPlugin(config)), config,
                          QPixmap(), QString(), true, nullptr);
    Parts(dialog).nodeName->setText("Saved anyway");
    QSignalSpy running(&dialog, &UIPluginConfig::running);

    ModalDialogDriver driver;
    QWidget* parent = nullptr;
    QStringList buttonTexts;
    // Runs when the busy warning is shown. It records the box's parent and buttons, checks the
    // icon, and clicks its only button, OK.
    driver.onNextModal([&](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        QVERIFY(box);
        parent = box->parentWidget();
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        for (QAbstractButton* button : box->buttons())
            buttonTexts << button->text();
        box->button(QMessageBox::Ok)->click();
    });
    buttonWithText(dialog, "R&un")->click();

    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
    QCOMPARE(driver.seenDialogs(), QStringList(BusyTitle + " / " + BusyText));
    QCOMPARE(parent, &dialog);
    QCOMPARE(buttonTexts.size(), 1);
    QCOMPARE(running.count(), 0);
    // 0 is QDialog::Rejected, the result a dialog holds until something accepts or rejects it.
    QCOMPARE(dialog.result(), 0); // still open
    // The refused Run still saved the new name.
    QCOMPARE(config->getDisplayName(), std::string("Saved anyway"));

    // The busy run goes on as it was, with its own log.
    QVERIFY(runner.isRunning());
    QCOMPARE(runner.getProcess()->state(), QProcess::Running);
    QCOMPARE(watch.finished.count(), 0);
    QCOMPARE(busyDoc->getVariableManager()->getGlobalVariable("BUILDRESULT"), std::string("Running"));
    // No build.log shows the dialog's node never started.
    QVERIFY(!QFile::exists(folder + "/build.log"));

    // After the stop, the node that was refused must not have run. MINE is in neither the
    // document's variables nor the busy log.
    runner.stop();
    QVERIFY(watch.waitForEnd());
    QVERIFY(!doc->getVariables()->contains("MINE"));
    QVERIFY(!readText(folder + "/busy.log").contains("MINE"));
}

void PluginConfigDialogTest::runAfterCancelToQuestionStillRuns()
{
    const QString folder = scratch("runaftercancel");
    XPtr<PluginConfig> config = commandNodeWithForm(folder, "");
    XPtr<KMultiFlowDoc> doc = newDocument(folder);
    Bramble runner;
    RunWatch watch(runner);
    UIPluginConfig dialog(doc, &runner, doc->getVariableManager(), XPtr<KPlugin>(new KPlugin(config)), config,
                          QPixmap(), QString(), true, nullptr);
    QCOMPARE(Parts(dialog).fieldEdits().size(), 1);
    QSignalSpy running(&dialog, &UIPluginConfig::running);

    ModalDialogDriver driver;
    // Runs when the dialog's exec opens. Run is queued on the event loop, not clicked here.
    driver.onNextModal([&](QWidget* shown) {
        QCOMPARE(shown, &dialog);
        // Clicked from the event loop: the driver answers no box from inside
        // its own handler.
        QTimer::singleShot(0, buttonWithText(dialog, "R&un"), &QPushButton::click);
    });
    // Tells the driver to answer the next box, the required-parameters question raised when Run
    // saves, by clicking "&Cancel".
    driver.clickButton("&Cancel");
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));

    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
    // Two boxes were seen: the dialog's own exec and then the question.
    QCOMPARE(driver.seenDialogs().size(), 2);
    QVERIFY(driver.seenDialogs().last().startsWith(RequireTitle));
    // Answering Cancel to the question does not stop Run; the node still starts once.
    QCOMPARE(running.count(), 1);
    QVERIFY(watch.waitForEnd());
    // One top-level item in the runner's brief log shows one run was recorded.
    QCOMPARE(runner.getBriefLogView()->topLevelItemCount(), 1);
}

void PluginConfigDialogTest::runWithoutRunnerOnlySaves()
{
    const QString folder = scratch("norunner");
    XPtr<PluginConfig> config = formlessNode(folder);
    // No runner is given, so Run has nothing to start.
    UIPluginConfig dialog(XPtr<KMultiFlowDoc>(), nullptr, nullptr, XPtr<KPlugin>(), config, QPixmap(), QString(),
                          true, nullptr);
    Parts(dialog).nodeName->setText("Saved by Run");
    Parts(dialog).retryTimes->setValue(4);
    QSignalSpy running(&dialog, &UIPluginConfig::running);
    QSignalSpy saved(&dialog, &UIPluginConfig::saved);
    ModalDialogDriver driver;
    // Run still saves, emits no running signal, leaves the result at 0 and raises no box.
    buttonWithText(dialog, "R&un")->click();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(running.count(), 0);
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(driver.seenDialogs(), QStringList());
    QCOMPARE(config->getDisplayName(), std::string("Saved by Run"));
    QCOMPARE(config->getRetryTimes(), 4u);
}

TOLVANE_TEST_MAIN(PluginConfigDialogTest)
#include "tst_pluginconfigdialog.moc"
