// A picture of an order matrix: rows of a tree, the calendar header, bars
// with captions, marks, an overlap, a selected order and a selected period.
// Saved as PNG to the folder named by TELLOMAR_SCREENSHOT_DIR, else to
// "tellomar-matrix" in the temporary folder; the path is printed. Run it with
// QT_SCALE_FACTOR=2 too for the picture at scale 2.
#include "MatrixTestUtil.h"
#include "matrix/unOrderMatrix.h"

#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Builds two floors of five rooms, lays nine bars over 40 days, adds a selected order, a selected
// period and a marker, then grabs the container and saves it. A person judges the picture; the
// test itself requires only that the image exists, could be saved and holds more than 20 colours.
TEST(MatrixScreenshot, AnOrderMatrixWithRowsHeaderBarsAndASelection)
{
    TMatrixHost<TOrderMatrix> host(QSize(900, 346));
    TOrderMatrix *m = host.Matrix;
    const TDateTime min = EncodeDate(2026, 3, 25);
    m->SetSelectionStyle(ossSolid2);
    m->SetDateRange(skDayPerCol, min);
    m->SetDatePaintOptions(dpoDayOfTheWeek | dpoDarkWeekend);
    m->SetSelectionOptions(soAllowSelect | soSnapToCellBorder);
    // The row count starts at 0 because the rows come from the nodes added below; the 40 columns
    // are one day each.
    m->SetTableRange(130, 56, 40, 0, 26, 22);
    m->BeginNodesUpdate();
    // Filled floor by floor, so index 5 is the first room of floor 2, R21; the bars refer to rooms
    // by this index.
    QList<TMatrixNode *> rooms;
    for (int floor = 1; floor <= 2; ++floor) {
        TMatrixNode *f = m->AddNode(nullptr, {}, true, QStringLiteral("Этаж %1").arg(floor),
                                    QString::number(floor), QString::number(floor));
        f->SetExpanded(true);
        for (int room = 1; room <= 5; ++room) {
            TMatrixNode *r = m->AddNode(f, {}, false, QStringLiteral("Номер %1%2").arg(floor).arg(room),
                                        QStringLiteral("R%1%2").arg(floor).arg(room),
                                        QString::number(room));
            r->SetSubCaption(room % 2 ? QStringLiteral("2 места") : QString());
            rooms << r;
        }
    }
    m->EndNodesUpdate();
    // From and To are days after min, so 1.5 is noon of the second day. The two bars in room 1
    // share the half day from 3 to 3.5.
    const struct {
        int Room;
        double From, To;
        const char *Text;
        TColor Color;
    } bars[] = {
        {0, 1.5, 5.5, "Иванов И. И.", OrderColorGreen()},
        {0, 7.5, 10.5, "Петрова А. С.", OrderColorYellow()},
        {1, 0.5, 3.5, "Сидоров", OrderColorGray()},
        {1, 3, 6, "Кузнецов (перекрытие)", OrderColorBrown()},
        {2, 2.5, 12.5, "Группа «Весна», 4 гостя", OrderColorGreen()},
        {3, 5.5, 6.5, "Одни сутки", OrderColorYellow()},
        {5, 1.5, 4.5, "Ремонт", OrderColorGray()},
        {6, 4.5, 9.5, "Смирнова Е. В.", OrderColorGreen()},
        {8, 0.5, 2.5, "Волков", OrderColorBrown()},
    };
    m->Layers()->BeginUpdate();
    int order = 0;
    for (const auto &b : bars) {
        // The IDs run from 1 in the order of the table, so the order 7 selected further down is
        // the repair.
        TCustomOrderLayer *bar = m->AddOrderLayer(QString::number(++order), rooms[b.Room],
                                                  {min + b.From, min + b.To});
        bar->SetText(QString::fromUtf8(b.Text));
        bar->SetBrushColor(b.Color);
        bar->SetPenColor(TOrderMatrix::DarkenOrderColor(b.Color));
        bar->SetUnexecuted(order == 5 ? 0.4 : 0);
        bar->SetMarkColor(order == 1 ? clBlue : clNone);
        // Bar 6 ends at day 6.5 and its text limit is at day 9, 65 pixels further at 26 pixels a
        // day.
        bar->SetTextRightLimit(order == 6 ? m->DateTimeToPos(min + 9, false) : 0);
        // Called once the bar has its period and colours. The overlap can be found only at bar 4,
        // when bar 3 is already there.
        m->SetRedColorForIntersectedOrderLayers(bar);
    }
    m->Layers()->EndUpdate();
    m->SelectOrder({}, QStringLiteral("7"));
    // The fifth room has no bar, so nothing covers the selected period.
    m->SetSelection({min + 14, min + 17}, rooms[4]->RowIndex());
    m->SetMarker({min + 20, min + 21});
    m->SetScrollPos(0, 0);
    // Lets pending layout and paint events run before the container is grabbed.
    QApplication::processEvents();

    const QPixmap pixmap = host.Container.grab();
    ASSERT_FALSE(pixmap.isNull());
    QString folder = qEnvironmentVariable("TELLOMAR_SCREENSHOT_DIR");
    // Covers both an unset variable and one set to nothing.
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("tellomar-matrix"));
    QDir().mkpath(folder);
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
    const QString file = QDir(folder).filePath(QStringLiteral("order-matrix@%1x.png").arg(scale));
    ASSERT_TRUE(pixmap.save(file));
    std::printf("screenshot: %s\n", qPrintable(file));

    // Something of every part was drawn: the bars' colours are there.
    const QImage image = pixmap.toImage();
    QSet<QRgb> colours;
    // The alpha is forced to opaque, so that pixels differing only in alpha count as one colour.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) | 0xFF000000u);
    EXPECT_GT(colours.size(), 20);
}

} // namespace
