#include "tftp/tftp_listener.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netdb.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/program_path.h"
#include "platform/res_strings.h"
#include "platform/service_app.h"
#include "tftp/request_block.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_errors.h"
#include "tftp/tftp_packets.h"
#include "tftp/tftp_transfer.h"
#include "tftp/transfer_slots.h"
#include "tftp/udp_port.h"

// The listener's lines are printf formats of the language library with the
// arguments their numbers promise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

constexpr int kTftpPort = 69;
constexpr int kStopPollMs = 1000;
// A transfer needs a few kilobytes of stack; a small stack keeps the most
// that may run at once (the places and those cut short still ending) within
// a few tens of megabytes of address space.
constexpr std::size_t kTransferStackSize = 256 * 1024;

// Transfers ended since the process started; the listener compares it with
// the count it saw at its last memory trim.
std::atomic<unsigned> g_nTransfersEnded{0};

// The line that counts busy answers when the language library lacks it.
constexpr char kDefaultBusyLine[] = "Server busy: %d requests answered \"busy\" or dropped";

void* RunTransfer(void* block) {
    CTransferTicket* ticket = static_cast<RequestBlock*>(block)->m_pTicket;
    TftpTransferThread(static_cast<RequestBlock*>(block));
    g_transferSlots.Release(ticket);
    g_nTransfersEnded.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
}

// Requests that found no room, logged as one line with their count at most
// once a second: a flood must not turn into a flood of log lines.
// Listener thread only.
class CBusyCount {
  public:
    void Count() {
        ++m_count;
        LogWhenDue();
    }

    // Logs the count when there is one and the last line is a second old;
    // `bNow` logs it at once (the listener is ending).
    void LogWhenDue(bool bNow = false) {
        if (m_count == 0) {
            return;
        }
        auto now = std::chrono::steady_clock::now();
        if (!bNow && m_bLogged && now - m_lastLine < std::chrono::seconds(1)) {
            return;
        }
        LogMessage(LoadResStringOr(IDS_BUSY_REFUSALS, kDefaultBusyLine), m_count);
        m_count = 0;
        m_lastLine = now;
        m_bLogged = true;
    }

  private:
    int m_count = 0;
    bool m_bLogged = false;
    std::chrono::steady_clock::time_point m_lastLine;
};

// Where the listener answers the requests it has no room for.
struct CRefusals {
    int m_sock;  // a port of its own, as a transfer would answer; else port 69
    CBusyCount m_count;
};

// Tells the sender of a read request that found no room that the server is
// busy, from the refusals' own port.
void AnswerBusy(int sock, const sockaddr_in& requester) {
    uint8_t packet[kTftpMaxPacket];
    std::size_t length = BuildBusyReply(packet);
    sendto(sock, packet, length, MSG_DONTWAIT | MSG_NOSIGNAL,
           reinterpret_cast<const sockaddr*>(&requester), sizeof requester);
}

// After a burst of transfers (a flood of requests, many devices at once) the
// allocator keeps the freed memory of their threads for reuse. Once the port
// has been quiet for a poll period and transfers have ended since the last
// trim, hand the free pages back to the system, so a long-running server
// returns to its usual size. Listener thread only.
void TrimMemoryWhenIdle(unsigned* endedAtLastTrim) {
    unsigned ended = g_nTransfersEnded.load(std::memory_order_relaxed);
    if (ended != *endedAtLastTrim) {
        *endedAtLastTrim = ended;
        malloc_trim(0);
    }
}

// Starts a detached transfer thread that owns `block`. Returns 0, or the
// error number when the thread could not be started (the block is then still
// the caller's).
int StartTransferThread(RequestBlock* block) {
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error != 0) {
        return error;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, kTransferStackSize);
    pthread_t thread;
    error = pthread_create(&thread, &attributes, RunTransfer, block);
    pthread_attr_destroy(&attributes);
    return error;
}

