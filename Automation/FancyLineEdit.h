#pragma once

#include <QLineEdit>
#include <QPixmap>

class FancyLineEditPrivate;
class QMenu;

// A line edit with a pixmap inside one of its ends that can open a menu, and
// a grey hint text shown while the field is empty and not focused. While the
// hint shows it is the field's text: read typedText() for what was typed.
class FancyLineEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QPixmap pixmap READ pixmap WRITE setPixmap)
    Q_PROPERTY(Side side READ side WRITE setSide)
    Q_PROPERTY(bool useLayoutDirection READ useLayoutDirection WRITE setUseLayoutDirection)
    Q_PROPERTY(bool menuTabFocusTrigger READ hasMenuTabFocusTrigger WRITE setMenuTabFocusTrigger)
    Q_PROPERTY(QString hintText READ hintText WRITE setHintText)
public:
    enum Side { Left = 0, Right = 1 };
    Q_ENUM(Side)

    explicit FancyLineEdit(QWidget* parent = nullptr);
    ~FancyLineEdit() override;

    Side side() const;
    void setSide(Side side);

    QPixmap pixmap() const;
    // Stores the menu only; it is not owned.
    QMenu* menu() const;
    void setMenu(QMenu* menu);

    bool useLayoutDirection() const;
    void setUseLayoutDirection(bool on);

    bool hasMenuTabFocusTrigger() const;
    void setMenuTabFocusTrigger(bool on);

    QString hintText() const;
    bool isShowingHintText() const;
    // "" while the hint shows, else the text.
    QString typedText() const;

public slots:
    void setPixmap(const QPixmap& pixmap);
    void setHintText(const QString& text);
    void showHintText();
    void hideHintText();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class FancyLineEditPrivate;
    void updateMenuLabel();
    void updateStyleSheet();
    void positionMenuLabel();

    FancyLineEditPrivate* d; // a child QObject, owned by this widget
};
