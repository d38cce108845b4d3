// The runner widget: construction, layout, view switching, log font, search
// and stored brief logs. Running is in BrambleRun.cpp, logs in BrambleLog.cpp.
#include "Bramble.h"

#include "KLogListView.h"
#include "KSearchWidget.h"
#include "KSyntaxHighter.h"
#include "KWorkerThread.h"
#include "UITabWidget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QIcon>
#include <QMenu>
#include <QMetaType>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// The values are the tab indices that createTabs gives by adding the brief page first and the
// detail page second, so reordering those addTab calls would break tab switching and the choice of
// search target.
enum Tab { BriefTab = 0, DetailTab = 1 };

// Both applySavedLogFont and onChangeFont open this same store, so a font chosen in the dialog is
// the one read back when the next runner is built.
QSettings userSettings()
{
    return QSettings(QStringLiteral("Varnholt"), QStringLiteral("Tolvane"));
}

QIcon iconFrom(const QString& path)
{
    QIcon icon;
    icon.addPixmap(QPixmap(path), QIcon::Normal, QIcon::Off);
    return icon;
}

// Puts the view on a zero-margin grid page so that the tab shows it edge to edge. Reparenting
// hands ownership to the page, which is why the detail view can be created without a parent.
QWidget* pageHolding(QWidget* content, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QGridLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(page);
    layout->addWidget(content, 0, 0);
    return page;
}

} // namespace

Bramble::Bramble(QWidget* parent, const char* /*name*/, Qt::WindowFlags /*flags*/)
    : QFrame(parent)
    , m_stdoutDecoder(QStringDecoder::Utf8)
    , m_stderrDecoder(QStringDecoder::Utf8)
{
    // Registration lets these pointer types travel through queued signal connections, such as
    // working(node, link).
    qRegisterMetaType<KBaseNodeXPtr>("KBaseNodeXPtr");
    qRegisterMetaType<KBaseLinkXPtr>("KBaseLinkXPtr");

    setStyleSheet(QStringLiteral(".Bramble{ border: 1px solid #aca899; border-radius: 4px;}"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);

    m_layout = new QGridLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);

    // The toolbar must exist before the tabs, because onTabChange, which createTabs connects, sets
    // the checked state of the toolbar's brief and detail actions.
    createToolbar();
    m_busyTimer = new QTimer(this);
    connect(m_busyTimer, &QTimer::timeout, this, &Bramble::timeout);
    createTabs();
    m_layout->addWidget(m_toolbar, 0, 0);
    m_layout->addWidget(m_tabs, 1, 0);

    m_worker = new KWorkerThread(this);
}

Bramble::~Bramble()
{
    // A run cut short by closing the window is recorded as stopped, so that
    // the history never keeps a run "Running" for ever.
    if (m_runActive) {
        endStoppedStep();
        if (m_briefView->isBuildHistoryOpen())
            m_briefView->endBuildHistoryItem(QStringLiteral("Stoped"));
    }
    // Set before the process and the worker are torn down, so that any job still arriving is
    // treated as part of a stop and dropped.
    m_stopping = true;
    deleteCurrentProcess();
    endWorkerThread();
    delete m_worker;
    m_worker = nullptr;
    // The log file is closed last, so lines written by endStoppedStep and by the teardown above
    // still reach it.
    closeLogFile();
}

