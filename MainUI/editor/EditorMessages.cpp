/*
 * Sends the editor's message boxes through two private ask() overloads, one for standard buttons
 * and one for button texts, and both check a file-local unattended flag first. While it is set,
 * report() writes the title and text to standard error and the call returns the caller's
 * batchAnswer without showing anything. Otherwise a modal QMessageBox is built with plain-text
 * formatting and executed. warning(), question() and information() only choose the icon, and
 * about() takes the same unattended branch before Qt's about box. The flag is read on every call,
 * so setUnattended(true) affects every box shown after it.
 */
#include "EditorMessages.h"

#include "KStandardStream.h"

#include <QAbstractButton>
#include <QPushButton>

namespace {
// Starts false, so boxes are shown until setUnattended(true) is called.
bool unattendedRun = false;
}

void EditorMessages::setUnattended(bool unattended)
{
    unattendedRun = unattended;
}

bool EditorMessages::isUnattended()
{
    return unattendedRun;
}

QMessageBox::StandardButton EditorMessages::warning(QWidget* parent, const QString& title, const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton batchAnswer,
                                                    QMessageBox::StandardButton defaultButton)
{
    return ask(QMessageBox::Warning, parent, title, text, buttons, batchAnswer, defaultButton);
}

QMessageBox::StandardButton EditorMessages::question(QWidget* parent, const QString& title, const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton batchAnswer,
                                                     QMessageBox::StandardButton defaultButton)
{
    return ask(QMessageBox::Question, parent, title, text, buttons, batchAnswer, defaultButton);
}

void EditorMessages::information(QWidget* parent, const QString& title, const QString& text)
{
    // Ok is the only button, the batch answer and the default, and the result is dropped, so
    // attended and unattended calls look the same to the caller.
    ask(QMessageBox::Information, parent, title, text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

int EditorMessages::warning(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
                            int batchAnswer, int defaultButton)
{
    return ask(QMessageBox::Warning, parent, title, text, buttons, batchAnswer, defaultButton);
}

int EditorMessages::question(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
                             int batchAnswer, int defaultButton)
{
    return ask(QMessageBox::Question, parent, title, text, buttons, batchAnswer, defaultButton);
}

void EditorMessages::about(QWidget* parent, const QString& title, const QString& text)
{
    if (unattendedRun) {
        report(title, text);
        return;
    }
    QMessageBox::about(parent, title, text);
}

QMessageBox::StandardButton EditorMessages::ask(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton batchAnswer,
                                                QMessageBox::StandardButton defaultButton)
{
    if (unattendedRun) {
        report(title, text);
        return batchAnswer;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    // Texts name files, nodes and variables as the user typed them.
    box.setTextFormat(Qt::PlainText);
    // NoButton leaves the choice of default to QMessageBox.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    box.exec();
    return box.standardButton(box.clickedButton());
}

int EditorMessages::ask(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                        const QStringList& buttons, int batchAnswer, int defaultButton)
{
    if (unattendedRun) {
        report(title, text);
        return batchAnswer;
    }
    // Built with no standard buttons so only the given texts appear; with an empty list a single
    // Ok is added below, and every answer is then 0.
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    // One role for all keeps the buttons in the order given.
    QList<QPushButton*> added;
    for (const QString& buttonText : buttons)
        added << box.addButton(buttonText, QMessageBox::ActionRole);
    if (added.isEmpty())
        added << box.addButton(QMessageBox::Ok);
    // An out-of-range default, such as -1 or 3 with three buttons, sets none.
    if (defaultButton >= 0 && defaultButton < added.size())
        box.setDefaultButton(added.at(defaultButton));
    // Escape chooses the last button; any close that matches no added button gives indexOf -1,
    // which is also answered as the last index, so for {"Save", "Discard", "Cancel"} closing the
    // box returns 2.
    box.setEscapeButton(added.last());
    box.exec();
    const int answer = added.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return answer >= 0 ? answer : int(added.size()) - 1;
}

void EditorMessages::report(const QString& title, const QString& text)
{
    // One UTF-8 line per box: title "Save" and text "disk full" give "Save: disk full\n".
    writeStandardError((title + QLatin1String(": ") + text + QLatin1Char('\n')).toUtf8());
}
