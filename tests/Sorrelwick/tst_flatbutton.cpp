/*
 * Checks UIFlatButton, a frame-based widget used as a button: its default raised-panel look, which
 * mouse and key sequences emit clicked and switch its frame between Panel and Box, and how focus
 * sets a bold font and a keyboard grab. perform() turns short action strings such as "click
 * Return" into QTest events sent to the button. KeyRecorder is installed on the parent window to
 * count key events that reach it, which shows whether the button passes keys on.
 */
#include "UIFlatButton.h"

#include "TestMain.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Counts the key events that come up to the widget it watches.
class KeyRecorder : public QObject
{
public:
    // Counts only KeyPress and KeyRelease events; every other event type is ignored.
    int keys = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            ++keys;
        // Returns the base result, which does not stop the event, so the filter only counts and
        // never changes delivery.
        return QObject::eventFilter(watched, event);
    }
};

// One user action: "press", "release" or "click" of the left mouse button,
// or of a key: "press Return", "release Enter", "click A".
void perform(QWidget* widget, const QString& action)
{
    const QStringList words = action.split(QLatin1Char(' '));
    // A single word is a left-button mouse action at QTest's default position, the widget's
    // centre. Any single word other than "press" or "release" counts as a click.
    if (words.size() == 1) {
        if (words[0] == QLatin1String("press"))
            QTest::mousePress(widget, Qt::LeftButton);
        else if (words[0] == QLatin1String("release"))
            QTest::mouseRelease(widget, Qt::LeftButton);
        else
            QTest::mouseClick(widget, Qt::LeftButton);
        return;
    }
    // Any key name other than Return, Enter or Space maps to Key_A, which is how "click A" stands
    // for a letter.
    const Qt::Key key = words[1] == QLatin1String("Return") ? Qt::Key_Return
                        : words[1] == QLatin1String("Enter") ? Qt::Key_Enter
                        : words[1] == QLatin1String("Space") ? Qt::Key_Space
                                                             : Qt::Key_A;
    if (words[0] == QLatin1String("press"))
        QTest::keyPress(widget, key);
    else if (words[0] == QLatin1String("release"))
        QTest::keyRelease(widget, key);
    else
        QTest::keyClick(widget, key);
}

} // namespace

class FlatButtonTest : public QObject
{
    Q_OBJECT
private slots:
    void looksLikeARaisedPanel()
    {
        UIFlatButton button;
        QCOMPARE(button.frameShape(), QFrame::Panel);
        QCOMPARE(button.frameShadow(), QFrame::Raised);
        QCOMPARE(button.lineWidth(), 1);
        QCOMPARE(button.focusPolicy(), Qt::StrongFocus);
        QCOMPARE(button.alignment(), Qt::Alignment(Qt::AlignHCenter));
        QVERIFY(button.hasScaledContents());
        button.setText(QStringLiteral("Run"));
        QCOMPARE(button.text(), QStringLiteral("Run"));
    }

    void eventsGiveClicksAndFrame_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("frame");

        const int panel = QFrame::Panel;
        const int box = QFrame::Box;
        // Per this table, clicked comes on mouse release, not press. Return or Enter on release
        // also clicks and turns the frame into a Box. A later Enter press or mouse press brings
        // back the Panel, while a letter leaves the Box. Space and letters never click.
        QTest::newRow("mouse press") << QStringList{"press"} << 0 << panel;
        QTest::newRow("mouse release") << QStringList{"release"} << 1 << panel;
        QTest::newRow("two mouse clicks") << QStringList{"click", "click"} << 2 << panel;
        QTest::newRow("Return press") << QStringList{"press Return"} << 0 << panel;
        QTest::newRow("Return release") << QStringList{"release Return"} << 1 << box;
        QTest::newRow("Return click") << QStringList{"click Return"} << 1 << box;
        QTest::newRow("Enter click") << QStringList{"click Enter"} << 1 << box;
        QTest::newRow("Return then press Enter") << QStringList{"click Return", "press Enter"} << 1 << panel;
        QTest::newRow("Return then mouse press") << QStringList{"click Return", "press"} << 1 << panel;
        QTest::newRow("Return then a letter") << QStringList{"click Return", "click A"} << 1 << box;
        QTest::newRow("letter") << QStringList{"click A"} << 0 << panel;
        QTest::newRow("space") << QStringList{"click Space"} << 0 << panel;
    }

    void eventsGiveClicksAndFrame()
    {
        QFETCH(QStringList, actions);
        QFETCH(int, clicks);
        QFETCH(int, frame);

        QWidget window;
        KeyRecorder recorder;
        // The filter sits on the button's parent, so any key the button does not take shows up in
        // recorder.keys.
        window.installEventFilter(&recorder);
        auto* button = new UIFlatButton(&window);
        // Gives the button a real size, so QTest's centre point lands inside it.
        button->resize(80, 24);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, &UIFlatButton::clicked);

        for (const QString& action : actions)
            perform(button, action);

        QCOMPARE(clicked.size(), clicks);
        QCOMPARE(int(button->frameShape()), frame);
        QCOMPARE(recorder.keys, 0); // no key is passed on to the parent
    }

    // Bold while focused, and the keyboard held only then.
    void boldWhileFocused()
    {
        QWidget window;
        auto* button = new UIFlatButton(&window);
        auto* other = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(button);
        layout->addWidget(other);
        window.show();
        // The window must be active for setFocus to take effect, or the hasFocus checks below
        // would fail.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        QVERIFY(other->hasFocus());
        QCOMPARE(button->font().weight(), QFont::Normal);

        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        QCOMPARE(button->font().weight(), QFont::Bold);
        QCOMPARE(QWidget::keyboardGrabber(), button);

        other->setFocus(Qt::TabFocusReason);
        QVERIFY(!button->hasFocus());
        QCOMPARE(button->font().weight(), QFont::Normal);
        QCOMPARE(QWidget::keyboardGrabber(), nullptr);
    }
};

TOLVANE_TEST_MAIN(FlatButtonTest)
#include "tst_flatbutton.moc"
