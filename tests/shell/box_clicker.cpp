// Loaded into the real program with LD_PRELOAD by the shell tests. It does
// what a user at the screen would: reads each message box, records it and
// presses OK; and once the main window is up, records what it shows.
//
// LANFEED_BOX_LOG names the file it appends to, one record per line (a box is
// recorded when it appears and pressed LANFEED_BOX_HOLD_MS later, default 0,
// or, when LANFEED_BOX_HOLD_UNTIL names a file, once that file exists):
//   box<TAB>caption<TAB>icon<TAB>text
//   window<TAB>caption<TAB>x,y,width,height<TAB>menu
//   heading<TAB>the log list's column heading (right after its window)
// where menu lists the menu bar as "File[New|Open...|...]Edit[...]".
//
// LANFEED_STALL_WHEN names a file: whenever it appears, the clicker removes it
// and keeps the user-interface thread busy for LANFEED_STALL_MS (default
// 2000), as a window that cannot run its loop would.
//
// LANFEED_MENU_WHEN names a file: whenever it appears, the clicker reads a
// command number (decimal) from it, removes it, and chooses the menu item of
// that command as a user's click does.
//
// LANFEED_ROWS_WHEN names a file: whenever it appears, the clicker removes it
// and records every row the log list's model holds, oldest first, then their
// number (-1 when the window has no log list):
//   logrow<TAB>text   (one record per row)
//   logrows<TAB>count
// The log list is the window's central tree view, or within the central
// widget the tree view that is not the transfers pane.
//
// With LANFEED_RECORD_TRANSFERS set, the transfers pane is recorded whenever
// what it shows changes:
//   transfers<TAB>none|shown|hidden   (none: no pane and no splitter made;
//       the log list alone is the window's central widget)
//   rows<TAB>row;row;...   each row "device,file,bytes,state" in the pane's
//       order, bytes as the number the pane sorts by
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Appends the records in one go, each on a line of its own.
void AppendAll(const QStringList& records) {
    const char* path = std::getenv("LANFEED_BOX_LOG");
    if (!path) {
        return;
    }
    QByteArray lines;
    for (QString line : records) {
        line.replace('\n', QStringLiteral("\\n"));
        lines += line.toUtf8() + "\n";
    }
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::Append | QIODevice::WriteOnly)) {
        file.write(lines);
    }
}

void Append(const QString& record) {
    AppendAll({record});
}

QString MenuText(QMenuBar* bar) {
    QString text;
    for (QAction* top : bar->actions()) {
        text += top->text().remove('&') + '[';
        QStringList items;
        if (QMenu* menu = top->menu()) {
            for (QAction* item : menu->actions()) {
                if (item->isSeparator()) {
                    items << QStringLiteral("-");
                } else if (item->isVisible()) {
                    items << item->text().remove('&').section('\t', 0, 0);
                }
            }
        }
        text += items.join('|') + ']';
    }
    return text;
}

void ClickMenuWhenAsked(QMainWindow* window) {
    const char* when = std::getenv("LANFEED_MENU_WHEN");
    if (!when || !window) {
        return;
    }
    QFile request(QString::fromLocal8Bit(when));
    if (!request.open(QIODevice::ReadOnly)) {
        return;
    }
    const uint id = QString::fromLatin1(request.readAll()).trimmed().toUInt();
    request.close();
    request.remove();
    for (QAction* top : window->menuBar()->actions()) {
        for (QAction* item : top->menu() ? top->menu()->actions() : QList<QAction*>{}) {
            if (!item->isSeparator() && item->data().toUInt() == id) {
                item->trigger();
                return;
            }
        }
    }
}

// What the transfers pane shows, as one or two records; each is appended
// only when it differs from the last one.
void RecordTransfers(QMainWindow* window) {
    if (!std::getenv("LANFEED_RECORD_TRANSFERS")) {
        return;
    }
    static QString s_lastState;
    static QString s_lastRows;
    auto* pane = window->findChild<QTreeView*>(QStringLiteral("transfersPane"));
    QString state = !pane
                        ? (window->centralWidget() && window->centralWidget()->inherits("QSplitter")
                               ? QStringLiteral("splitter-without-pane")
                               : QStringLiteral("none"))
                    : pane->isHidden() ? QStringLiteral("hidden")
                                       : QStringLiteral("shown");
    if (state != s_lastState) {
        s_lastState = state;
        Append(QStringLiteral("transfers\t%1").arg(state));
    }
    if (!pane || pane->isHidden()) {
        return;
    }
    QAbstractItemModel* model = pane->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        rows << QStringLiteral("%1,%2,%3,%4")
                    .arg(model->index(row, 0).data().toString(),
                         model->index(row, 1).data().toString(),
                         model->index(row, 3).data(Qt::UserRole).toString(),
                         model->index(row, 7).data().toString());
    }
    QString text = rows.join(';');
    if (text != s_lastRows) {
        s_lastRows = text;
        Append(QStringLiteral("rows\t%1").arg(text));
    }
}

