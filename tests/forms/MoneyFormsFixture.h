/*
 * Builds a ready database on top of BusinessDataBase and offers short helpers that write one
 * record each, or a card with its cash-box record. The constructor creates the additional tables,
 * switches tables on or off by the module list, and makes this object the active database until it
 * is destroyed. The helpers fill fields inside a callback given to AddRecord, and the Add helpers
 * run in transactions of their own, so a test can use the returned identifier at once.
 */
#pragma once
// A database for the money windows: the business tables with the cash box,
// its dictionaries, the budget, salaries and loyalty cards, every module of
// the money windows on, a test user and recorded message boxes.
#include "../model/TestUserSession.h"
#include "../orders/BusinessFixture.h"
#include "../orders/MessageBoxRecorder.h"

#include "engine/fields/unTlmFloatFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "model/money/unBudgetTable.h"
#include "model/money/unCashboxDictionaries.h"
#include "model/money/unLoyaltyCardsTables.h"
#include "model/money/unSalaryTables.h"

// Extends the list of the business tables rather than replacing it. The constructor hands the
// result to the base class, and UpdateActiveByModules later decides by modules which tables are
// active.
inline TIntegerDynArray MoneyFormsModules()
{
    TIntegerDynArray modules = BusinessModules();
    modules << 15 << 17 << 18 << 50 << 560 << 590 << 1048576;
    return modules;
}

class MoneyFormsDataBase : public BusinessDataBase
{
public:
    // Members are built after the base database and before the constructor body, so the session
    // and the message recorder already exist while the tables below are created.
    TestUserSession session;
    MessageBoxRecorder boxes;
    TCashboxOperationsTable *operations = nullptr;
    TCashboxSubtypesTable *subtypes = nullptr;
    TLoyaltyCardsTable *cards = nullptr;
    TBudgetTable *budget = nullptr;

    MoneyFormsDataBase() : BusinessDataBase(MoneyFormsModules())
    {
        RegisterBudgetTable();
        // Remembers where the base class's tables end. Tables created by the loop below get
        // indexes from this number on.
        const int before = TableCount();
        for (TTlmTable **var : {&CashboxOperationsTable, &CashboxSubtypesTable, &LoyaltyCardsTable,
                                &LoyaltyCardTypesTable, &LoyaltyCardChargersTable, &BudgetTable,
                                &SalaryTable})
            CheckTableCreated(var);
        for (int i = 0; i < TableCount(); ++i) {
            // Runs for every table, the base ones too, while the reference count is raised only
            // for those added here.
            Tables(i)->UpdateActiveByModules();
            if (i >= before)
                Tables(i)->IncRefCount();
        }
        // The globals are cast only after the loop above has created their tables; taken earlier,
        // the pointers could be null.
        operations = static_cast<TCashboxOperationsTable *>(CashboxOperationsTable);
        subtypes = static_cast<TCashboxSubtypesTable *>(CashboxSubtypesTable);
        cards = static_cast<TLoyaltyCardsTable *>(LoyaltyCardsTable);
        budget = static_cast<TBudgetTable *>(BudgetTable);
        SetActiveDataBase(this);
    }
    // Clears the active database before the members and the base class go, so the global does not
    // point to a destroyed object.
    ~MoneyFormsDataBase() override { SetActiveDataBase(nullptr); }

    // An operation with its flags: addition, deletion, payment, budget.
    TID AddOperation(const QString &AName, bool AAddition, bool ADeletion, bool APayment,
                     bool ABudget = false)
    {
        return InTransaction([&] {
            return AddRecord(operations, [&] {
                operations->NameField()->SetValue(AName);
                operations->ShowInAddition()->SetValue(AAddition);
                operations->ShowInDeletion()->SetValue(ADeletion);
                operations->ShowInPayment()->SetValue(APayment);
                // This field may be absent, and then ABudget is silently ignored.
                if (operations->UseInBudget())
                    operations->UseInBudget()->SetValue(ABudget);
            });
        });
    }
    TID AddSubtype(const QString &AName, bool ACash, bool ACard, bool AInvoice, int AMode = 0,
                   const TIDs &AOperations = {})
    {
        return InTransaction([&] {
            return AddRecord(subtypes, [&] {
                subtypes->NameField()->SetValue(AName);
                subtypes->ShowForCash()->SetValue(ACash);
                subtypes->ShowForCard()->SetValue(ACard);
                subtypes->ShowForInvoice()->SetValue(AInvoice);
                subtypes->OperationsMode()->SetValue(AMode);
                subtypes->Operations()->SetValue(AOperations);
            });
        });
    }
    // A loyalty card whose points come from one cash-box record.
    TID AddCard(double AScores)
    {
        // The card gets a transaction of its own, so it is already stored when the cash-box record
        // below refers to it. AScores is never written to the card itself.
        const TID card = InTransaction([&] { return AddRecord(cards, [&] {}); });
        InTransaction([&] {
            return AddRecord(cashbox, [&] {
                cashbox->LoyaltyCard()->SetValue(card);
                cashbox->LoyaltyScores()->SetValue(AScores);
            });
        });
        return card;
    }
    TID AddEmployee(const QString &AName)
    {
        return InTransaction([&] {
            return AddRecord(persons, [&] { persons->NameField()->SetValue(AName); });
        });
    }
    void SetGen(const std::function<void(TGenTable *)> &ASet)
    {
        EditFirstRecord(GenTable, [&] { ASet(static_cast<TGenTable *>(GenTable)); });
    }
    // A movement of the cash box (or the budget) in a transaction of its own.
    TID AddMoney(TCustomCashboxTable *ATable, const TMoneyTransaction &ATransaction)
    {
        // Takes the common base type, so one helper serves both the cash box and the budget.
        // AddPayment itself opens no transaction here, it runs inside this one.
        BeginTransaction(etpNormal);
        const TID id = ATable->AddPayment(ATransaction);
        EndTransaction();
        return id;
    }
};
