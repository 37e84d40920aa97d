// The device notification listener on UDP port 9978.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/net_address.h"
#include "platform/socket_handle.h"

class CServiceApp;

inline constexpr int kNotifyPort = 9978;

// Thread entry: owns port 9978 and handles one datagram at a time until the
// stop flag is set. Without the port it hands the matter to
// app->OnServicePortUnavailable (which shows the "msg" box and ends the
// process). Returns 0.
int NotifyListenThread(CServiceApp* app);

// Handles one received datagram of `length` bytes (at most 20): a packet with
// the magic goes to HandleNotify; a wrong magic or a datagram too short for
// the packet logs 57694 and is not answered.
// Called on the notification listener thread.
void HandleNotifyDatagram(const uint8_t* bytes, std::size_t length, SocketHandle sock,
                          const sockaddr_in* from);
