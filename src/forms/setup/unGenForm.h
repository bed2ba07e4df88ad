#pragma once
// "Администрирование базы данных": the database-wide settings, page by page.
// The dialog drives a record window on the one record of the "Gen" table:
// most rows are that record's fields, bound as in any record window; the
// dialog adds the pages, headings and visibility rules, and a few rows whose
// values live in the general values (prices, discounts, default order times,
// VAT, the document watch period), the per-computer switches, the
// recommended files of orders and clients and the passwords of the file
// stores, which it shows, checks and writes with the record.
//
//   GenFormExecuteEdit(TEditFormParams::CreateCur(GenTable));
#include "engine/fields/unTlmUserDataFields.h"
#include "forms/edit/unEditForm.h"

#include <QObject>
#include <QPointer>

#include <functional>

class TCheckBoxWrap;
class TComboBoxFixedWrap;
class TEditWrap;
class TGenTable;
class TGridSubForm;
struct TFilesOptions;

class TGenForm : public QObject
{
    Q_OBJECT
public:
    TGenForm();
    // Frees the "Даты" grid, then the record window.
    ~TGenForm() override;

    // Makes the record window on the table with the pages (wait cursor on).
    void Build(TGenTable *ATable);
    TEditForm *EditForm() const { return FEditForm; }

    // ---- the unbound rows (nullptr when the page or block is not built)
    TEditWrap *VAT() const { return FNDS; }
    TEditWrap *WatchDays() const { return FPersonDocumentLimitsWatchDays; }
    TCheckBoxWrap *BirthdayProcessing() const { return FBirthdayProcessing; }
    TCheckBoxWrap *AutoCancelTemporaryOrders() const { return FAutoCancelTemporaryOrders; }
    TComboBoxFixedWrap *PriceNumber() const { return FPriceNumber; }
    TCheckBoxWrap *KeepCalcItems() const { return FKeepCalcItems; }
    TEditWrap *PriceName(int AIndex) const { return FPriceNames[AIndex]; }
    TEditWrap *TimeFrom() const { return FTimeFrom; }
    TEditWrap *TimeTo() const { return FTimeTo; }
    TEditWrap *DiscountHours(int ARule) const { return FDiscountHours[ARule]; }
    TComboBoxFixedWrap *DiscountUnit(int ARule) const { return FDiscountUnit[ARule]; }
    TEditWrap *Discount(int ARule) const { return FDiscount[ARule]; }
    TEditWrap *AttachedFilesPassword() const { return FAttachedFilesFTPPassword; }
    TEditWrap *TemplateFilesPassword() const { return FTemplateFilesFTPPassword; }
    TEditFormTabObject *DaysTab() const { return FDaysTab; }
    TGridSubForm *DaysGrid() const;
    const TTlmFileCellsMeta &OrderFileCells() const { return FOrderFileCells; }
    const TTlmFileCellsMeta &ClientFileCells() const { return FClientFileCells; }
    // The button commands, as the buttons call them.
    void OrderFileCellsClick();
    void ClientFileCellsClick();
    void SetAttachedFilesPasswordClick();
    void SetTemplateFilesPasswordClick();

private:
    void AddPages();
    void AddMainPage();
    void AddStartPage();
    void AddMoneyPage();
    void AddOrdersPage();
    void AddPricesPage();
    void AddDaysTab();
    void AddCashPage();
    void AddInvoicesPage();
    void AddClientsPage();
    void AddStaffPage();
    void AddOwnCompaniesPage();
    void AddQRCodeScannerPage();
    void AddFilesPage();
    void AddLastPage();
    void AddFilesOptionsRows(TWrapperDB *APage, const QString &ACaption,
                             const TFilesOptions &AOptions, TEditWrap *&APasswordEdit,
                             const std::function<void()> &ASetPassword);
    void CtrlChange();
    void RefreshPasswords();
    void ShowValues();
    void CheckValues();
    void ApplyValues();

    TGenTable *FTable = nullptr;
    QPointer<TEditForm> FEditForm;
    int FShowing = 0;
    TEditWrap *FNDS = nullptr;
    TEditFormTabObject *FDaysTab = nullptr;
    QPointer<TGridSubForm> FDaysGridSubForm;
    TCheckBoxWrap *FBirthdayProcessing = nullptr;
    TCheckBoxWrap *FAutoCancelTemporaryOrders = nullptr;
    TTlmFileCellsMeta FOrderFileCells;
    TTlmFileCellsMeta FClientFileCells;
    TEditWrap *FPersonDocumentLimitsWatchDays = nullptr;
    QString FAttachedFilesFTPPasswordString;
    TEditWrap *FAttachedFilesFTPPassword = nullptr;
    QString FTemplateFilesFTPPasswordString;
    TEditWrap *FTemplateFilesFTPPassword = nullptr;
    // The rows of the prices, the default order times and the discounts.
    TComboBoxFixedWrap *FPriceNumber = nullptr;
    QList<int> FPriceNumberIDs;
    TCheckBoxWrap *FKeepCalcItems = nullptr;
    TEditWrap *FPriceNames[5] = {};
    TEditWrap *FTimeFrom = nullptr;
    TEditWrap *FTimeTo = nullptr;
    TEditWrap *FDiscountHours[2] = {};
    TComboBoxFixedWrap *FDiscountUnit[2] = {};
    TEditWrap *FDiscount[2] = {};
};

// Opens the dialog on the record of the parameters (the edit window owns it
// until it closes); a failure while building frees it and passes on.
bool GenFormExecuteEdit(TEditFormParams &AParams);
