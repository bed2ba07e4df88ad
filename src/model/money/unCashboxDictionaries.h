#pragma once
// The two dictionaries that qualify money movements: the cash-box operations
// (what the money is for: change money, a regular withdrawal, an advance …)
// and the operation subtypes (which kind of card, which payment system). The
// payment dialogs and the bank-register import read their flags to decide
// what to offer.
#include "engine/tables/unTlmPeriodTables.h"

class TTlmBooleanField;
class TTlmEnumField;

class TCashboxOperationsTable : public TTlmTableWithNamedPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TCashboxOperationsTable"); }

    TTlmBooleanField *ShowInAddition() const { return FShowInAddition; }
    TTlmBooleanField *ShowInDeletion() const { return FShowInDeletion; }
    TTlmBooleanField *ShowInPayment() const { return FShowInPayment; }
    TTlmBooleanField *UseInBudget() const { return FUseInBudget; }
    TTlmMemoField *ImportNames() const { return FImportNames; }

protected:
    void Create() override;
    void CreateGeneralFields() override;

private:
    TTlmBooleanField *FShowInAddition = nullptr;
    TTlmBooleanField *FShowInDeletion = nullptr;
    TTlmBooleanField *FShowInPayment = nullptr;
    TTlmBooleanField *FUseInBudget = nullptr;
    TTlmMemoField *FImportNames = nullptr;
};

// Which operations a subtype goes with.
enum TCashboxSubtypeOperationsMode : int {
    somAny = 0,    // "Любые"
    somListed = 1, // "Только указанные"
    somExcept = 2, // "Все, кроме указанных"
};

class TCashboxSubtypesTable : public TTlmTableWithNamedPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TCashboxSubtypesTable"); }

    TTlmBooleanField *ShowForCash() const { return FShowForCash; }
    TTlmBooleanField *ShowForCard() const { return FShowForCard; }
    TTlmBooleanField *ShowForInvoice() const { return FShowForInvoice; }
    TTlmEnumField *OperationsMode() const { return FOperationsMode; }
    TTlmRefsField *Operations() const { return FOperations; }

protected:
    void Create() override;
    void CreateGeneralFields() override;

private:
    TTlmBooleanField *FShowForCash = nullptr;
    TTlmBooleanField *FShowForCard = nullptr;
    TTlmBooleanField *FShowForInvoice = nullptr;
    TTlmEnumField *FOperationsMode = nullptr;
    TTlmRefsField *FOperations = nullptr;
};