QAction* Bramble::addToolbarAction(const QString& text, const QString& icon, bool checkable, bool textBesideIcon)
{
    // The action is parented to the runner and only shown through the button; callers keep it to
    // connect triggered and to set its checked state.
    auto* action = new QAction(iconFrom(icon), text, this);
    action->setCheckable(checkable);
    auto* button = new QToolButton(m_toolbar);
    button->setDefaultAction(action);
    button->setToolButtonStyle(textBesideIcon ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    m_toolbar->addWidget(button);
    return action;
}

void Bramble::createToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setStyleSheet(QStringLiteral("QToolBar{background-color: #bababa;border: 0px;}"));
    m_toolbar->setObjectName(QStringLiteral("Automationtoolbar"));
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setMinimumHeight(24);
    m_toolbar->setMaximumHeight(24);
    m_toolbar->setContentsMargins(0, 0, 0, 0);

    // The brief and detail actions are checkable but do not belong to an action group. Their
    // exclusive checks are kept by hand in onBrieflogBtnPressed, onDetaillogBtnPressed and
    // onTabChange.
    m_briefAction = addToolbarAction(tr("Brief Log"), QStringLiteral(":/Bramble/pixmaps/brieflog.png"), true, true);
    m_briefAction->setChecked(true);
    connect(m_briefAction, &QAction::triggered, this, &Bramble::onBrieflogBtnPressed);
    m_toolbar->addSeparator();

    m_detailAction = addToolbarAction(tr("Detail Log"), QStringLiteral(":/Bramble/pixmaps/detaillog2.png"), true, true);
    m_detailAction->setChecked(false);
    connect(m_detailAction, &QAction::triggered, this, &Bramble::onDetaillogBtnPressed);
    m_toolbar->addSeparator();

    QAction* font = addToolbarAction(tr("Change Log Font.."), QStringLiteral(":/Bramble/pixmaps/logfont.png"), false, false);
    connect(font, &QAction::triggered, this, &Bramble::onChangeFont);
    m_toolbar->addSeparator();

    // The find bar only signals a direction; the handlers read its text and options afresh at each
    // press.
    m_findBar = new KSearchWidget(m_toolbar);
    m_toolbar->addWidget(m_findBar);
    connect(m_findBar, &KSearchWidget::findNext, this, &Bramble::onFindNext);
    connect(m_findBar, &KSearchWidget::findPrevious, this, &Bramble::onFindPrevious);
    m_toolbar->addSeparator();
}

void Bramble::createTabs()
{
    m_tabs = new UITabWidget(this);
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setTabShape(QTabWidget::Triangular);

    m_briefView = new KLogListView(this, nullptr);
    m_briefPage = pageHolding(m_briefView, m_tabs);
    m_tabs->addTab(m_briefPage, tr("Brief Log"));

    m_detailView = new QPlainTextEdit();
    m_detailView->setFrameShape(QFrame::NoFrame);
    m_detailView->setFrameShadow(QFrame::Sunken);
    m_detailView->setLineWidth(0);
    m_detailView->setReadOnly(true);
    m_detailView->setUndoRedoEnabled(false);
    m_detailView->setStyleSheet(
        QStringLiteral("QPlainTextEdit {selection-color: white; selection-background-color: darkblue;}"));
    // The highlighter is attached to the detail view's document, so it colours the text that is
    // appended there.
    m_highlighter = new KSyntaxHighter(m_detailView->document());
    m_detailPage = pageHolding(m_detailView, m_tabs);
    m_tabs->addTab(m_detailPage, tr("Log Detail"));
    // Applied only after the detail view is built, because it starts from that view's current
    // font.
    applySavedLogFont();

    // The brief view gets the detail view and the tab widget, so that it can fill the detail log
    // and switch tabs itself.
    m_briefView->setDetailView(m_detailView);
    m_briefView->setTabWidget(m_tabs);
    connect(m_briefView, &KLogListView::writeFailed, this, &Bramble::reportWriteFailure);
    // Connected after both addTab calls, so adding the tabs never reaches onTabChange.
    connect(m_tabs, &QTabWidget::currentChanged, this, &Bramble::onTabChange);
}

// ---------------------------------------------------------------- log font

