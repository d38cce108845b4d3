/*
 * literal escapes text that Qt would take for markup. PlainMessageBox builds a QMessageBox in
 * plain-text format for its three standard kinds, adds the requested buttons one by one and picks
 * the default itself.
 */
#include "PlainText.h"

#include <QPushButton>
#include <QTextDocument>

QString PlainText::literal(const QString& text)
{
    // Text that Qt would read as plain anyway comes back unchanged. Text that looks like markup,
    // such as "<b>x</b>", comes back escaped inside a paragraph.
    if (!Qt::mightBeRichText(text))
        return text;
    // Markup that says the text is text; spaces stay as typed.
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

QMessageBox::StandardButton PlainMessageBox::information(QWidget* parent, const QString& title, const QString& text,
                                                         QMessageBox::StandardButtons buttons,
                                                         QMessageBox::StandardButton defaultButton)
{
    return show(QMessageBox::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton PlainMessageBox::warning(QWidget* parent, const QString& title, const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
    return show(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton PlainMessageBox::question(QWidget* parent, const QString& title, const QString& text,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton defaultButton)
{
    return show(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton PlainMessageBox::show(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                                  const QString& text, QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    // Made with no buttons, so that the loop below adds them and chooses the default.
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    // The buttons in the standard boxes' order; without a default given, the
    // first that accepts is the default, as there.
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        const auto standard = QMessageBox::StandardButton(uint(buttons) & mask);
        if (standard == QMessageBox::NoButton)
            continue;
        QPushButton* button = box.addButton(standard);
        // Once a default is set, the later buttons are only added.
        if (box.defaultButton())
            continue;
        // With no default given, the first accept-role button wins, so Yes|No makes Yes the
        // default. With a default given, only that button can become it.
        if (defaultButton == QMessageBox::NoButton ? box.buttonRole(button) == QMessageBox::AcceptRole
                                                   : standard == defaultButton)
            box.setDefaultButton(button);
    }
    // An exec result of -1 is answered with Cancel.
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    // Otherwise the answer is the standard button that was clicked.
    return box.standardButton(box.clickedButton());
}
