/*
 * Tests EditorMessages in both of its modes. Unattended, a call writes the title, ": ", the text
 * and a newline to standard error as UTF-8, opens no box, and returns the answer passed for that
 * case. Attended, it shows a QMessageBox whose title, text, icon, buttons and default the tests
 * read through ModalDialogDriver handlers, registered before each call because the box blocks
 * until answered. Escape chooses the last button, and each kind of box shows its text as plain
 * text. UnattendedSwitch keeps the global mode from reaching later tests.
 */
#include "EditorMessages.h"
#include "DescriptorCapture.h"

#include "ModalDialogDriver.h"
#include "TestMain.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

using Tolvane::Testing::DescriptorCapture;
using Tolvane::Testing::ModalDialogDriver;

namespace {

// Turns the global unattended mode on for one scope; the destructor sets it to false whatever it
// was before.
class UnattendedSwitch
{
public:
    explicit UnattendedSwitch(bool on) { EditorMessages::setUnattended(on); }
    ~UnattendedSwitch() { EditorMessages::setUnattended(false); }
};

// Sorted, so comparisons don't depend on the order in which the box lists its buttons.
QStringList buttonTexts(QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* button : box->buttons())
        texts << button->text();
    texts.sort();
    return texts;
}

} // namespace

class EditorMessagesTest : public QObject
{
    Q_OBJECT
private slots:
    void unattendedPrintsAndAnswersWithoutABox_data();
    void unattendedPrintsAndAnswersWithoutABox();
    void attendedShowsTheBoxOfOwnTexts_data();
    void attendedShowsTheBoxOfOwnTexts();
    void attendedShowsTheBoxOfStandardButtons();
    void closingTheBoxChoosesTheLastButton();
    void userTextShowsAsTyped_data();
    void userTextShowsAsTyped();
};

void EditorMessagesTest::unattendedPrintsAndAnswersWithoutABox_data()
{
    QTest::addColumn<bool>("question");
    QTest::addColumn<bool>("ownTexts");
    QTest::newRow("warning, own texts") << false << true;
    QTest::newRow("question, own texts") << true << true;
    QTest::newRow("warning, standard buttons") << false << false;
    QTest::newRow("question, standard buttons") << true << false;
}

void EditorMessagesTest::unattendedPrintsAndAnswersWithoutABox()
{
    QFETCH(bool, question);
    QFETCH(bool, ownTexts);
    const QString title = QStringLiteral("Open Build File Error");
    // Non-ASCII text, a CR LF pair and a trailing space: the captured bytes must match exactly, so
    // the output is neither trimmed nor changed other than by encoding to UTF-8.
    const QString text = QStringLiteral("File /tmp/ä b.tvp can not be Opened properly, error info:\r\nbad. ");

    ModalDialogDriver driver(500);
    UnattendedSwitch unattended(true);
    QVERIFY(EditorMessages::isUnattended());
    DescriptorCapture capture(STDERR_FILENO);
    if (ownTexts) {
        const QStringList buttons{QStringLiteral("Continue"), QStringLiteral("Cancel Open")};
        // With own texts, the fifth argument is the index returned while unattended: 1, "Cancel
        // Open", not the first button.
        const int answer = question ? EditorMessages::question(nullptr, title, text, buttons, 1)
                                    : EditorMessages::warning(nullptr, title, text, buttons, 1);
        QCOMPARE(answer, 1);
    } else {
        const auto buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        // With standard buttons, the first single button (No) is the unattended answer and the
        // second (Yes) is the box's default, as the attended test below shows.
        const QMessageBox::StandardButton answer =
            question ? EditorMessages::question(nullptr, title, text, buttons, QMessageBox::No, QMessageBox::Yes)
                     : EditorMessages::warning(nullptr, title, text, buttons, QMessageBox::No, QMessageBox::Yes);
        QCOMPARE(answer, QMessageBox::No);
    }
    QCOMPARE(capture.bytes(), (title + QLatin1String(": ") + text + QLatin1Char('\n')).toUtf8());
    // No box opened while unattended.
    QCOMPARE(driver.seenDialogs(), QStringList());
}

void EditorMessagesTest::attendedShowsTheBoxOfOwnTexts_data()
{
    QTest::addColumn<bool>("question");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<QString>("click");
    QTest::addColumn<int>("answer");
    const QStringList open{QStringLiteral("Continue"), QStringLiteral("Cancel Open")};
    const QStringList stop{QStringLiteral("&Yes"), QStringLiteral("&No")};
    // defaultButton indexes buttons, and answer is the index of the clicked text, which need not
    // be the default.
    QTest::newRow("first is the default, second chosen") << false << open << 0 << "Cancel Open" << 1;
    QTest::newRow("first chosen") << false << open << 0 << "Continue" << 0;
    QTest::newRow("question, second is the default") << true << stop << 1 << "&Yes" << 0;
}

