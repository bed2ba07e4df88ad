/*
 * Builds, shows and prints a stack of captioned grids and charts, leaving the last result on
 * screen until a new build succeeds. Refresh sets the shown controls aside, creates hidden new
 * ones, runs the build method and then either swaps the new set in or brings the old one back.
 * Data given to KeepShown goes through the same two stages and has to outlive the grids that read
 * it, so grids are freed first. The page fixes this order, while the items supply the steps, grids
 * and charts extending the label handling of their base. Printing walks the same items into one
 * document.
 */
#include "forms/reports/analytics/unReportOldSubForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baUserButtons.h"
#include "documents/unOfficeWriter.h"
#include "documents/unWordWriter.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmTable.h"
#include "forms/grid/unFastFiltersBar.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/print/unGridPrint.h"
#include "forms/reports/unReportCharts.h"
#include "shell/unGlobal.h"
#include "shell/unPopupForms.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLegend>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// These two index the 40-pixel image list, while kOrPrintProgressImage indexes the 16-pixel one.
constexpr int kOrRefreshImage = 9;
constexpr int kOrPrintImage = 6;
constexpr int kOrPrintProgressImage = 149;
constexpr int kOrCaptionPointSize = 32;
// The starting height of a grid that shares the page; AfterBuild can lower it but does not raise
// it.
constexpr int kOrDefaultGridHeight = 400;

// Gives an empty icon when there is no global object or image list, or the index is outside it, so
// the button keeps its text alone.
QIcon OrIcon40(int AIndex)
{
    TImageList *images = Global() ? Global()->iml40() : nullptr;
    if (!images || AIndex < 0 || AIndex >= images->Count())
        return QIcon();
    return QIcon(QPixmap::fromImage(images->Image(AIndex)));
}

// The application font at light weight for the items' captions.
QFont OrCaptionFont()
{
    QFont font = QApplication::font();
    font.setWeight(QFont::Light);
    font.setPointSize(kOrCaptionPointSize);
    return font;
}

} // namespace