void Bramble::applySavedLogFont()
{
    const QSettings settings = userSettings();
    QFont font = m_detailView->font();
    // A missing key reads as an empty family or a size of 0, and either one keeps the view's
    // current value. Italic, bold and underline default to off.
    const QString family = settings.value(QStringLiteral("Log Font-family")).toString();
    const int size = settings.value(QStringLiteral("Log Font-size")).toInt();
    if (!family.isEmpty())
        font.setFamily(family);
    if (size > 0)
        font.setPointSize(size);
    font.setItalic(settings.value(QStringLiteral("Log Font-italic")).toBool());
    // The bold switch decides the weight, whatever the stored weight says.
    font.setWeight(settings.value(QStringLiteral("Log Font-bold")).toBool() ? QFont::Bold : QFont::Normal);
    font.setUnderline(settings.value(QStringLiteral("Log Font-underline")).toBool());
    m_detailView->setFont(font);
}

void Bramble::onChangeFont()
{
    bool accepted = false;
    // On cancel, neither the font nor the stored settings change.
    const QFont font = QFontDialog::getFont(&accepted, m_detailView->font(), this);
    if (!accepted)
        return;
    m_detailView->setFont(font);
    QSettings settings = userSettings();
    settings.setValue(QStringLiteral("Log Font-family"), font.family());
    settings.setValue(QStringLiteral("Log Font-size"), font.pointSize());
    settings.setValue(QStringLiteral("Log Font-weight"), static_cast<int>(font.weight()));
    // Any style other than normal is stored as italic, so an oblique font comes back as italic.
    settings.setValue(QStringLiteral("Log Font-italic"), font.style() != QFont::StyleNormal);
    settings.setValue(QStringLiteral("Log Font-underline"), font.underline());
    // Bold is stored as any weight above Normal. Because applySavedLogFont decides the weight from
    // this switch alone, a Medium font (500 > 400) is restored as Bold.
    settings.setValue(QStringLiteral("Log Font-bold"), font.weight() > QFont::Normal);
}

// ---------------------------------------------------------------- views

void Bramble::onBrieflogBtnPressed()
{
    // Both checks are set explicitly because clicking a checked action unchecks it. Also,
    // setCurrentIndex on the tab already shown emits no currentChanged, so onTabChange would not
    // restore the check.
    m_briefAction->setChecked(true);
    m_detailAction->setChecked(false);
    m_tabs->setCurrentIndex(BriefTab);
}

void Bramble::onDetaillogBtnPressed()
{
    m_detailAction->setChecked(true);
    m_briefAction->setChecked(false);
    m_tabs->setCurrentIndex(DetailTab);
}

void Bramble::onShowBrief()
{
    // Only the tab changes here; onTabChange then brings the toolbar checks into step.
    m_tabs->setCurrentIndex(BriefTab);
}

void Bramble::onShowDetail()
{
    m_tabs->setCurrentIndex(DetailTab);
}

void Bramble::showLogDetailWindow()
{
    m_tabs->setCurrentIndex(DetailTab);
}

void Bramble::onTabChange(int currentIndex)
{
    // Runs for toolbar, menu and tab-bar switches alike. Entering the detail tab asks the brief
    // view to load the whole detailed log into it.
    const bool detail = currentIndex == DetailTab;
    if (detail)
        m_briefView->displayWholeDetailLog();
    m_briefAction->setChecked(!detail);
    m_detailAction->setChecked(detail);
}

void Bramble::setTabPosition(QTabWidget::TabPosition position)
{
    m_tabs->setTabPosition(position);
}

QMenu* Bramble::createContextMenu()
{
    auto* menu = new QMenu(this);
    menu->addAction(tr("Show B&rief Log"), this, &Bramble::onShowBrief);
    menu->addAction(tr("Show D&etail Log"), this, &Bramble::onShowDetail);
    menu->addSeparator();
    menu->addAction(tr("Change F&ont for Detail Log"), this, &Bramble::onChangeFont);
    return menu;
}

void Bramble::contextMenuEvent(QContextMenuEvent* /*event*/)
{
    QMenu* menu = createContextMenu();
    menu->exec(QCursor::pos());
    // exec blocks until the menu closes, so the menu can be deleted straight after it.
    delete menu;
}

