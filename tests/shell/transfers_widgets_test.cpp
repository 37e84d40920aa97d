// The transfers pane with real widgets on the offscreen platform: the main
// window keeps its one view until the pane is first shown, a burst of a
// thousand transfers repaints the list at most once per look, columns sort
// by what they mean (numbers as numbers), every row names its full path, and
// all eight columns fit the window's default width.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTreeView>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "app/framework/qt/frame_window.h"
#include "app/lanfeed_view.h"
#include "app/main_frame.h"
#include "app/qt/transfers_model.h"
#include "app/qt/transfers_pane.h"
#include "tests/support/main_window_fixture.h"
#include "tftp/transfer_progress.h"

namespace {

// Counts the paint events a widget receives.
class CPaintCounter : public QObject {
  public:
    int m_nPaints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++m_nPaints;
        }
        return false;
    }
};

sockaddr_in Peer(uint32_t address, uint16_t port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(address);
    peer.sin_port = htons(port);
    return peer;
}

class TransfersWidgetsTest : public CMainWindowFixture {
  protected:
    void SetUp() override { OpenMainWindow(); }
    CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(m_frame); }
    // The pane's widget; null until it is first shown.
    CTransfersPane* Pane() const {
        return static_cast<CTransfersPane*>(WidgetOf(Frame()->GetTransfersPane()));
    }
};

// The rows of `pane` as it shows them, one column's display texts.
std::vector<std::string> Column(const CTransfersPane& pane, int column) {
    std::vector<std::string> texts;
    QAbstractItemModel* model = pane.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        texts.push_back(model->index(row, column).data().toString().toStdString());
    }
    return texts;
}

}  // namespace

TEST_F(TransfersWidgetsTest, the_window_keeps_its_one_view_until_the_pane_is_first_shown) {
    ASSERT_NE(Frame(), nullptr);
    Frame()->ShowTransfersPane(false);
    EXPECT_EQ(m_window->centralWidget(), m_list);
    EXPECT_EQ(m_window->findChild<QSplitter*>(QStringLiteral("logAndTransfers")), nullptr);
    EXPECT_EQ(m_window->findChild<QWidget*>(QStringLiteral("transfersPane")), nullptr);
    EXPECT_FALSE(Frame()->IsTransfersPaneShown());

    Frame()->ShowTransfersPane(true);
    QApplication::processEvents();
    auto* splitter = qobject_cast<QSplitter*>(m_window->centralWidget());
    ASSERT_NE(splitter, nullptr);
    ASSERT_EQ(splitter->count(), 2);
    EXPECT_EQ(splitter->widget(0), m_list);
    EXPECT_EQ(splitter->widget(1), Pane());
    EXPECT_TRUE(Frame()->IsTransfersPaneShown());
    EXPECT_GT(Pane()->height(), 0);
    EXPECT_EQ(Pane()->model()->columnCount(), 8);
    EXPECT_EQ(Pane()->model()->headerData(7, Qt::Horizontal).toString(), "State");

    // Hidden again, the log has the whole window back; the pane stops looking.
    Frame()->ShowTransfersPane(false);
    QApplication::processEvents();
    EXPECT_FALSE(Frame()->IsTransfersPaneShown());
    const int ticks = Pane()->Ticks();
    WaitUntil([] { return false; }, 3 * CTransfersPane::kTickMs);
    EXPECT_EQ(Pane()->Ticks(), ticks);
    EXPECT_EQ(m_list->height(), splitter->height());
}

// At the window's default size every column shows: the eight widths fit the
// pane's viewport, none is squeezed to nothing, and none lies past its right
// edge.
TEST_F(TransfersWidgetsTest, all_eight_columns_fit_the_pane_at_the_windows_default_size) {
    ASSERT_NE(Frame(), nullptr);
    EXPECT_EQ(m_window->frameGeometry().size(), QSize(600, 400));
    Frame()->ShowTransfersPane(true);
    QApplication::processEvents();
    CTransfersPane* pane = Pane();
    ASSERT_NE(pane, nullptr);
    const int viewport = pane->viewport()->width();
    QHeaderView* heading = pane->header();
    int total = 0;
    for (int column = 0; column < CTransfersModel::kColumnCount; ++column) {
        SCOPED_TRACE(column);
        EXPECT_FALSE(heading->isSectionHidden(column));
        EXPECT_GE(heading->sectionSize(column), 40);
        EXPECT_LE(heading->sectionViewportPosition(column) + heading->sectionSize(column),
                  viewport);
        total += heading->sectionSize(column);
    }
    EXPECT_LE(total, viewport);
    EXPECT_GT(viewport, 500) << "the pane takes the window's width";
}