namespace Analytics
{

// ---------------------------------------------------------------- items

TReportItem::~TReportItem()
{
    // Both pointers are QPointers: a label already deleted with its parent widget reads as null
    // here, and deleting null does nothing.
    delete FLabel;
    delete FKeptLabel;
}

// AddItem calls this before a label exists; the text is then stored and CreateControls puts it in
// the label.
void TReportItem::SetCaption(const QString &AValue)
{
    if (FCaption == AValue)
        return;
    FCaption = AValue;
    if (FLabel)
        FLabel->setText(FCaption);
}

void TReportItem::CreateControls()
{
    FLabel = new QLabel(FCaption, FForm->StackHost());
    FLabel->setFont(OrCaptionFont());
    FLabel->setContentsMargins(10, 5, 0, 0);
    FForm->StackLayout()->addWidget(FLabel);
    if (FForm->Building())
        FLabel->hide();
}

void TReportItem::DestroyControls()
{
    // The QPointer turns null by itself on the delete, so a second call is harmless.
    delete FLabel;
}

// Moves the label without touching its visibility, so the user goes on seeing it during the build.
// A label still set aside is freed first, or it would stay in the stack with nothing pointing to
// it.
void TReportItem::KeepControls()
{
    delete FKeptLabel;
    FKeptLabel = FLabel;
    FLabel = nullptr;
}

void TReportItem::RestoreControls()
{
    // This call is virtual: for a grid or chart item it runs the derived DestroyControls, which
    // frees the new grid or chart along with the new label. The derived RestoreControls relies on
    // that and overwrites its pointers straight after calling this method.
    DestroyControls();
    FLabel = FKeptLabel;
    FKeptLabel = nullptr;
}

void TReportItem::DropKeptControls()
{
    delete FKeptLabel;
}

// Grid items do not override this; their grid is shown later, by AfterBuild.
void TReportItem::ShowControls()
{
    if (FLabel)
        FLabel->show();
}

void TReportItem::Print(TWordWriter *AWord)
{
    AWord->Writeln(FCaption);
}

void TGridReportItem::CreateControls()
{
    TReportItem::CreateControls();
    // An only grid goes into the page's own layout, next to the scroll area, so that it can take
    // the whole height. Its label still goes into the stack and disappears when Refresh hides the
    // scroll area. The choice depends on the item count at build time, so items have to be added
    // before Refresh.
    if (FForm->ItemCount() == 1) {
        FGridSubForm = new TGridSubForm(FForm);
        FForm->PageLayout()->addWidget(FGridSubForm, 1);
    } else {
        FGridSubForm = new TGridSubForm(FForm->StackHost());
        FGridSubForm->setContentsMargins(8, 8, 0, 8);
        FGridSubForm->setFixedHeight(kOrDefaultGridHeight);
        FForm->StackLayout()->addWidget(FGridSubForm);
    }
    // Hidden in both cases until AfterBuild, when the build method has filled it.
    FGridSubForm->hide();
}

// Runs after the old controls are gone and the new data is kept, so the grid can read its table
// from here on.
void TGridReportItem::AfterBuild()
{
    if (!FGridSubForm)
        return;
    TGridCore &grid = FGridSubForm->Core();
    grid.SetReadOnly(true);
    // Among several items a grid says whose page it is, unless its build
    // method gave it a text of its own.
    if (FForm->ItemCount() >= 2 && grid.Info().isEmpty())
        grid.SetInfo(FForm->Caption());
    FGridSubForm->show();
    FGridSubForm->SetFormShowing(true);
    grid.SelectFirstRecord();
    TTlmTable *table = grid.Table();
    const int rows = table ? table->RecordCount() : 0;
    // An empty grid keeps its starting height, and an only grid is left to the page layout.
    if (FForm->ItemCount() >= 2 && rows > 0) {
        // The first row's size hint may be missing or not positive; the font height plus 6 then
        // stands in for it.
        int rowHeight = FGridSubForm->TreeList() ? FGridSubForm->TreeList()->sizeHintForRow(0) : 0;
        if (rowHeight <= 0)
            rowHeight = FGridSubForm->fontMetrics().height() + 6;
        const int panel = FGridSubForm->CommandBar() && FGridSubForm->CommandBar()->isVisibleTo(FGridSubForm)
                              ? FGridSubForm->CommandBar()->sizeHint().height()
                              : 0;
        // With rows of 20 pixels and a command bar of 30, 2 records count as 4 and give 80 + 30 +
        // 80 = 190; 10 records give 310. For 30 records the result is 710, so a grid of 400 stays
        // at 400 and scrolls.
        const int wanted = std::max(rows, 4) * rowHeight + panel + 80;
        FGridSubForm->setFixedHeight(std::min(FGridSubForm->height(), wanted));
    }
}

void TGridReportItem::DestroyControls()
{
    if (FGridSubForm) {
        // The grid is told it no longer shows before it is deleted; the other methods that free a
        // grid keep the same order.
        FGridSubForm->SetFormShowing(false);
        delete FGridSubForm;
    }
    TReportItem::DestroyControls();
}

void TGridReportItem::KeepControls()
{
    TReportItem::KeepControls();
    if (FKeptGridSubForm) {
        FKeptGridSubForm->SetFormShowing(false);
        delete FKeptGridSubForm;
    }
    FKeptGridSubForm = FGridSubForm;
    FGridSubForm = nullptr;
}

void TGridReportItem::RestoreControls()
{
    // The base method has already freed the new grid through the virtual DestroyControls, so the
    // pointer can be overwritten without leaking it.
    TReportItem::RestoreControls();
    FGridSubForm = FKeptGridSubForm;
    FKeptGridSubForm = nullptr;
}

void TGridReportItem::DropKeptControls()
{
    if (FKeptGridSubForm) {
        FKeptGridSubForm->SetFormShowing(false);
        delete FKeptGridSubForm;
    }
    TReportItem::DropKeptControls();
}

void TGridReportItem::Print(TWordWriter *AWord)
{
    TReportItem::Print(AWord);
    // Without a grid, as before the first build, the caption alone is written.
    if (FGridSubForm)
        GridPrintRecordsSimple(FGridSubForm->Core(), AWord, false, nullptr);
}

void TChartReportItem::CreateControls()
{
    TReportItem::CreateControls();
    FChart = new QChart;
    UseChartNumberLabels(FChart);
    FChart->setMargins(QMargins(0, 0, 0, 0));
    FChart->setAnimationOptions(QChart::NoAnimation);
    FChart->setTitle(QString());
    FChart->setBackgroundBrush(Qt::white);
    FChart->setBackgroundRoundness(0);
    FChart->setPlotAreaBackgroundVisible(false);
    QLegend *legend = FChart->legend();
    legend->setAlignment(Qt::AlignTop);
    legend->setContentsMargins(0, 10, 0, 10);
    legend->setBorderColor(Qt::transparent);
    legend->setShowToolTips(true);
    FChartView = new QChartView(FChart, FForm->StackHost());
    FChartView->setRenderHint(QPainter::Antialiasing);
    FChartView->setFrameShape(QFrame::NoFrame);
    FChartView->setContentsMargins(20, 10, 20, 10);
    // The height comes from SetHeight, which therefore has to be called before the build that
    // should use it.
    FChartView->setFixedHeight(FHeight);
    FForm->StackLayout()->addWidget(FChartView);
    if (FForm->Building())
        FChartView->hide();
}

void TChartReportItem::DestroyControls()
{
    delete FChartView;
    // FChart is a plain pointer to an object that goes with the view, so unlike the QPointers it
    // has to be cleared by hand.
    FChart = nullptr;
    TReportItem::DestroyControls();
}

void TChartReportItem::KeepControls()
{
    TReportItem::KeepControls();
    delete FKeptChartView;
    FKeptChartView = FChartView;
    FKeptChart = FChart;
    FChartView = nullptr;
    FChart = nullptr;
}

void TChartReportItem::RestoreControls()
{
    TReportItem::RestoreControls();
    FChartView = FKeptChartView;
    // If the kept view was deleted meanwhile, its QPointer is null and the chart went with it, so
    // the plain chart pointer must not be taken over.
    FChart = FKeptChartView ? FKeptChart : nullptr;
    FKeptChartView = nullptr;
    FKeptChart = nullptr;
}

void TChartReportItem::DropKeptControls()
{
    delete FKeptChartView;
    FKeptChart = nullptr;
    TReportItem::DropKeptControls();
}

void TChartReportItem::ShowControls()
{
    TReportItem::ShowControls();
    if (FChartView)
        FChartView->show();
}

void TChartReportItem::Print(TWordWriter *AWord)
{
    TReportItem::Print(AWord);
    if (!FChartView || TProgress::Cancelled())
        return;
    // The picture has the size seen on screen, such as 1200 by 520. A view that is hidden or
    // narrower than 100 pixels has no useful size, so 800 by the item's height is used.
    QSize size = FChartView->size();
    if (!FChartView->isVisible() || size.width() < 100)
        size = QSize(800, FHeight);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF old = FChart->size();
        // The chart takes the picture's size just for the rendering, so that it fills the image,
        // and gets its old size back so the page does not change.
        FChart->resize(size);
        FChart->scene()->render(&painter, QRectF(QPointF(), size), QRectF(FChart->pos(), size));
        FChart->resize(old);
    }
    // The directory and the picture in it are removed when this method returns, so the file can be
    // used only during the WriteBitmap call.
    QTemporaryDir dir;
    if (!dir.isValid())
        return;
    const QString file = dir.filePath(QStringLiteral("chart.png"));
    if (image.save(file, "PNG"))
        AWord->WriteBitmap(file);
}

