// The transfers pane in Qt: a tree view over the transfers model, sorted by
// a clicked heading, with the progress drawn as a bar.
#pragma once

#include <QTimer>
#include <QTreeView>
#include <memory>

#include "app/transfers_pane.h"
#include "tftp/transfer_sampler.h"

class CTransfersModel;
class QSortFilterProxyModel;

class CTransfersPane : public QTreeView {
  public:
    // How often the pane looks at the table: five times a second.
    static constexpr int kTickMs = 200;

    explicit CTransfersPane(const CTransferProgress& table, QWidget* parent = nullptr);
    ~CTransfersPane() override;

    // One look at the table and the rows brought up to date; the timer calls
    // it, and a test may. User-interface thread only.
    void Tick();
    int Ticks() const { return m_nTicks; }

    CTransfersModel* Model() const { return m_pModel; }
    QSortFilterProxyModel* SortedModel() const { return m_pSorted; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Shares the pane's width among the columns in the proportions of their
    // starting widths, until the user drags a column's edge.
    void FitColumns();

    bool m_bFitting = false;    // FitColumns is resizing the columns
    bool m_bUserSized = false;  // the user has resized a column
    CTransferSampler m_sampler;
    CTransfersModel* m_pModel;
    QSortFilterProxyModel* m_pSorted;
    QTimer m_timer;
    int m_nTicks = 0;
};
