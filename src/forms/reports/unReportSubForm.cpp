/*
 * Builds a report page: a tab of parameters, then one tab for each report item, which is a grid, a
 * chart over a grid's table, or a bar or pie chart of sectors. Refresh copies the parameter edits
 * into the FBuilt fields, then lets each item Prepare its new data aside. If all of them finish,
 * every item Commits and shows its data; otherwise every item Drops it and the former parameters
 * come back. A chart reads the table its source grid holds at Commit, so the grid has to be added
 * to the page before the chart. Print walks the same items into a Word document, with a title made
 * from the FBuilt fields.
 */
#include "forms/reports/unReportSubForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/values/cuFormatSettings.h"
#include "base/process/cuLayerImageIndexes.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/values/cuPeriods.h"
#include "base/process/cuProgress.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baActions.h"
#include "controls/widgets/baChromeTabs.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baUserButtons.h"
#include "documents/unOfficeWriter.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unBinds.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridHitTest.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/print/unGridPrint.h"
#include "forms/reports/unReportCharts.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QLegend>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace
{

const TLocalizedString sRsDate{u"Date", u"Дата"};
const TLocalizedString sRsTime{u"Time", u"Время"};

const QString kRsParamsTab = QStringLiteral("Параметры построения отчета");
constexpr int kRsParamsImage = 28;
constexpr int kRsRefreshImage = 9;
constexpr int kRsPrintImage = 6;
constexpr int kRsQuickPeriodImage = 15;
constexpr int kRsClearPeriodImage = 45;
constexpr int kRsTodayPeriodImage = 62;
constexpr int kRsPrintProgressImage = 149;
constexpr int kRsChartImage = 216;
// The period kind that FillPeriodMenu sets off with a separator and an icon.
constexpr int kRsTodayKind = 30;
// The size of a chart picture when its view is not on screen and so has no useful size of its own.
constexpr QSize kRsDefaultChartSize{800, 520};
// A report's tab shows its whole caption up to this width.
constexpr int kRsTabWidthLimit = 420;
// Grid columns grow for their values up to this width (their headers are
// always whole), reading this many rows.
constexpr int kRsColumnWidthLimit = 360;
constexpr int kRsColumnSampleRows = 500;

// Widens the columns of a report grid so that every header is read whole
// (with room for the filter button and the sort mark) and the values of the
// first rows fit; never narrows a column.
void RsFitGridColumns(TGridSubForm *AGrid)
{
    TGridTreeView *view = AGrid ? AGrid->TreeList() : nullptr;
    if (!view)
        return;
    TGridModel &model = AGrid->Core().Model();
    const QFontMetrics header(view->header()->font());
    const QFontMetrics cells(view->font());
    // Reading a bounded number of rows keeps the cost the same for a huge table. A longer value
    // further down does not widen its column.
    const int rows = std::min(model.rowCount(QModelIndex()), kRsColumnSampleRows);
    // Text margins and the sort mark with its place; the filter button.
    constexpr int headerExtra = 8 + 22 + GridHeaderButtonWidth + 6;
    constexpr int cellExtra = 12;
    bool changed = false;
    for (int i = 0; i < model.ColumnCount(); ++i) {
        TGridColumn *column = model.Columns(i);
        // A hidden column keeps its width, since nothing of it has to be read.
        if (!column->Visible)
            continue;
        int wanted = header.horizontalAdvance(column->Header) + headerExtra;
        // A header with an icon needs 20 pixels more, as do the cells with an icon below.
        if (!model.headerData(i, Qt::Horizontal, Qt::DecorationRole).isNull())
            wanted += 20;
        int content = 0;
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model.index(row, i, QModelIndex());
            content = std::max(
                content, cells.horizontalAdvance(model.data(index, Qt::DisplayRole).toString()) +
                             (model.data(index, Qt::DecorationRole).isNull() ? 0 : 20));
        }
        // The limit holds for values but not for headers. Values 500 wide ask for min(512, 360) =
        // 360, while a header that needs 380 still gets 380.
        wanted = std::max(wanted, std::min(content + cellExtra, kRsColumnWidthLimit));
        if (wanted > column->Width) {
            column->Width = wanted;
            changed = true;
        }
    }
    // The view is told once after the loop, and not at all when every column was already wide
    // enough.
    if (changed)
        view->ApplyColumns();
}

TImageList *RsImages16()
{
    return Global() ? Global()->iml16() : nullptr;
}

// An absent image list or an index outside it gives an empty icon, so callers can pass the result
// on without a check.
QIcon RsIcon(int AIndex)
{
    TImageList *images = RsImages16();
    if (!images || AIndex < 0 || AIndex >= images->Count())
        return QIcon();
    return QIcon(QPixmap::fromImage(images->Image(AIndex)));
}

// A zero date stands for no date and becomes empty text. ChooseQuickPeriod relies on this to leave
// an edit empty for a period without a bound.
QString RsDateText(TDateTime ADate)
{
    return ADate == 0 ? QString() : DateToText(ADate);
}

// The page colour behind a chart.
void RsSetChartBackground(QChart *AChart, QWidget *AParent)
{
    AChart->setBackgroundBrush(AParent->palette().window());
    AChart->setBackgroundRoundness(0);
    AChart->setPlotAreaBackgroundVisible(false);
}

// The numeric value of a field of the current record for a chart: money as
// money, integers and floats as numbers, anything else 0.
qreal RsFieldValue(TTlmField *AField)
{
    // A null is drawn as 0, so each row still gives one value per field and the value lists of all
    // rows keep the same length.
    if (AField->IsNull())
        return 0;
    if (auto *money = dynamic_cast<TTlmCurrencyField *>(AField))
        return money->Value().ToDouble();
    if (auto *integer = dynamic_cast<TTlmCustomIntegerField *>(AField))
        return integer->Value();
    if (auto *number = dynamic_cast<TTlmCustomFloatField *>(AField))
        return VarToFloatOrZero(number->AsVariant());
    return 0;
}

} // namespace

// ---------------------------------------------------------------- items

TReportItem::~TReportItem()
{
    // The panel is also a child of the page's stack. Deleting it here detaches it from its Qt
    // parent, so the stack does not delete it again; the page clears its items before its own
    // child widgets go.
    delete FPanel;
}

