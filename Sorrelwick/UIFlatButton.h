#pragma once

#include "SorrelwickGlobal.h"

#include <QLabel>

// A label that acts as a flat push button: clicked by a mouse release or by
// releasing Return or Enter, drawn in bold while it has the focus.
class SORRELWICK_EXPORT UIFlatButton : public QLabel
{
    Q_OBJECT
public:
    // `name` is kept for the callers' sake and not used.
    explicit UIFlatButton(QWidget* parent = nullptr, const char* name = nullptr,
                          Qt::WindowFlags f = Qt::WindowFlags());
    ~UIFlatButton() override;

public slots:
    void setText(const QString& text);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setFontWeight(QFont::Weight weight);
};
