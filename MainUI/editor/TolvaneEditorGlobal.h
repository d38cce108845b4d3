/*
 * Marks editor symbols exported while building the library, imported elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(TOLVANE_EDITOR_LIBRARY)
#define TOLVANE_EDITOR_EXPORT Q_DECL_EXPORT
#else
#define TOLVANE_EDITOR_EXPORT Q_DECL_IMPORT
#endif
