// Throughput of the activity log into the real list widget on the offscreen
// platform, the user-interface thread's worst delay meanwhile, and resident
// memory across batches. The rival is the straightforward form: one blocking
// cross-thread call per list operation, the widget told of each row and
// scrolled and repainted at once. Prints figures; asserts nothing.
//
//   log_bench [LINES [THREADS...]]   (default 100000 lines per run; 1 4 16 threads)
//
// Cross-CPU wake-ups swing widely on a shared 2-CPU machine; `taskset -c 1
// log_bench` gives steadier figures.
#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/framework/qt/window_handle.h"
#include "app/qt/log_list.h"
#include "log/activity_log.h"

namespace {

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// Watches the user-interface thread: a timer due every kTickMs notes how late
// it runs.
class CLatencyProbe {
  public:
    static constexpr int kTickMs = 5;
    CLatencyProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            double now = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
            m_worstMs = std::max(m_worstMs, now - m_lastMs - kTickMs);
            m_lastMs = now;
        });
    }
    void Start() {
        m_worstMs = 0;
        m_clock.start();
        m_lastMs = 0;
        m_timer.start();
    }
    double Stop() {
        m_timer.stop();
        return m_worstMs;
    }

  private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_lastMs = 0;
    double m_worstMs = 0;
};

// Measures how long a line takes to reach the widget: a thread logs a marker
// line every few milliseconds during the flood, and the widget's model reports
// when each marker is shown.
class CScreenLagProbe {
  public:
    static constexpr int kMarkers = 4096;
    explicit CScreenLagProbe(QAbstractItemModel* model) : m_pModel(model) {
        QObject::connect(model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) { Seen(first, last); });
        // Rows that left the store between two looks make the list show the
        // store's rows anew: every row then shown is looked at.
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] {
            int rows = m_pModel->rowCount();
            if (rows > 0) {
                Seen(0, rows - 1);
            }
        });
    }
    void Start() {
        m_clock.start();
        m_stop = false;
        m_sent = 0;
        m_shown = 0;
        m_worstMs = 0;
        m_worstAfterInsertMs = 0;
        m_ended = false;
        m_thread = std::thread([this] {
            while (!m_stop && m_sent < kMarkers) {
                int marker = m_sent;
                m_insertedAt[marker] = -1;
                m_sentAt[marker] = m_clock.nsecsElapsed();
                LogMessage("marker %d", marker);
                m_insertedAt[marker] = m_clock.nsecsElapsed();
                m_sent = marker + 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            m_ended = true;
        });
    }
    // User-interface thread; returns the worst lag in ms.
    double Stop() {
        m_stop = true;
        // The marker thread may wait for this thread: answer it until it ends.
        while (!m_ended) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        m_thread.join();
        return m_worstMs;
    }
    int Sent() const { return m_sent; }
    // Worst lag counted from the end of LogMessage, without the wait for the
    // log lock.
    double WorstAfterInsertMs() const { return m_worstAfterInsertMs; }
    int Shown() const { return m_shown; }

  private:
    void Seen(int first, int last) {
        qint64 now = m_clock.nsecsElapsed();
        for (int row = first; row <= last; ++row) {
            QByteArray text = m_pModel->index(row, 0).data().toString().toLocal8Bit();
            int marker = -1;
            if (text.size() > 22 && std::sscanf(text.constData() + 22, "marker %d", &marker) == 1 &&
                marker >= 0 && marker < kMarkers) {
                m_worstMs = std::max(m_worstMs, static_cast<double>(now - m_sentAt[marker]) / 1e6);
                // The row may be shown before its logging thread has woken.
                qint64 insertedAt = m_insertedAt[marker];
                qint64 afterInsert = insertedAt < 0 ? 0 : std::max<qint64>(0, now - insertedAt);
                m_worstAfterInsertMs =
                    std::max(m_worstAfterInsertMs, static_cast<double>(afterInsert) / 1e6);
                ++m_shown;
            }
        }
    }

    QAbstractItemModel* m_pModel;
    QElapsedTimer m_clock;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_sent{0};
    int m_shown = 0;
    double m_worstMs = 0;
    double m_worstAfterInsertMs = 0;
    std::atomic<qint64> m_sentAt[kMarkers];
    std::atomic<qint64> m_insertedAt[kMarkers];
};

