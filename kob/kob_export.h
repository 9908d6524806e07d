#pragma once

// Symbols of libkob that programs may use; everything else stays inside the library.

#include <QtGlobal>

#if defined(KOB_BUILDING)
#define KOB_EXPORT Q_DECL_EXPORT
#else
#define KOB_EXPORT Q_DECL_IMPORT
#endif
