/*
 * Runs many simulated TFTP clients at once, each on its own UDP socket bound to its own local
 * address, all fetching one file from one server and answering each DATA block with one ACK. Run
 * validates the options, starts every device with a read request, then loops on one epoll instance
 * until no device is active. Drain reads each ready socket and hands every packet to Handle, which
 * sorts it by phase and opcode into TakeOptionAck or TakeData. CheckDeadlines resends requests or
 * ACKs when a device's deadline passes, or ends it. Finish records each outcome, and Run then
 * turns the per-device records into medians, 99th percentiles and maxima.
 */
#include "bench/tftp/lockstep_crowd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace lockstep {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kOpRrq = 1;
constexpr uint16_t kOpData = 3;
constexpr uint16_t kOpAck = 4;
constexpr uint16_t kOpError = 5;
constexpr uint16_t kOpOack = 6;
constexpr std::size_t kDefaultBlockSize = 512;
// 65536 bytes hold any UDP payload, including the largest accepted block of 65464 bytes plus the
// 4-byte header.
constexpr std::size_t kReceiveRoom = 65536;

double Milliseconds(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

// Wall-clock nanoseconds: the clock of the kernel's receive stamps.
int64_t WallNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Reads a big-endian 16-bit field as it comes off the wire: bytes {0x01, 0x02} give 258.
uint16_t Read16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Raises the soft descriptor limit to needed + 64, capped at the hard limit, leaving room beyond
// one socket per device. A failure here is silent, and a later socket() failure becomes the setup
// error.
void MakeRoomForDescriptors(std::size_t needed) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed + 64) {
        return;
    }
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, needed + 64);
    setrlimit(RLIMIT_NOFILE, &limit);
}

// The value at `share` (0.5: median) of sorted values, nearest rank.
double Rank(const std::vector<double>& sorted, double share) {
    if (sorted.empty()) {
        return 0;
    }
    std::size_t n = sorted.size();
    if (share == 0.5) {
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    // Nearest rank: n = 10 and share 0.99 give ceil(9.9) = 10, so sorted[9], the maximum; n = 150
    // gives ceil(148.5) = 149, so sorted[148]. A share of 0 yields rank 0, lifted to 1, so
    // sorted[0].
    std::size_t rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(n)));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

// Requesting lasts until DATA block 1 or an OACK arrives, Transferring until Finish, and Done
// marks a closed socket. Done is also the default, so devices that were never started are skipped
// by CheckDeadlines.
enum class EPhase { Requesting, Transferring, Done };

struct CDevice {
    uint32_t address = 0;
    int sock = -1;
    EPhase phase = EPhase::Done;
    Clock::time_point start;
    Clock::time_point deadline;
    int requestsSent = 0;
    int ackResends = 0;
    // Fixed by the first accepted answer; in Transferring, packets from any other server port are
    // treated as foreign.
    uint16_t transferPort = 0;
    // 16 bits wide like the block number on the wire, so it wraps from 65535 to 0 while
    // blocksTaken keeps counting.
    uint16_t expectedBlock = 1;
    uint32_t blocksTaken = 0;  // counted on past 65535
    std::size_t blockSize = kDefaultBlockSize;
    // A ready-made ACK: the opcode sits in bytes 0 and 1, and bytes 2 and 3 are copied from the
    // last DATA accepted. Block 0 stays in place until then, and that is the ACK that answers an
    // OACK.
    uint8_t lastAck[4] = {0, kOpAck, 0, 0};
    // When the ACK now awaiting its next block first went out; 0: none yet.
    int64_t ackSentAt = 0;
    uint64_t bytes = 0;
    // Once set, it stays set; later blocks are no longer compared, and the fetch ends as
    // WrongContent.
    bool bContentDiffers = false;
    CDeviceRecord record;
};

class CCrowd {
  public:
    explicit CCrowd(const COptions& options) : m_options(options) {}
    ~CCrowd();
    CCrowd(const CCrowd&) = delete;
    CCrowd& operator=(const CCrowd&) = delete;

    CResult Run();

