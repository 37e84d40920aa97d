// The rows of the transfers pane as a table model: one row per transfer, in
// the order the transfers were first seen (the pane sorts on top of it).
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <vector>

#include "app/framework/afx.h"
#include "app/transfer_texts.h"
#include "tftp/transfer_sampler.h"

class CTransfersModel : public QAbstractTableModel, public CTransferColumns {
  public:
    // What a column sorts by: numbers as numbers, texts as texts.
    static constexpr int kSortRole = Qt::UserRole;
    // The progress in thousandths, -1 when the size is not known.
    static constexpr int kPermilleRole = Qt::UserRole + 1;

    explicit CTransfersModel(QObject* parent = nullptr);

    // Makes the model show `rows` (a sampler's rows, which keep their order
    // and add new ones at the end): rows that went are removed, the others
    // change in place, new ones are added at the end, each kind with one
    // signal. User-interface thread only.
    void SetRows(const std::vector<CTransferRow>& rows);

    const CTransferRow& Row(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    QVariant Display(const CTransferRow& row, int column) const;

    std::vector<CTransferRow> m_rows;
    QString m_headings[kColumnCount];
};