// ---------------------------------------------------------------- controls writer

TControlsWriter::TControlsWriter(QWidget *AParent, int AWorkAreaLeft, int AWorkAreaTop)
    : FParent(AParent), FWorkAreaLeft(AWorkAreaLeft), FWorkAreaTop(AWorkAreaTop),
      FLeft(AWorkAreaLeft), FTop(AWorkAreaTop)
{
}

// Positions the control by hand, without a layout, and moves on to the right: from left 8, a
// control 60 wide puts the next one at 8 + 60 + 8 = 76.
void TControlsWriter::Place(QWidget *AControl, const QString &AHint, int AWidth)
{
    if (!AHint.isEmpty())
        AControl->setToolTip(AHint);
    // The font changes before the size hint is read, so the height fits the larger text.
    if (FFontSizeIncrease != 0) {
        QFont font = AControl->font();
        font.setPointSizeF(font.pointSizeF() + FFontSizeIncrease);
        AControl->setFont(font);
    }
    const int height = AControl->sizeHint().height();
    AControl->setGeometry(FLeft, FTop, AWidth, height);
    AControl->show();
    // The tallest control so far sets how far Writeln moves down.
    FRowHeight = std::max(FRowHeight, height);
    FLeft += AWidth + FHorzSpace;
    FControls.append(AControl);
}

TComEdit *TControlsWriter::AddEdit(const QString &AHint, int AWidth)
{
    auto *edit = new TComEdit(FParent);
    Place(edit, AHint, AWidth);
    return edit;
}

