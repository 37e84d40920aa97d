// Finds and drives the windows of a program under test from the outside, as
// a user would: the frame window, its dialogs and message boxes, by class
// and caption, on the same desktop.
//   lanfeed_window_probe wait <class|-> <caption|-> <seconds>
//       waits for a top-level window to show; prints "found <caption>" or
//       "missing"
//   lanfeed_window_probe command <id>      a menu command to the frame
//   lanfeed_window_probe close             the frame's close box
//   lanfeed_window_probe press <caption> <id>
//       a button of the dialog or box with that caption
//   lanfeed_window_probe rows <count> <seconds>
//       waits until the log view's list (the frame's first list) shows
//       <count> rows, or more with "+" after the count; prints the rows shown
//   lanfeed_window_probe endsession
//       tells the frame that the session ends, as Windows does at log-off;
//       returns once the frame has handled it
// Exits 0 when what it was asked for happened, 1 when not, 2 for bad usage.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kFrameClass[] = "LanfeedFrameWindow";

const char* OrNull(const char* text) {
    return std::strcmp(text, "-") == 0 ? nullptr : text;
}

HWND FindTopLevel(const char* className, const char* caption) {
    return FindWindowA(OrNull(className), OrNull(caption));
}

// Polls every 100 ms for up to `seconds` until the window shows.
bool WaitForShown(const char* className, const char* caption, double seconds) {
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(seconds * 1000);
    for (;;) {
        // A window counts once it shows: a box found while it is still being
        // made may not take a click yet.
        HWND window = FindTopLevel(className, caption);
        if (window && IsWindowVisible(window)) {
            return true;
        }
        if (static_cast<LONG>(GetTickCount() - deadline) >= 0) {
            return false;
        }
        Sleep(100);
    }
}

int Usage() {
    std::fprintf(stderr,
                 "usage: lanfeed_window_probe wait|command|close|press|rows|endsession ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const char* verb = argv[1];
    if (!std::strcmp(verb, "wait") && argc == 5) {
        if (!WaitForShown(argv[2], argv[3], std::atof(argv[4]))) {
            std::printf("missing\n");
            return 1;
        }
        char caption[256] = "";
        GetWindowTextA(FindTopLevel(argv[2], argv[3]), caption, sizeof caption);
        std::printf("found %s\n", caption);
        return 0;
    }
    if (!std::strcmp(verb, "command") && argc == 3) {
        HWND frame = FindTopLevel(kFrameClass, "-");
        return frame && PostMessageA(frame, WM_COMMAND, std::strtoul(argv[2], nullptr, 0), 0) ? 0
                                                                                              : 1;
    }
    if (!std::strcmp(verb, "close") && argc == 2) {
        HWND frame = FindTopLevel(kFrameClass, "-");
        return frame && PostMessageA(frame, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    if (!std::strcmp(verb, "press") && argc == 4) {
        HWND dialog = FindTopLevel("#32770", argv[2]);
        const WPARAM id = std::strtoul(argv[3], nullptr, 0);
        return dialog && PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0) ? 0 : 1;
    }
    if (!std::strcmp(verb, "rows") && argc == 4) {
        const long wanted = std::strtol(argv[2], nullptr, 10);
        const bool orMore = argv[2][std::strlen(argv[2]) - 1] == '+';
        const DWORD deadline = GetTickCount() + static_cast<DWORD>(std::atof(argv[3]) * 1000);
        long shown = -1;
        for (;;) {
            HWND frame = FindTopLevel(kFrameClass, "-");
            HWND list = frame ? FindWindowExA(frame, nullptr, "SysListView32", nullptr) : nullptr;
            // A count crosses processes as it is; the texts would not.
            shown = list ? static_cast<long>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) : -1;
            if (shown == wanted || (orMore && shown > wanted)) {
                break;
            }
            if (static_cast<LONG>(GetTickCount() - deadline) >= 0) {
                std::printf("rows %ld\n", shown);
                return 1;
            }
            Sleep(100);
        }
        std::printf("rows %ld\n", shown);
        return 0;
    }
    if (!std::strcmp(verb, "endsession") && argc == 2) {
        HWND frame = FindTopLevel(kFrameClass, "-");
        if (!frame || !SendMessageA(frame, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF)) {
            return 1;
        }
        SendMessageA(frame, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        return 0;
    }
    return Usage();
}
