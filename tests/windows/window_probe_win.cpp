// Looks at the windows of lanfeed.exe from another process of the same Wine
// prefix, as a user would: the main window's caption, menu and log rows, a
// message box's caption and text, and its OK button. The program under test
// is not changed for it.
//
//   window_probe main SECONDS          caption of the main window, whether it has
//                                      a menu bar and a log list (Wine keeps a
//                                      menu's items in its own process)
//   window_probe rows SECONDS N        waits for N log rows or more; prints them
//   window_probe cleared SECONDS       waits until the log list shows no row
//   window_probe ctrl SECONDS KEY      brings the main window to the front and
//                                      types Ctrl+KEY (a letter) as the keyboard
//                                      does
//   window_probe box SECONDS           caption and text of a message box, then OK
//   window_probe close SECONDS         closes the main window as its close box does
//   window_probe endsession SECONDS    tells the main window that the session ends,
//                                      as Windows does at log-off; returns once
//                                      the window has handled it
//   window_probe command SECONDS ID    a menu command (WM_COMMAND ID)
//   window_probe press SECONDS ID CAPTION  clicks button ID of the dialog with
//                                      that caption
//   window_probe dialog SECONDS ID     sends command ID; the dialog it opens: its
//                                      caption and controls' texts, then Cancel
//
// Prints "key: value" lines; exits 0 when what was asked for came within
// SECONDS, 1 when it did not, 2 on a wrong command line.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kMainCaption[] = "Veltrona TFTP Server";

