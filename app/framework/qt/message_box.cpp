/*
 * Shows modal message boxes with a single OK button and always returns IDOK. Warnings carry the
 * application name as caption and are owned by the main window when it is visible. The plain box
 * takes its own caption and has no owner.
 */
#include "app/framework/message_box.h"

#include <QMessageBox>
#include <QWidget>

#include "app/framework/app_context.h"
#include "app/framework/qt/qt_resources.h"
#include "app/framework/qt/window_handle.h"
#include "lang/resource_ids.h"
#include "platform/thread_check.h"

namespace {

int ShowWarning(const QString& text) {
    AssertUiThread();
    CAppContext* app = AfxGetAppContext();
    QWidget* owner = app ? WidgetOf(app->GetMainWindowHandle()) : nullptr;
    // A hidden main window is not used as owner, so the box opens as a top-level window of its
    // own.
    if (owner && !owner->isVisible()) {
        owner = nullptr;
    }
    QString caption = app ? QString::fromLocal8Bit(app->m_strAppName.c_str()) : QString();
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
    box.exec();
    return IDOK;
}

}  // namespace

int AfxMessageBox(const std::string& text) {
    return ShowWarning(QString::fromLocal8Bit(text.c_str()));
}

// The prompt is the language library's string with this resource number.
int AfxMessageBox(UINT nIDPrompt) {
    return ShowWarning(AfxLoadString(nIDPrompt));
}

int AfxPlainMessageBox(const std::string& text, const std::string& caption) {
    AssertUiThread();
    QMessageBox box(QMessageBox::NoIcon, QString::fromLocal8Bit(caption.c_str()),
                    QString::fromLocal8Bit(text.c_str()), QMessageBox::Ok);
    box.exec();
    return IDOK;
}
