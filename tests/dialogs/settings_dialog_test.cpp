// The settings dialog driven as a user drives it: what it shows, the folder
// picker, the served directory that later fetches use, the option box and the
// list following new lines.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/framework/qt/frame_window.h"
#include "app/framework/qt/qt_resources.h"
#include "app/lanfeed_view.h"
#include "app/settings_dlg.h"
#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/program_path.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/support/program_under_test.h"
#include "tests/support/store_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_content.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_switches.h"

namespace {

// The program's directory, with its trailing separator. That is the form ServeDir returns when the
// program's own folder is served.
std::string ProgramDir() {
    char szDir[kMaxPath];
    GetProgramDir(szDir, sizeof szDir);
    return szDir;
}

}  // namespace

TEST_F(DialogTest, should_show_the_served_directory_a_ticked_box_and_open_the_picker_there) {
    // At start-up the program serves its own directory; every expectation below depends on that.
    ASSERT_EQ(ServeDir(), ProgramDir());
    WithSettingsDialog([&](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Settings");
        EXPECT_EQ(dialog->parentWidget(), m_window);
        EXPECT_TRUE(dialog->isModal());
        ASSERT_NE(DirBox(dialog), nullptr);
        EXPECT_EQ(DirBox(dialog)->text().toStdString(), ProgramDir());
        ASSERT_NE(OptionBox(dialog), nullptr);
        // The follow-new-lines box, control1001, starts ticked.
        EXPECT_TRUE(OptionBox(dialog)->isChecked());

        Browse(dialog, [&](QFileDialog* picker) {
            EXPECT_EQ(picker->windowTitle(), AfxLoadString(IDS_BROWSE_TITLE));
            EXPECT_EQ(picker->parentWidget(), dialog);
            EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
            EXPECT_TRUE(picker->testOption(QFileDialog::ShowDirsOnly));
            // absolutePath has no trailing separator, while ProgramDir has one, hence the added
            // "/".
            EXPECT_EQ(picker->directory().absolutePath().toStdString() + "/", ProgramDir());
            CancelPicker(picker);
        });
        // A cancelled picker changes nothing.
        EXPECT_EQ(DirBox(dialog)->text().toStdString(), ProgramDir());
        EXPECT_EQ(ServeDir(), ProgramDir());
        // OK after a cancelled pick keeps the program's directory served.
        Click(Button(dialog, IDOK));
    });
    EXPECT_EQ(ServeDir(), ProgramDir());
}

TEST_F(DialogTest, should_serve_later_requests_from_the_picked_folder_and_keep_it_on_cancel) {
    const std::string dir = m_scratch.MakeDir("files");
    // 1300 bytes takes more than one 512-byte TFTP block, so the transfer spans several data
    // packets.
    const std::string content = MakeContent(1300, 1);
    m_scratch.WriteFile("files/feed.bin", content);
    // Before any pick the program's directory is served, and it has no feed.bin.
    EXPECT_EQ(Fetch("feed.bin"), "") << "the program's own directory has no such file";

    WithSettingsDialog([&](QDialog* dialog) {
        Browse(dialog, [&](QFileDialog* picker) { PickByTyping(picker, dir); });
        // Shown as the picker returned it, stored with its separator.
        EXPECT_EQ(DirBox(dialog)->text().toStdString(), dir);
        // The pick takes effect as soon as the picker closes, before OK, and the stored form gains
        // a trailing '/'.
        EXPECT_EQ(ServeDir(), dir + "/");

        // The dialog is still open: the fetch is served and logged meanwhile.
        EXPECT_TRUE(SameBytes(Fetch("feed.bin"), content));
        // The log line names the full path of the file that was read, which shows it came from the
        // picked folder.
        EXPECT_TRUE(WaitForShownRow("Sent " + dir + "/feed.bin completely")) << LogRows();

        // The picker opens at the folder now served.
        Browse(dialog, [&](QFileDialog* picker) {
            // The picker opens at the served folder, not at the program's directory.
            EXPECT_EQ(picker->directory().absolutePath().toStdString(), dir);
            CancelPicker(picker);
        });
        EXPECT_EQ(DirBox(dialog)->text().toStdString(), dir);
        // Cancel is pressed after a pick that has already taken effect.
        Click(Button(dialog, IDCANCEL));
    });

    // Cancel reverts nothing.
    EXPECT_EQ(ServeDir(), dir + "/");
    // The folder picked before Cancel still serves the file.
    EXPECT_TRUE(SameBytes(Fetch("feed.bin"), content));
    WithSettingsDialog([&](QDialog* dialog) {
        // Reopened, the box shows the stored form with its separator, unlike the form shown right
        // after the pick.
        EXPECT_EQ(DirBox(dialog)->text().toStdString(), dir + "/");
        Click(Button(dialog, IDOK));
    });
}

