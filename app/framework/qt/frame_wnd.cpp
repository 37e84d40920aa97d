// The Qt back end's part of the frame window: a QMainWindow with the menu,
// the accelerators, the view and, on request, a splitter with a pane below
// the view.
#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QSplitter>

#include "app/framework/app_context.h"
#include "app/framework/qt/frame_window.h"
#include "app/framework/qt/qt_resources.h"
#include "app/framework/recent_file_list.h"
#include "app/framework/view.h"
#include "lang/lang_resources.h"
#include "lang/resource_ids.h"

namespace {
// Marks the menu item that stands for the recent-file list, and the entries
// that replace it.
constexpr const char kRecentPlaceholderProperty[] = "lanfeedRecentPlaceholder";
// Marks the actions FillRecentFiles creates, so that the next fill can find and remove them.
constexpr const char kRecentEntryProperty[] = "lanfeedRecentEntry";

// Rebuilds the list each time it runs. It drops the previous entries, then inserts fresh ones, in
// list order, just before the placeholder. A menu without a placeholder only loses stale entries.
// Removed actions are deleted by the event loop instead of at once, because this runs from the
// menu's aboutToShow signal.
void FillRecentFiles(CFrameWnd* frame, QMenu* menu) {
    QAction* placeholder = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->property(kRecentEntryProperty).toBool()) {
            menu->removeAction(action);
            action->deleteLater();
        } else if (action->property(kRecentPlaceholderProperty).toBool()) {
            placeholder = action;
        }
    }
    if (!placeholder) {
        return;
    }
    CAppContext* app = AfxGetAppContext();
    CRecentFileList* list = app ? app->m_pRecentFileList : nullptr;
    int filled = list ? list->CountFilled() : 0;
    // With no entries the placeholder shows, greyed; otherwise the entries
    // replace it.
    placeholder->setVisible(filled == 0);
    // Empty slots are skipped but keep their index, so numbers and commands follow list positions.
    // With only slots 0 and 2 filled, the entries are "&1 ..." with ID_FILE_MRU_FILE1 and "&3 ..."
    // with ID_FILE_MRU_FILE1 + 2.
    for (int i = 0; list && i < list->GetSize(); ++i) {
        if (list->GetPath(i).empty()) {
            continue;
        }
        // Ampersands in the name are doubled so that "A&B" shows literally. The leading "&N" makes
        // the digit the item's mnemonic.
        QString text = QStringLiteral("&%1 %2").arg(i + 1).arg(
            QString::fromLocal8Bit(list->GetDisplayName(i).c_str())
                .replace('&', QStringLiteral("&&")));
        auto* entry = new QAction(text, menu);
        UINT id = ID_FILE_MRU_FILE1 + static_cast<UINT>(i);
        entry->setData(id);
        entry->setProperty(kRecentEntryProperty, true);
        QObject::connect(entry, &QAction::triggered, menu, [frame, id] { frame->SendCommand(id); });
        menu->insertAction(placeholder, entry);
    }
}

// Items arrive flat with a depth. Each depth-0 popup starts a new menu, and every deeper separator
// or command goes into the latest one, so nesting below one level is flattened. Items before the
// first popup are dropped, and deeper popups are ignored.
void BuildMenu(CFrameWnd* frame, QMainWindow* window, const LangMenu* menu) {
    QMenu* popup = nullptr;
    for (uint32_t i = 0; i < menu->count; ++i) {
        const LangMenuItem& item = menu->items[i];
        QString text = QString::fromLocal8Bit(item.text ? item.text : "");
        UINT id = item.id;
        if (item.depth == 0) {
            if (item.kind == kLangMenuPopup) {
                popup = window->menuBar()->addMenu(text);
                // Refilling on aboutToShow keeps the recent-file entries current every time the
                // menu opens.
                QObject::connect(popup, &QMenu::aboutToShow, window,
                                 [frame, popup] { FillRecentFiles(frame, popup); });
            } else if (item.kind == kLangMenuItem) {
                // A command straight on the menu bar.
                QAction* action = window->menuBar()->addAction(text);
                // The command number stored as data is what CheckMenuItem matches against.
                action->setData(id);
                QObject::connect(action, &QAction::triggered, window,
                                 [frame, id] { frame->SendCommand(id); });
            }
            continue;
        }
        if (!popup) {
            continue;
        }
        if (item.kind == kLangMenuSeparator) {
            popup->addSeparator();
        } else if (item.kind == kLangMenuItem) {
            QAction* action = popup->addAction(text);
            action->setData(id);
            // The ID_FILE_MRU_FILE1 item becomes the disabled placeholder. It shows greyed while
            // the list is empty and, being disabled, never sends its command.
            if (id == ID_FILE_MRU_FILE1) {
                action->setProperty(kRecentPlaceholderProperty, true);
                action->setEnabled(false);
            }
            QObject::connect(action, &QAction::triggered, window,
                             [frame, id] { frame->SendCommand(id); });
        }
    }
}

