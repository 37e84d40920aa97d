// Bound UDP endpoints: the two listeners' ports and each transfer's own.
#pragma once

#include <cstdint>

// Creates an IPv4 UDP socket bound to every local address and `port` (host
// order), and sets its blocking mode: `nonBlocking` 1 makes it non-blocking.
// Port 0 lets the system pick a free port. Returns the socket (0 or more), -5
// when no socket can be created, -10 when the bind fails (the socket is then
// closed, errno kept). Safe to call from any thread.
int OpenUdpPort(int port, unsigned long nonBlocking);
