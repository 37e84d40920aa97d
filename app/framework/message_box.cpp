/*
 * Shows framework warnings in a QMessageBox, titled with the application's name.
 */
#include "app/framework/message_box.h"

#include <QMessageBox>
#include <QWidget>

#include "app/framework/app_context.h"
#include "app/framework/resources.h"
#include "lang/resource_ids.h"
#include "platform/thread_check.h"

int AfxMessageBox(const QString& text) {
    AssertUiThread();
    CAppContext* app = AfxGetAppContext();
    QWidget* owner = app ? app->GetMainWindowWidget() : nullptr;
    // A hidden main window would give the box no visible parent, so the box then has no owner.
    if (owner && !owner->isVisible()) {
        owner = nullptr;
    }
    // Without an application context the caption is empty.
    QString caption = app ? QString::fromLocal8Bit(app->m_strAppName.c_str()) : QString();
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
    box.exec();
    // The box offers only OK, so IDOK is always returned.
    return IDOK;
}

int AfxMessageBox(UINT nIDPrompt) {
    return AfxMessageBox(AfxLoadString(nIDPrompt));
}
