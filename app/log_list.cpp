#include "app/log_list.h"
#include "platform/thread_check.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

// The rows, and how many of them the widget has been told about. New rows are
// appended to m_rows at once and shown to the widget later, in one insertion,
// by Publish(). Lives on the user-interface thread.
class CLogListModel : public QAbstractListModel {
  public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_shown;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_shown ||
            index.row() >= RowCount()) {
            return {};
        }
        const QByteArray& row = m_rows[static_cast<size_t>(index.row())];
        return QString::fromLocal8Bit(row);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            return m_heading;
        }
        return {};
    }

    int RowCount() const { return static_cast<int>(m_rows.size()); }

    void Append(const char* text) { m_rows.emplace_back(text); }

    // Inserts before the rows already shown; the widget learns of it at once.
    void InsertShown(int at, const char* text) {
        Publish();
        beginInsertRows(QModelIndex(), at, at);
        m_rows.emplace(m_rows.begin() + at, text);
        ++m_shown;
        endInsertRows();
    }

    void Clear() {
        if (m_shown == 0) {
            m_rows.clear();
            return;
        }
        beginResetModel();
        m_rows.clear();
        m_shown = 0;
        endResetModel();
    }

    void Publish() {
        if (m_shown >= RowCount()) {
            return;
        }
        beginInsertRows(QModelIndex(), m_shown, RowCount() - 1);
        m_shown = RowCount();
        endInsertRows();
    }

    // Keeps its capacity across clears, so memory stays flat across batches.
    std::vector<QByteArray> m_rows;
    int m_shown = 0;
    QString m_heading;
};

// Longest time the user-interface thread spends answering requests before it
// returns to its event loop.
constexpr std::chrono::milliseconds kRequestSliceTime{4};

// A request of another thread, on that thread's stack while it waits.
struct CRequest {
    enum class State { kWaiting, kDone, kRefused };
    void (*run)(void* work);
    void* work;
    State state = State::kWaiting;
};

}  // namespace

struct CLogList::Impl {
    QPointer<QAbstractItemView> view;
    CLogListModel model;
    QTimer refreshTimer;
    bool followNewest = true;
    bool scrollPending = false;
    bool repaintPending = false;
    // Set once another thread has asked for a repaint that is not carried out
    // yet, so that a flood of Repaint calls posts one event.
    std::atomic<bool> repaintAsked{false};

    // Guards the queue of requests and the detached flag, and is held only for
    // a few instructions at a time: never while a request runs or a thread
    // waits.
    std::mutex mxRequests;
    std::condition_variable cvAnswered;
    std::deque<CRequest*> requests;
    bool wakePosted = false;
    // Written only by the user-interface thread (under mxRequests), so that
    // thread reads it without the lock.
    bool detached = false;

    // User-interface thread only.
    void AskRefresh() {
        if (!refreshTimer.isActive()) {
            refreshTimer.start();
        }
    }
};

CLogList::CLogList(QAbstractItemView* view) : m_impl(new Impl) {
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

void CLogList::Detach() {
    AssertUiThread();
    {
        std::lock_guard<std::mutex> lock(m_impl->mxRequests);
        m_impl->detached = true;
        for (CRequest* request : m_impl->requests) {
            request->state = CRequest::State::kRefused;
        }
        m_impl->requests.clear();
    }
    m_impl->cvAnswered.notify_all();
    m_impl->refreshTimer.stop();
}

QAbstractItemModel* CLogList::Model() const {
    return &m_impl->model;
}

template <typename Work>
bool CLogList::RunOnOwnerThread(Work& work) {
    if (QThread::currentThread() == thread()) {
        if (m_impl->detached) {
            return false;
        }
        work();
        return true;
    }
    CRequest request{[](void* w) { (*static_cast<Work*>(w))(); }, &work};
    bool postWake = false;
    {
        std::lock_guard<std::mutex> lock(m_impl->mxRequests);
        if (m_impl->detached) {
            return false;
        }
        m_impl->requests.push_back(&request);
        postWake = !m_impl->wakePosted;
        m_impl->wakePosted = true;
    }
    if (postWake) {
        QMetaObject::invokeMethod(
            this, [this] { RunRequests(); }, Qt::QueuedConnection);
    }
    std::unique_lock<std::mutex> lock(m_impl->mxRequests);
    m_impl->cvAnswered.wait(lock, [&] { return request.state != CRequest::State::kWaiting; });
    return request.state == CRequest::State::kDone;
}

void CLogList::RunRequests() {
    // Under a flood the next request is often queued before this one is
    // answered; leave the loop now and then so that timers, painting and
    // input are not starved.
    const auto deadline = std::chrono::steady_clock::now() + kRequestSliceTime;
    for (;;) {
        CRequest* request = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_impl->mxRequests);
            if (m_impl->requests.empty()) {
                m_impl->wakePosted = false;
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                // wakePosted stays set: this call is the wake.
                QMetaObject::invokeMethod(
                    this, [this] { RunRequests(); }, Qt::QueuedConnection);
                return;
            }
            request = m_impl->requests.front();
            m_impl->requests.pop_front();
        }
        request->run(request->work);
        {
            std::lock_guard<std::mutex> lock(m_impl->mxRequests);
            // The caller may return as soon as it sees this: request is not
            // touched again.
            request->state = CRequest::State::kDone;
        }
        m_impl->cvAnswered.notify_all();
    }
}

