// The rows of the log view and the list operations that the activity log asks
// of them, carried out on the user-interface thread.
#pragma once

#include <QObject>

#include "log/log_view.h"

class QAbstractItemView;
class QAbstractItemModel;
class QString;

// Owns the one-column model shown by a list widget of the log view and
// implements ILogView for the activity log.
//
// Created on the user-interface thread, which owns it. Its ILogView operations
// are safe to call from any thread. The object must outlive the widget it
// serves: the view calls Detach() from its destroy handler and never deletes
// the CLogList, so a logging thread that still holds the pointer finds a
// detached list, never freed memory.
class CLogList : public QObject, public ILogView {
    Q_OBJECT
public:
    // Sets the model on `view`. `view` must live on the user-interface thread.
    explicit CLogList(QAbstractItemView* view);
    ~CLogList() override;

    // The heading of the one column. User-interface thread only.
    void SetHeading(const QString& heading);

    // Whether the list follows new rows to the end (the default) or stays
    // where the user scrolled. User-interface thread only.
    void SetFollowNewest(bool follow);

    // From now on no operation touches the widget or the model: the list
    // reports no rows and refuses inserts. User-interface thread only.
    void Detach();

    QAbstractItemModel* Model() const;

    // ILogView
    int CountRows() override;
    int InsertRow(int index, const char* text) override;
    int ReadRow(int index, char* buf, int capacity) override;
    void DeleteAllRows() override;
    void ScrollToEnd() override;
    void Repaint() override;

private:
    struct Impl;
    Impl* m_impl;
};
