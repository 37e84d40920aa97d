#include "tftp/tftp_options.h"

#include <strings.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

enum class EOption { BlockSize, TransferSize, Timeout, WindowSize };

struct COptionName {
    EOption m_option;
    const char* m_szName;
};

constexpr COptionName kOptionNames[] = {
    {EOption::BlockSize, "blksize"},
    {EOption::TransferSize, "tsize"},
    {EOption::Timeout, "timeout"},
    {EOption::WindowSize, "windowsize"},
};

// One accepted option: its name as the request spelled it, and the value
// the OACK will carry.
struct CAccepted {
    EOption m_option;
    const char* m_szSpelled;
    const char* m_szCanonical;
    uint64_t m_value;
};

// Reads a decimal number of digits only. Values past the largest any option
// allows saturate, so "99999999999999999999" reads as a very large block size
// (and as a transfer size beyond any upload's bound).
bool ParseDecimal(const char* text, uint64_t* value) {
    constexpr uint64_t kSaturated = uint64_t{1} << 62;
    if (*text == '\0') {
        return false;
    }
    uint64_t result = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
        result = std::min(result * 10 + static_cast<uint64_t>(*text - '0'), kSaturated);
    }
    *value = result;
    return true;
}

const COptionName* FindOption(const char* szName) {
    for (const COptionName& known : kOptionNames) {
        if (strcasecmp(szName, known.m_szName) == 0) {
            return &known;
        }
    }
    return nullptr;
}

// The value this server answers for `option` asked with `asked`, or false
// when it does not accept it.
bool Answer(EOption option, uint64_t asked, int64_t fileSize, EOptionSide side, uint64_t* answer) {
    switch (option) {
        case EOption::BlockSize:
            *answer = std::min<uint64_t>(asked, kMaxBlockSize);
            return asked >= kMinBlockSize;
        case EOption::TransferSize:
            if (side == EOptionSide::Receive) {
                // The size the device announces for its upload, echoed; the
                // caller checks it against the room there is. 0 goes
                // unanswered like an empty file's size.
                *answer = asked;
                return asked > 0;
            }
            // An empty file's size goes unanswered: curl takes "tsize 0" in an
            // OACK for an invalid answer and gives up, while leaving the
            // option out is what every client accepts.
            *answer = static_cast<uint64_t>(fileSize);
            return fileSize > 0;
        case EOption::Timeout:
            *answer = asked;
            return asked >= 1 && asked <= kMaxTimeoutSeconds;
        case EOption::WindowSize:
            // More than the bound is answered with the bound, as for blksize;
            // cut to the window buffer once the block size is known.
            *answer = std::min<uint64_t>(asked, kMaxWindowBlocks);
            return asked >= 1;
    }
    return false;
}

std::size_t AppendString(uint8_t* out, const char* text) {
    std::size_t length = std::strlen(text) + 1;
    std::memcpy(out, text, length);
    return length;
}

}  // namespace

void NegotiateOptions(std::span<const uint8_t> options, int64_t fileSize, CNegotiation* result,
                      EOptionSide side) {
    *result = CNegotiation{};
    CAccepted accepted[std::size(kOptionNames)];
    std::size_t acceptedCount = 0;
    bool seen[std::size(kOptionNames)] = {};

    const uint8_t* cursor = options.data();
    const uint8_t* end = options.data() + options.size();
    while (cursor < end) {
        const auto* nameEnd = static_cast<const uint8_t*>(
            std::memchr(cursor, 0, static_cast<std::size_t>(end - cursor)));
        if (!nameEnd || nameEnd + 1 >= end) {
            break;  // a name without a terminated value: nothing more to read
        }
        const auto* valueEnd = static_cast<const uint8_t*>(
            std::memchr(nameEnd + 1, 0, static_cast<std::size_t>(end - nameEnd - 1)));
        if (!valueEnd) {
            break;
        }
        const char* szName = reinterpret_cast<const char*>(cursor);
        const char* szValue = reinterpret_cast<const char*>(nameEnd + 1);
        cursor = valueEnd + 1;

        const COptionName* known = FindOption(szName);
        if (!known) {
            continue;
        }
        std::size_t index = static_cast<std::size_t>(known - kOptionNames);
        if (seen[index]) {
            continue;  // the first of repeated options counts
        }
        seen[index] = true;
        uint64_t asked = 0;
        uint64_t answer = 0;
        if (ParseDecimal(szValue, &asked) &&
            Answer(known->m_option, asked, fileSize, side, &answer)) {
            accepted[acceptedCount++] = {known->m_option, szName, known->m_szName, answer};
        }
    }
    if (acceptedCount == 0) {
        return;
    }

    CTransferParams& params = result->m_params;
    for (const CAccepted& option : std::span(accepted, acceptedCount)) {
        if (option.m_option == EOption::BlockSize) {
            params.m_blockSize = option.m_value;
        } else if (option.m_option == EOption::Timeout) {
            params.m_replyWaitMs = static_cast<int>(option.m_value) * 1000;
        } else if (option.m_option == EOption::TransferSize && side == EOptionSide::Receive) {
            result->m_declaredSize = static_cast<int64_t>(option.m_value);
        }
    }
    const uint64_t windowLimit =
        std::max<uint64_t>(1, kWindowBufferBytes / (params.m_blockSize + kTftpHeaderSize));
    for (CAccepted& option : std::span(accepted, acceptedCount)) {
        if (option.m_option == EOption::WindowSize) {
            option.m_value = std::min(option.m_value, windowLimit);
            params.m_windowSize = option.m_value;
        }
    }

    // The OACK answers in the request's order and spelling; the log line
    // names the options in lower case.
    uint8_t* packet = result->m_oack;
    packet[0] = 0;
    packet[1] = kOpcodeOack;
    std::size_t length = 2;
    std::size_t textLength = 0;
    for (const CAccepted& option : std::span(accepted, acceptedCount)) {
        char szValue[24];
        std::snprintf(szValue, sizeof szValue, "%" PRIu64, option.m_value);
        length += AppendString(packet + length, option.m_szSpelled);
        length += AppendString(packet + length, szValue);
        int written = std::snprintf(result->m_szAccepted + textLength,
                                    sizeof result->m_szAccepted - textLength, "%s%s %s",
                                    textLength == 0 ? "" : ", ", option.m_szCanonical, szValue);
        textLength = std::min(textLength + static_cast<std::size_t>(std::max(written, 0)),
                              sizeof result->m_szAccepted - 1);
    }
    result->m_oackLength = length;
}