TEST_F(DialogTest, should_serve_every_request_whole_from_the_old_or_the_new_folder) {
    // The two folders hold files with the same name but different contents, so each fetch shows
    // which folder served it.
    const std::string folders[] = {m_scratch.MakeDir("alpha"), m_scratch.MakeDir("bravo")};
    const std::string contents[] = {MakeContent(1100, 4), MakeContent(1100, 5)};
    m_scratch.WriteFile("alpha/same.bin", contents[0]);
    m_scratch.WriteFile("bravo/same.bin", contents[1]);
    auto pick = [&](const std::string& folder) {
        WithSettingsDialog([&](QDialog* dialog) {
            Browse(dialog, [&](QFileDialog* picker) { PickByTyping(picker, folder); });
            Click(Button(dialog, IDOK));
        });
    };
    // alpha is served before the client starts.
    pick(folders[0]);

    // A client fetches again and again while the user keeps switching folders.
    std::atomic<bool> picking{true};
    std::atomic<bool> fetcherDone{false};
    std::vector<std::string> fetched;
    std::thread fetcher([&] {
        const std::string out = m_scratch.Path() + "switching.bin";
        // The loop runs on until picking ends, and then on until at least two fetches are done,
        // even if all the picks finish before the first fetch.
        while (picking || fetched.size() < 2) {
            fetched.push_back(FetchOnThisThread("same.bin", out));
        }
        fetcherDone = true;
    });
    for (int i = 1; i <= 12; ++i) {
        // i from 1 to 12 alternates folders[1] and folders[0], ending on folders[0] when i is 12.
        pick(folders[i % 2]);
    }
    picking = false;
    EXPECT_TRUE(WaitUntil([&] { return fetcherDone.load(); }, 60000));
    fetcher.join();
    // Each fetch must equal one file whole. Blocks from both folders mixed into one transfer would
    // match neither.
    for (std::size_t i = 0; i < fetched.size(); ++i) {
        EXPECT_TRUE(fetched[i] == contents[0] || fetched[i] == contents[1])
            << "fetch " << i << " got " << fetched[i].size() << " bytes";
    }
}

TEST_F(DialogTest, should_store_a_picked_root_with_one_separator) {
    const std::string content = MakeContent(700, 2);
    // WriteFile returns the file's absolute path.
    const std::string file = m_scratch.WriteFile("from-root.bin", content);
    WithSettingsDialog([&](QDialog* dialog) {
        Browse(dialog, [&](QFileDialog* picker) { PickByTyping(picker, "/"); });
        // The box shows "/" rather than "//", since the root already ends in the separator.
        EXPECT_EQ(DirBox(dialog)->text(), "/");
        Click(Button(dialog, IDOK));
    });
    EXPECT_EQ(ServeDir(), "/");
    // Names are appended to the root directly.
    EXPECT_TRUE(SameBytes(Fetch(file.substr(1)), content));
}

