#include "app/lanfeed_app.h"

#include "app/resource_ids.h"
#include "notify/notify_listener.h"
#include "tftp/tftp_listener.h"

CLanfeedApp theApp;

CLanfeedApp::CLanfeedApp() = default;

BOOL CLanfeedApp::InitInstance() {
    m_bStop = 0;
    m_hTftpThread = StartThread(
        [](void* app) { return TftpListenThread(static_cast<CLanfeedApp*>(app)); }, this);
    m_hNotifyThread = StartThread(
        [](void* app) { return NotifyListenThread(static_cast<CLanfeedApp*>(app)); }, this);
    return TRUE;
}

int CLanfeedApp::ExitInstance() {
    m_bStop = 1;
    WaitForThread(m_hTftpThread, 10000);
    WaitForThread(m_hNotifyThread, 10000);
    return CWinApp::ExitInstance();
}

ILogView* CLanfeedApp::GetLogView() { return nullptr; }

bool CLanfeedApp::OnCommand(unsigned id) {
    if (id == ID_APP_ABOUT) {
        OnAppAbout();
        return true;
    }
    return CWinApp::OnCommand(id);
}

void CLanfeedApp::OnAppAbout() {}
