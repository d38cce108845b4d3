#pragma once

#include <QMessageBox>
#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

namespace Tolvane::Testing {

// Answers modal dialogs in GUI tests, and is the watchdog that keeps a test
// from hanging on one: a modal widget that no queued answer handles is closed
// after a short grace time and reported through unexpectedDialogs().
//
//     ModalDialogDriver driver;
//     driver.clickButton("&Kill");           // answers the next message box
//     runner.stop();                           // opens the box, returns when answered
//     QVERIFY(driver.unexpectedDialogs().isEmpty());
class ModalDialogDriver : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(QWidget* dialog)>;

    explicit ModalDialogDriver(int watchdogMs = 3000, QObject* parent = nullptr);
    ~ModalDialogDriver() override;

    // Queues a handler for the next modal widget that appears.
    void onNextModal(Handler handler);
    // Queues a click on the button of the next message box or dialog whose
    // text (mnemonic ampersands ignored) equals buttonText.
    void clickButton(const QString& buttonText);
    // What a message box showed: its title, its text and the format it was
    // shown in.
    struct SeenBox
    {
        QString title;
        QString text;
        Qt::TextFormat format = Qt::AutoText;
    };
    // Queues: the next message box is recorded into `seen` (which must live
    // until then) and answered with `button`, or with its first button when
    // `button` is NoButton; without that button it is rejected, and a dialog
    // that is no message box is closed.
    void answerNextBox(SeenBox& seen, QMessageBox::StandardButton button = QMessageBox::NoButton);
    // Queues accept() / reject() of the next dialog.
    void accept();
    void reject();

    int pendingHandlers() const { return m_handlers.size(); }
    // Texts (title and label) of the dialogs that the watchdog had to close.
    QStringList unexpectedDialogs() const { return m_unexpected; }
    // Titles and texts of every modal widget seen, in order.
    QStringList seenDialogs() const { return m_seen; }

    static QString describe(QWidget* dialog);

private:
    void poll();

    QTimer m_timer;
    QQueue<Handler> m_handlers;
    QStringList m_unexpected;
    QStringList m_seen;
    QWidget* m_current = nullptr;
    qint64 m_currentSince = 0;
    int m_watchdogMs;
};

} // namespace Tolvane::Testing
