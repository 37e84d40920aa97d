#include "tftp/tftp_listener.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/process_resources.h"
#include "platform/program_path.h"
#include "platform/res_strings.h"
#include "platform/service_app.h"
#include "platform/udp_socket.h"
#include "platform/upload_file.h"
#include "platform/wait_set.h"
#include "tftp/admission_limits.h"
#include "tftp/busy_refusals.h"
#include "tftp/pending_transfers.h"
#include "tftp/port_receiver.h"
#include "tftp/read_request.h"
#include "tftp/refusal_gate.h"
#include "tftp/running_transfers.h"
#include "tftp/serve_dir.h"
#include "tftp/serve_folder_setting.h"
#include "tftp/tftp_packets.h"
#include "tftp/tftp_switches.h"
#include "tftp/tftp_transfer.h"
#include "tftp/upload_registry.h"
#include "tftp/write_request.h"

// The listener's lines are printf formats of the language library with the
// arguments their numbers promise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

using CClock = std::chrono::steady_clock;

constexpr int kTftpPort = 69;
constexpr auto kStopPoll = std::chrono::milliseconds(1000);
// How long a request from a requester whose transfer runs is looked at again
// (see Defer), how often, and how many such requests are kept at once.
constexpr auto kDeferFor = std::chrono::milliseconds(250);
constexpr auto kDeferredLook = std::chrono::milliseconds(2);
constexpr std::size_t kMaxDeferred = 64;
// The longest the stop waits for transfer threads to end their uploads.
constexpr auto kUploadStopWait = std::chrono::milliseconds(3000);

// Room on port 69 for a burst of requests (a thousand devices switched on at
// once) while the listener works through them: 8 MiB holds about ten
// thousand small datagrams. A user's process gets at most what the system
// allows users (net.core.rmem_max, doubled).
constexpr int kWantedReceiveQueue = 8 * 1024 * 1024;

// Logs the host's first IPv4 address, when its name resolves to one.
void LogHostAddress() {
    char szAddress[16];  // dotted IPv4
    if (GetHostAddress(szAddress)) {
        LogMessage(LoadResString(IDS_HOST_ADDRESS), szAddress);
    }
}

// One port-69 socket (IPv4, or IPv6 when the user switched it on) and the
// datagrams taken off it: through its receiving thread, or straight from the
// socket when the thread cannot start.
struct CRequestPort {
    CRequestPort(SocketHandle socket, uint64_t waitTag)
        : sock(socket), receiver(socket), tag(waitTag) {}

    SocketHandle sock;
    CPortReceiver receiver;
    uint64_t tag;  // in the listener's wait set
    bool bReceiverThread = false;
    std::vector<CReceivedDatagram> taken;  // datagrams to deal with
    std::size_t next = 0;                  // the first not yet dealt with
    uint32_t queueDrops = 0;               // the system's count, without the thread

    bool HasTaken() const { return next < taken.size(); }
    // What the wait set watches for it.
    SocketHandle Watched() const { return bReceiverThread ? receiver.WakeDescriptor() : sock; }
};

// The IPv6 port 69, open while the user's switch is on.
struct CIpv6Port {
    CSocket socket;
    std::unique_ptr<CRequestPort> port;
};

// Port 69 and the transfers that wait for their requester's first answer.
class CRequestListener {
  public:
    CRequestListener(SocketHandle sock, int descriptors)
        : m_port(sock, CPendingTransfers::kListenerTag),
          m_pending(PendingPlaces(descriptors), PendingShare(descriptors), kMinPendingAge,
                    &m_waitSet, &m_refusals, StartProvenTransfer) {
        g_runningTransfers.SetCapacity(RunningCapacity(descriptors));
        g_runningTransfers.SetUploadCapacity(UploadPlaces(descriptors));
    }

    // Starts taking datagrams: through the receiving thread, or, when it
    // cannot start, straight from port 69. False (errno set) when neither
    // can be watched.
    bool Open() {
        if (!m_waitSet.IsOpen()) {
            return false;
        }
        m_port.bReceiverThread = m_port.receiver.Start();
        if (!m_waitSet.Add(m_port.Watched(), m_port.tag)) {
            return false;
        }
        FollowIpv6Switch();
        return true;
    }

