/*
 * Turns socket addresses into fixed-size keys and back, hashes those keys, and writes addresses as
 * text. PeerKeyOf copies an IPv6 address's 16 bytes into two 64-bit halves in memory order, and
 * AddressOfKey copies them back the same way, so a key gives back the very same bytes. An IPv4
 * address sits in m_low. CPeerKeyHash feeds the halves, then the packed port, family and scope,
 * through Mix in turn, starting from a per-process seed.
 */
#include "platform/net_address.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace {

// Drawn once at start-up from two draws of the random device, so bucket positions differ from one
// run to the next.
const uint64_t g_hashSeed = [] {
    std::random_device source;
    return (static_cast<uint64_t>(source()) << 32) ^ source();
}();

// The finaliser of MurmurHash3: every input bit moves every output bit.
uint64_t Mix(uint64_t value) {
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    value ^= value >> 33;
    return value;
}

// memcpy reads the eight bytes from an address that need not be aligned for uint64_t.
uint64_t Load64(const unsigned char* bytes) {
    uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

// For a family other than IPv4 or IPv6, only m_family is set and every other field stays zero.
CPeerKey PeerKeyOf(const sockaddr_storage& address) {
    CPeerKey key;
    key.m_family = address.ss_family;
    if (address.ss_family == AF_INET6) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(address);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&six.sin6_addr);
        key.m_high = Load64(bytes);
        key.m_low = Load64(bytes + 8);
        key.m_port = six.sin6_port;
        key.m_scope = six.sin6_scope_id;
    } else if (address.ss_family == AF_INET) {
        const auto& four = reinterpret_cast<const sockaddr_in&>(address);
        key.m_low = four.sin_addr.s_addr;
        key.m_port = four.sin_port;
    }
    return key;
}

sockaddr_storage AddressOfKey(const CPeerKey& key) {
    sockaddr_storage address{};
    if (key.m_family == AF_INET6) {
        auto& six = reinterpret_cast<sockaddr_in6&>(address);
        six.sin6_family = AF_INET6;
        auto* bytes = reinterpret_cast<unsigned char*>(&six.sin6_addr);
        std::memcpy(bytes, &key.m_high, sizeof key.m_high);
        std::memcpy(bytes + 8, &key.m_low, sizeof key.m_low);
        six.sin6_port = key.m_port;
        six.sin6_scope_id = key.m_scope;
    } else if (key.m_family == AF_INET) {
        auto& four = reinterpret_cast<sockaddr_in&>(address);
        four.sin_family = AF_INET;
        // Keys made by either PeerKeyOf hold at most 32 bits here, so the cast loses nothing.
        four.sin_addr.s_addr = static_cast<uint32_t>(key.m_low);
        four.sin_port = key.m_port;
    }
    return address;
}

std::size_t CPeerKeyHash::operator()(const CPeerKey& key) const {
    uint64_t hash = Mix(key.m_low ^ g_hashSeed);
    hash = Mix(hash ^ key.m_high);
    // The three fields fill separate bits (port 0 to 15, family 16 to 31, scope 32 to 63), so no
    // two combinations pack to the same value.
    hash = Mix(hash ^ ((static_cast<uint64_t>(key.m_scope) << 32) |
                       (static_cast<uint64_t>(key.m_family) << 16) | key.m_port));
    return static_cast<std::size_t>(hash);
}

bool IsIpv4Mapped(const sockaddr_storage& address) {
    if (address.ss_family != AF_INET6) {
        return false;
    }
    static const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    const auto& six = reinterpret_cast<const sockaddr_in6&>(address);
    // Only the first 12 bytes are compared; the last four hold the IPv4 address and may be
    // anything.
    return std::memcmp(&six.sin6_addr, kMappedPrefix, sizeof kMappedPrefix) == 0;
}

void FormatAddressAndPort(const sockaddr_storage& address, char (&text)[kAddressPortTextSize]) {
    char szAddress[kAddressTextSize];
    FormatAddress(address, szAddress);
    if (address.ss_family == AF_INET6) {
        // `text` is a reference to an array, so sizeof gives the array's full size; the brackets
        // keep the port's colon apart from the colons of the IPv6 address.
        std::snprintf(text, sizeof text, "[%s]:%u", szAddress,
                      ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port));
    } else {
        std::snprintf(text, sizeof text, "%s:%u", szAddress,
                      ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port));
    }
}
