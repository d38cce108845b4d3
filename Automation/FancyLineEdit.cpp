/*
 * Adds a pixmap label at one end of a line edit that opens a menu, and a grey hint that stands in
 * as the field's text while it is empty and unfocused. A private QObject holds the state and
 * filters the label's events. Each setter that changes the side, the pixmap or the
 * layout-direction flag goes through updateMenuLabel. That sets the label's pixmap, alignment and
 * margin, pads the text past the label and places it. The hint rests on m_showingHintText, which
 * the textChanged handler clears when other text replaces the hint.
 */
#include "FancyLineEdit.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

namespace {
// Space between the pixmap and the text, and around the pixmap.
constexpr int PixmapMargin = 6;

// For "left" this gives "QLabel { margin-left: 6}".
QString labelStyleSheet(const char* side)
{
    return QStringLiteral("QLabel { margin-%1: %2}").arg(QLatin1String(side)).arg(PixmapMargin);
}
}

// The state of a FancyLineEdit; it also watches the pixmap label, which opens
// the menu.
class FancyLineEditPrivate : public QObject
{
public:
    // Both the private object and the label are children of the edit, so they go with it.
    explicit FancyLineEditPrivate(FancyLineEdit* edit)
        : QObject(edit)
        , m_edit(edit)
        , m_leftLabelStyleSheet(labelStyleSheet("left"))
        , m_rightLabelStyleSheet(labelStyleSheet("right"))
        , m_menuLabel(new QLabel(edit))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override;

    FancyLineEdit* m_edit;
    const QString m_leftLabelStyleSheet;
    const QString m_rightLabelStyleSheet;
    QPixmap m_pixmap;
    QMenu* m_menu = nullptr; // not owned
    QLabel* m_menuLabel;     // child of the line edit
    FancyLineEdit::Side m_side = FancyLineEdit::Left;
    bool m_useLayoutDirection = false;
    bool m_menuTabFocusTrigger = false;
    QString m_hintText;
    bool m_showingHintText = false;
};

bool FancyLineEditPrivate::eventFilter(QObject* watched, QEvent* event)
{
    // Events are handled only for the label, and only while a menu is set; all else passes on
    // unchanged.
    if (!m_menu || watched != m_menuLabel)
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouseEvent = static_cast<QMouseEvent*>(event);
        // exec blocks until the menu closes; returning true keeps the press from the label.
        m_menu->exec(mouseEvent->globalPosition().toPoint());
        return true;
    }
    case QEvent::FocusIn:
        // Focus goes back to the edit before the menu opens, so the label never keeps focus after
        // it closes.
        if (m_menuTabFocusTrigger) {
            m_edit->setFocus();
            m_menu->exec(m_menuLabel->mapToGlobal(m_menuLabel->rect().center()));
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

FancyLineEdit::FancyLineEdit(QWidget* parent)
    : QLineEdit(parent)
    , d(new FancyLineEditPrivate(this))
{
    d->m_menuLabel->installEventFilter(d);
    // Text set by a program while the hint shows replaces the hint.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        // This also runs for showHintText's own setText; the text equals the hint then, so the
        // flag stays set.
        if (d->m_showingHintText && text != d->m_hintText) {
            d->m_showingHintText = false;
            updateStyleSheet();
        }
    });
    updateMenuLabel();
    // Does nothing until a hint text is set.
    showHintText();
}

FancyLineEdit::~FancyLineEdit() = default;

FancyLineEdit::Side FancyLineEdit::side() const
{
    // Layout direction, when used, overrides the stored side.
    if (d->m_useLayoutDirection)
        return QApplication::layoutDirection() == Qt::RightToLeft ? Right : Left;
    return d->m_side;
}

void FancyLineEdit::setSide(Side side)
{
    d->m_side = side;
    updateMenuLabel();
}

QPixmap FancyLineEdit::pixmap() const
{
    return d->m_pixmap;
}

void FancyLineEdit::setPixmap(const QPixmap& pixmap)
{
    d->m_pixmap = pixmap;
    updateMenuLabel();
}

QMenu* FancyLineEdit::menu() const
{
    return d->m_menu;
}

