#pragma once
// The page of every analytics page: an information bar, a tool bar with
// "Построить отчет" and "Печать", the fast filters beside it, an optional
// panel of parameter controls, and below them a scrolling stack of report
// items, each a large caption over a chart or a grid. The page does not know
// what it shows: its owner gives it a build method and adds the items; the
// page makes the items' controls, runs the build method under the progress
// window, finishes the items and prints them into a text document.
// Its item classes live in the namespace Analytics, apart from the report
// page's items of the same names.
//
//   auto *page = new Analytics::TReportOldSubForm;
//   page->Initialize("Аналитика...", [](Analytics::TReportOldSubForm *APage) { ... });
//   page->FastFiltersBar()->AddDate("Период", true, false, false);
//   Analytics::TControlsWriter *writer = page->BeginWriteControls();
//   writer->AddEdit("Время начала дня", 60);
//   page->EndWriteControls();
//   page->AddChart("Загрузка апартаментов", 520);
//   page->AddGrid("Подробности");
#include "base/values/cuPeriods.h"
#include "forms/grid/unGridSubForm.h"
#include "shell/unTabFormInterfaces.h"

#include <QChartView>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QChart;
class QChartView;
class QLabel;
class QScrollArea;
class QToolBar;
class QVBoxLayout;
class TComEdit;
class TFastFiltersBar;
class TGridSubForm;
class TUserButton;
class TWordWriter;

namespace Analytics
{

class TReportOldSubForm;

using TReportFormBuildMethod = std::function<void(TReportOldSubForm *APage)>;

enum TReportPrintStage { rpsBeforeTitle, rpsAfterTitle };
using TReportOldSubFormPrintEvent =
    std::function<void(TReportOldSubForm *ASender, TWordWriter *AWord, TReportPrintStage AStage)>;

class TReportItem
{
public:
    explicit TReportItem(TReportOldSubForm *AForm) : FForm(AForm) {}
    virtual ~TReportItem();
    TReportItem(const TReportItem &) = delete;
    TReportItem &operator=(const TReportItem &) = delete;

    TReportOldSubForm *Form() const { return FForm; }
    const QString &Caption() const { return FCaption; }
    // Stores the caption and shows it in the label.
    void SetCaption(const QString &AValue);
    QLabel *Label() const { return FLabel; }

    // The caption label at the bottom of the stack (hidden while the page
    // builds: the controls of the last build stay shown until it ends).
    virtual void CreateControls();
    virtual void AfterBuild() {}
    virtual void DestroyControls();
    // A build makes new controls beside the shown ones: KeepControls puts
    // the shown ones aside, RestoreControls brings them back (the new ones
    // destroyed: a cancelled or failed build), DropKeptControls frees them
    // and ShowControls shows the new ones (the build ended).
    virtual void KeepControls();
    virtual void RestoreControls();
    virtual void DropKeptControls();
    virtual void ShowControls();
    // The caption as a paragraph.
    virtual void Print(TWordWriter *AWord);

protected:
    TReportOldSubForm *FForm;
    QPointer<QLabel> FLabel;
    QPointer<QLabel> FKeptLabel;
    QString FCaption;
};

class TGridReportItem : public TReportItem
{
public:
    using TReportItem::TReportItem;
    TGridSubForm *GridSubForm() const { return FGridSubForm; }

    // The label, then the grid (hidden until built): filling the page when it
    // is the page's only item, otherwise in the stack.
    void CreateControls() override;
    // Read-only and shown, first record selected; among several items no
    // higher than its rows (at least four) and the command bar and 80.
    void AfterBuild() override;
    void DestroyControls() override;
    void KeepControls() override;
    void RestoreControls() override;
    void DropKeptControls() override;
    // The caption and the shown records as a table.
    void Print(TWordWriter *AWord) override;

private:
    QPointer<TGridSubForm> FGridSubForm;
    QPointer<TGridSubForm> FKeptGridSubForm;
};

class TChartReportItem : public TReportItem
{
public:
    using TReportItem::TReportItem;
    int Height() const { return FHeight; }
    void SetHeight(int AValue) { FHeight = AValue; }
    QChart *Chart() const { return FChart; }
    QChartView *ChartView() const { return FChartView; }

    // The label, then the chart: legend on top, no title, white.
    void CreateControls() override;
    void DestroyControls() override;
    void KeepControls() override;
    void RestoreControls() override;
    void DropKeptControls() override;
    void ShowControls() override;
    // The caption and the chart's picture unless the progress was cancelled.
    void Print(TWordWriter *AWord) override;

private:
    int FHeight = 0;
    QPointer<QChartView> FChartView;
    QChart *FChart = nullptr; // owned by the view
    QPointer<QChartView> FKeptChartView;
    QChart *FKeptChart = nullptr;
};

// Lays parameter controls out in rows on a parent from a work-area corner.
class TControlsWriter
{
public:
    TControlsWriter(QWidget *AParent, int AWorkAreaLeft, int AWorkAreaTop);