TEST_F(DialogTest, should_change_nothing_when_a_path_is_typed_into_the_box) {
    m_scratch.MakeDir("typed");
    // Path() ends in '/', so this is the scratch directory's typed folder.
    const std::string typedDir = m_scratch.Path() + "typed";
    m_scratch.WriteFile("typed/typed.bin", MakeContent(100, 3));

    struct Case {
        const char* name;
        std::function<void(QDialog*)> close;
    };
    const Case cases[] = {
        {"OK button", [](QDialog* dialog) { Click(Button(dialog, IDOK)); }},
        {"Enter key", [](QDialog* dialog) { QTest::keyClick(DirBox(dialog), Qt::Key_Return); }},
    };
    for (const Case& closing : cases) {
        SCOPED_TRACE(closing.name);
        WithSettingsDialog([&](QDialog* dialog) {
            QLineEdit* box = DirBox(dialog);
            box->setFocus();
            // Selecting all first makes the keystrokes replace the box's text rather than add to
            // it.
            box->selectAll();
            QTest::keyClicks(box, QString::fromStdString(typedDir));
            EXPECT_EQ(box->text().toStdString(), typedDir);
            closing.close(dialog);
        });
        // Only the picker changes the served directory. A path typed into the box is ignored
        // whichever way the dialog closes.
        EXPECT_EQ(ServeDir(), ProgramDir());
        // typed.bin exists only in the typed folder, so an empty result shows that folder is not
        // served.
        EXPECT_EQ(Fetch("typed.bin"), "");
        WithSettingsDialog([&](QDialog* dialog) {
            // The box too shows the program's directory again, not the typed text.
            EXPECT_EQ(DirBox(dialog)->text().toStdString(), ProgramDir());
            Click(Button(dialog, IDCANCEL));
        });
    }
}

