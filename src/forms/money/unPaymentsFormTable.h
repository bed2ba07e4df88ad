#pragma once
// The money movements of one source record (an order, an invoice, a
// settlement...) as an in-memory list: the payment history panel shows it,
// and the shift totals list their movements in the same table with the
// source column in place of the client. Records are found through an index
// of the money tables by source reference, kept until the table changes,
// never by a walk over the table.
//
//   TPaymentsFormTable list(pftHistory);
//   list.CreateIndependent({});
//   list.ShowValues({cashbox->Order()}, {order, boundOrder});
//   list.AddPayment(paymentNotSavedYet);
#include "base/values/cuID.h"
#include "engine/tables/unTlmTable.h"
#include "model/money/unMoneyTransaction.h"

#include <QHash>

#include <vector>

class TCustomCashboxTable;
class TTlmCurrencyField;
class TTlmDateTimeFields;
class TTlmEnumField;
class TTlmLookupField;
class TTlmLookupArrField;

// The rows of a money table whose reference field holds one of the given
// identifiers, in table order. Built in one pass per table and field and kept
// until the table's version or record count moves. The caller holds the
// table's read lock while it uses the rows.
class TCashboxSourceIndex
{
public:
    QList<qint32> Rows(TTlmTable *ATable, TTlmCustomRefField *AField, const TIDs &AIDs);
    // How many times an index was built (for tests and benchmarks).
    int BuildCount() const { return FBuildCount; }

private:
    struct TEntry {
        const TTlmTable *Table = nullptr;
        const TTlmCustomRefField *Field = nullptr;
        int Version = -1;
        qint32 Count = -1;
        QHash<TID, QList<qint32>> Rows;
    };
    std::vector<TEntry> FEntries;
    int FBuildCount = 0;
};
// The index of the run (main thread).
TCashboxSourceIndex &CashboxSourceIndex();

enum TPaymentsFormTableKind {
    pftHistory, // with the client column (module 47)
    pftTotals,  // with the source column
};

class TPaymentsFormTable : public TTlmTable
{
public:
    explicit TPaymentsFormTable(TPaymentsFormTableKind AKind = pftHistory);
    QString ClassName() const override { return QStringLiteral("TPaymentsFormTable"); }

    // Refills the list from the stored money records whose reference (one of
    // ASourceFields, each of a money table) holds one of ASources.
    void ShowValues(const QList<TTlmCustomRefField *> &ASourceFields, const TIDs &ASources);
    // Appends one row of a payment not stored yet.
    void AddPayment(const TMoneyTransaction &ATransaction);
    // Appends the current record of a money table (under its read lock).
    void AppendFrom(TCustomCashboxTable *ATable, qint32 ARow);

    TTlmDateTimeFields *DateTime() const { return FDateTime; }
    TTlmRefField *UserEmployeeID() const { return FUserEmployeeID; }
    TTlmRefField *UserPartnerID() const { return FUserPartnerID; }
    TTlmRefField *Client() const { return FClient; }
    TTlmStringField *Source() const { return FSource; }
    TTlmCurrencyField *Money() const { return FMoney; }
    TTlmCurrencyField *MoneyCustomCurr() const { return FMoneyCustomCurr; }
    TTlmRefField *CurrencyType() const { return FCurrencyType; }
    TTlmEnumField *CashMode() const { return FCashMode; }
    TTlmRefField *Operation() const { return FOperation; }
    TTlmRefsField *Subtypes() const { return FSubtypes; }

    // A refund or an expense is coloured as background.
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    int CurrentImageIndex() override;

protected:
    void CreateFields() override;

private:
    TPaymentsFormTableKind FKind;
    TTlmDateTimeFields *FDateTime = nullptr;
    TTlmRefField *FUserEmployeeID = nullptr;
    TTlmRefField *FUserPartnerID = nullptr;
    TTlmRefField *FClient = nullptr;
    TTlmStringField *FSource = nullptr;
    TTlmCurrencyField *FMoney = nullptr;
    TTlmCurrencyField *FMoneyCustomCurr = nullptr;
    TTlmRefField *FCurrencyType = nullptr;
    TTlmEnumField *FCashMode = nullptr;
    TTlmRefField *FOperation = nullptr;
    TTlmRefsField *FSubtypes = nullptr;
};