TComEdit *TControlsWriter::AddDateEdit(const QString &AHint, int AWidth)
{
    auto *edit = new TComEdit(FParent);
    // Set up before Place, which takes the height from the edit's size hint.
    SetupDateEdit(edit);
    Place(edit, AHint, AWidth);
    return edit;
}

void TControlsWriter::MoveRight(int ASpace)
{
    FLeft += ASpace == 0 ? FHorzSpace : ASpace;
}

void TControlsWriter::Writeln(int AVertSpace)
{
    // A call on an empty row adds the space alone, which BeginWriteControls uses for the top
    // margin.
    FTop += FRowHeight + (AVertSpace < 0 ? FVertSpace : AVertSpace);
    FLeft = FWorkAreaLeft;
    FRowHeight = 0;
}

// ---------------------------------------------------------------- the page

TReportOldSubForm::TReportOldSubForm(QWidget *AParent) : QWidget(AParent)
{
    setFont(QApplication::font());
    FPageLayout = new QVBoxLayout(this);
    FPageLayout->setContentsMargins(0, 0, 0, 0);
    FPageLayout->setSpacing(0);
    btInfo = new TUserButton(this);
    btInfo->SetOptions(boAutoHeight);
    btInfo->setMinimumHeight(23);
    if (Global())
        btInfo->SetPainter(Global()->InfoPainter);
    FPageLayout->addWidget(btInfo);

    pn1 = new QWidget(this);
    auto *panel = new QHBoxLayout(pn1);
    panel->setContentsMargins(0, 3, 0, 0);
    panel->setSpacing(0);
    tbr1 = new QToolBar(pn1);
    tbr1->setObjectName(QStringLiteral("tbr1"));
    tbr1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbr1->setIconSize(QSize(40, 40));
    tbr1->setMovable(false);
    tbr1->setFloatable(false);
    a_Refresh = new QAction(OrIcon40(kOrRefreshImage), QStringLiteral(" Построить отчет "), this);
    a_Refresh->setToolTip(QStringLiteral("Построить или обновить отчет"));
    a_Print = new QAction(OrIcon40(kOrPrintImage), QStringLiteral(" Печать "), this);
    a_Print->setToolTip(QStringLiteral("Экспортировать отчет в MS Word для последующей печати"));
    // There is nothing to print until a build has ended; Refresh enables it.
    a_Print->setEnabled(false);
    tbr1->addAction(a_Refresh);
    tbr1->addSeparator();
    tbr1->addAction(a_Print);
    for (QAction *action : {a_Refresh, a_Print})
        if (QWidget *button = tbr1->widgetForAction(action))
            button->setMinimumSize(100, 60);
    panel->addWidget(tbr1);
    panel->addStretch(1);
    FPageLayout->addWidget(pn1);
    // Refresh and Print pass exceptions on, and Qt does not support exceptions leaving a slot, so
    // both are run through RunHandlingExceptions.
    connect(a_Refresh, &QAction::triggered, this, [this] { RunHandlingExceptions([this] { Refresh(); }); });
    connect(a_Print, &QAction::triggered, this, [this] { RunHandlingExceptions([this] { Print(); }); });

    sbx1 = new QScrollArea(this);
    sbx1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbx1->setWidgetResizable(true);
    sbx1->setFrameShape(QFrame::NoFrame);
    // Made without a parent because setWidget below hands it to the scroll area.
    FStackHost = new QWidget;
    FStackHost->setAutoFillBackground(true);
    FStackHost->setBackgroundRole(QPalette::Base);
    FStackLayout = new QVBoxLayout(FStackHost);
    FStackLayout->setContentsMargins(0, 0, 0, 0);
    FStackLayout->setSpacing(10);
    FStackLayout->addStretch(1);
    sbx1->setWidget(FStackHost);
    FPageLayout->addWidget(sbx1, 1);

    // The bar is a child of the tool panel but is in no layout; LayoutFastFilters places it
    // whenever the filters or the sizes change.
    FFastFiltersBar = std::make_unique<TFastFiltersBar>(pn1);
    FFastFiltersBar->OnFiltered = [this](TFastFiltersBar *) { LayoutFastFilters(); };
}

