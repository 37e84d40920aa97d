// The framework and the main window with real widgets on the offscreen
// platform: placement, the list's appearance, command routing, lines logged
// from other threads shown (also while a modal dialog runs), Clear, and the
// dialogs built from their templates.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/about_dlg.h"
#include "app/framework/qt/frame_window.h"
#include "app/framework/recent_file_list.h"
#include "app/framework/resources.h"
#include "app/lanfeed_app.h"
#include "app/lanfeed_view.h"
#include "app/qt/log_list.h"
#include "app/settings_dlg.h"
#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/store_rows.h"

namespace {

const QColor kListBackground(212, 208, 200);

// The main window as start-up builds it, with its recent-file list.
class MainWindowTest : public CMainWindowFixture {
  protected:
    void SetUp() override {
        OpenMainWindow(4);
        // Lines go to the window's store, as once the TFTP listener has
        // brought the log up (here without a log file).
        g_pLogStore = m_rows;
    }
    void TearDown() override { g_pLogStore = nullptr; }

    // Arranges for `action` to run on this thread once the active modal
    // dialog is up (checked every 10 ms).
    void WhenModalShows(const std::function<void(QWidget*)>& action) {
        WhenModal([](QWidget*) { return true; }, action);
    }
};

// The text of row `index` as the list shows it, without its timestamp when
// it has one.
std::string ShownRow(CLanfeedView* view, int index) {
    std::string text =
        LogListModel(*view->GetLogList())->index(index, 0).data().toString().toStdString();
    return text.size() > 22 && text[0] == '[' ? text.substr(22) : text;
}

}  // namespace

TEST_F(MainWindowTest, should_open_at_the_top_left_600_by_400_with_its_caption_and_menu) {
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_window->frameGeometry(), QRect(0, 0, 600, 400));
    EXPECT_EQ(m_window->windowTitle(), "Untitled - Veltrona TFTP Server");
    EXPECT_FALSE(m_window->windowIcon().isNull());
    QStringList menus;
    for (QAction* action : m_window->menuBar()->actions()) {
        menus << action->text().remove('&');
    }
    EXPECT_EQ(menus.join(','), "File,Edit,Options,Help");
    EXPECT_EQ(m_window->centralWidget(), m_list);
}

