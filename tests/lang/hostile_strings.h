// The strings that the hostile test library puts in place of the real ones.
#pragma once

#include <cstdint>

#include "lang/resource_ids.h"

struct HostileString {
    uint32_t id;
    const char* text;
    bool bFits;  // whether the program may use it
};

inline constexpr HostileString kHostileStrings[] = {
    {IDS_REQUEST_TAKEN, "Request from %s via %s on %s", false},  // too many conversions
    {IDS_OPEN_FAILED, "Cannot open %s%n", false},                // writes through an argument
    {IDS_NOTIFY_TYPE8, "%s reports: progress %s", false},        // a text where an int is passed
    {IDS_NOTIFY_TYPE9, "%2$d from %1$s", false},                 // positional arguments
    {IDS_NOTIFY_QUERY, "%999999999s asks", false},               // a width beyond any line
    {IDS_NOTIFY_OTHER, "%s sent %X with %+05d", true},           // fits: type, value as ints
};
