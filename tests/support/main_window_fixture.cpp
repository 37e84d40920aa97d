/*
 * Builds the main window as start-up does, then lets tests wait while the Qt event loop keeps
 * running. OpenMainWindow comes first: it makes the QApplication that WhenModal's timers are
 * parented to and whose events WaitUntil and OnOtherThread process, and it fills the frame, view,
 * list and log-store members tests read.
 */
#include "tests/support/main_window_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <string>
#include <thread>

#include "app/framework/doc_template.h"
#include "app/framework/document.h"
#include "app/framework/qt/frame_window.h"
#include "app/framework/resources.h"
#include "app/lanfeed_app.h"
#include "app/lanfeed_doc.h"
#include "app/lanfeed_view.h"
#include "app/main_frame.h"
#include "lang/resource_ids.h"

void CMainWindowFixture::OpenMainWindow(UINT nRecentFiles, const char* library) {
    // QApplication keeps references to argc and argv for its whole life, so they must outlive this
    // call.
    static int argc = 1;
    static char name[] = "lanfeed";
    static char* argv[] = {name, nullptr};
    m_application = new QApplication(argc, argv);
    // Keeps the application from quitting when a dialog or the window closes during a test.
    QApplication::setQuitOnLastWindowClosed(false);
    m_module = LoadResLibrary((std::string(LANFEED_BIN_DIR "/") + library).c_str());
    // On failure ASSERT_NE returns from this method only; the calling test goes on unless it
    // checks for a fatal failure.
    ASSERT_NE(m_module, nullptr);
    AfxSetResourceHandle(m_module);
    theApp.m_strAppName = "lanfeed";
    if (nRecentFiles > 0) {
        theApp.LoadStdProfileSettings(nRecentFiles);
    }
    theApp.AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, &NewDocument<CLanfeedDoc>,
                                                 &NewFrame<CMainFrame>, &NewView<CLanfeedView>));
    ASSERT_NE(theApp.OpenDocumentFile(nullptr), nullptr);
    m_frame = theApp.m_pMainWnd;
    ASSERT_NE(m_frame, nullptr);
    m_view = dynamic_cast<CLanfeedView*>(m_frame->GetActiveView());
    ASSERT_NE(m_view, nullptr);
    m_window = MainWindowOf(m_frame);
    m_list = qobject_cast<QTreeView*>(WidgetOf(m_view->GetWindowHandle()));
    ASSERT_NE(m_list, nullptr);
    m_rows = theApp.GetLogStore();
    ASSERT_NE(m_rows, nullptr);
    QApplication::processEvents();
}

void CMainWindowFixture::WhenModal(std::function<bool(QWidget*)> match,
                                   std::function<void(QWidget*)> action) {
    auto* timer = new QTimer(m_application);
    // Once a matching modal window shows, the timer stops and deletes itself later, so the action
    // runs once; other modal windows are passed over.
    QObject::connect(timer, &QTimer::timeout, [timer, match, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && match(modal)) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start(10);
}

bool CMainWindowFixture::WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= timeoutMs) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Sleeping 1 ms keeps the loop from spinning when no events arrive.
        QTest::qSleep(1);
    }
    return true;
}

void CMainWindowFixture::OnOtherThread(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    // Events keep flowing while the worker runs, so work that waits on the user-interface thread
    // can finish; after 120 s the wait gives up and join blocks until work ends.
    WaitUntil([&] { return done.load(); }, 120000);
    worker.join();
}
