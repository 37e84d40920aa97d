// The device notification listener on UDP port 9978.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>

class CLanfeedApp;

inline constexpr int kNotifyPort = 9978;

// Thread entry: owns port 9978 and handles one datagram at a time until the
// stop flag is set. Without the port it shows the "msg" box and, once that is
// dismissed, ends the process with status 0. Returns 0.
int NotifyListenThread(CLanfeedApp* app);

// Receives one datagram into the 20-byte `buffer`. Returns its length, or -1
// with the reason in `*error`; a datagram longer than the buffer is a failed
// receive with EMSGSIZE and is discarded whole.
// Called on the notification listener thread.
ssize_t ReceiveNotifyDatagram(int sock, uint8_t* buffer, sockaddr_in* from, int* error);

// Handles one received datagram of `length` bytes (at most 20): a packet with
// the magic goes to HandleNotify; a wrong magic or a datagram too short for
// the packet logs 57694 and is not answered.
// Called on the notification listener thread.
void HandleNotifyDatagram(const uint8_t* bytes, std::size_t length, int sock,
                          const sockaddr_in* from);
