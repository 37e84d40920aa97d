#include "tests/tftp/tftp_peer.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "lang/lang_resources.h"

namespace {

void PutBigEndian16(Bytes* bytes, uint16_t value) {
    bytes->push_back(static_cast<uint8_t>(value >> 8));
    bytes->push_back(static_cast<uint8_t>(value & 0xFF));
}

const LangResources* Library() {
    static const LangResources* resources = [] {
        std::string path = std::string(LANFEED_BIN_DIR) + "/vizize_ze.dll";
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            return static_cast<const LangResources*>(nullptr);
        }
        using Entry = const LangResources* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(library, kLangResourcesSymbol));
        return entry ? entry() : nullptr;
    }();
    return resources;
}

std::optional<std::string> LibraryString(uint32_t id) {
    const LangResources* resources = Library();
    if (!resources) {
        return std::nullopt;
    }
    for (uint32_t i = 0; i < resources->stringCount; ++i) {
        if (resources->strings[i].id == id && resources->strings[i].text) {
            return std::string(resources->strings[i].text);
        }
    }
    return std::nullopt;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
template <typename... Args>
std::optional<std::string> Format(uint32_t id, Args... args) {
    std::optional<std::string> format = LibraryString(id);
    if (!format) {
        return std::nullopt;
    }
    char line[1024];
    std::snprintf(line, sizeof line, format->c_str(), args...);
    return std::string(line);
}
#pragma GCC diagnostic pop

}  // namespace

Bytes MakeRequest(uint16_t opcode, const std::string& name, const std::string& mode) {
    Bytes packet;
    PutBigEndian16(&packet, opcode);
    packet.insert(packet.end(), name.begin(), name.end());
    packet.push_back(0);
    packet.insert(packet.end(), mode.begin(), mode.end());
    packet.push_back(0);
    return packet;
}

Bytes MakeAck(uint16_t block) {
    Bytes packet;
    PutBigEndian16(&packet, 4);
    PutBigEndian16(&packet, block);
    return packet;
}

Bytes MakeData(uint16_t block, const std::string& payload) {
    Bytes packet;
    PutBigEndian16(&packet, 3);
    PutBigEndian16(&packet, block);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

Bytes MakeError(uint16_t code, const std::string& text) {
    Bytes packet;
    PutBigEndian16(&packet, 5);
    PutBigEndian16(&packet, code);
    packet.insert(packet.end(), text.begin(), text.end());
    packet.push_back(0);
    return packet;
}

std::string MakeContent(std::size_t size, uint32_t seed) {
    std::string content(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : content) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return content;
}

CTftpPeer::CTftpPeer() {
    m_sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(m_sock, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
}

CTftpPeer::~CTftpPeer() {
    close(m_sock);
}

bool CTftpPeer::Send(const Bytes& datagram, uint16_t port) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    return sendto(m_sock, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(datagram.size());
}

bool CTftpPeer::Receive(Bytes* datagram, uint16_t* fromPort, int timeoutMs) const {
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

bool CTftpPeer::Silent(int ms) const {
    pollfd readable{m_sock, POLLIN, 0};
    return poll(&readable, 1, ms) == 0;
}

bool CTftpServer::Start() {
    return m_program.Start() && WaitForUdpPort(69, 10000);
}

std::vector<std::string> CTftpServer::StopAndReadLog(int* exitCode) {
    int code = m_program.Stop();
    if (exitCode) {
        *exitCode = code;
    }
    return LogMessages(m_program.ReadLog());
}

std::optional<std::string> LogText(uint32_t id) {
    return Format(id);
}
std::optional<std::string> LogText(uint32_t id, const std::string& text) {
    return Format(id, text.c_str());
}
std::optional<std::string> LogText(uint32_t id, int value) {
    return Format(id, value);
}

std::vector<std::string> LogMessages(const std::string& logText) {
    std::vector<std::string> messages;
    std::size_t start = 0;
    while (start < logText.size()) {
        std::size_t end = logText.find("\r\n", start);
        if (end == std::string::npos) {
            end = logText.size();
        }
        std::string line = logText.substr(start, end - start);
        // "[YYYY-MM-DD hh:mm:ss] " is 22 characters.
        messages.push_back(line.size() >= 22 ? line.substr(22) : line);
        start = end + 2;
    }
    return messages;
}

int CountOf(const std::vector<std::string>& messages, const std::optional<std::string>& expected) {
    if (!expected) {
        return -1;
    }
    return static_cast<int>(std::count(messages.begin(), messages.end(), *expected));
}

std::string RunClient(const std::string& command, int* status, int timeoutMs) {
    std::string output;
    int code = RunCommand(command, &output, timeoutMs);
    if (status) {
        *status = code;
    }
    return output;
}
