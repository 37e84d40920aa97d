// The Win32 back end's part of the frame window: a top-level window with the
// library's menu, accelerators and icon, the view in its client area and, on
// request, a pane below the view with a bar between them that the user drags.
#include "app/framework/frame_wnd.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/framework/app_context.h"
#include "app/framework/recent_file_list.h"
#include "app/framework/resources.h"
#include "app/framework/view.h"
#include "app/framework/win32/frame_window.h"
#include "app/framework/win32/notify_target.h"
#include "app/framework/win32/window_handle.h"
#include "app/framework/win_app.h"
#include "lang/resource_ids.h"
#include "platform/res_library.h"

namespace {

constexpr char kFrameWindowClass[] = "LanfeedFrameWindow";
// The bar between the view and the pane, and the least height either keeps.
constexpr int kBarHeight = 5;
constexpr int kMinPartHeight = 40;

}  // namespace

// The frame's window and what the back end keeps of it.
class CFrameWindow {
  public:
    explicit CFrameWindow(CFrameWnd* owner) : m_pOwner(owner) {}

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Layout();
    void FillRecentFiles(HMENU popup) const;
    bool IsPaneShown() const {
        return m_hPane && (GetWindowLongPtrA(m_hPane, GWL_STYLE) & WS_VISIBLE) != 0;
    }
    bool IsOverBar(int y) const {
        return IsPaneShown() && y >= m_barTop && y < m_barTop + ScaleToScreen(kBarHeight);
    }

    CFrameWnd* m_pOwner;
    HWND m_hWnd = nullptr;
    HACCEL m_hAccel = nullptr;
    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    std::string m_recentPlaceholder;  // the menu's text for an empty list
    HWND m_hView = nullptr;
    HWND m_hPane = nullptr;
    double m_viewShare = 1.0;  // the view's share of the height above the bar
    int m_barTop = 0;
    bool m_bDragging = false;
    int m_dragOffset = 0;  // from the bar's top to the pointer
};

namespace {

std::vector<CFrameWindow*> g_frames;

LRESULT CALLBACK FrameWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* window = static_cast<CFrameWindow*>(create->lpCreateParams);
        window->m_hWnd = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<CFrameWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    return window ? window->OnMessage(message, wParam, lParam)
                  : DefWindowProcA(hwnd, message, wParam, lParam);
}

bool RegisterFrameClass() {
    static bool bRegistered = false;
    if (!bRegistered) {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = FrameWindowProcedure;
        windowClass.hInstance = ProgramInstance();
        windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
        // The bar between view and pane shows the dialog colour.
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kFrameWindowClass;
        bRegistered = RegisterClassExA(&windowClass) != 0;
    }
    return bRegistered;
}

// The recent-file entry `index` as the menu shows it: "&1 name", a '&' of
// the name doubled so that it shows.
std::string RecentEntryText(const CRecentFileList& list, int index) {
    std::string text = "&";
    text += std::to_string(index + 1);
    text += ' ';
    for (char c : list.GetDisplayName(index)) {
        text += c;
        if (c == '&') {
            text += '&';
        }
    }
    return text;
}

bool IsRecentFileId(UINT id) {
    return id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST;
}

}  // namespace

