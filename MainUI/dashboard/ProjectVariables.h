#pragma once

#include "TolvaneDashboardGlobal.h"

#include <QString>

// Reads a build file's resolved "PROJECTNAME" into `projectName` and the
// absolute folder of its resolved "BUILDLOGFILENAME" into `logDir`. False,
// with both left as they were, when the file does not load cleanly: a file
// that is missing, unreadable or caught half-written would otherwise give the
// defaults, which callers would store over what they have.
TOLVANE_DASHBOARD_EXPORT bool readProjectVariables(const QString& buildFile, QString& projectName,
                                                   QString& logDir);
