/*
 * Symbols are exported while building the dashboard library, imported otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(TOLVANE_DASHBOARD_LIBRARY)
#define TOLVANE_DASHBOARD_EXPORT Q_DECL_EXPORT
#else
#define TOLVANE_DASHBOARD_EXPORT Q_DECL_IMPORT
#endif
