// What the process may hold, and giving back what it no longer needs.
#pragma once

// Lets the process open as many files (and sockets) as it is allowed, and
// returns that number: each transfer holds a socket and a file. Windows has
// no such limit; there the number is a fixed 20000.
int RaiseOpenFileLimit();

// Hands the memory the allocator keeps for reuse back to the system, after a
// burst of transfers has ended.
void ReleaseFreeMemory();

// The dotted form of the host's first IPv4 address, when its name resolves
// to one; false otherwise. Starts the socket layer for itself where the
// system needs one (platform/socket_layer.h).
bool GetHostAddress(char (&text)[16]);
