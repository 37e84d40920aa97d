// Every text of the dialogs and the menu bar fits its control, in every
// language library: measured on the real widgets the shell builds from the
// templates, with the fonts and style of the offscreen platform (the same
// fontconfig fonts an X display uses).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <string>

#include "app/framework/qt/frame_window.h"
#include "lang/resource_ids.h"
#include "tests/support/main_window_fixture.h"

namespace {

class DialogTextFit : public CMainWindowFixture, public testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override { OpenMainWindow(0, GetParam()); }

    // Opens the dialog of command `nID` as the menu does and measures every
    // control in it; returns how many controls with text were measured.
    int MeasureDialogOf(UINT nID) {
        int measured = 0;
        bool shown = false;
        WhenModal([](QWidget* modal) { return qobject_cast<QDialog*>(modal) != nullptr; },
                  [&](QWidget* modal) {
                      shown = true;
                      measured = MeasureControls(qobject_cast<QDialog*>(modal));
                      qobject_cast<QDialog*>(modal)->done(IDCANCEL);
                  });
        EXPECT_TRUE(m_frame->SendCommand(nID));
        EXPECT_TRUE(shown) << "command " << nID << " showed no dialog";
        return measured;
    }

    static int MeasureControls(QDialog* dialog) {
        int measured = 0;
        const QRect inside(QPoint(0, 0), dialog->size());
        for (QWidget* control : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QString text;
            if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                text = button->text();
            } else if (auto* label = qobject_cast<QLabel*>(control)) {
                text = label->text();
            }
            SCOPED_TRACE(text.toStdString());
            EXPECT_TRUE(inside.contains(control->geometry())) << "the control leaves the dialog";
            if (text.isEmpty()) {
                continue;
            }
            ++measured;
            const QSize room = control->size();
            if (auto* label = qobject_cast<QLabel*>(control)) {
                // Wrapped at the control's width, every line and every word fits.
                EXPECT_LE(label->heightForWidth(room.width()), room.height());
                for (const QString& word : text.split(QRegularExpression("\\s+"))) {
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(word), room.width())
                        << word.toStdString();
                }
            } else {
                // What the style asks for the text, the box or the frame, and
                // the margins.
                QSize wanted = control->sizeHint();
                EXPECT_LE(wanted.width(), room.width());
                EXPECT_LE(control->fontMetrics().height(), room.height());
            }
        }
        return measured;
    }
};

TEST_P(DialogTextFit, should_fit_every_text_of_the_about_and_settings_dialogs) {
    EXPECT_EQ(MeasureDialogOf(ID_APP_ABOUT), 3);  // title, description, OK
    // label, Browse..., four check boxes, OK, Cancel
    EXPECT_EQ(MeasureDialogOf(ID_SETTINGS), 8);
}

TEST_P(DialogTextFit, should_fit_the_menu_bar_into_the_main_window) {
    QMenuBar* bar = m_window->menuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_LE(bar->sizeHint().width(), m_window->width());
    EXPECT_EQ(bar->actions().size(), 4);
}

INSTANTIATE_TEST_SUITE_P(EachLanguage, DialogTextFit,
                         testing::Values("vizize_ze.dll", "vizize_de.dll"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, 9);
                         });

}  // namespace
