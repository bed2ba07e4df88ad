// The booking chessboard at full size: 500 rooms in 25 buildings and 50,000
// orders of one to seven nights over a year (a tenth of them second parts of
// split orders), with guests, payments, 5,000 badge service lines, 1,000
// attached resource orders and 2,000 cleanings. Timed: the rows and bars made
// from the tables for the year (every order a bar) and for the range the
// panel keeps at 36 pixels a day; a full-HD frame (row headers, date header
// and cells with captions and badges) painted offscreen at 36 pixels a day.
// Run it on one core: taskset -c 2 bench_ChessboardBench.
#include "../tests/matrix/ChessboardFixture.h"

#include "controls/images/baImageList.h"
#include "controls/images/umColoredSignImages.h"
#include "controls/images/umProgramIcons.h"
#include "matrix/chessboard/unMatrixSubForm.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <memory>

namespace {

constexpr int CbRooms = 500;
constexpr int CbBuildings = 25;
constexpr int CbOrders = 50000;
const QSize CbFrame(1920, 1080);
constexpr TDateTime CbYear = 46023; // 2026-01-01

struct TCbData {
    TCbData()
    {
        QRandomGenerator random(7);
        Images.SetPixelRatio(1);
        LoadProgramIcons(Images, pis16);
        TServicesTable::SetColoredSignImageAdder([this](const QString &ASign, TColor AColor) {
            return GetColoredSignImageIndex(Images, ASign, AColor);
        });
        QList<TID> types;
        for (int t = 0; t < 4; ++t)
            types << Db.AddType(QStringLiteral("Категория %1").arg(t), QStringLiteral("Описание"));
        TIDs rooms;
        for (int b = 0; b < CbBuildings; ++b) {
            const TID building = Db.AddBuilding(QStringLiteral("Корпус %1").arg(b));
            for (int r = 0; r < CbRooms / CbBuildings; ++r)
                rooms << Db.AddRoom({QStringLiteral("Номер %1%2").arg(b).arg(r, 2, 10, QLatin1Char('0')),
                                     building, types[r % 4], 1 + r % 4});
        }
        TIDs clients;
        Db.BeginTransaction(etpNormal);
        for (int c = 0; c < 2000; ++c)
            clients << AddRecord(Db.clients, [&] {
                Db.clients->NameField()->SetValue(QStringLiteral("Гость Номер %1").arg(c));
            });
        Db.EndTransaction();
        const TID badge1 = Db.AddService(QStringLiteral("Завтрак"), QStringLiteral("З"), 0x0000A5FF);
        const TID badge2 = Db.AddService(QStringLiteral("Трансфер"), QStringLiteral("Т"), 0x00C08000);
        const TID cleaningType = Db.AddCleaningType(QStringLiteral("Текущая"), 1);
        const TID resource =
            Db.In(Db.resources, [&] { Db.resources->NameField()->SetValue(QStringLiteral("Парковка")); });

        // Orders room after room, each starting where the previous one ended,
        // so that a year fills 100 orders a room.
        TIDs orders;
        orders.reserve(CbOrders);
        TOrdersTable *o = Db.orders;
        for (int done = 0; done < CbOrders; done += 1000) {
            Db.BeginTransaction(etpNormal);
            o->BeginUpdate();
            for (int i = done; i < done + 1000; ++i) {
                const int room = i % CbRooms;
                const int slot = i / CbRooms;
                const TDateTime from = CbYear + slot * 3.6 + (room % 3) * 0.4;
                const TDateTime to = from + 1 + random.bounded(3);
                const bool second = i % 10 == 9 && !orders.isEmpty();
                o->Append();
                o->State()->SetValue(i % 23 == 0 ? osReserved : i % 7 == 0 ? osDeparted : osLiving);
                o->DateFrom()->SetValue(std::floor(from));
                o->DateTo()->SetValue(std::floor(to));
                o->Locations()->SetValue({rooms[room]});
                o->Clients()->SetValue({clients[random.bounded(2000)], clients[random.bounded(2000)]});
                o->Price()->SetValue(TMoney::FromDouble(1000 + random.bounded(9000)));
                o->PriceReceived()->SetValue(TMoney::FromDouble(random.bounded(5000)));
                o->Places()->SetValue(1 + i % 3);
                o->Key()->SetValue(QStringLiteral("%1").arg(100000 + i));
                if (second)
                    o->BindFromOrderID()->SetValue(orders.last());
                o->Post();
                orders << o->Cur();
            }
            o->EndUpdate(false);
            Db.EndTransaction();
            Db.Written.clear();
            Db.Log.clear();
        }
        Db.BeginTransaction(etpNormal);
        for (int i = 0; i < 5000; ++i)
            AddRecord(Db.orderServices, [&] {
                Db.orderServices->Order()->SetValue(orders[random.bounded(CbOrders)]);
                Db.orderServices->Service()->SetValue(i % 2 ? badge1 : badge2);
                Db.orderServices->Count()->SetValue(1);
            });
        for (int i = 0; i < 1000; ++i)
            AddRecord(Db.executions, [&] {
                Db.executions->Resource()->SetValue(resource);
                Db.executions->OrderID()->SetValue(orders[random.bounded(CbOrders)]);
                const TDateTime from = CbYear + random.bounded(360);
                Db.executions->DateFrom()->SetValue(from);
                Db.executions->DateTo()->SetValue(from + 1);
            });
        for (int i = 0; i < 2000; ++i)
            AddRecord(Db.cleaning, [&] {
                Db.cleaning->Location()->SetValue(rooms[random.bounded(CbRooms)]);
                Db.cleaning->Date()->SetValue(ChessToday + random.bounded(30));
                Db.cleaning->CleaningType()->SetValue(cleaningType);
            });
        Db.EndTransaction();
        Db.Written.clear();
        Db.Log.clear();

        Page = std::make_unique<TMatrixSubForm>();
        Page->resize(CbFrame.width() + 200, CbFrame.height() + 300);
        Page->show();
        QApplication::processEvents();
        Page->Matrix()->SetImages(&Images);
        Page->SetFormShowing(true);
        // The client area exactly full HD.
        for (int i = 0; i < 2; ++i) {
            const QSize screen = Page->Matrix()->ClientControl()->ScreenSize();
            Page->resize(Page->size() + CbFrame - screen);
            QApplication::processEvents();
        }
    }
    ~TCbData() { TServicesTable::SetColoredSignImageAdder({}); }

