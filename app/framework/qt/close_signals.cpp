/*
 * Turns SIGTERM and SIGINT into a call on the Qt event loop through a non-blocking pipe. The
 * signal handler only writes a byte, and a QSocketNotifier on the read end drains the pipe and
 * runs the callback outside signal context.
 */
#include "app/framework/qt/close_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnCloseSignal(int) {
    // errno is saved and restored because the handler can interrupt code that is about to read it.
    int savedErrno = errno;
    char byte = 1;
    // A full pipe already holds a request; losing this byte loses nothing.
    [[maybe_unused]] ssize_t written = write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

void AfxInstallCloseSignals(std::function<void()> onSignal) {
    // A second install, or a failed pipe, returns without installing any handler.
    if (g_signalPipe[0] >= 0 || pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    // Parenting the notifier to the application object ties its lifetime to the application.
    auto* notifier =
        new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [onSignal = std::move(onSignal)] {
                         char bytes[16];
                         // Every pending byte is drained first, so several signals that arrive
                         // together produce one callback.
                         while (read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
                         }
                         onSignal();
                     });
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts system calls the signal interrupts instead of making them fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
