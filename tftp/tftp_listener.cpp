#include "tftp/tftp_listener.h"

#include <chrono>
#include <thread>

#include "app/lanfeed_app.h"
#include "log/activity_log.h"

int TftpListenThread(CLanfeedApp* app) {
    OpenActivityLog(app);
    while (app->m_bStop == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    CloseActivityLog();
    return 0;
}
