// Gives the calling process a network of its own (a new network namespace with
// its loopback up), so that every test process can own UDP ports 69 and 9978
// and the single-instance lock without meeting another test.
#pragma once

#include <string>

// Enters a new network namespace: directly as root, else inside a new user
// namespace. Returns true on success; on failure `why` says what went wrong.
bool EnterPrivateNetwork(std::string* why);

// True once EnterPrivateNetwork has succeeded in this process.
bool HasPrivateNetwork();
