// The trigger editors and the trigger dialog: what they show, and that their
// edits reach the trigger they edit, or, cancelled, leave it alone.
#include "TriggerItemFile.h"
#include "TriggerItemTime.h"
#include "UIFileTrigger.h"
#include "UITimeTrigger.h"
#include "UITriggerDialog.h"

#include "ModalDialogDriver.h"
#include "TestEnvironment.h"
#include "UIFileBrowser.h"

#include "TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// Sets every field to a value no default shares, so each control can be checked. everyNDays 4 and
// day 31 show up again when a test switches the type to Daily or Monthly.
XPtr<TimeTriggerItem> weeklyTrigger()
{
    XPtr<TimeTriggerItem> trigger(new TimeTriggerItem);
    trigger->setTimeTriggerType(TimeTriggerItem::Weekly);
    trigger->setBuildTime(QTime(22, 30, 15));
    trigger->setEveryNDays(4);
    trigger->setEveryNWeeks(2);
    trigger->setDayOfMonth(31);
    // Not ascending: only an edit puts the list in order.
    trigger->setWeekDayList({5, 3, 1});
    return trigger;
}

// The modified time is fixed so that tests can see edits leave it alone.
XPtr<FileTriggerItem> fileTrigger(int type, const QString& path)
{
    XPtr<FileTriggerItem> trigger(new FileTriggerItem);
    trigger->setFileTriggerType(type);
    trigger->setTriggerFileName(path);
    trigger->setFileModfiedTime(1765157945);
    return trigger;
}

// Sets the default locale for one scope.
class LocaleScope
{
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_saved); }

private:
    // It is default-constructed before the constructor body runs, so it copies the default locale
    // in force before setDefault, and the destructor restores that locale.
    QLocale m_saved;
};

// Searches recursively by object name and returns null when no child matches. Callers use the
// result without checking it, so a renamed control crashes the test rather than failing it.
template <class T>
T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1String(name));
}

// Row 0 is the time trigger kind and row 1 the file trigger kind.
QComboBox* kindBox(UITriggerDialog& dialog)
{
    return child<QComboBox>(&dialog, "_triggerType");
}

// The editors now in the dialog's settings group (a replaced one is gone).
QList<QWidget*> editorsShown(UITriggerDialog& dialog)
{
    QList<QWidget*> editors;
    auto* group = child<QGroupBox>(&dialog, "triggerSettings");
    // Only direct children of the group are searched, so the controls inside an editor are not
    // counted as editors.
    for (QWidget* widget : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<UITimeTrigger*>(widget) || qobject_cast<UIFileTrigger*>(widget))
            editors << widget;
    }
    return editors;
}

} // namespace

class TriggerEditorsTest : public QObject
{
    Q_OBJECT
private slots:
    void timeEditorShowsTheTriggerWithoutWritingIt();
    void timeEditorWritesEachControl_data();
    void timeEditorWritesEachControl();
    void fileEditorShowsTheTriggerWithoutWritingIt();
    void fileEditorWritesEachControl();
    void fileEditorBrowsesWithAnyFileDialog();
    void createEditorBindsTheTrigger();

    void newTriggerIsADailyTimeTrigger();
    void existingTriggerShowsItsKind_data();
    void existingTriggerShowsItsKind();
    void cancelLeavesTheTriggerUnchanged();
    void acceptGivesTheEditedClone();
    void switchingKindsKeepsTheEdits();
};