// Makes the empty, margin-free panel that derived classes call this for first, and then fill
// through its layout. The page puts the panel into its stack, which decides when it is seen.
void TReportItem::CreateControls(QWidget *AParent)
{
    FPanel = new QWidget(AParent);
    FPanel->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(FPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FPanel->hide();
}

// Writes the caption as a heading; derived items call this first and then add their content.
void TReportItem::Print(TWordWriter *AWord)
{
    AWord->Writeln(FCaption);
}

TGridReportItem::TGridReportItem(TReportSubForm *APage, TTlmTableCreator AReportTableClass,
                                 TGridFormOptions AIncludeOptions,
                                 TGridReportInitProc AInitializingProc,
                                 TGridFormOptions AExcludeOptions)
    : TReportItem(APage), FReportTableClass(AReportTableClass), FIncludeOptions(AIncludeOptions),
      FExcludeOptions(AExcludeOptions), FInitializingProc(std::move(AInitializingProc))
{
}

// The grid's core works on the table, so the grid has to go while the table is alive. The status
// handler is taken off first, so that nothing the grid does on its way out reaches the page. The
// base destructor deletes the panel after that.
TGridReportItem::~TGridReportItem()
{
    if (FGridSubForm) {
        FGridSubForm->SetOnFormStatusChange({});
        FGridSubForm->SetFormShowing(false);
        delete FGridSubForm;
    }
    FTable.reset();
}

// There is no image until CreateControls has made the table.
int TGridReportItem::ImageIndex() const
{
    return FTable ? FTable->ImageIndex() : -1;
}

// Makes an empty table of the item's class, not yet built. The creator returns the general table
// type, so a class that is not a report table ends in an exception.
std::unique_ptr<TTlmReportTable> TGridReportItem::NewTable() const
{
    std::unique_ptr<TTlmTable> made(FReportTableClass());
    auto *report = dynamic_cast<TTlmReportTable *>(made.get());
    if (!report)
        throw Exception(QStringLiteral("Invalid class typecast"));
    // Ownership moves over after the cast has succeeded. Had the exception been thrown, the first
    // pointer would still own the table and free it.
    made.release();
    std::unique_ptr<TTlmReportTable> table(report);
    table->CreateIndependentEx(FReportSubForm, etoNoCancel);
    return table;
}

// Makes a grid over the given table without owning that table, so the caller must keep the table
// alive as long as the grid. Used for the first grid and again on each Commit, so both get the
// same options and set-up.
TGridSubForm *TGridReportItem::NewGrid(TTlmReportTable *ATable)
{
    auto *grid = new TGridSubForm(FPanel);
    // The excluded options are taken away last and win over both the defaults and the included
    // ones. Excluding gfoHideAddButton, for example, brings the add button back.
    const TGridFormOptions options =
        TGridFormOptions{gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton} +
        FIncludeOptions - FExcludeOptions;
    TGridCore &core = grid->Core();
    core.Initialize(ATable, options);
    core.Caption = FCaption;
    core.SetReadOnly(true);
    // The caller's set-up comes after the defaults, so it can change the caption or the read-only
    // state set above.
    if (FInitializingProc)
        FInitializingProc(grid);
    // The page's handler is looked up at the time of the call, so one that is set or replaced
    // after the grid was made is still found.
    grid->SetOnFormStatusChange([page = FReportSubForm](QObject *) {
        if (page->GetOnFormStatusChange())
            page->GetOnFormStatusChange()(page);
    });
    return grid;
}

// The table made here has its columns but has not been built; Build runs in Prepare. The caption
// is taken from the table before NewGrid, which copies it into the grid.
void TGridReportItem::CreateControls(QWidget *AParent)
{
    TReportItem::CreateControls(AParent);
    FTable = NewTable();
    FCaption = FTable->TableCaption();
    FGridSubForm = NewGrid(FTable.get());
    FPanel->layout()->addWidget(FGridSubForm);
    FGridSubForm->SetFormShowing(true);
    RsFitGridColumns(FGridSubForm);
}

// Builds a second table beside the one on screen. The shown grid and its table stay untouched, so
// a cancelled or failed build costs the user nothing.
void TGridReportItem::Prepare()
{
    // An item whose controls were not made has nothing to replace later.
    if (!FTable)
        return;
    FPrepared = NewTable();
    FPrepared->FOnDate = FReportSubForm->BuiltOnDate();
    FPrepared->FOnTime = FReportSubForm->BuiltOnTime();
    FPrepared->FOnPeriod = FReportSubForm->BuiltOnPeriod();
    FPrepared->FOnCreatePeriod = FReportSubForm->BuiltOnCreatePeriod();
    FPrepared->FOnExecutePeriod = FReportSubForm->BuiltOnExecutePeriod();
    FPrepared->FPeriodStep = FReportSubForm->BuiltStep();
    FPrepared->Build();
}

// Swaps the built table in together with a new grid made for it. Without a prepared table the item
// stays as it is.
void TGridReportItem::Commit()
{
    if (!FPrepared)
        return;
    // The former table is held here because the shown grid still works on it until that grid is
    // deleted further down.
    std::unique_ptr<TTlmReportTable> old = std::move(FTable);
    FTable = std::move(FPrepared);
    TGridSubForm *shown = FGridSubForm;
    TGridSubForm *grid = NewGrid(FTable.get());
    // What the user made of the shown grid (widths, filters, sort) stays.
    if (shown)
        grid->Core().ApplyTunedTable(shown->Core().LayoutText());
    FGridSubForm = grid;
    if (shown) {
        // Qt's replaceWidget hands back the layout item of the old widget, which the caller has to
        // delete. The widget itself is not deleted by that, hence the separate delete below.
        delete FPanel->layout()->replaceWidget(shown, grid);
        shown->SetOnFormStatusChange({});
        shown->SetFormShowing(false);
        delete shown;
    } else {
        FPanel->layout()->addWidget(grid);
    }
    // Nothing refers to the former table any more once its grid is gone.
    old.reset();
    grid->SetFormShowing(true);
    grid->Core().SelectFirstRecord();
    RsFitGridColumns(grid);
}

// Throws the unfinished or unwanted table away; the grid goes on showing the last committed one.
void TGridReportItem::Drop()
{
    FPrepared.reset();
}

void TGridReportItem::Print(TWordWriter *AWord)
{
    TReportItem::Print(AWord);
    if (FGridSubForm)
        GridPrintRecordsSimple(FGridSubForm->Core(), AWord, false, nullptr);
}

// Sets up an empty chart that Commit fills later. The chart view takes ownership of the chart and
// is itself a child of the panel, so deleting the panel frees both.
void TCustomChartReportItem::CreateControls(QWidget *AParent)
{
    TReportItem::CreateControls(AParent);
    FChart = new QChart;
    UseChartNumberLabels(FChart);
    FChart->setMargins(QMargins(20, 10, 20, 10));
    FChart->legend()->hide();
    FChart->setTitle(QString());
    // Without animation a new series has its final shape at once, so a picture taken right after a
    // build is complete.
    FChart->setAnimationOptions(QChart::NoAnimation);
    RsSetChartBackground(FChart, AParent);
    FChartView = new QChartView(FChart, FPanel);
    FChartView->setRenderHint(QPainter::Antialiasing);
    FChartView->setFrameShape(QFrame::NoFrame);
    FPanel->layout()->addWidget(FChartView);
}

int TCustomChartReportItem::ImageIndex() const
{
    return kRsChartImage;
}

// Draws the chart for printing, whether or not its tab has been opened. A visible chart is drawn
// as it stands at its screen size; any other is laid out at the default size for the moment.
// Before the controls exist the result is a null image.
QImage TCustomChartReportItem::Picture() const
{
    if (!FChartView)
        return QImage();
    QSize size = FChartView->size();
    const bool shown = FChartView->isVisible() && !size.isEmpty();
    if (!shown)
        size = kRsDefaultChartSize;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be filled before anything is painted over
    // it.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (shown) {
        FChartView->render(&painter);
    } else {
        // A chart not shown yet is laid out at the picture's size.
        const QSizeF old = FChart->size();
        FChart->resize(size);
        FChart->scene()->render(&painter, QRectF(QPointF(), size), QRectF(FChart->pos(), size));
        // The chart gets its former size back, so that taking a picture does not disturb the
        // layout of its view.
        FChart->resize(old);
    }
    return image;
}

