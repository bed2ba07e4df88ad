#pragma once
// The reconciliation act with a counterparty (a client or a partner) for a
// period: payments received on the counterparty's invoices (credit) and the
// sales of the orders those invoices cover (debit), with the opening and
// closing balances, filled into the user's template of the group
// "VerificationAct".
//
//   PrintVerificationAct(ClientsTable, client, {start, finish});
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "base/values/cuPeriods.h"
#include "engine/tables/unTlmTable.h"

class TOfficeWriter;
class TTlmCurrencyField;
class TTlmDateField;
class TTlmStringField;

constexpr int ModuleVerificationActs = 8194;

// The entries of one act: date, text, debit and credit with their texts.
class TVerificationActItemsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TVerificationActItemsTable"); }
    TTlmDateField *Date() const { return FDate; }
    TTlmCurrencyField *Minus() const { return FMinus; }
    TTlmCurrencyField *Plus() const { return FPlus; }

protected:
    void CreateFields() override;

private:
    TTlmDateField *FDate = nullptr;
    TTlmCurrencyField *FMinus = nullptr;
    TTlmStringField *FMinusS = nullptr;
    TTlmCurrencyField *FPlus = nullptr;
    TTlmStringField *FPlusS = nullptr;
};

// The netted balances: of two sides the larger keeps the difference.
struct TVerificationActSums {
    TMoney InitDebit, InitCredit, FinalDebit, FinalCredit;
};

// Fills AItems with the entries of the counterparty within the period (those
// before it only move the opening balance, those after it are left out).
TVerificationActSums CollectVerificationAct(const TID &APerson, const TDatePeriod &APeriod,
                                            TVerificationActItemsTable *AItems);
// The person table stands on the counterparty: the act's macros filled into
// the writer and replaced.
void DoPrintVerificationActForCurrentPerson(TOfficeWriter *AWriter, TTlmTable *APersons,
                                            const TDatePeriod &APeriod);
// Asks for the template, shows the progress and prints (the document shown).
void PrintVerificationAct(TTlmTable *APersons, const TID &APerson, const TDatePeriod &APeriod);
void RegisterVerificationActs();