TReportOldSubForm::~TReportOldSubForm()
{
    // Item destructors free labels only, so grids and charts are destroyed here explicitly, while
    // the items and the page are still whole. The kept data is released after them because a grid
    // being deleted still reads its table.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        (*it)->DestroyControls();
    FItems.clear();
    FKeptShown.reset();
    FFastFiltersBar.reset();
}

void TReportOldSubForm::Initialize(const QString &AInfo, TReportFormBuildMethod ABuildMethod)
{
    btInfo->SetCaption(AInfo);
    btInfo->setVisible(!AInfo.isEmpty());
    FBuildMethod = std::move(ABuildMethod);
}

// Adds the item without controls; they appear with the next Refresh. The returned pointer stays
// valid as the vector grows, since the vector holds pointers, and the page remains the owner.
template <class T> T *TReportOldSubForm::AddItem(const QString &ACaption)
{
    auto item = std::make_unique<T>(this);
    T *result = item.get();
    FItems.push_back(std::move(item));
    result->SetCaption(ACaption);
    return result;
}

TChartReportItem *TReportOldSubForm::AddChart(const QString &ACaption, int AHeight)
{
    TChartReportItem *item = AddItem<TChartReportItem>(ACaption);
    item->SetHeight(AHeight);
    return item;
}

TGridReportItem *TReportOldSubForm::AddGrid(const QString &ACaption)
{
    return AddItem<TGridReportItem>(ACaption);
}

TControlsWriter *TReportOldSubForm::BeginWriteControls()
{
    // The panel is created on first use, just above the scroll area, so a page without parameters
    // has no gap there.
    if (!FPanel) {
        FPanel = new QFrame(this);
        static_cast<QFrame *>(FPanel)->setFrameShape(QFrame::NoFrame);
        FPageLayout->insertWidget(FPageLayout->indexOf(sbx1), FPanel);
    }
    FControlsWriter = std::make_unique<TControlsWriter>(FPanel, 8, 0);
    FControlsWriter->SetEditControlsFontSizeIncrease(1);
    FControlsWriter->Writeln();
    return FControlsWriter.get();
}

void TReportOldSubForm::EndWriteControls()
{
    if (!FControlsWriter)
        return;
    // For one row of height 24 not ended by Writeln, the writer's height is 8 + 24 = 32 and the
    // panel gets 32 + 8 = 40.
    FPanel->setFixedHeight(FControlsWriter->Height() + FControlsWriter->VertSpace());
    FParamControls += FControlsWriter->Controls();
    // The pointer returned by BeginWriteControls is invalid from here; the controls live on as
    // children of the panel.
    FControlsWriter.reset();
}

TDatePeriod TReportOldSubForm::GetFilterByDateInterval() const
{
    // Only the first filter is looked at, so a date filter added after another one has no effect
    // here.
    if (FFastFiltersBar->Count() > 0)
        if (auto *filter = dynamic_cast<TDateGridFilter *>(FFastFiltersBar->Items(0)->GridFilter()))
            return filter->Period();
    return GetPeriodByKind(TPeriodKind(1), false, {});
}

// The items themselves stay in the list, so a later Refresh can create their controls again.
void TReportOldSubForm::ClearItems()
{
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        (*it)->DestroyControls();
    a_Print->setEnabled(false);
}

int TReportOldSubForm::TopForNewControl() const
{
    int top = 0;
    // The layout's stretch has no widget and is skipped. A chart view 520 high with margins of 10
    // above and below adds 10 + 520 + 10 + 10 = 550.
    for (int i = 0; i < FStackLayout->count(); ++i)
        if (QWidget *widget = FStackLayout->itemAt(i)->widget()) {
            const QMargins margins = widget->contentsMargins();
            top += margins.top() + widget->height() + margins.bottom() + 10;
        }
    return top;
}

