// How the runner widget looks and behaves as a widget: toolbar, tabs, log
// font, context menu, searching and stored brief logs.
#include "Bramble.h"
#include "BuildRecordFile.h"
#include "FancyLineEdit.h"
#include "KLogListView.h"
#include "KSearchWidget.h"
#include "ModalDialogDriver.h"
#include "UITabWidget.h"

#include "TestMain.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using Tolvane::Testing::ModalDialogDriver;

namespace {

// The runner reads its log font from the store this opens, as savedLogFont shows, so init() clears
// it to start each test with no saved font.
QSettings userSettings()
{
    return QSettings(QStringLiteral("Varnholt"), QStringLiteral("Tolvane"));
}

// The toolbar's own buttons (not its extension button), left to right.
QList<QToolButton*> toolButtons(QToolBar* toolbar)
{
    // Only direct children are taken, so buttons inside nested widgets such as the search widget
    // are left out; a button without a default action is skipped.
    QList<QToolButton*> buttons;
    for (QToolButton* button : toolbar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->defaultAction())
            buttons << button;
    }
    // The order findChildren returns need not match what the user sees, so the buttons are sorted
    // by their index in the toolbar's layout; index 0 is then the first button laid out.
    std::sort(buttons.begin(), buttons.end(), [toolbar](QToolButton* a, QToolButton* b) {
        return toolbar->layout()->indexOf(a) < toolbar->layout()->indexOf(b);
    });
    return buttons;
}

QStringList toolButtonTexts(QToolBar* toolbar)
{
    QStringList texts;
    for (QToolButton* button : toolButtons(toolbar))
        texts << button->text();
    return texts;
}

// Removing the file first keeps records from an earlier run from adding to the count. Each step
// gets one record with the same fixed result, times and endPosition 0, and the path is returned so
// it can go straight into readBriefLog.
QString writeBriefLog(const QString& path, const QStringList& steps)
{
    QFile::remove(path);
    for (const QString& step : steps) {
        BriefLogRecord record;
        record.stepName = step;
        record.result = QStringLiteral("ok($RETURN==0)");
        record.startTime = QStringLiteral("2026.12.08 01::39::01");
        record.finishTime = QStringLiteral("2026.12.08 01::39::02");
        record.endPosition = 0;
        BuildRecordFile::appendRecord(path, record.toLine());
    }
    return path;
}

} // namespace

