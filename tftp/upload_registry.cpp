#include "tftp/upload_registry.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "lang/resource_ids.h"
#include "platform/udp_socket.h"
#include "tftp/upload_log.h"

namespace {

using CClock = std::chrono::steady_clock;

// How often a stop breaks off the waits again: on Windows only a wait under
// way ends, and a thread may begin one just after.
constexpr auto kInterruptEvery = std::chrono::milliseconds(50);

struct CEntry {
    CUploadFile* m_pUpload;
    const CPreparedRead* m_pPrepared;
    SocketHandle m_sock;
    bool m_bThread;  // a transfer thread holds it, receiving on m_sock
};

// Never destroyed: transfer threads are not waited for beyond the stop's
// bound, and one may still report its upload closed while the process runs
// its static destructors.
std::mutex& g_lock = *new std::mutex;
std::condition_variable& g_left = *new std::condition_variable;
std::vector<CEntry>& g_entries = *new std::vector<CEntry>;
std::atomic<bool> g_bStopping{false};

std::vector<CEntry>::iterator Find(CUploadFile* upload) {
    return std::find_if(g_entries.begin(), g_entries.end(),
                        [upload](const CEntry& entry) { return entry.m_pUpload == upload; });
}

int ThreadsHolding() {
    return static_cast<int>(std::count_if(g_entries.begin(), g_entries.end(),
                                          [](const CEntry& entry) { return entry.m_bThread; }));
}

// The upload's file has closed. One the listener still held when the stop
// came is ended by its close: it gets the lines a transfer thread would have
// logged. A thread logs its own end.
void OnUploadClosed(CUploadFile* upload) {
    const CPreparedRead* endedByStop = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto entry = Find(upload);
        if (entry == g_entries.end()) {
            return;
        }
        if (g_bStopping.load() && !entry->m_bThread) {
            endedByStop = entry->m_pPrepared;
        }
        g_entries.erase(entry);
    }
    g_left.notify_all();
    if (endedByStop) {
        // The lines it starts with, as a transfer thread logs them, and its end.
        LogUploadRequest(endedByStop->m_requester, endedByStop->m_szPath);
        if (endedByStop->m_negotiation.m_oackLength > 0) {
            LogUploadOptions(endedByStop->m_negotiation.m_szAccepted);
        }
        LogUploadEnd(IDS_UPLOAD_STOPPED, endedByStop->m_szPath);
    }
}

}  // namespace

void OpenUploadRegistry() {
    g_bStopping = false;
}

void EnterUpload(CUploadFile* upload, const CPreparedRead* prepared) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_entries.push_back({upload, prepared, kNoSocket, false});
    upload->m_pOnClose = OnUploadClosed;
}

void HandUploadToThread(CUploadFile* upload, SocketHandle sock) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto entry = Find(upload);
    if (entry != g_entries.end()) {
        entry->m_sock = sock;
        entry->m_bThread = true;
    }
}

void TakeUploadBack(CUploadFile* upload) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto entry = Find(upload);
    if (entry != g_entries.end()) {
        entry->m_bThread = false;
    }
}

bool UploadsStopping() {
    return g_bStopping.load();
}

int StopUploads(std::chrono::milliseconds longest) {
    const auto deadline = CClock::now() + longest;
    std::unique_lock<std::mutex> guard(g_lock);
    g_bStopping = true;
    for (;;) {
        // Under the lock: a thread takes its upload off before it closes
        // the socket, so each socket here is still open.
        for (const CEntry& entry : g_entries) {
            if (entry.m_bThread) {
                InterruptReceive(entry.m_sock);
            }
        }
        int holding = ThreadsHolding();
        if (holding == 0 || CClock::now() >= deadline) {
            return holding;
        }
        g_left.wait_until(guard, std::min(deadline, CClock::now() + kInterruptEvery));
    }
}
