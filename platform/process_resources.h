// What the process may hold, and giving back what it no longer needs.
#pragma once

// Lets the process open as many files (and sockets) as it is allowed, and
// returns that number: each transfer holds a socket and a file.
int RaiseOpenFileLimit();

// Hands the memory the allocator keeps for reuse back to the system, after a
// burst of transfers has ended.
void ReleaseFreeMemory();

// The dotted form of the host's first IPv4 address, when its name resolves
// to one; false otherwise.
bool GetHostAddress(char (&text)[16]);
