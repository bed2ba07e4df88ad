#pragma once
// The report page of every report section: a pinned first tab with the
// parameter rows (date, time, periods with their quick choice, step, rows of
// the section) and the buttons "Построить отчет" and "Печать", then one tab
// per report item: a grid over a report table, a chart of a grid's rows, or
// a bar or pie of the sectors a calculator computes. Building copies the
// rows into every item (and into the page's built values, which tables and
// calculators read through IReportPage) and builds the items in two steps:
// each item first makes its new content apart from what it shows (a grid
// item a new table, a sector item a new calculator), in order, under the
// progress window; only when every item is made do they all show it. A
// build cancelled (the window's "Отмена" or Escape) or failed leaves the
// page as it was. Printing writes a title and every item into a
// word-processor document.
//
// A section's view adds a page item and sets the page up when it opens:
//
//   item->SetInitializeProc([](QWidget *AForm) {
//       auto *page = static_cast<TReportSubForm *>(AForm);
//       page->Initialize("Аналитика по заказам...", rsfoOnPeriod);
//       TGridReportItem *orders = page->AddGrid(TableCreatorOf<TOrderCalcsReportTable>());
//       page->AddChart("Стоимость", orders, {}, "Summ", "DateFrom");
//       page->AddPie("Аннулированные",
//       SectorCalculatorClassOf<TCancelledOrdersSectorCalculator>());
//   });
//
// A page subclass adds rows of its own in the init procedure of Initialize
// and offers them to its tables through an interface (IDayReportPage,
// IItemReportPage).
#include "engine/tables/unTlmTableDescriptors.h"
#include "reports/unReportTables.h"
#include "shell/unGridFormTypes.h"
#include "shell/unTabFormInterfaces.h"

#include <QFlags>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QChart;
class QChartView;
class QMenu;
class QStackedWidget;
class TBinds;
class TButtonWrap;
class TChromeTabs;
class TComboBoxFixedWrap;
class TEditWrap;
class TGridSubForm;
class TReportSubForm;
class TUserButton;
class TWordWriter;
class TWrapperDB;

// Which parameter rows a page shows.
enum TReportSubFormOption : unsigned {
    rsfoOnDate = 1u << 0,
    rsfoOnTime = 1u << 1,
    rsfoOnPeriod = 1u << 2,
    rsfoOnCreatePeriod = 1u << 3,
    rsfoOnExecutePeriod = 1u << 4,
    rsfoPeriodStep = 1u << 5,
};
Q_DECLARE_FLAGS(TReportSubFormOptions, TReportSubFormOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TReportSubFormOptions)

enum TChartReportItemOption : unsigned {
    crioBars = 1u << 0, // bars instead of curves
};
Q_DECLARE_FLAGS(TChartReportItemOptions, TChartReportItemOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TChartReportItemOptions)

// Adds a section's own rows to the page's layout (before the buttons).
using TReportSubFormInitProc = std::function<void(TReportSubForm *APage, TWrapperDB *AWrapper)>;
// Receives the grid of a grid item once it is set up (double-click handlers).
using TGridReportInitProc = std::function<void(TGridSubForm *AGrid)>;

// ---------------------------------------------------------------- items

class TReportItem
{
public:
    explicit TReportItem(TReportSubForm *APage) : FReportSubForm(APage) {}
    virtual ~TReportItem();
    TReportItem(const TReportItem &) = delete;
    TReportItem &operator=(const TReportItem &) = delete;

    TReportSubForm *ReportSubForm() const { return FReportSubForm; }
    // The tab caption and the printed heading.
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &AValue) { FCaption = AValue; }
    QWidget *Panel() const { return FPanel; }
    // The image of the item's tab; none here.
    virtual int ImageIndex() const { return -1; }

    // The build: Prepare makes the new content apart from what the item
    // shows (items made before it may read each other's, as the cash box's
    // operations read its dates), Commit shows it, Drop forgets it (a
    // cancelled or failed build). Build does both steps.
    virtual void Prepare() {}
    virtual void Commit() {}
    virtual void Drop() {}
    void Build()
    {
        Prepare();
        Commit();
    }
    // Makes the item's panel (hidden) in AParent.
    virtual void CreateControls(QWidget *AParent);
    // The caption as one paragraph.
    virtual void Print(TWordWriter *AWord);

protected:
    TReportSubForm *FReportSubForm;
    QString FCaption;
    QPointer<QWidget> FPanel;
};