void TriggerEditorsTest::timeEditorShowsTheTriggerWithoutWritingIt()
{
    // A locale whose short time form drops the seconds.
    const LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    const XPtr<TimeTriggerItem> trigger = weeklyTrigger();
    const QString before = trigger->description();
    // Building the editor fills every control from the trigger.
    UITimeTrigger editor(trigger, nullptr);

    // Index 1 means Weekly, both in the type box and on the stack page.
    QCOMPARE(child<QComboBox>(&editor, "_cbScheduleType")->currentIndex(), 1);
    QCOMPARE(child<QStackedWidget>(&editor, "_stackWidget")->currentIndex(), 1);
    auto* timeEdit = child<QTimeEdit>(&editor, "_teBuildTime");
    QCOMPARE(timeEdit->time(), QTime(22, 30, 15));
    // The seconds the trigger fires at are shown, whatever the locale drops.
    QCOMPARE(timeEdit->text(), QStringLiteral("22:30:15"));
    QCOMPARE(child<QSpinBox>(&editor, "_spEveryNDays")->value(), 4);
    QCOMPARE(child<QSpinBox>(&editor, "_spEveryNWeeks")->value(), 2);
    QCOMPARE(child<QSpinBox>(&editor, "_spDayofMonth")->value(), 31);
    // The boxes _cbDay1 to _cbDay7 stand for Monday to Sunday; the list {5, 3, 1} ticks Monday,
    // Wednesday and Friday.
    QList<bool> checked;
    for (int day = 1; day <= 7; ++day)
        checked << child<QCheckBox>(&editor, qPrintable(QStringLiteral("_cbDay%1").arg(day)))->isChecked();
    QCOMPARE(checked, (QList<bool>{true, false, true, false, true, false, false}));

    // Showing wrote nothing back: the list keeps its order.
    QCOMPARE(trigger->weekDayList(), (QList<int>{5, 3, 1}));
    QCOMPARE(trigger->description(), before);
}

void TriggerEditorsTest::timeEditorWritesEachControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("page");

    const QString days = QStringLiteral(", On the following days of week: ");
    // Each control entry is name=value, and several entries are comma separated. page is the stack
    // index the type selects: 0 Daily, 1 Weekly, 2 Monthly. The Daily and Monthly rows show the
    // everyNDays 4 and day 31 that the weekly trigger kept.
    QTest::newRow("kind: daily") << "_cbScheduleType=0"
                                 << "Triggered Daily, At Time: 22:30:15, Every 4  Days" << 0;
    QTest::newRow("kind: monthly") << "_cbScheduleType=2"
                                   << "Triggered Monthly, At Time: 22:30:15, On 31-th day of month" << 2;
    QTest::newRow("build time") << "_teBuildTime=06:07:08"
                                << "Triggered Weekly, At Time: 06:07:08, Every 2  Weeks" + days
                                       + "Monday/Wednesday/Friday/" << 1;
    QTest::newRow("every n weeks") << "_spEveryNWeeks=5"
                                   << "Triggered Weekly, At Time: 22:30:15, Every 5  Weeks" + days
                                          + "Monday/Wednesday/Friday/" << 1;
    QTest::newRow("a day ticked") << "_cbDay7=1"
                                  << "Triggered Weekly, At Time: 22:30:15, Every 2  Weeks" + days
                                         + "Monday/Wednesday/Friday/Sunday/" << 1;
    QTest::newRow("a day unticked") << "_cbDay1=0"
                                    << "Triggered Weekly, At Time: 22:30:15, Every 2  Weeks" + days
                                           + "Wednesday/Friday/" << 1;
    // Unticking all three days drops the days clause entirely.
    QTest::newRow("no day left") << "_cbDay1=0,_cbDay3=0,_cbDay5=0"
                                 << "Triggered Weekly, At Time: 22:30:15, Every 2  Weeks" << 1;
}

