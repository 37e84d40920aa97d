#include "platform/profile_path.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <shlobj.h>

#include <cstdlib>

namespace {

// The user's roaming application-data folder (on Windows 10
// "C:\Users\<name>\AppData\Roaming"): the shell's answer first, the APPDATA variable when the shell
// has none, the temporary folder as the last resort. Always a full path: a
// bare name would be taken relative to the Windows folder by the profile
// functions of old, and relative to the working folder by ours.
std::string AppDataFolder() {
    char folder[MAX_PATH] = "";
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) &&
        folder[0]) {
        return folder;
    }
    const char* variable = std::getenv("APPDATA");
    if (variable && *variable) {
        return variable;
    }
    DWORD length = GetTempPathA(sizeof folder, folder);
    return length > 0 && length < sizeof folder ? std::string(folder) : std::string("C:\\");
}

}  // namespace

std::string GetProfilePath(const std::string& appName) {
    std::string directory = AppDataFolder();
    if (directory.back() != '\\' && directory.back() != '/') {
        directory += '\\';
    }
    return directory + appName + '\\' + appName + "-profile.ini";
}
