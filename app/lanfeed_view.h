// The log view: a one-column list that fills the main window, showing the
// lines of the activity log; Clear and Settings reach it first.
#pragma once

#include <atomic>

#include "app/framework/view.h"

class CLogList;
class ILogView;

class CLanfeedView : public CListView {
  public:
    CLanfeedView();
    ~CLanfeedView() override;

    // The rows as the activity log sees them; null before OnCreate. Once
    // handed out here the object outlives the view. Safe to call from any
    // thread once start-up is done.
    ILogView* GetLogList() const;
    // User-interface thread only.
    CLogList* GetLogListObject() const { return m_pLogList; }

    // User-interface thread only.
    int OnCreate() override;
    void OnDestroy() override;
    bool OnCommand(UINT nID) override;

    void OnEditClear();
    void OnSettings();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    // Deleted with the view only when no service ever took it (a start whose
    // command line opens no services); see OnDestroy.
    CLogList* m_pLogList = nullptr;
    mutable std::atomic<bool> m_bLogListHandedOut{false};
};