void CLogList::Refresh() {
    if (m_impl->detached) {
        return;
    }
    m_impl->model.Publish();
    QAbstractItemView* view = m_impl->view;
    if (view) {
        if (m_impl->scrollPending && m_impl->followNewest) {
            view->scrollToBottom();
        }
        if (m_impl->repaintPending) {
            view->viewport()->update();
        }
    }
    m_impl->scrollPending = false;
    m_impl->repaintPending = false;
}

int CLogList::CountRows() {
    int count = 0;
    auto work = [&] { count = m_impl->model.RowCount(); };
    RunOnOwnerThread(work);
    return count;
}

int CLogList::InsertRow(int index, const char* text) {
    int inserted = -1;
    auto work = [&] {
        CLogListModel& model = m_impl->model;
        if (index < 0 || index >= model.RowCount()) {
            inserted = model.RowCount();
            model.Append(text);
            m_impl->AskRefresh();
        } else {
            model.InsertShown(index, text);
            inserted = index;
        }
    };
    RunOnOwnerThread(work);
    return inserted;
}

int CLogList::ReadRow(int index, char* buf, int capacity) {
    if (capacity <= 0) {
        return 0;
    }
    buf[0] = '\0';
    int copied = 0;
    auto work = [&] {
        const CLogListModel& model = m_impl->model;
        if (index < 0 || index >= model.RowCount()) {
            return;
        }
        const QByteArray& row = model.m_rows[static_cast<size_t>(index)];
        copied = std::min<int>(static_cast<int>(row.size()), capacity - 1);
        std::memcpy(buf, row.constData(), static_cast<size_t>(copied));
        buf[copied] = '\0';
    };
    RunOnOwnerThread(work);
    return copied;
}

void CLogList::DeleteAllRows() {
    auto work = [&] { m_impl->model.Clear(); };
    RunOnOwnerThread(work);
}

void CLogList::ScrollToEnd() {
    auto work = [&] {
        m_impl->scrollPending = true;
        m_impl->AskRefresh();
    };
    RunOnOwnerThread(work);
}

void CLogList::Repaint() {
    auto ask = [this] {
        m_impl->repaintAsked = false;
        if (!m_impl->detached) {
            m_impl->repaintPending = true;
            m_impl->AskRefresh();
        }
    };
    if (QThread::currentThread() == thread()) {
        ask();
    } else if (!m_impl->repaintAsked.exchange(true)) {
        QMetaObject::invokeMethod(this, ask, Qt::QueuedConnection);
    }
}

int CLogList::HandOutRows(ILogRowSink* sink) {
    int count = 0;
    auto work = [&] {
        for (const QByteArray& row : m_impl->model.m_rows) {
            if (sink) {
                sink->OnRow(row.constData(), static_cast<int>(row.size()));
            }
        }
        count = m_impl->model.RowCount();
    };
    RunOnOwnerThread(work);
    return count;
}

int CLogList::AppendRow(const char* text, int overflowAbove, ILogRowSink* spill) {
    int appended = -1;
    auto work = [&] {
        CLogListModel& model = m_impl->model;
        if (model.RowCount() > overflowAbove) {
            if (spill) {
                for (const QByteArray& row : model.m_rows) {
                    spill->OnRow(row.constData(), static_cast<int>(row.size()));
                }
            }
            model.Clear();
        }
        appended = model.RowCount();
        model.Append(text);
        m_impl->scrollPending = true;
        m_impl->repaintPending = true;
        m_impl->AskRefresh();
    };
    RunOnOwnerThread(work);
    return appended;
}
