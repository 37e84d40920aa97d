// The user's switch for write requests. Off, the server takes read requests
// only and answers a write request as it always has.
#pragma once

#include <atomic>

// Read when a request is taken; written at start-up and by the settings
// dialog. Safe to use from any thread.
extern std::atomic<bool> g_bAcceptUploads;

// Sets g_bAcceptUploads from key "uploads" of section "tftp" of the INI file
// `szIniPath`: "1" turns uploads on; any other value, or no key, leaves them
// off. Safe to call from any thread.
void ReadTftpUploadsSwitch(const char* szIniPath);
