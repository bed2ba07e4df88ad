// The order matrix at full size: 500 rows against 365 day columns with
// 50,000 captioned bars. A full-HD client frame is painted offscreen at 10
// and at 36 pixels a day; scrolling by one row or one day repaints the frame
// and must recompute no bar bounds (counted); adding the bars with overlap
// marking is timed too. Run it on one core: taskset -c 2 bench_MatrixBench.
#include "BenchTiming.h"
#include "matrix/unOrderMatrix.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <map>
#include <memory>

namespace {

constexpr int MbRows = 500;
constexpr int MbCategories = 25;
constexpr int MbDays = 365;
constexpr int MbBars = 50000;
const QSize MbFrame(1920, 1080);

struct TMbMatrix {
    explicit TMbMatrix(int ACellWidth)
    {
        Container.resize(MbFrame.width() + 130 + 40, MbFrame.height() + 40 + 40);
        Matrix = std::make_unique<TOrderMatrix>();
        Matrix->CreateEx(&Container);
        Matrix->SetSelectionStyle(ossSolid1);
        Matrix->SetDateRange(skDayPerCol, Min);
        Matrix->SetDatePaintOptions(dpoDayOfTheWeek | dpoDarkWeekend);
        Matrix->SetTableRange(130, 40, MbDays, 0, ACellWidth, 22);
        Matrix->BeginNodesUpdate();
        const int perCategory = MbRows / MbCategories - 1;
        for (int c = 0; c < MbCategories; ++c) {
            TMatrixNode *category = Matrix->AddNode(nullptr, {}, true, QStringLiteral("Корпус %1").arg(c),
                                                    QString::number(c), QString::number(c));
            category->SetExpanded(true);
            for (int r = 0; r < perCategory; ++r)
                Rooms.push_back(Matrix->AddNode(category, {}, false,
                                                QStringLiteral("Номер %1-%2").arg(c).arg(r),
                                                QStringLiteral("R%1-%2").arg(c).arg(r),
                                                QString::number(r)));
        }
        Matrix->EndNodesUpdate();
        Container.show();
        QApplication::processEvents();
        // The client area exactly full HD.
        for (int i = 0; i < 2; ++i) {
            const QSize screen = Matrix->ClientControl()->ScreenSize();
            Container.resize(Container.size() + MbFrame - screen);
            QApplication::processEvents();
        }
    }

    void AddBars()
    {
        TLayers *layers = Matrix->Layers();
        layers->BeginUpdate();
        const int rooms = int(Rooms.size());
        for (int k = 0; k < MbBars; ++k) {
            const int room = k % rooms;
            const int index = k / rooms;
            const TDateTime start = Min + index * 3.44 + (room % 5) * 0.2;
            const TDateTime finish = start + 3.0 + (k % 7 == 0 ? 1.0 : 0.0);
            TCustomOrderLayer *bar =
                Matrix->AddOrderLayer(QString::number(k), Rooms[size_t(room)], {start, finish});
            bar->SetText(QStringLiteral("Гость %1, заказ %2").arg(room).arg(k));
            bar->SetBrushColor(OrderColorGreen());
            bar->SetPenColor(TOrderMatrix::DarkenOrderColor(OrderColorGreen()));
            Matrix->SetRedColorForIntersectedOrderLayers(bar);
        }
        layers->EndUpdate();
    }

    // Paints the visible client frame offscreen.
    void PaintFrame()
    {
        const QRect rect = Matrix->ClientControl()->ScreenRect();
        QPainter painter(&Image);
        painter.translate(-rect.topLeft());
        Matrix->Paint(false, false, true, painter, 0, 0, rect);
    }

