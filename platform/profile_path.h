// Where the framework keeps its profile (the recent-file list, the window's
// choices): a file of the user's own, never beside the program, where the
// settings file "lanfeed.ini" lies.
#pragma once

#include <string>

// The full path of the profile of the program named `appName` (its file name
// without extension). On Linux "${XDG_CONFIG_HOME:-~/.config}/<appName>.ini";
// on Windows "%APPDATA%\<appName>\<appName>-profile.ini", named so that nobody
// takes it for the settings file. The folder is not made here: the profile's
// writer makes it with the file. Any thread.
std::string GetProfilePath(const std::string& appName);
