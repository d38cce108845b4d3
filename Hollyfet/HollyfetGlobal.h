/*
 * Exports the library's symbols when HOLLYFET_LIBRARY is defined, and imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(HOLLYFET_LIBRARY)
#define HOLLYFET_EXPORT Q_DECL_EXPORT
#else
#define HOLLYFET_EXPORT Q_DECL_IMPORT
#endif
