/*
 * Tests the find bar and its widgets through their public calls: UITabWidget's numbered object
 * names and pane style sheet, KSearchWidget's toggle that builds and removes a search field with
 * its buttons, the signals and option flags that field drives, and FancyLineEdit's hint text, side
 * button placement and menu opening. Small helpers load compiled-in images, look up menu entries
 * by their text, take the side label as the edit's QLabel child, and close a popup from the event
 * loop so that a test opening a menu does not hang. Each slot builds its own widgets. The
 * tab-widget numbering relies on its slot creating the first tab widgets of the process. Layout
 * direction is application-wide and is reset before its slot returns.
 */
#include "FancyLineEdit.h"
#include "KSearchWidget.h"
#include "UITabWidget.h"

#include "TestMain.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Loads a PNG from the Qt resource tree by its bare name. A missing resource gives a null image,
// so the icon tests check for null and a missing file cannot pass an image comparison.
QImage resourceImage(const QString& name)
{
    return QPixmap(QStringLiteral(":/Bramble/pixmaps/%1.png").arg(name)).toImage();
}

// Finds the first entry of the edit's menu whose visible text matches exactly, or returns null
// when none does. The edit must already have a menu.
QAction* optionEntry(FancyLineEdit* edit, const QString& text)
{
    for (QAction* action : edit->menu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Takes the first QLabel among the edit's descendants. These tests treat that label as the side
// button, which shows the pixmap and opens the menu.
QLabel* menuLabel(FancyLineEdit* edit)
{
    return edit->findChild<QLabel*>();
}

// Closes the next popup menu once it shows, and reports its title.
void closeNextPopup(QString* title)
{
    // A zero-delay timer fires only when an event loop runs, such as the nested loop a blocking
    // menu runs. The lambda then finds the menu as the active popup. If no popup is active, the
    // title is left unchanged.
    QTimer::singleShot(0, [title] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            *title = menu->title();
            menu->close();
        }
    });
}

} // namespace

// Each private slot is a QtTest case, run in declaration order. A slot named X_data supplies rows
// for X, which X reads with QFETCH and compares with QTEST.
class TestFindBar : public QObject
{
    Q_OBJECT
private slots:
    void tabWidgetsAreNumberedFromZero()
    {
        // The first tab widget of this process.
        UITabWidget first(nullptr);
        UITabWidget second(nullptr);
        QCOMPARE(first.objectName(), QStringLiteral("UITabWidget0"));
        QCOMPARE(second.objectName(), QStringLiteral("UITabWidget1"));
        // Two widgets have been made so far, so the counter reads 2, and the next widget would be
        // named UITabWidget2.
        QCOMPARE(UITabWidget::nextSerialNumber(), 2);
        // The rule selects the pane by this widget's object name, so the border is removed from
        // this pane only.
        QCOMPARE(second.styleSheet(), QStringLiteral("QTabWidget#UITabWidget1::pane{ border: 0px;}"));

        first.addTab(new QWidget, QStringLiteral("Brief Log"));
        first.addTab(new QWidget, QStringLiteral("Log Detail"));
        first.resize(200, 100);
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        // The tab rect has zero height even with two tabs added and the widget shown, so the pages
        // are switched by setCurrentIndex, as below.
        QCOMPARE(first.tabBar()->tabRect(0).height(), 0); // the tabs take no room
        first.setCurrentIndex(1);
        QCOMPARE(first.currentIndex(), 1);
    }