// Runs work(i) on `threads` threads while this thread runs the event loop;
// returns the seconds taken.
double OnThreads(int threads, const std::function<void(int)>& work) {
    std::atomic<int> ended{0};
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            work(i);
            ++ended;
        });
    }
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ended == threads) {
            QCoreApplication::quit();
        }
    });
    poll.start();
    QCoreApplication::exec();
    double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    for (std::thread& worker : workers) {
        worker.join();
    }
    return seconds;
}

// The rival's rows: each insert told to the widget at once.
class CEagerModel : public QAbstractListModel {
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
    std::vector<QByteArray> m_rows;
    friend class CEagerList;
};

// The rival: one blocking call per operation, scroll and repaint per line.
class CEagerList : public QObject {
  public:
    explicit CEagerList(QTreeView* view) : m_pView(view) { view->setModel(&m_model); }
    template <typename Work>
    void Run(Work work) {
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
    }
    // One line as the log's steps read: count, flush and delete on overflow,
    // count, insert, scroll, repaint. The caller holds g_csLog.
    void LogLine(const char* line, FILE* file) {
        int count = 0;
        Run([&] { count = m_model.rowCount(); });
        if (count > kLogOverflowAbove) {
            for (int i = 0; i < count; ++i) {
                char row[1024];
                int length = 0;
                Run([&] {
                    const QByteArray& text = m_model.m_rows[static_cast<size_t>(i)];
                    length = std::min<int>(static_cast<int>(text.size()), 1021);
                    std::memcpy(row, text.constData(), static_cast<size_t>(length));
                });
                row[length] = '\r';
                row[length + 1] = '\n';
                std::fwrite(row, static_cast<size_t>(length) + 2, 1, file);
            }
            Run([&] {
                m_model.beginResetModel();
                m_model.m_rows.clear();
                m_model.endResetModel();
            });
        }
        Run([&] { count = m_model.rowCount(); });
        Run([&] {
            m_model.beginInsertRows(QModelIndex(), count, count);
            m_model.m_rows.emplace_back(line);
            m_model.endInsertRows();
        });
        Run([&] { m_pView->scrollToBottom(); });
        QMetaObject::invokeMethod(this, [this] { m_pView->viewport()->update(); });
    }