// The key text is parsed in Qt's portable form, such as "Ctrl+O", and entries that parse to
// nothing are skipped. The actions belong to the window instead of a menu, and WindowShortcut
// makes them fire whenever the frame's window is active.
void BuildAccelerators(CFrameWnd* frame, QMainWindow* window, const LangAccelTable* table) {
    for (uint32_t i = 0; table && i < table->count; ++i) {
        const LangAccel& accel = table->accels[i];
        QKeySequence keys(QString::fromLatin1(accel.keys ? accel.keys : ""));
        if (keys.isEmpty()) {
            continue;
        }
        auto* action = new QAction(window);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        UINT id = accel.id;
        QObject::connect(action, &QAction::triggered, window,
                         [frame, id] { frame->SendCommand(id); });
        window->addAction(action);
    }
}

}  // namespace

// The close is always accepted. Nothing can veto it here, and the frame is destroyed.
void CFrameWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    m_pOwner->DestroyWindow();
}

void CFrameWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The creation parameters give the outer rectangle; the window system adds
    // its frame around the client area, so take that back once it is known.
    const FramePlacement& cs = m_pOwner->GetCreateStruct();
    // This runs only on the first showing, and only when the size was given. Example: for an
    // 800x600 request with the outer frame at 808x630 around an 800x600 client, extra is 8x30 and
    // the client becomes 792x570. That puts the outer frame at 800x600. m_bPlaced is set even when
    // there is no frame, so later showings never resize.
    if (!m_bPlaced && cs.cx != kPlaceByDefault && cs.cy != kPlaceByDefault) {
        m_bPlaced = true;
        QRect outer = frameGeometry();
        int extraWidth = outer.width() - width();
        int extraHeight = outer.height() - height();
        if (extraWidth > 0 || extraHeight > 0) {
            resize(cs.cx - extraWidth, cs.cy - extraHeight);
        }
        if (cs.x != kPlaceByDefault && cs.y != kPlaceByDefault) {
            move(cs.x, cs.y);
        }
    }
}

// The window has no parent. The frame deletes it in its destructor.
CFrameWnd::CFrameWnd() : m_pWindow(new CFrameWindow(this)) {}

// The view and the window stay with the frame until the frame goes.
CFrameWnd::~CFrameWnd() {
    delete m_pActiveView;
    delete m_pWindow;
}

// The menu must exist for nIDResource, since BuildMenu reads it without a check. The accelerator
// table may be absent.
void CFrameWnd::CreateFrameWindow(UINT nIDResource) {
    m_pWindow->setWindowTitle(QString::fromLocal8Bit(m_strTitle.c_str()));
    QIcon icon = AfxLoadIcon(nIDResource);
    if (!icon.isNull()) {
        m_pWindow->setWindowIcon(icon);
    }
    BuildMenu(this, m_pWindow, AfxFindMenu(nIDResource));
    BuildAccelerators(this, m_pWindow, AfxFindAccelTable(nIDResource));
    // Filling now sets the placeholder's visibility before the menu is first opened.
    RefreshRecentFiles();
}

void CFrameWnd::SetViewWindow(WindowHandle hView) {
    // QMainWindow takes ownership of the new central widget and deletes any previous one.
    m_pWindow->setCentralWidget(WidgetOf(hView));
}

