#include "app/qt/log_list.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include "platform/thread_check.h"

namespace {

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
    bool followNewest = true;
};

CLogList::CLogList(QAbstractItemView* view, CLogStore* store) : m_impl(new Impl(store)) {
    m_impl->view = view;
    m_impl->refreshTimer.setSingleShot(true);
    m_impl->refreshTimer.setInterval(kRefreshMs);
    connect(&m_impl->refreshTimer, &QTimer::timeout, this, [this] { Refresh(); });
    // Rows are one line of text each: a view that need not measure every row
    // scrolls to the end of thousands of them cheaply.
    if (auto* tree = qobject_cast<QTreeView*>(view)) {
        tree->setUniformRowHeights(true);
    }
    view->setModel(&m_impl->model);
    store->SetWatcher(this);
    // Rows logged before the list was made are shown as well.
    Refresh();
}

CLogList::~CLogList() {
    Detach();
    delete m_impl;
}

void CLogList::SetHeading(const QString& heading) {
    AssertUiThread();
    m_impl->model.m_heading = heading;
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

QAbstractItemModel* CLogList::Model() const {
    return &m_impl->model;
}

CLogStore* CLogList::Store() const {
    return m_impl->pStore;
}

void CLogList::OnLogStoreChanged() {
    // One wake-up at most is outstanding: the store tells us again only after
    // the next look, however many lines come meanwhile. A wake-up that
    // arrives after this object is gone is dropped by Qt.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_impl->refreshTimer.isActive()) {
                m_impl->refreshTimer.start();
            }
        },
        Qt::QueuedConnection);
}
