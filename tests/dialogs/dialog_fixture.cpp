/*
 * Runs the main window with the TFTP listener in the same process and drives its modal dialogs the
 * way a user would. SetUp opens the window through the base fixture, then starts TftpListenThread
 * on its own thread and waits until UDP port 69 answers; TearDown raises theApp.m_bStop and joins
 * that thread. Dialogs are caught with WhenModal, which must be armed before the command that
 * opens them, and their controls are found by the object names "control<id>". Fetches run the tftp
 * client on another thread, so the user-interface thread keeps handling the events through which
 * the listener's log lines reach the list.
 */
#include "tests/dialogs/dialog_fixture.h"

#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <fstream>

#include "app/framework/qt/frame_window.h"
#include "app/lanfeed_app.h"
#include "app/lanfeed_view.h"
#include "lang/resource_ids.h"
#include "tests/support/program_under_test.h"
#include "tests/support/store_rows.h"
#include "tests/support/temp_dir.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_listener.h"

namespace {

// Wraps `text` in single quotes for the shell. Each embedded quote becomes '\'' (close the quote,
// add an escaped quote, reopen it), so it's gives 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

// Removing `out` first keeps a file left by an earlier fetch from being read as this one's result.
// The second unlink leaves nothing behind for the next call.
std::string FetchOnThisThread(const std::string& name, const std::string& out) {
    unlink(out.c_str());
    RunCommand("tftp 127.0.0.1 -m octet -c get " + Quote(name) + " " + Quote(out), nullptr, 30000);
    std::string content = ReadWholeFile(out);
    unlink(out.c_str());
    return content;
}

// On a mismatch, `at` is the first index where the two differ. When one is a prefix of the other,
// it is the shorter length: "abc" against "abd" gives 2, and "ab" against "abc" also gives 2.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    return testing::AssertionFailure() << "got " << actual.size() << " bytes, expected "
                                       << expected.size() << "; first difference at " << at;
}

void DialogTest::SetUp() {
    // The configuration folder below is made inside the scratch directory, so the directory must
    // exist before anything else happens.
    ASSERT_FALSE(m_scratch.Path().empty());
    // Qt's folder picker keeps its history in the user's configuration
    // directory: keep this run's out of the real one.
    setenv("XDG_CONFIG_HOME", m_scratch.MakeDir("config").c_str(), 1);
    OpenMainWindow();
    // When the window failed to open, no listener is started. TearDown then finds m_listener not
    // joinable and skips the stop and join.
    if (HasFatalFailure()) {
        return;
    }

    // The listener as start-up runs it: it brings up the log on this window,
    // serves the program's directory and owns port 69 of this test's network.
    theApp.m_bStop = 0;
    // The flag is set only after TftpListenThread returns, so TearDown can wait for it with a time
    // limit before joining.
    m_listener = std::thread([this] {
        TftpListenThread(&theApp);
        m_listenerDone = true;
    });
    // The test may not fetch until the listener has bound port 69, so this keeps probing the port
    // until it answers.
    ASSERT_TRUE(WaitUntil([] { return WaitForUdpPort(69, 20); }));
}

void DialogTest::TearDown() {
    if (m_listener.joinable()) {
        // Raising m_bStop asks the listener loop to return. The wait of up to 15000 comes before
        // join, so a listener that is slow to notice has time to finish.
        theApp.m_bStop = 1;
        WaitUntil([this] { return m_listenerDone.load(); }, 15000);
        m_listener.join();
    }
}

// The settings dialog is recognised by its directory box, control1000, so no other modal matches.
// `shown` is checked after SendCommand returns, because the dialog's modal run, and `drive` with
// it, happen inside that call.
void DialogTest::WithSettingsDialog(const std::function<void(QDialog*)>& drive) {
    bool shown = false;
    WhenModal([](QWidget* modal) { return modal->findChild<QLineEdit*>("control1000"); },
              [&](QWidget* modal) {
                  shown = true;
                  drive(qobject_cast<QDialog*>(modal));
                  // A drive that failed half-way leaves the dialog open: close it.
                  if (modal->isVisible()) {
                      ADD_FAILURE() << "the settings dialog was left open";
                      modal->close();
                  }
              });
    EXPECT_TRUE(m_frame->SendCommand(ID_SETTINGS));
    EXPECT_TRUE(shown);
}

