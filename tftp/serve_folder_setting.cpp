/*
 * Keeps the folder setting from the INI file under its own lock, and turns it into the served
 * directory when the listener starts. ReadServeFolderSetting must run first; StartServeFolder then
 * joins a relative setting onto the program folder, checks it, and falls back to the program
 * folder with a logged reason.
 */
#include "tftp/serve_folder_setting.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/file_open.h"
#include "platform/ini_reader.h"
#include "platform/upload_file.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_switches.h"
#include "tftp/upload_log.h"

namespace {

std::mutex g_mxSetting;
char g_szFolderSetting[kMaxPath] = "";

}  // namespace

void ReadServeFolderSetting(const char* szIniPath) {
    char szValue[kMaxPath];
    ReadIniString("tftp", "folder", "", szValue, sizeof szValue, szIniPath);
    std::lock_guard<std::mutex> lock(g_mxSetting);
    std::snprintf(g_szFolderSetting, sizeof g_szFolderSetting, "%s", szValue);
}

void StartServeFolder(const char* szProgramDir, char (&szServed)[kMaxPath]) {
    char szSetting[kMaxPath];
    {
        std::lock_guard<std::mutex> lock(g_mxSetting);
        std::memcpy(szSetting, g_szFolderSetting, sizeof szSetting);
    }
    bool bChosen = false;
    if (szSetting[0] != '\0') {
        // Twice kMaxPath holds any program folder plus setting, so the length check below sees the
        // whole joined path.
        char szFolder[kMaxPath * 2];
        std::snprintf(szFolder, sizeof szFolder, "%s%s",
                      IsAbsolutePath(szSetting) ? "" : szProgramDir, szSetting);
        int error = std::strlen(szFolder) < kMaxPath - 1 ? FolderError(szFolder) : ENAMETOOLONG;
        if (error == 0 && SetServeDir(szFolder)) {
            bChosen = true;
        } else {
            // Error 0 here means SetServeDir refused the non-empty path, which only its length can
            // cause.
            LogServeFolderMissing(szFolder, error == 0 ? ENAMETOOLONG : error, szProgramDir);
        }
    }
    if (!bChosen) {
        SetServeDir(szProgramDir);
    }
    CopyServeDir(szServed);
    if (g_bAcceptUploads.load() && IsInProgramFolder(szServed)) {
        LogUploadsNotHere(szServed);
    }
}
