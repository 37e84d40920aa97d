#include "app/lanfeed_view.h"

#include "app/framework/resources.h"
#include "app/log_list.h"
#include "app/settings_dlg.h"
#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/thread_check.h"

CLanfeedView::CLanfeedView() = default;
CLanfeedView::~CLanfeedView() {
    delete m_pLogList;
    // A store that no thread was ever given has nobody left to use it.
    if (!m_bLogStoreHandedOut.exchange(true)) {
        delete m_pLogStore;
    }
}

CLogStore* CLanfeedView::GetLogStore() const {
    m_bLogStoreHandedOut = true;
    return m_pLogStore;
}

int CLanfeedView::OnCreate() {
    // The list in report form with one column, on the list's grey, showing
    // the store's lines.
    m_pLogStore = new CLogStore;
    m_pLogList = new CLogList(GetWindowHandle(), m_pLogStore);
    m_pLogList->SetHeading(AfxLoadText(IDS_LOG_COLUMN));
    // Whether the list follows new lines is the settings dialog's option.
    ApplySettingsCheck(m_pLogList);
    return 0;
}

void CLanfeedView::OnDestroy() {
    // The rows not yet written go to the log file, and every later line goes
    // straight there. The store itself stays: a logging thread may still hold
    // a pointer to it.
    if (m_pLogList) {
        m_pLogList->Detach();
    }
    DetachLogStore(m_pLogStore);
}

bool CLanfeedView::OnCommand(UINT nID) {
    switch (nID) {
        case ID_EDIT_CLEAR:
            OnEditClear();
            return true;
        case ID_SETTINGS:
            OnSettings();
            return true;
        default:
            return false;
    }
}

void CLanfeedView::OnEditClear() {
    AssertUiThread();
    // The cleared rows are dropped, not written; the log lock is not taken.
    if (m_pLogList) {
        m_pLogList->ClearRows();
    }
}

void CLanfeedView::OnSettings() {
    AssertUiThread();
    CSettingsDlg dialog(m_pLogList);
    dialog.DoModal();
}
