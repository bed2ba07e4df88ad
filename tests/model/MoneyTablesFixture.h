#pragma once
// A database for the tests of the money tables around the cash box: the
// budget, expenses with their types and rules, campaigns, settlements with
// their details, the cash box and the rooms, over stand-ins for the persons,
// partners, clients and orders and a tariff table.
#include "CashboxFixture.h"
#include "PricesStandIn.h"
#include "SettingsFixture.h"

#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unAdvertisingCampaignsTable.h"
#include "model/money/unBudgetTable.h"
#include "model/money/unCalcsDetailsTables.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"

#include <ostream>

// Texts in failure messages.
inline void PrintTo(const QString &AText, std::ostream *AStream)
{
    *AStream << '"' << AText.toStdString() << '"';
}

// Runs for every database that is built, and the registration test also calls it on its own, so
// each of these functions has to bear being called repeatedly.
inline void RegisterMoneyTables()
{
    CashboxDataBase::RegisterTables();
    RegisterGeneralSettingsTables();
    RegisterRoomsTables();
    RegisterBudgetTable();
    RegisterExpensesTables();
    RegisterAdvertisingCampaignsTables();
    RegisterSalaryTables();
    RegisterCalcsDetailsTables();
}

// Every module of these tables, the budget included.
inline TIntegerDynArray MoneyTablesModules()
{
    // Modules needed by others are part of the list: 15 needs 16, and 33554432 needs 32.
    return {1, 2048, 32768, 32770, 16, 15, 560, 590, 1048576, 33554432, 32, 16777216};
}

struct MoneyTablesDataBase : ModelDataBase {
    PricesStandIn *prices = Add<PricesStandIn>(QStringLiteral("Prices"), QStringLiteral("T"));
    // Persons, partners, clients and orders share one class and differ only in their table name
    // and char name.
    PersonsTestTable *persons =
        Add<PersonsTestTable>(QStringLiteral("Persons"), QStringLiteral("P"));
    PersonsTestTable *partners =
        Add<PersonsTestTable>(QStringLiteral("Partners"), QStringLiteral("N"));
    PersonsTestTable *clients =
        Add<PersonsTestTable>(QStringLiteral("Clients"), QStringLiteral("C"));
    PersonsTestTable *orders = Add<PersonsTestTable>(QStringLiteral("Orders"), QStringLiteral("O"));

    // Pass a shorter list to see how the tables behave with some modules off.
    explicit MoneyTablesDataBase(const TIntegerDynArray &AModules = MoneyTablesModules())
    {
        RegisterMoneyTables();
        // The loyalty card tables are not in this list; a test that wants them has to get them
        // created separately.
        Make({&GeneralValuesTable, &GenTable, &RoomTypesTable, &RoomsTable, &CashboxTable,
              &BudgetTable, &ExpenseTypesTable, &ExpenseRulesTable, &ExpensesTable,
              &ItemExpensesTable, &AdvCampExpensesTable, &AdvertisingCampaignsTable, &SalaryTable,
              &PartnerCalcsTable, &SalaryDetailsTable, &PartnerCalcsDetailsTable},
             AModules);
    }

    // These casts are not checked at run time. Each relies on the global variable holding the
    // class its table was registered with.
    TRoomsTable *Rooms() { return static_cast<TRoomsTable *>(RoomsTable); }
    TCashboxTable *Cashbox() { return static_cast<TCashboxTable *>(CashboxTable); }
    TBudgetTable *Budget() { return static_cast<TBudgetTable *>(BudgetTable); }
    TExpenseTypesTable *Types() { return static_cast<TExpenseTypesTable *>(ExpenseTypesTable); }
    TExpenseRulesTable *Rules() { return static_cast<TExpenseRulesTable *>(ExpenseRulesTable); }
    TExpensesTable *Expenses() { return static_cast<TExpensesTable *>(ExpensesTable); }
    TItemExpensesTable *ItemExpenses()
    {
        return static_cast<TItemExpensesTable *>(ItemExpensesTable);
    }
    TSalaryTable *Salary() { return static_cast<TSalaryTable *>(SalaryTable); }
    TSalaryDetailsTable *SalaryDetails()
    {
        return static_cast<TSalaryDetailsTable *>(SalaryDetailsTable);
    }

    // Suits a table whose record needs nothing but a name, such as a type or a person.
    TID AddNamed(TTlmTable *ATable, const QString &AName)
    {
        return AddRecord(ATable, [&] { ATable->NameField()->SetValue(AName); });
    }
    // A room, actual up to AActualTo when given.
    TID AddRoom(const QString &AName, TDateTime AActualTo = 0)
    {
        return AddRecord(Rooms(), [&] {
            Rooms()->NameField()->SetValue(AName);
            // 0 leaves the field unset, so the room has no end date.
            if (AActualTo != 0)
                Rooms()->ActualTo()->SetValue(AActualTo);
        });
    }
    // A general expense (or an item expense with AItem) of a date.
    TID AddExpense(TDateTime ADate, const TID &AType, double ACount, qint64 APrice,
                   const TID &AItem = {})
    {
        // Without an item the record goes to the general expenses, with one to the item expenses.
        // The explicit cast gives both branches of the conditional a common type.
        TCustomExpensesTable *table =
            AItem.isEmpty() ? static_cast<TCustomExpensesTable *>(Expenses()) : ItemExpenses();
        return AddRecord(table, [&] {
            table->DateTime()->Date()->SetValue(ADate);
            table->ExpenseType()->SetValue(AType);
            table->Count()->SetValue(ACount);
            table->Price()->SetValue(TMoney::FromInt(APrice));
            // Only the item table has this field, so it is set through ItemExpenses(), which is
            // the same object as table in this case.
            if (!AItem.isEmpty())
                ItemExpenses()->Item()->SetValue(AItem);
        });
    }
    // The expenses of a table as "day|type|item|rule|count|price" texts, in
    // table order, days counted from ABase.
    QStringList Rows(TCustomExpensesTable *ATable, TDateTime ABase)
    {
        QStringList rows;
        ATable->ForEachRead(
            [&] {
                // Null for a table whose records are not attached to an item; the item column is
                // then empty.
                const TTlmRefField *item = ATable->AttachedTo();
                // Each arg call fills the lowest markers still open, so the calls have to follow
                // the order of the columns. The day is a difference of dates: 46103 with a base of
                // 46100 prints 3. A missing price prints "-", which keeps it apart from 0.
                rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(int(ATable->DateTime()->Date()->Value() - ABase))
                            .arg(ATable->ExpenseType()->Value(),
                                 item ? const_cast<TTlmRefField *>(item)->Value() : QString(),
                                 ATable->Rule()->Value())
                            .arg(ATable->Count()->Value())
                            .arg(ATable->Price()->IsNull()
                                     ? QStringLiteral("-")
                                     : QString::number(ATable->Price()->Value().ToDouble()));
            },
            feoNoSetWaitCursor);
        return rows;
    }
};