    void Run(const CServiceApp& app) {
        CClock::time_point nextExpiry = CClock::now() + kStopPoll;
        unsigned endedAtLastTrim = TransfersEnded();
        while (app.m_bStop == 0) {
            FollowIpv6Switch();
            m_refusals.LogWhenDue();
            m_refusalGate.LogWhenDue();
            CClock::duration wait = std::max(nextExpiry - CClock::now(), CClock::duration::zero());
            // Rounded up: a wait cut to 0 ms would spin until the deadline.
            auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(
                std::min(wait, std::chrono::duration_cast<CClock::duration>(kStopPoll)));
            if (m_port.HasTaken() || (m_ipv6.port && m_ipv6.port->HasTaken())) {
                waitMs = std::chrono::milliseconds(0);  // datagrams are still waiting
            } else if (!m_deferred.empty()) {
                waitMs = std::min(waitMs, kDeferredLook);
            }
            uint64_t tags[256];
            int ready = m_waitSet.Wait(static_cast<int>(waitMs.count()), tags);
            if (ready < 0) {
                LogMessage(LoadResString(IDS_SELECT_FAILED), errno);
            }
            for (int i = 0; i < ready; ++i) {
                if (tags[i] == CPendingTransfers::kListenerTag) {
                    Refill(&m_port);
                } else if (tags[i] == CPendingTransfers::kListener6Tag) {
                    if (m_ipv6.port) {
                        Refill(m_ipv6.port.get());
                    }
                } else {
                    m_pending.OnEvent(tags[i]);
                }
            }
            TakeSome(&m_port);
            if (m_ipv6.port) {
                TakeSome(m_ipv6.port.get());
            }
            RetakeDeferred();
            if (CClock::now() >= nextExpiry) {
                nextExpiry = CClock::now() + m_pending.Expire(kStopPoll);
            }
            if (ready == 0 && m_pending.Count() == 0) {
                TrimMemoryWhenIdle(&endedAtLastTrim);
            }
        }
        // What requesters of pending transfers sent before the stop (an
        // ERROR, an ACK) is still dealt with, and logged, before their
        // sockets close.
        uint64_t tags[256];
        int ready = m_waitSet.Wait(0, tags);
        for (int i = 0; i < ready; ++i) {
            if (tags[i] != CPendingTransfers::kListenerTag &&
                tags[i] != CPendingTransfers::kListener6Tag) {
                m_pending.OnEvent(tags[i]);
            }
        }
        m_refusals.LogWhenDue(true);
        m_refusalGate.LogWhenDue(true);
    }

  private:
    // Datagrams taken a pass: the answers of pending transfers never wait
    // behind more than these, however many requests a flood queued.
    static constexpr std::size_t kTakenAPass = 64;

    // Opens the IPv6 port when the user's switch went on, closes it when it
    // went off. Off, nothing listens on IPv6.
    void FollowIpv6Switch() {
        bool bWanted = g_bServeIpv6.load(std::memory_order_relaxed);
        if (bWanted == (m_ipv6.port != nullptr) || (bWanted && m_bIpv6Failed)) {
            if (!bWanted) {
                m_bIpv6Failed = false;  // tried anew when switched on again
            }
            return;
        }
        if (!bWanted) {
            m_waitSet.Remove(m_ipv6.port->Watched());
            m_ipv6.port.reset();  // its thread ends first
            m_ipv6.socket.Reset();
            return;
        }
        if (OpenUdpPort6(kTftpPort, 1, &m_ipv6.socket) < 0) {
            // Said once, until the switch goes off and on again: IPv4
            // serves on.
            m_bIpv6Failed = true;
            LogMessage(LoadResString(IDS_PORT69_IPV6_FAILED), errno);
            return;
        }
        GrowReceiveQueue(m_ipv6.socket.Get(), kWantedReceiveQueue);
        CountQueueDrops(m_ipv6.socket.Get());
        m_ipv6.port =
            std::make_unique<CRequestPort>(m_ipv6.socket.Get(), CPendingTransfers::kListener6Tag);
        m_ipv6.port->bReceiverThread = m_ipv6.port->receiver.Start();
        if (!m_waitSet.Add(m_ipv6.port->Watched(), m_ipv6.port->tag)) {
            m_bIpv6Failed = true;
            LogMessage(LoadResString(IDS_PORT69_IPV6_FAILED), errno);
            m_ipv6.port.reset();
            m_ipv6.socket.Reset();
        }
    }