std::string ClassOf(HWND window) {
    char name[128] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string CaptionOf(HWND window) {
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The text of a control of another process; the system copies it across
// (GetWindowText would give only what the system keeps as its caption, which
// an edit box's content is not).
std::string ControlText(HWND control) {
    char text[1024] = "";
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
}

struct CSearch {
    bool (*match)(HWND);
    HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<CSearch*>(param);
    if (IsWindowVisible(window) && search->match(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The first visible top-level window that `match` takes, waiting up to
// `seconds`.
HWND WaitForWindow(bool (*match)(HWND), double seconds) {
    const DWORD until = GetTickCount() + static_cast<DWORD>(seconds * 1000);
    for (;;) {
        CSearch search{match};
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
        if (search.found || static_cast<LONG>(GetTickCount() - until) >= 0) {
            return search.found;
        }
        Sleep(100);
    }
}

bool IsMainWindow(HWND window) {
    return std::strstr(CaptionOf(window).c_str(), kMainCaption) && GetMenu(window) != nullptr;
}

// A message box: a dialog with a text (0xFFFF) and no owner that is the
// main window's (the program's own boxes before or without a main window).
bool IsMessageBox(HWND window) {
    return ClassOf(window) == "#32770" && GetDlgItem(window, 0xFFFF) != nullptr &&
           GetDlgItem(window, 1000) == nullptr;
}

// A dialog of the program's templates: its controls are numbered from 1000.
bool IsTemplateDialog(HWND window) {
    return ClassOf(window) == "#32770" && GetDlgItem(window, 1000) != nullptr;
}

BOOL CALLBACK FindList(HWND child, LPARAM param) {
    if (ClassOf(child) == WC_LISTVIEWA) {
        *reinterpret_cast<HWND*>(param) = child;
        return FALSE;
    }
    return TRUE;
}

// The first report list of `window`: the log view.
HWND LogListOf(HWND window) {
    HWND list = nullptr;
    EnumChildWindows(window, FindList, reinterpret_cast<LPARAM>(&list));
    return list;
}

// The text of row `row` of a list view of another process, through a buffer
// in that process.
std::string RowText(HWND list, int row) {
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (!process) {
        return {};
    }
    constexpr SIZE_T kTextSize = 4096;
    auto* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, sizeof(LVITEMA) + kTextSize, MEM_COMMIT, PAGE_READWRITE));
    std::string text;
    if (remote) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = remote + sizeof(LVITEMA);
        item.cchTextMax = kTextSize;
        WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
        SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(remote));
        std::vector<char> buffer(kTextSize + 1, '\0');
        ReadProcessMemory(process, remote + sizeof(LVITEMA), buffer.data(), kTextSize, nullptr);
        text = buffer.data();
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return text;
}

int Main(const std::string& command, double seconds, long argument, const char* caption) {
    if (command == "box") {
        HWND box = WaitForWindow(IsMessageBox, seconds);
        if (!box) {
            std::printf("box: none\n");
            return 1;
        }
        std::printf("box caption: %s\n", CaptionOf(box).c_str());
        std::printf("box text: %s\n", CaptionOf(GetDlgItem(box, 0xFFFF)).c_str());
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return 0;
    }
    if (command == "press") {
        const DWORD until = GetTickCount() + static_cast<DWORD>(seconds * 1000);
        HWND dialog = nullptr;
        while (!(dialog = FindWindowA("#32770", caption)) || !IsWindowVisible(dialog)) {
            if (static_cast<LONG>(GetTickCount() - until) >= 0) {
                std::printf("dialog: none\n");
                return 1;
            }
            Sleep(100);
        }
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(argument, BN_CLICKED), 0);
        return 0;
    }
    HWND main = WaitForWindow(IsMainWindow, seconds);
    if (!main) {
        std::printf("main: none\n");
        return 1;
    }
    if (command == "main") {
        std::printf("caption: %s\n", CaptionOf(main).c_str());
        std::printf("menu: %s\n", GetMenu(main) ? "yes" : "no");
        HWND list = LogListOf(main);
        std::printf("list: %s\n", list ? "yes" : "no");
        return list ? 0 : 1;
    }
    if (command == "rows") {
        HWND list = LogListOf(main);
        const DWORD until = GetTickCount() + static_cast<DWORD>(seconds * 1000);
        long count = 0;
        while (list) {
            count = static_cast<long>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
            if (count >= argument || static_cast<LONG>(GetTickCount() - until) >= 0) {
                break;
            }
            Sleep(100);
        }
        std::printf("rows: %ld\n", count);
        for (long row = 0; row < count; ++row) {
            std::printf("row: %s\n", RowText(list, static_cast<int>(row)).c_str());
        }
        return count >= argument ? 0 : 1;
    }
    if (command == "cleared") {
        HWND list = LogListOf(main);
        const DWORD until = GetTickCount() + static_cast<DWORD>(seconds * 1000);
        long count = -1;
        while (list) {
            count = static_cast<long>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
            if (count == 0 || static_cast<LONG>(GetTickCount() - until) >= 0) {
                break;
            }
            Sleep(100);
        }
        std::printf("rows: %ld\n", count);
        return count == 0 ? 0 : 1;
    }
    if (command == "ctrl") {
        SetForegroundWindow(main);
        Sleep(200);
        const WORD key = static_cast<WORD>(argument);
        INPUT input[4] = {};
        const WORD keys[4] = {VK_CONTROL, key, key, VK_CONTROL};
        for (int i = 0; i < 4; ++i) {
            input[i].type = INPUT_KEYBOARD;
            input[i].ki.wVk = keys[i];
            input[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
        }
        const UINT sent = SendInput(4, input, sizeof(INPUT));
        std::printf("keys sent: %u\n", sent);
        return sent == 4 ? 0 : 1;
    }
    if (command == "endsession") {
        if (!SendMessageA(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF)) {
            std::printf("session end: refused\n");
            return 1;
        }
        SendMessageA(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        std::printf("session end: handled\n");
        return 0;
    }
    if (command == "dialog") {
        PostMessageA(main, WM_COMMAND, static_cast<WPARAM>(argument), 0);
        HWND dialog = WaitForWindow(IsTemplateDialog, seconds);
        if (!dialog) {
            std::printf("dialog: none\n");
            return 1;
        }
        std::printf("dialog caption: %s\n", CaptionOf(dialog).c_str());
        for (int id = 1000; id <= 1010; ++id) {
            if (HWND control = GetDlgItem(dialog, id)) {
                std::printf("control %d: %s\n", id, ControlText(control).c_str());
            }
        }
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return 0;
    }
    if (command == "command") {
        PostMessageA(main, WM_COMMAND, static_cast<WPARAM>(argument), 0);
        return 0;
    }
    if (command == "close") {
        PostMessageA(main, WM_CLOSE, 0, 0);
        const DWORD until = GetTickCount() + static_cast<DWORD>(seconds * 1000);
        while (IsWindow(main) && IsWindowVisible(main)) {
            if (static_cast<LONG>(GetTickCount() - until) >= 0) {
                std::printf("closed: no\n");
                return 1;
            }
            Sleep(100);
        }
        std::printf("closed: yes\n");
        return 0;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_probe main|rows|box|close|command SECONDS [N]\n");
        return 2;
    }
    long argument = argc > 3 ? std::strtol(argv[3], nullptr, 0) : 0;
    int status = Main(argv[1], std::strtod(argv[2], nullptr), argument, argc > 4 ? argv[4] : "");
    std::fflush(stdout);
    return status;
}
