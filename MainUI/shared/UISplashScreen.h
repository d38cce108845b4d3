#pragma once

#include "MainUISharedGlobal.h"

#include <QSplashScreen>

// The start-up splash screen: the base splash with one message of its own
// (the version) written in its top left corner.
class MAINUI_SHARED_EXPORT UISplashScreen : public QSplashScreen
{
    Q_OBJECT

public:
    explicit UISplashScreen(const QPixmap& pixmap = QPixmap(), Qt::WindowFlags flags = {});
    ~UISplashScreen() override;

    void setMessage(const QString& text);

protected:
    void drawContents(QPainter* painter) override;

private:
    QString m_message;
};
