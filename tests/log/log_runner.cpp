// log_runner TAG LINES_BEFORE LINES_AFTER
//
// Brings the activity log up for a store shown by a real list widget, as the
// TFTP listener does, logs LINES_BEFORE lines "TAG before N" from a logging thread, then
// destroys the widget as the main window's closing does, logs LINES_AFTER
// lines "TAG after N" from the same thread (the window is gone, the services
// still run), closes the log and ends. The log file is named after this
// program, beside it.
#include <QApplication>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "log/activity_log.h"
#include "tests/log/log_test_view.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    const std::string tag = argv[1];
    const int before = std::atoi(argv[2]);
    const int after = std::atoi(argv[3]);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);

    // Outlives the window, as the program's does.
    static CLogStore store;
    auto* view = new CTestLogView(&store);
    view->show();
    std::atomic<bool> loggedBefore{false};
    std::atomic<bool> windowGone{false};
    std::thread listener([&] {
        OpenActivityLogFor(&store);
        for (int i = 0; i < before; ++i) {
            LogMessage("%s before %d", tag.c_str(), i);
        }
        loggedBefore = true;
        while (!windowGone) {
            std::this_thread::yield();
        }
        for (int i = 0; i < after; ++i) {
            LogMessage("%s after %d", tag.c_str(), i);
        }
        CloseActivityLog();
    });

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (loggedBefore) {
            application.quit();
        }
    });
    poll.start(1);
    application.exec();
    // The window closes; the event loop does not run any more.
    delete view;
    windowGone = true;
    listener.join();
    return 0;
}
