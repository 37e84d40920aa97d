// The user's switches of the TFTP service, each read from section "tftp" of
// "lanfeed.ini" at start-up; the settings dialog may change all but the error codes for
// the rest of the run. Each is safe to read and write from any thread.
#pragma once

#include <atomic>

// Answering read-request options. Off, every transfer is plain lock-step TFTP
// with 512-byte blocks and options are ignored. Read by every transfer once,
// when it starts.
extern std::atomic<bool> g_bAnswerTftpOptions;

// Write requests. Off, the server takes read requests only and answers a
// write request as it always has. Read when a request is taken.
extern std::atomic<bool> g_bAcceptUploads;

// The error codes of ERROR packets that carry a C-library error. Off, every
// such packet has code 0 ("not defined") and the C library's text; on, the
// code tells a missing file (1) and a refused one (2) apart from passing
// trouble (0), with the same text. Read by every such packet.
extern std::atomic<bool> g_bRfcErrorCodes;

// Serving over IPv6 as well. Off, nothing listens on IPv6 and the server is
// what it is for IPv4 alone. Read by the listener on every pass, which opens
// or closes the IPv6 port to follow it.
extern std::atomic<bool> g_bServeIpv6;

// Sets g_bAnswerTftpOptions from key "options" of the INI file `szIniPath`:
// "1" turns answers on; any other value, or no key, leaves them off.
void ReadTftpOptionsSwitch(const char* szIniPath);

// Sets g_bAcceptUploads from key "uploads": "1" turns uploads on; any other
// value, or no key, leaves them off.
void ReadTftpUploadsSwitch(const char* szIniPath);

// Sets g_bRfcErrorCodes from key "errorcodes": "rfc", in any case, turns the
// codes on; any other value, or no key, leaves them off.
void ReadTftpErrorCodesSwitch(const char* szIniPath);

// Sets g_bServeIpv6 from key "ipv6": "1" turns IPv6 on; any other value, or
// no key, leaves it off.
void ReadTftpIpv6Switch(const char* szIniPath);

// Reads all four switches, in the order above.
void ReadTftpSwitches(const char* szIniPath);
