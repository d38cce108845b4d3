#pragma once

#include "TolvaneEditorGlobal.h"

#include <QDateTime>
#include <QFrame>
#include <QTreeWidgetItem>

#include <memory>

class FancyLineEdit;
class QAction;
class QGridLayout;
class QToolBar;
class QToolBox;
class QTreeWidget;
class QVBoxLayout;
class MiniSplitter;
class ProcessEndWatcher;
class UIToolView;
class UIToolViewItem;

// One search result: the page and the item it stands for. The toolbox
// clears its results before any page is rebuilt or removed, so both stay
// valid while the result lives.
class TOLVANE_EDITOR_EXPORT UISearchItem : public QTreeWidgetItem
{
public:
    UISearchItem(QTreeWidget* tree, UIToolView* page, UIToolViewItem* item);
    ~UISearchItem() override;

    UIToolView* page() const { return m_page; }
    UIToolViewItem* item() const { return m_item; }

private:
    UIToolView* m_page;
    UIToolViewItem* m_item;
};

// The toolbox of node types beside the main window's project windows: one
// page per sub-folder of the application directory's plugins/, a tool bar,
// and a search over every page.
class TOLVANE_EDITOR_EXPORT UISearchableToolBox : public QFrame
{
    Q_OBJECT
public:
    explicit UISearchableToolBox(QWidget* parent = nullptr, const QString& name = QString(),
                                 Qt::WindowFlags flags = {});
    ~UISearchableToolBox() override;

    // Fills the pages from the plugins folder; false when it cannot be read.
    bool loadToolBox();
    // Loads again, drops the pages whose folder has gone and the plugins
    // whose form has gone.
    void refreshToolBox();
    UIToolView* findToolView(const QString& folderPath) const;

signals:
    // A node type chosen to be added to the current flow, by its plugin
    // index text.
    void addNode(QString& pluginIndex);

public slots:
    void onSkelder();

protected slots:
    void onBtnSearch();
    void onSelectSearchResult(QTreeWidgetItem* item, int column);
    void onChangeNodeAppPath();
    void onCreateNode();
    void onModifyUI();
    void onAddNode();
    void onSearchLocal();
    void oncreateNewPluginNodeFinished();
    void onRefresh();
    void onRefreshAutoCreationFolder();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UIToolView* currentPage() const;
    void clearSearchResults();
    void hideSearchResults();
    // The form the designer saved: the setting when it names a file written
    // since the designer started, else the newest such form under plugins/.
    QString savedNodeFile() const;

    QGridLayout* m_mainLayout = nullptr;
    QWidget* m_mainWindow = nullptr;
    QAction* m_searchAction = nullptr;
    FancyLineEdit* m_searchField = nullptr;
    QTreeWidget* m_resultTree = nullptr;
    QToolBox* m_toolBox = nullptr;
    QVBoxLayout* m_topLayout = nullptr;
    MiniSplitter* m_splitter = nullptr;
    QWidget* m_topPanel = nullptr;
    QToolBar* m_toolBar = nullptr;
    // The designer runs detached: closing the editor leaves its form open.
    std::unique_ptr<ProcessEndWatcher> m_designer;
    bool m_creating = false;
    QDateTime m_designerStarted;
};