void TCustomChartReportItem::Print(TWordWriter *AWord)
{
    TReportItem::Print(AWord);
    // A cancelled print stops before the picture, which is the slow part.
    if (TProgress::Cancelled())
        return;
    // The directory and the file in it are removed when this method returns, so WriteBitmap has to
    // be done with the file by then. If the directory cannot be made, the report has just the
    // caption.
    QTemporaryDir dir;
    if (!dir.isValid())
        return;
    const QString file = dir.filePath(QStringLiteral("chart.png"));
    if (Picture().save(file, "PNG"))
        AWord->WriteBitmap(file);
}

// Captions and fields are matched by position. The list of captions may be shorter or hold empty
// entries; such a field is then titled with its own caption, as Commit shows.
TChartReportItem::TChartReportItem(TReportSubForm *APage, const QString &ACaption,
                                   TGridReportItem *ASource, TChartReportItemOptions AOptions,
                                   const QStringList &AValueCaptions,
                                   const QStringList &AValueFields, const QString &ADateField)
    : TCustomChartReportItem(APage), FSource(ASource), FDateField(ADateField),
      FValueFields(AValueFields), FValueCaptions(AValueCaptions), FOptions(AOptions)
{
    FCaption = ACaption;
}

void TChartReportItem::CreateControls(QWidget *AParent)
{
    TCustomChartReportItem::CreateControls(AParent);
    // One series is explained by the chart's caption; from two on the legend is needed to tell
    // them apart.
    if (FValueFields.size() >= 2)
        FChart->legend()->show();
}

