#include "app/lanfeed_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPalette>

#include "app/framework/resources.h"
#include "app/log_list.h"
#include "app/settings_dlg.h"
#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/thread_check.h"

namespace {
const QColor kListBackground(212, 208, 200);
}

CLanfeedView::CLanfeedView() = default;
CLanfeedView::~CLanfeedView() {
    // A list that no thread was ever given has nobody left to use it.
    if (!m_bLogListHandedOut.exchange(true)) {
        delete m_pLogList;
    }
}

ILogView* CLanfeedView::GetLogList() const {
    m_bLogListHandedOut = true;
    return m_pLogList;
}

int CLanfeedView::OnCreate() {
    // A list in report form: one column under a visible heading, one row per
    // line, whole rows selected one at a time, the selection kept visible
    // without focus, no sorting, no editing, no context menu.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::NoContextMenu);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);
    setHeaderHidden(false);
    setFrameShape(QFrame::StyledPanel);

    m_pLogList = new CLogList(this);
    m_pLogList->SetHeading(AfxLoadString(IDS_LOG_COLUMN));
    // Whether the list follows new lines is the settings dialog's option.
    ApplySettingsCheck(m_pLogList);

    QHeaderView* heading = header();
    heading->setStretchLastSection(false);
    heading->setSectionsClickable(false);
    heading->setSortIndicatorShown(false);
    heading->setSectionResizeMode(QHeaderView::Interactive);
    heading->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    heading->resizeSection(0, 1000);

    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, kListBackground);
        colours.setColor(group, QPalette::AlternateBase, kListBackground);
        colours.setColor(group, QPalette::Window, kListBackground);
    }
    // The selection looks the same with or without focus.
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
    return 0;
}

void CLanfeedView::OnDestroy() {
    // The rows not yet written go to the log file while the list still holds
    // them; then no thread may touch the list any more. The CLogList itself
    // stays: a logging thread may still hold a pointer to it.
    FlushLogView();
    if (m_pLogList) {
        m_pLogList->Detach();
    }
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
        m_pLogList->DeleteAllRows();
    }
}

void CLanfeedView::OnSettings() {
    AssertUiThread();
    CSettingsDlg dialog(m_pLogList);
    dialog.DoModal();
}

void CLanfeedView::contextMenuEvent(QContextMenuEvent* event) {
    event->ignore();
}