QTreeView* LogListOf(QMainWindow* window) {
    QWidget* central = window->centralWidget();
    if (auto* list = qobject_cast<QTreeView*>(central)) {
        return list;
    }
    if (!central) {
        return nullptr;
    }
    for (QTreeView* list : central->findChildren<QTreeView*>()) {
        if (list->objectName() != QStringLiteral("transfersPane")) {
            return list;
        }
    }
    return nullptr;
}

// Every row of the log list as its model gives it to the view.
void RecordLogRowsWhenAsked(QMainWindow* window) {
    const char* when = std::getenv("LANFEED_ROWS_WHEN");
    if (!when || !QFile::remove(QString::fromLocal8Bit(when))) {
        return;
    }
    QTreeView* list = LogListOf(window);
    QAbstractItemModel* model = list ? list->model() : nullptr;
    if (!model) {
        Append(QStringLiteral("logrows\t-1"));
        return;
    }
    const int count = model->rowCount();
    QStringList records;
    records.reserve(count + 1);
    for (int row = 0; row < count; ++row) {
        records << QStringLiteral("logrow\t") + model->index(row, 0).data().toString();
    }
    records << QStringLiteral("logrows\t%1").arg(count);
    AppendAll(records);
}

void StallWhenAsked() {
    const char* when = std::getenv("LANFEED_STALL_WHEN");
    if (!when || !QFile::remove(QString::fromLocal8Bit(when))) {
        return;
    }
    const char* ms = std::getenv("LANFEED_STALL_MS");
    std::this_thread::sleep_for(std::chrono::milliseconds(ms ? std::atoll(ms) : 2000));
}

void Look() {
    StallWhenAsked();
    static QPointer<QMainWindow> s_recorded;
    static QPointer<QMessageBox> s_seenBox;
    static QElapsedTimer s_seenFor;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            if (s_seenBox == box) {
                const char* hold = std::getenv("LANFEED_BOX_HOLD_MS");
                if (hold && s_seenFor.elapsed() < std::atoll(hold)) {
                    return;
                }
                const char* until = std::getenv("LANFEED_BOX_HOLD_UNTIL");
                if (until && !QFile::exists(QString::fromLocal8Bit(until))) {
                    return;
                }
                s_seenBox = nullptr;
                if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                    ok->click();
                } else {
                    box->reject();
                }
                return;
            }
            s_seenBox = box;
            s_seenFor.start();
            const char* icon = box->icon() == QMessageBox::Warning  ? "warning"
                               : box->icon() == QMessageBox::NoIcon ? "none"
                                                                    : "other";
            Append(QStringLiteral("box\t%1\t%2\t%3")
                       .arg(box->windowTitle(), QString::fromLatin1(icon), box->text()));
            return;
        }
        auto* window = qobject_cast<QMainWindow*>(widget);
        if (window && window->isVisible() && s_recorded == window) {
            ClickMenuWhenAsked(window);
            RecordTransfers(window);
            RecordLogRowsWhenAsked(window);
        }
        if (window && window->isVisible() && s_recorded != window) {
            s_recorded = window;
            QRect outer = window->frameGeometry();
            Append(QStringLiteral("window\t%1\t%2,%3,%4,%5\t%6")
                       .arg(window->windowTitle())
                       .arg(outer.x())
                       .arg(outer.y())
                       .arg(outer.width())
                       .arg(outer.height())
                       .arg(MenuText(window->menuBar())));
            for (QHeaderView* header : window->findChildren<QHeaderView*>()) {
                if (header->orientation() == Qt::Horizontal && header->model()) {
                    Append(QStringLiteral("heading\t%1")
                               .arg(header->model()->headerData(0, Qt::Horizontal).toString()));
                }
            }
        }
    }
}

void StartLooking() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, &Look);
    timer->start(20);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartLooking)
