// The main window as start-up builds it, with the TFTP listener running in the
// same process, and the means to drive its modal dialogs as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "app/framework/afx.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/temp_dir.h"

class QCheckBox;
class QDialog;
class QFileDialog;
class QLineEdit;
class QPushButton;

// Fetches `name` from the listener with the tftp-hpa client into `out` and
// returns the bytes received ("" when nothing came); `out` is removed again.
// Any thread but the user-interface thread, which must keep its events going.
std::string FetchOnThisThread(const std::string& name, const std::string& out);

// Compares fetched bytes, saying where they part instead of printing them.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);

class DialogTest : public CMainWindowFixture {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Sends command `nID` as the menu does, running `drive` on the settings
    // dialog once it shows. Fails the test when no such dialog showed.
    void WithSettingsDialog(const std::function<void(QDialog*)>& drive);

    // Fetches `name` from the listener with the tftp-hpa client and returns the
    // bytes received ("" when nothing came). Keeps events going meanwhile.
    std::string Fetch(const std::string& name);
    // The served directory as transfers read it.
    static std::string ServeDir();
    // Every row the log holds, shown or not, joined by '\n'.
    std::string LogRows() const;
    // Waits until the widget shows a row containing `text`.
    bool WaitForShownRow(const std::string& text, int timeoutMs = 10000) const;

    // Clicks `button` with the mouse.
    static void Click(QWidget* button);
    static QLineEdit* DirBox(QDialog* dialog);
    static QCheckBox* OptionBox(QDialog* dialog);
    static QPushButton* Button(QDialog* dialog, UINT nID);

    // Clicks Browse on `settings`; once the folder picker shows, runs
    // `inPicker` on it. Returns when the picker has closed.
    void Browse(QDialog* settings, const std::function<void(QFileDialog*)>& inPicker);
    // In the picker: puts `path` into its name box and presses Choose.
    static void PickByTyping(QFileDialog* picker, const std::string& path);
    static void CancelPicker(QFileDialog* picker);

    std::thread m_listener;
    std::atomic<bool> m_listenerDone{false};
    CTempDir m_scratch;
};