    // Gets the datagrams that have arrived, once those taken before are done.
    void Refill(CRequestPort* port) {
        if (port->HasTaken()) {
            return;
        }
        port->next = 0;
        uint32_t dropped = 0;
        int error = 0;
        if (port->bReceiverThread) {
            port->receiver.ClearWake();
            port->receiver.Take(&port->taken, &dropped);
            error = port->receiver.TakeReceiveError();
        } else {
            port->taken.resize(kTakenAPass);
            uint32_t queueDrops = port->queueDrops;
            int count = ReceiveRequests(port->sock, port->taken, &queueDrops, &error);
            port->taken.resize(static_cast<std::size_t>(std::max(count, 0)));
            dropped = queueDrops - port->queueDrops;
            port->queueDrops = queueDrops;
        }
        if (error != 0) {
            LogMessage(LoadResString(IDS_RECVFROM_FAILED), error);
        }
        if (dropped > 0) {
            // Requests lost because the system's queue or this process's
            // was full.
            m_refusals.CountDropped(dropped);
        }
    }

    void TakeSome(CRequestPort* port) {
        std::size_t end = std::min(port->taken.size(), port->next + kTakenAPass);
        for (; port->next < end; ++port->next) {
            const CReceivedDatagram& datagram = port->taken[port->next];
            if (datagram.m_bTooLong) {
                // Beyond the first few, counted: a flood of them would fill
                // the log.
                if (m_refusalGate.LogsTooLong()) {
                    LogMessage(LoadResString(IDS_RECVFROM_FAILED), kDatagramTooLong);
                }
                continue;
            }
            if (IsIpv4Mapped(datagram.m_block.m_from)) {
                // Only a forged datagram names an IPv4 sender on the IPv6
                // port: answering it would send to an IPv4 host.
                continue;
            }
            Take(datagram.m_block);
        }
    }

    void Take(const RequestBlock& request) {
        bool bReadRequest = request.m_length >= 2 && request.m_datagram[0] == 0 &&
                            request.m_datagram[1] == static_cast<uint8_t>(kOpcodeRrq);
        // Write requests only when the user switched uploads on; else they are
        // answered as any datagram that is no read request.
        bool bUpload = request.m_length >= 2 && request.m_datagram[0] == 0 &&
                       request.m_datagram[1] == static_cast<uint8_t>(kOpcodeWrq) &&
                       g_bAcceptUploads.load();
        const CRequesterKey requester = RequesterKey(request.m_from);
        if (bReadRequest || bUpload) {
            // A request sent again while its transfer runs is the same
            // request, not a second transfer; but the transfer may be
            // taking its requester's last packet just now.
            if (g_runningTransfers.Has(requester)) {
                Defer(request);
                return;
            }
            EPendingAdmission admission = m_pending.Admit(requester);
            if (admission == EPendingAdmission::Duplicate) {
                if (m_pending.OnRepeatedRequest(requester, request.m_datagram, request.m_length)) {
                    return;
                }
                // It asked for something else: its old transfer made room.
                admission = m_pending.Admit(requester);
            }
            switch (admission) {
                case EPendingAdmission::Duplicate:
                    return;
                case EPendingAdmission::OverShare:
                case EPendingAdmission::Full:
                    // Its address holds its whole share of places, or the
                    // table is full, and every place that would have to give
                    // way went to a request too recent for that. Those
                    // places clear within a round trip unless they are a
                    // flood's: a real requester gets one when it asks again,
                    // and an ERROR now would make most clients give up.
                    m_refusals.CountDropped(1);
                    return;
                case EPendingAdmission::Admitted:
                case EPendingAdmission::Evicting:
                    break;
            }
        }
        auto transfer = std::make_unique<CPendingTransfer>();
        if (bUpload) {
            // Uploads take at most their share of the places; beyond it the
            // device hears "busy" and asks again later.
            if (!g_runningTransfers.TakeUploadPlace()) {
                RefuseBusy(request.m_from);
                return;
            }
            transfer->m_bUpload = true;
            transfer->m_bUploadPlace = true;
            if (PrepareWrite(kNoSocket, request, kMaxReplyWaitCapMs, &transfer->m_read,
                             &transfer->m_upload, &m_refusalGate) != EPrepared::Ready) {
                ClosePendingTransfer(transfer.get());
                return;
            }
        } else if (PrepareRead(kNoSocket, request, kMaxReplyWaitCapMs, &transfer->m_read,
                               &m_refusalGate) != EPrepared::Ready) {
            return;
        }
        // The socket only for a transfer: a refusal's ERROR, when it goes
        // out at all, goes out through the gate.
        transfer->m_sock = OpenTransferSocket(request.m_from);
        if (!transfer->m_sock.IsOpen()) {
            LogMessage(LoadResString(IDS_CONNECT_FAILED), errno);
            ClosePendingTransfer(transfer.get());
            return;
        }
        transfer->m_requester = requester;
        m_pending.Start(std::move(transfer), request.m_datagram, request.m_length);
    }

