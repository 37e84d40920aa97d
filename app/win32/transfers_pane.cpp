// The transfers pane in Win32: an owner-data report list over a sampler of
// the progress table, sorted by a clicked heading, the progress drawn as a
// bar, the full path in a row's tooltip.
#include "app/transfers_pane.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "app/framework/resources.h"
#include "app/framework/win32/notify_target.h"
#include "app/framework/win32/window_handle.h"
#include "app/transfer_texts.h"
#include "lang/resource_ids.h"
#include "tftp/transfer_sampler.h"

namespace {

// How often the pane looks at the table while it is shown: five times a
// second.
constexpr UINT kTickMs = 200;
// Timer id on the list window, matched in WM_TIMER and killed on hide and on destroy.
constexpr UINT_PTR kTickTimer = 1;
// The subclass is identified by this id together with SubclassProcedure; both are needed to remove
// it.
constexpr UINT_PTR kSubclassId = 1;
const COLORREF kFailedText = RGB(160, 0, 0);

// The columns' shares of the pane's width: at the window's default width
// all eight show; a wider pane widens each in proportion.
constexpr int kColumnWidths[CTransferColumns::kColumnCount] = {100, 85, 55, 85, 55, 55, 50, 75};
// Must equal the sum of kColumnWidths, 560; FitColumns divides by it, so changing one width
// without this skews every share.
constexpr int kColumnWidthsTotal = 100 + 85 + 55 + 85 + 55 + 55 + 50 + 75;
// Floor for a fitted column, in the same unscaled units as the widths above, scaled for the screen
// before use.
constexpr int kMinColumnWidth = 40;

// `value` in the user's way of writing whole numbers ("1,234,567"); plain
// digits when the system cannot say.
std::string NumberText(uint64_t value) {
    const std::string digits = std::to_string(value);
    char decimal[8] = ".";
    char thousand[8] = ",";
    char grouping[16] = "3";
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, sizeof decimal);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousand, sizeof thousand);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SGROUPING, grouping, sizeof grouping);
    // NumDigits 0: whole numbers only, so the decimal separator is never shown.
    NUMBERFMTA format{};
    format.NumDigits = 0;
    // Without it a count of 0 comes back empty.
    format.LeadingZero = 1;
    // "3;0" is groups of three: the format takes it as the number 3.
    format.Grouping =
        static_cast<UINT>(grouping[0] >= '0' && grouping[0] <= '9' ? grouping[0] - '0' : 3);
    format.lpDecimalSep = decimal;
    format.lpThousandSep = thousand;
    // The values are unsigned, so the negative order never comes into play, but the structure
    // takes one.
    format.NegativeOrder = 1;
    // 64 chars hold the largest 64-bit value: 20 digits plus 6 separators of at most 7 chars each
    // is 62, plus the terminator.
    char text[64];
    // A return of 0 means failure; the plain digits are shown then.
    if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits.c_str(), &format, text, sizeof text) > 0) {
        return text;
    }
    return digits;
}

// The pane's state behind the list window: it owns the sampler, the display order and the sort and
// sizing choices, receives the list's notifications through CNotifyTarget and its window messages
// through a subclass, and deletes itself when the window is destroyed.
class CTransfersPaneWindow : public CNotifyTarget, public CTransferColumns {
  public:
    CTransfersPaneWindow(HWND list, const CTransferProgress& table)
        : m_hList(list), m_sampler(table) {
        for (int column = 0; column < kColumnCount; ++column) {
            // Kept as members because SetUp passes a writable pointer into each heading's text.
            m_headings[column] = AfxLoadText(TransferHeadingId(column));
        }
    }

