// The user's switch for IPv6. Off, nothing listens on IPv6 and the server is
// what it is for IPv4 alone; on, port 69 is served over IPv6 as well.
#pragma once

#include <atomic>

// Read by the listener on every pass, which opens or closes the IPv6 port
// to follow it; written at start-up and by the settings dialog. Safe to use
// from any thread.
extern std::atomic<bool> g_bServeIpv6;

// Sets g_bServeIpv6 from key "ipv6" of section "tftp" of the INI file
// `szIniPath`: "1" turns IPv6 on; any other value, or no key, leaves it off.
// Safe to call from any thread.
void ReadTftpIpv6Switch(const char* szIniPath);

// The line for a port 69 over IPv6 that cannot be had, when the language
// library lacks it.
inline constexpr char kDefaultPort69Ipv6Failed[] =
    "UDP port 69 over IPv6 is not available (error %d); serving over IPv4 only";