// Traces g_bSettingsCheck from 1: untick gives 0 and Cancel keeps it, so the second step opens
// unticked. Close box keeps 0, tick gives 1 and Escape keeps it. The fourth step opens ticked and
// unticks to 0 with OK, and the last step finds it unticked.
TEST_F(DialogTest, should_keep_the_box_state_across_closing_and_reopening) {
    struct Step {
        const char* what;
        bool expectedAtOpening;
        bool click;
        std::function<void(QDialog*)> close;
    };
    const Step steps[] = {
        {"untick, Cancel", true, true, [](QDialog* d) { Click(Button(d, IDCANCEL)); }},
        {"leave, close box", false, false, [](QDialog* d) { d->close(); }},
        {"tick, Escape", false, true, [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"untick, OK", true, true, [](QDialog* d) { Click(Button(d, IDOK)); }},
        {"look", false, false, [](QDialog* d) { Click(Button(d, IDOK)); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        WithSettingsDialog([&](QDialog* dialog) {
            EXPECT_EQ(OptionBox(dialog)->isChecked(), step.expectedAtOpening);
            if (step.click) {
                Click(OptionBox(dialog));
                // A click changes the switch at once, before the dialog closes, so no close button
                // reverts it.
                EXPECT_EQ(g_bSettingsCheck, step.expectedAtOpening ? 0 : 1);
            }
            step.close(dialog);
        });
    }
    EXPECT_EQ(g_bSettingsCheck, 0);
}

TEST_F(DialogTest, should_stop_following_new_lines_while_unticked_and_keep_every_line) {
    QScrollBar* scroll = m_list->verticalScrollBar();
    auto logLines = [&](int from, int to) {
        OnOtherThread([&] {
            for (int i = from; i < to; ++i) {
                LogMessage("line %d", i);
            }
        });
    };
    auto allShown = [&] {
        return static_cast<size_t>(m_list->model()->rowCount()) == StoreRows(*m_rows).size();
    };

    // 300 lines are enough to give the scroll bar a range, which the first wait requires through
    // maximum() > 0.
    logLines(0, 300);
    ASSERT_TRUE(WaitUntil([&] { return allShown() && scroll->maximum() > 0; }));
    ASSERT_TRUE(WaitUntil([&] { return scroll->value() == scroll->maximum(); }))
        << "the ticked box follows new lines";

    WithSettingsDialog([&](QDialog* dialog) {
        Click(OptionBox(dialog));
        Click(Button(dialog, IDOK));
    });
    scroll->setValue(0);  // the user scrolls to the top to read
    logLines(300, 400);
    ASSERT_TRUE(WaitUntil(allShown));
    // Let a refresh that would scroll come and go.
    QTest::qWait(3 * 25);
    // Unticked, the list does not move back to the bottom when new lines arrive.
    EXPECT_EQ(scroll->value(), 0);
    // The store kept every line while the list was not following, the first one as well as the
    // last.
    EXPECT_NE(LogRows().find("line 399\n"), std::string::npos);
    EXPECT_NE(LogRows().find("line 0\n"), std::string::npos);

    // Ticked again, the list catches up at once and follows from then on.
    WithSettingsDialog([&](QDialog* dialog) {
        Click(OptionBox(dialog));
        Click(Button(dialog, IDOK));
    });
    // The wait starts before any new line is logged.
    EXPECT_TRUE(WaitUntil([&] { return scroll->value() == scroll->maximum(); }));
    logLines(400, 450);
    EXPECT_TRUE(WaitUntil([&] { return allShown() && scroll->value() == scroll->maximum(); }));
}

TEST_F(DialogTest, should_refuse_a_pick_that_leaves_no_room_for_the_separator) {
    // The served directory holds at most 259 characters with its separator.
    struct Case {
        std::size_t length;
        bool accepted;
    };
    // 258 characters plus the separator make 259 and fit; 259 or more leave no room for the
    // separator.
    constexpr Case cases[] = {{258, true}, {259, false}, {300, false}};
    for (const Case& pick : cases) {
        SCOPED_TRACE(pick.length);
        // Folders of 200 characters at most, each one inside the last.
        std::string relative;
        // The scratch path without its '/'; each folder adds one before its name.
        for (std::size_t length = m_scratch.Path().size() - 1; length < pick.length;) {
            // Each step adds one separator and up to 200 characters. With a scratch path of 7
            // characters, reaching 258 takes 200 and then 50: 6 + 201 + 51 = 258.
            std::size_t nameLength = std::min<std::size_t>(pick.length - length - 1, 200);
            relative += (relative.empty() ? "" : "/") + std::string(nameLength, 'd');
            length += nameLength + 1;
        }
        const std::string dir = m_scratch.MakeDir(relative);
        ASSERT_EQ(dir.size(), pick.length);
        const std::string before = ServeDir();
        WithSettingsDialog([&](QDialog* dialog) {
            Browse(dialog, [&](QFileDialog* picker) { PickByTyping(picker, dir); });
            // A refused pick leaves the box showing what the served directory was before.
            const std::string expectedBox = pick.accepted ? dir : before;
            EXPECT_EQ(DirBox(dialog)->text().toStdString(), expectedBox);
            Click(Button(dialog, IDOK));
        });
        // The served directory changes only for an accepted pick.
        EXPECT_EQ(ServeDir(), pick.accepted ? dir + "/" : before);
    }
}

namespace {

QCheckBox* TftpOptionsBox(QDialog* dialog) {
    // Uploads box is control1004 and this one is control1003; both are found by name and are null
    // when the language library lacks them.
    return dialog->findChild<QCheckBox*>("control1003");
}

QCheckBox* TftpUploadsBox(QDialog* dialog) {
    return dialog->findChild<QCheckBox*>("control1004");
}

// Fetches `name` with curl, which asks for tsize, blksize and timeout, into
// `out`, and returns the bytes received ("" when nothing came).
// Any thread but the user-interface thread, which must keep its events going.
std::string FetchAskingForOptionsOnThisThread(const std::string& name, const std::string& out) {
    unlink(out.c_str());
    // Asking for a block size makes curl send TFTP options, which the server either answers or
    // ignores.
    RunCommand("curl -sS --tftp-blksize 1468 -o '" + out + "' 'tftp://127.0.0.1/" + name + "'",
               nullptr, 30000);
    std::string content = ReadWholeFile(out);
    unlink(out.c_str());
    return content;
}

}  // namespace

TEST_F(DialogTest, should_switch_option_answers_at_once_for_later_requests) {
    const std::string content = MakeContent(5000, 3);
    ASSERT_TRUE(SetServeDir(m_scratch.MakeDir("files").c_str()));
    m_scratch.WriteFile("files/image.bin", content);
    const std::string out = m_scratch.Path() + "fetched.bin";
    // The text of the IDS_OPTIONS_ACCEPTED format before its first '%' is the fixed start of the
    // line logged each time options are answered.
    const QString format = AfxLoadString(IDS_OPTIONS_ACCEPTED);
    const QString accepted = format.left(format.indexOf('%'));
    ASSERT_FALSE(accepted.isEmpty());
    const auto answeredLines = [&] { return QString::fromStdString(LogRows()).count(accepted); };
    // The switch starts off, so the first step fetches without answered options.
    ASSERT_FALSE(g_bAnswerTftpOptions.load()) << "off unless lanfeed.ini says otherwise";

    const struct {
        const char* what;
        bool clickBox;
        UINT closeWith;
        bool on;
    } steps[] = {
        {"off at start", false, IDOK, false},
        {"ticked, then Cancel", true, IDCANCEL, true},
        {"left ticked", false, IDOK, true},
        {"unticked, then OK", true, IDOK, false},
    };
    int expectedLines = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        WithSettingsDialog([&](QDialog* dialog) {
            QCheckBox* box = TftpOptionsBox(dialog);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text().remove('&').toStdString(),
                      "Answer TFTP options (block size, window size, transfer size, time-out)");
            EXPECT_EQ(box->isChecked(), g_bAnswerTftpOptions.load());
            if (step.clickBox) {
                Click(box);
            }
            // The click changes the switch at once, so Cancel afterwards does not revert it.
            EXPECT_EQ(g_bAnswerTftpOptions.load(), step.on) << "in force before the dialog closes";
            Click(Button(dialog, step.closeWith));
        });
        EXPECT_EQ(g_bAnswerTftpOptions.load(), step.on);
        std::string fetched;
        OnOtherThread([&] { fetched = FetchAskingForOptionsOnThisThread("image.bin", out); });
        EXPECT_TRUE(SameBytes(fetched, content));
        expectedLines += step.on ? 1 : 0;
        // The wait lets the log catch up; the exact check after it catches a line too many, not
        // just one too few.
        EXPECT_TRUE(WaitUntil([&] { return answeredLines() >= expectedLines; }, 5000));
        EXPECT_EQ(answeredLines(), expectedLines);
    }
}

// Each step uploads under a new name and then looks for that file in the served folder.
TEST_F(DialogTest, should_switch_uploads_at_once_for_later_requests) {
    ASSERT_TRUE(SetServeDir(m_scratch.MakeDir("files").c_str()));
    const std::string local = m_scratch.WriteFile("backup.cfg", MakeContent(3000, 5));
    ASSERT_FALSE(g_bAcceptUploads.load()) << "off unless lanfeed.ini says otherwise";
    const struct {
        const char* what;
        bool clickBox;
        UINT closeWith;
        bool on;
    } steps[] = {
        {"off at start", false, IDOK, false},
        {"ticked, then Cancel", true, IDCANCEL, true},
        {"left ticked", false, IDOK, true},
        {"unticked, then OK", true, IDOK, false},
    };
    int step_number = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        WithSettingsDialog([&](QDialog* dialog) {
            QCheckBox* box = TftpUploadsBox(dialog);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text().remove('&').toStdString(),
                      "Accept uploads of new files (write requests)");
            EXPECT_EQ(box->isChecked(), g_bAcceptUploads.load());
            if (step.clickBox) {
                Click(box);
            }
            EXPECT_EQ(g_bAcceptUploads.load(), step.on) << "in force before the dialog closes";
            Click(Button(dialog, step.closeWith));
        });
        EXPECT_EQ(g_bAcceptUploads.load(), step.on);
        // A new name for each step keeps a file stored by an earlier step from being counted for
        // this one.
        const std::string name = "put" + std::to_string(++step_number) + ".cfg";
        OnOtherThread([&] {
            RunCommand("tftp 127.0.0.1 -m octet -c put '" + local + "' " + name, nullptr, 30000);
        });
        // The file holds the uploaded content exactly when uploads are on.
        EXPECT_EQ(m_scratch.ReadFile("files/" + name) == MakeContent(3000, 5), step.on);
    }
}