TEST_F(TransfersWidgetsTest, a_wider_pane_widens_every_column_until_the_user_sizes_one) {
    // At 960 pixels a device's address and the byte counts have room to show
    // whole; a column the user dragged keeps its width from then on.
    CTransferProgress table(16);
    CTransfersPane pane(table);
    pane.resize(600, 300);
    pane.show();
    QApplication::processEvents();
    QHeaderView* heading = pane.header();
    std::vector<int> narrow;
    for (int column = 0; column < CTransfersModel::kColumnCount; ++column) {
        narrow.push_back(heading->sectionSize(column));
    }
    pane.resize(960, 300);
    QApplication::processEvents();
    int total = 0;
    for (int column = 0; column < CTransfersModel::kColumnCount; ++column) {
        SCOPED_TRACE(column);
        EXPECT_GT(heading->sectionSize(column), narrow[static_cast<std::size_t>(column)]);
        total += heading->sectionSize(column);
    }
    EXPECT_EQ(total, pane.viewport()->width()) << "the row is as wide as the pane";
    const QString address = QStringLiteral("192.168.100.200:65535");
    EXPECT_GE(heading->sectionSize(CTransfersModel::kDevice),
              pane.fontMetrics().horizontalAdvance(address))
        << "an address and port show whole";

    heading->resizeSection(CTransfersModel::kDevice, 250);  // as a drag does
    pane.resize(700, 300);
    QApplication::processEvents();
    EXPECT_EQ(heading->sectionSize(CTransfersModel::kDevice), 250);
}

TEST_F(TransfersWidgetsTest, a_burst_of_a_thousand_transfers_repaints_at_most_once_per_look) {
    CTransferProgress table(2048);
    std::vector<int> places;
    for (int i = 0; i < 1000; ++i) {
        std::string path = "/srv/tftp/fw-" + std::to_string(i) + ".bin";
        places.push_back(table.Claim(ETransferDirection::ToDevice, Peer(0x0A000000u + i, 2000),
                                     path.c_str(), 10, 1 << 20, ETransferState::Sending));
    }
    CTransfersPane pane(table);
    pane.resize(900, 400);
    pane.show();
    CPaintCounter counter;
    pane.viewport()->installEventFilter(&counter);
    QApplication::processEvents();
    counter.m_nPaints = 0;
    const int ticksBefore = pane.Ticks();

    // Every look finds every row changed, some ended and some new.
    const auto started = std::chrono::steady_clock::now();
    for (int look = 1; look <= 20; ++look) {
        for (std::size_t i = 0; i < places.size(); ++i) {
            table.SetBytesDone(places[i], static_cast<uint64_t>(look) * 512 * (i % 7 + 1));
        }
        if (look == 10) {
            for (std::size_t i = 0; i < places.size(); i += 10) {
                table.Release(places[i], ETransferState::Done);
            }
        }
        pane.Tick();
        QApplication::processEvents();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const int ticks = pane.Ticks() - ticksBefore;
    EXPECT_EQ(pane.model()->rowCount(), 1000);
    EXPECT_GT(counter.m_nPaints, 0);
    EXPECT_LE(counter.m_nPaints, ticks);
    std::printf(
        "[ figures  ] %d looks at 1000 transfers: %d repaints, %.1f ms per look and paint\n", ticks,
        counter.m_nPaints, seconds * 1000 / ticks);
}

TEST_F(TransfersWidgetsTest, columns_sort_by_what_they_mean_and_rows_name_their_full_path) {
    CTransferProgress table(64);
    struct CCase {
        uint32_t address;
        const char* path;
        uint64_t bytes;
    };
    const CCase cases[] = {
        {0x0A000009u, "/srv/tftp/b.bin", 100},
        {0x0A00000Au, "/srv/tftp/sub/a.bin", 9},
        {0x0A000002u, "/srv/tftp/c.bin", 10},
    };
    for (const CCase& entry : cases) {
        int place = table.Claim(ETransferDirection::ToDevice, Peer(entry.address, 69), entry.path,
                                10, 1000, ETransferState::Sending);
        table.SetBytesDone(place, entry.bytes);
    }
    CTransfersPane pane(table);
    pane.show();
    pane.Tick();
    QApplication::processEvents();

    // Until a heading is clicked, the order the transfers came in.
    EXPECT_EQ(Column(pane, CTransfersModel::kFile),
              (std::vector<std::string>{"b.bin", "sub/a.bin", "c.bin"}));
    pane.header()->setSortIndicator(CTransfersModel::kBytes, Qt::AscendingOrder);
    EXPECT_EQ(Column(pane, CTransfersModel::kFile),
              (std::vector<std::string>{"sub/a.bin", "c.bin", "b.bin"}));
    pane.header()->setSortIndicator(CTransfersModel::kDevice, Qt::AscendingOrder);
    EXPECT_EQ(Column(pane, CTransfersModel::kDevice),
              (std::vector<std::string>{"10.0.0.2:69", "10.0.0.9:69", "10.0.0.10:69"}));
    pane.header()->setSortIndicator(CTransfersModel::kFile, Qt::DescendingOrder);
    EXPECT_EQ(Column(pane, CTransfersModel::kFile),
              (std::vector<std::string>{"sub/a.bin", "c.bin", "b.bin"}));
    // The order holds while the figures change.
    pane.header()->setSortIndicator(CTransfersModel::kBytes, Qt::DescendingOrder);
    table.SetBytesDone(0, 1);
    pane.Tick();
    EXPECT_EQ(Column(pane, CTransfersModel::kFile),
              (std::vector<std::string>{"c.bin", "sub/a.bin", "b.bin"}));

    QAbstractItemModel* model = pane.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const std::string name =
            model->index(row, CTransfersModel::kFile).data().toString().toStdString();
        for (int column = 0; column < model->columnCount(); ++column) {
            EXPECT_EQ(model->index(row, column).data(Qt::ToolTipRole).toString().toStdString(),
                      "/srv/tftp/" + name);
        }
    }
    EXPECT_EQ(model->index(0, CTransfersModel::kBytes).data().toString(),
              QStringLiteral("10 of %1").arg(QLocale().toString(1000)));
    EXPECT_EQ(model->index(0, CTransfersModel::kProgress).data().toString().toStdString(), "1 %");
}

