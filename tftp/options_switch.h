// The user's switch for answering read-request options. Off, every transfer is
// plain lock-step TFTP with 512-byte blocks and options are ignored.
#pragma once

#include <atomic>

// Read by every transfer once, when it starts; written at start-up and by the
// settings dialog. Safe to use from any thread.
extern std::atomic<bool> g_bAnswerTftpOptions;

// Sets g_bAnswerTftpOptions from key "options" of section "tftp" of the INI
// file `szIniPath`: "1" turns answers on; any other value, or no key, leaves
// them off. Safe to call from any thread.
void ReadTftpOptionsSwitch(const char* szIniPath);