void Bramble::timeout()
{
    // The busy timer is never started: a run shows its progress in the brief log.
}

void Bramble::clear()
{
    // Empties both views; clearLog empties only the detailed one.
    m_briefView->resetList();
    m_detailView->clear();
}

void Bramble::clearLog()
{
    m_detailView->clear();
}

void Bramble::showLog(const QString& text)
{
    // Text is appended only while KLogListView::isOnScreen says the runner is showing; otherwise
    // it is not added to the view.
    if (KLogListView::isOnScreen(this))
        m_detailView->appendPlainText(text);
}

void Bramble::copy()
{
    const QString selected = m_detailView->textCursor().selectedText();
    // A selection spanning lines holds paragraph separators instead of line ends.
    QApplication::clipboard()->setText(QString(selected).replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

bool Bramble::logviewerHasFocus()
{
    return m_detailView->hasFocus();
}

KLogListViewItem* Bramble::getCurrentLogItem()
{
    return m_briefView->currentLogItem();
}

void Bramble::setCurrentLogItem(KLogListViewItem* item)
{
    m_briefView->setCurrentLogItem(item);
}

// ---------------------------------------------------------------- search

void Bramble::onFindNext()
{
    find(m_findBar->getSearchString(), true, m_findBar->isCaseSensitive(), m_findBar->isWholeWord());
}

void Bramble::onFindPrevious()
{
    find(m_findBar->getSearchString(), false, m_findBar->isCaseSensitive(), m_findBar->isWholeWord());
}

bool Bramble::find(const QString& text, bool forward, bool caseSensitive, bool wholeWord)
{
    // On the brief tab, search goes entirely to the brief view, and m_lastFindText is left as it
    // was.
    if (m_tabs->currentIndex() == BriefTab)
        return m_briefView->find(text, forward, caseSensitive, wholeWord);

    // A new search text restarts from the start when searching forward, or from the end when
    // searching backward. Repeating the same text goes on from the cursor, which holds the last
    // match: searching "err" forward twice finds the first and then the second occurrence.
    if (text != m_lastFindText) {
        QTextCursor cursor = m_detailView->textCursor();
        cursor.movePosition(forward ? QTextCursor::Start : QTextCursor::End);
        m_detailView->setTextCursor(cursor);
    }
    QTextDocument::FindFlags flags;
    if (!forward)
        flags |= QTextDocument::FindBackward;
    if (caseSensitive)
        flags |= QTextDocument::FindCaseSensitively;
    if (wholeWord)
        flags |= QTextDocument::FindWholeWords;
    // Recorded even when nothing is found, so a repeated failing search continues from the cursor.
    m_lastFindText = text;
    return m_detailView->find(text, flags);
}

// ---------------------------------------------------------------- stored brief logs

int Bramble::readBriefLog(const QString& briefFile, int start, int end)
{
    // An empty name is resolved to the default file only for the change watch below; the brief
    // view is passed the file name exactly as given.
    m_briefFile = briefFile.isEmpty() ? m_briefView->getDefaultBriefLogFile() : briefFile;
    // The modification time is remembered, so that updateBriefLog rereads the file only when it
    // has changed.
    m_briefFileTime = QFileInfo(m_briefFile).lastModified();
    m_briefStart = start;
    m_briefEnd = end;
    return m_briefView->readBriefLog(briefFile, start, end);
}

void Bramble::updateBriefLog()
{
    // The start and end of -1 are the initial values, meaning no stored brief log has been read,
    // so there is nothing to refresh.
    if ((m_briefStart == -1 && m_briefEnd == -1) || m_briefFile.isEmpty())
        return;
    // Any change in the time, earlier or later, rereads the same byte range and stores the new
    // time through readBriefLog.
    if (QFileInfo(m_briefFile).lastModified() != m_briefFileTime)
        readBriefLog(m_briefFile, m_briefStart, m_briefEnd);
}