// Redraws the chart from the source grid's table. It has no data of its own to prepare: the source
// comes earlier in the page's items, so its Commit has already put the new table in place.
void TChartReportItem::Commit()
{
    TTlmReportTable *table = FSource ? FSource->Table() : nullptr;
    if (!table || !FChart)
        return;
    TTlmField *dateField = table->FieldByName(FDateField);
    QList<TTlmField *> valueFields;
    for (const QString &name : FValueFields)
        if (TTlmField *field = table->FieldByName(name))
            valueFields.append(field);

    // The rows in date order.
    struct TRow {
        TDateTime Date = 0;
        QList<qreal> Values;
    };
    QList<TRow> rows;
    {
        // The lock is held just while the rows are copied out. Sorting and drawing work on the
        // copies, after the lock has been released.
        TTableReadLock lock(table);
        rows.reserve(table->RecordCount());
        for (qint32 row = 0; row < table->RecordCount(); ++row) {
            // Field objects give the values of the table's current record, so the record has to be
            // set before any field is read.
            table->SetCurrentRecordIndex(row);
            TRow values;
            // A date field that is missing or not a date leaves the date at 0. If that holds for
            // all rows, they compare equal and the stable sort keeps them in table order.
            if (auto *date = dynamic_cast<TTlmCustomDateTimeField *>(dateField))
                values.Date = date->IsNull() ? 0 : VarToFloatOrZero(date->AsVariant());
            for (TTlmField *field : valueFields)
                values.Values.append(RsFieldValue(field));
            rows.append(values);
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TRow &A, const TRow &B) { return A.Date < B.Date; });
    // The top starts at 0, so values that are all negative leave it there.
    qreal top = 0;
    for (const TRow &row : rows)
        for (qreal value : row.Values)
            top = std::max(top, value);

    ClearChart(FChart);
    QValueAxis *left = nullptr;
    // The first value field decides between percent, money and plain numbers, as all series share
    // this one axis.
    if (!valueFields.isEmpty() && dynamic_cast<TTlmPercentField *>(valueFields.first())) {
        left = NewChartPercentAxis(FChart, top);
    } else {
        left = NewChartValueAxis(FChart, top);
        if (!valueFields.isEmpty() && dynamic_cast<TTlmCurrencyField *>(valueFields.first()))
            AddCurrencyToAxisFormat(left);
    }
    FChart->addAxis(left, Qt::AlignLeft);
    // The given caption if there is one, otherwise the field's. QStringList::value gives an empty
    // string for an index past the end, so a short list needs no check.
    const auto title = [&](int AIndex) {
        return FValueCaptions.value(AIndex).isEmpty() ? valueFields[AIndex]->Caption()
                                                      : FValueCaptions.value(AIndex);
    };

    const TDateTime today = LocalDateToday();
    if (FOptions.testFlag(crioBars)) {
        QStringList labels;
        labels.reserve(rows.size());
        // Bars stand at their row's index, not at a point in time. If today's row has index 3, its
        // bars stand at 3 and the line goes to 2.5. Without a row for today there is no line.
        int todayIndex = -1;
        for (int i = 0; i < rows.size(); ++i) {
            labels << RsDateText(rows[i].Date);
            if (rows[i].Date == today)
                todayIndex = i;
        }
        QCategoryAxis *axis = NewChartIndexAxis(FChart, labels, false);
        auto *bars = new QBarSeries(FChart);
        for (int j = 0; j < valueFields.size(); ++j) {
            // Each field makes one set with one value per row, in the order of the labels, so that
            // the values at index i of all sets form the group above label i.
            QBarSet *set = NewBarSeries(FChart, title(j), ChartBarPaletteColor(j));
            QList<qreal> values;
            values.reserve(rows.size());
            for (const TRow &row : rows)
                values << row.Values[j];
            set->append(values);
            bars->append(set);
        }
        // Qt attaches an axis to a series that is already in the chart, so adding the series has
        // to come first; the line series below follow the same order.
        FChart->addSeries(bars);
        bars->attachAxis(axis);
        bars->attachAxis(left);
        // Between yesterday's bars and today's.
        if (todayIndex >= 0)
            AddTodayLine(FChart, todayIndex - 0.5);
        SetChartNoData(FChart, rows.isEmpty() || valueFields.isEmpty());
        return;
    }
    // After the sort the first and last rows hold the earliest and latest dates. With no rows both
    // ends are today, so the axis still has dates to show.
    QDateTimeAxis *axis = NewChartDateAxis(FChart, rows.isEmpty() ? today : rows.first().Date,
                                           rows.isEmpty() ? today : rows.last().Date);
    for (int j = 0; j < valueFields.size(); ++j) {
        QLineSeries *series = NewLineSeries(FChart, title(j), ChartLinePaletteColor(j));
        QList<QPointF> points;
        points.reserve(rows.size());
        for (const TRow &row : rows)
            points << QPointF(ChartDateX(row.Date), row.Values[j]);
        series->append(points);
        FChart->addSeries(series);
        series->attachAxis(axis);
        series->attachAxis(left);
    }
    // Today is marked if it lies within the dates shown; outside them the line would have no place
    // on the axis.
    if (!rows.isEmpty() && today >= rows.first().Date && today <= rows.last().Date)
        AddTodayLine(FChart, ChartDateX(today));
    SetChartNoData(FChart, rows.isEmpty() || valueFields.isEmpty());
}

// The calculator made here is not built; it stands in until the first Commit replaces it, so the
// pointer has an object from the start.
TCustomSectorReportItem::TCustomSectorReportItem(TReportSubForm *APage, const QString &ACaption,
                                                 TSectorCalculatorClass ASectorCalculatorClass)
    : TCustomChartReportItem(APage), FSectorCalculatorClass(ASectorCalculatorClass),
      FSectorCalculator(ASectorCalculatorClass(APage))
{
    FCaption = ACaption;
}

TCustomSectorReportItem::~TCustomSectorReportItem() = default;

// Computes the sectors in a new calculator, leaving the one behind the drawn chart alone until
// Commit.
void TCustomSectorReportItem::Prepare()
{
    if (!FChart)
        return;
    FPrepared.reset(FSectorCalculatorClass(FReportSubForm));
    FPrepared->Build();
}

void TCustomSectorReportItem::Commit()
{
    if (!FPrepared)
        return;
    FSectorCalculator = std::move(FPrepared);
    // The Draw methods just add series and axes, so what the last build drew has to be cleared
    // first.
    ClearChart(FChart);
    Draw();
}

void TCustomSectorReportItem::Drop()
{
    FPrepared.reset();
}

void TBarReportItem::Draw()
{
    const int count = FSectorCalculator->Count();
    // One set per sector with its value at its own place, so that every bar
    // keeps its colour.
    auto *series = new QStackedBarSeries(FChart);
    qreal top = 0;
    // For values 5 and 7 the sets are {5, 0} and {0, 7}. Stacked, the first place is 5 high and
    // the second 7, each in the colour of its own set.
    for (int i = 0; i < count; ++i) {
        const TColor color = FSectorCalculator->Colors()[i] == SectorDefaultColor
                                 ? ChartDefaultBarColor
                                 : FSectorCalculator->Colors()[i];
        QBarSet *set = NewBarSeries(FChart, FSectorCalculator->Names()[i], color);
        for (int j = 0; j < count; ++j)
            set->append(j == i ? FSectorCalculator->Values()[i] : 0);
        series->append(set);
        top = std::max<qreal>(top, FSectorCalculator->Values()[i]);
    }
    QValueAxis *left = NewChartValueAxis(FChart, top);
    QCategoryAxis *axis = NewChartIndexAxis(FChart, FSectorCalculator->Names(), false);
    FChart->addAxis(left, Qt::AlignLeft);
    FChart->addSeries(series);
    series->attachAxis(axis);
    series->attachAxis(left);
    SetChartNoData(FChart, count == 0);
}

// Makes a label of name, value and percentage. For the name A and 1 out of 3 the share is
// 33.333..., rounded to 33.33, and the label reads "A – 1 – 33.33%" with the regional decimal
// separator.
QString PieSliceLabel(const QString &AName, double AValue, double ATotal)
{
    // A zero total would divide by zero, so the share is then 0.
    const double share = ATotal == 0 ? 0 : AValue * 100 / ATotal;
    const double rounded = std::round(share * 100) / 100;
    // General numbers in the regional format.
    const auto general = [](double AValue) {
        // Fifteen significant digits hide the binary noise of a double: 0.1 + 0.2 is written as
        // 0.3.
        return QString::number(AValue, 'g', 15).replace(QLatin1Char('.'),
                                                        FormatSettings().DecimalSeparator);
    };
    QString label = AName;
    // A sector without a name starts straight with its value, without a leading dash.
    if (!AName.isEmpty())
        label += QStringLiteral(" – ");
    return label + general(AValue) + QStringLiteral(" – ") + general(rounded) + QLatin1Char('%');
}

