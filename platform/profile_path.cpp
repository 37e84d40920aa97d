/*
 * Builds the Linux profile path from XDG_CONFIG_HOME, else from HOME with "/.config" added, else
 * from "./.config".
 */
#include "platform/profile_path.h"

#include <cstdlib>

std::string GetProfilePath(const std::string& appName) {
    std::string directory;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) {
        directory = config;
    } else {
        const char* home = std::getenv("HOME");
        directory = std::string(home && *home ? home : ".") + "/.config";
    }
    // Neither branch leaves the directory empty, so back() is valid here.
    if (directory.back() != '/') {
        directory += '/';
    }
    return directory + appName + ".ini";
}
