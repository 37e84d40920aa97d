/*
 * Adapts the sampler's transfer rows to a Qt table model. SetRows turns each new snapshot into row
 * removals, in-place value updates and appended insertions, and resets the model only when the
 * kept rows come back in another order. data answers per role: display text from Display, a
 * per-column sort key from SortKey for a proxy's sort role, the progress in thousandths for a
 * delegate, the full path as tooltip, and dark red text for failed transfers. Column headings are
 * loaded once, at construction, from string resources.
 */
#include "app/transfers_model.h"

#include <QByteArray>
#include <QColor>
#include <QLocale>
#include <cmath>

#include "app/framework/qt/qt_resources.h"
#include "lang/resource_ids.h"

namespace {

// Heading string ids indexed by column; the order must follow the column enumeration, since the
// constructor loads heading i from entry i.
constexpr UINT kHeadingIds[CTransfersModel::kColumnCount] = {
    IDS_TRANSFERS_COL_DEVICE,    IDS_TRANSFERS_COL_FILE,     IDS_TRANSFERS_COL_DIRECTION,
    IDS_TRANSFERS_COL_BYTES,     IDS_TRANSFERS_COL_PROGRESS, IDS_TRANSFERS_COL_SPEED,
    IDS_TRANSFERS_COL_TIME_LEFT, IDS_TRANSFERS_COL_STATE,
};

// CutShort, and any value not listed, reaches the cut-short text after the switch, so every state
// gets a string.
UINT StateTextId(ETransferState state) {
    switch (state) {
        case ETransferState::AwaitingAnswer:
            return IDS_TRANSFER_AWAITING;
        case ETransferState::Sending:
            return IDS_TRANSFER_SENDING;
        case ETransferState::Resending:
            return IDS_TRANSFER_RESENDING;
        case ETransferState::Receiving:
            return IDS_TRANSFER_RECEIVING;
        case ETransferState::Finishing:
            return IDS_TRANSFER_FINISHING;
        case ETransferState::Done:
            return IDS_TRANSFER_DONE_STATE;
        case ETransferState::TimedOut:
            return IDS_TRANSFER_TIMED_OUT;
        case ETransferState::PeerError:
            return IDS_TRANSFER_PEER_ERROR;
        case ETransferState::CutShort:
            break;
    }
    return IDS_TRANSFER_CUT_SHORT;
}

// Whether a state has ended is decided by IsEndState; any ended state except Done counts as failed
// and is painted red.
bool Failed(ETransferState state) {
    return IsEndState(state) && state != ETransferState::Done;
}

// Formatted into a fixed stack buffer of kAddressPortTextSize bytes and read back as Latin-1.
QString DeviceText(const sockaddr_storage& peer) {
    char szAddress[kAddressPortTextSize];
    FormatAddressAndPort(peer, szAddress);
    return QString::fromLatin1(szAddress);
}

// IPv4 requesters before IPv6 ones, each in the order of their addresses
// and then ports: the bytes of the family's rank, the address and the port,
// all in network order, as hexadecimal digits of one width that sort as text.
QString DeviceSortKey(const sockaddr_storage& peer) {
    QByteArray sortKey(1, IsIpv6(peer) ? '\1' : '\0');
    if (IsIpv6(peer)) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(peer);
        sortKey.append(reinterpret_cast<const char*>(&six.sin6_addr), sizeof six.sin6_addr);
        sortKey.append(reinterpret_cast<const char*>(&six.sin6_port), sizeof six.sin6_port);
    } else {
        const auto& four = reinterpret_cast<const sockaddr_in&>(peer);
        sortKey.append(reinterpret_cast<const char*>(&four.sin_addr), sizeof four.sin_addr);
        sortKey.append(reinterpret_cast<const char*>(&four.sin_port), sizeof four.sin_port);
    }
    // toHex gives two lowercase digits per byte: IPv4 keys are 14 digits and IPv6 keys 38, and the
    // first digit pair already separates the families, so the length difference never decides an
    // order.
    return QString::fromLatin1(sortKey.toHex());
}

