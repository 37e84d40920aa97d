// The log view: a one-column list that fills the main window, showing the
// lines of the activity log; Clear and Settings reach it first.
#pragma once

#include <atomic>

#include "app/framework/view.h"

class CLogList;
class CLogStore;

class CLanfeedView : public CListView {
  public:
    CLanfeedView();
    ~CLanfeedView() override;

    // The activity log's store that this view shows; null before OnCreate.
    // Once handed out here it outlives the view. Safe to call from any thread
    // once start-up is done.
    CLogStore* GetLogStore() const;
    // The list that shows it. User-interface thread only.
    CLogList* GetLogList() const { return m_pLogList; }

    // User-interface thread only.
    int OnCreate() override;
    void OnDestroy() override;
    bool OnCommand(UINT nID) override;

    void OnEditClear();
    void OnSettings();

  private:
    // Deleted with the view only when no service ever took it (a start whose
    // command line opens no services): a logging thread may still hold it.
    CLogStore* m_pLogStore = nullptr;
    mutable std::atomic<bool> m_bLogStoreHandedOut{false};
    CLogList* m_pLogList = nullptr;
};
