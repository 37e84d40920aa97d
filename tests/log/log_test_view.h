// A list widget that shows a log store and ends as the main window's log view
// does: on destruction its store is detached and the rows held go to the log
// file.
#pragma once

#include <QTreeView>

#include "app/framework/qt/window_handle.h"
#include "app/qt/log_list.h"
#include "log/activity_log.h"

class CTestLogView : public QTreeView {
  public:
    explicit CTestLogView(CLogStore* store)
        : m_pStore(store), m_pList(new CLogList(HandleOf(this), store)) {}
    ~CTestLogView() override {
        delete m_pList;
        DetachLogStore(m_pStore);
    }

    CLogList* List() const { return m_pList; }

  private:
    CLogStore* m_pStore;
    CLogList* m_pList;
};
