// How many transfers the server keeps at once, from the descriptors the
// process may open: each transfer holds a socket and a file, whether it waits
// for its requester's first answer (pending) or runs on a thread.
#pragma once

#include <algorithm>
#include <chrono>

// Descriptors kept for everything else the process opens (log, libraries,
// the notification port, Qt).
inline constexpr int kReservedDescriptors = 64;
inline constexpr int kMaxPendingTransfers = 8192;
inline constexpr int kMaxPendingPerAddress = 64;
// Running transfers each have a thread; beyond this many, memory for their
// stacks and windows matters more than descriptors.
inline constexpr int kMaxRunningTransfers = 8192;
// A pending transfer keeps its place for at least this long, whatever comes
// after it: ample for a device on the local network to answer its first
// packet, even on a busy machine.
inline constexpr std::chrono::milliseconds kMinPendingAge{50};

// Half the descriptors go to pending transfers, half to running ones.
constexpr int PendingPlaces(int descriptors) {
    return std::clamp((descriptors - kReservedDescriptors) / 4, 1, kMaxPendingTransfers);
}
// One address may hold a quarter of the pending places, at most 64: a device
// (or a forged flood from one address) fills its own share and is refused
// beyond it, while every other device still finds places.
constexpr int PendingShare(int descriptors) {
    return std::clamp(PendingPlaces(descriptors) / 4, 1, kMaxPendingPerAddress);
}
constexpr int RunningCapacity(int descriptors) {
    return std::clamp((descriptors - kReservedDescriptors - 2 * PendingPlaces(descriptors)) / 2, 1,
                      kMaxRunningTransfers);
}
// Uploads hold a place from their request to their end, pending or
// running, and may take at most a quarter of the running places: a crowd of
// devices saving their backups never keeps the others from their firmware.
constexpr int UploadPlaces(int descriptors) {
    return std::max(1, RunningCapacity(descriptors) / 4);
}
