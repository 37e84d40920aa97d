// The Win32 back end's pickers: the common dialogs for files, the shell's
// folder browser for folders.
#include "app/framework/file_dialog.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include "app/framework/resources.h"
#include "app/framework/win32/window_handle.h"
#include "lang/resource_ids.h"
#include "platform/thread_check.h"

namespace {

// The library's filter text ("All Files (*.*)") as the common dialogs take
// it: the text, the pattern in its parentheses (every file when it has
// none), each ended by a NUL, and one more NUL.
std::string FilterOf(const std::string& text) {
    std::string pattern = "*.*";
    std::size_t open = text.rfind('(');
    std::size_t close = text.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open + 1) {
        pattern = text.substr(open + 1, close - open - 1);
        if (pattern == "*") {
            pattern = "*.*";  // the Linux form of the same text
        }
    }
    const std::string shown = text.empty() ? pattern : text;
    return shown + '\0' + pattern + '\0' + '\0';
}

std::string AskFileName(WindowHandle owner, UINT nIDTitle, const std::string& proposed,
                        bool bSave) {
    AssertUiThread();
    char name[MAX_PATH] = "";
    lstrcpynA(name, proposed.c_str(), sizeof name);
    const std::string filter = FilterOf(AfxLoadText(AFX_IDS_ALLFILTER));
    const std::string title = AfxLoadText(nIDTitle);
    OPENFILENAMEA request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = HwndOf(owner);
    request.lpstrFilter = filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = name;
    request.nMaxFile = sizeof name;
    request.lpstrTitle = title.empty() ? nullptr : title.c_str();
    request.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                    (bSave ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    BOOL chosen = bSave ? GetSaveFileNameA(&request) : GetOpenFileNameA(&request);
    return chosen ? std::string(name) : std::string();
}

// Opens the browser at the folder it was given.
int CALLBACK BrowseCallback(HWND hwnd, UINT message, LPARAM, LPARAM start) {
    if (message == BFFM_INITIALIZED && start) {
        SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, start);
    }
    return 0;
}

}  // namespace

std::string AfxAskOpenFileName(WindowHandle owner) {
    return AskFileName(owner, AFX_IDS_OPENFILE, std::string(), false);
}

std::string AfxAskSaveFileName(WindowHandle owner, const std::string& proposed) {
    return AskFileName(owner, AFX_IDS_SAVEFILE, proposed, true);
}

std::string AfxAskFolderName(WindowHandle owner, UINT nIDTitle, const std::string& start) {
    AssertUiThread();
    // The shell's browser needs COM on the calling thread; the user-interface
    // thread keeps it from the first picker on.
    static const bool bComReady =
        SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    (void)bComReady;
    const std::string title = AfxLoadText(nIDTitle);
    char display[MAX_PATH] = "";
    BROWSEINFOA request{};
    request.hwndOwner = HwndOf(owner);
    request.pszDisplayName = display;
    request.lpszTitle = title.c_str();
    request.ulFlags = BIF_RETURNONLYFSDIRS;
    request.lpfn = BrowseCallback;
    request.lParam = reinterpret_cast<LPARAM>(start.empty() ? nullptr : start.c_str());
    LPITEMIDLIST item = SHBrowseForFolderA(&request);
    if (!item) {
        return std::string();
    }
    char path[MAX_PATH] = "";
    // A chosen item without a file-system path (a printer, the network) gives
    // no name.
    BOOL bPath = SHGetPathFromIDListA(item, path);
    CoTaskMemFree(item);
    return bPath ? std::string(path) : std::string();
}
