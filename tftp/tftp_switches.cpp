#include "tftp/tftp_switches.h"

#include <strings.h>

#include <cstring>

#include "platform/ini_reader.h"

std::atomic<bool> g_bAnswerTftpOptions{false};
std::atomic<bool> g_bAcceptUploads{false};
std::atomic<bool> g_bRfcErrorCodes{false};
std::atomic<bool> g_bServeIpv6{false};

namespace {

enum class ELetterCase { Exact, Any };

// True when key `szKey` of section "tftp" holds `szOn`. The buffer is longer
// than every value that turns a switch on, so that a longer value, cut to
// fit, never equals one.
bool SwitchIsOn(const char* szIniPath, const char* szKey, const char* szOn, ELetterCase letters) {
    char szValue[8];
    ReadIniString("tftp", szKey, "", szValue, sizeof szValue, szIniPath);
    return letters == ELetterCase::Any ? strcasecmp(szValue, szOn) == 0
                                       : std::strcmp(szValue, szOn) == 0;
}

}  // namespace

void ReadTftpOptionsSwitch(const char* szIniPath) {
    g_bAnswerTftpOptions.store(SwitchIsOn(szIniPath, "options", "1", ELetterCase::Exact));
}

void ReadTftpUploadsSwitch(const char* szIniPath) {
    g_bAcceptUploads.store(SwitchIsOn(szIniPath, "uploads", "1", ELetterCase::Exact));
}

void ReadTftpErrorCodesSwitch(const char* szIniPath) {
    g_bRfcErrorCodes.store(SwitchIsOn(szIniPath, "errorcodes", "rfc", ELetterCase::Any));
}

void ReadTftpIpv6Switch(const char* szIniPath) {
    g_bServeIpv6.store(SwitchIsOn(szIniPath, "ipv6", "1", ELetterCase::Exact));
}

void ReadTftpSwitches(const char* szIniPath) {
    ReadTftpOptionsSwitch(szIniPath);
    ReadTftpUploadsSwitch(szIniPath);
    ReadTftpErrorCodesSwitch(szIniPath);
    ReadTftpIpv6Switch(szIniPath);
}