  private:
    bool Start(int index, Clock::time_point now);
    void SendRequest(CDevice& device, Clock::time_point now);
    void SendAck(CDevice& device, bool bAgain);
    void Drain(int index);
    void Handle(int index, const uint8_t* packet, std::size_t length, const sockaddr_in& from,
                int64_t arrivedAt, Clock::time_point now);
    void TakeOptionAck(CDevice& device, const uint8_t* packet, std::size_t length);
    void TakeData(int index, const uint8_t* packet, std::size_t length, int64_t arrivedAt,
                  Clock::time_point now);
    void NoteWait(CDevice& device, int64_t until);
    void CheckDeadlines(Clock::time_point now);
    void Finish(int index, EFetchOutcome outcome, Clock::time_point now, uint16_t errorCode = 0,
                std::string errorText = {});
    void SetDeadline(CDevice& device, Clock::time_point deadline);

    // Held by reference, so the options must outlive the crowd, which Run(options) below ensures.
    const COptions& m_options;
    CResult m_result;
    std::vector<CDevice> m_devices;
    Bytes m_request;
    sockaddr_in m_server{};
    uint32_t m_serverAddress = 0;
    // m_retry spaces ACK resends and m_requestRetry spaces read-request resends; Run fills
    // m_requestRetry from m_retry when no separate value is given.
    std::chrono::milliseconds m_retry{1000};
    std::chrono::milliseconds m_requestRetry{1000};
    int m_epoll = -1;
    int m_active = 0;
    Clock::time_point m_start;
    // Wall-clock base for longestWaitStartS, since wait times are measured on CLOCK_REALTIME to
    // match the kernel receive stamps.
    int64_t m_wallStart = 0;
    Clock::time_point m_lastEnd;
    // Earliest pending deadline. SetDeadline only lowers it, and CheckDeadlines rebuilds it from
    // scratch.
    Clock::time_point m_nextCheck;
    std::string m_error;
    // One receive buffer shared by all devices: Handle is done with each packet before Drain calls
    // recvmsg again.
    uint8_t m_packet[kReceiveRoom];
    alignas(cmsghdr) uint8_t m_control[CMSG_SPACE(sizeof(timespec))];
};

// Finish closes sockets and sets them to -1, so this closes only the sockets of devices still
// running.
CCrowd::~CCrowd() {
    for (CDevice& device : m_devices) {
        if (device.sock >= 0) {
            close(device.sock);
        }
    }
    if (m_epoll >= 0) {
        close(m_epoll);
    }
}

void CCrowd::SetDeadline(CDevice& device, Clock::time_point deadline) {
    device.deadline = deadline;
    // Only lowers m_nextCheck: a deadline moved later leaves it early, and the extra
    // CheckDeadlines pass then just recomputes it.
    m_nextCheck = std::min(m_nextCheck, deadline);
}

void CCrowd::SendRequest(CDevice& device, Clock::time_point now) {
    // The send result is ignored; a lost or failed request is covered by the resend deadline set
    // below.
    sendto(device.sock, m_request.data(), m_request.size(), 0,
           reinterpret_cast<const sockaddr*>(&m_server), sizeof m_server);
    ++device.requestsSent;
    ++m_result.requestsSent;
    SetDeadline(device, now + m_requestRetry);
}