// The thresholds are decimal, and the first branch rounds after its < 1000 test, so 999.6 shows as
// "1000 B/s".
QString RateText(double bytesPerSecond) {
    if (bytesPerSecond < 0) {
        return QString();
    }
    if (bytesPerSecond < 1000) {
        return QStringLiteral("%1 B/s").arg(std::lround(bytesPerSecond));
    }
    if (bytesPerSecond < 1000 * 1000) {
        return QStringLiteral("%1 kB/s").arg(bytesPerSecond / 1000, 0, 'f', 1);
    }
    return QStringLiteral("%1 MB/s").arg(bytesPerSecond / 1e6, 0, 'f', 1);
}

// Rounds to whole seconds first, then splits; e.g. 3725.4 becomes 3725, that is 1 h 2 min 5 s,
// shown "1:02:05", while 65 gives "1:05" with unpadded minutes.
QString TimeText(double seconds) {
    if (seconds < 0) {
        return QString();
    }
    const long long whole = std::llround(seconds);
    const long long hours = whole / 3600;
    const long long minutes = whole / 60 % 60;
    const long long rest = whole % 60;
    if (hours > 0) {
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(rest, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
}

// Without a known size a row counts as full only once done; until then -1 means nothing is shown,
// neither text nor bar.
int Permille(const CTransferRow& row) {
    if (row.m_size == kUnknownSize) {
        return row.m_state == ETransferState::Done ? 1000 : -1;
    }
    // A zero-byte file cannot be divided by: it shows 0 until done, then 1000.
    if (row.m_size == 0) {
        return row.m_state == ETransferState::Done ? 1000 : 0;
    }
    const double share = static_cast<double>(row.m_bytesDone) / static_cast<double>(row.m_size);
    // Clamped at 1000 when more bytes came than the size said, and truncated; e.g. 512 of 2048
    // bytes gives 250.
    return static_cast<int>(std::min(share, 1.0) * 1000);
}

}  // namespace

CTransfersModel::CTransfersModel(QObject* parent) : QAbstractTableModel(parent) {
    for (int column = 0; column < kColumnCount; ++column) {
        m_headings[column] = AfxLoadString(kHeadingIds[column]);
    }
}

// Matching assumes both the model's rows and `rows` keep the sampler's relative order of keys;
// each list is walked once.
void CTransfersModel::SetRows(const std::vector<CTransferRow>& rows) {
    // Rows whose transfer is no longer among `rows` go, a run at a time from
    // the end. What stays keeps its order, as the sampler keeps it.
    std::size_t next = 0;  // the first of `rows` not matched yet
    std::vector<bool> stays(m_rows.size(), false);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        std::size_t found = next;
        // A row is sought only after the last match, so a key that moved earlier counts as gone;
        // e.g. old A B C, new B A C: A matches at 1, B is not found after it, C matches at 2, so B
        // is removed.
        while (found < rows.size() && rows[found].m_key != m_rows[i].m_key) {
            ++found;
        }
        if (found < rows.size()) {
            stays[i] = true;
            next = found + 1;
        }
    }
    // Walks backwards so that erasing a run never shifts rows still to be visited; each run of
    // leaving rows is one remove signal.
    for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0;) {
        if (stays[static_cast<std::size_t>(i)]) {
            --i;
            continue;
        }
        const int last = i;
        while (i >= 0 && !stays[static_cast<std::size_t>(i)]) {
            --i;
        }
        // After the inner loop i is the row before the run, or -1, so the run spans i + 1 to last
        // inclusive.
        beginRemoveRows(QModelIndex(), i + 1, last);
        m_rows.erase(m_rows.begin() + (i + 1), m_rows.begin() + (last + 1));
        endRemoveRows();
    }

    // The rest are the first of `rows` in the same order; what follows is new.
    std::size_t kept = 0;
    while (kept < m_rows.size() && kept < rows.size() && m_rows[kept].m_key == rows[kept].m_key) {
        m_rows[kept] = rows[kept];
        ++kept;
    }
    // E.g. the A B C example leaves A C against B A C: kept stops at 0 while two rows remain, so
    // the model resets.
    if (kept < m_rows.size()) {
        // Not the order this model was built on: start over.
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    if (kept > 0) {
        // One change signal covers the whole kept block and every column, since any cell of a
        // running transfer may have changed.
        emit dataChanged(index(0, 0), index(static_cast<int>(kept) - 1, kColumnCount - 1));
    }
    if (rows.size() > kept) {
        // New transfers come only after the kept ones here, so they are appended at the end.
        beginInsertRows(QModelIndex(), static_cast<int>(kept), static_cast<int>(rows.size()) - 1);
        m_rows.insert(m_rows.end(), rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
        endInsertRows();
    }
}

// A flat table: only the invisible root has children.
int CTransfersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CTransfersModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CTransfersModel::data(const QModelIndex& index, int role) const {
    // Rows past the end give an empty variant rather than an out-of-range read.
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) {
        return {};
    }
    const CTransferRow& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return Display(row, index.column());
        case kSortRole:
            return SortKey(row, index.column());
        case kPermilleRole:
            // The progress delegate draws a bar from this; -1 means no bar.
            return Permille(row);
        case Qt::ToolTipRole:
            return QString::fromLocal8Bit(row.m_path.c_str());
        case Qt::ForegroundRole:
            if (Failed(row.m_state)) {
                // Other rows get an empty variant, so the view's palette colour applies.
                return QColor(160, 0, 0);
            }
            return {};
        default:
            return {};
    }
}

