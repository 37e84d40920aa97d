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
#include <cstdlib>
#include <cstring>

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/program_path.h"
#include "platform/res_strings.h"
#include "platform/service_app.h"
#include "tftp/request_block.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_transfer.h"
#include "tftp/udp_port.h"

// The listener's lines are printf formats of the language library with the
// arguments their numbers promise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

constexpr int kTftpPort = 69;
constexpr int kStopPollMs = 1000;
// A transfer needs a few kilobytes of stack; a small stack lets thousands of
// them run at once without reserving gigabytes of address space.
constexpr std::size_t kTransferStackSize = 256 * 1024;

// Transfers ended since the process started; the listener compares it with
// the count it saw at its last memory trim.
std::atomic<unsigned> g_nTransfersEnded{0};

void* RunTransfer(void* block) {
    TftpTransferThread(static_cast<RequestBlock*>(block));
    g_nTransfersEnded.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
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

// Each transfer holds a socket and a file while it runs, and their number has
// no bound of its own: let the process use every descriptor it is allowed.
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

// Takes one datagram off the port and hands it to a transfer thread of its own.
void TakeDatagram(int sock) {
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
    error = StartTransferThread(block);
    if (error != 0) {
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

    unsigned endedAtLastTrim = 0;
    while (app->m_bStop == 0) {
        switch (WaitForDatagram(sock, kStopPollMs)) {
            case EPortWait::Readable:
                TakeDatagram(sock);
                break;
            case EPortWait::Quiet:
                TrimMemoryWhenIdle(&endedAtLastTrim);
                break;
            case EPortWait::Failed:
                LogMessage(LoadResString(IDS_SELECT_FAILED), errno);
                break;
        }
    }
    CloseActivityLog();
    close(sock);
    return 0;
}

#pragma GCC diagnostic pop