LRESULT CFrameWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // Menus and accelerators; a control's own notifications carry its
            // window and are not commands.
            if (lParam == 0) {
                m_pOwner->SendCommand(LOWORD(wParam));
                return 0;
            }
            break;
        case WM_INITMENUPOPUP:
            FillRecentFiles(reinterpret_cast<HMENU>(wParam));
            return 0;
        case WM_SIZE:
            Layout();
            return 0;
        case WM_NOTIFY: {
            LRESULT result = 0;
            if (ReflectNotify(lParam, &result)) {
                return result;
            }
            break;
        }
        case WM_SETFOCUS:
            if (m_hView) {
                SetFocus(m_hView);
            }
            return 0;
        case WM_CLOSE:
            // The window stays: the framework hides it and ends the loop.
            m_pOwner->DestroyWindow();
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // The process may be ended once this returns: the orderly end of
            // the program, log file included, runs here.
            if (wParam) {
                if (CWinApp* app = AfxGetApp()) {
                    app->EndSession();
                }
            }
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == m_hWnd) {
                POINT point;
                GetCursorPos(&point);
                ScreenToClient(m_hWnd, &point);
                if (IsOverBar(point.y)) {
                    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32645)));  // IDC_SIZENS
                    return TRUE;
                }
            }
            break;
        case WM_LBUTTONDOWN:
            if (IsOverBar(GET_Y_LPARAM(lParam))) {
                m_bDragging = true;
                m_dragOffset = GET_Y_LPARAM(lParam) - m_barTop;
                SetCapture(m_hWnd);
                return 0;
            }
            break;
        case WM_MOUSEMOVE:
            if (m_bDragging) {
                RECT client;
                GetClientRect(m_hWnd, &client);
                const int height = client.bottom - ScaleToScreen(kBarHeight);
                if (height > 0) {
                    const double share =
                        static_cast<double>(GET_Y_LPARAM(lParam) - m_dragOffset) / height;
                    m_viewShare = std::clamp(share, 0.0, 1.0);
                    Layout();
                }
                return 0;
            }
            break;
        case WM_LBUTTONUP:
            if (m_bDragging) {
                ReleaseCapture();
                return 0;
            }
            break;
        case WM_CAPTURECHANGED:
            m_bDragging = false;
            return 0;
        default:
            break;
    }
    return DefWindowProcA(m_hWnd, message, wParam, lParam);
}

void CFrameWindow::Layout() {
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int width = client.right;
    const int height = client.bottom;
    if (width <= 0 || height <= 0) {
        return;  // minimised: the children keep their places
    }
    if (!IsPaneShown()) {
        if (m_hView) {
            MoveWindow(m_hView, 0, 0, width, height, TRUE);
        }
        return;
    }
    const int bar = ScaleToScreen(kBarHeight);
    const int minPart = ScaleToScreen(kMinPartHeight);
    const int shared = height - bar;
    int top = static_cast<int>(shared * m_viewShare + 0.5);
    top = std::clamp(top, std::min(minPart, shared / 2), std::max(shared - minPart, shared / 2));
    m_barTop = top;
    if (m_hView) {
        MoveWindow(m_hView, 0, 0, width, top, TRUE);
    }
    MoveWindow(m_hPane, 0, top + bar, width, std::max(shared - top, 0), TRUE);
    RECT barArea{0, top, width, top + bar};
    InvalidateRect(m_hWnd, &barArea, TRUE);
}

void CFrameWindow::FillRecentFiles(HMENU popup) const {
    // The entries (or the placeholder) stand where the menu had its first
    // recent-file item; a menu without one is left as it is.
    int insertAt = -1;
    for (int i = GetMenuItemCount(popup) - 1; i >= 0; --i) {
        if (IsRecentFileId(GetMenuItemID(popup, i))) {
            DeleteMenu(popup, static_cast<UINT>(i), MF_BYPOSITION);
            insertAt = i;
        }
    }
    if (insertAt < 0) {
        return;
    }
    CAppContext* app = AfxGetAppContext();
    CRecentFileList* list = app ? app->m_pRecentFileList : nullptr;
    if (!list || list->CountFilled() == 0) {
        // With no entries the placeholder shows, greyed.
        InsertMenuA(popup, static_cast<UINT>(insertAt), MF_BYPOSITION | MF_STRING | MF_GRAYED,
                    ID_FILE_MRU_FILE1, m_recentPlaceholder.c_str());
        return;
    }
    for (int i = 0; i < list->GetSize(); ++i) {
        if (list->GetPath(i).empty()) {
            continue;
        }
        InsertMenuA(popup, static_cast<UINT>(insertAt++), MF_BYPOSITION | MF_STRING,
                    ID_FILE_MRU_FILE1 + static_cast<UINT>(i), RecentEntryText(*list, i).c_str());
    }
}