void TriggerEditorsTest::timeEditorWritesEachControl()
{
    QFETCH(QString, control);
    QFETCH(QString, description);
    QFETCH(int, page);

    const XPtr<TimeTriggerItem> trigger = weeklyTrigger();
    UITimeTrigger editor(trigger, nullptr);
    // Each widget is set according to its type: a combo takes an index, a time edit HH:mm:ss, a
    // spin box a value, and a check box 1 for ticked. A widget of any other type is found but left
    // unchanged.
    for (const QString& edit : control.split(QLatin1Char(','))) {
        const QString name = edit.section(QLatin1Char('='), 0, 0);
        const QString value = edit.section(QLatin1Char('='), 1);
        QWidget* widget = editor.findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            combo->setCurrentIndex(value.toInt());
        else if (auto* timeEdit = qobject_cast<QTimeEdit*>(widget))
            timeEdit->setTime(QTime::fromString(value, QStringLiteral("HH:mm:ss")));
        else if (auto* spinBox = qobject_cast<QSpinBox*>(widget))
            spinBox->setValue(value.toInt());
        else if (auto* checkBox = qobject_cast<QCheckBox*>(widget))
            checkBox->setChecked(value == QLatin1String("1"));
    }
    // The trigger is read right after the change, because the editor writes as each control
    // changes, with no apply step.
    QCOMPARE(trigger->description(), description);
    QCOMPARE(child<QStackedWidget>(&editor, "_stackWidget")->currentIndex(), page);
    // Any edit writes every control: the day list comes out ascending.
    QList<int> sorted = trigger->weekDayList();
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(trigger->weekDayList(), sorted);
}

void TriggerEditorsTest::fileEditorShowsTheTriggerWithoutWritingIt()
{
    // A path with non-ASCII characters checks that the browser shows it unchanged.
    const QString path = QString::fromUtf8("/srv/src/\xc3\x9c" "bung/CHANGES");
    const XPtr<FileTriggerItem> trigger = fileTrigger(FileTriggerItem::FileNotExist, path);
    UIFileTrigger editor(trigger, nullptr);

    // Combo rows follow the file trigger type values: 2 is FileNotExist and 1 is FileModified.
    QCOMPARE(child<QComboBox>(&editor, "_cbTriggerType")->currentIndex(), 2);
    auto* browser = editor.findChild<UIFileBrowser*>();
    QVERIFY(browser);
    QCOMPARE(browser->text(), path);
    // Showing the trigger left its type, path and modified time as they were.
    QCOMPARE(trigger->fileTriggerType(), int(FileTriggerItem::FileNotExist));
    QCOMPARE(trigger->triggerFileName(), path);
    QCOMPARE(trigger->fileModfiedTime(), qint64(1765157945));
}

void TriggerEditorsTest::fileEditorWritesEachControl()
{
    const XPtr<FileTriggerItem> trigger = fileTrigger(FileTriggerItem::FileExist, QStringLiteral("/a"));
    UIFileTrigger editor(trigger, nullptr);

    child<QComboBox>(&editor, "_cbTriggerType")->setCurrentIndex(1);
    QCOMPARE(trigger->description(), QStringLiteral("If /a is modified"));
    // Typed text is appended to the path already shown, so /a becomes /a/b c, and the keystrokes
    // reach the trigger.
    QTest::keyClicks(editor.findChild<UIFileBrowser*>()->findChild<QLineEdit*>(), QStringLiteral("/b c"));
    QCOMPARE(trigger->description(), QStringLiteral("If /a/b c is modified"));
    // The editor changes the kind and the path, never the time last seen.
    QCOMPARE(trigger->fileModfiedTime(), qint64(1765157945));
}

void TriggerEditorsTest::fileEditorBrowsesWithAnyFileDialog()
{
    const QString folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("browse"));
    const QString chosen = folder + QString::fromUtf8("/not yet \xc3\xa4.flag");
    const XPtr<FileTriggerItem> trigger = fileTrigger(FileTriggerItem::FileExist, folder + QStringLiteral("/old"));
    UIFileTrigger editor(trigger, nullptr);

    // The handler runs on the next modal widget. Anything other than a file dialog is closed, so
    // the click cannot hang.
    ModalDialogDriver driver;
    bool anyFile = false;
    bool native = true;
    driver.onNextModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (!dialog) {
            widget->close();
            return;
        }
        anyFile = dialog->fileMode() == QFileDialog::AnyFile;
        native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
        // A file that does not exist yet: the trigger may wait for it.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(chosen);
        static_cast<QDialog*>(dialog)->accept();
    });
    // The tool button opens the dialog and the handler runs inside its modal loop, so anyFile,
    // native and the trigger's path are all set by the time click() returns.
    editor.findChild<UIFileBrowser*>()->findChild<QToolButton*>()->click();

    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join('\n')));
    // No handler is left waiting, which shows the dialog did open.
    QCOMPARE(driver.pendingHandlers(), 0);
    QVERIFY(anyFile);
    QVERIFY(!native);
    QCOMPARE(trigger->triggerFileName(), chosen);
}

