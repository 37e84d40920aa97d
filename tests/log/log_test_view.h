// A list widget that ends as the main window's log view does: on destruction
// it appends its rows to the log file, then detaches its rows from the log.
#pragma once

#include <QTreeView>

#include "app/log_list.h"
#include "log/activity_log.h"

class CTestLogView : public QTreeView {
  public:
    CTestLogView() : m_pList(new CLogList(this)) {}
    ~CTestLogView() override {
        FlushLogView();
        m_pList->Detach();
    }

    // Never deleted by the view: logging threads may still hold it.
    CLogList* List() const { return m_pList; }

  private:
    CLogList* m_pList;
};
