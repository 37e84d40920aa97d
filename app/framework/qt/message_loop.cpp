// The Qt back end's message loop as the shared code uses it.
#include "app/framework/message_loop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void AfxEndMessageLoop(int nExitCode) {
    QCoreApplication::exit(nExitCode);
}

void AfxCallOnUiThread(const std::function<void()>& call) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(application, call, Qt::BlockingQueuedConnection);
}