void TriggerEditorsTest::createEditorBindsTheTrigger()
{
    QWidget parent;
    XPtr<TriggerItem> time(new TimeTriggerItem);
    // createEditor picks the editor class from the trigger's kind and parents the editor to the
    // given widget.
    QWidget* timeEditor = time->createEditor(&parent);
    QVERIFY(qobject_cast<UITimeTrigger*>(timeEditor));
    QCOMPARE(timeEditor->parentWidget(), &parent);

    XPtr<TriggerItem> file(fileTrigger(FileTriggerItem::FileExist, QStringLiteral("/x")));
    auto* fileEditor = qobject_cast<UIFileTrigger*>(file->createEditor(&parent));
    QVERIFY(fileEditor);
    QCOMPARE(fileEditor->parentWidget(), &parent);

    // The editor keeps its trigger alive after the last other handle is gone.
    TriggerItem* raw = file.ptr();
    file = nullptr;
    QCOMPARE(raw->count(), 1);
    // An edit made after the test's handle is gone still reaches the same trigger.
    child<QComboBox>(fileEditor, "_cbTriggerType")->setCurrentIndex(2);
    QCOMPARE(raw->description(), QStringLiteral("If /x does not exist"));
}

void TriggerEditorsTest::newTriggerIsADailyTimeTrigger()
{
    // Given a null trigger, the dialog creates its own: a daily time trigger shown with one time
    // editor.
    UITriggerDialog dialog(XPtr<TriggerItem>(), nullptr);
    QCOMPARE(kindBox(dialog)->currentIndex(), 0);
    const XPtr<TriggerItem> trigger = dialog.trigger();
    auto* time = dynamic_cast<TimeTriggerItem*>(trigger.ptr());
    QVERIFY(time);
    QCOMPARE(time->timeTriggerType(), int(TimeTriggerItem::Daily));
    QCOMPARE(editorsShown(dialog).size(), 1);
    QVERIFY(qobject_cast<UITimeTrigger*>(editorsShown(dialog).constFirst()));
}

void TriggerEditorsTest::existingTriggerShowsItsKind_data()
{
    QTest::addColumn<XPtr<TriggerItem>>("trigger");
    QTest::addColumn<int>("row");
    QTest::newRow("time") << XPtr<TriggerItem>(weeklyTrigger()) << 0;
    QTest::newRow("file") << XPtr<TriggerItem>(fileTrigger(FileTriggerItem::FileModified, "/f")) << 1;
}

void TriggerEditorsTest::existingTriggerShowsItsKind()
{
    QFETCH(XPtr<TriggerItem>, trigger);
    QFETCH(int, row);
    // The kind box follows the trigger's type, and exactly one matching editor is shown.
    UITriggerDialog dialog(trigger, nullptr);
    QCOMPARE(kindBox(dialog)->currentIndex(), row);
    const QList<QWidget*> editors = editorsShown(dialog);
    QCOMPARE(editors.size(), 1);
    QCOMPARE(bool(qobject_cast<UIFileTrigger*>(editors.first())), row == 1);
    // The trigger the dialog holds describes itself the same way as the one passed in.
    QCOMPARE(dialog.trigger()->description(), trigger->description());
}

void TriggerEditorsTest::cancelLeavesTheTriggerUnchanged()
{
    const XPtr<TimeTriggerItem> trigger = weeklyTrigger();
    const QString before = trigger->description();
    UITriggerDialog dialog(XPtr<TriggerItem>(trigger), nullptr);
    // The edits go through controls found anywhere in the dialog, and include a kind switch that
    // replaces the editor.
    child<QTimeEdit>(&dialog, "_teBuildTime")->setTime(QTime(1, 2, 3));
    child<QSpinBox>(&dialog, "_spEveryNWeeks")->setValue(9);
    kindBox(dialog)->setCurrentIndex(1);

    ModalDialogDriver driver;
    // The driver is armed before exec(), since exec() blocks until the dialog closes.
    driver.reject();
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(trigger->description(), before);
    // Even the unsorted day list survives, so no edit wrote through to the original.
    QCOMPARE(trigger->weekDayList(), (QList<int>{5, 3, 1}));
}