void TPieReportItem::CreateControls(QWidget *AParent)
{
    TCustomSectorReportItem::CreateControls(AParent);
    // The wide margins leave room for the slice labels that Draw turns on.
    FChart->setMargins(QMargins(80, 40, 80, 40));
}

void TPieReportItem::Draw()
{
    double total = 0;
    for (double value : FSectorCalculator->Values())
        total += value;
    QPieSeries *pie = NewPieSeries(FChart, QString());
    // With a zero total no slice has a share to draw, so the pie stays empty and the chart is
    // marked as having no data.
    if (total != 0)
        for (int i = 0; i < FSectorCalculator->Count(); ++i) {
            const double value = FSectorCalculator->Values()[i];
            QPieSlice *slice = pie->append(
                PieSliceLabel(FSectorCalculator->Names()[i], value, total), value);
            slice->setLabelVisible(true);
            // A sector without a colour of its own keeps the one the chart gives its slice.
            if (FSectorCalculator->Colors()[i] != SectorDefaultColor)
                slice->setColor(ChartColor(FSectorCalculator->Colors()[i]));
        }
    FChart->addSeries(pie);
    SetChartNoData(FChart, total == 0);
}

// ---------------------------------------------------------------- the page

TReportSubForm::TReportSubForm(QWidget *AParent) : QWidget(AParent)
{
    setFont(QApplication::font());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FStack = new QStackedWidget(this);
    layout->addWidget(FStack, 1);
    pnMain = new QWidget(FStack);
    auto *main = new QVBoxLayout(pnMain);
    main->setContentsMargins(0, 8, 0, 0);
    main->setSpacing(0);
    btInfo = new TUserButton(pnMain);
    btInfo->SetOptions(boAutoHeight);
    if (Global())
        btInfo->SetPainter(Global()->InfoPainter);
    main->addWidget(btInfo);
    FRowsHost = new QWidget(pnMain);
    main->addWidget(FRowsHost, 1);
    FStack->addWidget(pnMain);
    // One menu serves the quick buttons of all period rows; its handler finds out which row it was
    // opened for.
    FPeriodMenu = new QMenu(this);
}

TReportSubForm::~TReportSubForm()
{
    // The items' grids and tables go before the rows' binds.
    FItems.clear();
    // The wrapper was made with a pointer to the binds, so it goes before them.
    FWrapper.reset();
    FBinds.reset();
}

// Builds the rows of the parameters page. An edit is made just for an option that is set; Refresh
// tests the pointers to see which parameters the report has.
void TReportSubForm::Initialize(const QString &AInfo, TReportSubFormOptions AOptions,
                                const TReportSubFormInitProc &AInitProc)
{
    FOptions = AOptions;
    btInfo->SetCaption(AInfo);
    btInfo->setVisible(!AInfo.isEmpty());
    FBinds = std::make_unique<TBinds>();
    FWrapper = std::make_unique<TWrapperDB>(FRowsHost, FBinds.get());
    FWrapper->SetPaddingTop(16);
    FWrapper->SetPaddingLeft(8);
    if (AOptions.testFlag(rsfoOnDate)) {
        FOnDate = AddDateEdit(FWrapper.get(), LoadLocalizedString(sRsDate));
        FOnDate->SetValue(DateToText(LocalDateToday()));
    }
    if (AOptions.testFlag(rsfoOnTime)) {
        FOnTime = AddTimeEdit(FWrapper.get(), LoadLocalizedString(sRsTime));
        FOnTime->SetValue(QStringLiteral("12:00"));
    }
    if (AOptions.testFlag(rsfoOnPeriod))
        AddPeriodRow(QStringLiteral("Период"), true, FOnPeriodStart, FOnPeriodFinish);
    if (AOptions.testFlag(rsfoOnCreatePeriod))
        AddPeriodRow(QStringLiteral("Период оформления"), true, FOnCreatePeriodStart,
                     FOnCreatePeriodFinish);
    // This period starts empty rather than with the current month. Left so, ReadPeriod takes it as
    // the whole range from ReportMinDate to ReportMaxDate.
    if (AOptions.testFlag(rsfoOnExecutePeriod))
        AddPeriodRow(QStringLiteral("Период исполнения"), false, FOnExecutePeriodStart,
                     FOnExecutePeriodFinish);
    if (AOptions.testFlag(rsfoPeriodStep)) {
        FPeriodStep = FWrapper->AddComboBoxFixed(QStringLiteral("Шаг"));
        // The order must match TReportPeriodStep, because Refresh casts the chosen index straight
        // to that type.
        FPeriodStep->SetItems({QStringLiteral("День"), QStringLiteral("Неделя"),
                               QStringLiteral("Месяц"), QStringLiteral("Квартал"),
                               QStringLiteral("Полугодие"), QStringLiteral("Год")});
        FPeriodStep->SetItemIndex(0);
    }
    // The report's own rows come after the standard parameters and before the buttons, so the
    // buttons stay at the bottom.
    if (AInitProc)
        AInitProc(this, FWrapper.get());
    // Both button handlers go through RunHandlingExceptions, since an exception must not escape
    // into Qt's event handling.
    FRefreshButton = AddLargeButton(FWrapper.get(), QStringLiteral("Построить отчет"),
                                    kRsRefreshImage, nullptr, {}, {}, {}, [this](QObject *) {
                                        RunHandlingExceptions([this] { Refresh(); });
                                    });
    FRefreshButton->Button()->SetDefault(true);
    FPrintButton = AddLargeButton(FWrapper.get(), QStringLiteral("Печать"), kRsPrintImage, nullptr,
                                  {}, {}, woContinuesRow, [this](QObject *) {
                                      RunHandlingExceptions([this] { Print(); });
                                  });
    // There is nothing to print until a build has succeeded; Refresh enables the button then.
    FPrintButton->SetCustomEnabled(false);
    // The default values set above count as the starting state and not as changes by the user.
    FBinds->ResetChanged();
    FWrapper->Render();
}