    // The point size added to every control's font.
    void SetEditControlsFontSizeIncrease(int AValue) { FFontSizeIncrease = AValue; }
    TComEdit *AddEdit(const QString &AHint, int AWidth);
    // The program's date edit: the date mask and the calendar drop-down.
    TComEdit *AddDateEdit(const QString &AHint, int AWidth);
    // By ASpace, or by the horizontal space when 0.
    void MoveRight(int ASpace = 0);
    // Down by the row and the space (the vertical space when -1), back left.
    void Writeln(int AVertSpace = -1);
    int Height() const { return FTop + FRowHeight - FWorkAreaTop; }
    int VertSpace() const { return FVertSpace; }
    // The controls written, in order.
    const QList<QWidget *> &Controls() const { return FControls; }

private:
    void Place(QWidget *AControl, const QString &AHint, int AWidth);

    QWidget *FParent;
    int FWorkAreaLeft;
    int FWorkAreaTop;
    int FLeft;
    int FTop;
    int FFontSizeIncrease = 0;
    int FHorzSpace = 8;
    int FVertSpace = 8;
    int FRowHeight = 0;
    QList<QWidget *> FControls;
};

class TReportOldSubForm : public QWidget, public ITabForm
{
    Q_OBJECT
public:
    explicit TReportOldSubForm(QWidget *AParent = nullptr);
    ~TReportOldSubForm() override;

    // The information text (the bar hides without one) and the build method.
    void Initialize(const QString &AInfo, TReportFormBuildMethod ABuildMethod);
    // A chart item of the caption and height; a grid item of the caption.
    TChartReportItem *AddChart(const QString &ACaption, int AHeight);
    TGridReportItem *AddGrid(const QString &ACaption);
    int ItemCount() const { return int(FItems.size()); }
    TReportItem *Items(int AIndex) const { return FItems[size_t(AIndex)].get(); }

    // The parameter panel with a writer on it (the first row 8 pixels down);
    // EndWriteControls sizes the panel to its rows and frees the writer.
    TControlsWriter *BeginWriteControls();
    void EndWriteControls();
    QWidget *ParamsPanel() const { return FPanel; }
    // The controls of the parameter panel, in order.
    const QList<QWidget *> &ParamControls() const { return FParamControls; }

    TFastFiltersBar *FastFiltersBar() const { return FFastFiltersBar.get(); }
    // The period of the first fast filter when it is a date filter, else
    // every date.
    TDatePeriod GetFilterByDateInterval() const;

    // The caption of the printed title.
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &AValue) { FCaption = AValue; }

    // "Построить отчет": the items' controls anew beside the shown ones, the
    // build method under the progress window, then the new controls shown
    // and finished, the old ones freed. A cancelled build, or an exception of
    // the build method (which passes on), frees the new controls: the page
    // stays as it was, printing too.
    void Refresh();
    // A build runs (its new controls are made hidden).
    bool Building() const { return FBuilding; }
    // "Печать": a new text document from WriteReport.
    void Print();
    // The title and every item, one empty paragraph apart.
    void WriteReport(TWordWriter *AWord);
    void SetOnPrint(TReportOldSubFormPrintEvent AEvent) { FOnPrint = std::move(AEvent); }
    // Something the page's grids show, kept until the page's next build or
    // its end (a table its owner may replace meanwhile); given by a build,
    // it is kept once the build ends, and dropped with a cancelled one.
    void KeepShown(std::shared_ptr<void> AData)
    {
        (FBuilding ? FKeptBuilt : FKeptShown) = std::move(AData);
    }

    // Every item's controls, last first; printing off.
    void ClearItems();
    // The sum of the stacked controls' heights with their margins and 10
    // pixels each.
    int TopForNewControl() const;

    // ---- controls
    TUserButton *InfoButton() const { return btInfo; }
    QAction *RefreshAction() const { return a_Refresh; }
    QAction *PrintAction() const { return a_Print; }
    QToolBar *ToolBar() const { return tbr1; }
    QScrollArea *ScrollBox() const { return sbx1; }
    QWidget *StackHost() const { return FStackHost; }
    QVBoxLayout *StackLayout() const { return FStackLayout; }
    // Where an only grid fills the page.
    QVBoxLayout *PageLayout() const { return FPageLayout; }

    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;

protected:
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void LayoutFastFilters();
    template <class T> T *AddItem(const QString &ACaption);

    QVBoxLayout *FPageLayout = nullptr;
    TUserButton *btInfo = nullptr;
    QWidget *pn1 = nullptr;
    QToolBar *tbr1 = nullptr;
    QAction *a_Refresh = nullptr;
    QAction *a_Print = nullptr;
    QScrollArea *sbx1 = nullptr;
    QWidget *FStackHost = nullptr;
    QVBoxLayout *FStackLayout = nullptr;
    QWidget *FPanel = nullptr;
    std::unique_ptr<TControlsWriter> FControlsWriter;
    QList<QWidget *> FParamControls;
    std::unique_ptr<TFastFiltersBar> FFastFiltersBar;
    TReportFormBuildMethod FBuildMethod;
    TReportOldSubFormPrintEvent FOnPrint;
    QString FCaption;
    std::vector<std::unique_ptr<TReportItem>> FItems;
    std::shared_ptr<void> FKeptShown;
    std::shared_ptr<void> FKeptBuilt;
    bool FBuilding = false;
    bool FFormShowing = false;
};

} // namespace Analytics