    const TDateTime Min = EncodeDate(2026, 1, 1);
    QWidget Container;
    std::unique_ptr<TOrderMatrix> Matrix;
    std::vector<TMatrixNode *> Rooms;
    QImage Image{MbFrame, QImage::Format_ARGB32_Premultiplied};
};

// The filled matrices by cell width, freed before the application object.
std::map<int, std::unique_ptr<TMbMatrix>> MbMatrices;

TMbMatrix &MbFilled(int ACellWidth)
{
    auto &m = MbMatrices[ACellWidth];
    if (!m) {
        m = std::make_unique<TMbMatrix>(ACellWidth);
        m->AddBars();
        m->Matrix->SetScrollPos(m->Matrix->RangeWidth() / 3, m->Matrix->RangeHeight() / 3);
    }
    return *m;
}

void BM_AddBarsWithOverlapMarking(benchmark::State &AState)
{
    for (auto _ : AState) {
        AState.PauseTiming();
        auto m = std::make_unique<TMbMatrix>(10);
        AState.ResumeTiming();
        m->AddBars();
        AState.PauseTiming();
        AState.counters["red_bars"] = [&] {
            int n = 0;
            for (int i = 0; i < m->Matrix->Layers()->Count(); ++i)
                n += static_cast<TCustomOrderLayer *>(m->Matrix->Layers()->Items(i))->BrushColor() ==
                     OrderColorRed();
            return double(n);
        }();
        m.reset();
        AState.ResumeTiming();
    }
}
BENCHMARK(BM_AddBarsWithOverlapMarking)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_PaintFullHDFrame(benchmark::State &AState)
{
    TMbMatrix &m = MbFilled(int(AState.range(0)));
    AState.counters["frame_w"] = m.Matrix->ClientControl()->ScreenRect().width();
    AState.counters["frame_h"] = m.Matrix->ClientControl()->ScreenRect().height();
    for (auto _ : AState)
        m.PaintFrame();
}
BENCHMARK(BM_PaintFullHDFrame)->Arg(10)->Arg(36)->Unit(benchmark::kMillisecond);

// The same frame with the canvas's fills written into its image directly and
// through the painter (what the canvas did before), the best CPU time of this
// thread over rounds taken in turns (wall times move with the machine's load):
// the ratio is the painter's time over the direct fills'.
void BM_PaintFullHDFrameFills(benchmark::State &AState)
{
    TMbMatrix &m = MbFilled(int(AState.range(0)));
    TCanvasOver32 &canvas = m.Matrix->Canvas();
    for (auto _ : AState) {
        double direct = 1e9, painter = 1e9;
        for (int round = 0; round < 10; ++round)
            for (const bool directFills : {true, false}) {
                canvas.SetDirectFills(directFills);
                double &best = directFills ? direct : painter;
                best = std::min(best, BenchBestTimes(1, [&] { m.PaintFrame(); }).CpuMs);
            }
        canvas.SetDirectFills(true);
        AState.counters["direct_cpu_ms"] = direct;
        AState.counters["painter_cpu_ms"] = painter;
        AState.counters["painter_over_direct"] = painter / direct;
    }
}
BENCHMARK(BM_PaintFullHDFrameFills)->Arg(10)->Arg(36)->Iterations(1)->Unit(benchmark::kMillisecond);

// Scrolls by one row (ADay false) or one day and repaints the frame.
void MbScroll(benchmark::State &AState, bool ADay)
{
    TMbMatrix &m = MbFilled(int(AState.range(0)));
    const quint64 before = TCustomRowBindedLayer::BoundsUpdateCount();
    int sign = 1;
    for (auto _ : AState) {
        TOrderMatrix *matrix = m.Matrix.get();
        if (ADay)
            matrix->SetScrollLeft(matrix->ScrollLeft() + sign * matrix->CellWidth());
        else
            matrix->SetScrollTop(matrix->ScrollTop() + sign * matrix->CellHeight());
        sign = -sign;
        m.PaintFrame();
    }
    AState.counters["bounds_recomputed"] =
        double(TCustomRowBindedLayer::BoundsUpdateCount() - before);
}

void BM_ScrollOneRow(benchmark::State &AState)
{
    MbScroll(AState, false);
}
BENCHMARK(BM_ScrollOneRow)->Arg(10)->Arg(36)->Unit(benchmark::kMillisecond);

void BM_ScrollOneDay(benchmark::State &AState)
{
    MbScroll(AState, true);
}
BENCHMARK(BM_ScrollOneDay)->Arg(10)->Arg(36)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MbMatrices.clear();
    return 0;
}