bool TranslateFrameAccelerator(MSG* message) {
    for (CFrameWindow* frame : g_frames) {
        if (frame->m_hAccel && frame->m_hWnd &&
            (message->hwnd == frame->m_hWnd || IsChild(frame->m_hWnd, message->hwnd))) {
            return TranslateAcceleratorA(frame->m_hWnd, frame->m_hAccel, message) != 0;
        }
    }
    return false;
}

void RelayoutFrameOf(HWND child) {
    HWND parent = GetParent(child);
    for (CFrameWindow* frame : g_frames) {
        if (frame->m_hWnd && frame->m_hWnd == parent) {
            frame->Layout();
        }
    }
}

CFrameWnd::CFrameWnd() : m_pWindow(new CFrameWindow(this)) {
    g_frames.push_back(m_pWindow);
}

// The view and the window stay with the frame until the frame goes.
CFrameWnd::~CFrameWnd() {
    g_frames.erase(std::remove(g_frames.begin(), g_frames.end(), m_pWindow), g_frames.end());
    delete m_pActiveView;
    if (m_pWindow->m_hWnd) {
        SetWindowLongPtrA(m_pWindow->m_hWnd, GWLP_USERDATA, 0);
        ::DestroyWindow(m_pWindow->m_hWnd);
    }
    if (m_pWindow->m_hIcon) {
        DestroyIcon(m_pWindow->m_hIcon);
    }
    if (m_pWindow->m_hSmallIcon) {
        DestroyIcon(m_pWindow->m_hSmallIcon);
    }
    if (m_pWindow->m_hAccel) {
        DestroyAcceleratorTable(m_pWindow->m_hAccel);
    }
    delete m_pWindow;
}

void CFrameWnd::CreateFrameWindow(UINT nIDResource) {
    if (m_pWindow->m_hWnd || !RegisterFrameClass()) {
        return;
    }
    // Menus, accelerators and icons are copied out of the library, so they
    // stay when it goes at the end.
    auto library = static_cast<HINSTANCE>(GetResModuleHandle(AfxGetResourceHandle()));
    LPCSTR name = MAKEINTRESOURCEA(nIDResource);
    HMENU menu = library ? LoadMenuA(library, name) : nullptr;
    if (menu) {
        char text[256] = "";
        GetMenuStringA(menu, ID_FILE_MRU_FILE1, text, sizeof text, MF_BYCOMMAND);
        m_pWindow->m_recentPlaceholder = text;
        EnableMenuItem(menu, ID_FILE_MRU_FILE1, MF_BYCOMMAND | MF_GRAYED);
    }
    m_pWindow->m_hAccel = library ? LoadAcceleratorsA(library, name) : nullptr;
    if (library) {
        m_pWindow->m_hIcon =
            static_cast<HICON>(LoadImageA(library, name, IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                          GetSystemMetrics(SM_CYICON), 0));
        m_pWindow->m_hSmallIcon =
            static_cast<HICON>(LoadImageA(library, name, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                          GetSystemMetrics(SM_CYSMICON), 0));
    }
    // The creation parameters are the outer rectangle at 96 dots per inch,
    // kPlaceByDefault being the system's CW_USEDEFAULT; the window shows
    // later.
    auto scaled = [](int pixels) {
        return pixels == kPlaceByDefault ? pixels : ScaleToScreen(pixels);
    };
    CreateWindowExA(0, kFrameWindowClass, m_strTitle.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                    scaled(m_cs.x), scaled(m_cs.y), scaled(m_cs.cx), scaled(m_cs.cy), nullptr, menu,
                    ProgramInstance(), m_pWindow);
    if (!m_pWindow->m_hWnd) {
        if (menu) {
            DestroyMenu(menu);
        }
        return;
    }
    if (m_pWindow->m_hIcon) {
        SendMessageA(m_pWindow->m_hWnd, WM_SETICON, ICON_BIG,
                     reinterpret_cast<LPARAM>(m_pWindow->m_hIcon));
    }
    if (m_pWindow->m_hSmallIcon) {
        SendMessageA(m_pWindow->m_hWnd, WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(m_pWindow->m_hSmallIcon));
    }
    RefreshRecentFiles();
}