    void barOpensAndCloses()
    {
        // A closed bar has only its toggle: no field, no previous or next actions, and an empty
        // search string.
        KSearchWidget bar(nullptr);
        QCOMPARE(bar.maximumWidth(), 200);
        QVERIFY(bar.toggleAction()->isCheckable());
        QVERIFY(!bar.toggleAction()->isChecked());
        QCOMPARE(bar.toggleAction()->text(), QStringLiteral("Search"));
        QCOMPARE(bar.searchEdit(), nullptr);
        QCOMPARE(bar.getSearchString(), QString());

        // Opening builds the field, its options menu and the previous and next actions. The
        // tool-button count falls from three to one on close, so the open state adds two buttons.
        bar.toggleAction()->trigger();
        QVERIFY(bar.searchEdit());
        QCOMPARE(bar.searchEdit()->width(), 120);
        QCOMPARE(bar.searchEdit()->side(), FancyLineEdit::Right);
        QCOMPARE(bar.searchEdit()->menu()->title(), QStringLiteral("Search options"));
        QCOMPARE(bar.findPreviousAction()->text(), QStringLiteral("Find Previous"));
        QCOMPARE(bar.findNextAction()->text(), QStringLiteral("Find Next"));
        QCOMPARE(bar.findChildren<QToolButton*>().size(), 3);

        bar.searchEdit()->setText(QStringLiteral("needle"));
        QCOMPARE(bar.getSearchString(), QStringLiteral("needle"));

        // Closing removes the field, the actions and the menu from the bar's children rather than
        // hiding them, so pointers taken while the bar was open must not be kept.
        bar.toggleAction()->trigger(); // close
        QCOMPARE(bar.searchEdit(), nullptr);
        QCOMPARE(bar.findNextAction(), nullptr);
        QCOMPARE(bar.findChildren<QToolButton*>().size(), 1);
        QCOMPARE(bar.findChildren<QMenu*>().size(), 0);

        // The field is rebuilt on reopening, so typed text is lost across a close, unlike the
        // options tested further down.
        bar.toggleAction()->trigger(); // open again: a fresh, empty field
        QVERIFY(bar.searchEdit());
        QCOMPARE(bar.getSearchString(), QString());
    }

