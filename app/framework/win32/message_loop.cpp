// The Win32 back end's message loop as the shared code uses it, and the
// message-only window that brings other threads' calls to the
// user-interface thread.
#include "app/framework/message_loop.h"

#include "app/framework/win32/ui_thread_window.h"
#include "app/framework/win32/window_handle.h"
#include "platform/thread_check.h"

namespace {

// Carries a std::function* in its lParam; sent, so the caller waits.
constexpr UINT kRunCallMessage = WM_APP + 1;
constexpr char kMessageWindowClass[] = "LanfeedMessageWindow";

HWND g_hCallWindow = nullptr;

LRESULT CALLBACK CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunCallMessage) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Every message-only window has the same class; each one's procedure sits in
// its window data and gets its messages from here.
LRESULT CALLBACK MessageWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto** parts = static_cast<void**>(create->lpCreateParams);
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(parts[0]));
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(parts[1]));
        return TRUE;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

BOOL CALLBACK EndDialogOfThread(HWND hwnd, LPARAM nResult) {
    char className[16] = "";
    GetClassNameA(hwnd, className, sizeof className);
    // "#32770" is the class of every dialog, message boxes included.
    if (lstrcmpA(className, "#32770") == 0) {
        EndDialog(hwnd, static_cast<INT_PTR>(nResult));
    }
    return TRUE;
}

}  // namespace

HWND CreateMessageWindow(WNDPROC procedure, void* data) {
    AssertUiThread();
    static bool bRegistered = false;
    if (!bRegistered) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = MessageWindowProcedure;
        windowClass.hInstance = ProgramInstance();
        windowClass.lpszClassName = kMessageWindowClass;
        bRegistered = RegisterClassA(&windowClass) != 0;
    }
    void* parts[2] = {reinterpret_cast<void*>(procedure), data};
    return CreateWindowExA(0, kMessageWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           ProgramInstance(), parts);
}

void CreateUiThreadWindow() {
    if (!g_hCallWindow) {
        g_hCallWindow = CreateMessageWindow(CallWindowProcedure, nullptr);
    }
}

void EndThreadDialogs(int nResult) {
    AssertUiThread();
    EnumThreadWindows(GetCurrentThreadId(), EndDialogOfThread, nResult);
}

void AfxEndMessageLoop(int nExitCode) {
    // A modal loop that meets WM_QUIT ends and posts it again for the loop
    // around it; the dialogs are ended as well, so none waits for input
    // first.
    EndThreadDialogs(IDCANCEL);
    PostQuitMessage(nExitCode);
}

void AfxCallOnUiThread(const std::function<void()>& call) {
    if (!g_hCallWindow || IsUiThread()) {
        call();
        return;
    }
    // A sent message is taken by every loop of the user-interface thread,
    // modal ones too, where a posted thread message would be lost.
    SendMessageA(g_hCallWindow, kRunCallMessage, 0, reinterpret_cast<LPARAM>(&call));
}
