#pragma once

#include "TolvaneEditorGlobal.h"

#include "PluginConfig.h"
#include "XPtr.h"

#include <QDateTime>
#include <QItemDelegate>
#include <QList>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <memory>

class KPlugin;

class QDrag;
class ProcessEndWatcher;
class UIToolView;

// One entry of a toolbox page: a group (a sub-folder) or a plugin (a form file).
class TOLVANE_EDITOR_EXPORT UIToolViewItem : public QTreeWidgetItem
{
public:
    enum Kind { Group = 0, Plugin = 1 };

    UIToolViewItem(int kind, const QString& name, UIToolView* view);
    UIToolViewItem(int kind, const QString& name, UIToolViewItem* parent);
    ~UIToolViewItem() override;

    // Makes this a plugin item for the form file; false when the form gives
    // no plugin.
    bool load(const QString& formFile);
    // Makes this the group of the folder and walks it; false when the folder
    // cannot be read, is empty or is already being walked further up.
    bool initGroup(const QString& folderPath);
    // The same walk where the canonical paths of the folders enclosing this
    // group are known: onWalk, never entered again.
    bool initGroup(const QString& folderPath, const QStringList& onWalk);

    // The plugin's program on the environment's PATH, else in the
    // application directory; "" when neither has it. A hit is recorded in the
    // command-path table, which is not saved.
    QString searchPath(const XPtr<PluginConfig>& config);

    void updateAvailability();
    void updateLook();
    void updateToolTip();

    int kind() const { return m_kind; }
    bool isAvailable() const { return m_available; }
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QString pluginIndex() const { return m_pluginIndex; }
    void setPluginIndex(const QString& index) { m_pluginIndex = index; }
    QString formFile() const { return m_formFile; }
    QString toolPath() const { return m_toolPath; }
    void setToolPath(const QString& path) { m_toolPath = path; }
    QString commandPathKey() const { return m_commandPathKey; }

private:
    void initialise();
    void loadIcon(const XPtr<KPlugin>& plugin, const XPtr<PluginConfig>& config);

    int m_kind;
    QString m_name;
    QString m_pluginIndex;
    QString m_formFile;
    bool m_available = true;
    QString m_toolPath;
    QString m_environmentPath;
    QString m_commandPathKey;
};

// Every row of a page has the same height.
class TOLVANE_EDITOR_EXPORT UIToolViewItemDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit UIToolViewItemDelegate(QObject* parent = nullptr);
    ~UIToolViewItemDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// One page of the plugin toolbox: the plugins of one folder tree under the
// application directory's plugins/, groups for its sub-folders. Nodes leave
// it by a drag (the plugin index as text) or through addNode().
class TOLVANE_EDITOR_EXPORT UIToolView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit UIToolView(QWidget* parent = nullptr, const QString& name = QString());
    ~UIToolView() override;

    // Walks the folder into top-level items; false when the view is already
    // filled or the folder cannot be read or is empty.
    bool init(const QString& folderPath);
    // Walks the folder again when its modification time has changed.
    void refresh();
    QString folderPath() const { return m_folderPath; }
    // Makes the next refresh walk the folder whole.
    void clearModifiedTime() { m_modifiedTime = QDateTime(); }

    UIToolViewItem* findItemByFile(const QString& path) const;
    // Clears items, then appends every item whose text contains text,
    // ignoring case, in top-down order.
    void searchItems(const QString& text, QList<UIToolViewItem*>& items) const;
    // The texts of the enclosing groups, outermost first, each followed by
    // "->", then the item's own text.
    QString searchText(const QTreeWidgetItem* item) const;

signals:
    void addNode(QString& pluginIndex);
    // The items are about to be deleted for a new walk: pointers to them
    // must go now.
    void itemsAboutToBeRebuilt();

public slots:
    void addSelectedNodeToFlowgraph();
    void setPathForSelectedNode();
    void modifyUI();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Runs the drag of a plugin; the platform's drag, a copy.
    virtual Qt::DropAction execDrag(QDrag* drag);

private:
    UIToolViewItem* firstSelectedItem() const;
    // The plugin item of the index; null for a group or no item.
    UIToolViewItem* pluginOf(const QModelIndex& index) const;
    bool warnWithoutSelection();
    void addNodeOf(UIToolViewItem* item);
    // Selects the plugin and runs its drag.
    void dragPlugin(UIToolViewItem* item);

    QPoint m_pressPos;
    // The item under the last press: what a drag carries, whatever the
    // selection. It goes with its item when the page is walked again.
    QPersistentModelIndex m_pressedIndex;
    QString m_folderPath;
    bool m_pressed = false;
    // The designer runs detached: it outlives the view.
    std::unique_ptr<ProcessEndWatcher> m_designer;
    QDateTime m_modifiedTime;
};
