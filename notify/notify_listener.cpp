#include "notify/notify_listener.h"

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "notify/notify_handlers.h"
#include "notify/notify_packet.h"
#include "platform/res_strings.h"
#include "platform/service_app.h"
#include "platform/udp_socket.h"

namespace {
constexpr int kStopPollMs = 1000;
}

// The listener's own strings are printf formats of the language library with
// the arguments their numbers promise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

void HandleNotifyDatagram(const uint8_t* bytes, std::size_t length, SocketHandle sock,
                          const sockaddr_in* from) {
    NotifyPacket packet;
    if (!DecodeNotifyPacket(bytes, length, &packet)) {
        LogMessage(LoadResString(IDS_BAD_MAGIC));
        return;
    }
    HandleNotify(packet.type, packet.value, sock, from);
}

int NotifyListenThread(CServiceApp* app) {
    CSocket port;
    if (OpenUdpPort(kNotifyPort, 1, &port) < 0) {
        // The application tells the user and ends the process; should it come
        // back, this service does not run.
        app->OnServicePortUnavailable(LoadResString(IDS_PORT9978_FAILED));
        return 0;
    }
    SocketHandle sock = port.Get();

    uint8_t buffer[kNotifyPacketSize] = {};
    sockaddr_in from{};
    while (app->m_bStop == 0) {
        // A wait that fails or times out goes straight back to the stop test;
        // unlike the TFTP listener's, a failed wait here is not logged.
        if (WaitForDatagram(sock, kStopPollMs) != EPortWait::Readable) {
            continue;
        }
        int error = 0;
        ssize_t length = ReceiveDatagram(sock, buffer, &from, &error);
        if (length < 0) {
            LogMessage(LoadResString(IDS_RECVFROM_FAILED), error);
            continue;
        }
        HandleNotifyDatagram(buffer, static_cast<std::size_t>(length), sock, &from);
    }
    return 0;
}

#pragma GCC diagnostic pop