namespace {

QCheckBox* TftpIpv6Box(QDialog* dialog) {
    return dialog->findChild<QCheckBox*>("control1005");
}

// The UDP sockets listening on port 69, as `ss` lists them ("[::]:69" for
// the IPv6 one, "0.0.0.0:69" for the IPv4 one).
std::string Port69Listeners() {
    std::string listeners;
    // -H drops the header line, -n shows numbers, -u lists UDP, -l lists listening sockets, and
    // the filter keeps those bound to port 69.
    RunCommand("ss -Hnuln 'sport = :69'", &listeners, 10000);
    return listeners;
}

bool ListensOnIpv6(const std::string& listeners) {
    return listeners.find("[::]:69") != std::string::npos;
}

}  // namespace

TEST_F(DialogTest, should_open_and_close_the_ipv6_port_with_its_box) {
    const std::string content = MakeContent(3000, 7);
    ASSERT_TRUE(SetServeDir(m_scratch.MakeDir("files").c_str()));
    m_scratch.WriteFile("files/six.bin", content);
    const std::string out = m_scratch.Path() + "six.bin";
    ASSERT_FALSE(g_bServeIpv6.load()) << "off unless lanfeed.ini says otherwise";
    const struct {
        const char* what;
        bool clickBox;
        UINT closeWith;
        bool on;
    } steps[] = {
        {"off at start", false, IDOK, false},
        {"ticked, then Cancel", true, IDCANCEL, true},
        {"left ticked", false, IDOK, true},
        {"unticked, then OK", true, IDOK, false},
        {"ticked again, then OK", true, IDOK, true},
        {"unticked again, then Cancel", true, IDCANCEL, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        WithSettingsDialog([&](QDialog* dialog) {
            QCheckBox* box = TftpIpv6Box(dialog);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text().remove('&').toStdString(), "Serve over IPv6 too");
            EXPECT_EQ(box->isChecked(), g_bServeIpv6.load());
            if (step.clickBox) {
                Click(box);
            }
            EXPECT_EQ(g_bServeIpv6.load(), step.on) << "in force before the dialog closes";
            Click(Button(dialog, step.closeWith));
        });
        // The listener follows the switch within a second: two are allowed.
        std::string listeners;
        // The listener follows the switch within a second, and two are allowed.
        EXPECT_TRUE(WaitUntil(
            [&] {
                listeners = Port69Listeners();
                return ListensOnIpv6(listeners) == step.on;
            },
            2000))
            << listeners;
        // Only the IPv6 socket opens and closes with the box; the IPv4 one stays open throughout.
        EXPECT_NE(listeners.find("0.0.0.0:69"), std::string::npos)
            << "the IPv4 port stays open: " << listeners;
        std::string fetched;
        OnOtherThread([&] {
            unlink(out.c_str());
            // Switched off, nothing answers and curl waits out its time: a
            // second is plenty for 3,000 bytes on loopback.
            const std::string maxTime = step.on ? "10" : "1";
            RunCommand(
                "curl -sS --max-time " + maxTime + " -o '" + out + "' 'tftp://[::1]/six.bin'",
                nullptr, 30000);
            fetched = ReadWholeFile(out);
            unlink(out.c_str());
        });
        if (step.on) {
            EXPECT_TRUE(SameBytes(fetched, content));
        } else {
            // Switched off, nothing answers on IPv6 and no bytes arrive.
            EXPECT_TRUE(fetched.empty()) << "fetched over IPv6 while switched off";
        }
    }
}