  private:
    QTreeView* m_pView;
    CEagerModel m_model;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QTreeView* MakeView() {
    auto* view = new QTreeView;
    view->setUniformRowHeights(true);
    view->setRootIsDecorated(false);
    view->resize(600, 400);
    view->show();
    return view;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int kLines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QApplication application(argc, argv);
    char dir[] = "/tmp/lanfeed-log-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string logPath = std::string(dir) + "/bench.log";
    g_pLogFile = std::fopen(logPath.c_str(), "a");

    QTreeView* view = MakeView();
    static CLogStore store;
    auto* list = new CLogList(HandleOf(view), &store);
    g_pLogStore = &store;
    CLatencyProbe probe;
    CScreenLagProbe lag(LogListModel(*list));

    // Cost of one cross-thread round trip with nothing to do, which the log
    // no longer makes, against a look at the store.
    constexpr int kTrips = 20000;
    double storeLook = OnThreads(1, [&](int) {
        for (int i = 0; i < kTrips; ++i) {
            store.Look();
        }
    });
    QObject anchor;
    double qtTrip = OnThreads(1, [&](int) {
        for (int i = 0; i < kTrips; ++i) {
            QMetaObject::invokeMethod(
                &anchor, [] {}, Qt::BlockingQueuedConnection);
        }
    });
    std::ifstream loadAverage("/proc/loadavg");
    std::string load;
    std::getline(loadAverage, load);
    std::printf("load average at start: %s (figures swing with other work on the machine)\n",
                load.c_str());
    std::printf("a look at the store %.2f us, Qt blocking call %.1f us\n", storeLook * 1e6 / kTrips,
                qtTrip * 1e6 / kTrips);

    long rssStart = ResidentKiB();
    OnThreads(1, [](int) {
        for (int i = 0; i <= kLogOverflowAbove; ++i) {
            LogMessage("warm-up line %d of the benchmark, about as long as a transfer report", i);
        }
    });
    long rssHeld = ResidentKiB();
    std::printf("resident memory: %ld KiB before, %ld KiB with %d lines held\n", rssStart, rssHeld,
                store.Look().m_count);

    std::printf("\nactivity log, %d lines per run (median of 3 runs):\n", kLines);
    std::printf(
        "threads  lines/s   UI worst delay  line to screen: from call / from insert (markers "
        "shown)  resident after\n");
    std::vector<int> threadCounts;
    for (int i = 2; i < argc; ++i) {
        threadCounts.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (threadCounts.empty()) {
        threadCounts = {1, 4, 16};
    }
    for (int threads : threadCounts) {
        std::vector<double> rates;
        std::vector<double> delays;
        std::vector<double> lags;
        std::vector<double> insertLags;
        int shown = 0;
        int sent = 0;
        long rss = 0;
        for (int run = 0; run < 3; ++run) {
            probe.Start();
            lag.Start();
            double seconds = OnThreads(threads, [&](int thread) {
                for (int i = thread; i < kLines; i += threads) {
                    LogMessage("thread %d sent block %d of imgfile.bin to 192.168.1.20:%d", thread,
                               i, 1024 + thread);
                }
            });
            delays.push_back(probe.Stop());
            double worstLag = lag.Stop();
            // A run whose markers all reached the file between two looks
            // showed none: it has no lag to count.
            if (lag.Shown() > 0) {
                lags.push_back(worstLag);
                insertLags.push_back(lag.WorstAfterInsertMs());
            }
            shown += lag.Shown();
            sent += lag.Sent();
            rates.push_back(kLines / seconds);
            rss = ResidentKiB();
        }
        if (lags.empty()) {
            std::printf("%7d  %8.0f  %11.1f ms  %14s    /   %5s    (%4d of %4d)  %8ld KiB\n",
                        threads, Median(rates), Median(delays), "-", "-", shown, sent, rss);
        } else {
            std::printf("%7d  %8.0f  %11.1f ms  %14.1f ms / %5.1f ms (%4d of %4d)  %8ld KiB\n",
                        threads, Median(rates), Median(delays), Median(lags), Median(insertLags),
                        shown, sent, rss);
        }
    }
    double oursAt4 = 0;
    {
        std::vector<double> rates;
        for (int run = 0; run < 3; ++run) {
            rates.push_back(kLines / OnThreads(4, [&](int thread) {
                                for (int i = thread; i < kLines; i += 4) {
                                    LogMessage("thread %d line %d", thread, i);
                                }
                            }));
        }
        oursAt4 = Median(rates);
    }

    // The rival, on a widget of its own, with fewer lines: it is slow.
    g_pLogStore = nullptr;
    QTreeView* rivalView = MakeView();
    auto* rival = new CEagerList(rivalView);
    const int rivalLines = std::max(1, kLines / 10);
    std::vector<double> rivalRates;
    std::vector<double> rivalDelays;
    for (int run = 0; run < 3; ++run) {
        probe.Start();
        double seconds = OnThreads(4, [&](int thread) {
            char line[1024];
            for (int i = thread; i < rivalLines; i += 4) {
                std::snprintf(line, sizeof line, "[2026-01-01 00:00:00] thread %d line %d", thread,
                              i);
                std::lock_guard<std::mutex> lock(g_csLog);
                rival->LogLine(line, g_pLogFile);
            }
        });
        rivalDelays.push_back(probe.Stop());
        rivalRates.push_back(rivalLines / seconds);
    }
    double rivalAt4 = Median(rivalRates);
    std::printf(
        "\nrival (blocking call per operation, widget told per line), 4 threads, %d lines:\n"
        "  %.0f lines/s, UI worst delay %.1f ms; ours/rival = %.1fx\n",
        rivalLines, rivalAt4, Median(rivalDelays), oursAt4 / rivalAt4);

    delete rivalView;
    delete view;
    list->Detach();
    std::fclose(g_pLogFile);
    g_pLogFile = nullptr;
    std::remove(logPath.c_str());
    rmdir(dir);
    return 0;
}
