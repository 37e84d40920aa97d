#include "app/log_list.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QMetaObject>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

class CLogListModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        return QString::fromLocal8Bit(m_rows[static_cast<size_t>(index.row())]);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            return m_heading;
        }
        return {};
    }

    void Insert(int at, const char* text) {
        beginInsertRows(QModelIndex(), at, at);
        m_rows.insert(m_rows.begin() + at, QByteArray(text));
        endInsertRows();
    }
    void Clear() {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }

    std::vector<QByteArray> m_rows;
    QString m_heading;
};

}  // namespace

struct CLogList::Impl {
    QAbstractItemView* view = nullptr;
    CLogListModel model;
    bool detached = false;
    bool followNewest = true;
};

CLogList::CLogList(QAbstractItemView* view) : m_impl(new Impl) {
    m_impl->view = view;
    view->setModel(&m_impl->model);
}

CLogList::~CLogList() { delete m_impl; }

void CLogList::SetHeading(const QString& heading) {
    m_impl->model.m_heading = heading;
    emit m_impl->model.headerDataChanged(Qt::Horizontal, 0, 0);
}

void CLogList::SetFollowNewest(bool follow) { m_impl->followNewest = follow; }

void CLogList::Detach() { m_impl->detached = true; }

QAbstractItemModel* CLogList::Model() const { return &m_impl->model; }

namespace {
// Runs `work` on the thread of `context`, waiting for it when called from
// another thread.
template <typename Work>
void RunOnOwnerThread(QObject* context, Work work) {
    if (QThread::currentThread() == context->thread()) {
        work();
    } else {
        QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
    }
}
}  // namespace

int CLogList::CountRows() {
    int count = 0;
    RunOnOwnerThread(this, [&] { count = m_impl->detached ? 0 : m_impl->model.rowCount(); });
    return count;
}

int CLogList::InsertRow(int index, const char* text) {
    int inserted = -1;
    RunOnOwnerThread(this, [&] {
        if (m_impl->detached) {
            return;
        }
        int count = m_impl->model.rowCount();
        int at = (index < 0 || index > count) ? count : index;
        m_impl->model.Insert(at, text);
        inserted = at;
    });
    return inserted;
}

int CLogList::ReadRow(int index, char* buf, int capacity) {
    int copied = 0;
    RunOnOwnerThread(this, [&] {
        if (capacity <= 0) {
            return;
        }
        buf[0] = '\0';
        if (m_impl->detached || index < 0 || index >= m_impl->model.rowCount()) {
            return;
        }
        const QByteArray& row = m_impl->model.m_rows[static_cast<size_t>(index)];
        copied = std::min<int>(static_cast<int>(row.size()), capacity - 1);
        std::memcpy(buf, row.constData(), static_cast<size_t>(copied));
        buf[copied] = '\0';
    });
    return copied;
}

void CLogList::DeleteAllRows() {
    RunOnOwnerThread(this, [&] {
        if (m_impl->detached) {
            return;
        }
        m_impl->model.Clear();
    });
}

void CLogList::ScrollToEnd() {
    RunOnOwnerThread(this, [&] {
        if (!m_impl->detached && m_impl->followNewest) {
            m_impl->view->scrollToBottom();
        }
    });
}

void CLogList::Repaint() {
    QMetaObject::invokeMethod(this, [this] {
        if (!m_impl->detached) {
            m_impl->view->viewport()->update();
        }
    });
}