TEST_F(DialogTest, should_say_on_the_uploads_box_while_the_served_folder_refuses_uploads) {
    // The program's own folder (served at every start unless lanfeed.ini
    // names another) and its subfolders take no upload: the box says so, and
    // says it no more once another folder is picked.
    const std::string kPlain = "Accept uploads of new files (write requests)";
    const std::string kRefused = "Accept uploads (refused in the program's folder)";
    const std::string elsewhere = m_scratch.MakeDir("files");
    const std::string beneath = ProgramDir() + "served-beneath";
    // The folder may remain from an earlier run, so a directory that already exists is also
    // accepted.
    ASSERT_TRUE(std::filesystem::create_directories(beneath) ||
                std::filesystem::is_directory(beneath));
    const struct {
        const char* what;
        std::string pick;  // empty: keep the folder served
        std::string text;
    } steps[] = {
        {"the program's folder", "", kRefused},
        {"another folder", elsewhere, kPlain},
        {"a folder beneath the program's", beneath, kRefused},
        {"another folder again", elsewhere, kPlain},
    };
    ASSERT_EQ(ServeDir(), ProgramDir());
    WithSettingsDialog([&](QDialog* dialog) {
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            // An empty pick keeps the folder already served, the program's own at the first step.
            if (!step.pick.empty()) {
                Browse(dialog, [&](QFileDialog* picker) { PickByTyping(picker, step.pick); });
            }
            QCheckBox* box = TftpUploadsBox(dialog);
            ASSERT_NE(box, nullptr);
            // The box's text follows each pick while the dialog stays open, without OK.
            EXPECT_EQ(box->text().remove('&').toStdString(), step.text);
        }
        Click(Button(dialog, IDOK));
    });
    // The folder lies inside the program's directory, not the scratch one, so it is removed here.
    std::filesystem::remove(beneath);
}

