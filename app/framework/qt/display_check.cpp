#include "app/framework/qt/display_check.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The value after `option` ("-platform", "-display") on the command line, as
// Qt reads it ("-option value" or "--option value"); "" when absent.
std::string ArgumentValue(int argc, char** argv, const char* option) {
    for (int i = 1; i + 1 < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-' && arg[1] == '-') {
            ++arg;
        }
        if (std::strcmp(arg, option) == 0) {
            return argv[i + 1];
        }
    }
    return "";
}

// The platform list Qt would try, in its order: "name:options;name...".
std::string PlatformList(int argc, char** argv) {
    std::string list = ArgumentValue(argc, argv, "-platform");
    if (list.empty()) {
        list = EnvironmentValue("QT_QPA_PLATFORM");
    }
    if (list.empty()) {
        // Qt prefers wayland in a wayland session (GNOME aside), else xcb;
        // both are tried here, since either would do.
        bool waylandSession = !EnvironmentValue("WAYLAND_DISPLAY").empty() ||
                              EnvironmentValue("XDG_SESSION_TYPE") == "wayland";
        list = waylandSession ? "wayland;xcb" : "xcb";
    }
    return list;
}

std::vector<std::string> SplitPlatforms(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string entry = list.substr(start, end - start);
        entry = entry.substr(0, entry.find(':'));  // "vnc:port=5900" is platform vnc
        if (!entry.empty()) {
            names.push_back(entry);
        }
        start = end + 1;
    }
    return names;
}

using DisconnectFn = void (*)(void*);

// The X connection of the probe below, kept until the program ends normally
// (its static objects are destroyed), then closed.
struct CProbeConnection {
    ~CProbeConnection() {
        if (m_connection) {
            m_disconnect(m_connection);
        }
    }
    void* m_connection = nullptr;
    DisconnectFn m_disconnect = nullptr;
};
CProbeConnection g_probe;

// Connects to the X server as the xcb platform would, through the same
// library. A connection that opens is kept, idle, until the process ends:
// closed just before the window system opened its own, it made an X server
// (Xvfb) refuse that one now and then (3 or 4 starts in 100).
std::string MissingX11(const std::string& display) {
    if (display.empty()) {
        return "DISPLAY is not set (no X server)";
    }
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) {
        return "the X client library libxcb.so.1 is not installed";
    }
    using ConnectFn = void* (*)(const char*, int*);
    using HasErrorFn = int (*)(void*);
    auto connect = reinterpret_cast<ConnectFn>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasErrorFn>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<DisconnectFn>(dlsym(xcb, "xcb_disconnect"));
    std::string missing;
    if (!connect || !hasError || !disconnect) {
        missing = "the X client library libxcb.so.1 is not usable";
    } else {
        int screen = 0;
        void* connection = connect(display.c_str(), &screen);
        if (connection && !hasError(connection)) {
            g_probe.m_connection = connection;
            g_probe.m_disconnect = disconnect;
            return "";  // the library stays loaded with the connection
        }
        missing = "the X display \"" + display + "\" cannot be opened";
        if (connection) {
            disconnect(connection);
        }
    }
    dlclose(xcb);
    return missing;
}

// A wayland compositor listens on a socket named by WAYLAND_DISPLAY (default
// "wayland-0") in XDG_RUNTIME_DIR, or on the absolute path it gives.
std::string MissingWayland() {
    std::string name = EnvironmentValue("WAYLAND_DISPLAY");
    if (name.empty()) {
        name = "wayland-0";
    }
    std::string path = name;
    if (name[0] != '/') {
        std::string runtimeDir = EnvironmentValue("XDG_RUNTIME_DIR");
        if (runtimeDir.empty()) {
            return "no wayland compositor (XDG_RUNTIME_DIR is not set)";
        }
        path = runtimeDir + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return "the wayland socket path " + path + " is too long";
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool connected =
        fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return connected ? "" : "no wayland compositor at " + path;
}

}  // namespace

std::string FindMissingDisplay(int argc, char** argv) {
    std::vector<std::string> platforms = SplitPlatforms(PlatformList(argc, argv));
    if (platforms.empty()) {
        return "no platform is named";
    }
    std::string missing;
    for (const std::string& platform : platforms) {
        std::string why;
        if (platform == "xcb") {
            std::string display = ArgumentValue(argc, argv, "-display");
            why = MissingX11(display.empty() ? EnvironmentValue("DISPLAY") : display);
        } else if (platform.rfind("wayland", 0) == 0) {
            why = MissingWayland();
        }
        if (why.empty()) {
            return "";
        }
        missing += (missing.empty() ? "" : "; ") + why;
    }
    return missing;
}

std::string NoDisplayMessage(const std::string& programName, const std::string& missing) {
    return programName + ": no display to show the window on: " + missing +
           ". Start it with QT_QPA_PLATFORM=vnc:port=5900 to serve the window to a VNC viewer, "
           "or with QT_QPA_PLATFORM=offscreen to run the services and the log file without a "
           "window.";
}