void CCrowd::SendAck(CDevice& device, bool bAgain) {
    sockaddr_in to = SocketAddress(m_serverAddress, device.transferPort);
    sendto(device.sock, device.lastAck, sizeof device.lastAck, 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // A resend keeps the first send time in ackSentAt, so the wait is measured from the original
    // ACK and not from its repeat.
    if (bAgain) {
        ++device.record.acksSentAgain;
        ++m_result.acksSentAgain;
    } else {
        device.ackSentAt = WallNanoseconds();
    }
}

void CCrowd::NoteWait(CDevice& device, int64_t until) {
    if (device.ackSentAt == 0) {
        return;
    }
    // Example: an ACK sent at 1.000000000 s and a DATA stamped at 1.050000000 s give 50 ms. The
    // longest wait is tied to block blocksTaken + 1, which is the block being awaited.
    double waitedMs = static_cast<double>(until - device.ackSentAt) / 1e6;
    if (device.record.firstWaitMs < 0) {
        device.record.firstWaitMs = waitedMs;
    }
    if (waitedMs > device.record.longestWaitMs) {
        device.record.longestWaitMs = waitedMs;
        device.record.longestWaitBlock = device.blocksTaken + 1;
        device.record.longestWaitStartS = static_cast<double>(device.ackSentAt - m_wallStart) / 1e9;
    }
}

bool CCrowd::Start(int index, Clock::time_point now) {
    CDevice& device = m_devices[static_cast<std::size_t>(index)];
    device.record.device = index;
    // Each device gets a non-blocking socket, so Drain can read it until it is empty.
    device.sock = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (device.sock < 0) {
        m_error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int on = 1;
    // Asks the kernel for SCM_TIMESTAMPNS receive stamps, which Drain turns into arrival times.
    setsockopt(device.sock, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // Port 0 lets the kernel pick a port on the device's own address.
    sockaddr_in local = SocketAddress(device.address, 0);
    if (bind(device.sock, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        m_error = std::string("bind ") + text + ": " + std::strerror(errno);
        return false;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    // The device index travels in the epoll event, and Run passes it to Drain.
    event.data.u32 = static_cast<uint32_t>(index);
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, device.sock, &event) != 0) {
        m_error = std::string("epoll_ctl: ") + std::strerror(errno);
        return false;
    }
    device.phase = EPhase::Requesting;
    device.start = now;
    SendRequest(device, now);
    return true;
}

void CCrowd::Finish(int index, EFetchOutcome outcome, Clock::time_point now, uint16_t errorCode,
                    std::string errorText) {
    CDevice& device = m_devices[static_cast<std::size_t>(index)];
    CDeviceRecord& record = device.record;
    record.outcome = outcome;
    record.seconds = Milliseconds(now - device.start) / 1000;
    record.requestsSent = device.requestsSent;
    record.bytes = device.bytes;
    record.errorCode = errorCode;
    record.errorText = std::move(errorText);
    // Complete and WrongContent come only from TakeData after the last block, where ackSentAt has
    // already been cleared. Any other end measures the open wait up to now.
    if (outcome != EFetchOutcome::Complete && outcome != EFetchOutcome::WrongContent) {
        // Ended while waiting for a block: that wait counts as far as it went.
        NoteWait(device, WallNanoseconds());
    }
    m_result.bytesReceived += device.bytes;
    // Counts fetches that needed more than one read request.
    if (device.requestsSent > 1) {
        ++m_result.fetchesRetried;
    }
    switch (outcome) {
        case EFetchOutcome::Complete:
            ++m_result.complete;
            break;
        case EFetchOutcome::Busy:
            ++m_result.busy;
            break;
        case EFetchOutcome::OtherError:
            ++m_result.otherError;
            break;
        case EFetchOutcome::Silent:
            ++m_result.silent;
            break;
        case EFetchOutcome::Stalled:
            ++m_result.stalled;
            break;
        case EFetchOutcome::WrongContent:
            ++m_result.wrongContent;
            break;
    }
    // Setting sock to -1 also stops Drain's loop for this device, and closing the socket takes it
    // out of the epoll set.
    close(device.sock);
    device.sock = -1;
    device.phase = EPhase::Done;
    m_lastEnd = now;
    --m_active;
}

void CCrowd::TakeOptionAck(CDevice& device, const uint8_t* packet, std::size_t length) {
    // The options start after the 2-byte opcode as name\0value\0 pairs; a missing final zero just
    // ends the scan at length. Example: "blksize\0" "1428\0" sets blockSize to 1428.
    std::size_t at = 2;
    auto next = [&]() {
        std::size_t begin = at;
        while (at < length && packet[at] != 0) {
            ++at;
        }
        std::string text(reinterpret_cast<const char*>(packet) + begin, at - begin);
        ++at;
        return text;
    };
    while (at < length) {
        std::string name = next();
        std::string value = next();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "blksize") {
            long size = std::strtol(value.c_str(), nullptr, 10);
            // Values outside 8 to 65464 are ignored, and the default of 512 stays. Names other
            // than blksize are skipped; case does not matter.
            if (size >= 8 && size <= 65464) {
                device.blockSize = static_cast<std::size_t>(size);
            }
        }
    }
}

void CCrowd::TakeData(int index, const uint8_t* packet, std::size_t length, int64_t arrivedAt,
                      Clock::time_point now) {
    CDevice& device = m_devices[static_cast<std::size_t>(index)];
    uint16_t block = Read16(packet + 2);
    // One below expectedBlock, in 16 bits, is a repeat of the block already acknowledged. It is
    // counted and, if bAckDuplicates is set, answered again. Any other unexpected block is
    // dropped.
    if (block == static_cast<uint16_t>(device.expectedBlock - 1)) {
        ++m_result.duplicateData;
        if (m_options.bAckDuplicates) {
            SendAck(device, true);
        }
        return;
    }
    if (block != device.expectedBlock) {
        return;
    }
    NoteWait(device, arrivedAt);
    // Handle passes only packets of at least 4 bytes, so this cannot underflow.
    std::size_t size = length - 4;
    if (size > device.blockSize) {
        device.bContentDiffers = true;
    }
    if (m_options.expectedContent && !device.bContentDiffers) {
        const Bytes& content = *m_options.expectedContent;
        // Compares this block against the expected content at the running offset; data running
        // past its end also counts as different.
        if (device.bytes + size > content.size() ||
            std::memcmp(content.data() + device.bytes, packet + 4, size) != 0) {
            device.bContentDiffers = true;
        }
    }
    device.bytes += size;
    ++device.blocksTaken;
    device.lastAck[2] = packet[2];
    device.lastAck[3] = packet[3];
    // A short block ends the transfer, so a file of a whole number of blocks ends with an empty
    // one. Example: 1024 bytes at blksize 512 arrive as 512, 512 and 0 bytes.
    bool bLast = size < device.blockSize;
    SendAck(device, false);
    if (bLast) {
        // No block follows the last ACK.
        device.ackSentAt = 0;
        bool bRightSize = true;
        // The size is checked against expectedContent if given, otherwise against expectedSize
        // when it is not negative; otherwise any size passes.
        if (m_options.expectedContent) {
            bRightSize = device.bytes == m_options.expectedContent->size();
        } else if (m_options.expectedSize >= 0) {
            bRightSize = device.bytes == static_cast<uint64_t>(m_options.expectedSize);
        }
        Finish(index,
               bRightSize && !device.bContentDiffers ? EFetchOutcome::Complete
                                                     : EFetchOutcome::WrongContent,
               now);
        return;
    }
    ++device.expectedBlock;
    // The resend budget starts again for each new block.
    device.ackResends = 0;
    SetDeadline(device, now + m_retry);
}

void CCrowd::Handle(int index, const uint8_t* packet, std::size_t length, const sockaddr_in& from,
                    int64_t arrivedAt, Clock::time_point now) {
    CDevice& device = m_devices[static_cast<std::size_t>(index)];
    // Packets from any other host and packets too short to hold an opcode and a field are dropped.
    if (ntohl(from.sin_addr.s_addr) != m_serverAddress || length < 4) {
        return;
    }
    uint16_t opcode = Read16(packet);
    uint16_t port = ntohs(from.sin_port);
    if (device.phase == EPhase::Transferring && port != device.transferPort) {
        // Another transfer towards us, opened by a request sent again: it is
        // told to stop, as RFC 1350 says.
        if (opcode != kOpError) {
            // Opcode 5 with error code 5. sizeof includes the literal's final zero, which ends the
            // message field.
            static const char kUnknownTid[] = "\0\5\0\5Unknown transfer ID";
            sendto(device.sock, kUnknownTid, sizeof kUnknownTid, 0,
                   reinterpret_cast<const sockaddr*>(&from), sizeof from);
            ++m_result.foreignPackets;
        }
        return;
    }
    if (opcode == kOpError) {
        uint16_t code = Read16(packet + 2);
        std::string text(reinterpret_cast<const char*>(packet) + 4, length - 4);
        // Cuts the text at its first zero byte, which drops the message's terminator and anything
        // after it.
        text = text.c_str();
        // Busy only if the code is 0 and the message starts with "Server busy"; any other error is
        // OtherError.
        bool bBusy = code == 0 && text.rfind("Server busy", 0) == 0;
        Finish(index, bBusy ? EFetchOutcome::Busy : EFetchOutcome::OtherError, now, code,
               std::move(text));
        return;
    }
    if (device.phase == EPhase::Requesting) {
        // While requesting, only DATA block 1 or an OACK opens the transfer, and the answering
        // port becomes transferPort. Anything else is ignored.
        bool bFirstData = opcode == kOpData && Read16(packet + 2) == 1;
        if (!bFirstData && opcode != kOpOack) {
            return;
        }
        device.phase = EPhase::Transferring;
        device.transferPort = port;
        device.record.firstAnswerMs = Milliseconds(now - device.start);
        if (opcode == kOpOack) {
            TakeOptionAck(device, packet, length);
            // This sets ackSentAt, so the first wait runs from ACK 0 to DATA 1. Without an OACK,
            // ackSentAt is still 0 at DATA 1, and the first wait is measured at block 2.
            SendAck(device, false);  // ACK 0
            SetDeadline(device, now + m_retry);
            return;
        }
    }
    if (opcode == kOpData) {
        TakeData(index, packet, length, arrivedAt, now);
    } else if (opcode == kOpOack && device.expectedBlock == 1) {
        ++m_result.duplicateData;
        if (m_options.bAckDuplicates) {
            SendAck(device, true);
        }
    }
}

void CCrowd::Drain(int index) {
    int sock = m_devices[static_cast<std::size_t>(index)].sock;
    // Reads until recvmsg fails, which for this non-blocking socket includes an empty queue, or
    // until Handle has finished the device. The stored descriptor is compared with the local copy,
    // so a socket closed by Finish is not read again.
    while (sock >= 0 && m_devices[static_cast<std::size_t>(index)].sock == sock) {
        sockaddr_in from{};
        iovec buffer{m_packet, sizeof m_packet};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &buffer;
        message.msg_iovlen = 1;
        message.msg_control = m_control;
        message.msg_controllen = sizeof m_control;
        ssize_t got = recvmsg(sock, &message, 0);
        if (got < 0) {
            return;
        }
        int64_t arrivedAt = 0;
        for (cmsghdr* control = CMSG_FIRSTHDR(&message); control;
             control = CMSG_NXTHDR(&message, control)) {
            // The kernel stamp is on CLOCK_REALTIME, the same clock as ackSentAt; without one, the
            // current wall time is used below.
            if (control->cmsg_level == SOL_SOCKET && control->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(control), sizeof stamp);
                arrivedAt = static_cast<int64_t>(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
            }
        }
        if (arrivedAt == 0) {
            arrivedAt = WallNanoseconds();
        }
        // A fresh steady time per packet, used for deadlines and first-answer times.
        Handle(index, m_packet, static_cast<std::size_t>(got), from, arrivedAt, Clock::now());
    }
}

void CCrowd::CheckDeadlines(Clock::time_point now) {
    // Rebuilt from scratch: each future deadline and each deadline reset by a resend below lowers
    // it again.
    m_nextCheck = Clock::time_point::max();
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        CDevice& device = m_devices[i];
        if (device.phase == EPhase::Done) {
            continue;
        }
        if (device.deadline > now) {
            m_nextCheck = std::min(m_nextCheck, device.deadline);
            continue;
        }
        // Example: with requests = 3 and a 1000 ms request retry, requests go out at 0, 1 and 2 s,
        // and the device is Silent at 3 s.
        if (device.phase == EPhase::Requesting) {
            if (device.requestsSent < m_options.requests) {
                SendRequest(device, now);
            } else {
                Finish(static_cast<int>(i), EFetchOutcome::Silent, now);
            }
        } else if (device.ackResends < m_options.ackResends) {
            ++device.ackResends;
            SendAck(device, true);
            SetDeadline(device, now + m_retry);
        } else {
            Finish(static_cast<int>(i), EFetchOutcome::Stalled, now);
        }
    }
}

CResult CCrowd::Run() {
    uint32_t first = 0;
    if (!ParseAddress(m_options.firstAddress, &first) ||
        !ParseAddress(m_options.serverAddress, &m_serverAddress)) {
        m_result.setupError = "bad address";
        return m_result;
    }
    // Bad input returns a setup error before any socket is opened.
    if (m_options.devices < 1 || m_options.requests < 1 || m_options.ackResends < 0) {
        m_result.setupError = "devices and requests must be at least 1, ACK resends at least 0";
        return m_result;
    }
    m_server = SocketAddress(m_serverAddress, m_options.serverPort);
    m_request = MakeReadRequest(m_options.file, m_options.requestOptions);
    // A retry below 1 ms is raised to 1 ms.
    m_retry = std::chrono::milliseconds(std::max(m_options.retryMs, 1));
    m_requestRetry = m_options.requestRetryMs > 0
                         ? std::chrono::milliseconds(m_options.requestRetryMs)
                         : m_retry;
    // Room for descriptors is made before the epoll instance and the device sockets are created.
    MakeRoomForDescriptors(static_cast<std::size_t>(m_options.devices));
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_devices.resize(static_cast<std::size_t>(m_options.devices));
    std::vector<uint32_t> addresses = AddressSequence(first, m_options.devices);
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        m_devices[i].address = addresses[i];
    }

    double cpuAtStart = ThreadCpuSeconds();
    m_start = Clock::now();
    m_wallStart = WallNanoseconds();
    m_lastEnd = m_start;
    m_nextCheck = Clock::time_point::max();
    // Devices are started one after another, each with its own start time, so their deadlines are
    // staggered. The first failure aborts the whole run.
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        if (!Start(static_cast<int>(i), Clock::now())) {
            m_result.setupError = m_error;
            return m_result;
        }
        ++m_active;
    }

    // Up to 512 ready sockets are handled per wait; others are reported again by the next wait.
    std::vector<epoll_event> events(512);
    while (m_active > 0) {
        Clock::time_point now = Clock::now();
        int timeoutMs = 0;
        if (m_nextCheck > now) {
            // Waits until the next deadline, rounded up: 2.3 ms becomes 3. The wait is capped at
            // 1e6 ms, and it is 0 when the deadline has passed.
            timeoutMs = static_cast<int>(std::ceil(std::min(Milliseconds(m_nextCheck - now), 1e6)));
        }
        int ready = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), timeoutMs);
        // An interrupted wait just loops again.
        if (ready < 0 && errno != EINTR) {
            m_result.setupError = std::string("epoll_wait: ") + std::strerror(errno);
            break;
        }
        for (int i = 0; i < ready; ++i) {
            Drain(static_cast<int>(events[static_cast<std::size_t>(i)].data.u32));
        }
        // Fresh time after draining, since handling packets can take long enough for deadlines to
        // pass.
        now = Clock::now();
        if (now >= m_nextCheck) {
            CheckDeadlines(now);
        }
    }
    // The run's duration, from the start to the moment the last device finished.
    m_result.seconds = Milliseconds(m_lastEnd - m_start) / 1000;
    m_result.cpuSeconds = ThreadCpuSeconds() - cpuAtStart;

    std::vector<double> answers;
    std::vector<double> waits;
    std::vector<double> firstWaits;
    for (const CDevice& device : m_devices) {
        m_result.devices.push_back(device.record);
        // Negative values are left out of the statistics.
        if (device.record.firstAnswerMs >= 0) {
            answers.push_back(device.record.firstAnswerMs);
        }
        if (device.record.longestWaitMs >= 0) {
            waits.push_back(device.record.longestWaitMs);
            // The bool adds 1 for each device whose longest wait reached 50 ms.
            m_result.waitedOver50Ms += device.record.longestWaitMs >= 50;
            if (device.record.longestWaitMs >= 1000) {
                double start = device.record.longestWaitStartS;
                // The first wait over 1 s sets both bounds; later ones widen them.
                if (m_result.waitedOver1s == 0 || start < m_result.longWaitsFirstStartS) {
                    m_result.longWaitsFirstStartS = start;
                }
                if (m_result.waitedOver1s == 0 || start > m_result.longWaitsLastStartS) {
                    m_result.longWaitsLastStartS = start;
                }
                ++m_result.waitedOver1s;
            }
        }
        if (device.record.firstWaitMs >= 0) {
            firstWaits.push_back(device.record.firstWaitMs);
        }
    }
    // Rank expects sorted input.
    std::sort(answers.begin(), answers.end());
    std::sort(waits.begin(), waits.end());
    std::sort(firstWaits.begin(), firstWaits.end());
    m_result.firstWaitMedianMs = Rank(firstWaits, 0.5);
    m_result.firstWaitP99Ms = Rank(firstWaits, 0.99);
    m_result.firstWaitMaxMs = firstWaits.empty() ? 0 : firstWaits.back();
    m_result.firstAnswerMedianMs = Rank(answers, 0.5);
    m_result.firstAnswerP99Ms = Rank(answers, 0.99);
    m_result.firstAnswerMaxMs = answers.empty() ? 0 : answers.back();
    m_result.waitingDevices = static_cast<int>(waits.size());
    m_result.longestWaitMedianMs = Rank(waits, 0.5);
    m_result.longestWaitP99Ms = Rank(waits, 0.99);
    m_result.longestWaitMaxMs = waits.empty() ? 0 : waits.back();
    return m_result;
}

}  // namespace

CResult Run(const COptions& options) {
    // The crowd holds a 64 KiB receive buffer: on the heap, not the stack.
    auto crowd = std::make_unique<CCrowd>(options);
    return crowd->Run();
}

}  // namespace lockstep
