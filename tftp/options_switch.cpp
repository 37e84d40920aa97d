/*
 * Loads the options switch from key "options" of section "tftp" into the atomic flag, which is on
 * only for exactly "1".
 */
#include "tftp/options_switch.h"

#include <cstring>

#include "platform/ini_reader.h"

std::atomic<bool> g_bAnswerTftpOptions{false};

void ReadTftpOptionsSwitch(const char* szIniPath) {
    char szValue[8];
    GetPrivateProfileString("tftp", "options", "", szValue, sizeof szValue, szIniPath);
    g_bAnswerTftpOptions.store(std::strcmp(szValue, "1") == 0);
}
