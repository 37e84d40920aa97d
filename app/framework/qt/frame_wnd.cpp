#include "app/framework/qt/frame_wnd.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>

#include "app/framework/app_context.h"
#include "app/framework/qt/qt_resources.h"
#include "app/framework/qt/view.h"
#include "app/framework/qt/window_handle.h"
#include "app/framework/recent_file_list.h"
#include "lang/lang_resources.h"
#include "lang/resource_ids.h"

namespace {
// Marks the menu item that stands for the recent-file list, and the entries
// that replace it.
constexpr const char kRecentPlaceholderProperty[] = "lanfeedRecentPlaceholder";
constexpr const char kRecentEntryProperty[] = "lanfeedRecentEntry";
}  // namespace

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::PreCreateWindow(FramePlacement&) {
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, CDocument* pDocument, CView* (*viewFactory)()) {
    if (!PreCreateWindow(m_cs)) {
        return FALSE;
    }
    if (!AfxFindMenu(nIDResource)) {
        return FALSE;
    }
    m_strTitle = AfxLoadString(nIDResource).section('\n', 0, 0);
    setWindowTitle(m_strTitle);
    QIcon icon = AfxLoadIcon(nIDResource);
    if (!icon.isNull()) {
        setWindowIcon(icon);
    }
    BuildMenu(nIDResource);
    BuildAccelerators(nIDResource);

    m_pDocument = pDocument;
    if (pDocument) {
        pDocument->m_pFrame = this;
    }
    if (viewFactory) {
        CView* view = viewFactory();
        view->m_pDocument = pDocument;
        view->m_pFrame = this;
        setCentralWidget(view->GetWidget());
        if (view->OnCreate() == -1) {
            if (pDocument) {
                pDocument->m_pFrame = nullptr;
            }
            m_pDocument = nullptr;
            return FALSE;
        }
        m_pActiveView = view;
    }

    int width = m_cs.cx == kPlaceByDefault ? 640 : m_cs.cx;
    int height = m_cs.cy == kPlaceByDefault ? 480 : m_cs.cy;
    resize(width, height);
    if (m_cs.x != kPlaceByDefault && m_cs.y != kPlaceByDefault) {
        move(m_cs.x, m_cs.y);
    }
    return TRUE;
}

void CFrameWnd::BuildMenu(UINT nIDResource) {
    const LangMenu* menu = AfxFindMenu(nIDResource);
    QMenu* popup = nullptr;
    for (uint32_t i = 0; i < menu->count; ++i) {
        const LangMenuItem& item = menu->items[i];
        QString text = QString::fromLocal8Bit(item.text ? item.text : "");
        if (item.depth == 0) {
            if (item.kind == kLangMenuPopup) {
                popup = menuBar()->addMenu(text);
                connect(popup, &QMenu::aboutToShow, this,
                        [this, popup] { FillRecentFiles(popup); });
            } else if (item.kind == kLangMenuItem) {
                // A command straight on the menu bar.
                QAction* action = menuBar()->addAction(text);
                action->setData(item.id);
                UINT id = item.id;
                connect(action, &QAction::triggered, this, [this, id] { SendCommand(id); });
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
            action->setData(item.id);
            if (item.id == ID_FILE_MRU_FILE1) {
                action->setProperty(kRecentPlaceholderProperty, true);
                action->setEnabled(false);
            }
            UINT id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { SendCommand(id); });
        }
    }
    RefreshRecentFiles();
}

void CFrameWnd::RefreshRecentFiles() {
    for (QAction* action : menuBar()->actions()) {
        if (action->menu()) {
            FillRecentFiles(action->menu());
        }
    }
}

void CFrameWnd::FillRecentFiles(QMenu* menu) {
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
    for (int i = 0; list && i < list->GetSize(); ++i) {
        if (list->GetPath(i).empty()) {
            continue;
        }
        QString text = QStringLiteral("&%1 %2").arg(i + 1).arg(
            QString::fromLocal8Bit(list->GetDisplayName(i).c_str())
                .replace('&', QStringLiteral("&&")));
        auto* entry = new QAction(text, menu);
        UINT id = ID_FILE_MRU_FILE1 + static_cast<UINT>(i);
        entry->setData(id);
        entry->setProperty(kRecentEntryProperty, true);
        connect(entry, &QAction::triggered, this, [this, id] { SendCommand(id); });
        menu->insertAction(placeholder, entry);
    }
}

