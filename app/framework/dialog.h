// Modal dialogs built from a dialog template of the language library, with
// button clicks routed by control identifier.
#pragma once

#include <string>

#include "app/framework/afx.h"

// The back end's window of a running dialog.
class CDialogWindow;

class CDialog {
  public:
    // `pParentWnd` null makes the main window the owner.
    explicit CDialog(UINT nIDTemplate, WindowHandle hParentWnd = nullptr);
    virtual ~CDialog();

    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Each of these runs on the user-interface thread only.

    // Builds the dialog from its template and runs it until it closes. Returns
    // the code given to EndDialog (IDOK, IDCANCEL), or -1 when the language
    // library has no such template. Requests that other threads make of the
    // user-interface thread are carried out meanwhile.
    int DoModal();
    void EndDialog(int nResult);

    // The control `nID` while DoModal runs; null when the template has none.
    WindowHandle GetDlgItem(UINT nID) const;
    // The text of an edit box, button, label or group box.
    void SetControlText(UINT nID, const std::string& text);
    std::string GetControlText(UINT nID) const;
    void CheckDlgButton(UINT nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(UINT nIDButton) const;
    // The dialog's window while DoModal runs, else null.
    WindowHandle GetSafeHwnd() const;

    UINT GetTemplateId() const { return m_nIDTemplate; }

  protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(IDOK_RESULT); }
    virtual void OnCancel() { EndDialog(IDCANCEL_RESULT); }
    // BN_CLICKED of control `nID`, before OK and Cancel get their defaults;
    // true when handled.
    virtual bool OnCommand(UINT) { return false; }

    static constexpr int IDOK_RESULT = 1;
    static constexpr int IDCANCEL_RESULT = 2;

  private:
    friend class CDialogWindow;
    void OnControlClicked(UINT nID);

    UINT m_nIDTemplate;
    WindowHandle m_hParentWnd;
    CDialogWindow* m_pWindow = nullptr;
};
