/*
 * Marks library symbols exported when building the library, imported otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(SORRELWICK_LIBRARY)
#define SORRELWICK_EXPORT Q_DECL_EXPORT
#else
#define SORRELWICK_EXPORT Q_DECL_IMPORT
#endif