void TReportOldSubForm::Refresh()
{
    LogInfo(QStringLiteral("ReportRefresh.Begin"));
    // The window appears once the build proves slow, with the count of what
    // is done and the button "Отмена".
    TProgress::Show(QStringLiteral("Построение отчета..."),
                    TProgressOptions(poAllowCancel) | poShowImmediately | poNoInformCancelled);
    // The new controls are made beside the shown ones; the page shows them
    // only when the build ends.
    for (const auto &item : FItems)
        item->KeepControls();
    // From here CreateControls makes hidden controls and KeepShown stores into FKeptBuilt, leaving
    // the data of the shown grids alone.
    FBuilding = true;
    FKeptBuilt.reset();
    // Shared by failure and cancelling. The new grids are destroyed before FKeptBuilt is released,
    // as they may still read its tables.
    const auto undo = [this] {
        for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
            (*it)->RestoreControls();
        FKeptBuilt.reset();
        FBuilding = false;
    };
    try {
        TProgress::SetProgressCounted(QStringLiteral("Построение отчета..."), 0, 1);
        // Controls of all the items exist before the build method starts, so it can fill them in
        // whatever order it likes.
        for (const auto &item : FItems)
            item->CreateControls();
        if (FBuildMethod)
            FBuildMethod(this);
    } catch (...) {
        undo();
        TProgress::Hide();
        throw;
    }
    // Cancelling does not have to throw: a build method that simply returns early ends up here,
    // and its partial result is discarded. The print action keeps its earlier state.
    if (TProgress::Cancelled()) {
        undo();
        TProgress::Hide();
        LogInfo(QStringLiteral("ReportRefresh.End"));
        return;
    }
    // Cleared before the controls are shown, so a later KeepShown call replaces the data of the
    // shown grids.
    FBuilding = false;
    // The grids of the last build go before what they show: a grid let go
    // still reads its table's columns.
    for (const auto &item : FItems) {
        item->DropKeptControls();
        item->ShowControls();
    }
    // The last build's data loses the page's hold here, after its grids are gone. If the build
    // kept nothing, the pointer becomes null.
    FKeptShown = std::move(FKeptBuilt);
    a_Print->setEnabled(false);
    sbx1->verticalScrollBar()->setValue(0);
    // An earlier build with a single grid may have hidden the scroll area, so it is shown before
    // AfterBuild works out the grid sizes.
    sbx1->show();
    for (const auto &item : FItems)
        item->AfterBuild();
    // The only grid sits in the page layout, so the scroll area would just take half of the space
    // from it.
    if (FItems.size() == 1 && dynamic_cast<TGridReportItem *>(FItems.front().get()))
        sbx1->hide();
    TProgress::Hide();
    a_Print->setEnabled(true);
    LogInfo(QStringLiteral("ReportRefresh.End"));
}

void TReportOldSubForm::WriteReport(TWordWriter *AWord)
{
    const QString font = GlobalSettings().PrintFontName;
    if (!font.isEmpty())
        AWord->SetFontName(font);
    // The handler runs before the title and again after it, and may write paragraphs of its own at
    // both places.
    if (FOnPrint)
        FOnPrint(this, AWord, rpsBeforeTitle);
    AWord->SetSize(float(ScaleByPrintFontSize(20)));
    AWord->Writeln(FCaption);
    AWord->SetSize(float(ScaleByPrintFontSize(12)));
    AWord->Writeln();
    if (FOnPrint)
        FOnPrint(this, AWord, rpsAfterTitle);
    // Cancelling is checked between items, so what was written before it stays in the document.
    for (size_t i = 0; i < FItems.size() && !TProgress::Cancelled(); ++i) {
        if (i > 0)
            AWord->Writeln();
        FItems[i]->Print(AWord);
    }
}

void TReportOldSubForm::Print()
{
    // The method can also be called directly, so it checks for itself that there is a finished
    // build to print.
    if (!a_Print->isEnabled())
        return;
    TProgress::Show(QStringLiteral("Печать отчета..."),
                    TProgressOptions(poAllowCancel) | poShowImmediately,
                    Global() ? Global()->iml16() : nullptr, kOrPrintProgressImage);
    try {
        TProgress::SetProgress(QStringLiteral("Печать отчета..."));
        // Declared inside the try block so that the writer is destroyed before the progress window
        // closes, on success and on failure.
        TWordWriter word(DefaultWordWriterMode(), QString(), QString());
        WriteReport(&word);
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
}

void TReportOldSubForm::SetFormShowing(bool AValue)
{
    if (FFormShowing == AValue)
        return;
    FFormShowing = AValue;
    LayoutFastFilters();
}

void TReportOldSubForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The height the information text needs depends on the width, so it is fitted again on each
    // resize while the bar is visible.
    if (btInfo->isVisible())
        FitUserButtonHeight(btInfo, width());
    LayoutFastFilters();
}

void TReportOldSubForm::LayoutFastFilters()
{
    // The bar is made last in the constructor and freed in the destructor, so it can be missing
    // when a resize arrives.
    if (FFastFiltersBar)
        FFastFiltersBar->SetBottom(pn1->height());
}

} // namespace Analytics
