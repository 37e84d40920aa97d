/*
 * Turns a transfer row into what the transfers table shows and sorts by: column headings, state
 * and direction texts as resource ids, rates, times and percentages as text that does not depend
 * on the locale, and per-column sort keys that are either text or a number. Device keys are
 * fixed-width hexadecimal, so that comparing them as text orders them by address family, address
 * and port.
 */
#include "app/transfer_texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "lang/resource_ids.h"

namespace {

// Indexed by column number, so its order is the order of the columns.
constexpr UINT kHeadingIds[CTransferColumns::kColumnCount] = {
    IDS_TRANSFERS_COL_DEVICE,    IDS_TRANSFERS_COL_FILE,     IDS_TRANSFERS_COL_DIRECTION,
    IDS_TRANSFERS_COL_BYTES,     IDS_TRANSFERS_COL_PROGRESS, IDS_TRANSFERS_COL_SPEED,
    IDS_TRANSFERS_COL_TIME_LEFT, IDS_TRANSFERS_COL_STATE,
};

// `value` with one decimal, a point whatever the locale, and `unit`.
std::string OneDecimal(double value, const char* unit) {
    char digits[64];
    // The fixed format with one decimal rounds, so 2.06 gives 2.1.
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1);
    return std::string(digits, result.ptr) + unit;
}

std::string HexOf(const void* bytes, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Two lowercase digits per byte, high half first: a byte of 0x1f gives 1f.
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<const unsigned char*>(bytes)[i];
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

CTransferSortKey TextKey(std::string text) {
    CTransferSortKey key;
    key.m_bText = true;
    key.m_text = std::move(text);
    return key;
}

CTransferSortKey NumberKey(double number) {
    CTransferSortKey key;
    key.m_number = number;
    return key;
}

}  // namespace

UINT TransferHeadingId(int column) {
    return column >= 0 && column < CTransferColumns::kColumnCount ? kHeadingIds[column] : 0;
}

std::string DeviceText(const sockaddr_storage& peer) {
    char szAddress[kAddressPortTextSize];
    FormatAddressAndPort(peer, szAddress);
    return szAddress;
}

// The bytes of the family's rank, the address and the port, all in network
// order, as hexadecimal digits of one width.
std::string DeviceSortKey(const sockaddr_storage& peer) {
    if (IsIpv6(peer)) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(peer);
        return "01" + HexOf(&six.sin6_addr, sizeof six.sin6_addr) +
               HexOf(&six.sin6_port, sizeof six.sin6_port);
    }
    const auto& four = reinterpret_cast<const sockaddr_in&>(peer);
    return "00" + HexOf(&four.sin_addr, sizeof four.sin_addr) +
           HexOf(&four.sin_port, sizeof four.sin_port);
}

std::string RateText(double bytesPerSecond) {
    if (bytesPerSecond < 0) {
        return {};
    }
    if (bytesPerSecond < 1000) {
        return std::to_string(std::lround(bytesPerSecond)) + " B/s";
    }
    if (bytesPerSecond < 1000 * 1000) {
        // Units step by 1000: 1500 gives 1.5 kB/s and 2,500,000 gives 2.5 MB/s.
        return OneDecimal(bytesPerSecond / 1000, " kB/s");
    }
    return OneDecimal(bytesPerSecond / 1e6, " MB/s");
}

std::string TimeText(double seconds) {
    if (seconds < 0) {
        return {};
    }
    // Rounded to whole seconds first: 3725 gives 1:02:05 and 65 gives 1:05.
    const long long whole = std::llround(seconds);
    const long long hours = whole / 3600;
    const long long minutes = whole / 60 % 60;
    const long long rest = whole % 60;
    char text[64];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, rest);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", minutes, rest);
    }
    return text;
}

int ProgressPermille(const CTransferRow& row) {
    // Unknown size: full once done, otherwise -1, which the progress column draws as no bar.
    if (row.m_size == kUnknownSize) {
        return row.m_state == ETransferState::Done ? 1000 : -1;
    }
    // Keeps a zero-size file from dividing by zero; it reads 0 until done.
    if (row.m_size == 0) {
        return row.m_state == ETransferState::Done ? 1000 : 0;
    }
    const double share = static_cast<double>(row.m_bytesDone) / static_cast<double>(row.m_size);
    // Capped at 1000 and truncated: 1 of 3 bytes gives 333, 2 of 3 gives 666.
    return static_cast<int>(std::min(share, 1.0) * 1000);
}

std::string ProgressText(int permille) {
    // Truncates as well: 999 shows 99 %, and -1 shows nothing.
    return permille < 0 ? std::string() : std::to_string(permille / 10) + " %";
}

std::string BytesOfText(const std::string& format, const std::string& done,
                        const std::string& size) {
    std::string text = format;
    const std::size_t first = text.find("%s");
    // A format without %s yields the done count alone.
    if (first == std::string::npos) {
        return done;
    }
    text.replace(first, 2, done);
    // The second search starts after the inserted count, so a %s inside it stays; %s of %s with
    // 1,024 and 2,048 gives 1,024 of 2,048.
    const std::size_t second = text.find("%s", first + done.size());
    if (second != std::string::npos) {
        text.replace(second, 2, size);
    }
    return text;
}

UINT DirectionTextId(ETransferDirection direction) {
    // Every direction other than ToDevice reads as from the device.
    return direction == ETransferDirection::ToDevice ? IDS_TRANSFERS_TO_DEVICE
                                                     : IDS_TRANSFERS_FROM_DEVICE;
}

UINT StateTextId(ETransferState state) {
    switch (state) {
        case ETransferState::AwaitingAnswer:
            return IDS_TRANSFER_AWAITING;
        case ETransferState::Sending:
            return IDS_TRANSFER_SENDING;
        case ETransferState::Resending:
            return IDS_TRANSFER_RESENDING;
        case ETransferState::Receiving:
            return IDS_TRANSFER_RECEIVING;
        case ETransferState::Finishing:
            return IDS_TRANSFER_FINISHING;
        case ETransferState::Done:
            return IDS_TRANSFER_DONE_STATE;
        case ETransferState::TimedOut:
            return IDS_TRANSFER_TIMED_OUT;
        case ETransferState::PeerError:
            return IDS_TRANSFER_PEER_ERROR;
        // CutShort, and any value outside the listed ones, gets the cut-short text.
        case ETransferState::CutShort:
            break;
    }
    return IDS_TRANSFER_CUT_SHORT;
}

bool IsFailedState(ETransferState state) {
    return IsEndState(state) && state != ETransferState::Done;
}

CTransferSortKey TransferSortKey(const CTransferRow& row, int column) {
    switch (column) {
        case CTransferColumns::kDevice:
            return TextKey(DeviceSortKey(row.m_peer));
        case CTransferColumns::kFile:
            return TextKey(row.Name());
        case CTransferColumns::kDirection:
            // Direction and state sort by their enum values, not by the shown texts.
            return NumberKey(static_cast<int>(row.m_direction));
        case CTransferColumns::kBytes:
            return NumberKey(static_cast<double>(row.m_bytesDone));
        case CTransferColumns::kProgress:
            // Rows of unknown size sort at -1, below those at 0, unless done.
            return NumberKey(ProgressPermille(row));
        case CTransferColumns::kSpeed:
            return NumberKey(row.m_bytesPerSecond);
        case CTransferColumns::kTimeLeft:
            return NumberKey(row.m_secondsLeft);
        case CTransferColumns::kState:
            return NumberKey(static_cast<int>(row.m_state));
        default:
            return {};
    }
}
