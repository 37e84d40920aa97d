#include "tests/notify/notify_peer.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "lang/lang_resources.h"

namespace {

// Writes `word` least significant byte first at `offset`, so bytes[offset] through bytes[offset +
// 3] must already exist.
void PutLe32(Bytes* bytes, std::size_t offset, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        (*bytes)[offset + static_cast<std::size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
    }
}

// The lambda runs only on the first call, since a static local is initialised once. A null result
// is cached as well, so a missing library or entry point is not retried. The handle is never
// closed, so the returned table stays valid.
const LangResources* Library() {
    static const LangResources* resources = [] {
        void* handle = dlopen(LANFEED_BIN_DIR "/vizize_ze.dll", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            return static_cast<const LangResources*>(nullptr);
        }
        auto entry = reinterpret_cast<LangResourcesFn>(dlsym(handle, kLangResourcesSymbol));
        return entry ? entry() : nullptr;
    }();
    return resources;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// The format text comes from the library at run time, which is why the format warnings are
// silenced. The argument types must match the directives in that string. Output longer than 1023
// characters is cut by snprintf.
template <typename... Args>
std::optional<std::string> Format(uint32_t id, Args... args) {
    std::optional<std::string> format = LibraryString(id);
    if (!format) {
        return std::nullopt;
    }
    char text[1024];
    std::snprintf(text, sizeof text, format->c_str(), args...);
    return std::string(text);
}
#pragma GCC diagnostic pop

}  // namespace

Bytes MakeNotifyPacket(uint32_t type, uint32_t value, uint32_t magic) {
    // The fill value 0xA5 leaves bytes 12 to 19 as non-zero reserved bytes. A server that reads
    // them would be caught by this.
    Bytes bytes(20, 0xA5);
    PutLe32(&bytes, 0, magic);
    PutLe32(&bytes, 4, type);
    PutLe32(&bytes, 8, value);
    return bytes;
}

// The zero-initialised port makes the system pick a free port, and the socket is reachable only on
// loopback.
CNotifyPeer::CNotifyPeer() {
    m_sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

CNotifyPeer::~CNotifyPeer() {
    close(m_sock);
}

bool CNotifyPeer::Send(const Bytes& datagram, uint16_t port) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    return sendto(m_sock, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(datagram.size());
}

// poll gives the wait its deadline. It returns false on time-out or error. After that, recvfrom
// with MSG_DONTWAIT cannot block. A datagram longer than 2048 bytes is cut to 2048.
bool CNotifyPeer::Receive(Bytes* datagram, uint16_t* fromPort, int timeoutMs) const {
    pollfd readable{m_sock, POLLIN, 0};
    if (poll(&readable, 1, timeoutMs) != 1) {
        return false;
    }
    uint8_t buffer[2048];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t length = recvfrom(m_sock, buffer, sizeof buffer, MSG_DONTWAIT,
                              reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (length < 0) {
        return false;
    }
    datagram->assign(buffer, buffer + length);
    if (fromPort) {
        *fromPort = ntohs(from.sin_port);
    }
    return true;
}

// A zero timeout makes poll report only what is already queued.
bool CNotifyPeer::HasPending() const {
    pollfd readable{m_sock, POLLIN, 0};
    return poll(&readable, 1, 0) == 1;
}

// Any 20-byte answer counts, present or absent: only its arrival matters, not its content.
bool WaitUntilHandled(const CNotifyPeer& probe) {
    if (!probe.Send(MakeNotifyPacket(0, 0))) {
        return false;
    }
    Bytes answer;
    return probe.Receive(&answer, nullptr, 5000) && answer.size() == 20;
}

std::optional<std::string> LibraryString(uint32_t id) {
    const LangResources* resources = Library();
    if (!resources) {
        return std::nullopt;
    }
    // The first entry with a matching id and non-null text wins.
    for (uint32_t i = 0; i < resources->stringCount; ++i) {
        if (resources->strings[i].id == id && resources->strings[i].text) {
            return std::string(resources->strings[i].text);
        }
    }
    return std::nullopt;
}

std::optional<std::string> ExpectedText(uint32_t id) {
    return Format(id);
}

std::optional<std::string> ExpectedText(uint32_t id, const char* peer) {
    return Format(id, peer);
}

std::optional<std::string> ExpectedText(uint32_t id, const char* peer, int32_t value) {
    return Format(id, peer, value);
}

std::optional<std::string> ExpectedText(uint32_t id, const char* peer, uint32_t type,
                                        int32_t value) {
    return Format(id, peer, type, value);
}

std::optional<std::string> ExpectedText(uint32_t id, int error) {
    return Format(id, error);
}

// Splits the text on CR LF and keeps a last line that has no CR LF. A final CR LF adds no empty
// message, because start then equals the size. A line of 30 characters yields its last 8, while a
// line shorter than 22 characters is kept whole.
std::vector<std::string> LogMessages(const std::string& logText) {
    std::vector<std::string> messages;
    std::size_t start = 0;
    while (start < logText.size()) {
        std::size_t end = logText.find("\r\n", start);
        if (end == std::string::npos) {
            end = logText.size();
        }
        std::string line = logText.substr(start, end - start);
        messages.push_back(line.size() >= 22 ? line.substr(22) : line);
        start = end + 2;
    }
    return messages;
}
