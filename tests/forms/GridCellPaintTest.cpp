// Grid cells as drawn: the lines between groups of a date sort and the blank
// repeated dates.
#include "GridFixture.h"
#include "base/values/cuDateTime.h"
#include "forms/grid/unGridCellDrawing.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"

#include <QApplication>
#include <QFont>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Fills small tables, shows them in grids and checks the result, partly by reading pixels from a
// grabbed image and partly by asking the model for its colours and fonts. The two tables here
// supply the data: one has a date to group by, the other colours its own records. Each test that
// creates such a table holds a reference to it until the grid is gone, and every test switches the
// grid to not showing before the grid is destroyed.
class GridPaintStaysTable : public TTlmTable
{
public:
    TTlmDateField *Arrival = nullptr;
    TTlmStringField *Name = nullptr;

protected:
    void CreateFields() override
    {
        Name = AddNameField();
        Arrival = AddDateField(QStringLiteral("Arrival"), QStringLiteral("Заезд"), {foRequired});
    }
};

// Red and bold where the table says so; archived records can be kept.
class GridPaintColoredTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr;
    // Works on the table's current record. Names other than "red" leave the attributes untouched,
    // so such cells keep the grid's defaults.
    void CurrentColoringAttribs(TTlmField *AField, TTlmTableColoringAttribs &AAttribs) override
    {
        if (Name->Value() == QLatin1String("red")) {
            // The colour has red in its lowest byte, so this value is pure red and reaches the
            // model as QColor(0xFF, 0, 0).
            AAttribs.FontColor = 0x0000FF;
            AAttribs.SetBold = true;
        }
    }

protected:
    void CreateFields() override { Name = AddNameField(); }
};

// Rows whose bottom pixel in column AColumn has the separator colour (a
// grid without a grouped sort lines every row in another colour).
QList<int> GridPaintLinedRows(TGridTreeView *AView, int AColumn, int ARows)
{
    // Widget coordinates are used below as image coordinates, which relies on a device pixel ratio
    // of 1.
    const QImage image = AView->viewport()->grab().toImage();
    // Derived from the view's palette in the same way as the drawing rule, so the test does not
    // depend on a fixed theme colour.
    const QColor separator =
        GridDarker(AView->palette().color(QPalette::Base), GridSeparatorDelta);
    QList<int> result;
    for (int row = 0; row < ARows; ++row) {
        const QRect r = AView->visualRect(AView->model()->index(row, AColumn));
        // QRect::bottom() is the last pixel row inside the cell, which is where the line is
        // expected.
        if (image.pixelColor(r.center().x(), r.bottom()) == separator)
            result << row;
    }
    return result;
}

} // namespace

TEST(GridCellPaint, LinesBetweenDatesNoneUnderASortByName)
{
    FakeDataBase db;
    auto *stays = db.Add<GridPaintStaysTable>(QStringLiteral("Stays"), QStringLiteral("S"));
    // Paired with the DecRefCount at the end; the table must outlive the form in the inner block.
    stays->IncRefCount();
    // The days 1, 1, 2, 3 make three groups, which end at rows 1, 2 and 3.
    const struct {
        const char *Name;
        int Day;
    } rows[] = {{"a", 1}, {"b", 1}, {"c", 2}, {"d", 3}};
    for (const auto &r : rows)
        AddRecord(stays, [&] {
            stays->Name->SetValue(QString::fromLatin1(r.Name));
            stays->Arrival->SetValue(DateFromQDate(QDate(2026, 12, r.Day)));
        });
    {
        TGridSubForm form;
        form.resize(600, 300);
        form.Core().Initialize(stays, {gfoWaitForRecordsFilled});
        form.SetFormShowing(true);
        form.show();
        TGridModel &m = form.Core().Model();
        TGridColumn *arrival = form.Core().FieldToColumn(stays->Arrival);
        TGridColumn *name = form.Core().FieldToColumn(stays->Name);
        m.SetColumnSort(arrival, gsoAscending, false);
        // A selected row has its own background, which could spoil the pixels compared below.
        form.Core().SelectionModel().clear();
        TGridTreeView *view = form.TreeList();
        // The name is drawn in the fixed band; the date in the main view.
        const int arrivalColumn = m.ColumnIndex(arrival);
        // A hidden column has no cell area to sample, so the checks after this would mean nothing.
        ASSERT_FALSE(view->isColumnHidden(arrivalColumn));
        // Row 0 has no line because row 1 has the same date, and row 3 has none because no group
        // follows it.
        EXPECT_EQ(GridPaintLinedRows(view, arrivalColumn, 4), QList<int>({1, 2}));
        // The second stay on the 1st shows no date of its own.
        const QImage image = view->viewport()->grab().toImage();
        const QRect second = view->visualRect(m.index(1, arrivalColumn));
        const QRect first = view->visualRect(m.index(0, arrivalColumn));
        // Counts dark pixels as a sign of text. The margin of 2 pixels keeps the cell's border
        // lines out of the count.
        auto inked = [&](const QRect &ARect) {
            int count = 0;
            for (int x = ARect.left() + 2; x < ARect.right() - 2; ++x)
                for (int y = ARect.top() + 2; y < ARect.bottom() - 2; ++y)
                    count += image.pixelColor(x, y).lightness() < 100;
            return count;
        };
        // The first row proves that text is detected at all; without it, a zero for the second row
        // could just mean that nothing was drawn.
        EXPECT_GT(inked(first), 0);
        EXPECT_EQ(inked(second), 0);

        // The same date column is sampled again, so only the change of sort can remove the lines.
        m.SetColumnSort(name, gsoAscending, false);
        EXPECT_TRUE(GridPaintLinedRows(view, arrivalColumn, 4).isEmpty());
        form.SetFormShowing(false);
    }
    stays->DecRefCount();
}

