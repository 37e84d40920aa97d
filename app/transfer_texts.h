// What the transfers pane shows in each column of a row, and what it sorts
// by: plain functions of a sampler's row, the same whichever window system
// draws the pane.
#pragma once

#include <string>

#include "app/framework/afx.h"
#include "tftp/transfer_sampler.h"

// The pane's columns, left to right.
struct CTransferColumns {
    enum EColumn {
        kDevice,
        kFile,
        kDirection,
        kBytes,
        kProgress,
        kSpeed,
        kTimeLeft,
        kState,
        kColumnCount,
    };
};

// The string of column `column`'s heading.
UINT TransferHeadingId(int column);

// The requester as "address:port" ("[address]:port" for IPv6).
std::string DeviceText(const sockaddr_storage& peer);
// IPv4 requesters before IPv6 ones, each in the order of their addresses
// and then ports, as text that sorts so.
std::string DeviceSortKey(const sockaddr_storage& peer);
// "850 B/s", "12.5 kB/s", "3.2 MB/s"; "" while the speed is unknown (< 0).
std::string RateText(double bytesPerSecond);
// "m:ss", or "h:mm:ss" from an hour on; "" when unknown (< 0).
std::string TimeText(double seconds);
// The share done in thousandths, -1 when the size is not known.
int ProgressPermille(const CTransferRow& row);
// "42 %"; "" for -1.
std::string ProgressText(int permille);
// The library's "%s of %s" with `done` and `size` filled in, in that order;
// `done` alone when the format has no "%s".
std::string BytesOfText(const std::string& format, const std::string& done,
                        const std::string& size);
UINT DirectionTextId(ETransferDirection direction);
UINT StateTextId(ETransferState state);
// Ended other than done: timed out, refused by the device, cut short.
bool IsFailedState(ETransferState state);

// What a column sorts by: a text (compared as text) or a number.
struct CTransferSortKey {
    bool m_bText = false;
    std::string m_text;
    double m_number = 0;
};
CTransferSortKey TransferSortKey(const CTransferRow& row, int column);
