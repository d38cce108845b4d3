#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class FancyLineEdit;
class QAction;
class QHBoxLayout;
class QToolButton;

// A find bar for a toolbar: a toggle button that opens a search field with
// an options menu (case sensitive, whole words) and previous/next buttons.
// It searches nothing itself; its owner follows the signals.
class KSearchWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KSearchWidget(QWidget* parent = nullptr);
    ~KSearchWidget() override;

    QString getSearchString() const;
    bool isCaseSensitive() const { return m_caseSensitive; }
    bool isWholeWord() const { return m_wholeWord; }

    // The parts of the bar; the field and the find actions are null while
    // the bar is closed.
    QAction* toggleAction() const;
    FancyLineEdit* searchEdit() const;
    QAction* findPreviousAction() const;
    QAction* findNextAction() const;

signals:
    void findNext();
    void findPrevious();
    void findTextChanged(const QString& text);

public slots:
    void onFind();
    void onToggleCaseSensitive();
    void onToggleWholeWord();

private:
    void createSubWidgets();
    void deleteSubWidgets();
    void updateSearchEditIcons();
    QToolButton* addToolButton(QAction* action);

    QHBoxLayout* m_layout = nullptr;
    QAction* m_toggleAction = nullptr;
    QPointer<FancyLineEdit> m_searchEdit;
    QPointer<QAction> m_findPreviousAction;
    QPointer<QAction> m_findNextAction;
    QPointer<QToolButton> m_findPreviousButton;
    QPointer<QToolButton> m_findNextButton;
    bool m_caseSensitive = false;
    bool m_wholeWord = false;
};