    // Called once, on the still hidden list, so the subclass is in place for the first
    // WM_SHOWWINDOW that starts the ticks.
    void SetUp() {
        // ANSI notifications: the handlers below answer only the A codes.
        SendMessageA(m_hList, LVM_SETUNICODEFORMAT, FALSE, 0);
        // LVS_EX_INFOTIP makes the list ask for each row's tip with LVN_GETINFOTIP.
        const DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP;
        SendMessageA(m_hList, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
        for (int column = 0; column < kColumnCount; ++column) {
            LVCOLUMNA item{};
            item.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
            // Numeric columns are right-aligned so that their digits line up.
            item.fmt = column == kBytes || column == kSpeed || column == kTimeLeft ? LVCFMT_RIGHT
                                                                                   : LVCFMT_LEFT;
            item.cx = ScaleToScreen(kColumnWidths[column]);
            item.iSubItem = column;
            item.pszText = m_headings[column].data();
            SendMessageA(m_hList, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column),
                         reinterpret_cast<LPARAM>(&item));
        }
        SetNotifyTarget(m_hList, this);
        // `this` travels as the subclass data, so that the static procedure can reach the pane.
        SetWindowSubclass(m_hList, SubclassProcedure, kSubclassId,
                          reinterpret_cast<DWORD_PTR>(this));
    }