    // A request from a requester whose transfer runs. A client session asks
    // for its next file from the same port as soon as its last ACK is out,
    // and that request may be taken before the transfer thread has taken
    // the ACK: it is looked at again for a short while, and taken once the
    // transfer has let its requester go. Still held by then, it was a copy
    // of the request being served.
    void Defer(const RequestBlock& request) {
        for (const CDeferredRequest& deferred : m_deferred) {
            if (IsSameRequest(deferred.m_request, request)) {
                return;
            }
        }
        if (m_deferred.size() < kMaxDeferred) {
            m_deferred.push_back({request, CClock::now() + kDeferFor});
        }
    }
    static bool IsSameRequest(const RequestBlock& a, const RequestBlock& b) {
        return RequesterKey(a.m_from) == RequesterKey(b.m_from) && a.m_length == b.m_length &&
               std::memcmp(a.m_datagram, b.m_datagram, a.m_length) == 0;
    }
    void RetakeDeferred() {
        if (m_deferred.empty()) {
            return;
        }
        std::vector<CDeferredRequest> looking;
        looking.swap(m_deferred);
        const CClock::time_point now = CClock::now();
        for (const CDeferredRequest& deferred : looking) {
            if (!g_runningTransfers.Has(RequesterKey(deferred.m_request.m_from))) {
                Take(deferred.m_request);
            } else if (now < deferred.m_until) {
                m_deferred.push_back(deferred);
            }
        }
    }

    // After a burst of transfers the allocator keeps the freed memory of
    // their threads for reuse. Once the port has been quiet for a while and
    // transfers have ended since the last trim, hand the free pages back to
    // the system, so a long-running server returns to its usual size.
    static void TrimMemoryWhenIdle(unsigned* endedAtLastTrim) {
        unsigned ended = TransfersEnded();
        if (ended != *endedAtLastTrim) {
            *endedAtLastTrim = ended;
            ReleaseFreeMemory();
        }
    }

    // Answers "busy" on a socket of its own, while the allowance lasts.
    void RefuseBusy(const sockaddr_storage& requester) {
        CSocket sock = OpenTransferSocket(requester);
        if (!sock.IsOpen()) {
            LogMessage(LoadResString(IDS_CONNECT_FAILED), errno);
            return;
        }
        m_refusals.Refuse(sock.Get());
    }

    CWaitSet m_waitSet;
    CRequestPort m_port;  // IPv4
    CIpv6Port m_ipv6;     // while the user's switch is on
    bool m_bIpv6Failed = false;
    CBusyRefusals m_refusals;
    CRefusalGate m_refusalGate;
    CPendingTransfers m_pending;
    struct CDeferredRequest {
        RequestBlock m_request;
        CClock::time_point m_until;
    };
    std::vector<CDeferredRequest> m_deferred;  // see Defer
};

}  // namespace

int TftpListenThread(CServiceApp* app) {
    OpenActivityLog(app);

    char szProgramDir[kMaxPath];
    GetProgramDir(szProgramDir, sizeof szProgramDir);
    char szServed[kMaxPath];
    StartServeFolder(szProgramDir, szServed);
    // A crash (or a stop whose uploads did not end in time) in the middle of
    // an upload into a folder without unnamed files leaves its temporary
    // file behind: removed at every start, whether uploads are on or not.
    RemoveUploadLeftovers(szServed);
    OpenUploadRegistry();

    CSocket port;
    if (OpenUdpPort(kTftpPort, 1, &port) < 0) {
        // The application tells the user and ends the process; should it come
        // back, this service does not run and the log stays open for the other.
        app->OnServicePortUnavailable(LoadResString(IDS_PORT69_FAILED));
        return 0;
    }
    SocketHandle sock = port.Get();
    GrowReceiveQueue(sock, kWantedReceiveQueue);
    CountQueueDrops(sock);
    int descriptors = RaiseOpenFileLimit();
    LogHostAddress();

    {
        CRequestListener listener(sock, descriptors);
        if (listener.Open()) {
            listener.Run(*app);
            // Uploads end with the program, leaving nothing: the threads'
            // are broken off and waited for a short while; those still
            // pending end as the listener closes.
            StopUploads(kUploadStopWait);
        } else {
            LogMessage(LoadResString(IDS_SELECT_FAILED), errno);
        }
    }
    CloseActivityLog();
    port.Reset();
    return 0;
}

#pragma GCC diagnostic pop
