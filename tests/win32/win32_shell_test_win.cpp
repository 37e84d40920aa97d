// The Win32 back end's parts in this process, controls found as the system
// finds them: the log view's owner-data list, the settings dialog, the
// frame's menu. Needs a display (tools/test-windows.sh gives Wine one).
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/framework/app_context.h"
#include "app/framework/frame_wnd.h"
#include "app/framework/recent_file_list.h"
#include "app/framework/resources.h"
#include "app/framework/view.h"
#include "app/framework/win32/notify_target.h"
#include "app/framework/win32/window_handle.h"
#include "app/framework/window.h"
#include "app/log_list.h"
#include "app/settings_dlg.h"
#include "app/transfer_texts.h"
#include "app/transfers_pane.h"
#include "lang/resource_ids.h"
#include "log/log_store.h"
#include "platform/res_library.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_switches.h"
#include "tftp/transfer_progress.h"

namespace {

// Runs the messages of this thread until `done` holds or 5 s have passed.
bool PumpUntil(const std::function<bool()>& done) {
    // GetTickCount wraps around. The signed difference below still turns non-negative once the
    // deadline is reached, so the wait ends after about 5000 ms even when the count wraps in
    // between.
    const DWORD deadline = GetTickCount() + 5000;
    while (!done()) {
        if (static_cast<LONG>(GetTickCount() - deadline) >= 0) {
            return false;
        }
        MSG message;
        // Every queued message is handled before `done` is checked again, so this thread's timers
        // and posted messages run between checks. The 5 ms sleep keeps the loop from spinning.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(5);
    }
    return true;
}

// A top-level window that hands its controls' notifications back to them,
// as the frame does.
LRESULT CALLBACK HostProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // ReflectNotify is offered each notification first. When it reports that it handled one, its
    // result goes back to the control; otherwise the default procedure answers.
    if (message == WM_NOTIFY && ReflectNotify(lParam, &result)) {
        return result;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MakeHostWindow() {
    // The class is registered once per process. A failed registration is remembered, every later
    // call then returns null, and the fixtures skip on that as having no display.
    static const bool bRegistered = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = HostProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "LanfeedTestHost";
        return RegisterClassA(&windowClass) != 0;
    }();
    if (!bRegistered) {
        return nullptr;
    }
    return CreateWindowExA(0, "LanfeedTestHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 600, 300,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The log view's list in a window of its own: the list as the log view makes
// it, 600 x 300 (about a dozen rows on screen).
class OwnerDataLogList : public testing::Test {
  protected:
    void SetUp() override {
        // The common controls are registered before the list view's window is made.
        InitCommonControls();
        m_hHost = MakeHostWindow();
        if (!m_hHost) {
            GTEST_SKIP() << "no window can be made: no display";
        }
        // The view's window is a child of the host, so the list's WM_NOTIFY messages reach
        // HostProcedure and are reflected back to it.
        ASSERT_TRUE(m_view.CreateViewWindow(HandleOf(m_hHost)));
        m_hList = HwndOf(m_view.GetWindowHandle());
        RECT client;
        GetClientRect(m_hHost, &client);
        // The list fills the host's client area, so the page size that IsRowOnScreen relies on
        // follows from the host's 600 x 300.
        MoveWindow(m_hList, 0, 0, client.right, client.bottom, TRUE);
        // The CLogList is made only after the view's window exists, and it reads the same store
        // that AppendRows fills. TearDown deletes it before it destroys the host.
        m_pList = new CLogList(m_view.GetWindowHandle(), &m_store);
    }
    void TearDown() override {
        delete m_pList;
        // When SetUp skipped, there is no host and m_pList is still null, so deleting it does
        // nothing.
        if (m_hHost) {
            DestroyWindow(m_hHost);
        }
    }

    // Rows "<prefix> 0", "<prefix> 1" ...
    void AppendRows(const std::string& prefix, int count) {
        for (int i = 0; i < count; ++i) {
            const std::string line = prefix + " " + std::to_string(i);
            // This is a fatal assertion inside a void helper, so a failure leaves only this
            // helper. The calling test goes on unless it checks for failure itself.
            ASSERT_EQ(m_store.Append(line, 1000000, nullptr), LogAppend::kAppended);
        }
    }
    int ItemCount() const {
        // The list holds no rows of its own, so this is the count the list was last given, not the
        // store's count. The tests wait for it with PumpUntil.
        return static_cast<int>(SendMessageA(m_hList, LVM_GETITEMCOUNT, 0, 0));
    }
    // What the list shows in row `row`: asked of the list, which asks its
    // parent (LVN_GETDISPINFO), which asks the store.
    std::string ItemText(int row) const {
        // The buffer starts empty, so a row the list gives no text for reads as "", as the first
        // test expects at row 200.
        char text[256] = "";
        LVITEMA item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(m_hList, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
        return text;
    }
    bool IsRowOnScreen(int row) const {
        // A row is on screen when it falls within the page that starts at the top visible index.
        // With 200 rows and about a dozen per page, row 199 on screen means row 0 is not.
        const int top = static_cast<int>(SendMessageA(m_hList, LVM_GETTOPINDEX, 0, 0));
        const int perPage = static_cast<int>(SendMessageA(m_hList, LVM_GETCOUNTPERPAGE, 0, 0));
        return row >= top && row < top + perPage;
    }
    bool ShowsRows(int count) const { return ItemCount() == count; }

    HWND m_hHost = nullptr;
    HWND m_hList = nullptr;
    CListView m_view;
    CLogStore m_store;
    CLogList* m_pList = nullptr;
};

TEST_F(OwnerDataLogList, shows_the_stores_rows_under_its_heading_on_grey_and_follows_the_newest) {
    m_pList->SetHeading("Activity");
    AppendRows("line", 200);
    // The list's count follows the store only as this thread's messages are handled, so the test
    // waits for it instead of reading it at once.
    ASSERT_TRUE(PumpUntil([&] { return ShowsRows(200); })) << "rows shown: " << ItemCount();
    EXPECT_EQ(ItemText(0), "line 0");
    EXPECT_EQ(ItemText(123), "line 123");
    EXPECT_EQ(ItemText(199), "line 199");
    EXPECT_EQ(ItemText(200), "") << "past the last row";
    EXPECT_TRUE(IsRowOnScreen(199)) << "the newest row is shown";
    EXPECT_FALSE(IsRowOnScreen(0));

    char heading[64] = "";
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = heading;
    column.cchTextMax = sizeof heading;
    ASSERT_TRUE(SendMessageA(m_hList, LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&column)));
    EXPECT_STREQ(heading, "Activity");
    EXPECT_EQ(column.cx, 1000);
    // RGB(212, 208, 200) is the grey background that the test name speaks of.
    EXPECT_EQ(SendMessageA(m_hList, LVM_GETBKCOLOR, 0, 0), RGB(212, 208, 200));
    // Owner data means the list asks its parent for each row's text through LVN_GETDISPINFO. That
    // is how ItemText ends up reading the store.
    EXPECT_NE(GetWindowLongPtrA(m_hList, GWL_STYLE) & LVS_OWNERDATA, 0) << "the list holds no rows";
}

TEST_F(OwnerDataLogList, shows_the_rows_after_a_spill_and_more_rows_between_two_refreshes) {
    AppendRows("before", 50);
    ASSERT_TRUE(PumpUntil([&] { return ShowsRows(50); }));
    // Between two refreshes: the 50 rows go to the file (the spill), and the
    // line that spilled them and five more arrive.
    CLogRows spilled;
    // This append returns kSpilled and hands over the 50 earlier rows in `spilled`. Afterwards
    // "spilling" is the store's first row.
    ASSERT_EQ(m_store.Append("spilling", 10, &spilled), LogAppend::kSpilled);
    EXPECT_EQ(spilled.Count(), 50);
    AppendRows("after", 5);
    // The six rows are "spilling" and "after 0" to "after 4". The list has to drop the 50 old rows
    // rather than add to them, even though it was never refreshed between the spill and the five
    // appends.
    ASSERT_TRUE(PumpUntil([&] { return ShowsRows(6); })) << "rows shown: " << ItemCount();
    EXPECT_EQ(ItemText(0), "spilling");
    EXPECT_EQ(ItemText(5), "after 4");
    EXPECT_TRUE(IsRowOnScreen(5));
}

TEST_F(OwnerDataLogList, stays_where_the_user_scrolled_when_told_not_to_follow_and_clears) {
    AppendRows("first", 100);
    ASSERT_TRUE(PumpUntil([&] { return ShowsRows(100); }));
    // With following off, new rows must leave the view where it is. LVM_ENSUREVISIBLE then scrolls
    // row 0 into view, as a user would.
    m_pList->SetFollowNewest(false);
    SendMessageA(m_hList, LVM_ENSUREVISIBLE, 0, FALSE);
    AppendRows("second", 100);
    ASSERT_TRUE(PumpUntil([&] { return ShowsRows(200); }));
    EXPECT_TRUE(IsRowOnScreen(0));
    EXPECT_FALSE(IsRowOnScreen(199));
    // ScrollToEnd moves to the last row at once, even with following off, so nothing is pumped
    // before the check.
    m_pList->ScrollToEnd();
    EXPECT_TRUE(IsRowOnScreen(199));

    // ClearRows empties the list and the store together, as the two counts below check.
    m_pList->ClearRows();
    EXPECT_EQ(ItemCount(), 0);
    EXPECT_EQ(m_store.Look().m_count, 0);
}

// The language library as the program's resource source.
class WithLanguageLibrary : public testing::Test {
  protected:
    void SetUp() override {
        InitCommonControls();
        // The language library supplies the dialog templates, menus and strings these fixtures
        // load once it is made the resource handle.
        m_hLibrary = LoadResLibrary(LANFEED_LANG_LIBRARY);
        ASSERT_NE(m_hLibrary, nullptr) << LANFEED_LANG_LIBRARY;
        AfxSetResourceHandle(m_hLibrary);
        // The window is made and destroyed only to learn whether a display exists. Without one,
        // the test is skipped.
        HWND probe = MakeHostWindow();
        if (!probe) {
            GTEST_SKIP() << "no window can be made: no display";
        }
        DestroyWindow(probe);
    }
    void TearDown() override {
        // The handle is cleared before the library is freed, so the resource handle never names a
        // freed module.
        AfxSetResourceHandle(nullptr);
        FreeResLibrary(m_hLibrary);
    }

    HRESMODULE m_hLibrary = nullptr;
};

// The settings dialog, looked at and clicked from its OnInitDialog.
class CSettingsDlgUnderTest : public CSettingsDlg {
  public:
    // This is called from OnInitDialog while DoModal runs, with the controls already set up by
    // CSettingsDlg. It must be set before DoModal, because calling an empty std::function throws
    // std::bad_function_call.
    std::function<void(CSettingsDlgUnderTest&)> m_onShown;
    void Click(UINT nID) {
        // As a click does: the check box changes, then its parent hears of it.
        HWND dialog = HwndOf(GetSafeHwnd());
        // The check state changes first and WM_COMMAND follows, so the dialog's handler reads the
        // new state, as it would after a real click.
        SendMessageA(HwndOf(GetDlgItem(nID)), BM_SETCHECK,
                     IsDlgButtonChecked(nID) ? BST_UNCHECKED : BST_CHECKED, 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED),
                     reinterpret_cast<LPARAM>(HwndOf(GetDlgItem(nID))));
    }

  protected:
    BOOL OnInitDialog() override {
        // The base sets up the controls first, so the callback sees them filled in.
        BOOL result = CSettingsDlg::OnInitDialog();
        m_onShown(*this);
        return result;
    }
};

using SettingsDialog = WithLanguageLibrary;

TEST_F(SettingsDialog, shows_the_settings_in_its_boxes_and_takes_clicks_at_once) {
    // SetServeDir must succeed so that the edit box has a known path to show.
    ASSERT_TRUE(SetServeDir("C:\\served\\"));
    // The answer-options switch is global. It is saved so the box can be checked against it and so
    // it can be restored after the test.
    const bool bOptionsBefore = g_bAnswerTftpOptions.load();
    CSettingsDlgUnderTest dialog;
    bool bShown = false;
    dialog.m_onShown = [&](CSettingsDlgUnderTest& shown) {
        bShown = true;
        for (UINT id : {IDC_SERVE_DIR, IDC_OPTION_CHECK, IDC_BROWSE, IDC_TFTP_OPTIONS,
                        IDC_TFTP_UPLOADS, IDC_TFTP_IPV6}) {
            EXPECT_NE(shown.GetDlgItem(id), nullptr) << "control " << id;
        }
        // No control has id 4242, so GetDlgItem gives null for it.
        EXPECT_EQ(shown.GetDlgItem(4242), nullptr);
        EXPECT_EQ(shown.GetControlText(IDC_SERVE_DIR), "C:\\served\\");
        // The option box starts checked. The two clicks below turn g_bSettingsCheck to 0 and back
        // to 1, so each click reaches the handler at once.
        EXPECT_EQ(shown.IsDlgButtonChecked(IDC_OPTION_CHECK), 1u);
        EXPECT_EQ(shown.IsDlgButtonChecked(IDC_TFTP_OPTIONS), bOptionsBefore ? 1u : 0u);
        EXPECT_FALSE(shown.GetControlText(IDC_TFTP_UPLOADS).empty());

        shown.SetControlText(IDC_SERVE_DIR, "D:\\elsewhere");
        EXPECT_EQ(shown.GetControlText(IDC_SERVE_DIR), "D:\\elsewhere");
        shown.Click(IDC_TFTP_OPTIONS);
        EXPECT_EQ(g_bAnswerTftpOptions.load(), !bOptionsBefore) << "in force at once";
        shown.Click(IDC_OPTION_CHECK);
        EXPECT_EQ(g_bSettingsCheck, 0);
        shown.Click(IDC_OPTION_CHECK);
        EXPECT_EQ(g_bSettingsCheck, 1);
        // OK, as the button would.
        PostMessageA(HwndOf(shown.GetSafeHwnd()), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(bShown);
    // Once DoModal has returned, the dialog has no window left, so its handle reads null.
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << "no window once it closed";
    // The global is put back, since later tests read it.
    g_bAnswerTftpOptions.store(bOptionsBefore);
}

TEST_F(SettingsDialog, a_template_the_library_lacks_gives_minus_one) {
    // 4321 names no template in the language library, so DoModal cannot make the dialog and
    // returns -1.
    CDialog dialog(4321);
    EXPECT_EQ(dialog.DoModal(), -1);
}

// What the frame asks of the application: the recent-file list alone.
class CTestAppContext : public CAppContext {
  public:
    bool OnCommand(UINT) override { return false; }
    void AddToRecentFileList(const std::string& path) override { m_list.Add(path); }
    WindowHandle GetMainWindowHandle() const override { return nullptr; }

    CRecentFileList m_list{4, "Recent File List", "File%d", 30};
};

using FrameMenu = WithLanguageLibrary;

// The File menu's items from the first separator on: ids and texts.
std::vector<std::pair<UINT, std::string>> FileMenuItems(CFrameWnd& frame) {
    // Submenu 0 is taken as the File menu. If there is no menu or submenu, `file` is null and the
    // loop yields an empty list.
    HMENU file = GetSubMenu(GetMenu(HwndOf(frame.GetFrameHandle())), 0);
    std::vector<std::pair<UINT, std::string>> items;
    for (int i = 0; file && i < GetMenuItemCount(file); ++i) {
        char text[256] = "";
        // Every item is read by its position, from the first to the last.
        GetMenuStringA(file, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        items.emplace_back(GetMenuItemID(file, i), text);
    }
    return items;
}

TEST_F(FrameMenu, shows_the_recent_files_in_place_of_the_placeholder_and_checks_items) {
    CTestAppContext app;
    app.m_pRecentFileList = &app.m_list;
    CFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(IDR_MAINFRAME, nullptr, nullptr));
    HWND hwnd = HwndOf(frame.GetFrameHandle());
    ASSERT_NE(hwnd, nullptr);
    HMENU menu = GetMenu(hwnd);
    ASSERT_NE(menu, nullptr);

    // No entries: the placeholder, greyed.
    EXPECT_NE(GetMenuState(menu, ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED, 0u);

    // The entries are added oldest first, so the later path becomes entry 1. The '&' in "R&D" must
    // come out doubled so the menu does not read it as a mnemonic.
    app.m_list.Add("C:\\images\\boot.img");
    app.m_list.Add("C:\\R&D\\kernel.bin");
    // As the system does when the File menu opens.
    SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(menu, 0)), 0);
    int recent = 0;
    // Only the first two recent-file ids may appear. Any other id in the recent range would mean
    // an extra or stale entry.
    for (const auto& [id, text] : FileMenuItems(frame)) {
        if (id == ID_FILE_MRU_FILE1) {
            EXPECT_EQ(text, "&1 C:\\R&&D\\kernel.bin");
            ++recent;
        } else if (id == ID_FILE_MRU_FILE1 + 1) {
            EXPECT_EQ(text, "&2 C:\\images\\boot.img");
            ++recent;
        } else {
            EXPECT_FALSE(id > ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST) << text;
        }
    }
    EXPECT_EQ(recent, 2);
    // Once there are entries, the first recent-file item is no longer greyed.
    EXPECT_EQ(GetMenuState(menu, ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED, 0u);

    frame.CheckMenuItem(ID_VIEW_TRANSFERS, true);
    EXPECT_NE(GetMenuState(menu, ID_VIEW_TRANSFERS, MF_BYCOMMAND) & MF_CHECKED, 0u);
    frame.CheckMenuItem(ID_VIEW_TRANSFERS, false);
    EXPECT_EQ(GetMenuState(menu, ID_VIEW_TRANSFERS, MF_BYCOMMAND) & MF_CHECKED, 0u);

    frame.SetCaption("a caption");
    EXPECT_EQ(frame.GetCaption(), "a caption");
    // The frame's window is destroyed here, while `frame` and `app` still exist.
    frame.DestroyWindow();
}

// The rectangle of `child` in its parent's client area.
RECT PlaceOf(HWND child) {
    RECT place;
    GetWindowRect(child, &place);
    // Both corners of the rectangle, two POINTs, are mapped from screen coordinates to the
    // parent's client coordinates.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

TEST_F(FrameMenu, shares_its_height_between_view_and_pane_with_a_bar_the_user_drags) {
    CTestAppContext app;
    CFrameWnd frame;
    // NewView<CListView> has the frame make a list view as its active view.
    ASSERT_TRUE(frame.LoadFrame(IDR_MAINFRAME, nullptr, &NewView<CListView>));
    HWND hwnd = HwndOf(frame.GetFrameHandle());
    HWND view = HwndOf(frame.GetActiveView()->GetWindowHandle());
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(PlaceOf(view).bottom, client.bottom) << "the view alone fills the frame";

    HWND pane = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 0, 0, hwnd,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    // The height left after the bar is shared 3 : 2 between view and pane. For example, with a
    // 300-pixel client and a 4-pixel bar, the view ends near 296 * 3 / 5 = 177, as the check below
    // works out.
    frame.SplitBelowView(HandleOf(pane), 3, 2);
    AfxShowWindow(HandleOf(pane), true);
    const RECT viewPlace = PlaceOf(view);
    const RECT panePlace = PlaceOf(pane);
    const int bar = panePlace.top - viewPlace.bottom;
    EXPECT_GT(bar, 0) << "a bar between them";
    EXPECT_EQ(panePlace.bottom, client.bottom);
    EXPECT_EQ(panePlace.right - panePlace.left, client.right);
    EXPECT_NEAR(viewPlace.bottom, (client.bottom - bar) * 3 / 5, 1) << "three fifths above";

    // The bar dragged 50 pixels up.
    const int grab = viewPlace.bottom + bar / 2;
    // The mouse messages go straight to the frame, in its client coordinates. The view's bottom
    // and the pane's top move together, so the bar keeps its height.
    SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, grab));
    SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, grab - 50));
    SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(100, grab - 50));
    EXPECT_NEAR(PlaceOf(view).bottom, viewPlace.bottom - 50, 1);
    EXPECT_EQ(PlaceOf(pane).top - PlaceOf(view).bottom, bar);
    // Dragged past the top, the view keeps a little height.
    SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, PlaceOf(view).bottom + 1));
    // -500 lies far above the client area. The view must still end up more than 20 pixels tall.
    SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, -500));
    SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
    EXPECT_GT(PlaceOf(view).bottom, 20);

    // Hidden, the pane gives its place back to the view.
    AfxShowWindow(HandleOf(pane), false);
    // The hidden pane's space goes back to the view, which again reaches the client's bottom.
    EXPECT_EQ(PlaceOf(view).bottom, client.bottom);
    frame.DestroyWindow();
}