// Adds a start edit, a dash, a finish edit and two buttons in one row, and returns the edits
// through the references. The start edit then serves as the row's identity for ChooseQuickPeriod
// and ClearPeriod.
void TReportSubForm::AddPeriodRow(const QString &ACaption, bool ADefaultMonth, TEditWrap *&AStart,
                                  TEditWrap *&AFinish)
{
    AStart = AddDateEdit(FWrapper.get(), ACaption);
    FWrapper->AddLabel(QStringLiteral("–"), woContinuesRow);
    AFinish = AddDateEdit(FWrapper.get(), QStringLiteral(" "), woContinuesRow);
    if (ADefaultMonth) {
        // The current month in full: on 10 February 2024 the row gets 1 and 29 February.
        const QDate today = QDateFromDate(LocalDateToday());
        AStart->SetValue(DateToText(EncodeDate(today.year(), today.month(), 1)));
        AFinish->SetValue(
            DateToText(EncodeDate(today.year(), today.month(), today.daysInMonth())));
    }
    FPeriodRows.append(qMakePair(AStart, AFinish));
    FillPeriodMenu();
    TButtonWrap *quick =
        AddLargeButton(FWrapper.get(), QString(), StyleDependentImageIndex(kRsQuickPeriodImage),
                       nullptr, QStringLiteral("Быстрый выбор периода"), {}, woContinuesRow, {});
    quick->Button()->SetDropdownMenu(FPeriodMenu);
    // The row's index in FPeriodRows lets the shared menu find its edits. The pair was appended
    // above, so the index is the size less one.
    quick->Button()->setProperty("ReportPeriodRow", int(FPeriodRows.size() - 1));
    FPeriodButtons.append(quick);
    // The handler outlives this call, so it captures a plain copy of the pointer.
    TEditWrap *start = AStart;
    TButtonWrap *clear = AddLargeButton(
        FWrapper.get(), QString(), StyleDependentImageIndex(kRsClearPeriodImage), nullptr,
        QStringLiteral("Очистить период"), {}, woContinuesRow,
        [this, start](QObject *) { RunHandlingExceptions([&] { ClearPeriod(start); }); });
    FClearButtons.append(clear);
}

// Every period row calls this, but the menu is shared, so it is filled the first time and left
// alone after that.
void TReportSubForm::FillPeriodMenu()
{
    if (!FPeriodMenu->actions().isEmpty())
        return;
    for (int kind = 1; kind <= 60; ++kind) {
        const QString caption = GetPeriodKindCaption(TPeriodKind(kind));
        // Kinds without a caption, and the two excluded by number, get no menu item.
        if (caption.isEmpty() || kind == 29 || kind == 31)
            continue;
        if (kind == kRsTodayKind)
            FPeriodMenu->addSeparator();
        QAction *action = FPeriodMenu->addAction(caption);
        action->setData(kind);
        if (kind == kRsTodayKind)
            action->setIcon(RsIcon(kRsTodayPeriodImage));
        connect(action, &QAction::triggered, this, [this, kind] {
            RunHandlingExceptions([&] {
                // The menu's property is expected to name the button it was opened from, and that
                // button knows its row. Without a button the first row is taken.
                QObject *button = FPeriodMenu->property("PopupComponent").value<QObject *>();
                const int row = button ? button->property("ReportPeriodRow").toInt() : 0;
                if (row >= 0 && row < FPeriodRows.size())
                    ChooseQuickPeriod(FPeriodRows[row].first, kind);
            });
        });
    }
}

// Sets both ends of the row that has this start edit. An end that is zero is left empty, which
// ReadPeriod later widens to the limit on that side.
void TReportSubForm::ChooseQuickPeriod(TEditWrap *AStart, int APeriodKind)
{
    for (const auto &[start, finish] : FPeriodRows) {
        if (start != AStart)
            continue;
        const TDatePeriod period = GetPeriodByKind(TPeriodKind(APeriodKind), false, {});
        start->SetValue(RsDateText(period.Start));
        finish->SetValue(RsDateText(period.Finish));
        return;
    }
}

void TReportSubForm::ClearPeriod(TEditWrap *AStart)
{
    for (const auto &[start, finish] : FPeriodRows) {
        if (start != AStart)
            continue;
        for (TEditWrap *edit : {start, finish}) {
            const QString mask = edit->EditMask();
            // The mask is lifted while the edit is emptied, so the text is set without the mask
            // taking part, and is then put back for the next input.
            edit->SetEditMask(QString());
            edit->SetValue(QString());
            edit->SetEditMask(mask);
        }
        return;
    }
}

TGridReportItem *TReportSubForm::AddGrid(TTlmTableCreator AReportTableClass,
                                         TGridFormOptions AIncludeOptions,
                                         const TGridReportInitProc &AInitializingProc,
                                         TGridFormOptions AExcludeOptions)
{
    // The cast is sound because AppendItem returns the very object it was given.
    return static_cast<TGridReportItem *>(AppendItem(std::make_unique<TGridReportItem>(
        this, AReportTableClass, AIncludeOptions, AInitializingProc, AExcludeOptions)));
}

TGridReportItem *TReportSubForm::AddGrid(TTlmTableCreator AReportTableClass,
                                         const TGridReportInitProc &AInitializingProc)
{
    return AddGrid(AReportTableClass, {}, AInitializingProc, {});
}

TChartReportItem *TReportSubForm::AddChart(const QString &ACaption, TGridReportItem *ASource,
                                           TChartReportItemOptions AOptions,
                                           const QString &AValueField, const QString &ADateField)
{
    // A single field passes no captions, so its series is titled with the field's own caption.
    return AddChart(ACaption, ASource, AOptions, {}, {AValueField}, ADateField);
}

TChartReportItem *TReportSubForm::AddChart(const QString &ACaption, TGridReportItem *ASource,
                                           TChartReportItemOptions AOptions,
                                           const QStringList &AValueCaptions,
                                           const QStringList &AValueFields,
                                           const QString &ADateField)
{
    return static_cast<TChartReportItem *>(AppendItem(std::make_unique<TChartReportItem>(
        this, ACaption, ASource, AOptions, AValueCaptions, AValueFields, ADateField)));
}

TReportItem *TReportSubForm::AddBar(const QString &ACaption,
                                    TSectorCalculatorClass ASectorCalculatorClass)
{
    return AppendItem(std::make_unique<TBarReportItem>(this, ACaption, ASectorCalculatorClass));
}

