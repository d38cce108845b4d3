#pragma once

#include "MainUISharedGlobal.h"

#include <QLabel>

// A label for a user's text (a name, a path, a value): the text is shown as
// it is, never as markup, and cut to the label's width with "…" when it does
// not fit; the whole text is then the label's tool tip. The label takes the
// width its layout gives it, so a long text never widens the window.
class MAINUI_SHARED_EXPORT ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~ElidedLabel() override;

    // The text as drawn at the label's present width.
    QString shownText() const;
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
