/*
 * A splash screen that paints its own message in a fixed font at a fixed point, then lets the base
 * class draw its usual message.
 */
#include "UISplashScreen.h"

#include <QPainter>

UISplashScreen::UISplashScreen(const QPixmap& pixmap, Qt::WindowFlags flags)
    : QSplashScreen(pixmap, flags)
{
}

UISplashScreen::~UISplashScreen() = default;

void UISplashScreen::setMessage(const QString& text)
{
    m_message = text;
}

void UISplashScreen::drawContents(QPainter* painter)
{
    if (!m_message.isNull()) {
        painter->save();
        painter->setFont(QFont(QStringLiteral("Arial"), 8, QFont::DemiBold, false));
        painter->setPen(QColor(0, 0, 0));
        // The point is the text baseline: 36 px in and 15 px down.
        painter->drawText(QPoint(36, 15), m_message);
        painter->restore();
    }
    QSplashScreen::drawContents(painter);
}
