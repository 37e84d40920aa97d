// The Win32 back end's dialogs: the language library's dialog templates, run
// by the system's modal dialog loop.
#include "app/framework/dialog.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "app/framework/app_context.h"
#include "app/framework/frame_wnd.h"
#include "app/framework/resources.h"
#include "app/framework/win32/window_handle.h"
#include "platform/res_library.h"

// The window of a running dialog.
class CDialogWindow {
  public:
    // WM_INITDIALOG carries the CDialog that DoModal passed as DialogBoxParamA's last argument. It
    // is kept in DWLP_USER so later messages find their dialog. Messages that come before it find
    // no owner and return FALSE.
    static INT_PTR CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            auto* owner = reinterpret_cast<CDialog*>(lParam);
            SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
            // The handle is stored before OnInitDialog, so GetDlgItem, SetControlText and the
            // button calls already work inside it.
            owner->m_pWindow->m_hWnd = hwnd;
            CenterOverOwner(hwnd);
            // The focus goes where the system puts it.
            owner->OnInitDialog();
            // TRUE lets the system set the focus itself.
            return TRUE;
        }
        auto* owner = reinterpret_cast<CDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        if (owner && message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            // Buttons, and Enter, Escape and the close box as OK and Cancel.
            owner->OnControlClicked(LOWORD(wParam));
            return TRUE;
        }
        // FALSE leaves the message to the system's default dialog handling.
        return FALSE;
    }

    HWND m_hWnd = nullptr;

  private:
    // Over the middle of its owner (the screen's work area without one),
    // kept inside the work area.
    static void CenterOverOwner(HWND hwnd) {
        RECT dialog;
        GetWindowRect(hwnd, &dialog);
        RECT area;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        RECT around = area;
        HWND owner = GetWindow(hwnd, GW_OWNER);
        // A hidden or minimised owner has no useful rectangle, so the dialog centres on the work
        // area.
        if (owner && IsWindowVisible(owner) && !IsIconic(owner)) {
            GetWindowRect(owner, &around);
        }
        const int width = dialog.right - dialog.left;
        const int height = dialog.bottom - dialog.top;
        // For example, a 300-pixel dialog over an owner spanning 100 to 900 gets x = (100 + 900 -
        // 300) / 2 = 350.
        int x = (around.left + around.right - width) / 2;
        int y = (around.top + around.bottom - height) / 2;
        // The max is applied last, so a dialog wider than the work area sits at the area's left
        // edge.
        x = std::max(static_cast<int>(area.left),
                     std::min(x, static_cast<int>(area.right) - width));
        y = std::max(static_cast<int>(area.top),
                     std::min(y, static_cast<int>(area.bottom) - height));
        SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
};

int CDialog::DoModal() {
    // Returns -1 when there is no resource library or it lacks the template.
    auto library = static_cast<HINSTANCE>(GetResModuleHandle(AfxGetResourceHandle()));
    LPCSTR name = MAKEINTRESOURCEA(m_nIDTemplate);
    if (!library || !FindResourceA(library, name, MAKEINTRESOURCEA(5))) {  // RT_DIALOG
        return -1;
    }
    HWND parent = HwndOf(m_hParentWnd);
    CAppContext* app = AfxGetAppContext();
    // Without a parent of its own, the dialog is owned by the main frame unless that frame is
    // already destroyed.
    if (!parent && app && app->m_pMainWnd && !app->m_pMainWnd->IsDestroyed()) {
        parent = HwndOf(app->m_pMainWnd->GetFrameHandle());
    }
    // The window object lives only on this stack frame for the modal loop. Resetting m_pWindow
    // afterwards makes EndDialog and the control calls do nothing once it returns.
    CDialogWindow window;
    m_pWindow = &window;
    INT_PTR result = DialogBoxParamA(library, name, parent, CDialogWindow::Procedure,
                                     reinterpret_cast<LPARAM>(this));
    m_pWindow = nullptr;
    // The value is the one passed to EndDialog.
    return static_cast<int>(result);
}

void CDialog::EndDialog(int nResult) {
    if (m_pWindow && m_pWindow->m_hWnd) {
        ::EndDialog(m_pWindow->m_hWnd, nResult);
    }
}

WindowHandle CDialog::GetSafeHwnd() const {
    return m_pWindow ? HandleOf(m_pWindow->m_hWnd) : nullptr;
}

WindowHandle CDialog::GetDlgItem(UINT nID) const {
    if (!m_pWindow || !m_pWindow->m_hWnd) {
        return nullptr;
    }
    return HandleOf(::GetDlgItem(m_pWindow->m_hWnd, static_cast<int>(nID)));
}

void CDialog::SetControlText(UINT nID, const std::string& text) {
    if (HWND control = HwndOf(GetDlgItem(nID))) {
        SetWindowTextA(control, text.c_str());
    }
}

std::string CDialog::GetControlText(UINT nID) const {
    HWND control = HwndOf(GetDlgItem(nID));
    if (!control) {
        return std::string();
    }
    // One byte extra holds the terminating NUL. The resize drops it and any unused space, and a
    // failed read gives "".
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(control)) + 1, '\0');
    int length = GetWindowTextA(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return text;
}

void CDialog::CheckDlgButton(UINT nIDButton, UINT nCheck) {
    // The control is looked up first so a missing id changes nothing.
    if (m_pWindow && m_pWindow->m_hWnd &&
        ::GetDlgItem(m_pWindow->m_hWnd, static_cast<int>(nIDButton))) {
        ::CheckDlgButton(m_pWindow->m_hWnd, static_cast<int>(nIDButton),
                         nCheck ? BST_CHECKED : BST_UNCHECKED);
    }
}

UINT CDialog::IsDlgButtonChecked(UINT nIDButton) const {
    if (!m_pWindow || !m_pWindow->m_hWnd) {
        return 0;
    }
    // Only BST_CHECKED counts: an indeterminate state reads as 0.
    return ::IsDlgButtonChecked(m_pWindow->m_hWnd, static_cast<int>(nIDButton)) == BST_CHECKED ? 1
                                                                                               : 0;
}
