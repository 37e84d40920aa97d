/*
 * Loads the IPv6 switch from key "ipv6" of section "tftp": the flag is on only for exactly "1".
 */
#include "tftp/ipv6_switch.h"

#include <cstring>

#include "platform/ini_reader.h"

std::atomic<bool> g_bServeIpv6{false};

void ReadTftpIpv6Switch(const char* szIniPath) {
    char szValue[8];
    GetPrivateProfileString("tftp", "ipv6", "", szValue, sizeof szValue, szIniPath);
    g_bServeIpv6.store(std::strcmp(szValue, "1") == 0);
}
