#pragma once

#include "TolvaneDashboardGlobal.h"

#include <QString>

class QWidget;

// Asks for a build file (".tvp") in a non-native file dialog that also takes
// a name not yet on disk, starting at `start`. Empty when the user cancels.
TOLVANE_DASHBOARD_EXPORT QString askForBuildFile(QWidget* parent, const QString& caption, const QString& start);
