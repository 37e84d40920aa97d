// The user's switch for the error codes of ERROR packets that carry a C-library
// error. Off, every such packet has code 0 ("not defined") and the C library's
// text; on, the code tells a missing file (1) and a refused one (2) apart from
// passing trouble (0), with the same text.
#pragma once

#include <atomic>

// Read by every ERROR packet that carries a C-library error; written at
// start-up. Safe to use from any thread.
extern std::atomic<bool> g_bRfcErrorCodes;

// Sets g_bRfcErrorCodes from key "errorcodes" of section "tftp" of the INI
// file `szIniPath`: "rfc", in any case, turns the codes on; any other value,
// or no key, leaves them off. Safe to call from any thread.
void ReadTftpErrorCodesSwitch(const char* szIniPath);