TEST_F(MainWindowTest, should_show_one_wide_column_in_the_list_colours_filling_the_window) {
    EXPECT_EQ(m_list->model()->columnCount(), 1);
    EXPECT_FALSE(m_list->isHeaderHidden());
    EXPECT_EQ(m_list->model()->headerData(0, Qt::Horizontal).toString(), "Activity");
    EXPECT_EQ(m_list->header()->sectionSize(0), 1000);
    EXPECT_FALSE(m_list->header()->stretchLastSection());
    EXPECT_FALSE(m_list->rootIsDecorated());
    EXPECT_TRUE(m_list->uniformRowHeights());
    EXPECT_FALSE(m_list->isSortingEnabled());
    EXPECT_EQ(m_list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(m_list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(m_list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(m_list->contextMenuPolicy(), Qt::NoContextMenu);
    const QPalette colours = m_list->palette();
    EXPECT_EQ(colours.color(QPalette::Active, QPalette::Base), kListBackground);
    EXPECT_EQ(colours.color(QPalette::Inactive, QPalette::Base), kListBackground);
    EXPECT_EQ(colours.color(QPalette::Inactive, QPalette::Highlight),
              colours.color(QPalette::Active, QPalette::Highlight));

    // Wider than the window: the list scrolls sideways instead of wrapping.
    AppendStoreRow(*m_rows, "a line");
    m_view->GetLogList()->Refresh();
    QApplication::processEvents();
    EXPECT_GT(m_list->horizontalScrollBar()->maximum(), 0);

    // The list follows the window's size; the column keeps its width.
    m_window->resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(m_list->geometry().width(), m_window->width());
    EXPECT_EQ(m_list->geometry().bottom(), m_window->height() - 1);
    EXPECT_EQ(m_list->header()->sectionSize(0), 1000);
}

TEST_F(MainWindowTest, should_show_the_lines_logged_on_another_thread_in_their_order) {
    OnOtherThread([&] {
        for (const char* text : {"first", "second", "third"}) {
            LogMessage("%s", text);
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return m_list->model()->rowCount() == 3; }));
    EXPECT_EQ(ShownRow(m_view, 0), "first");
    EXPECT_EQ(ShownRow(m_view, 2), "third");
    EXPECT_EQ(StoreRows(*m_rows).size(), 3u);
}

TEST_F(MainWindowTest, should_show_lines_logged_while_a_modal_dialog_is_open) {
    for (UINT command : {static_cast<UINT>(ID_SETTINGS), static_cast<UINT>(ID_APP_ABOUT)}) {
        m_view->GetLogList()->ClearRows();
        std::atomic<int> shownInDialog{-1};
        QString dialogTitle;
        std::thread worker;
        WhenModalShows([&](QWidget* modal) {
            dialogTitle = modal->windowTitle();
            worker = std::thread([&] {
                LogMessage("while the dialog is open");
                LogMessage("and another");
            });
            // The dialog's own loop brings the list up to date.
            auto* poll = new QTimer(modal);
            QObject::connect(poll, &QTimer::timeout, modal, [&, modal] {
                if (m_list->model()->rowCount() == 2) {
                    shownInDialog = 2;
                    modal->close();
                }
            });
            poll->start(5);
            // Never left open, whatever the list does.
            QTimer::singleShot(10000, modal, [modal] { modal->close(); });
        });
        EXPECT_TRUE(m_frame->SendCommand(command));
        worker.join();
        EXPECT_EQ(shownInDialog, 2) << command;
        EXPECT_EQ(ShownRow(m_view, 1), "and another");
        EXPECT_FALSE(dialogTitle.isEmpty());
    }
}

TEST_F(MainWindowTest, should_clear_every_row_without_taking_the_log_lock) {
    OnOtherThread([&] {
        for (int i = 0; i < 5; ++i) {
            LogMessage("row");
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return m_list->model()->rowCount() == 5; }));

    // A logging thread holds the lock meanwhile: Clear must not wait for it.
    std::mutex released;
    released.lock();
    std::atomic<bool> holding{false};
    std::thread logger([&] {
        std::lock_guard<std::mutex> hold(g_csLog);
        holding = true;
        std::lock_guard<std::mutex> wait(released);
    });
    while (!holding) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(m_frame->SendCommand(ID_EDIT_CLEAR));
    EXPECT_TRUE(StoreRows(*m_rows).empty());
    EXPECT_EQ(m_list->model()->rowCount(), 0);
    EXPECT_TRUE(m_frame->SendCommand(ID_EDIT_CLEAR));  // an empty list stays empty
    EXPECT_TRUE(StoreRows(*m_rows).empty());
    released.unlock();
    logger.join();

    // A line logged after the clear becomes the first row.
    OnOtherThread([&] { LogMessage("after the clear"); });
    ASSERT_TRUE(WaitUntil([&] { return m_list->model()->rowCount() == 1; }));
    EXPECT_EQ(ShownRow(m_view, 0), "after the clear");
}

TEST_F(MainWindowTest, should_keep_the_rows_on_new_and_open_and_name_the_document) {
    AppendStoreRow(*m_rows, "kept");
    EXPECT_TRUE(m_frame->SendCommand(ID_FILE_NEW));
    EXPECT_EQ(StoreRows(*m_rows).size(), 1u);
    EXPECT_EQ(m_window->windowTitle(), "Untitled - Veltrona TFTP Server");

    char path[] = "/tmp/lanfeed-doc-XXXXXX";
    int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    ASSERT_NE(theApp.OpenDocumentFile(path), nullptr);
    EXPECT_EQ(theApp.m_pMainWnd, m_frame);
    EXPECT_EQ(m_window->windowTitle(),
              QString::fromLatin1(std::strrchr(path, '/') + 1) + " - Veltrona TFTP Server");
    EXPECT_EQ(StoreRows(*m_rows).size(), 1u);
    ASSERT_NE(theApp.m_pRecentFileList, nullptr);
    EXPECT_EQ(theApp.m_pRecentFileList->GetPath(0), std::string(path));
    unlink(path);
}

TEST_F(MainWindowTest, should_detach_the_store_when_the_window_closes_through_exit) {
    AppendStoreRow(*m_rows, "row");
    EXPECT_TRUE(m_frame->SendCommand(ID_APP_EXIT));
    EXPECT_TRUE(m_frame->IsDestroyed());
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    // The store outlives the window; it holds and takes nothing now.
    bool taken = true;
    OnOtherThread([&] { taken = AppendStoreRow(*m_rows, "too late"); });
    EXPECT_FALSE(taken);
    EXPECT_TRUE(m_rows->IsDetached());
    EXPECT_TRUE(StoreRows(*m_rows).empty());
    EXPECT_FALSE(m_frame->SendCommand(ID_EDIT_CLEAR));
}

TEST_F(MainWindowTest, should_build_the_settings_dialog_from_its_template) {
    g_bSettingsCheck = 1;
    struct Step {
        std::function<void(QDialog*)> act;
        int expectedResult;
        int expectedCheck;
    };
    const Step steps[] = {
        // OK button; the box shows the state and a click changes the flag at once.
        {[](QDialog* dialog) {
             auto* box = dialog->findChild<QCheckBox*>("control1001");
             ASSERT_NE(box, nullptr);
             EXPECT_TRUE(box->isChecked());
             EXPECT_EQ(box->text().remove('&'), "Scroll to the newest line");
             ASSERT_NE(dialog->findChild<QLineEdit*>("control1000"), nullptr);
             auto* browse = dialog->findChild<QPushButton*>("control1002");
             ASSERT_NE(browse, nullptr);
             EXPECT_EQ(browse->text().remove('&'), "Browse...");
             box->click();
             dialog->findChild<QPushButton*>("control1")->click();
         },
         IDOK, 0},
        // Escape cancels, and the state changed before stays.
        {[](QDialog* dialog) {
             EXPECT_FALSE(dialog->findChild<QCheckBox*>("control1001")->isChecked());
             dialog->findChild<QCheckBox*>("control1001")->click();
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(dialog, &escape);
         },
         IDCANCEL, 1},
        // The close box cancels too.
        {[](QDialog* dialog) { dialog->close(); }, IDCANCEL, 1},
    };
    for (const Step& step : steps) {
        WhenModalShows([&](QWidget* modal) { step.act(qobject_cast<QDialog*>(modal)); });
        CSettingsDlg dialog;
        EXPECT_EQ(dialog.DoModal(), step.expectedResult);
        EXPECT_EQ(g_bSettingsCheck, step.expectedCheck);
    }
}

TEST_F(MainWindowTest, should_fail_a_dialog_whose_template_is_missing) {
    CDialog missing(4711);
    EXPECT_EQ(missing.DoModal(), -1);
    // Without a library nothing is found; the About command then shows nothing.
    AfxSetResourceHandle(nullptr);
    CAboutDlg about;
    EXPECT_EQ(about.DoModal(), -1);
    EXPECT_TRUE(m_frame->SendCommand(ID_APP_ABOUT));
    AfxSetResourceHandle(m_module);
}
