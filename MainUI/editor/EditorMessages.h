#pragma once

#include "TolvaneEditorGlobal.h"

#include <QMessageBox>
#include <QStringList>

class QWidget;

// Every message box of the editor goes through here, so that a build run
// unattended never waits for a person: while the process-wide unattended
// switch is on, a box is not shown; "title: text" goes to standard error and
// the call answers the caller's batch answer (the one that writes nothing).
class TOLVANE_EDITOR_EXPORT EditorMessages
{
public:
    static void setUnattended(bool unattended);
    static bool isUnattended();

    // Boxes of standard buttons; the answer is the button chosen (NoButton
    // when the box went without one).
    static QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton batchAnswer,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton batchAnswer,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // A box that only tells something, with an OK button.
    static void information(QWidget* parent, const QString& title, const QString& text);

    // An about box: the window icon beside the text, one OK button.
    static void about(QWidget* parent, const QString& title, const QString& text);

    // Boxes of buttons with own texts, in the order given; the answer is the
    // index of the button chosen. Escape or closing the box chooses the last.
    static int warning(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
                       int batchAnswer, int defaultButton = 0);
    static int question(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
                        int batchAnswer, int defaultButton = 0);

private:
    static QMessageBox::StandardButton ask(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton batchAnswer,
                                           QMessageBox::StandardButton defaultButton);
    static int ask(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                   const QStringList& buttons, int batchAnswer, int defaultButton);
    static void report(const QString& title, const QString& text);
};
