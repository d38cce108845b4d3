/*
 * Builds a collapsible find bar whose toggle button always stays in the row. Checking the toggle
 * creates the search field, its options menu and the previous/next buttons; unchecking deletes
 * them again. The case-sensitive and whole-word flags are kept on the widget, not in the menu, so
 * they survive a close and are loaded back into the menu when the bar reopens. The widget does no
 * searching itself: Return and text edits in the field, and the two find actions, come out as the
 * findNext, findPrevious and findTextChanged signals.
 */
#include "KSearchWidget.h"

#include "FancyLineEdit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QToolButton>

namespace {
// The search field's fixed width in pixels; the whole bar is capped separately by MaximumBarWidth.
constexpr int SearchEditWidth = 120;
constexpr int MaximumBarWidth = 200;
}

KSearchWidget::KSearchWidget(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_toggleAction(new QAction(QIcon(QStringLiteral(":/Bramble/pixmaps/search.png")), tr("Search"), this))
{
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // With no constraint, the layout does not force the widget's minimum or maximum size onto it,
    // which leaves setMaximumWidth below in charge of the width.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);

    m_toggleAction->setCheckable(true);
    m_toggleAction->setChecked(false);
    connect(m_toggleAction, &QAction::triggered, this, &KSearchWidget::onFind);
    // The toggle button is added first, so it stays leftmost and the sub-widgets added later line
    // up after it.
    addToolButton(m_toggleAction);

    setMaximumWidth(MaximumBarWidth);
}

KSearchWidget::~KSearchWidget() = default;

QAction* KSearchWidget::toggleAction() const
{
    return m_toggleAction;
}

FancyLineEdit* KSearchWidget::searchEdit() const
{
    return m_searchEdit;
}

QAction* KSearchWidget::findPreviousAction() const
{
    return m_findPreviousAction;
}

QAction* KSearchWidget::findNextAction() const
{
    return m_findNextAction;
}

QString KSearchWidget::getSearchString() const
{
    return m_searchEdit ? m_searchEdit->text() : QString();
}

void KSearchWidget::onFind()
{
    // Unchecking closes the bar. Each QPointer member turns null once its object is deleted, and
    // that null is how the next check knows it must build the sub-widgets again.
    if (!m_toggleAction->isChecked()) {
        deleteSubWidgets();
        return;
    }
    if (!m_searchEdit)
        createSubWidgets();
    // The field gets focus on every check, whether it was just built or was already there.
    m_searchEdit->setFocus();
}

void KSearchWidget::onToggleCaseSensitive()
{
    // The new state is read from the sending action. A direct call with no sender leaves the flag
    // as it was and only refreshes the icon.
    if (auto* action = qobject_cast<QAction*>(sender()))
        m_caseSensitive = action->isChecked();
    updateSearchEditIcons();
}

void KSearchWidget::onToggleWholeWord()
{
    if (auto* action = qobject_cast<QAction*>(sender()))
        m_wholeWord = action->isChecked();
    updateSearchEditIcons();
}

QToolButton* KSearchWidget::addToolButton(QAction* action)
{
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    m_layout->addWidget(button);
    return button;
}

void KSearchWidget::createSubWidgets()
{
    // Reached from onFind only while m_searchEdit is null, so the sub-widgets are built once per
    // opening of the bar.
    m_searchEdit = new FancyLineEdit(this);
    m_searchEdit->setFixedWidth(SearchEditWidth);

    // The menu belongs to the field, so it goes when the bar closes.
    auto* options = new QMenu(tr("Search options"), m_searchEdit);
    QAction* caseSensitive = options->addAction(tr("Case Sensitive"));
    caseSensitive->setCheckable(true);
    // The options outlive a closed bar; the menu shows them as they are.
    caseSensitive->setChecked(m_caseSensitive);
    connect(caseSensitive, &QAction::triggered, this, &KSearchWidget::onToggleCaseSensitive);
    QAction* wholeWords = options->addAction(tr("Whole Words Only"));
    wholeWords->setCheckable(true);
    wholeWords->setChecked(m_wholeWord);
    connect(wholeWords, &QAction::triggered, this, &KSearchWidget::onToggleWholeWord);
    m_searchEdit->setMenu(options);
    m_searchEdit->setSide(FancyLineEdit::Right);

    connect(m_searchEdit, &QLineEdit::returnPressed, this, &KSearchWidget::findNext);
    connect(m_searchEdit, &QLineEdit::textChanged, this, &KSearchWidget::findTextChanged);

    updateSearchEditIcons();
    // The field is added before the find buttons, so the row reads toggle, field, previous, next.
    m_layout->addWidget(m_searchEdit);

    m_findPreviousAction = new QAction(QIcon(QStringLiteral(":/Bramble/pixmaps/search_previous.png")),
                                       tr("Find Previous"), this);
    connect(m_findPreviousAction, &QAction::triggered, this, &KSearchWidget::findPrevious);
    m_findPreviousButton = addToolButton(m_findPreviousAction);

    m_findNextAction = new QAction(QIcon(QStringLiteral(":/Bramble/pixmaps/search_next.png")),
                                   tr("Find Next"), this);
    connect(m_findNextAction, &QAction::triggered, this, &KSearchWidget::findNext);
    m_findNextButton = addToolButton(m_findNextAction);
}

void KSearchWidget::deleteSubWidgets()
{
    // Deleting a widget also removes it from the layout, and the options menu goes with the field
    // because it is the field's child.
    delete m_searchEdit;
    delete m_findPreviousButton;
    delete m_findNextButton;
    delete m_findPreviousAction;
    delete m_findNextAction;
}

void KSearchWidget::updateSearchEditIcons()
{
    if (!m_searchEdit)
        return;
    QString name;
    // The pixmap is chosen from the two flags. For example, case sensitive alone gives
    // ":/Bramble/pixmaps/casesensitively.png", and with neither flag set the plain magnifier is
    // used.
    if (m_caseSensitive && m_wholeWord)
        name = QStringLiteral("wordandcase");
    else if (m_caseSensitive)
        name = QStringLiteral("casesensitively");
    else if (m_wholeWord)
        name = QStringLiteral("wholewords");
    else
        name = QStringLiteral("magnifier");
    m_searchEdit->setPixmap(QPixmap(QStringLiteral(":/Bramble/pixmaps/%1.png").arg(name)));
}