QVariant CTransfersModel::Display(const CTransferRow& row, int column) const {
    // A default QLocale follows the application's default locale, which supplies the digit
    // grouping of byte counts.
    const QLocale locale;
    switch (column) {
        case kDevice:
            return DeviceText(row.m_peer);
        case kFile:
            return QString::fromLocal8Bit(row.Name());
        case kDirection:
            return AfxLoadString(row.m_direction == ETransferDirection::ToDevice
                                     ? IDS_TRANSFERS_TO_DEVICE
                                     : IDS_TRANSFERS_FROM_DEVICE);
        case kBytes: {
            const QString done = locale.toString(static_cast<qulonglong>(row.m_bytesDone));
            if (row.m_size == kUnknownSize) {
                return done;
            }
            // "%s of %s": the library's format, its two texts filled in here.
            QString format = AfxLoadString(IDS_TRANSFERS_BYTES_OF);
            const QString size = locale.toString(static_cast<qulonglong>(row.m_size));
            // The resource holds printf-style "%s" markers, so each is found and replaced in turn.
            int first = static_cast<int>(format.indexOf(QStringLiteral("%s")));
            if (first < 0) {
                return done;
            }
            format.replace(first, 2, done);
            // The second search starts past the inserted text, so `done` can never be taken for a
            // marker; e.g. "%s of %s" with "1,024" and "4,096" gives "1,024 of 4,096".
            int second =
                static_cast<int>(format.indexOf(QStringLiteral("%s"), first + done.size()));
            if (second >= 0) {
                // With only one marker the size is simply left out.
                format.replace(second, 2, size);
            }
            return format;
        }
        case kProgress: {
            const int permille = Permille(row);
            // Integer division truncates: 999 thousandths shows "99 %", so "100 %" appears only at
            // 1000.
            return permille < 0 ? QString() : QStringLiteral("%1 %").arg(permille / 10);
        }
        case kSpeed:
            return RateText(row.m_bytesPerSecond);
        case kTimeLeft:
            return TimeText(row.m_secondsLeft);
        case kState:
            return AfxLoadString(StateTextId(row.m_state));
        default:
            return {};
    }
}

// Numeric columns sort by number, so counts and rates compare by value rather than as text;
// direction and state sort by their enumeration values.
QVariant CTransfersModel::SortKey(const CTransferRow& row, int column) const {
    switch (column) {
        case kDevice:
            return DeviceSortKey(row.m_peer);
        case kFile:
            return QString::fromLocal8Bit(row.Name());
        case kDirection:
            return static_cast<int>(row.m_direction);
        case kBytes:
            // Bytes sort by the count done alone, even where the display reads "x of y".
            return static_cast<qulonglong>(row.m_bytesDone);
        case kProgress:
            return Permille(row);
        case kSpeed:
            return row.m_bytesPerSecond;
        case kTimeLeft:
            return row.m_secondsLeft;
        case kState:
            return static_cast<int>(row.m_state);
        default:
            return {};
    }
}

// Only horizontal display text is served; other orientations, roles and out-of-range sections get
// an empty variant.
QVariant CTransfersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount) {
        return {};
    }
    return m_headings[section];
}