void TriggerEditorsTest::acceptGivesTheEditedClone()
{
    const XPtr<TriggerItem> trigger(fileTrigger(FileTriggerItem::FileExist, QStringLiteral("/f")));
    UITriggerDialog dialog(trigger, nullptr);
    // Combo rows match the file trigger type values, so the constant can be used as the index.
    child<QComboBox>(&dialog, "_cbTriggerType")->setCurrentIndex(FileTriggerItem::FileModified);

    ModalDialogDriver driver;
    driver.clickButton(QStringLiteral("OK"));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    const XPtr<TriggerItem> edited = dialog.trigger();
    // The accepted trigger is a separate copy: it has the new type and keeps the modified time,
    // while the original still reads FileExist.
    QVERIFY(edited != trigger);
    QCOMPARE(edited->description(), QStringLiteral("If /f is modified"));
    QCOMPARE(dynamic_cast<FileTriggerItem*>(edited.ptr())->fileModfiedTime(), qint64(1765157945));
    QCOMPARE(trigger->description(), QStringLiteral("If /f exists"));
}

void TriggerEditorsTest::switchingKindsKeepsTheEdits()
{
    UITriggerDialog dialog(XPtr<TriggerItem>(weeklyTrigger()), nullptr);
    child<QTimeEdit>(&dialog, "_teBuildTime")->setTime(QTime(7, 8, 9));
    child<QComboBox>(&dialog, "_cbScheduleType")->setCurrentIndex(TimeTriggerItem::Monthly);
    // Monthly picks up the day 31 that the weekly trigger carried.
    const QString timeEdited = dialog.trigger()->description();
    QCOMPARE(timeEdited, QStringLiteral("Triggered Monthly, At Time: 07:08:09, On 31-th day of month"));

    // Switching to the file kind replaces the time editor with a file editor.
    kindBox(dialog)->setCurrentIndex(1);
    QCOMPARE(editorsShown(dialog).size(), 1);
    QVERIFY(qobject_cast<UIFileTrigger*>(editorsShown(dialog).constFirst()));
    QTest::keyClicks(dialog.findChild<UIFileBrowser*>()->findChild<QLineEdit*>(), QStringLiteral("/watched"));

    // Back on the time kind, the controls show the edits made before the switch, so the dialog
    // keeps the time trigger across switches.
    kindBox(dialog)->setCurrentIndex(0);
    QCOMPARE(editorsShown(dialog).size(), 1);
    QCOMPARE(child<QTimeEdit>(&dialog, "_teBuildTime")->time(), QTime(7, 8, 9));
    QCOMPARE(child<QComboBox>(&dialog, "_cbScheduleType")->currentIndex(), int(TimeTriggerItem::Monthly));
    QCOMPARE(dialog.trigger()->description(), timeEdited);

    // The file trigger's typed path is also kept across switches.
    kindBox(dialog)->setCurrentIndex(1);
    QCOMPARE(dialog.findChild<UIFileBrowser*>()->text(), QStringLiteral("/watched"));
    ModalDialogDriver driver;
    driver.accept();
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // The trigger returned is of the kind selected when the dialog was accepted: a file trigger
    // with the path typed earlier and the existence check a new file trigger starts with.
    const XPtr<TriggerItem> chosen = dialog.trigger();
    QCOMPARE(chosen->typeId(), int(TriggerItem::FileTrigger));
    QCOMPARE(chosen->description(), QStringLiteral("If /watched exists"));
}

TOLVANE_TEST_MAIN(TriggerEditorsTest)
#include "tst_triggereditors.moc"
