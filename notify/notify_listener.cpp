#include "notify/notify_listener.h"

#include <chrono>
#include <thread>

#include "app/lanfeed_app.h"

int NotifyListenThread(CLanfeedApp* app) {
    while (app->m_bStop == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return 0;
}
