// The log view's list in Qt: a model that reads the store, on a tree view
// made to look like a one-column report list.
#include "app/qt/log_list.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QHeaderView>
#include <QMetaObject>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include "app/framework/qt/window_handle.h"
#include "platform/thread_check.h"

namespace {

const QColor kListBackground(212, 208, 200);

// A list in report form: one column under a visible heading, one row per
// line, whole rows selected one at a time, the selection kept visible without
// focus, no sorting, no editing, no context menu, on the list's grey.
void LookLikeLogList(QTreeView* list) {
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setSortingEnabled(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::NoContextMenu);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setWordWrap(false);
    list->setHeaderHidden(false);
    list->setFrameShape(QFrame::StyledPanel);

    QHeaderView* heading = list->header();
    heading->setStretchLastSection(false);
    heading->setSectionsClickable(false);
    heading->setSortIndicatorShown(false);
    heading->setSectionResizeMode(QHeaderView::Interactive);
    heading->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    heading->resizeSection(0, 1000);

    QPalette colours = list->palette();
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
    list->setPalette(colours);
    list->setAutoFillBackground(true);
    list->viewport()->setAutoFillBackground(true);
}

// Shows the lines numbered m_firstRow to m_firstRow + m_shown - 1 of the
// store, as the last look at it found them. A row that has left the store
// since reads as empty until the next look resets the model.
class CLogListModel : public QAbstractListModel {
  public:
    explicit CLogListModel(CLogStore* store) : m_pStore(store) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_shown;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_shown) {
            return {};
        }
        std::string row = m_pStore->RowText(m_firstRow + static_cast<uint64_t>(index.row()));
        return QString::fromLocal8Bit(row.data(), static_cast<qsizetype>(row.size()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            return m_heading;
        }
        return {};
    }

    // Publishes what `look` found; returns whether anything changed.
    bool Show(const CLogStoreLook& look) {
        if (look.m_firstRow != m_firstRow) {
            beginResetModel();
            m_firstRow = look.m_firstRow;
            m_shown = look.m_count;
            endResetModel();
            return true;
        }
        if (look.m_count > m_shown) {
            beginInsertRows(QModelIndex(), m_shown, look.m_count - 1);
            m_shown = look.m_count;
            endInsertRows();
            return true;
        }
        return false;
    }

    CLogStore* m_pStore;
    uint64_t m_firstRow = 0;
    int m_shown = 0;
    QString m_heading;
};

}  // namespace

struct CLogList::Impl {
    explicit Impl(CLogStore* store) : pStore(store), model(store) {}

    CLogStore* pStore;
    CLogListModel model;
    QPointer<QAbstractItemView> view;
    QTimer refreshTimer;
    // Wake-ups are queued to it: one that arrives after the list is gone is
    // dropped with it.
    QObject wakeUps;
    bool followNewest = true;
};

QAbstractItemModel* LogListModel(const CLogList& list) {
    return &list.Parts().model;
}

CLogList::CLogList(WindowHandle list, CLogStore* store) : m_impl(new Impl(store)) {
    auto* view = qobject_cast<QAbstractItemView*>(WidgetOf(list));
    m_impl->view = view;
    m_impl->refreshTimer.setSingleShot(true);
    m_impl->refreshTimer.setInterval(kRefreshMs);
    QObject::connect(&m_impl->refreshTimer, &QTimer::timeout, &m_impl->wakeUps,
                     [this] { Refresh(); });
    // Rows are one line of text each: a view that need not measure every row
    // scrolls to the end of thousands of them cheaply.
    auto* tree = qobject_cast<QTreeView*>(view);
    if (tree) {
        tree->setUniformRowHeights(true);
    }
    if (view) {
        view->setModel(&m_impl->model);
    }
    if (tree) {
        LookLikeLogList(tree);
    }
    store->SetWatcher(this);
    // Rows logged before the list was made are shown as well.
    Refresh();
}

CLogList::~CLogList() {
    Detach();
    delete m_impl;
}

void CLogList::SetHeading(const std::string& heading) {
    AssertUiThread();
    m_impl->model.m_heading = QString::fromLocal8Bit(heading.c_str());
    emit m_impl->model.headerDataChanged(Qt::Horizontal, 0, 0);
}

void CLogList::SetFollowNewest(bool follow) {
    AssertUiThread();
    m_impl->followNewest = follow;
}

void CLogList::ScrollToEnd() {
    AssertUiThread();
    Refresh();
    if (QAbstractItemView* view = m_impl->view) {
        view->scrollToBottom();
    }
}

void CLogList::ClearRows(CLogRows* cleared) {
    AssertUiThread();
    m_impl->pStore->Clear(cleared);
    Refresh();
}

void CLogList::Refresh() {
    AssertUiThread();
    if (!m_impl->model.Show(m_impl->pStore->Look())) {
        return;
    }
    QAbstractItemView* view = m_impl->view;
    if (!view) {
        return;
    }
    if (m_impl->followNewest) {
        view->scrollToBottom();
    }
    view->viewport()->update();
}

void CLogList::Detach() {
    AssertUiThread();
    // Under the store's lock: once this returns, no logging thread is inside
    // OnLogStoreChanged any more.
    m_impl->pStore->SetWatcher(nullptr);
    m_impl->refreshTimer.stop();
}

CLogStore* CLogList::Store() const {
    return m_impl->pStore;
}

void CLogList::OnLogStoreChanged() {
    // One wake-up at most is outstanding: the store tells us again only after
    // the next look, however many lines come meanwhile. A wake-up that
    // arrives after this object is gone is dropped by Qt.
    QMetaObject::invokeMethod(
        &m_impl->wakeUps,
        [this] {
            if (!m_impl->refreshTimer.isActive()) {
                m_impl->refreshTimer.start();
            }
        },
        Qt::QueuedConnection);
}