    ChessboardDataBase Db;
    TImageList Images{16, 16};
    std::unique_ptr<TMatrixSubForm> Page;
};

// Made on first need, freed before the application object.
std::unique_ptr<TCbData> CbDataHolder;

TCbData &CbData()
{
    if (!CbDataHolder)
        CbDataHolder = std::make_unique<TCbData>();
    return *CbDataHolder;
}

int CbBarCount(TOrderMatrixEx *AMatrix)
{
    int bars = 0;
    for (int i = 0; i < AMatrix->Layers()->Count(); ++i)
        bars += typeid(*AMatrix->Layers()->Items(i)) == typeid(TOrderLayer);
    return bars;
}

// Rows and bars from the tables for the whole year, every order a bar.
void BM_FillYear(benchmark::State &AState)
{
    TCbData &data = CbData();
    TOrderMatrixEx *m = data.Page->Matrix();
    m->SetFillFromDataBase(false);
    m->SetDateRange(skDayPerCol, CbYear);
    m->SetTableRange(m->LeftFixedWidth(), m->TopFixedHeight(), 365, m->RowCount(), 10,
                     m->CellHeight());
    for (auto _ : AState)
        m->FillMatrix();
    AState.counters["rows"] = m->RowCount();
    AState.counters["bars"] = CbBarCount(m);
}
BENCHMARK(BM_FillYear)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same for the range the panel keeps around today at 36 pixels a day.
void BM_FillPanelRange(benchmark::State &AState)
{
    TCbData &data = CbData();
    TOrderMatrixEx *m = data.Page->Matrix();
    data.Page->Form()->SetScale(dmsMiddleDayPerCol);
    data.Page->Form()->UpdateRange(false, ChessToday + 0.5, 0);
    for (auto _ : AState)
        m->FillMatrix();
    AState.counters["days"] = m->ColCount();
    AState.counters["bars"] = CbBarCount(m);
}
BENCHMARK(BM_FillPanelRange)->Unit(benchmark::kMillisecond)->Iterations(5);

// A full-HD frame: row headers, date header and cells with captions, badges,
// strips and cleaning marks, at 36 pixels a day around today.
void BM_PaintFullHDFrame(benchmark::State &AState)
{
    TCbData &data = CbData();
    TOrderMatrixEx *m = data.Page->Matrix();
    data.Page->Form()->SetScale(dmsMiddleDayPerCol);
    data.Page->Form()->UpdateRange(true, ChessToday + 0.5, 0);
    m->FillMatrix();
    m->SetScrollTop(m->RangeHeight() / 3);
    const QRect client = m->ClientControl()->ScreenRect();
    const QRect left = m->LeftFixedControl()->ScreenRect();
    const QRect top = m->TopFixedControl()->ScreenRect();
    QImage image(CbFrame + QSize(m->LeftFixedWidth(), m->TopFixedHeight()),
                 QImage::Format_ARGB32_Premultiplied);
    for (auto _ : AState) {
        QPainter painter(&image);
        painter.save();
        painter.translate(m->LeftFixedWidth() - client.left(), m->TopFixedHeight() - client.top());
        m->Paint(false, false, true, painter, 0, 0, client);
        painter.restore();
        painter.save();
        painter.translate(-left.left(), m->TopFixedHeight() - left.top());
        m->Paint(true, false, false, painter, 0, 0, left);
        painter.restore();
        painter.translate(m->LeftFixedWidth() - top.left(), -top.top());
        m->Paint(false, true, false, painter, 0, 0, top);
    }
    AState.counters["frame_w"] = client.width();
    AState.counters["frame_h"] = client.height();
}
BENCHMARK(BM_PaintFullHDFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CbDataHolder.reset();
    return 0;
}
