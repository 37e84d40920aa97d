// Socket addresses as the system's socket interface defines them: IPv4 for
// the notification port, IPv4 or IPv6 for TFTP requesters.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cstddef>
#include <cstdint>

// Room for an IPv6 address's zone as RFC 4007 writes it after the address:
// "%" and an interface name (at most 15 characters) or a zone number (at
// most 10 digits).
inline constexpr int kZoneTextSize = 16;
// Room for an address in its standard text form (dotted IPv4, or IPv6 as
// RFC 5952 writes it, with its zone where it has one), with its terminating
// zero.
inline constexpr int kAddressTextSize = INET6_ADDRSTRLEN + kZoneTextSize;
// Room for an address and its port: "[fe80::5%eth0]:65535" at the longest.
inline constexpr int kAddressPortTextSize = kAddressTextSize + 8;

// Writes the dotted form of `address`'s IPv4 address into `text`.
void FormatAddress(const sockaddr_in& address, char (&text)[kAddressTextSize]);
// Writes `address`'s address in its standard text form into `text`: dotted
// for IPv4, RFC 5952 for IPv6 (lower case, the longest run of zero groups
// as "::"), and after a link-local address its zone as RFC 4007 writes it
// ("fe80::5%eth0"; the zone's number where the system has no name for it).
// Empty for any other family.
void FormatAddress(const sockaddr_storage& address, char (&text)[kAddressTextSize]);
// The address and its port: "192.0.2.7:1234", "[fd00::5]:1234".
void FormatAddressAndPort(const sockaddr_storage& address, char (&text)[kAddressPortTextSize]);

// The system's length of `address` for its family (0 for an unknown one).
inline int AddressLength(const sockaddr_storage& address) {
    return address.ss_family == AF_INET    ? static_cast<int>(sizeof(sockaddr_in))
           : address.ss_family == AF_INET6 ? static_cast<int>(sizeof(sockaddr_in6))
                                           : 0;
}

inline bool IsIpv6(const sockaddr_storage& address) {
    return address.ss_family == AF_INET6;
}

// An IPv6 address that stands for an IPv4 one (::ffff:a.b.c.d): never a
// requester of the IPv6 port, whose socket takes IPv6 only, however a forged
// datagram names its sender.
bool IsIpv4Mapped(const sockaddr_storage& address);

// `address` as a sockaddr_storage: the IPv4 form callers of the IPv4-only
// interfaces hold.
inline sockaddr_storage StorageOf(const sockaddr_in& address) {
    sockaddr_storage storage{};
    static_assert(sizeof address <= sizeof storage);
    *reinterpret_cast<sockaddr_in*>(&storage) = address;
    return storage;
}

// A requester, or an address, compared whole: the family, the whole 128-bit
// IPv6 address (an IPv4 address in m_low), its zone and the UDP port. No two
// different requesters ever share a key, whatever a forger chooses; the same
// link-local address on two links is two devices.
struct CPeerKey {
    uint64_t m_high = 0;  // the IPv6 address's first 64 bits: its /64 prefix
    uint64_t m_low = 0;   // its last 64 bits, or the IPv4 address
    uint16_t m_port = 0;  // network order; 0 in an address's key
    uint16_t m_family = 0;
    // The IPv6 zone the system received it in (sin6_scope_id: the interface
    // of a link-local address), 0 for every other address.
    uint32_t m_scope = 0;

    bool operator==(const CPeerKey&) const = default;
    bool IsIpv6() const { return m_family == AF_INET6; }
    // The same address, without the port.
    CPeerKey Address() const { return {m_high, m_low, 0, m_family, m_scope}; }
};

// The key of `address` and its port.
CPeerKey PeerKeyOf(const sockaddr_storage& address);
// The address and port a key was made from (all zero for an unknown family).
sockaddr_storage AddressOfKey(const CPeerKey& key);
// The key of an IPv4 address and port, both in network order.
inline CPeerKey PeerKeyOf(uint32_t address, uint16_t port) {
    return {0, address, port, AF_INET};
}

// Spreads keys over a hash table's buckets. Seeded per process, so that
// where keys collide in the table (never as keys) cannot be worked out in
// advance; a collision costs only time.
struct CPeerKeyHash {
    std::size_t operator()(const CPeerKey& key) const;
};