void CFrameWnd::SetViewWindow(WindowHandle hView) {
    m_pWindow->m_hView = HwndOf(hView);
    if (m_pWindow->m_hWnd) {
        m_pWindow->Layout();
    }
}

void CFrameWnd::PlaceWindow() {
    // CreateWindowEx placed it already; only a default size is filled in.
    if (!m_pWindow->m_hWnd || (m_cs.cx != kPlaceByDefault && m_cs.cy != kPlaceByDefault)) {
        return;
    }
    SetWindowPos(m_pWindow->m_hWnd, nullptr, 0, 0, ScaleToScreen(640), ScaleToScreen(480),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CFrameWnd::RefreshRecentFiles() {
    HMENU menu = m_pWindow->m_hWnd ? GetMenu(m_pWindow->m_hWnd) : nullptr;
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        if (HMENU popup = GetSubMenu(menu, i)) {
            m_pWindow->FillRecentFiles(popup);
        }
    }
}

void CFrameWnd::ShowWindow(int nCmdShow) {
    if (!m_pWindow->m_hWnd) {
        return;
    }
    int show = SW_SHOWNORMAL;
    switch (nCmdShow) {
        case kShowHide:
            show = SW_HIDE;
            break;
        case kShowMinimized:
            show = SW_SHOWMINIMIZED;
            break;
        case kShowMaximized:
            show = SW_SHOWMAXIMIZED;
            break;
        case kShow:
            show = SW_SHOW;  // leaves a minimised or maximised window as it is
            break;
        default:
            break;
    }
    ::ShowWindow(m_pWindow->m_hWnd, show);
}

void CFrameWnd::UpdateWindow() {
    if (m_pWindow->m_hWnd) {
        ::UpdateWindow(m_pWindow->m_hWnd);
    }
}

void CFrameWnd::SetCaption(const std::string& text) {
    if (m_pWindow->m_hWnd) {
        SetWindowTextA(m_pWindow->m_hWnd, text.c_str());
    }
}

std::string CFrameWnd::GetCaption() const {
    if (!m_pWindow->m_hWnd) {
        return std::string();
    }
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(m_pWindow->m_hWnd)) + 1, '\0');
    int length = GetWindowTextA(m_pWindow->m_hWnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(length, 0)));
    return text;
}

WindowHandle CFrameWnd::GetFrameHandle() {
    return HandleOf(m_pWindow->m_hWnd);
}

void CFrameWnd::CloseFrame() {
    if (m_pWindow->m_hWnd) {
        SendMessageA(m_pWindow->m_hWnd, WM_CLOSE, 0, 0);
    }
}

void CFrameWnd::HideWindow() {
    if (m_pWindow->m_hWnd) {
        ::ShowWindow(m_pWindow->m_hWnd, SW_HIDE);
    }
}

void CFrameWnd::CheckMenuItem(UINT nID, bool bChecked) {
    // By command, the system looks through every popup of the menu.
    HMENU menu = m_pWindow->m_hWnd ? GetMenu(m_pWindow->m_hWnd) : nullptr;
    if (menu) {
        ::CheckMenuItem(menu, nID, MF_BYCOMMAND | (bChecked ? MF_CHECKED : MF_UNCHECKED));
    }
}

void CFrameWnd::SplitBelowView(WindowHandle hPane, int nViewShare, int nPaneShare) {
    if (!m_pActiveView || m_pWindow->m_hPane || !hPane || nViewShare + nPaneShare <= 0) {
        return;
    }
    m_pWindow->m_hPane = HwndOf(hPane);
    m_pWindow->m_viewShare = static_cast<double>(nViewShare) / (nViewShare + nPaneShare);
    m_pWindow->Layout();
    if (m_pWindow->m_hView && GetFocus() == m_pWindow->m_hPane) {
        SetFocus(m_pWindow->m_hView);
    }
}