TReportItem *TReportSubForm::AddPie(const QString &ACaption,
                                    TSectorCalculatorClass ASectorCalculatorClass)
{
    return AppendItem(std::make_unique<TPieReportItem>(this, ACaption, ASectorCalculatorClass));
}

// Turns two edits into a period that has both ends. An empty or unreadable start becomes
// ReportMinDate, and such a finish becomes ReportMaxDate. The start is settled first because the
// finish is compared with it: from 10 March to 5 March becomes from 10 March to ReportMaxDate.
TDatePeriod TReportSubForm::ReadPeriod(TEditWrap *AStart, TEditWrap *AFinish)
{
    TDatePeriod period;
    if (!TryTextToDate(AStart->Value(), period.Start) || period.Start == 0)
        period.Start = ReportMinDate;
    if (!TryTextToDate(AFinish->Value(), period.Finish) || period.Finish == 0 ||
        period.Finish < period.Start)
        period.Finish = ReportMaxDate;
    return period;
}

void TReportSubForm::Refresh()
{
    LogInfo(QStringLiteral("ReportRefresh.Begin"));
    // The items need their controls before a build: without them the grids and sector charts skip
    // Prepare.
    MakeTabs();
    // What the last build used: a build that does not end gives it back.
    const TDateTime oldOnDate = FBuiltOnDate;
    const QString oldOnTime = FBuiltOnTime;
    const TDatePeriod oldOnPeriod = FBuiltOnPeriod, oldOnCreatePeriod = FBuiltOnCreatePeriod,
                      oldOnExecutePeriod = FBuiltOnExecutePeriod;
    const TReportPeriodStep oldStep = FBuiltStep;
    const auto restore = [&] {
        FBuiltOnDate = oldOnDate;
        FBuiltOnTime = oldOnTime;
        FBuiltOnPeriod = oldOnPeriod;
        FBuiltOnCreatePeriod = oldOnCreatePeriod;
        FBuiltOnExecutePeriod = oldOnExecutePeriod;
        FBuiltStep = oldStep;
    };
    FBuiltOnDate = 0;
    if (FOnDate && !TryTextToDate(FOnDate->Value(), FBuiltOnDate))
        FBuiltOnDate = 0;
    FBuiltOnTime = FOnTime ? FOnTime->Value().trimmed() : QString();
    FBuiltOnPeriod = {};
    FBuiltOnCreatePeriod = {};
    FBuiltOnExecutePeriod = {};
    // An index of -1, when nothing is chosen, becomes the first step, and one past the end becomes
    // rpsYear.
    if (FPeriodStep)
        FBuiltStep = TReportPeriodStep(std::clamp(FPeriodStep->ItemIndex(), 0, int(rpsYear)));
    if (FOnPeriodStart)
        FBuiltOnPeriod = ReadPeriod(FOnPeriodStart, FOnPeriodFinish);
    if (FOnCreatePeriodStart)
        FBuiltOnCreatePeriod = ReadPeriod(FOnCreatePeriodStart, FOnCreatePeriodFinish);
    if (FOnExecutePeriodStart)
        FBuiltOnExecutePeriod = ReadPeriod(FOnExecutePeriodStart, FOnExecutePeriodFinish);
    // The values are checked before the progress window opens and before any item is touched, so
    // on a failure just the FBuilt fields have to be put back.
    try {
        if (FBinds)
            FBinds->CheckValues();
    } catch (...) {
        restore();
        throw;
    }

    // The window appears once the build proves slow, with the count of what
    // is done and the button "Отмена".
    TProgress::Show(QStringLiteral("Построение отчета..."),
                    TProgressOptions(poAllowCancel) | poShowImmediately | poNoInformCancelled);
    if (FPrintButton)
        FPrintButton->SetCustomEnabled(false);
    bool made = false;
    // Ends the build on every path, including the exceptions below: it undoes what was not
    // completed, updates the buttons and status, and closes the progress window opened above.
    const auto finish = [&] {
        if (!made) {
            for (const auto &item : FItems)
                item->Drop();
            restore();
        }
        // Once a build has succeeded this stays true. A later one that is cancelled leaves the
        // earlier results on screen, and they can still be printed.
        FBuilt = FBuilt || made;
        if (FPrintButton)
            FPrintButton->SetCustomEnabled(FBuilt);
        // Tab 0 holds the parameters, so index 1 is the first item; a report without items stays
        // where it is.
        if (made && FChromeTabs && FChromeTabs->count() > 1)
            FChromeTabs->setCurrentIndex(1);
        FormStatusChanged();
        TProgress::Hide();
    };
    try {
        const int count = int(FItems.size());
        for (int i = 0; i < count; ++i) {
            const QString status = QStringLiteral("Построение отчета \u00AB") +
                                   FItems[size_t(i)]->Caption() + QStringLiteral("\u00BB...");
            SetReportBuildStatus(status);
            TProgress::SetProgressCounted(QStringLiteral("Построение отчета..."), i, count);
            FItems[size_t(i)]->Prepare();
            // A cancel is noticed between items; the one being prepared runs to its end unless it
            // checks for itself.
            if (!TProgress::Ping())
                break;
        }
        SetReportBuildStatus({});
        // Asked again after the loop, because a cancel may also have come during the last item.
        if (!TProgress::Cancelled()) {
            // Every item made: all of them show what they made.
            made = true;
            for (const auto &item : FItems)
                item->Commit();
        }
    } catch (...) {
        SetReportBuildStatus({});
        finish();
        throw;
    }
    finish();
    LogInfo(QStringLiteral("ReportRefresh.End"));
}

// Uses the values of the last build and not the edits, which the user may have changed since, so
// that the title fits the data shown.
QString TReportSubForm::ReportTitle() const
{
    QString title = FCaption;
    if (FOptions.testFlag(rsfoOnDate))
        title += QStringLiteral(" на ") + DateToText(FBuiltOnDate);
    if (FOptions.testFlag(rsfoOnTime) && !FBuiltOnTime.isEmpty())
        title += QLatin1Char(' ') + FBuiltOnTime;
    const auto period = [&](TReportSubFormOption AOption, const QString &APrefix,
                            const TDatePeriod &APeriod) {
        if (FOptions.testFlag(AOption))
            title += APrefix + DateToText(APeriod.Start) + QStringLiteral(" по ") +
                     DateToText(APeriod.Finish);
    };
    period(rsfoOnPeriod, QStringLiteral(" с "), FBuiltOnPeriod);
    period(rsfoOnCreatePeriod, QStringLiteral(" с "), FBuiltOnCreatePeriod);
    period(rsfoOnExecutePeriod, QStringLiteral(" исполнение с "), FBuiltOnExecutePeriod);
    return title;
}

