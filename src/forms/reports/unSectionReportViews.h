#pragma once
// The report sections under "Отчеты" beside the money ones: "Звонки"
// (TPhoneReportView), "Раскладка по заказам" (TOrdersReportView),
// "Существование файлов" and "Добавления файлов по датам"
// (TFilesReportView), "Промокоды" (TPromoCodesReportView), "Агенты"
// (TPromoutersReportView) and "Клиенты" (TClientsReportView).
#include "forms/reports/unReportSubForm.h"
#include "reports/unFilesReports.h"
#include "reports/unOrderMatrixReport.h"
#include "reports/unOrderTotalsReports.h"
#include "shell/unViews.h"

class TCheckBoxWrap;
class TRadioButtonsWrap;

// The page of "Промокоды", "Агенты" and "Клиенты": its first grid's table
// for the charts, and the rows "Включая также аннулированные заказы" and
// "Все клиенты" / "Только участвующие в заказах" where the page has them.
class TOrderTotalsReportSubForm : public TReportSubForm,
                                  public IReportPageItems,
                                  public IIncludeCancelledReportPage,
                                  public IClientsReportPage
{
    Q_OBJECT
public:
    using TReportSubForm::TReportSubForm;
    TTlmReportTable *FirstItemTable() const override;
    bool IncludeCancelled() const override;
    int ClientsMode() const override;
    TCheckBoxWrap *IncludeCancelledRow() const { return FIncludeCancelled; }
    TRadioButtonsWrap *ModeRow() const { return FMode; }
    // Adds the check box "Включая также аннулированные заказы" (unchecked).
    void AddIncludeCancelledRow(TWrapperDB *AWrapper);
    // Adds "Все клиенты" and "Только участвующие в заказах" (the first chosen).
    void AddModeRow(TWrapperDB *AWrapper);

private:
    TCheckBoxWrap *FIncludeCancelled = nullptr;
    TRadioButtonsWrap *FMode = nullptr;
};

// "Раскладка по заказам": the row "Рассматривать платежи только за
// выбранный период", off without a readable cash box.
class TOrderMatrixReportSubForm : public TReportSubForm, public IOrderMatrixReportPage
{
    Q_OBJECT
public:
    using TReportSubForm::TReportSubForm;
    bool PaymentsFromPeriodOnly() const override;
    TCheckBoxWrap *PaymentsFromPeriodOnlyRow() const { return FPaymentsFromPeriodOnly; }
    void AddPaymentsRow(TWrapperDB *AWrapper);

private:
    TCheckBoxWrap *FPaymentsFromPeriodOnly = nullptr;
};

class TOrdersReportView : public TView
{
public:
    void CreateNodes() override;
};

// "Существование файлов": the store of the file processor of attached files.
class TFilesReportSubForm : public TReportSubForm, public IFilesReportPage
{
    Q_OBJECT
public:
    using TReportSubForm::TReportSubForm;
    std::unique_ptr<IFilesStore> OpenFilesStore() override { return nullptr; }
};

// "Создать записи", "Удалить записи" and "Удалить файлы" on the selected
// rows of a files grid, each after its question (answered by AConfirm, the
// message box when empty); the refused names of "Удалить файлы" are shown.
void AddFilesReportCommands(TGridSubForm *AGrid,
                            std::function<bool(const QString &AQuestion)> AConfirm = {});

class TFilesReportView : public TView
{
public:
    void CreateNodes() override;
};

class TPromoCodesReportView : public TView
{
public:
    void CreateNodes() override;
};

class TPromoutersReportView : public TView
{
public:
    void CreateNodes() override;
};

class TClientsReportView : public TView
{
public:
    void CreateNodes() override;
};

// The set-up of the page "Звонки" (its grids and chart with drill-down).
void InitPhoneReportPage(TReportSubForm *APage);

class TPhoneReportView : public TView
{
public:
    void CreateNodes() override;
};

// Registers the views, once.
void RegisterSectionReportViews();
