// The transfers pane: a list below the log with a row per running transfer,
// its progress, speed and time left. It looks at the progress table a few
// times a second while it is shown, and not at all while it is hidden; the
// transfers never wait for it. The back end draws it.
#pragma once

#include "app/framework/afx.h"

class CTransferProgress;

// Makes the pane's window inside `hParent`, showing the transfers of `table`,
// which must outlive it. User-interface thread only.
WindowHandle CreateTransfersPane(WindowHandle hParent, const CTransferProgress& table);