// A missing size defaults to 640x480 of client area, which showEvent later corrects for the window
// frame. The position is left to the window system unless both coordinates are given.
void CFrameWnd::PlaceWindow() {
    int width = m_cs.cx == kPlaceByDefault ? 640 : m_cs.cx;
    int height = m_cs.cy == kPlaceByDefault ? 480 : m_cs.cy;
    m_pWindow->resize(width, height);
    if (m_cs.x != kPlaceByDefault && m_cs.y != kPlaceByDefault) {
        m_pWindow->move(m_cs.x, m_cs.y);
    }
}

void CFrameWnd::RefreshRecentFiles() {
    for (QAction* action : m_pWindow->menuBar()->actions()) {
        if (action->menu()) {
            FillRecentFiles(this, action->menu());
        }
    }
}

// Values other than the four listed restore the window to its normal state.
void CFrameWnd::ShowWindow(int nCmdShow) {
    switch (nCmdShow) {
        case kShowHide:
            m_pWindow->hide();
            break;
        case kShowMinimized:
            m_pWindow->showMinimized();
            break;
        case kShowMaximized:
            m_pWindow->showMaximized();
            break;
        case kShow:
            // Leaves a minimised or maximised window as it is.
            m_pWindow->show();
            break;
        default:
            m_pWindow->showNormal();
            break;
    }
}

void CFrameWnd::UpdateWindow() {
    // repaint paints at once instead of scheduling an update.
    m_pWindow->repaint();
}

void CFrameWnd::SetCaption(const std::string& text) {
    m_pWindow->setWindowTitle(QString::fromLocal8Bit(text.c_str()));
}

std::string CFrameWnd::GetCaption() const {
    return m_pWindow->windowTitle().toLocal8Bit().toStdString();
}

WindowHandle CFrameWnd::GetFrameHandle() {
    return HandleOf(m_pWindow);
}

void CFrameWnd::CloseFrame() {
    // Closing goes through closeEvent, so DestroyWindow runs as it does for the close box.
    m_pWindow->close();
}

void CFrameWnd::HideWindow() {
    // Only hides. The frame is not destroyed.
    m_pWindow->hide();
}

void CFrameWnd::CheckMenuItem(UINT nID, bool bChecked) {
    for (QAction* top : m_pWindow->menuBar()->actions()) {
        QMenu* popup = top->menu();
        // A command placed straight on the menu bar has no popup and is checked as itself. Actions
        // without data, such as the popups' own entries, never match. An item becomes checkable
        // the first time it is set.
        for (QAction* action : popup ? popup->actions() : QList<QAction*>{top}) {
            if (!action->isSeparator() && action->data().isValid() &&
                action->data().toUInt() == nID) {
                action->setCheckable(true);
                action->setChecked(bChecked);
            }
        }
    }
}

void CFrameWnd::SplitBelowView(WindowHandle hPane, int nViewShare, int nPaneShare) {
    // Nothing happens without an active view, or when the splitter already exists; the object name
    // is how a second call is detected.
    if (!m_pActiveView || m_pWindow->findChild<QSplitter*>(QStringLiteral("logAndTransfers"))) {
        return;
    }
    // The view moves into the splitter, with the pane below.
    QWidget* view = WidgetOf(m_pActiveView->GetWindowHandle());
    // takeCentralWidget removes the view without deleting it, so it can be reparented into the
    // splitter.
    m_pWindow->takeCentralWidget();
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("logAndTransfers"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(view);
    splitter->addWidget(WidgetOf(hPane));
    splitter->setStretchFactor(0, nViewShare);
    splitter->setStretchFactor(1, nPaneShare);
    m_pWindow->setCentralWidget(splitter);
    // A window not yet shown has no height: the stretch factors share it
    // out once it has.
    const int height = splitter->height();
    if (height > 0) {
        const int total = nViewShare + nPaneShare;
        // Example: a height of 600 with shares 3 and 1 gives 450 and 150, using integer division.
        splitter->setSizes({height * nViewShare / total, height * nPaneShare / total});
    }
    // The view keeps the keyboard focus after being moved.
    view->setFocus();
}
