/*
 * Exports the library's symbols while it is built and imports them everywhere else.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(MAINUI_SHARED_LIBRARY)
#define MAINUI_SHARED_EXPORT Q_DECL_EXPORT
#else
#define MAINUI_SHARED_EXPORT Q_DECL_IMPORT
#endif
