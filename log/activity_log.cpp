#include "log/activity_log.h"

#include "app/lanfeed_app.h"

std::atomic<ILogView*> g_pLogView{nullptr};
std::mutex g_csLog;
FILE* g_pLogFile = nullptr;

void LogMessage(const char*, ...) {}
void FlushLogView() {}
void OpenActivityLog(CLanfeedApp* app) { g_pLogView = app->GetLogView(); }
void CloseActivityLog() {}
