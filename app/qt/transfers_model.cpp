/*
 * Keeps a copy of the sampler's transfer rows for Qt views: SetRows compares each new batch with
 * the held rows, so views usually get removals, in-place changes and appends as separate signals
 * instead of a reset. data and Display read only the held rows and answer the sort and permille
 * roles that the pane's sort proxy and progress bar read.
 */
#include "app/qt/transfers_model.h"

#include <QColor>
#include <QLocale>

#include "app/framework/qt/qt_resources.h"
#include "lang/resource_ids.h"

namespace {

QString FromBytes(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CTransfersModel::CTransfersModel(QObject* parent) : QAbstractTableModel(parent) {
    for (int column = 0; column < kColumnCount; ++column) {
        m_headings[column] = AfxLoadString(TransferHeadingId(column));
    }
}

void CTransfersModel::SetRows(const std::vector<CTransferRow>& rows) {
    // Rows whose transfer is no longer among `rows` go, a run at a time from
    // the end. What stays keeps its order, as the sampler keeps it.
    std::size_t next = 0;  // the first of `rows` not matched yet
    // A held row stays if its key turns up in `rows` after the previous match; the search only
    // moves forward, so with held A,B,C and new B,C,D, A is not found, B matches at 0 and C at 1.
    std::vector<bool> stays(m_rows.size(), false);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        std::size_t found = next;
        while (found < rows.size() && rows[found].m_key != m_rows[i].m_key) {
            ++found;
        }
        if (found < rows.size()) {
            stays[i] = true;
            next = found + 1;
        }
    }
    // Walks from the end so that erasing a run leaves the indices of earlier rows valid; with
    // stays false,true,false,false the runs removed are 2..3, then 0..0.
    for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0;) {
        if (stays[static_cast<std::size_t>(i)]) {
            --i;
            continue;
        }
        const int last = i;
        while (i >= 0 && !stays[static_cast<std::size_t>(i)]) {
            --i;
        }
        beginRemoveRows(QModelIndex(), i + 1, last);
        m_rows.erase(m_rows.begin() + (i + 1), m_rows.begin() + (last + 1));
        endRemoveRows();
    }

    // The rest are the first of `rows` in the same order; what follows is new.
    std::size_t kept = 0;
    // Copies new values over the rows whose keys line up with the front of `rows`; in the A,B,C
    // example B and C do, so kept is 2.
    while (kept < m_rows.size() && kept < rows.size() && m_rows[kept].m_key == rows[kept].m_key) {
        m_rows[kept] = rows[kept];
        ++kept;
    }
    // A held row survived but out of line, as when held B,C meets B,D,C: B lines up, C faces D, so
    // kept is 1 of 2.
    if (kept < m_rows.size()) {
        // Not the order this model was built on: start over.
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    if (kept > 0) {
        emit dataChanged(index(0, 0), index(static_cast<int>(kept) - 1, kColumnCount - 1));
    }
    if (rows.size() > kept) {
        // Rows past the lined-up ones are new and go at the end; in the A,B,C example D becomes
        // row 2.
        beginInsertRows(QModelIndex(), static_cast<int>(kept), static_cast<int>(rows.size()) - 1);
        m_rows.insert(m_rows.end(), rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
        endInsertRows();
    }
}

int CTransfersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CTransfersModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CTransfersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) {
        return {};
    }
    const CTransferRow& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return Display(row, index.column());
        case kSortRole: {
            CTransferSortKey key = TransferSortKey(row, index.column());
            // A number stays a number in the variant, so the sort proxy orders 9 before 10 instead
            // of comparing text.
            return key.m_bText ? QVariant(FromBytes(key.m_text)) : QVariant(key.m_number);
        }
        case kPermilleRole:
            return ProgressPermille(row);
        case Qt::ToolTipRole:
            return QString::fromLocal8Bit(row.m_path.c_str());
        case Qt::ForegroundRole:
            // Only rows that ended in failure turn dark red; others keep the view's colour.
            if (IsFailedState(row.m_state)) {
                return QColor(160, 0, 0);
            }
            return {};
        default:
            return {};
    }
}

QVariant CTransfersModel::Display(const CTransferRow& row, int column) const {
    const QLocale locale;
    switch (column) {
        case kDevice:
            return FromBytes(DeviceText(row.m_peer));
        case kFile:
            return QString::fromLocal8Bit(row.Name());
        case kDirection:
            return AfxLoadString(DirectionTextId(row.m_direction));
        case kBytes: {
            // The counts in the user's way of writing numbers.
            const QString done = locale.toString(static_cast<qulonglong>(row.m_bytesDone));
            // With the size unknown only the count done is shown.
            if (row.m_size == kUnknownSize) {
                return done;
            }
            const QString size = locale.toString(static_cast<qulonglong>(row.m_size));
            return FromBytes(BytesOfText(AfxLoadText(IDS_TRANSFERS_BYTES_OF),
                                         done.toLocal8Bit().toStdString(),
                                         size.toLocal8Bit().toStdString()));
        }
        case kProgress:
            return FromBytes(ProgressText(ProgressPermille(row)));
        case kSpeed:
            return FromBytes(RateText(row.m_bytesPerSecond));
        case kTimeLeft:
            return FromBytes(TimeText(row.m_secondsLeft));
        case kState:
            return AfxLoadString(StateTextId(row.m_state));
        default:
            return {};
    }
}

QVariant CTransfersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount) {
        return {};
    }
    return m_headings[section];
}
