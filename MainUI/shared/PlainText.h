#pragma once

#include "MainUISharedGlobal.h"

#include <QMessageBox>

// A user's text (a name, a path, a value, a log line) shown as it is: Qt takes
// a text that looks like markup for markup unless told otherwise.
namespace PlainText {

// `text` as handed to a place that guesses the format from the text (a tool
// tip, a splash screen's message), so that it shows literally there.
MAINUI_SHARED_EXPORT QString literal(const QString& text);

} // namespace PlainText

// QMessageBox's standard boxes, with their text shown literally.
class MAINUI_SHARED_EXPORT PlainMessageBox
{
public:
    static QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Yes
                                                                                       | QMessageBox::No,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

private:
    static QMessageBox::StandardButton show(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                            const QString& text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton);
};