void EditorMessagesTest::attendedShowsTheBoxOfOwnTexts()
{
    QFETCH(bool, question);
    QFETCH(QStringList, buttons);
    QFETCH(int, defaultButton);
    QFETCH(QString, click);
    QFETCH(int, answer);

    ModalDialogDriver driver;
    QString seenTitle;
    QString seenText;
    QStringList seenButtons;
    QString seenDefault;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    // The handler runs while the box is open inside the call below; a failed QVERIFY here only
    // leaves the handler.
    driver.onNextModal([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box);
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        seenButtons = buttonTexts(box);
        // A box may have no default button; the empty text then fails the comparison with
        // buttons.at(defaultButton).
        seenDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == click)
                button->click();
        }
    });
    // -1 goes where the unattended answer goes; attended, the result comes from the click.
    const int chosen = question ? EditorMessages::question(nullptr, "Title", "Text", buttons, -1, defaultButton)
                                : EditorMessages::warning(nullptr, "Title", "Text", buttons, -1, defaultButton);
    QCOMPARE(chosen, answer);
    QCOMPARE(seenTitle, QStringLiteral("Title"));
    QCOMPARE(seenText, QStringLiteral("Text"));
    QCOMPARE(seenIcon, question ? QMessageBox::Question : QMessageBox::Warning);
    QStringList sorted = buttons;
    sorted.sort();
    QCOMPARE(seenButtons, sorted);
    QCOMPARE(seenDefault, buttons.at(defaultButton));
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
}

void EditorMessagesTest::attendedShowsTheBoxOfStandardButtons()
{
    ModalDialogDriver driver;
    QMessageBox::StandardButton seenDefault = QMessageBox::NoButton;
    QMessageBox::StandardButtons seenButtons;
    driver.onNextModal([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box);
        seenButtons = box->standardButtons();
        // standardButton maps the default push button back to its enum, which checks that the
        // call's last argument became the default.
        seenDefault = box->standardButton(box->defaultButton());
        // Cancel is neither the default nor the unattended answer, so a returned Cancel can only
        // come from the click.
        box->button(QMessageBox::Cancel)->click();
    });
    const QMessageBox::StandardButton chosen =
        EditorMessages::warning(nullptr, "Save Changes", "Build setting modified",
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No,
                                QMessageBox::Yes);
    QCOMPARE(chosen, QMessageBox::Cancel);
    QCOMPARE(seenButtons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(seenDefault, QMessageBox::Yes);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
}

// Escape or the window's close button must not read as the first (default)
// answer: "Continue" would keep a broken file open.
void EditorMessagesTest::closingTheBoxChoosesTheLastButton()
{
    ModalDialogDriver driver;
    driver.onNextModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    const int chosen = EditorMessages::warning(nullptr, "Open Build File Error", "Text",
                                               {QStringLiteral("Continue"), QStringLiteral("Cancel Open")}, 0);
    // Index 1 is the last button, "Cancel Open", although 0 was passed as the unattended answer.
    QCOMPARE(chosen, 1);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
}

void EditorMessagesTest::userTextShowsAsTyped_data()
{
    QTest::addColumn<QString>("kind");
    // Five kinds: the standard warning, question and information boxes, and warning and question
    // with own button texts.
    for (const char* kind : {"warning", "question", "information", "warning of own buttons",
                             "question of own buttons"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Boxes name files, nodes and variables: what looks like markup is shown as
// it is.
void EditorMessagesTest::userTextShowsAsTyped()
{
    QFETCH(QString, kind);
    const QString text = QStringLiteral("File /work/<i>drafts</i>/<b>main</b>.tvp can not be opened properly.");
    ModalDialogDriver driver;
    ModalDialogDriver::SeenBox seen;
    // answerNextBox records the next box's text and text format into seen and answers it, so each
    // call below returns.
    driver.answerNextBox(seen);
    if (kind == QLatin1String("warning"))
        EditorMessages::warning(nullptr, "Title", text, QMessageBox::Ok, QMessageBox::Ok);
    else if (kind == QLatin1String("question"))
        EditorMessages::question(nullptr, "Title", text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    else if (kind == QLatin1String("information"))
        EditorMessages::information(nullptr, "Title", text);
    else if (kind == QLatin1String("warning of own buttons"))
        EditorMessages::warning(nullptr, "Title", text, {QStringLiteral("Continue")}, 0);
    else
        EditorMessages::question(nullptr, "Title", text, {QStringLiteral("Yes")}, 0);
    // The text arrives unchanged and the format is Qt::PlainText, so <i> and <b> show as typed
    // rather than as italic and bold.
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
}

TOLVANE_TEST_MAIN(EditorMessagesTest)

#include "tst_editormessages.moc"