// The client runs through OnOtherThread while this thread keeps processing events, so a fetch can
// be made even while a dialog is open.
std::string DialogTest::Fetch(const std::string& name) {
    std::string content;
    OnOtherThread([&] { content = FetchOnThisThread(name, m_scratch.Path() + "/fetched.bin"); });
    return content;
}

// The result carries the trailing separator the served directory is stored with, for example "/"
// for the root or "<dir>/" for any other folder.
std::string DialogTest::ServeDir() {
    char szServeDir[kMaxPath];
    CopyServeDir(szServeDir);
    return szServeDir;
}

// Reads the store behind the list, not the widget, so rows not yet shown are included too. The
// tests use it as a failure message and to search for lines.
std::string DialogTest::LogRows() const {
    std::string rows;
    for (const std::string& row : StoreRows(*m_rows)) {
        rows += row;
        rows += '\n';
    }
    return rows;
}

// Polls column 0 of the widget's model, which is what the list actually shows, for a row
// containing `text` as a substring.
bool DialogTest::WaitForShownRow(const std::string& text, int timeoutMs) const {
    QAbstractItemModel* model = m_list->model();
    return WaitUntil(
        [&] {
            for (int i = 0; i < model->rowCount(); ++i) {
                if (model->index(i, 0).data().toString().toStdString().find(text) !=
                    std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

// Clicks at the centre of the widget. For a check box the point is moved to the centre of its
// indicator, because a click on the empty rest of its width does not toggle it.
void DialogTest::Click(QWidget* button) {
    ASSERT_NE(button, nullptr);
    QPoint at = button->rect().center();
    if (auto* box = qobject_cast<QCheckBox*>(button)) {
        // A check box takes clicks on its square and label only, not on the
        // empty rest of its width.
        QStyleOptionButton option;
        option.initFrom(box);
        at = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    }
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
}

// Controls are named "control" followed by their resource id. findChild returns nullptr when a
// dialog has no such control, and the tests rely on that for dialogs built from libraries without
// the box.
QLineEdit* DialogTest::DirBox(QDialog* dialog) {
    return dialog->findChild<QLineEdit*>("control1000");
}

QCheckBox* DialogTest::OptionBox(QDialog* dialog) {
    return dialog->findChild<QCheckBox*>("control1001");
}

// Formats `nID` into the object name; IDOK, for example, gives "control" followed by that id's
// number.
QPushButton* DialogTest::Button(QDialog* dialog, UINT nID) {
    return dialog->findChild<QPushButton*>(QStringLiteral("control%1").arg(nID));
}

// Any QFileDialog counts as the picker. A picker left open is rejected, so the Browse click below
// can return and the settings dialog stays usable.
void DialogTest::Browse(QDialog* settings, const std::function<void(QFileDialog*)>& inPicker) {
    bool shown = false;
    WhenModal([](QWidget* modal) { return qobject_cast<QFileDialog*>(modal) != nullptr; },
              [&](QWidget* modal) {
                  shown = true;
                  inPicker(qobject_cast<QFileDialog*>(modal));
                  if (modal->isVisible()) {
                      ADD_FAILURE() << "the folder picker was left open";
                      qobject_cast<QDialog*>(modal)->reject();
                  }
              });
    Click(Button(settings, IDC_BROWSE));
    EXPECT_TRUE(shown) << "no folder picker";
}

void DialogTest::PickByTyping(QFileDialog* picker, const std::string& path) {
    auto* name = picker->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    // Pasted whole: typed key by key, the picker's completion selects the
    // folders met on the way ("/", "/tmp") and takes them instead.
    name->setFocus();
    name->setText(QString::fromStdString(path));
    // Confirms the picker took the pasted path exactly as given before Choose is pressed.
    ASSERT_EQ(picker->selectedFiles(), QStringList{QString::fromStdString(path)});
    auto* buttons = picker->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    QPushButton* choose = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(choose, nullptr);
    // A click on a disabled button does nothing and would leave the picker open, which Browse then
    // reports as a failure. So the click waits until Choose is enabled.
    ASSERT_TRUE(WaitUntil([&] { return choose->isEnabled(); }))
        << "Choose stays disabled for " << path;
    Click(choose);
}

void DialogTest::CancelPicker(QFileDialog* picker) {
    // Cancel closes the picker without a choice; Click fails the test when the button is missing.
    auto* buttons = picker->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    Click(buttons->button(QDialogButtonBox::Cancel));
}
