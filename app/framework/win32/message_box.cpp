/*
 * Shows warning and plain message boxes on the user-interface thread. The text and resource-id
 * overloads share one path, which gives the box the main window as owner only while that window is
 * visible and uses the application's name as caption; each call waits for the user.
 */
#include "app/framework/message_box.h"

#include <windows.h>

#include "app/framework/app_context.h"
#include "app/framework/resources.h"
#include "app/framework/win32/window_handle.h"
#include "lang/resource_ids.h"
#include "platform/thread_check.h"

int AfxMessageBox(const std::string& text) {
    AssertUiThread();
    CAppContext* app = AfxGetAppContext();
    // The main window owns the box while it is on screen.
    HWND owner = app ? HwndOf(app->GetMainWindowHandle()) : nullptr;
    if (owner && !IsWindowVisible(owner)) {
        owner = nullptr;
    }
    const std::string caption = app ? app->m_strAppName : std::string();
    MessageBoxA(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    // MB_OK offers a single button, so the answer is always IDOK.
    return IDOK;
}

int AfxMessageBox(UINT nIDPrompt) {
    return AfxMessageBox(AfxLoadText(nIDPrompt));
}

int AfxPlainMessageBox(const std::string& text, const std::string& caption) {
    AssertUiThread();
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK);
    return IDOK;
}
