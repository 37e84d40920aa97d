// The log view's list in Win32: an owner-data report list that reads the
// rows it paints from the store, refreshed on a timer after the store's
// wake-up.
#include "app/log_list.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <commctrl.h>

#include "app/framework/win32/notify_target.h"
#include "app/framework/win32/ui_thread_window.h"
#include "app/framework/win32/window_handle.h"
#include "platform/thread_check.h"

namespace {

// Posted by a logging thread: the store has changed since the last look.
constexpr UINT kWakeUpMessage = WM_APP + 2;
constexpr UINT_PTR kRefreshTimer = 1;
const COLORREF kListBackground = RGB(212, 208, 200);
constexpr int kColumnWidth = 1000;

}  // namespace

struct CLogList::Impl : CNotifyTarget {
    Impl(CLogList* owner, HWND list, CLogStore* store)
        : pOwner(owner), pStore(store), hList(list) {}

    // LVN_GETDISPINFO: the text of a row, read from the store straight into
    // the list's buffer.
    LRESULT OnNotify(NMHDR* header, bool* handled) override {
        if (header->code == LVN_GETDISPINFOA) {
            LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(header)->item;
            if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
                item.pszText[0] = '\0';
                if (item.iItem >= 0 && item.iItem < shown && item.iSubItem == 0) {
                    pStore->ReadRow(firstRow + static_cast<uint64_t>(item.iItem), item.pszText,
                                    item.cchTextMax);
                }
            }
            *handled = true;
            return 0;
        }
        if (header->code == LVN_ODFINDITEMA) {
            *handled = true;
            return -1;  // typing a row's start finds nothing
        }
        return 0;
    }

    // The wake-up window: a wake-up starts the refresh timer unless it runs.
    static LRESULT CALLBACK WakeProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* impl = reinterpret_cast<Impl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (impl && message == kWakeUpMessage) {
            if (!impl->bTimerRunning) {
                impl->bTimerRunning = SetTimer(hwnd, kRefreshTimer, kRefreshMs, nullptr) != 0;
            }
            return 0;
        }
        if (impl && message == WM_TIMER && wParam == kRefreshTimer) {
            KillTimer(hwnd, kRefreshTimer);
            impl->bTimerRunning = false;
            impl->pOwner->Refresh();
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }

    void ShowRow(int row) const {
        if (hList && row >= 0) {
            SendMessageA(hList, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        }
    }

    CLogList* pOwner;
    CLogStore* pStore;
    HWND hList;
    // Wake-ups are posted to it: one that arrives after the list is gone is
    // dropped with the window.
    HWND hWakeWindow = nullptr;
    bool bTimerRunning = false;
    bool followNewest = true;
    // The lines shown: numbered firstRow to firstRow + shown - 1.
    uint64_t firstRow = 0;
    int shown = 0;
};

CLogList::CLogList(WindowHandle list, CLogStore* store)
    : m_impl(new Impl(this, HwndOf(list), store)) {
    HWND hList = m_impl->hList;
    if (hList) {
        SendMessageA(hList, LVM_SETUNICODEFORMAT, FALSE, 0);
        SendMessageA(hList, LVM_SETEXTENDEDLISTVIEWSTYLE,
                     LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
                     LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
        SendMessageA(hList, LVM_SETBKCOLOR, 0, kListBackground);
        SendMessageA(hList, LVM_SETTEXTBKCOLOR, 0, kListBackground);
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = LVCFMT_LEFT;
        column.cx = ScaleToScreen(kColumnWidth);
        column.pszText = const_cast<char*>("");
        SendMessageA(hList, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
        SetNotifyTarget(hList, m_impl);
    }
    m_impl->hWakeWindow = CreateMessageWindow(Impl::WakeProcedure, m_impl);
    store->SetWatcher(this);
    // Rows logged before the list was made are shown as well.
    Refresh();
}

CLogList::~CLogList() {
    Detach();
    if (m_impl->hList) {
        SetNotifyTarget(m_impl->hList, nullptr);
    }
    if (m_impl->hWakeWindow) {
        DestroyWindow(m_impl->hWakeWindow);
    }
    delete m_impl;
}

void CLogList::SetHeading(const std::string& heading) {
    AssertUiThread();
    if (!m_impl->hList) {
        return;
    }
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT;
    column.pszText = const_cast<char*>(heading.c_str());
    SendMessageA(m_impl->hList, LVM_SETCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
}

void CLogList::SetFollowNewest(bool follow) {
    AssertUiThread();
    m_impl->followNewest = follow;
}

void CLogList::ScrollToEnd() {
    AssertUiThread();
    Refresh();
    m_impl->ShowRow(m_impl->shown - 1);
}

void CLogList::ClearRows(CLogRows* cleared) {
    AssertUiThread();
    m_impl->pStore->Clear(cleared);
    Refresh();
}

void CLogList::Refresh() {
    AssertUiThread();
    const CLogStoreLook look = m_impl->pStore->Look();
    if (look.m_firstRow == m_impl->firstRow && look.m_count == m_impl->shown) {
        return;
    }
    m_impl->firstRow = look.m_firstRow;
    m_impl->shown = look.m_count;
    HWND hList = m_impl->hList;
    if (!hList) {
        return;
    }
    // A new count without the list's own repaint, then one invalidate for
    // every row: rows that left the store moved the others up.
    SendMessageA(hList, LVM_SETITEMCOUNT, static_cast<WPARAM>(look.m_count),
                 LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    if (m_impl->followNewest) {
        m_impl->ShowRow(look.m_count - 1);
    }
    InvalidateRect(hList, nullptr, FALSE);
}

void CLogList::Detach() {
    AssertUiThread();
    // Under the store's lock: once this returns, no logging thread is inside
    // OnLogStoreChanged any more.
    m_impl->pStore->SetWatcher(nullptr);
    if (m_impl->hWakeWindow && m_impl->bTimerRunning) {
        KillTimer(m_impl->hWakeWindow, kRefreshTimer);
        m_impl->bTimerRunning = false;
    }
}

CLogStore* CLogList::Store() const {
    return m_impl->pStore;
}

void CLogList::OnLogStoreChanged() {
    // One wake-up at most is outstanding: the store tells us again only after
    // the next look. Posted, never sent: the logging thread goes on at once.
    // Without its window the list refreshes only when asked: a null window
    // would post to this thread instead.
    if (m_impl->hWakeWindow) {
        PostMessageA(m_impl->hWakeWindow, kWakeUpMessage, 0, 0);
    }
}