class TGridReportItem : public TReportItem
{
public:
    TGridReportItem(TReportSubForm *APage, TTlmTableCreator AReportTableClass,
                    TGridFormOptions AIncludeOptions, TGridReportInitProc AInitializingProc,
                    TGridFormOptions AExcludeOptions);
    ~TGridReportItem() override;

    // nullptr until the controls exist; while a build prepares, the table it
    // builds.
    TTlmReportTable *Table() const { return FPrepared ? FPrepared.get() : FTable.get(); }
    // The grid shown (made anew on the new table by every build).
    TGridSubForm *GridSubForm() const { return FGridSubForm; }
    int ImageIndex() const override;

    // A new table with the page's built values, built.
    void Prepare() override;
    // The new table in a new grid, which takes the shown grid's widths,
    // filters and sort; the first record selected, the old grid and table
    // freed.
    void Commit() override;
    void Drop() override;
    // The table (independent, no transactions), its caption as the item's,
    // and the grid: read-only, add, edit and delete hidden.
    void CreateControls(QWidget *AParent) override;
    // The caption, then the shown records as a simple table.
    void Print(TWordWriter *AWord) override;

private:
    TTlmTableCreator FReportTableClass;
    TGridFormOptions FIncludeOptions;
    TGridFormOptions FExcludeOptions;
    TGridReportInitProc FInitializingProc;
    // A new table of the item's class, made for the page.
    std::unique_ptr<TTlmReportTable> NewTable() const;
    // A grid in the panel over ATable, set up as the item's grids are.
    TGridSubForm *NewGrid(TTlmReportTable *ATable);
    std::unique_ptr<TTlmReportTable> FTable;
    std::unique_ptr<TTlmReportTable> FPrepared;
    TGridSubForm *FGridSubForm = nullptr; // in the panel
};

class TCustomChartReportItem : public TReportItem
{
public:
    using TReportItem::TReportItem;

    QChart *Chart() const { return FChart; }
    QChartView *ChartView() const { return FChartView; }
    // The chart without legend or title, margins 20, 10, 20, 10, on the
    // page's colour.
    void CreateControls(QWidget *AParent) override;
    // The caption, then the chart's picture unless the progress was cancelled.
    void Print(TWordWriter *AWord) override;
    // The chart drawn at its view's size (800 × 520 before it was shown).
    QImage Picture() const;
    // A chart's picture on its tab.
    int ImageIndex() const override;

protected:
    QChartView *FChartView = nullptr; // in the panel
    QChart *FChart = nullptr; // owned by the view
};

class TChartReportItem : public TCustomChartReportItem
{
public:
    TChartReportItem(TReportSubForm *APage, const QString &ACaption, TGridReportItem *ASource,
                     TChartReportItemOptions AOptions, const QStringList &AValueCaptions,
                     const QStringList &AValueFields, const QString &ADateField);

    TGridReportItem *Source() const { return FSource; }
    const QStringList &ValueFields() const { return FValueFields; }

    // The left axis from 0 (a percent field up to 102 with "%", a currency
    // field with the currency), the legend with two or more fields.
    void CreateControls(QWidget *AParent) override;
    // One series per value field over the source table's rows (read when
    // shown: after the source grid's Commit), the palettes restarting, and
    // the today line.
    void Commit() override;

private:
    TGridReportItem *FSource;
    QString FDateField;
    QStringList FValueFields;
    QStringList FValueCaptions;
    TChartReportItemOptions FOptions;
};

class TCustomSectorReportItem : public TCustomChartReportItem
{
public:
    TCustomSectorReportItem(TReportSubForm *APage, const QString &ACaption,
                            TSectorCalculatorClass ASectorCalculatorClass);
    ~TCustomSectorReportItem() override;
    // The calculator of the sectors shown (while a build prepares, the one
    // it builds).
    TSectorCalculator *SectorCalculator() const
    {
        return FPrepared ? FPrepared.get() : FSectorCalculator.get();
    }
    // A new calculator of the item's class, built.
    void Prepare() override;
    // The new calculator's sectors drawn.
    void Commit() override;
    void Drop() override;

protected:
    // Draws the sectors of FSectorCalculator.
    virtual void Draw() = 0;

    TSectorCalculatorClass FSectorCalculatorClass;
    std::unique_ptr<TSectorCalculator> FSectorCalculator;
    std::unique_ptr<TSectorCalculator> FPrepared;
};