// Each test builds its own runner, so no widget state carries from one test to the next; only the
// settings store is shared, and init() clears it.
class TestRunnerLayout : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init() before every test function, including once per data row of savedLogFont.
    void init()
    {
        userSettings().clear();
    }

    void frameToolbarAndTabs()
    {
        // The runner is built with a null parent and default window flags, while the other tests
        // use the default constructor.
        Bramble runner(nullptr, nullptr, Qt::WindowFlags());
        QCOMPARE(runner.frameShape(), QFrame::StyledPanel);
        QCOMPARE(runner.frameShadow(), QFrame::Plain);
        auto* grid = qobject_cast<QGridLayout*>(runner.layout());
        QVERIFY(grid);
        QCOMPARE(grid->spacing(), 0);
        // The grid holds the toolbar in row 0 above the tab widget in row 1, and spacing 0 leaves
        // no gap between them.
        QCOMPARE(grid->itemAtPosition(0, 0)->widget(), runner.getToolBar());
        QCOMPARE(grid->itemAtPosition(1, 0)->widget(), runner.getTabWidget());

        QToolBar* toolbar = runner.getToolBar();
        QCOMPARE(toolbar->objectName(), QString("Automationtoolbar"));
        QCOMPARE(toolbar->iconSize(), QSize(16, 16));
        QCOMPARE(toolbar->minimumHeight(), 24);
        QCOMPARE(toolbar->maximumHeight(), 24);
        // The expected order relies on toolButtons sorting by layout position; only buttons with a
        // default action are counted.
        QCOMPARE(toolButtonTexts(toolbar), QStringList({"Brief Log", "Detail Log", "Change Log Font.."}));
        const QList<QToolButton*> buttons = toolButtons(toolbar);
        // The first button shows its text beside the icon, and the font button shows only its
        // icon, though its text is still compared above.
        QCOMPARE(buttons[0]->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(buttons[2]->toolButtonStyle(), Qt::ToolButtonIconOnly);
        for (QToolButton* button : buttons)
            QVERIFY2(!button->icon().isNull(), qPrintable(button->text()));
        // At start the brief action is checked, which matches tab 0 being the current tab.
        QVERIFY(buttons[0]->defaultAction()->isChecked());
        QVERIFY(!buttons[1]->defaultAction()->isChecked());
        QCOMPARE(runner.getSearchWidget()->parentWidget(), toolbar);

        UITabWidget* tabs = runner.getTabWidget();
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QString("Brief Log"));
        QCOMPARE(tabs->tabText(1), QString("Log Detail"));
        QCOMPARE(tabs->tabPosition(), QTabWidget::South);
        QCOMPARE(tabs->tabShape(), QTabWidget::Triangular);
        QVERIFY(tabs->widget(0)->isAncestorOf(runner.getBriefLogView()));
        QVERIFY(tabs->widget(1)->isAncestorOf(runner.getLogViewer()));
        QVERIFY(runner.getLogViewer()->isReadOnly());
        QVERIFY(!runner.getLogViewer()->isUndoRedoEnabled());
    }

    // Switching views by triggering an action and by calling the runner's methods must both leave
    // exactly one of the two actions checked, matching the current tab.
    void viewSwitchingKeepsTheButtonsTrue()
    {
        Bramble runner;
        const QList<QToolButton*> buttons = toolButtons(runner.getToolBar());
        QAction* brief = buttons[0]->defaultAction();
        QAction* detail = buttons[1]->defaultAction();

        // trigger() goes through the action's connections the same way a click on its button
        // would.
        detail->trigger();
        QCOMPARE(runner.getTabWidget()->currentIndex(), 1);
        QVERIFY(detail->isChecked() && !brief->isChecked());

        runner.onShowBrief();
        QCOMPARE(runner.getTabWidget()->currentIndex(), 0);
        QVERIFY(brief->isChecked() && !detail->isChecked());

        runner.showLogDetailWindow();
        QVERIFY(detail->isChecked() && !brief->isChecked());

        brief->trigger();
        QCOMPARE(runner.getTabWidget()->currentIndex(), 0);
        QVERIFY(brief->isChecked() && !detail->isChecked());
    }

    void savedLogFont_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        // The stored weight is 75, but with the bold key false the expected weight is Normal: the
        // expected weight follows the bold key, not the weight key.
        QTest::newRow("stored weight 75 but not bold") << 75 << false << false << false;
        QTest::newRow("bold") << 50 << true << false << false;
        QTest::newRow("italic and underlined") << 50 << false << true << true;
    }

    void savedLogFont()
    {
        QFETCH(int, weight);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, underline);
        {
            QSettings settings = userSettings();
            settings.setValue("Log Font-family", "Monospace");
            settings.setValue("Log Font-size", 13);
            settings.setValue("Log Font-weight", weight);
            settings.setValue("Log Font-italic", italic);
            settings.setValue("Log Font-underline", underline);
            settings.setValue("Log Font-bold", bold);
        }
        Bramble runner;
        const QFont font = runner.getLogViewer()->font();
        QCOMPARE(font.family(), QString("Monospace"));
        QCOMPARE(font.pointSize(), 13);
        // The weight key plays no part here: bold maps to QFont::Bold, and anything else to
        // QFont::Normal.
        QCOMPARE(font.weight(), bold ? QFont::Bold : QFont::Normal);
        QCOMPARE(font.italic(), italic);
        QCOMPARE(font.underline(), underline);
    }

    void noSavedFontKeepsTheDefault()
    {
        // A plain QPlainTextEdit gives the default font, which the runner's log viewer must keep
        // when no font is saved.
        QPlainTextEdit plain;
        Bramble runner;
        const QFont font = runner.getLogViewer()->font();
        QCOMPARE(font.family(), plain.font().family());
        QCOMPARE(font.pointSize(), plain.font().pointSize());
    }

    void changeFontSavesIt()
    {
        // The driver is made before the runner so it is in place when onChangeFont opens its
        // dialog.
        ModalDialogDriver driver;
        Bramble runner;
        QFont chosen(QStringLiteral("Serif"), 17);
        chosen.setItalic(true);
        QFont accepted;
        // The handler runs when the next modal dialog opens. It captures chosen by value and
        // accepted by reference, so the checks below can compare against the font the dialog
        // really accepted.
        driver.onNextModal([chosen, &accepted](QWidget* dialog) {
            auto* fontDialog = qobject_cast<QFontDialog*>(dialog);
            QVERIFY(fontDialog);
            fontDialog->setCurrentFont(chosen);
            // What the dialog makes of it depends on the fonts installed.
            accepted = fontDialog->currentFont();
            fontDialog->accept();
        });
        runner.onChangeFont();
        // Any modal dialog other than the one the handler took would show up here.
        QVERIFY(driver.unexpectedDialogs().isEmpty());

        const QFont font = runner.getLogViewer()->font();
        // The point size is compared to 17 directly, while the family is compared to the accepted
        // font because it may differ from the requested one.
        QCOMPARE(font.pointSize(), 17);
        QCOMPARE(font.family(), accepted.family());
        const QSettings settings = userSettings();
        QCOMPARE(settings.value("Log Font-family").toString(), accepted.family());
        QCOMPARE(settings.value("Log Font-size").toInt(), 17);
        QCOMPARE(settings.value("Log Font-bold").toBool(), accepted.bold());
        // A saved italic flag is expected whenever the accepted style is not normal, so an oblique
        // style also counts as italic.
        QCOMPARE(settings.value("Log Font-italic").toBool(), accepted.style() != QFont::StyleNormal);
        // The chosen font never set underline, so false must be saved.
        QCOMPARE(settings.value("Log Font-underline").toBool(), false);

        Bramble next; // a new runner shows the saved font
        QCOMPARE(next.getLogViewer()->font().pointSize(), 17);
        QCOMPARE(next.getLogViewer()->font().family(), accepted.family());
    }

    void cancelledFontDialogChangesNothing()
    {
        ModalDialogDriver driver;
        Bramble runner;
        const QFont before = runner.getLogViewer()->font();
        // The driver rejects the next modal dialog, as if the user cancelled the font dialog.
        driver.reject();
        runner.onChangeFont();
        QCOMPARE(runner.getLogViewer()->font(), before);
        // init() cleared the store, so a missing size key proves nothing was written.
        QVERIFY(!userSettings().contains("Log Font-size"));
    }

    void contextMenu()
    {
        Bramble runner;
        // The runner is shown so that mapToGlobal gives real screen coordinates for the event.
        runner.show();
        QStringList texts;
        // A zero-delay timer fires only once an event loop runs. The test therefore relies on the
        // runner showing the menu with a blocking call inside sendEvent. If no popup is active,
        // texts stays empty and the comparison fails.
        QTimer::singleShot(0, [&texts]() {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), runner.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&runner, &event);
        // Separators are recorded as "-", and the & in each text marks the action's mnemonic
        // letter.
        QCOMPARE(texts, QStringList({"Show B&rief Log", "Show D&etail Log", "-", "Change F&ont for Detail Log"}));
    }

    void findInTheDetailLog()
    {
        Bramble runner;
        runner.showLogDetailWindow();
        // Offsets in this text are: alpha at 0, beta at 6, Alpha at 11, and the second-line alpha
        // at 17.
        runner.getLogViewer()->setPlainText("alpha beta Alpha\nalpha");
        QPlainTextEdit* view = runner.getLogViewer();

        QVERIFY(runner.find("alpha", true, false, false));
        QCOMPARE(view->textCursor().selectionStart(), 0);
        QVERIFY(runner.find("alpha", true, false, false)); // the same text goes on
        QCOMPARE(view->textCursor().selectionStart(), 11);
        QVERIFY(runner.find("beta", true, false, false)); // a new text starts at the top
        QCOMPARE(view->textCursor().selectionStart(), 6);
        // With the third argument true, the search matches case, so the next search goes past
        // "Alpha" at 11.
        QVERIFY(runner.find("alpha", true, true, false));
        QCOMPARE(view->textCursor().selectionStart(), 0);
        QVERIFY(runner.find("alpha", true, true, false));
        QCOMPARE(view->textCursor().selectionStart(), 17); // "Alpha" skipped
        // "alph" is only ever part of a longer word, so with the fourth argument true there is no
        // match.
        QVERIFY(!runner.find("alph", true, false, true));  // whole words only
    }

    void findBarSearchesTheBriefLog()
    {
        const QString folder = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory("findbar");
        Bramble runner;
        // readBriefLog returns the number of records it read: three steps give 3.
        QCOMPARE(runner.readBriefLog(writeBriefLog(folder + "/b.log.brief", {"Checkout", "Compile", "Compile tests"}),
                                     -1, -1),
                 3);
        KSearchWidget* bar = runner.getSearchWidget();
        // Triggering the toggle action opens the search bar, and the check after it needs the
        // search edit to exist.
        bar->toggleAction()->trigger();
        QVERIFY(bar->searchEdit());
        bar->searchEdit()->setText("Compile");

        // Emitting returnPressed stands in for pressing Enter. The first match from the top is
        // "Compile", since "Checkout" does not contain the text.
        emit bar->searchEdit()->returnPressed();
        QCOMPARE(runner.getBriefLogView()->currentItem()->text(0), QString("Compile"));
        // "Compile tests" also contains the search text, so find next moves on to it, and find
        // previous comes back.
        bar->findNextAction()->trigger();
        QCOMPARE(runner.getBriefLogView()->currentItem()->text(0), QString("Compile tests"));
        bar->findPreviousAction()->trigger();
        QCOMPARE(runner.getBriefLogView()->currentItem()->text(0), QString("Compile"));
    }

    void storedBriefLog()
    {
        const QString folder = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory("stored");
        const QString file = writeBriefLog(folder + "/b.log.brief", {"One", "Two", "Three"});
        Bramble runner;
        KLogListView* view = runner.getBriefLogView();

        runner.updateBriefLog(); // nothing read yet: nothing to follow
        QCOMPARE(view->topLevelItemCount(), 0);

        QCOMPARE(runner.readBriefLog(file, -1, -1), 3);
        // A file that does not exist gives a count of 0.
        QCOMPARE(runner.readBriefLog(folder + "/missing.brief", 0, -1), 0);

        QCOMPARE(runner.readBriefLog(file, 0, 10000), 3);
        // Clearing the view makes any new read visible as items coming back.
        view->clear();
        runner.updateBriefLog(); // the file has not changed: not read again
        QCOMPARE(view->topLevelItemCount(), 0);

        // Only the step name is set; the test counts rows and does not look at the other fields.
        BriefLogRecord record;
        record.stepName = "Four";
        BuildRecordFile::appendRecord(file, record.toLine());
        QFile touched(file);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        // Moving the modification time five seconds ahead makes sure it differs from the one seen
        // at the last read, even if the append happens within the same second.
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        touched.close();
        runner.updateBriefLog();
        // Four rows in the cleared view show the whole file was read again, not just the new
        // record.
        QCOMPARE(view->topLevelItemCount(), 4);
    }

    void showLogOnlyWhileVisible()
    {
        Bramble runner;
        // While the runner is hidden, showLog leaves the viewer empty; the same call after show()
        // appends the line.
        runner.showLog("hidden line");
        QVERIFY(runner.getLogViewer()->toPlainText().isEmpty());
        runner.show();
        runner.showLog("shown line");
        QCOMPARE(runner.getLogViewer()->toPlainText(), QString("shown line"));
    }
};

// The macro supplies main() for this test class.
TOLVANE_TEST_MAIN(TestRunnerLayout)
#include "tst_runnerlayout.moc"