void CFrameWnd::BuildAccelerators(UINT nIDResource) {
    const LangAccelTable* table = AfxFindAccelTable(nIDResource);
    for (uint32_t i = 0; table && i < table->count; ++i) {
        const LangAccel& accel = table->accels[i];
        QKeySequence keys(QString::fromLatin1(accel.keys ? accel.keys : ""));
        if (keys.isEmpty()) {
            continue;
        }
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        UINT id = accel.id;
        connect(action, &QAction::triggered, this, [this, id] { SendCommand(id); });
        addAction(action);
    }
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL bMakeVisible) {
    if (m_pActiveView) {
        m_pActiveView->OnInitialUpdate();
    }
    OnUpdateFrameTitle();
    RefreshRecentFiles();
    if (bMakeVisible) {
        CAppContext* app = AfxGetAppContext();
        ActivateFrame(app ? app->m_nCmdShow : kShowNormal);
    }
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
    ShowWindow(nCmdShow);
}

void CFrameWnd::ShowWindow(int nCmdShow) {
    switch (nCmdShow) {
        case kShowHide:
            hide();
            break;
        case kShowMinimized:
            showMinimized();
            break;
        case kShowMaximized:
            showMaximized();
            break;
        case kShow:
            // Leaves a minimised or maximised window as it is.
            show();
            break;
        default:
            showNormal();
            break;
    }
}

WindowHandle CFrameWnd::GetFrameHandle() {
    return HandleOf(this);
}

void CFrameWnd::CloseFrame() {
    close();
}

void CFrameWnd::OnUpdateFrameTitle() {
    QString documentTitle =
        m_pDocument ? QString::fromLocal8Bit(m_pDocument->GetTitle().c_str()) : QString();
    if (documentTitle.isEmpty()) {
        setWindowTitle(m_strTitle);
    } else {
        setWindowTitle(documentTitle + QStringLiteral(" - ") + m_strTitle);
    }
}

void CFrameWnd::CheckMenuItem(UINT nID, bool bChecked) {
    for (QAction* top : menuBar()->actions()) {
        QMenu* popup = top->menu();
        for (QAction* action : popup ? popup->actions() : QList<QAction*>{top}) {
            if (!action->isSeparator() && action->data().isValid() &&
                action->data().toUInt() == nID) {
                action->setCheckable(true);
                action->setChecked(bChecked);
            }
        }
    }
}

bool CFrameWnd::SendCommand(UINT nID) {
    if (m_bDestroyed) {
        return false;
    }
    if (m_pActiveView && m_pActiveView->OnCommand(nID)) {
        return true;
    }
    if (m_pDocument && m_pDocument->OnCommand(nID)) {
        return true;
    }
    if (OnCommand(nID)) {
        return true;
    }
    CAppContext* app = AfxGetAppContext();
    return app && app->OnCommand(nID);
}

bool CFrameWnd::OnCommand(UINT) {
    return false;
}

void CFrameWnd::closeEvent(QCloseEvent* event) {
    event->accept();
    DestroyWindow();
}

void CFrameWnd::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The creation parameters give the outer rectangle; the window system adds
    // its frame around the client area, so take that back once it is known.
    if (!m_bPlaced && m_cs.cx != kPlaceByDefault && m_cs.cy != kPlaceByDefault) {
        m_bPlaced = true;
        QRect outer = frameGeometry();
        int extraWidth = outer.width() - width();
        int extraHeight = outer.height() - height();
        if (extraWidth > 0 || extraHeight > 0) {
            resize(m_cs.cx - extraWidth, m_cs.cy - extraHeight);
        }
        if (m_cs.x != kPlaceByDefault && m_cs.y != kPlaceByDefault) {
            move(m_cs.x, m_cs.y);
        }
    }
}

void CFrameWnd::DestroyWindow() {
    if (m_bDestroyed) {
        return;
    }
    m_bDestroyed = true;
    if (m_pActiveView) {
        m_pActiveView->OnDestroy();
    }
    hide();
    CAppContext* app = AfxGetAppContext();
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        // Ends the event loop (every nested one too) with exit code 0.
        QCoreApplication::exit(0);
    }
    // The window object itself stays: service threads may still hold pointers
    // into its view, and nothing shows it again.
}