TEST(GridCellPaint, TheTablesColouringAndGreyForArchivedRecords)
{
    FakeDataBase db;
    auto *t = db.Add<GridPaintColoredTable>(QStringLiteral("Colored"), QStringLiteral("C"),
                                            {etoArchiving});
    t->IncRefCount();
    for (const char *name : {"plain", "red", "old"})
        AddRecord(t, [&] {
            t->Name->SetValue(QString::fromLatin1(name));
            // Wrapped in QLatin1String to compare the characters; a plain == on the pointers would
            // compare addresses.
            if (QLatin1String(name) == QLatin1String("old"))
                t->InArchive()->SetAsVariant(TVariant(1));
        });
    {
        TGridCore grid;
        ShowGrid(grid, t);
        TGridModel &m = grid.Model();
        const int name = m.ColumnIndex(grid.FieldToColumn(t->Name));
        auto cell = [&](int ARow, int ARole) { return m.index(ARow, name).data(ARole); };
        // An invalid variant means that the model has no wish of its own, and the view uses its
        // default colour and font.
        EXPECT_FALSE(cell(0, Qt::ForegroundRole).isValid());
        EXPECT_FALSE(cell(0, Qt::FontRole).isValid());
        EXPECT_EQ(cell(1, Qt::ForegroundRole).value<QColor>(), QColor(0xFF, 0, 0));
        EXPECT_TRUE(cell(1, Qt::FontRole).value<QFont>().bold());
        // The archived record turns grey although the table's colouring sets nothing for it.
        EXPECT_EQ(cell(2, Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0x80, 0x80));
        grid.SetFormShowing(false);
    }
    t->DecRefCount();
}

TEST(GridCellPaint, TheResetButtonOfASortedColumnKeepsItsFill)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("ab"));
    TGridSubForm form;
    form.resize(700, 300);
    form.Core().InitializeEx({}, d.rows, {gfoWaitForRecordsFilled}, {}, {}, {});
    form.SetFormShowing(true);
    TGridColumn *name = form.Core().FieldToColumn(d.rows->Name);
    form.Core().Model().SetColumnSort(name, gsoAscending, false);
    auto *filter = new TStringGridFilter(gfkUser);
    // The text matches the row "ab", so the filtered grid is not empty.
    filter->SetText(QStringLiteral("a"));
    filter->SetFields({d.rows->Name});
    form.Core().GridFilters().AddFilter(filter);
    form.show();
    // Lets pending layout and paint events run, so that the header has its final size before it is
    // grabbed.
    QApplication::processEvents();
    // The name stands in the fixed band.
    auto *header = static_cast<TGridHeaderView *>(form.TreeList()->FixedView()->header());
    const int column = form.Core().Model().ColumnIndex(name);
    ASSERT_FALSE(header->isSectionHidden(column));
    // Without the button, the pixel read below would belong to the sort mark and the comparison
    // would be about something else.
    ASSERT_TRUE(header->HasResetButton(column));
    const QImage image = header->grab().toImage();
    // Inside the button, clear of its image: the orange bar's fill, not the
    // sort mark's brush.
    const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
    EXPECT_EQ(image.pixelColor(right - 20, 2), QColor(0xFF, 0xE9, 0xBB));
    form.SetFormShowing(false);
}
