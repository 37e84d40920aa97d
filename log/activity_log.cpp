#include "log/activity_log.h"

#include <cstdarg>
#include <cstring>

#include "log/log_file_path.h"
#include "log/visible_text.h"
#include "platform/program_path.h"
#include "platform/service_app.h"
#include "platform/system_text.h"

std::atomic<CLogStore*> g_pLogStore{nullptr};
std::mutex g_csLog;
std::mutex g_csLogFile;
FILE* g_pLogFile = nullptr;

namespace {

constexpr int kLineBufferSize = 1024;

// A batch taken out of the store on overflow, on its way to the file. Only
// touched under g_csLogFile; its buffers change places with the store's at every
// spill, so batches allocate nothing once both have grown.
CLogRows g_spilledRows;

// Appends one record (the text and CR LF, no other byte changed) to `file`.
// Caller holds g_csLogFile.
void WriteRecord(FILE* file, const char* text, int length) {
    if (!file || length < 0) {
        return;
    }
    // A record never overruns its buffer: longer rows are cut.
    if (length > kLogLineMax) {
        length = kLogLineMax;
    }
    char record[kLineBufferSize];
    std::memcpy(record, text, static_cast<size_t>(length));
    record[length] = '\r';
    record[length + 1] = '\n';
    std::fwrite(record, static_cast<size_t>(length) + 2, 1, file);
}

// Appends every row of `rows`, oldest first. Caller holds g_csLogFile.
void WriteRecords(FILE* file, const CLogRows& rows) {
    for (int index = 0; index < rows.Count(); ++index) {
        std::string_view row = rows.Row(index);
        WriteRecord(file, row.data(), static_cast<int>(row.size()));
    }
}

// Writes "[YYYY-MM-DD hh:mm:ss] " in local time; returns its length.
// Any thread.
int FormatTimestamp(char* line, int capacity) {
    CLocalTime local = LocalTimeNow();
    int length = std::snprintf(line, static_cast<size_t>(capacity),
                               "[%04d-%02d-%02d %02d:%02d:%02d] ", local.m_year, local.m_month,
                               local.m_day, local.m_hour, local.m_minute, local.m_second);
    if (length < 0) {
        line[0] = '\0';
        return 0;
    }
    return length < capacity ? length : capacity - 1;
}

}  // namespace

void LogMessage(const char* format, ...) {
    CLogStore* pStore = g_pLogStore.load(std::memory_order_acquire);
    if (!pStore) {
        return;
    }
    // Room for kLogLineMax characters and the terminator.
    constexpr int kLineRoom = kLogLineMax + 1;
    char szLine[kLineBufferSize];
    int stampLength = FormatTimestamp(szLine, kLineRoom);
    // Messages carry text from the network (requested names above all): a
    // control character in it would end the record early or start a forged
    // one, so every control character of the message is shown escaped.
    char szMessage[kLineBufferSize];
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(szMessage, sizeof szMessage, format, args) < 0) {
        // A conversion that failed leaves the timestamp alone.
        szMessage[0] = '\0';
    }
    va_end(args);
    CopyWithVisibleControls(szMessage, szLine + stampLength,
                            static_cast<size_t>(kLineRoom - stampLength));
    const std::string_view line(szLine);

    std::unique_lock<std::mutex> lock(g_csLog);
    if (pStore->Append(line, kLogOverflowAbove, nullptr) == LogAppend::kAppended) {
        return;
    }
    // A batch is due, or the window is gone and the line belongs in the file.
    // The file's lock comes before the store gives up any row, so that rows
    // reach the file in the order they left the store, whoever writes them.
    std::lock_guard<std::mutex> fileLock(g_csLogFile);
    const LogAppend result = pStore->Append(line, kLogOverflowAbove, &g_spilledRows);
    // The line has its place; other lines may take theirs while this one's
    // batch is written.
    lock.unlock();
    if (result == LogAppend::kSpilled) {
        WriteRecords(g_pLogFile, g_spilledRows);
        g_spilledRows.Clear();
    } else if (result == LogAppend::kDetached) {
        // The window's rows went to the file as it was destroyed, so this
        // line follows them there.
        WriteRecord(g_pLogFile, line.data(), static_cast<int>(line.size()));
    }
}

void FlushLogView() {
    CLogStore* pStore = g_pLogStore.load(std::memory_order_acquire);
    if (!pStore) {
        return;
    }
    CLogRows rows;
    std::lock_guard<std::mutex> fileLock(g_csLogFile);
    if (!g_pLogFile) {
        return;
    }
    pStore->CopyRows(&rows);
    WriteRecords(g_pLogFile, rows);
}

void DetachLogStore(CLogStore* store) {
    if (!store) {
        return;
    }
    CLogRows rows;
    std::lock_guard<std::mutex> fileLock(g_csLogFile);
    store->Detach(&rows);
    WriteRecords(g_pLogFile, rows);
}

void OpenActivityLog(CServiceApp* app) {
    OpenActivityLogFor(app ? app->GetLogStore() : nullptr);
}

void OpenActivityLogFor(CLogStore* store) {
    char szProgram[kMaxPath];
    char szLogPath[kMaxPath];
    if (GetProgramPath(szProgram, sizeof szProgram) &&
        MakeLogFilePath(szProgram, szLogPath, sizeof szLogPath)) {
        std::lock_guard<std::mutex> lock(g_csLog);
        std::lock_guard<std::mutex> fileLock(g_csLogFile);
        // Binary: the lines carry their own CR LF, which a text-mode stream
        // on Windows would turn into CR CR LF.
        g_pLogFile = std::fopen(szLogPath, "ab");
    }
    // Published after the stream, so whoever sees the store sees the stream.
    g_pLogStore.store(store, std::memory_order_release);
}

void CloseActivityLog() {
    std::lock_guard<std::mutex> lock(g_csLog);
    std::lock_guard<std::mutex> fileLock(g_csLogFile);
    if (g_pLogFile) {
        std::fclose(g_pLogFile);
        g_pLogFile = nullptr;
    }
}

void SealActivityLog() {
    // Never unlocked: the process is about to end.
    g_csLog.lock();
    g_csLogFile.lock();
    if (g_pLogFile) {
        std::fflush(g_pLogFile);
    }
}