// IPv6 requesters are named in their standard text form, in brackets before
// the port; sorted by device, IPv4 ones come first, then IPv6 ones in the
// order of their addresses (not of their texts) and ports.
TEST_F(TransfersWidgetsTest, ipv6_devices_are_named_in_brackets_and_sort_after_ipv4_ones) {
    CTransferProgress table(64);
    struct CCase {
        const char* address;
        uint16_t port;
    };
    const CCase cases[] = {
        {"fd00::10", 1000}, {"fd00::9", 1000}, {"10.0.0.9", 69},
        {"fd00::9", 999},   {"::1", 4000},     {"fd00:0:0:1::", 5},
    };
    for (const CCase& entry : cases) {
        sockaddr_storage peer{};
        if (std::strchr(entry.address, ':')) {
            auto& six = reinterpret_cast<sockaddr_in6&>(peer);
            six.sin6_family = AF_INET6;
            inet_pton(AF_INET6, entry.address, &six.sin6_addr);
            six.sin6_port = htons(entry.port);
        } else {
            auto& four = reinterpret_cast<sockaddr_in&>(peer);
            four.sin_family = AF_INET;
            inet_pton(AF_INET, entry.address, &four.sin_addr);
            four.sin_port = htons(entry.port);
        }
        ASSERT_GE(table.Claim(ETransferDirection::ToDevice, peer, "/srv/tftp/a.bin", 10, 1000,
                              ETransferState::Sending),
                  0)
            << entry.address;
    }
    CTransfersPane pane(table);
    pane.show();
    pane.Tick();
    QApplication::processEvents();

    EXPECT_EQ(Column(pane, CTransfersModel::kDevice),
              (std::vector<std::string>{"[fd00::10]:1000", "[fd00::9]:1000", "10.0.0.9:69",
                                        "[fd00::9]:999", "[::1]:4000", "[fd00:0:0:1::]:5"}));
    pane.header()->setSortIndicator(CTransfersModel::kDevice, Qt::AscendingOrder);
    EXPECT_EQ(Column(pane, CTransfersModel::kDevice),
              (std::vector<std::string>{"10.0.0.9:69", "[::1]:4000", "[fd00::9]:999",
                                        "[fd00::9]:1000", "[fd00::10]:1000", "[fd00:0:0:1::]:5"}));
}
