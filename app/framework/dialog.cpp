/*
 * Keeps a dialog's template and owner, and routes each control click to the subclass's OnCommand
 * first, then to the OK and Cancel defaults.
 */
#include "app/framework/dialog.h"

#include "lang/resource_ids.h"

CDialog::CDialog(UINT nIDTemplate, WindowHandle hParentWnd)
    : m_nIDTemplate(nIDTemplate), m_hParentWnd(hParentWnd) {}

CDialog::~CDialog() = default;

void CDialog::OnControlClicked(UINT nID) {
    // A handled click skips the defaults, so a subclass can keep the dialog open on OK.
    if (OnCommand(nID)) {
        return;
    }
    if (nID == IDOK) {
        OnOK();
    } else if (nID == IDCANCEL) {
        OnCancel();
    }
}
