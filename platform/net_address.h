// IPv4 socket addresses as the system's socket interface defines them.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

// Room for an IPv4 address in dotted form, with its terminating zero.
inline constexpr int kAddressTextSize = 16;

// Writes the dotted form of `address`'s IPv4 address into `text`.
void FormatAddress(const sockaddr_in& address, char (&text)[kAddressTextSize]);
