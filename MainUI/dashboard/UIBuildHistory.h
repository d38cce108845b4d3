#pragma once

#include "TolvaneDashboardGlobal.h"

#include "BuildHistory.h"

#include <QTreeWidget>

class Bramble;
class DashboardProject;
class UIBuildHistoryItem;

// The builds of one project, oldest first, each row on its status colour.
// The list only reads: the project's running build writes the file.
class TOLVANE_DASHBOARD_EXPORT UIBuildHistory : public QTreeWidget
{
    Q_OBJECT
public:
    explicit UIBuildHistory(QWidget* parent = nullptr);
    ~UIBuildHistory() override;

    // Replaces the rows with the records of the history file, in file order.
    // A file that cannot be read leaves the list empty.
    void readHistoryFile(const QString& historyFile);
    // Lines of the file last read that are no whole record and have no row.
    int damagedLines() const { return m_damagedLines; }

    // Shows the project's history: the rows, and the last build's brief log
    // in both runners; its row becomes current. The project takes the last
    // row's status and remembers the file's time, so that the next check
    // finds the file unchanged. An empty history clears both runners.
    void loadHistory(DashboardProject* project, Bramble* currentBuildLog, Bramble* selectedBuildLog);

    // Shows the current row's brief log in `runner`. A row whose log cannot
    // be shown leaves the runner empty, not showing another build's steps.
    bool showCurrentBriefLog(Bramble* runner);

    BuildCounts countBuilds() const;

    UIBuildHistoryItem* buildItem(int row) const;
    UIBuildHistoryItem* currentBuildItem() const;

private:
    int m_damagedLines = 0;
};