// Writes the title at size 20 and the items at size 12, both scaled by the print setting, with an
// empty line between items. A cancel stops it before the next item.
void TReportSubForm::WriteReport(TWordWriter *AWord)
{
    const QString font = GlobalSettings().PrintFontName;
    if (!font.isEmpty())
        AWord->SetFontName(font);
    AWord->SetSize(float(ScaleByPrintFontSize(20)));
    AWord->Writeln(ReportTitle());
    AWord->SetSize(float(ScaleByPrintFontSize(12)));
    AWord->Writeln();
    for (size_t i = 0; i < FItems.size() && !TProgress::Cancelled(); ++i) {
        if (i > 0)
            AWord->Writeln();
        FItems[i]->Print(AWord);
    }
}

void TReportSubForm::Print()
{
    if (!FBuilt)
        return;
    LogInfo(QStringLiteral("ReportPrint"));
    TProgress::Show(QStringLiteral("Печать отчета..."),
                    TProgressOptions(poAllowCancel) | poShowImmediately, RsImages16(),
                    kRsPrintProgressImage);
    try {
        TProgress::SetProgress(QStringLiteral("Печать отчета..."));
        // The writer lives inside the try block, so it is finished and destroyed before the
        // progress window closes, after an exception too.
        TWordWriter word(DefaultWordWriterMode(), QString(), QString());
        WriteReport(&word);
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
}

// Called from both SetFormShowing and Refresh, whichever comes first; later calls do nothing.
void TReportSubForm::MakeTabs()
{
    if (FChromeTabs)
        return;
    FChromeTabs = new TChromeTabs(this);
    FChromeTabs->SetImages(RsImages16());
    FChromeTabs->setDrawBase(false);
    FChromeTabs->setExpanding(false);
    // Report captions are long ("Услуги и товары в категориях позиций"):
    // their tabs grow to show them, and arrows scroll a strip too wide.
    FChromeTabs->SetTabWidthLimit(kRsTabWidthLimit);
    FChromeTabs->setUsesScrollButtons(true);
    InitChromeTabsLookAndFeel(FChromeTabs);
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, FChromeTabs);
    FChromeTabs->addTab(kRsParamsTab);
    FChromeTabs->SetTabImageIndex(0, kRsParamsImage);
    for (const auto &item : FItems)
        AddItemTab(item.get());
    FChromeTabs->setCurrentIndex(0);
    FStack->setCurrentWidget(pnMain);
    // Connected last, because Qt's tab bar emits currentChanged when its first tab is added, and
    // ActiveTabChanged would then run on a half-made page.
    connect(FChromeTabs, &QTabBar::currentChanged, this,
            [this](int AIndex) { ActiveTabChanged(AIndex); });
}

// The controls come first, since a grid item learns its caption and image from the table made with
// them. Tabs are added in the order of FItems, which keeps item i at tab i + 1.
void TReportSubForm::AddItemTab(TReportItem *AItem)
{
    AItem->CreateControls(FStack);
    FStack->addWidget(AItem->Panel());
    // An ampersand in tab text marks a shortcut letter, so one in a caption has to be escaped to
    // be seen.
    const int index = FChromeTabs->addTab(EscapeMnemonics(AItem->Caption()));
    FChromeTabs->SetTabImageIndex(index, AItem->ImageIndex());
}

TReportItem *TReportSubForm::AppendItem(std::unique_ptr<TReportItem> AItem)
{
    // The plain pointer is taken before the move empties the argument; the list owns the item from
    // then on.
    TReportItem *item = AItem.get();
    FItems.push_back(std::move(AItem));
    // The host may show the page before its section adds the items.
    if (FChromeTabs)
        AddItemTab(item);
    return item;
}

// Tab 0, or no tab at all, shows the parameters; tab 3 shows the item with index 2. The status is
// announced too, since it depends on the open tab.
void TReportSubForm::ActiveTabChanged(int AIndex)
{
    QWidget *panel = AIndex <= 0 ? pnMain : FItems[size_t(AIndex - 1)]->Panel();
    if (panel)
        FStack->setCurrentWidget(panel);
    FormStatusChanged();
}

QWidget *TReportSubForm::ActivePanel() const
{
    return FStack ? FStack->currentWidget() : nullptr;
}

// The tabs are made on the first showing and kept when the page is hidden. Showing the page does
// not build the report.
void TReportSubForm::SetFormShowing(bool AValue)
{
    FFormShowing = AValue;
    if (AValue && !FFormShowed) {
        FFormShowed = true;
        MakeTabs();
    }
}

// The status of the open grid; the parameters tab and the charts have none and give empty text.
QString TReportSubForm::GetFormStatus()
{
    const int index = FChromeTabs ? FChromeTabs->currentIndex() : 0;
    if (index <= 0 || size_t(index) > FItems.size())
        return QString();
    auto *grid = dynamic_cast<TGridReportItem *>(FItems[size_t(index - 1)].get());
    return grid && grid->GridSubForm() ? grid->GridSubForm()->GetFormStatus() : QString();
}

void TReportSubForm::SetOnFormStatusChange(TTabFormNotifyEvent AValue)
{
    FOnFormStatusChange = std::move(AValue);
}

void TReportSubForm::FormStatusChanged()
{
    if (FOnFormStatusChange)
        FOnFormStatusChange(this);
}

void TReportSubForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The height the information text needs depends on the width it wraps in, so it is fitted
    // again on each resize.
    if (btInfo && btInfo->isVisible())
        FitUserButtonHeight(btInfo, pnMain->width());
}

bool TReportSubForm::event(QEvent *AEvent)
{
    // A new style would leave the tab strip with the look of the former one, so it is set up again
    // before the base class handles the event.
    if (AEvent->type() == QEvent::StyleChange && FChromeTabs)
        InitChromeTabsLookAndFeel(FChromeTabs);
    return QWidget::event(AEvent);
}
