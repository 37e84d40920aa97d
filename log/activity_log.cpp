#include "log/activity_log.h"

#include <cstdarg>
#include <cstring>

#include "log/log_file_path.h"
#include "log/visible_text.h"
#include "platform/program_path.h"
#include "platform/service_app.h"
#include "platform/system_text.h"

std::atomic<ILogView*> g_pLogView{nullptr};
std::mutex g_csLog;
FILE* g_pLogFile = nullptr;

namespace {

constexpr int kLineBufferSize = 1024;

// Appends one record (the text and CR LF, no other byte changed) to `file`.
// Any thread; the caller keeps other writers of the stream away.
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

// Writes each row the view hands out as a record of the file it was made for.
class CRecordWriter : public ILogRowSink {
  public:
    explicit CRecordWriter(FILE* file) : m_pFile(file) {}
    void OnRow(const char* text, int length) override { WriteRecord(m_pFile, text, length); }

  private:
    FILE* m_pFile;
};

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
    ILogView* pView = g_pLogView.load(std::memory_order_acquire);
    if (!pView) {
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

    std::lock_guard<std::mutex> lock(g_csLog);
    CRecordWriter spill(g_pLogFile);
    if (pView->AppendRow(szLine, kLogOverflowAbove, &spill) < 0) {
        // The window is gone: its rows went to the file as it was destroyed,
        // so this line follows them there.
        WriteRecord(g_pLogFile, szLine, static_cast<int>(std::strlen(szLine)));
    }
}

void FlushLogView() {
    ILogView* pView = g_pLogView.load(std::memory_order_acquire);
    FILE* pFile = g_pLogFile;
    if (!pView || !pFile) {
        return;
    }
    CRecordWriter writer(pFile);
    pView->HandOutRows(&writer);
}

void OpenActivityLog(CServiceApp* app) {
    OpenActivityLogFor(app ? app->GetLogView() : nullptr);
}

void OpenActivityLogFor(ILogView* view) {
    char szProgram[kMaxPath];
    char szLogPath[kMaxPath];
    if (GetProgramPath(szProgram, sizeof szProgram) &&
        MakeLogFilePath(szProgram, szLogPath, sizeof szLogPath)) {
        std::lock_guard<std::mutex> lock(g_csLog);
        // Binary: the lines carry their own CR LF, which a text-mode stream
        // on Windows would turn into CR CR LF.
        g_pLogFile = std::fopen(szLogPath, "ab");
    }
    // Published after the stream, so whoever sees the view sees the stream.
    g_pLogView.store(view, std::memory_order_release);
}

void CloseActivityLog() {
    std::lock_guard<std::mutex> lock(g_csLog);
    if (g_pLogFile) {
        std::fclose(g_pLogFile);
        g_pLogFile = nullptr;
    }
}

void SealActivityLog() {
    g_csLog.lock();  // never unlocked: the process is about to end
    if (g_pLogFile) {
        std::fflush(g_pLogFile);
    }
}