// One bar per sector, named and coloured as the sector ($A36644 for the
// default colour).
class TBarReportItem : public TCustomSectorReportItem
{
public:
    using TCustomSectorReportItem::TCustomSectorReportItem;

protected:
    void Draw() override;
};

// One slice per sector labelled "name – value – share%"; no slice when the
// values sum to zero.
class TPieReportItem : public TCustomSectorReportItem
{
public:
    using TCustomSectorReportItem::TCustomSectorReportItem;
    // Margins 80, 40, 80, 40.
    void CreateControls(QWidget *AParent) override;

protected:
    void Draw() override;
};

// The label of a slice: the name and " – " unless it is empty, the value,
// " – ", the share in percent to two decimals (halves away from zero) and
// "%".
QString PieSliceLabel(const QString &AName, double AValue, double ATotal);

// ---------------------------------------------------------------- the page

class TReportSubForm : public QWidget, public ITabForm, public ITabFormStatus, public IReportPage
{
    Q_OBJECT
public:
    explicit TReportSubForm(QWidget *AParent = nullptr);
    ~TReportSubForm() override;

    // Once, before any item is added: the information text (the bar is
    // hidden without one), the rows, and the section's own rows.
    void Initialize(const QString &AInfo, TReportSubFormOptions AOptions,
                    const TReportSubFormInitProc &AInitProc = {});
    TGridReportItem *AddGrid(TTlmTableCreator AReportTableClass, TGridFormOptions AIncludeOptions,
                             const TGridReportInitProc &AInitializingProc,
                             TGridFormOptions AExcludeOptions);
    TGridReportItem *AddGrid(TTlmTableCreator AReportTableClass,
                             const TGridReportInitProc &AInitializingProc = {});
    TChartReportItem *AddChart(const QString &ACaption, TGridReportItem *ASource,
                               TChartReportItemOptions AOptions, const QString &AValueField,
                               const QString &ADateField);
    TChartReportItem *AddChart(const QString &ACaption, TGridReportItem *ASource,
                               TChartReportItemOptions AOptions, const QStringList &AValueCaptions,
                               const QStringList &AValueFields, const QString &ADateField);
    TReportItem *AddBar(const QString &ACaption, TSectorCalculatorClass ASectorCalculatorClass);
    TReportItem *AddPie(const QString &ACaption, TSectorCalculatorClass ASectorCalculatorClass);

    int ItemCount() const { return int(FItems.size()); }
    TReportItem *Items(int AIndex) const { return FItems[size_t(AIndex)].get(); }
    TReportSubFormOptions Options() const { return FOptions; }

    // The caption of the printed title (the section's caption).
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &AValue) { FCaption = AValue; }

    // "Построить отчет": reads the rows, checks the binds and builds every
    // item (Prepare all, then Commit all) under the progress window. A
    // cancel, or an item's error (which passes on after the buttons are
    // set), drops what was made: the page, its built values and its printing
    // stay as they were.
    void Refresh();
    // "Печать": the title and every item into a new text document.
    void Print();
    // What Print writes, into an open writer.
    void WriteReport(TWordWriter *AWord);
    // The printed title: the caption and the built date, time and periods.
    QString ReportTitle() const;
    bool Built() const { return FBuilt; }

    // ---- rows and controls (nullptr when the page has none)
    TWrapperDB *Wrapper() const { return FWrapper.get(); }
    TBinds *Binds() const { return FBinds.get(); }
    TUserButton *InfoButton() const { return btInfo; }
    TEditWrap *OnDateEdit() const { return FOnDate; }
    TEditWrap *OnTimeEdit() const { return FOnTime; }
    TEditWrap *OnPeriodStartEdit() const { return FOnPeriodStart; }
    TEditWrap *OnPeriodFinishEdit() const { return FOnPeriodFinish; }
    TEditWrap *OnCreatePeriodStartEdit() const { return FOnCreatePeriodStart; }
    TEditWrap *OnCreatePeriodFinishEdit() const { return FOnCreatePeriodFinish; }
    TEditWrap *OnExecutePeriodStartEdit() const { return FOnExecutePeriodStart; }
    TEditWrap *OnExecutePeriodFinishEdit() const { return FOnExecutePeriodFinish; }
    TComboBoxFixedWrap *PeriodStepCombo() const { return FPeriodStep; }
    TButtonWrap *RefreshButton() const { return FRefreshButton; }
    TButtonWrap *PrintButton() const { return FPrintButton; }
    // The quick-period buttons of the period rows, in row order.
    const QList<TButtonWrap *> &PeriodButtons() const { return FPeriodButtons; }
    const QList<TButtonWrap *> &ClearPeriodButtons() const { return FClearButtons; }
    // The quick-period menu, filled once for every period row.
    QMenu *PeriodMenu() const { return FPeriodMenu; }
    // Opens the quick menu of a period row (its start edit) and chooses the
    // item of that period code, as a click of the button and the item does.
    void ChooseQuickPeriod(TEditWrap *AStart, int APeriodKind);
    void ClearPeriod(TEditWrap *AStart);
    // The tab strip (made when the page first shows) and its pages.
    TChromeTabs *Tabs() const { return FChromeTabs; }
    QWidget *MainPanel() const { return pnMain; }
    QWidget *ActivePanel() const;

    // ---- IReportPage
    TDateTime BuiltOnDate() const override { return FBuiltOnDate; }
    QString BuiltOnTime() const override { return FBuiltOnTime; }
    TDatePeriod BuiltOnPeriod() const override { return FBuiltOnPeriod; }
    TDatePeriod BuiltOnCreatePeriod() const override { return FBuiltOnCreatePeriod; }
    TDatePeriod BuiltOnExecutePeriod() const override { return FBuiltOnExecutePeriod; }
    TReportPeriodStep BuiltStep() const override { return FBuiltStep; }

    // ---- ITabForm, ITabFormStatus
    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;
    // The status of the active tab's grid; empty for other tabs.
    QString GetFormStatus() override;
    TTabFormNotifyEvent GetOnFormStatusChange() override { return FOnFormStatusChange; }
    void SetOnFormStatusChange(TTabFormNotifyEvent AValue) override;

