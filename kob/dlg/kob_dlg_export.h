#pragma once

// Symbols of libkob_dlg that programs may use; everything else stays inside the library.

#include <QtGlobal>

#if defined(KOB_DLG_BUILDING)
#define KOB_DLG_EXPORT Q_DECL_EXPORT
#else
#define KOB_DLG_EXPORT Q_DECL_IMPORT
#endif
