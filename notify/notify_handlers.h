// What each notification type produces: the reply to type 0 and one log line
// per packet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/net_address.h"
#include "platform/socket_handle.h"

// Which arguments a row's string takes, in this order.
enum class ENotifyArgs {
    Peer,           // the sender's address
    PeerValue,      // the sender's address, then `value`
    PeerTypeValue,  // the sender's address, then `type` and `value`
};

// One row of NotifyHandlers.
struct NotifyHandler {
    uint32_t type;
    bool bRepliesPresence;  // answers with the 20-byte presence reply
    uint32_t stringId;
    ENotifyArgs args;
};

// The rows of the listed types. Every other type (3, 4, 5 and every value from
// 10 up) takes kOtherNotifyHandler.
extern const std::array<NotifyHandler, 7> NotifyHandlers;
extern const NotifyHandler kOtherNotifyHandler;

// The row for `type`, compared as an unsigned 32-bit number.
// Safe to call from any thread.
const NotifyHandler& FindNotifyHandler(uint32_t type);

// Formats a packet's line from the row's string `format` (a printf format
// taking exactly the row's arguments) into `line`, cut to fit `capacity`.
// Safe to call from any thread.
void FormatNotifyLine(const NotifyHandler& handler, const char* format, const char* peer,
                      uint32_t type, int32_t value, char* line, std::size_t capacity);

// Handles one packet whose magic has matched: for type 0 sends the presence
// reply from `sock` to `from` first, then logs the row's line. Returns 0.
// Called on the notification listener thread.
int HandleNotify(uint32_t type, int32_t value, SocketHandle sock, const sockaddr_in* from);
