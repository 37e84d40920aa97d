#include "app/transfers_pane.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStyleOptionProgressBar>
#include <QStyledItemDelegate>

#include "app/framework/qt/qt_resources.h"
#include "app/transfers_model.h"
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

// Narrow widths, so that all eight columns show without scrolling at the
// window's default width of 600 (the pane's viewport is about 594). The state
// stretches over the rest, about 90 pixels there; the header never shrinks the
// last column below the width it was given, so that stays small.
constexpr int kColumnWidths[CTransfersModel::kColumnCount] = {100, 85, 65, 85, 60, 55, 50, 60};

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
    heading->setStretchLastSection(true);
    for (int column = 0; column < CTransfersModel::kColumnCount; ++column) {
        heading->resizeSection(column, kColumnWidths[column]);
    }
    setSortingEnabled(true);

    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

CTransfersPane::~CTransfersPane() = default;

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
