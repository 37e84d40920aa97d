#include "app/qt/transfers_pane.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStyleOptionProgressBar>
#include <QStyledItemDelegate>

#include "app/framework/qt/qt_resources.h"
#include "app/framework/qt/window_handle.h"
#include "app/qt/transfers_model.h"
#include "lang/resource_ids.h"

namespace {

// Draws the progress column as a bar with its percentage; a row without a
// known size shows nothing there.
class CProgressDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int permille = index.data(CTransfersModel::kPermilleRole).toInt();
        if (permille < 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(2, 2, -2, -2);
        bar.minimum = 0;
        bar.maximum = 1000;
        bar.progress = permille;
        bar.text = index.data(Qt::DisplayRole).toString();
        bar.textVisible = true;
        bar.textAlignment = Qt::AlignCenter;
        bar.state = option.state | QStyle::State_Horizontal;
        bar.palette = option.palette;
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
    }
};

// Shows the file name elided in the middle, so that both its start and its
// extension stay visible in a narrow column; the tooltip has the full path.
class CMiddleElideDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};

// The columns' shares of the pane's width: at the window's default width of
// 600 (the pane's viewport is about 594) all eight show without scrolling;
// a wider pane widens each in proportion, so a device's address and the
// byte counts show whole once there is room.
constexpr int kColumnWidths[CTransfersModel::kColumnCount] = {100, 85, 55, 85, 55, 55, 50, 75};
constexpr int kColumnWidthsTotal = 100 + 85 + 55 + 85 + 55 + 55 + 50 + 75;
// No column is made narrower than this.
constexpr int kMinColumnWidth = 40;

}  // namespace

CTransfersPane::CTransfersPane(const CTransferProgress& table, QWidget* parent)
    : QTreeView(parent),
      m_sampler(table),
      m_pModel(new CTransfersModel(this)),
      m_pSorted(new QSortFilterProxyModel(this)) {
    setObjectName(QStringLiteral("transfersPane"));
    setAccessibleName(AfxLoadString(IDS_TRANSFERS_ITEM).remove(QLatin1Char('&')));
    m_pSorted->setSourceModel(m_pModel);
    m_pSorted->setSortRole(CTransfersModel::kSortRole);
    m_pSorted->setDynamicSortFilter(true);
    setModel(m_pSorted);

    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setItemDelegateForColumn(CTransfersModel::kProgress, new CProgressDelegate(this));
    setItemDelegateForColumn(CTransfersModel::kFile, new CMiddleElideDelegate(this));

    // Rows stay in the order the transfers came until a heading is clicked.
    QHeaderView* heading = header();
    heading->setSectionsClickable(true);
    heading->setSortIndicatorShown(true);
    heading->setSortIndicator(-1, Qt::AscendingOrder);
    heading->setStretchLastSection(false);
    for (int column = 0; column < CTransfersModel::kColumnCount; ++column) {
        heading->resizeSection(column, kColumnWidths[column]);
    }
    connect(heading, &QHeaderView::sectionResized, this, [this] {
        if (!m_bFitting) {
            m_bUserSized = true;  // from now on the user's widths stand
        }
    });
    setSortingEnabled(true);

    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

CTransfersPane::~CTransfersPane() = default;

void CTransfersPane::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    FitColumns();
}

void CTransfersPane::FitColumns() {
    const int width = viewport()->width();
    if (m_bUserSized || width <= 0) {
        return;
    }
    m_bFitting = true;
    QHeaderView* heading = header();
    int used = 0;
    for (int column = 0; column < CTransfersModel::kColumnCount; ++column) {
        // The last column takes what the others leave, so that the row is
        // exactly as wide as the pane.
        const int share = column + 1 < CTransfersModel::kColumnCount
                              ? kColumnWidths[column] * width / kColumnWidthsTotal
                              : width - used;
        const int size = std::max(share, kMinColumnWidth);
        heading->resizeSection(column, size);
        used += size;
    }
    m_bFitting = false;
}

void CTransfersPane::Tick() {
    ++m_nTicks;
    m_sampler.Sample(CTransferSampler::CClock::now());
    // One batch of model signals per look: the view repaints once for it.
    m_pModel->SetRows(m_sampler.Rows());
}

void CTransfersPane::showEvent(QShowEvent* event) {
    QTreeView::showEvent(event);
    Tick();
    m_timer.start();
}

void CTransfersPane::hideEvent(QHideEvent* event) {
    m_timer.stop();
    QTreeView::hideEvent(event);
}

WindowHandle CreateTransfersPane(WindowHandle hParent, const CTransferProgress& table) {
    return HandleOf(new CTransfersPane(table, WidgetOf(hParent)));
}
