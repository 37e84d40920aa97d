// A frame's window in the Qt back end: a main window whose close box closes
// the frame and whose first showing places it as the frame asked.
#pragma once

#include <QMainWindow>

#include "app/framework/frame_wnd.h"
#include "app/framework/qt/window_handle.h"

class CFrameWindow : public QMainWindow {
  public:
    explicit CFrameWindow(CFrameWnd* owner) : m_pOwner(owner) {}

    CFrameWnd* Owner() const { return m_pOwner; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    CFrameWnd* m_pOwner;
    bool m_bPlaced = false;
};

// The main window of `frame`; null for null.
inline QMainWindow* MainWindowOf(CFrameWnd* frame) {
    return frame ? static_cast<QMainWindow*>(WidgetOf(frame->GetFrameHandle())) : nullptr;
}
