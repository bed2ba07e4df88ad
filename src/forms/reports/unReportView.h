#pragma once
// The report sections under "Отчеты" of the reports cell: "Сегодня",
// "Общее по дням", the orders page and "Позиции" (TReportView), and
// "Услуги и товары" (TServicesReportView), each a report page read by the
// right "All.Analytics" ("Аналитика", which TReportView registers).
//
//   RegisterReportViews();   // at start, with the other views
#include "forms/reports/unReportSubForm.h"
#include "reports/unDayReports.h"
#include "reports/unItemReports.h"
#include "shell/unViews.h"

class TCustomWrap;
class TGridCore;
class TRadioButtonsWrap;

// "Общее по дням": the branch row when the rooms have branches.
class TReportSubForm1 : public TReportSubForm, public IDayReportPage
{
    Q_OBJECT
public:
    using TReportSubForm::TReportSubForm;
    TCustomWrap *FilialRow() const { return FFilial; }
    // The branch of the row's bind; empty for all (or without the row).
    TID ReportFilial() const override;
    void SetFilialRow(TCustomWrap *AWrap) { FFilial = AWrap; }

private:
    TCustomWrap *FFilial = nullptr;
};

// "Позиции": the cost mode of an item.
class TReportSubForm3 : public TReportSubForm, public IItemReportPage
{
    Q_OBJECT
public:
    using TReportSubForm::TReportSubForm;
    TRadioButtonsWrap *ModeRow() const { return FMode; }
    void SetModeRow(TRadioButtonsWrap *AWrap) { FMode = AWrap; }
    int ItemCostMode() const override;

private:
    TRadioButtonsWrap *FMode = nullptr;
};

class TReportView : public TView
{
public:
    // The read right "All.Analytics".
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

class TServicesReportView : public TView
{
public:
    void CreateNodes() override;
};

// The node "Отчеты" of the reports cell (made with the cell's first item
// when missing).
TViewNode *ReportsNode(TView *AView);

// A report page item of the reports cell read by "All.Analytics" (image 28),
// under ANode (at the root without one), its page captioned and set up by
// AInit when it first opens.
TViewItem *AddReportPage(TView *AView, TViewNode *ANode, TFormClass AFormClass,
                         const QString &ACaption, std::function<void(TReportSubForm *APage)> AInit,
                         TViewItemOptions AOptions = {});
// The value of a field on the focused row of a grid (nothing without one).
TIDs ReportFocusedRefs(TGridCore *AGrid, TTlmRefsField *AField);
QString ReportFocusedText(TGridCore *AGrid, TTlmField *AField);
// The record index of the focused row; -1 without one.
qint32 ReportFocusedRow(TGridCore *AGrid);
// Opens ATable's section with the records AIDs (nothing when there are none).
void ShowReportRecords(TTlmTable *ATable, const TIDs &AIDs, const QString &ACaption);

// Registers both views (orders 9900 and 9930) and the other report
// sections' views, once.
void RegisterReportViews();
