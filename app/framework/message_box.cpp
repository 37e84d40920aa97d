#include "app/framework/message_box.h"

#include <QMessageBox>

#include "app/framework/frame_wnd.h"
#include "app/framework/resources.h"
#include "app/framework/win_app.h"
#include "lang/resource_ids.h"
#include "platform/thread_check.h"

int AfxMessageBox(const QString& text) {
    AssertUiThread();
    CWinApp* app = AfxGetApp();
    QWidget* owner = nullptr;
    if (app && app->m_pMainWnd && app->m_pMainWnd->isVisible()) {
        owner = app->m_pMainWnd;
    }
    QString caption = app ? QString::fromLocal8Bit(app->m_pszAppName.c_str()) : QString();
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
    box.exec();
    return IDOK;
}

int AfxMessageBox(UINT nIDPrompt) {
    return AfxMessageBox(AfxLoadString(nIDPrompt));
}
