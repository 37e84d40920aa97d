// The application object's part that Qt runs: the QApplication, the event
// loop and the close signals.
#include "app/framework/win_app.h"

#include <unistd.h>

#include <QApplication>
#include <QThreadPool>
#include <QWidget>
#include <cstdio>

#include "app/framework/frame_wnd.h"
#include "app/framework/qt/close_signals.h"
#include "app/framework/qt/display_check.h"
#include "platform/thread_check.h"

namespace {

// While the QApplication is made: a platform that still cannot be opened
// (a plugin that is not installed, a display that went away since the check)
// ends the start with the same line and code as a missing display, instead of
// Qt's abort and core dump.
QtMessageHandler g_previousHandler = nullptr;
std::string g_startingProgramName;

void StartingMessageHandler(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    if (type != QtFatalMsg) {
        if (g_previousHandler) {
            g_previousHandler(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        }
        return;
    }
    std::string line =
        NoDisplayMessage(g_startingProgramName, "the window system did not start (" +
                                                    message.simplified().toStdString() + ")");
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    _exit(kNoDisplayExitCode);
}

}  // namespace

int CWinApp::Run(int argc, char** argv) {
    // Functions for the user-interface thread check their caller against
    // this one in debug builds.
    MarkUiThread();
    m_argc = argc;
    m_argv = argv;
    NameApplication(argc > 0 ? argv[0] : nullptr);

    // No display: one line that says so and how to run without one, before
    // Qt would abort.
    std::string missingDisplay = FindMissingDisplay(m_argc, m_argv);
    if (!missingDisplay.empty()) {
        std::fprintf(stderr, "%s\n", NoDisplayMessage(m_strAppName, missingDisplay).c_str());
        return kNoDisplayExitCode;
    }
    g_startingProgramName = m_strAppName;
    g_previousHandler = qInstallMessageHandler(StartingMessageHandler);
    QApplication application(m_argc, m_argv);
    qInstallMessageHandler(g_previousHandler);
    QApplication::setApplicationName(QString::fromLocal8Bit(m_strAppName.c_str()));
    // The main window's destruction ends the loop, not the last window closed
    // (a message box before the main window exists is a window too).
    QApplication::setQuitOnLastWindowClosed(false);
    AfxInstallCloseSignals([this] { OnCloseSignal(); });
    // Qt's raster painting splits large fills across its global pool and waits
    // for the pieces. A pool thread that cannot be started later (a process
    // limit reached under load) loses its piece and the paint, and so the whole
    // user interface, waits forever. The first paint starts the threads; keep
    // them for the whole run so no later paint depends on starting one.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    QThreadPool::globalInstance()->setExpiryTimeout(-1);

    m_nExitCode = 0;
    if (InitInstance()) {
        m_nExitCode = QApplication::exec();
    } else if (m_pMainWnd) {
        m_pMainWnd->DestroyWindow();
        m_pMainWnd = nullptr;
    }
    return ExitInstance();
}

void CWinApp::OnCloseSignal() {
    // A modal dialog or message box first, as the user would have to, then the
    // main window exactly as its close box does.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            break;
        }
        modal->close();
        if (QApplication::activeModalWidget() == modal) {
            modal->hide();
        }
    }
    if (m_pMainWnd) {
        m_pMainWnd->CloseFrame();
    }
}