    // Each row names how a search starts and how many findNext and findPrevious emissions follow.
    // Return in the field counts as a find-next.
    void barSignals_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("previous");
        QTest::newRow("return in the field") << "return" << 1 << 0;
        QTest::newRow("next button") << "next" << 1 << 0;
        QTest::newRow("previous button") << "previous" << 0 << 1;
    }

    void barSignals()
    {
        QFETCH(QString, how);
        KSearchWidget bar(nullptr);
        QSignalSpy next(&bar, &KSearchWidget::findNext);
        QSignalSpy previous(&bar, &KSearchWidget::findPrevious);
        // findTextChanged is spied by its string signature. It fires once per keystroke with the
        // whole text so far, so typing "ab" gives "a" and then "ab".
        QSignalSpy changed(&bar, SIGNAL(findTextChanged(const QString&)));
        // The spies are attached before the bar opens, and the field must exist before anything is
        // typed into it.
        bar.toggleAction()->trigger();

        QTest::keyClicks(bar.searchEdit(), QStringLiteral("ab"));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("a"));
        QCOMPARE(changed.at(1).at(0).toString(), QStringLiteral("ab"));

        if (how == QLatin1String("return"))
            QTest::keyClick(bar.searchEdit(), Qt::Key_Return);
        else if (how == QLatin1String("next"))
            bar.findNextAction()->trigger();
        else
            bar.findPreviousAction()->trigger();
        // QTEST compares each count with the column of that name in the current row.
        QTEST(int(next.size()), "next");
        QTEST(int(previous.size()), "previous");
    }

    // The icon column names the resource image expected for each pair of flags.
    void optionsChangeFlagsAndIcon_data()
    {
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<QString>("icon");
        QTest::newRow("neither") << false << false << "magnifier";
        QTest::newRow("case") << true << false << "casesensitively";
        QTest::newRow("whole words") << false << true << "wholewords";
        QTest::newRow("both") << true << true << "wordandcase";
    }

    void optionsChangeFlagsAndIcon()
    {
        QFETCH(bool, caseSensitive);
        QFETCH(bool, wholeWord);
        QFETCH(QString, icon);

        KSearchWidget bar(nullptr);
        bar.toggleAction()->trigger();
        FancyLineEdit* edit = bar.searchEdit();
        // A new bar starts with the plain magnifier in every row, whatever the previous row set.
        QCOMPARE(edit->pixmap().toImage(), resourceImage(QStringLiteral("magnifier")));
        // Each entry is triggered once. A checkable action toggles on each trigger, so one trigger
        // turns it on and a second would turn it off again.
        if (caseSensitive)
            optionEntry(edit, QStringLiteral("Case Sensitive"))->trigger();
        if (wholeWord)
            optionEntry(edit, QStringLiteral("Whole Words Only"))->trigger();
        QCOMPARE(bar.isCaseSensitive(), caseSensitive);
        QCOMPARE(bar.isWholeWord(), wholeWord);
        QVERIFY(!resourceImage(icon).isNull());
        QCOMPARE(edit->pixmap().toImage(), resourceImage(icon));

        // Closing and opening keeps the options, and the menu shows them.
        bar.toggleAction()->trigger();
        // The second trigger reopens the bar. The field is rebuilt, so its pointer is fetched
        // again.
        bar.toggleAction()->trigger();
        edit = bar.searchEdit();
        QCOMPARE(bar.isCaseSensitive(), caseSensitive);
        QCOMPARE(bar.isWholeWord(), wholeWord);
        // The rebuilt menu's entries take their checked state from the flags the bar kept, not
        // from the removed field.
        QCOMPARE(optionEntry(edit, QStringLiteral("Case Sensitive"))->isChecked(), caseSensitive);
        QCOMPARE(optionEntry(edit, QStringLiteral("Whole Words Only"))->isChecked(), wholeWord);
        QCOMPARE(edit->pixmap().toImage(), resourceImage(icon));
    }

    // Lists each image these widgets load by name, so a resource missing from the build fails as a
    // row named after it.
    void everyIconIsCompiledIn_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"search", "search_previous", "search_next", "magnifier", "casesensitively",
                                 "wholewords", "wordandcase", "brieflog", "detaillog2", "logfont"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void everyIconIsCompiledIn()
    {
        QFETCH(QString, name);
        const QImage image = resourceImage(name);
        QVERIFY(!image.isNull());
        // Each listed image must be 16 by 16 pixels.
        QCOMPARE(image.size(), QSize(16, 16));
    }

    void hintText_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("showing");
        QTest::addColumn<QString>("text");
        // The columns hold the hint, the text set into the field, whether the hint shows, and what
        // text() then returns. The last row shows that an empty hint does not show.
        QTest::newRow("hint in an empty field") << "Filter" << "" << true << "Filter";
        QTest::newRow("typed text hides no hint") << "Filter" << "abc" << false << "abc";
        QTest::newRow("no hint") << "" << "" << false << "";
    }

    void hintText()
    {
        QFETCH(QString, hint);
        QFETCH(QString, typed);
        QFETCH(bool, showing);

        FancyLineEdit edit(nullptr);
        // The text is set before the hint, so the hint may show only if the field is still empty
        // at that point.
        edit.setText(typed);
        edit.setHintText(hint);
        QCOMPARE(edit.isShowingHintText(), showing);
        // text() returns the hint while it shows, while typedText() keeps what was actually
        // entered, which is empty in that case.
        QTEST(edit.text(), "text");
        QCOMPARE(edit.typedText(), typed);
        // The hint is drawn grey through a colour rule in the style sheet, and the rule is present
        // exactly while the hint shows.
        QCOMPARE(edit.styleSheet().contains(QStringLiteral("color: #BBBBBB;")), showing);
    }

    void hintGoesWithFocusAndComesBack()
    {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* edit = new FancyLineEdit(&window);
        auto* other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->setHintText(QStringLiteral("Search"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // setFocus moves focus only inside the active window, so the window is activated before
        // the focus calls.
        QApplication::setActiveWindow(&window);

        other->setFocus();
        QVERIFY(edit->isShowingHintText());
        edit->setFocus();
        // Focus arrives through the event loop, so QTRY_VERIFY waits for it. Gaining focus removes
        // the hint and leaves text() empty.
        QTRY_VERIFY(edit->hasFocus());
        QVERIFY(!edit->isShowingHintText());
        QCOMPARE(edit->text(), QString());
        QTest::keyClicks(edit, QStringLiteral("x"));
        QCOMPARE(edit->typedText(), QStringLiteral("x"));
        // The field is emptied so that losing focus brings the hint back. With "x" still typed,
        // the hint would stay hidden.
        edit->clear();
        other->setFocus();
        QTRY_VERIFY(edit->isShowingHintText());
        QCOMPARE(edit->text(), QStringLiteral("Search"));

        // Text set by a program replaces the hint.
        edit->setText(QStringLiteral("set"));
        QVERIFY(!edit->isShowingHintText());
        QCOMPARE(edit->typedText(), QStringLiteral("set"));
    }

    // side 1 is cast to Right and 0 to Left. For a 200 by 30 edit the label is a full-height strip
    // 22 pixels wide, at x 178 (200 - 22) on the right or at x 0 on the left, and the text padding
    // matches that width.
    void sideButtonPlacement_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("styleSheet");
        QTest::addColumn<QRect>("label");
        QTest::newRow("right") << 1 << "QLineEdit{ padding-right: 22;}" << QRect(178, 0, 22, 30);
        QTest::newRow("left") << 0 << "QLineEdit{ padding-left: 22;}" << QRect(0, 0, 22, 30);
    }

    void sideButtonPlacement()
    {
        QFETCH(int, side);
        FancyLineEdit edit(nullptr);
        edit.setPixmap(QPixmap(16, 16));
        edit.setSide(FancyLineEdit::Side(side));
        edit.resize(200, 30);
        edit.show(); // a hidden widget gets its resize event when shown
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QCOMPARE(int(edit.side()), side);
        QTEST(edit.styleSheet(), "styleSheet");
        QTEST(menuLabel(&edit)->geometry(), "label");
        // The 6-pixel margin sits on the label's edge side.
        QCOMPARE(menuLabel(&edit)->styleSheet(),
                 side ? QStringLiteral("QLabel { margin-right: 6}") : QStringLiteral("QLabel { margin-left: 6}"));
    }

    void sideFollowsLayoutDirection()
    {
        FancyLineEdit edit(nullptr);
        edit.setSide(FancyLineEdit::Right);
        // With layout direction in use, side() reports the stored side mirrored by the
        // application's direction: Right reads as Left under left-to-right and as Right under
        // right-to-left.
        edit.setUseLayoutDirection(true);
        QCOMPARE(edit.side(), FancyLineEdit::Left);
        QApplication::setLayoutDirection(Qt::RightToLeft);
        QCOMPARE(edit.side(), FancyLineEdit::Right);
        // The direction is reset first because it applies to the whole application. Turning the
        // option off then gives back the stored Right.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        edit.setUseLayoutDirection(false);
        QCOMPARE(edit.side(), FancyLineEdit::Right);
    }

    void sideButtonOpensTheMenu()
    {
        FancyLineEdit edit(nullptr);
        edit.setPixmap(QPixmap(16, 16));
        edit.resize(200, 30);
        QLabel* label = menuLabel(&edit);
        // The press is built by hand at the label's local point (5, 5) and sent straight to the
        // label, without showing the edit.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);

        QString opened;
        // With no menu set, the press opens nothing, so no closer needs to be queued first.
        QApplication::sendEvent(label, &press); // no menu: nothing opens
        QCOMPARE(opened, QString());

        QMenu menu(QStringLiteral("Options"));
        menu.addAction(QStringLiteral("entry"));
        edit.setMenu(&menu);
        QCOMPARE(edit.menu(), &menu);
        // The closer is queued before the send: the press opens the menu in a nested event loop
        // and the queued closer ends it, so sendEvent returns with the title already recorded.
        closeNextPopup(&opened);
        QVERIFY(QApplication::sendEvent(label, &press)); // consumed
        QCOMPARE(opened, QStringLiteral("Options"));
    }

    void tabFocusTrigger()
    {
        FancyLineEdit edit(nullptr);
        QLabel* label = menuLabel(&edit);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        // The trigger flag sets the label's focus policy, so Tab can stop on the side button.
        edit.setMenuTabFocusTrigger(true);
        QVERIFY(edit.hasMenuTabFocusTrigger());
        QCOMPARE(label->focusPolicy(), Qt::TabFocus);

        QMenu menu(QStringLiteral("Options"));
        menu.addAction(QStringLiteral("entry"));
        edit.setMenu(&menu);
        QString opened;
        closeNextPopup(&opened);
        // A focus-in event with TabFocusReason opens the menu as a press does. The event goes
        // straight to the label, so no tab order has to be set up.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
        QVERIFY(QApplication::sendEvent(label, &focusIn));
        QCOMPARE(opened, QStringLiteral("Options"));

        edit.setMenuTabFocusTrigger(false);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    }
};

TOLVANE_TEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
