#include "app/lanfeed_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPalette>

#include "app/framework/qt/qt_resources.h"
#include "app/qt/log_list.h"
#include "app/settings_dlg.h"
#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/thread_check.h"

namespace {
const QColor kListBackground(212, 208, 200);
}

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

    m_pLogStore = new CLogStore;
    m_pLogList = new CLogList(this, m_pLogStore);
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

void CLanfeedView::contextMenuEvent(QContextMenuEvent* event) {
    event->ignore();
}
