// The About dialog: built from its template, owned by the main window, closed
// by OK, Escape or the close box, with the services' logging going on.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/framework/qt/frame_window.h"
#include "lang/resource_ids.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

bool IsAbout(QWidget* modal) {
    return modal->windowTitle() == "About Veltrona TFTP Server";
}

}  // namespace

TEST_F(DialogTest, should_open_the_about_dialog_owned_by_the_main_window_and_close_it) {
    struct Case {
        const char* how;
        std::function<void(QDialog*)> close;
    };
    const Case cases[] = {
        {"OK", [](QDialog* d) { Click(Button(d, IDOK)); }},
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close box", [](QDialog* d) { d->close(); }},
    };
    for (const Case& closing : cases) {
        SCOPED_TRACE(closing.how);
        bool shown = false;
        WhenModal(IsAbout, [&](QWidget* modal) {
            shown = true;
            auto* dialog = qobject_cast<QDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->parentWidget(), m_window);
            bool namesVersion = false;
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                namesVersion = namesVersion || label->text().contains("version 1.0");
            }
            EXPECT_TRUE(namesVersion);
            closing.close(dialog);
            EXPECT_FALSE(dialog->isVisible());
        });
        EXPECT_TRUE(m_frame->SendCommand(ID_APP_ABOUT));
        EXPECT_TRUE(shown);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(DialogTest, should_show_the_services_lines_while_the_about_dialog_is_open) {
    bool shown = false;
    WhenModal(IsAbout, [&](QWidget* modal) {
        shown = true;
        // A real request: the transfer logs the request and the missing file,
        // and the list shows both while the dialog stays open.
        EXPECT_EQ(Fetch("no-such-file.bin"), "");
        EXPECT_TRUE(WaitForShownRow("Request from 127.0.0.1")) << LogRows();
        EXPECT_TRUE(WaitForShownRow("no-such-file.bin")) << LogRows();
        EXPECT_TRUE(modal->isVisible());
        Click(Button(qobject_cast<QDialog*>(modal), IDOK));
    });
    EXPECT_TRUE(m_frame->SendCommand(ID_APP_ABOUT));
    EXPECT_TRUE(shown);
}