using TransfersPane = WithLanguageLibrary;

sockaddr_in Peer(uint32_t address, uint16_t port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(address);
    peer.sin_port = htons(port);
    return peer;
}

// Column `column` of row `row` as the pane shows it.
std::string CellText(HWND list, int row, int column) {
    char text[256] = "";
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// A click on heading `column`, as the list reports it to its parent.
void ClickHeading(HWND list, int column) {
    NMLISTVIEW click{};
    click.hdr.hwndFrom = list;
    // The notification is built by hand and sent to the list's parent. The host reflects it back
    // to the pane, just as with a real click.
    click.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = column;
    SendMessageA(GetParent(list), WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
}

TEST_F(TransfersPane, shows_each_transfer_sorts_by_a_clicked_heading_and_tips_the_full_path) {
    HWND host = MakeHostWindow();
    ASSERT_NE(host, nullptr);
    CTransferProgress table(16);
    const char kLong[] = "C:\\served\\boards\\b-board-kernel.bin";
    // The name's offset is the length of "C:\served\", so the pane shows
    // "boards\b-board-kernel.bin" and keeps the full path for the tooltip.
    const int first = table.Claim(ETransferDirection::ToDevice, Peer(0x0A000002, 1000), kLong,
                                  std::strlen("C:\\served\\"), 4000, ETransferState::Sending);
    // With 1000 of 4000 bytes done, the pane shows "1,000 of 4,000" and "25 %".
    table.SetBytesDone(first, 1000);
    const int second =
        table.Claim(ETransferDirection::ToDevice, Peer(0x0A000001, 2000), "C:\\served\\a.bin",
                    std::strlen("C:\\served\\"), 2000, ETransferState::Sending);
    table.SetBytesDone(second, 2000);
    // The second transfer ends as Done. It is still listed at first and has left by the time the
    // pane is shown again after the long wait below.
    table.Release(second, ETransferState::Done);

    // The pane keeps reading `table` after it is made, since later claims show up in it. Here the
    // table outlives the host and the pane.
    HWND pane = HwndOf(CreateTransfersPane(HandleOf(host), table));
    ASSERT_NE(pane, nullptr);
    EXPECT_NE(GetWindowLongPtrA(pane, GWL_STYLE) & LVS_OWNERDATA, 0);
    EXPECT_FALSE(AfxIsWindowShown(HandleOf(pane))) << "hidden until the frame shows it";
    // Shown: it looks at the table at once, and then on its timer.
    AfxShowWindow(HandleOf(pane), true);
    ASSERT_EQ(SendMessageA(pane, LVM_GETITEMCOUNT, 0, 0), 2);

    // In the order the transfers came.
    EXPECT_EQ(CellText(pane, 0, CTransferColumns::kDevice), "10.0.0.2:1000");
    EXPECT_EQ(CellText(pane, 0, CTransferColumns::kFile), "boards\\b-board-kernel.bin");
    EXPECT_EQ(CellText(pane, 0, CTransferColumns::kDirection),
              AfxLoadText(IDS_TRANSFERS_TO_DEVICE));
    EXPECT_EQ(CellText(pane, 0, CTransferColumns::kBytes), "1,000 of 4,000");
    EXPECT_EQ(CellText(pane, 0, CTransferColumns::kProgress), "25 %");
    EXPECT_EQ(CellText(pane, 0, CTransferColumns::kState), AfxLoadText(IDS_TRANSFER_SENDING));
    EXPECT_EQ(CellText(pane, 1, CTransferColumns::kDevice), "10.0.0.1:2000");
    EXPECT_EQ(CellText(pane, 1, CTransferColumns::kState), AfxLoadText(IDS_TRANSFER_DONE_STATE));

    // A click on "Device" sorts by it, a second click the other way round.
    ClickHeading(pane, CTransferColumns::kDevice);
    EXPECT_EQ(CellText(pane, 0, CTransferColumns::kDevice), "10.0.0.1:2000");
    HWND heading = reinterpret_cast<HWND>(SendMessageA(pane, LVM_GETHEADER, 0, 0));
    HDITEMA column{};
    column.mask = HDI_FORMAT;
    SendMessageA(heading, HDM_GETITEMA, CTransferColumns::kDevice,
                 reinterpret_cast<LPARAM>(&column));
    EXPECT_NE(column.fmt & HDF_SORTUP, 0);
    ClickHeading(pane, CTransferColumns::kDevice);
    EXPECT_EQ(CellText(pane, 0, CTransferColumns::kDevice), "10.0.0.2:1000");

    // The tooltip of a row: the full path.
    char tip[MAX_PATH] = "";
    NMLVGETINFOTIPA request{};
    request.hdr.hwndFrom = pane;
    request.hdr.code = LVN_GETINFOTIPA;
    request.pszText = tip;
    request.cchTextMax = sizeof tip;
    request.iItem = 0;
    // The request is sent to the host as the list would send it. The pane fills `tip` with the
    // whole stored path, not the shortened name shown in the File column.
    SendMessageA(host, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request));
    EXPECT_STREQ(tip, kLong);

    // Hidden, it stops looking: a new transfer does not show until it is
    // shown again, and by then the ended transfer's row has had its time.
    AfxShowWindow(HandleOf(pane), false);
    table.Claim(ETransferDirection::FromDevice, Peer(0x0A000003, 3000), "C:\\served\\up.bin",
                std::strlen("C:\\served\\"), kUnknownSize, ETransferState::Receiving);
    const DWORD hiddenUntil = GetTickCount() + 3500;  // the linger and more
    // Messages go on running during the wait, so any timer the hidden pane still had would fire.
    // The count staying at 2 below shows that it did not refresh.
    PumpUntil([&] { return static_cast<LONG>(GetTickCount() - hiddenUntil) >= 0; });
    EXPECT_EQ(SendMessageA(pane, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(CellText(pane, 1, CTransferColumns::kDevice), "10.0.0.1:2000") << "as last seen";
    AfxShowWindow(HandleOf(pane), true);
    // There are still two rows: while the pane was hidden the upload arrived and the finished
    // transfer left.
    ASSERT_EQ(SendMessageA(pane, LVM_GETITEMCOUNT, 0, 0), 2);
    // Still sorted by device, the other way round.
    EXPECT_EQ(CellText(pane, 0, CTransferColumns::kDevice), "10.0.0.3:3000");
    // A transfer of kUnknownSize shows a plain byte count and an empty progress cell.
    EXPECT_EQ(CellText(pane, 0, CTransferColumns::kBytes), "0") << "an upload of unknown size";
    EXPECT_EQ(CellText(pane, 0, CTransferColumns::kProgress), "");
    EXPECT_EQ(CellText(pane, 1, CTransferColumns::kDevice), "10.0.0.2:1000");
    DestroyWindow(host);
}

}  // namespace