void FancyLineEdit::setMenu(QMenu* menu)
{
    d->m_menu = menu;
}

bool FancyLineEdit::useLayoutDirection() const
{
    return d->m_useLayoutDirection;
}

void FancyLineEdit::setUseLayoutDirection(bool on)
{
    d->m_useLayoutDirection = on;
    updateMenuLabel();
}

bool FancyLineEdit::hasMenuTabFocusTrigger() const
{
    return d->m_menuTabFocusTrigger;
}

void FancyLineEdit::setMenuTabFocusTrigger(bool on)
{
    if (d->m_menuTabFocusTrigger == on)
        return;
    d->m_menuTabFocusTrigger = on;
    // Tab focus lets tabbing reach the label, so its FocusIn in the filter opens the menu.
    d->m_menuLabel->setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
}

QString FancyLineEdit::hintText() const
{
    return d->m_hintText;
}

bool FancyLineEdit::isShowingHintText() const
{
    return d->m_showingHintText;
}

QString FancyLineEdit::typedText() const
{
    return d->m_showingHintText ? QString() : text();
}

void FancyLineEdit::setHintText(const QString& text)
{
    if (text == d->m_hintText)
        return;
    // The old hint is removed first, while the flag still tells it from typed text.
    hideHintText();
    d->m_hintText = text;
    if (!hasFocus() && !text.isEmpty())
        showHintText();
}

void FancyLineEdit::showHintText()
{
    // No hint over typed text, no second showing, and none while the hint is empty.
    if (d->m_showingHintText || !text().isEmpty() || d->m_hintText.isEmpty())
        return;
    d->m_showingHintText = true;
    // The flag is set before setText, so the textChanged handler sees the hint and keeps it.
    setText(d->m_hintText);
    updateStyleSheet();
}

void FancyLineEdit::hideHintText()
{
    if (!d->m_showingHintText || d->m_hintText.isEmpty())
        return;
    d->m_showingHintText = false;
    // The flag is already false here, so clear's textChanged leaves the handler nothing to do.
    clear();
    updateStyleSheet();
}

void FancyLineEdit::focusInEvent(QFocusEvent* event)
{
    // The field is emptied before the base handler, so editing starts on an empty field.
    hideHintText();
    QLineEdit::focusInEvent(event);
}

void FancyLineEdit::focusOutEvent(QFocusEvent* event)
{
    showHintText();
    QLineEdit::focusOutEvent(event);
}

void FancyLineEdit::resizeEvent(QResizeEvent* event)
{
    // A right-side label must follow the new width.
    positionMenuLabel();
    QLineEdit::resizeEvent(event);
}

void FancyLineEdit::updateMenuLabel()
{
    d->m_menuLabel->setPixmap(d->m_pixmap);
    if (side() == Left) {
        d->m_menuLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        d->m_menuLabel->setStyleSheet(d->m_leftLabelStyleSheet);
    } else {
        d->m_menuLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        d->m_menuLabel->setStyleSheet(d->m_rightLabelStyleSheet);
    }
    updateStyleSheet();
    positionMenuLabel();
}

void FancyLineEdit::updateStyleSheet()
{
    // Padding equals the label's width: a 16-pixel pixmap gives "padding-left: 22", keeping text
    // clear of the label.
    QString sheet = QStringLiteral("QLineEdit{ padding-%1: %2;")
                        .arg(side() == Left ? QLatin1String("left") : QLatin1String("right"))
                        .arg(d->m_pixmap.width() + PixmapMargin);
    if (d->m_showingHintText)
        sheet += QLatin1String(" color: #BBBBBB;");
    sheet += QLatin1Char('}');
    setStyleSheet(sheet);
}

void FancyLineEdit::positionMenuLabel()
{
    // Matches the padding in updateStyleSheet; the label is as tall as the edit so the pixmap
    // centres vertically.
    const int labelWidth = d->m_pixmap.width() + PixmapMargin;
    if (side() == Left)
        d->m_menuLabel->setGeometry(0, 0, labelWidth, height());
    else
        d->m_menuLabel->setGeometry(width() - labelWidth, 0, labelWidth, height());
}