protected:
    void resizeEvent(QResizeEvent *AEvent) override;
    bool event(QEvent *AEvent) override;

private:
    void AddPeriodRow(const QString &ACaption, bool ADefaultMonth, TEditWrap *&AStart,
                      TEditWrap *&AFinish);
    void FillPeriodMenu();
    void MakeTabs();
    // The item's controls and tab.
    void AddItemTab(TReportItem *AItem);
    // Owns the item; its tab follows when the tabs are made already.
    TReportItem *AppendItem(std::unique_ptr<TReportItem> AItem);
    void ActiveTabChanged(int AIndex);
    void FormStatusChanged();
    static TDatePeriod ReadPeriod(TEditWrap *AStart, TEditWrap *AFinish);

    TReportSubFormOptions FOptions;
    QString FCaption;
    TChromeTabs *FChromeTabs = nullptr;
    QStackedWidget *FStack = nullptr;
    QWidget *pnMain = nullptr;
    TUserButton *btInfo = nullptr;
    QWidget *FRowsHost = nullptr;
    std::unique_ptr<TBinds> FBinds;
    std::unique_ptr<TWrapperDB> FWrapper;
    TEditWrap *FOnDate = nullptr;
    TEditWrap *FOnTime = nullptr;
    TEditWrap *FOnPeriodStart = nullptr;
    TEditWrap *FOnPeriodFinish = nullptr;
    TEditWrap *FOnCreatePeriodStart = nullptr;
    TEditWrap *FOnCreatePeriodFinish = nullptr;
    TEditWrap *FOnExecutePeriodStart = nullptr;
    TEditWrap *FOnExecutePeriodFinish = nullptr;
    TComboBoxFixedWrap *FPeriodStep = nullptr;
    TButtonWrap *FRefreshButton = nullptr;
    TButtonWrap *FPrintButton = nullptr;
    QList<TButtonWrap *> FPeriodButtons;
    QList<TButtonWrap *> FClearButtons;
    // The finish edit of each period row's start edit.
    QList<QPair<TEditWrap *, TEditWrap *>> FPeriodRows;
    QMenu *FPeriodMenu = nullptr;
    // The start edit of the row whose button opened the menu.
    TEditWrap *FMenuStart = nullptr;

    TDateTime FBuiltOnDate = 0;
    QString FBuiltOnTime;
    TDatePeriod FBuiltOnPeriod;
    TDatePeriod FBuiltOnCreatePeriod;
    TDatePeriod FBuiltOnExecutePeriod;
    TReportPeriodStep FBuiltStep = rpsDay;
    bool FBuilt = false;

    std::vector<std::unique_ptr<TReportItem>> FItems;
    bool FFormShowing = false;
    bool FFormShowed = false;
    TTabFormNotifyEvent FOnFormStatusChange;
};
