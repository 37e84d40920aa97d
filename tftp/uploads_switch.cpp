/*
 * Reads the INI uploads switch into an atomic flag; only the exact value "1" turns uploads on.
 */
#include "tftp/uploads_switch.h"

#include <cstring>

#include "platform/ini_reader.h"

std::atomic<bool> g_bAcceptUploads{false};

void ReadTftpUploadsSwitch(const char* szIniPath) {
    char szValue[8];
    GetPrivateProfileString("tftp", "uploads", "", szValue, sizeof szValue, szIniPath);
    g_bAcceptUploads.store(std::strcmp(szValue, "1") == 0);
}