// Each transfer holds a socket and a file while it runs: let the process use
// every descriptor it is allowed, so that the cap on transfers, not the
// descriptor limit, is what a burst of requests meets.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Logs the host's first IPv4 address, when its name resolves to one.
void LogHostAddress() {
    char szHost[100];
    if (gethostname(szHost, sizeof szHost) != 0) {
        return;
    }
    szHost[sizeof szHost - 1] = '\0';
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(szHost, nullptr, &hints, &found) != 0 || !found) {
        return;
    }
    char szAddress[INET_ADDRSTRLEN] = "";
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    inet_ntop(AF_INET, &address->sin_addr, szAddress, sizeof szAddress);
    freeaddrinfo(found);
    LogMessage(LoadResString(IDS_HOST_ADDRESS), szAddress);
}

// Takes one datagram off the port and hands it to a transfer thread of its own,
// when there is room for one more transfer.
void TakeDatagram(int sock, CRefusals* refusals) {
    auto* block = static_cast<RequestBlock*>(std::malloc(sizeof(RequestBlock)));
    if (!block) {
        // Without memory for the block the datagram stays queued until the
        // next pass.
        LogMessage(LoadResString(IDS_RECVFROM_FAILED), ENOMEM);
        return;
    }
    int error = 0;
    ssize_t length = ReceiveDatagram(sock, block->m_datagram, &block->m_from, &error);
    if (length < 0) {
        LogMessage(LoadResString(IDS_RECVFROM_FAILED), error);
        std::free(block);
        return;
    }
    block->m_length = static_cast<std::size_t>(length);
    // Only a read request may take the place of a transfer whose requester
    // never answered, and only a read request hears that the server is busy:
    // garbage is not answered at all.
    bool bReadRequest = length >= 2 && block->m_datagram[0] == 0 &&
                        block->m_datagram[1] == static_cast<uint8_t>(kOpcodeRrq);
    EAdmission admission =
        g_transferSlots.Admit(block->m_from.sin_addr.s_addr, bReadRequest, &block->m_pTicket);
    if (admission == EAdmission::Refused) {
        if (bReadRequest) {
            AnswerBusy(refusals->m_sock, block->m_from);
        }
        std::free(block);
        refusals->m_count.Count();
        return;
    }
    if (admission == EAdmission::Displaced) {
        // The transfer cut short answers "busy" itself.
        refusals->m_count.Count();
    }
    CTransferTicket* ticket = block->m_pTicket;
    error = StartTransferThread(block);
    if (error != 0) {
        g_transferSlots.Release(ticket);
        std::free(block);
        LogMessage(LoadResString(IDS_CONNECT_FAILED), error);
    }
}

}  // namespace

int TftpListenThread(CServiceApp* app) {
    OpenActivityLog(app);

    char szProgramDir[kMaxPath];
    GetProgramDir(szProgramDir, sizeof szProgramDir);
    SetServeDir(szProgramDir);

    int sock = OpenUdpPort(kTftpPort, 1);
    if (sock < 0) {
        // The application tells the user and ends the process; should it come
        // back, this service does not run and the log stays open for the other.
        app->OnServicePortUnavailable(LoadResString(IDS_PORT69_FAILED));
        return 0;
    }
    RaiseDescriptorLimit();
    LogHostAddress();

    CRefusals refusals{OpenUdpPort(0, 1), {}};
    if (refusals.m_sock < 0) {
        refusals.m_sock = sock;
    }
    unsigned endedAtLastTrim = 0;
    while (app->m_bStop == 0) {
        refusals.m_count.LogWhenDue();
        switch (WaitForDatagram(sock, kStopPollMs)) {
            case EPortWait::Readable:
                TakeDatagram(sock, &refusals);
                break;
            case EPortWait::Quiet:
                TrimMemoryWhenIdle(&endedAtLastTrim);
                break;
            case EPortWait::Failed:
                LogMessage(LoadResString(IDS_SELECT_FAILED), errno);
                break;
        }
    }
    refusals.m_count.LogWhenDue(true);
    CloseActivityLog();
    if (refusals.m_sock != sock) {
        close(refusals.m_sock);
    }
    close(sock);
    return 0;
}

#pragma GCC diagnostic pop