TEST_F(DialogTest, should_show_no_options_box_when_the_library_has_none) {
    // This test library, built from no_options_box_lang.cpp, has the settings dialog without boxes
    // 1003 and 1004.
    HRESMODULE older = LoadResLibrary(LANFEED_NO_OPTIONS_BOX_LANG);
    ASSERT_NE(older, nullptr);
    // The dialogs are built from the resources of this handle, so the settings dialog comes from
    // the library loaded above.
    AfxSetResourceHandle(older);
    // With both switches on, the test shows that a dialog without their boxes leaves them alone.
    g_bAnswerTftpOptions.store(true);
    g_bAcceptUploads.store(true);
    WithSettingsDialog([&](QDialog* dialog) {
        EXPECT_EQ(TftpOptionsBox(dialog), nullptr);
        EXPECT_EQ(TftpUploadsBox(dialog), nullptr);
        ASSERT_NE(OptionBox(dialog), nullptr);
        ASSERT_NE(DirBox(dialog), nullptr);
        EXPECT_EQ(DirBox(dialog)->text().toStdString(), ProgramDir());
        // The follow-new-lines box still works, so the switch goes from 1 to 0.
        Click(OptionBox(dialog));
        Click(Button(dialog, IDOK));
    });
    EXPECT_TRUE(g_bAnswerTftpOptions.load()) << "the switch stays as it was";
    EXPECT_TRUE(g_bAcceptUploads.load()) << "the switch stays as it was";
    g_bAcceptUploads.store(false);
    EXPECT_EQ(g_bSettingsCheck, 0);
    // The fixture's own library is put back before the test library is freed.
    AfxSetResourceHandle(m_module);
    FreeResLibrary(older);
}
