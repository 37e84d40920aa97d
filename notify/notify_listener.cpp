#include "notify/notify_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/lanfeed_app.h"
#include "app/resource_ids.h"
#include "log/activity_log.h"
#include "notify/notify_handlers.h"
#include "notify/notify_packet.h"
#include "platform/message_box.h"
#include "platform/res_strings.h"
#include "tftp/udp_port.h"

namespace {
constexpr int kStopPollMs = 1000;
}

// The listener's own strings are printf formats of the language library with
// the arguments their numbers promise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

ssize_t ReceiveNotifyDatagram(int sock, uint8_t* buffer, sockaddr_in* from, int* error) {
    socklen_t fromLength = sizeof *from;
    // MSG_TRUNC makes recvfrom return the datagram's real length, so one that
    // did not fit the buffer is told apart from one that did.
    ssize_t length = recvfrom(sock, buffer, kNotifyPacketSize, MSG_TRUNC,
                              reinterpret_cast<sockaddr*>(from), &fromLength);
    if (length < 0) {
        *error = errno;
        return -1;
    }
    if (static_cast<std::size_t>(length) > kNotifyPacketSize) {
        *error = EMSGSIZE;
        return -1;
    }
    return length;
}

void HandleNotifyDatagram(const uint8_t* bytes, std::size_t length, int sock,
                          const sockaddr_in* from) {
    NotifyPacket packet;
    if (!DecodeNotifyPacket(bytes, length, &packet)) {
        LogMessage(LoadResString(IDS_BAD_MAGIC));
        return;
    }
    HandleNotify(packet.type, packet.value, sock, from);
}

int NotifyListenThread(CLanfeedApp* app) {
    int sock = OpenUdpPort(kNotifyPort, 1);
    if (sock < 0) {
        ServiceMessageBox("msg", LoadResString(IDS_PORT9978_FAILED));
        std::exit(0);
    }

    uint8_t buffer[kNotifyPacketSize] = {};
    sockaddr_in from{};
    while (app->m_bStop == 0) {
        // A wait that fails or times out goes straight back to the stop test.
        pollfd readable{sock, POLLIN, 0};
        if (poll(&readable, 1, kStopPollMs) <= 0 || !(readable.revents & POLLIN)) {
            continue;
        }
        int error = 0;
        ssize_t length = ReceiveNotifyDatagram(sock, buffer, &from, &error);
        if (length < 0) {
            LogMessage(LoadResString(IDS_RECVFROM_FAILED), error);
            continue;
        }
        HandleNotifyDatagram(buffer, static_cast<std::size_t>(length), sock, &from);
    }
    close(sock);
    return 0;
}

#pragma GCC diagnostic pop
