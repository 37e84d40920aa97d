// What the benchmark's round-trip clients (tftp_rtt_client,
// tftp_put_rtt_client) share: the wait that stands for a network's round
// trip, and the pieces of a request and an OACK.
#pragma once

#include <strings.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Waits `microseconds` on the monotonic clock, to the deadline, however often
// the sleep is cut short.
inline void WaitRoundTrip(long microseconds) {
    if (microseconds <= 0) {
        return;
    }
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += microseconds * 1000;
    until.tv_sec += until.tv_nsec / 1000000000;
    until.tv_nsec %= 1000000000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
}

inline void PutString(std::vector<uint8_t>* bytes, const std::string& text) {
    bytes->insert(bytes->end(), text.begin(), text.end());
    bytes->push_back(0);
}

// The value of option `name` in an OACK of `length` bytes, or 0.
inline unsigned long OackValue(const uint8_t* oack, std::size_t length, const char* name) {
    const char* cursor = reinterpret_cast<const char*>(oack) + 2;
    const char* end = reinterpret_cast<const char*>(oack) + length;
    while (cursor < end) {
        const char* value = cursor + strnlen(cursor, static_cast<std::size_t>(end - cursor)) + 1;
        if (value >= end) {
            break;
        }
        if (strcasecmp(cursor, name) == 0) {
            return std::strtoul(value, nullptr, 10);
        }
        cursor = value + strnlen(value, static_cast<std::size_t>(end - value)) + 1;
    }
    return 0;
}
