/*
 * A 10 ms timer polls for the active modal widget. Each newly seen one is described into
 * seenDialogs(), and the oldest queued handler, if any, is handed that widget. clickButton,
 * answerNextBox, accept and reject only queue handlers. With the queue empty, a modal widget that
 * stays past the watchdog time is recorded as unexpected and dismissed through its escape button,
 * reject() or close(). The timer still fires while a modal dialog's exec() runs its own event
 * loop, which is what lets this answer dialogs during the call that opened them.
 */
#include "ModalDialogDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

namespace Tolvane::Testing {

namespace {
QString plain(QString text)
{
    // Drops every ampersand, so "&Kill" and "Kill" compare equal.
    return text.remove(QLatin1Char('&'));
}
}

ModalDialogDriver::ModalDialogDriver(int watchdogMs, QObject* parent)
    : QObject(parent)
    , m_watchdogMs(watchdogMs)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalDialogDriver::poll);
    m_timer.start();
}

ModalDialogDriver::~ModalDialogDriver() = default;

void ModalDialogDriver::onNextModal(Handler handler)
{
    m_handlers.enqueue(std::move(handler));
}

void ModalDialogDriver::clickButton(const QString& buttonText)
{
    onNextModal([this, buttonText](QWidget* dialog) {
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (plain(button->text()) == plain(buttonText)) {
                button->click();
                return;
            }
        }
        // The dialog is closed anyway, so the test does not sit on it for a whole watchdog period.
        m_unexpected << QStringLiteral("no button \"%1\" in: %2").arg(buttonText, describe(dialog));
        dialog->close();
    });
}

void ModalDialogDriver::answerNextBox(SeenBox& seen, QMessageBox::StandardButton button)
{
    onNextModal([&seen, button](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box) {
            dialog->close();
            return;
        }
        seen = {box->windowTitle(), box->text(), box->textFormat()};
        // With NoButton the first entry of buttons() is clicked; a box with no buttons gives null
        // here and is rejected.
        QAbstractButton* answer = button == QMessageBox::NoButton
            ? box->buttons().value(0)
            : box->button(button);
        if (answer)
            answer->click();
        else
            box->reject();
    });
}

void ModalDialogDriver::accept()
{
    onNextModal([](QWidget* dialog) {
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->accept();
        else
            dialog->close();
    });
}

void ModalDialogDriver::reject()
{
    onNextModal([](QWidget* dialog) {
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
        else
            dialog->close();
    });
}

QString ModalDialogDriver::describe(QWidget* dialog)
{
    QString text = dialog->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        text += QLatin1String(" / ") + box->text();
    else if (auto* label = dialog->findChild<QLabel*>())
        text += QLatin1String(" / ") + label->text();
    return text;
}

void ModalDialogDriver::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        m_current = nullptr;
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A different widget restarts the watchdog clock and is described once, however many ticks it
    // stays open.
    if (modal != m_current) {
        m_current = modal;
        m_currentSince = now;
        m_seen << describe(modal);
    }
    if (!m_handlers.isEmpty()) {
        Handler handler = m_handlers.dequeue();
        QPointer<QWidget> guard(modal);
        // Cleared before the handler runs, so a widget still open on a later tick counts as newly
        // seen, with a fresh watchdog time. Each tick hands out at most one handler.
        m_current = nullptr;
        handler(modal);
        return;
    }
    if (now - m_currentSince > m_watchdogMs) {
        m_unexpected << describe(modal);
        m_current = nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (QAbstractButton* escape = box->escapeButton())
                escape->click();
            else
                box->reject();
        } else if (auto* d = qobject_cast<QDialog*>(modal)) {
            d->reject();
        } else {
            modal->close();
        }
    }
}

} // namespace Tolvane::Testing
