#pragma once
// A database of what the reports read: the chessboard's tables (rooms,
// categories, buildings, clients, orders with their accommodation, service
// and promo-code lines, resources and their orders) with the cash box, the
// expenses and their types, agents and campaigns, every module of them on.
// Today is fixed (2026-03-10). Helpers add lines, payments and expenses, and
// build a report table of a class for a period as a page would.
#include "../matrix/ChessboardFixture.h"

#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/services/unFileServerFilesTable.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "model/money/unAdvertisingCampaignsTable.h"
#include "model/money/unBudgetTable.h"
#include "model/money/unCashboxDictionaries.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unExpensesTables.h"
#include "model/money/unPromoCodesTables.h"
#include "model/money/unSalaryTables.h"
#include "model/persons/unPartnersTable.h"
#include "reports/unReportTables.h"

#include <QObject>

#include <memory>

// Registers the tables the reports read besides the chessboard's.
inline TIntegerDynArray ReportsFixtureModules()
{
    RegisterMarksTableClass();
    RegisterCashboxTables();
    RegisterBudgetTable();
    RegisterPhoneCallsTables();
    RegisterFileServerFilesTable();
    RegisterExpensesTables();
    RegisterAdvertisingCampaignsTables();
    RegisterPartnersTable();
    TIntegerDynArray modules = ChessModules();
    modules << ModuleCashbox << ModuleExpenses << ModulePromoCodes << ModulePartners
            << ModuleAdvertisingCampaigns << ModuleResources << ModuleBudget << ModulePhone << FileServerModule;
    return modules;
}

class ReportsDataBase : public ChessboardDataBase
{
public:
    TCashboxTable *cashbox = nullptr;
    TCustomCashboxTable *budget = nullptr;
    TCashboxOperationsTable *operations = nullptr;
    TPhoneCallsTable *calls = nullptr;
    TCashboxSubtypesTable *subtypes = nullptr;
    TOrderLivingTable *living = nullptr;
    TExpenseTypesTable *expenseTypes = nullptr;
    TCustomExpensesTable *expenses = nullptr;
    TItemExpensesTable *itemExpenses = nullptr;
    TCustomExpensesTable *campaignExpenses = nullptr;

    ReportsDataBase()
        : ChessboardDataBase(ReportsFixtureModules(),
                             {&CashboxOperationsTable, &CashboxSubtypesTable, &CashboxTable,
                              &BudgetTable, &ExpenseTypesTable, &ExpensesTable, &ItemExpensesTable,
                              &AdvCampExpensesTable, &AdvertisingCampaignsTable, &PromoCodesTable,
                              &OrderPromoCodesTable, &PromoutersTable,
                              &PartnersTable, &PersonsTable, &PhoneCallsTable, &FileServerFilesTable})
    {
        cashbox = static_cast<TCashboxTable *>(CashboxTable);
        budget = static_cast<TCustomCashboxTable *>(BudgetTable);
        operations = static_cast<TCashboxOperationsTable *>(CashboxOperationsTable);
        subtypes = static_cast<TCashboxSubtypesTable *>(CashboxSubtypesTable);
        calls = static_cast<TPhoneCallsTable *>(PhoneCallsTable);
        living = OrderLiving();
        expenseTypes = static_cast<TExpenseTypesTable *>(ExpenseTypesTable);
        expenses = static_cast<TCustomExpensesTable *>(ExpensesTable);
        itemExpenses = static_cast<TItemExpensesTable *>(ItemExpensesTable);
        campaignExpenses = static_cast<TCustomExpensesTable *>(AdvCampExpensesTable);
    }

    // An accommodation line: kind 0 on a room, or a line "Особое" with its name.
    TID AddLiving(const TID &AOrder, const TID &ARoom, double APrice, double ACount,
                  const QString &ACustomName = {}, int ADiscount = 0, double ATimes = 1)
    {
        return In(living, [&] {
            living->OrderID()->SetValue(AOrder);
            living->LocationID()->SetValue(ARoom);
            living->CustomName()->SetValue(ACustomName);
            living->Price()->SetValue(TMoney::FromDouble(APrice));
            living->Count()->SetValue(ACount);
            living->Times()->SetValue(ATimes);
            if (ADiscount)
                living->Discount()->SetValue(ADiscount);
        });
    }
    // A service line with its own sum.
    TID AddServiceLine(const TID &AOrder, const TID &AService, double APrice, double ACount,
                       double ASumm, double ATimes = 1)
    {
        return In(orderServices, [&] {
            orderServices->Order()->SetValue(AOrder);
            orderServices->Service()->SetValue(AService);
            orderServices->Price()->SetValue(TMoney::FromDouble(APrice));
            orderServices->Count()->SetValue(ACount);
            orderServices->Times()->SetValue(ATimes);
            orderServices->Summ()->SetValue(TMoney::FromDouble(ASumm));
        });
    }
    TID AddPayment(const TID &AOrder, double AMoney, int ACashMode, TDateTime AMoment,
                   const TID &AExecution = {})
    {
        return In(cashbox, [&] {
            cashbox->Order()->SetValue(AOrder);
            if (!AExecution.isEmpty())
                cashbox->ResourceExecutionID()->SetValue(AExecution);
            cashbox->Money()->SetValue(TMoney::FromDouble(AMoney));
            cashbox->CashMode()->SetValue(ACashMode);
            cashbox->CreateDateTime()->SetValue(AMoment);
        });
    }
    TID AddExpenseType(const QString &AName)
    {
        return In(expenseTypes, [&] { expenseTypes->NameField()->SetValue(AName); });
    }
    // An expense of a table (the item for item expenses) on a date.
    TID AddExpense(TCustomExpensesTable *ATable, TDateTime ADate, double ASumm, const TID &AType,
                   const TID &AItem = {})
    {
        return In(ATable, [&] {
            ATable->DateTime()->Date()->SetValue(ADate);
            ATable->Count()->SetValue(1);
            ATable->Price()->SetValue(TMoney::FromDouble(ASumm));
            ATable->ExpenseType()->SetValue(AType);
            if (ATable->AttachedTo() && !AItem.isEmpty())
                ATable->AttachedTo()->SetValue(AItem);
        });
    }
    void SetCreated(const TID &AOrder, TDateTime AMoment)
    {
        BeginTransaction(etpNormal);
        EditRecord(orders, AOrder, [&] { orders->CreateDateTime()->SetValue(AMoment); });
        EndTransaction();
    }
};

// A page as the report tables see it: the built values and, for the day and
// item reports, the branch and the cost mode.
class ReportsTestPage : public QObject, public IReportPage
{
public:
    TDateTime OnDate = 0;
    TDatePeriod OnPeriod;
    TDateTime BuiltOnDate() const override { return OnDate; }
    QString BuiltOnTime() const override { return {}; }
    TDatePeriod BuiltOnPeriod() const override { return OnPeriod; }
    TDatePeriod BuiltOnCreatePeriod() const override { return {}; }
    TDatePeriod BuiltOnExecutePeriod() const override { return {}; }
    TReportPeriodStep BuiltStep() const override { return rpsDay; }
};

// A report table of the class built for a date and a period (no page).
template <class T>
std::unique_ptr<T> BuildReport(TDateTime AOnDate, const TDatePeriod &APeriod,
                               QObject *APage = nullptr, TReportPeriodStep AStep = rpsDay)
{
    auto table = std::make_unique<T>();
    table->CreateIndependentEx(APage, etoNoCancel);
    table->FOnDate = AOnDate;
    table->FOnPeriod = APeriod;
    table->FPeriodStep = AStep;
    table->Build();
    return table;
}
