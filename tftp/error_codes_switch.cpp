#include "tftp/error_codes_switch.h"

#include <strings.h>

#include "platform/ini_reader.h"

std::atomic<bool> g_bRfcErrorCodes{false};

void ReadTftpErrorCodesSwitch(const char* szIniPath) {
    // Longer than "rfc", so that a longer value, cut to fit, never equals it.
    char szValue[8];
    GetPrivateProfileString("tftp", "errorcodes", "", szValue, sizeof szValue, szIniPath);
    g_bRfcErrorCodes.store(strcasecmp(szValue, "rfc") == 0);
}
