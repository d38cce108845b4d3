#include "UIBuildHistory.h"

#include "Bramble.h"
#include "DashboardProject.h"
#include "ItemDelegate.h"
#include "UIBuildHistoryItem.h"

#include <QHeaderView>

namespace {

// Shows a row's brief log, or nothing when it cannot be shown.
bool showOrClear(UIBuildHistoryItem* item, Bramble* runner)
{
    if (!runner)
        return false;
    if (item && item->showBriefLog(runner))
        return true;
    runner->clear();
    return false;
}

} // namespace

UIBuildHistory::UIBuildHistory(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderLabels({tr("Build Number"), tr("Status"), tr("Build Start Time"), tr("Build Duration")});
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setRootIsDecorated(false);
    // Every row is one line: a reload lays out a long history without
    // measuring each row.
    setUniformRowHeights(true);
    setAutoFillBackground(true);
    setItemDelegate(new ItemDelegate(this, QColor(172, 168, 153)));
}

UIBuildHistory::~UIBuildHistory() = default;

void UIBuildHistory::readHistoryFile(const QString& historyFile)
{
    clear();
    BuildHistory history;
    history.readHistoryFile(historyFile);
    m_damagedLines = history.damagedLines();
    for (const BuildHistoryRecord& record : history.records())
        new UIBuildHistoryItem(this, record, historyFile);
}

void UIBuildHistory::loadHistory(DashboardProject* project, Bramble* currentBuildLog, Bramble* selectedBuildLog)
{
    if (!project)
        return;
    // The time is taken before the rows: a build that writes meanwhile
    // changes the file again, and the next check reads it again.
    project->updateFromHistory();
    readHistoryFile(project->historyFilePath());

    UIBuildHistoryItem* last = buildItem(topLevelItemCount() - 1);
    if (!last) {
        if (currentBuildLog)
            currentBuildLog->clear();
        if (selectedBuildLog)
            selectedBuildLog->clear();
        return;
    }
    showOrClear(last, currentBuildLog);
    showOrClear(last, selectedBuildLog);
    project->setState(last->statusNumber());
    setCurrentItem(last);
    scrollToItem(last);
}

bool UIBuildHistory::showCurrentBriefLog(Bramble* runner)
{
    return showOrClear(currentBuildItem(), runner);
}

BuildCounts UIBuildHistory::countBuilds() const
{
    BuildCounts counts;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        switch (buildItem(row)->statusNumber()) {
        case StateSuccess: ++counts.success; break;
        case StateFail: ++counts.fail; break;
        case StateRunning: ++counts.running; break;
        default: ++counts.unknown; break;
        }
    }
    return counts;
}

UIBuildHistoryItem* UIBuildHistory::buildItem(int row) const
{
    return row >= 0 ? static_cast<UIBuildHistoryItem*>(topLevelItem(row)) : nullptr;
}

UIBuildHistoryItem* UIBuildHistory::currentBuildItem() const
{
    return static_cast<UIBuildHistoryItem*>(currentItem());
}