    LRESULT OnNotify(NMHDR* header, bool* handled) override {
        switch (header->code) {
            case LVN_GETDISPINFOA: {
                LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(header)->item;
                if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
                    // iItem is a display position; RowAt maps it through m_order to a sampler row,
                    // and a position out of range yields an empty cell.
                    const CTransferRow* row = RowAt(item.iItem);
                    const std::string text = row ? CellText(*row, item.iSubItem) : std::string();
                    // lstrcpynA cuts the text to the list's buffer, terminator included.
                    lstrcpynA(item.pszText, text.c_str(), item.cchTextMax);
                }
                *handled = true;
                return 0;
            }
            case LVN_GETINFOTIPA: {
                auto* tip = reinterpret_cast<NMLVGETINFOTIPA*>(header);
                const CTransferRow* row = RowAt(tip->iItem);
                if (row && tip->pszText && tip->cchTextMax > 0) {
                    lstrcpynA(tip->pszText, row->m_path.c_str(), tip->cchTextMax);
                }
                *handled = true;
                return 0;
            }
            case LVN_COLUMNCLICK: {
                const int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
                // A click on the sorted column flips direction; any other column starts ascending.
                // Column clicks never set m_sortColumn back to -1.
                m_bAscending = column == m_sortColumn ? !m_bAscending : true;
                m_sortColumn = column;
                ShowSortArrow();
                Sort();
                // Every visible row may have moved, so the whole list is repainted.
                InvalidateRect(m_hList, nullptr, FALSE);
                *handled = true;
                return 0;
            }
            case LVN_ODFINDITEMA:
                *handled = true;
                // -1: typing the start of a row finds nothing.
                return -1;
            case NM_CUSTOMDRAW:
                *handled = true;
                return CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
            default:
                return 0;
        }
    }

  private:
    static LRESULT CALLBACK SubclassProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                              UINT_PTR, DWORD_PTR data) {
        auto* pane = reinterpret_cast<CTransfersPaneWindow*>(data);
        switch (message) {
            case WM_SHOWWINDOW:
                // Looks at the table only while shown.
                if (lParam == 0) {
                    if (wParam) {
                        pane->Tick();
                        SetTimer(hwnd, kTickTimer, kTickMs, nullptr);
                    } else {
                        KillTimer(hwnd, kTickTimer);
                    }
                }
                break;
            case WM_TIMER:
                if (wParam == kTickTimer) {
                    pane->Tick();
                    return 0;
                }
                break;
            case WM_SIZE: {
                // The list handles its own resize first; the columns are refitted afterwards.
                LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
                pane->FitColumns();
                return result;
            }
            case WM_NOTIFY: {
                // The heading's edge dragged: from now on the user's widths
                // stand.
                const UINT code = reinterpret_cast<NMHDR*>(lParam)->code;
                // Both A and W codes are checked, so a drag is noticed whichever form the header
                // sends.
                if (code == HDN_BEGINTRACKA || code == HDN_BEGINTRACKW ||
                    code == HDN_DIVIDERDBLCLICKA || code == HDN_DIVIDERDBLCLICKW) {
                    pane->m_bUserSized = true;
                }
                break;
            }
            case WM_NCDESTROY: {
                // The timer, the notify routing and the subclass go before the default handling,
                // and the pane is deleted last, so no later message reaches a freed pane.
                KillTimer(hwnd, kTickTimer);
                SetNotifyTarget(hwnd, nullptr);
                RemoveWindowSubclass(hwnd, SubclassProcedure, kSubclassId);
                LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
                // The pane's only owner is the window, as CreateTransfersPane hands it over.
                delete pane;
                return result;
            }
            default:
                break;
        }
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }

    // One look at the table, the rows sorted, a new count and one
    // invalidate.
    void Tick() {
        m_sampler.Sample(CTransferSampler::CClock::now());
        // Sorted on every tick, since a sample can change the rows' count and values.
        Sort();
        // The count is set without the list's own invalidate or scroll; the single invalidate
        // after it repaints once.
        SendMessageA(m_hList, LVM_SETITEMCOUNT, static_cast<WPARAM>(m_order.size()),
                     LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
        InvalidateRect(m_hList, nullptr, FALSE);
    }

    // Rows stay in the order the transfers came until a heading is clicked.
    void Sort() {
        const std::vector<CTransferRow>& rows = m_sampler.Rows();
        m_order.resize(rows.size());
        // m_order restarts as 0 to n-1 each time, so with no sort column the rows show in the
        // sampler's order.
        std::iota(m_order.begin(), m_order.end(), std::size_t{0});
        if (m_sortColumn < 0) {
            return;
        }
        // stable_sort keeps rows with equal keys in arrival order; both keys are built afresh on
        // every comparison.
        std::stable_sort(m_order.begin(), m_order.end(), [&](std::size_t a, std::size_t b) {
            const CTransferSortKey first = TransferSortKey(rows[a], m_sortColumn);
            const CTransferSortKey second = TransferSortKey(rows[b], m_sortColumn);
            const bool before =
                first.m_bText ? first.m_text < second.m_text : first.m_number < second.m_number;
            const bool after =
                first.m_bText ? second.m_text < first.m_text : second.m_number < first.m_number;
            // Descending swaps the operands rather than negating, which keeps a strict order and
            // leaves equal rows in arrival order in both directions.
            return m_bAscending ? before : after;
        });
    }

    void ShowSortArrow() const {
        // Without a header control the loop below does nothing.
        HWND heading = reinterpret_cast<HWND>(SendMessageA(m_hList, LVM_GETHEADER, 0, 0));
        for (int column = 0; heading && column < kColumnCount; ++column) {
            HDITEMA item{};
            item.mask = HDI_FORMAT;
            SendMessageA(heading, HDM_GETITEMA, static_cast<WPARAM>(column),
                         reinterpret_cast<LPARAM>(&item));
            // Both arrow flags are cleared on every column, then one is set on the sorted column
            // only.
            item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
            if (column == m_sortColumn) {
                item.fmt |= m_bAscending ? HDF_SORTUP : HDF_SORTDOWN;
            }
            SendMessageA(heading, HDM_SETITEMA, static_cast<WPARAM>(column),
                         reinterpret_cast<LPARAM>(&item));
        }
    }

    // Shares the pane's width among the columns in the proportions of their
    // starting widths, until the user drags a column's edge.
    void FitColumns() {
        RECT client;
        GetClientRect(m_hList, &client);
        // A client rectangle starts at 0, so its right edge is the width.
        const int width = client.right;
        if (m_bUserSized || width <= 0) {
            return;
        }
        int used = 0;
        for (int column = 0; column < kColumnCount; ++column) {
            // Each column but the last gets its share, truncated; the last takes what remains so
            // the columns fill the width; e.g. at width 600 the first gets 100 * 600 / 560 = 107.
            const int share = column + 1 < kColumnCount
                                  ? kColumnWidths[column] * width / kColumnWidthsTotal
                                  : width - used;
            // With the floor applied, a narrow pane's columns can add up to more than its width.
            const int size = std::max(share, ScaleToScreen(kMinColumnWidth));
            SendMessageA(m_hList, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), size);
            used += size;
        }
    }

    const CTransferRow* RowAt(int index) const {
        const std::vector<CTransferRow>& rows = m_sampler.Rows();
        // Null for a position beyond m_order or for an entry beyond the sampler's rows.
        if (index < 0 || static_cast<std::size_t>(index) >= m_order.size() ||
            m_order[static_cast<std::size_t>(index)] >= rows.size()) {
            return nullptr;
        }
        return &rows[m_order[static_cast<std::size_t>(index)]];
    }

    std::string CellText(const CTransferRow& row, int column) const {
        switch (column) {
            case kDevice:
                return DeviceText(row.m_peer);
            case kFile:
                return row.Name();
            case kDirection:
                return AfxLoadText(DirectionTextId(row.m_direction));
            case kBytes: {
                const std::string done = NumberText(row.m_bytesDone);
                // Without a known size only the count done is shown.
                if (row.m_size == kUnknownSize) {
                    return done;
                }
                return BytesOfText(AfxLoadText(IDS_TRANSFERS_BYTES_OF), done,
                                   NumberText(row.m_size));
            }
            case kProgress:
                return ProgressText(ProgressPermille(row));
            case kSpeed:
                return RateText(row.m_bytesPerSecond);
            case kTimeLeft:
                return TimeText(row.m_secondsLeft);
            case kState:
                return AfxLoadText(StateTextId(row.m_state));
            default:
                return std::string();
        }
    }

    // Failed rows in red; the file name elided in the middle, so that both
    // its start and its extension stay visible in a narrow column; the
    // progress column as a bar with its percentage (a row without a known
    // size shows nothing there).
    LRESULT CustomDraw(NMLVCUSTOMDRAW* draw) const {
        switch (draw->nmcd.dwDrawStage) {
            case CDDS_PREPAINT:
                // Asking for item and then subitem notifications is what brings each cell to the
                // stage below.
                return CDRF_NOTIFYITEMDRAW;
            case CDDS_ITEMPREPAINT:
                return CDRF_NOTIFYSUBITEMDRAW;
            case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
                const int item = static_cast<int>(draw->nmcd.dwItemSpec);
                const CTransferRow* row = RowAt(item);
                if (!row) {
                    return CDRF_DODEFAULT;
                }
                const bool bFailed = IsFailedState(row->m_state);
                // The colour is set for every cell; CDRF_NEWFONT makes the list use it for the
                // cells it draws itself.
                draw->clrText = bFailed ? kFailedText : GetSysColor(COLOR_WINDOWTEXT);
                const int permille = ProgressPermille(*row);
                // Rows without a known size fall through to default drawing of an empty text.
                if (draw->iSubItem == kProgress && permille >= 0) {
                    DrawProgress(draw->nmcd.hdc, item, permille);
                    return CDRF_SKIPDEFAULT;
                }
                if (draw->iSubItem == kFile) {
                    DrawFileName(draw->nmcd.hdc, item, row->Name(), bFailed);
                    return CDRF_SKIPDEFAULT;
                }
                return CDRF_NEWFONT;
            }
            default:
                return CDRF_DODEFAULT;
        }
    }

    // The cell of column `column` in row `item`, painted with the row's
    // background (the selection's colours when it is selected); returns the
    // colour for its text.
    COLORREF PaintCell(HDC dc, int item, int column, bool bFailed, RECT* cell) const {
        *cell = RECT{};
        // LVM_GETSUBITEMRECT takes the column in `top` and the kind of rectangle in `left` on
        // input, and returns the cell there.
        cell->top = column;
        cell->left = LVIR_BOUNDS;
        SendMessageA(m_hList, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item),
                     reinterpret_cast<LPARAM>(cell));
        const bool bSelected =
            SendMessageA(m_hList, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED) != 0;
        const bool bFocused = GetFocus() == m_hList;
        int background = COLOR_WINDOW;
        COLORREF text = bFailed ? kFailedText : GetSysColor(COLOR_WINDOWTEXT);
        if (bSelected) {
            // A selection in an unfocused list uses the button face and keeps the row's text
            // colour, red if failed.
            background = bFocused ? COLOR_HIGHLIGHT : COLOR_BTNFACE;
            text = bFocused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text;
        }
        FillRect(dc, cell, GetSysColorBrush(background));
        return text;
    }

    void DrawFileName(HDC dc, int item, const char* name, bool bFailed) const {
        RECT cell;
        const COLORREF text = PaintCell(dc, item, kFile, bFailed, &cell);
        // The list's own margin beside a cell's text.
        RECT label = cell;
        InflateRect(&label, -ScaleToScreen(6), 0);
        // The width left after the margins on both sides, in pixels.
        const std::string shown = MiddleElided(dc, name, label.right - label.left);
        // Transparent, so the cell's fill shows behind the text.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, text);
        DrawTextA(dc, shown.c_str(), static_cast<int>(shown.size()), &label,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }

    // `name` as it fits `width` pixels: whole, or its start and end with
    // "..." between them.
    static std::string MiddleElided(HDC dc, const std::string& name, int width) {
        auto fits = [&](const std::string& text) {
            SIZE size{};
            GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
            return size.cx <= width;
        };
        if (fits(name)) {
            return name;
        }
        // keep counts the characters kept around the dots, from one fewer than the whole name down
        // to 0, the end getting the smaller half; e.g. for a 16-character "report_final.txt",
        // keeping 9 gives "repor" + "..." + ".txt".
        for (std::size_t keep = name.size(); keep-- > 0;) {
            const std::size_t tail = keep / 2;
            const std::string text =
                name.substr(0, keep - tail) + "..." + name.substr(name.size() - tail);
            // At keep 0 the bare "..." is returned even when it does not fit.
            if (fits(text) || keep == 0) {
                return text;
            }
        }
        // Reached only for an empty name that does not fit.
        return "...";
    }

    void DrawProgress(HDC dc, int item, int permille) const {
        RECT cell;
        PaintCell(dc, item, kProgress, false, &cell);
        RECT bar = cell;
        InflateRect(&bar, -2, -2);
        // A cell too small for the 2-pixel inset draws no bar.
        if (bar.right <= bar.left || bar.bottom <= bar.top) {
            return;
        }
        FillRect(dc, &bar, GetSysColorBrush(COLOR_WINDOW));
        RECT done = bar;
        // E.g. a 100-pixel bar at 250 thousandths fills 25 pixels; the product is taken before the
        // division.
        done.right = bar.left + static_cast<LONG>((bar.right - bar.left) * permille / 1000);
        FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
        // The frame is drawn after the fills so that they cannot cover it.
        FrameRect(dc, &bar, GetSysColorBrush(COLOR_BTNSHADOW));
        const std::string text = ProgressText(permille);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &bar,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }

    HWND m_hList;
    CTransferSampler m_sampler;
    std::string m_headings[kColumnCount];
    std::vector<std::size_t> m_order;  // the sampler's rows in the order shown
    // -1 keeps arrival order; otherwise the column sorted by.
    int m_sortColumn = -1;
    bool m_bAscending = true;
    // Set once the user drags or double-clicks a divider; FitColumns leaves the widths alone after
    // that.
    bool m_bUserSized = false;
};

}  // namespace

WindowHandle CreateTransfersPane(WindowHandle hParent, const CTransferProgress& table) {
    // Hidden until the frame shows it; the timer runs while it is shown.
    HWND list = CreateWindowExA(
        WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
        WS_CHILD | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0,
        0, 0, 0, HwndOf(hParent), nullptr, ProgramInstance(), nullptr);
    // Null when the list cannot be made; no pane state exists then.
    if (!list) {
        return nullptr;
    }
    // The window owns the pane's state from here on: WM_NCDESTROY deletes it.
    auto* pane = new CTransfersPaneWindow(list, table);
    // SetUp must run before the window is returned, so that the subclass sees its first showing.
    pane->SetUp();
    return HandleOf(list);
}
