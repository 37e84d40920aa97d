#include "notify/notify_handlers.h"

#include <cstdio>

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "notify/image_presence.h"
#include "notify/notify_packet.h"
#include "platform/res_strings.h"
#include "platform/udp_socket.h"

namespace {
constexpr std::size_t kLineSize = 1024;
}

// Type 7 shows only 57689: the text of 57688 would be overwritten before it
// is ever logged, so it is not formatted at all.
const std::array<NotifyHandler, 7> NotifyHandlers = {{
    {0, true, IDS_NOTIFY_QUERY, ENotifyArgs::Peer},
    {1, false, IDS_NOTIFY_TYPE1, ENotifyArgs::Peer},
    {2, false, IDS_NOTIFY_TYPE2, ENotifyArgs::Peer},
    {6, false, IDS_NOTIFY_TYPE6, ENotifyArgs::Peer},
    {7, false, IDS_NOTIFY_TYPE7, ENotifyArgs::Peer},
    {8, false, IDS_NOTIFY_TYPE8, ENotifyArgs::PeerValue},
    {9, false, IDS_NOTIFY_TYPE9, ENotifyArgs::PeerValue},
}};

const NotifyHandler kOtherNotifyHandler = {0, false, IDS_NOTIFY_OTHER, ENotifyArgs::PeerTypeValue};

const NotifyHandler& FindNotifyHandler(uint32_t type) {
    for (const NotifyHandler& handler : NotifyHandlers) {
        if (handler.type == type) {
            return handler;
        }
    }
    return kOtherNotifyHandler;
}

// The format comes from the language library, whose strings take exactly the
// arguments of their row.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void FormatNotifyLine(const NotifyHandler& handler, const char* format, const char* peer,
                      uint32_t type, int32_t value, char* line, std::size_t capacity) {
    if (capacity == 0) {
        return;
    }
    line[0] = '\0';
    switch (handler.args) {
        case ENotifyArgs::Peer:
            std::snprintf(line, capacity, format, peer);
            break;
        case ENotifyArgs::PeerValue:
            std::snprintf(line, capacity, format, peer, value);
            break;
        case ENotifyArgs::PeerTypeValue:
            std::snprintf(line, capacity, format, peer, type, value);
            break;
    }
}
#pragma GCC diagnostic pop

int HandleNotify(uint32_t type, int32_t value, SocketHandle sock, const sockaddr_in* from) {
    char peer[kAddressTextSize];
    FormatAddress(*from, peer);

    const NotifyHandler& handler = FindNotifyHandler(type);
    if (handler.bRepliesPresence) {
        // The device gets its answer before the line waits for the log.
        uint8_t reply[kNotifyPacketSize];
        BuildPresenceReply(IsImagePresent(), reply);
        SendDatagramTo(sock, reply, *from);
    }

    char line[kLineSize];
    FormatNotifyLine(handler, LoadResString(handler.stringId), peer, type, value, line,
                     sizeof line);
    LogMessage("%s", line);
    return 0;
}
