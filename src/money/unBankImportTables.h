#pragma once
// Bank statements into the money tables: the working table of the exchange
// import (reviewed in the import wizard) with the order or invoice each
// purpose names, adding its rows to the cash box or the budget, and the
// bank register straight into the budget.
//
//   T1CPaymentsTable work;  work.CreateIndependentEx(cashbox);
//   QStringList remarks;    Bank1CGetRecords(&work, lines, remarks);
//   TIDs ids;               Bank1CAddRecords(&work, ids);
#include "base/values/cuID.h"
#include "engine/tables/unTlmTable.h"
#include "money/unBankImport.h"

#include <functional>

class TCSVTable;
class TCustomCashboxTable;
class TTlmCurrencyField;
class TTlmDateField;
class TTlmRefField;
class TTlmStringField;

class T1CPaymentsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("T1CPaymentsTable"); }
    // A table of no database for the destination (the cash box or the
    // budget).
    void CreateIndependentEx(TCustomCashboxTable *ACashboxTable);
    TCustomCashboxTable *CashboxTable() const { return FCashboxTable; }
    // Whether the destination is the cash box (orders and invoices found).
    bool ForCashbox() const;

    TTlmStringField *ExternalSystemID() const { return FExternalSystemID; }
    TTlmStringField *Number() const { return FNumber; }
    TTlmDateField *Date() const { return FDate; }
    TTlmStringField *Payer() const { return FPayer; }
    TTlmStringField *PayerINN() const { return FPayerINN; }
    TTlmStringField *Target() const { return FTarget; }
    TTlmCurrencyField *Summ() const { return FSumm; }
    TTlmRefField *Order() const { return FOrder; }
    TTlmRefField *Invoice() const { return FInvoice; }
    TTlmStringField *Source() const { return FSource; }

    TTlmTableColoring CurrentColoring(TTlmField *AField) override;

protected:
    void CreateFields() override;

    void BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex) override;

private:
    void CalcTarget();
    void CalcSource();

    TCustomCashboxTable *FCashboxTable = nullptr;
    TTlmStringField *FExternalSystemID = nullptr;
    TTlmStringField *FNumber = nullptr;
    TTlmDateField *FDate = nullptr;
    TTlmStringField *FPayer = nullptr;
    TTlmStringField *FPayerINN = nullptr;
    TTlmStringField *FTarget = nullptr;
    TTlmCurrencyField *FSumm = nullptr;
    TTlmRefField *FOrder = nullptr;
    TTlmRefField *FInvoice = nullptr;
    TTlmStringField *FSource = nullptr;
};

// The payments of a money table by external identifier, with their amounts.
TBankImportedIndex BankImportedIndexOf(TCustomCashboxTable *ATable);

// Parses the exchange file's lines into the working table (emptied first)
// by the general settings; the remarks for the wizard. Raises the header
// message.
void Bank1CGetRecords(T1CPaymentsTable *AWork, const QStringList &ALines, QStringList &ARemarks);

// The question before adding cash box payments that found no order or
// invoice (their count); true goes on. Tests answer it.
using TBankImportAsk = std::function<bool(int ACount)>;
void SetBankImportAsk(TBankImportAsk AAsk);

// Adds the working table's rows to the destination in one atomic
// transaction: a cash box payment against its invoice, its order or
// nothing, a budget payment as it is. AIDs: every money record added. False
// when the user declined.
bool Bank1CAddRecords(T1CPaymentsTable *AWork, TIDs &AIDs);

// The cash box operation a purpose names: the first actual operation used
// in the budget whose import texts hold a line found in the purpose.
TID FindOperationByTarget(const QString &APurpose);

// Adds a bank register's rows to the budget; AReport gets the rows not
// imported and the closing count line. False when cancelled part-way (the
// records added stay).
bool ImportBankRegisterTable(const TCSVTable &ATable, TIDs &AIDs, QStringList &AReport);
