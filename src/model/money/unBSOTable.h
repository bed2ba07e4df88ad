#pragma once
// Strict-report forms: numbered paper forms issued instead of receipts, one
// record per form (series and number, when it was registered and filled in,
// by whom, for which orders, for what sum, whether it was written off). The
// module is kept for old databases only. A cash record may name its form.
//
// A form number is the series (two or more characters) followed directly by
// a six-digit number, without spaces: "KX123456".
#include "engine/tables/unTlmTable.h"

class TTlmBooleanField;
class TTlmCurrencyField;
class TTlmCustomRefField;

// The module of the forms.
constexpr int ModuleBSO = 512;

// Splits a form number: false when AText is shorter than 7 characters or its
// last six characters are not a number; ANumber is that number and ASeries
// everything before it (cleared first); true exactly when the series has two
// or more characters.
bool SplitBSONumber(const QString &AText, QString &ASeries, int &ANumber);
// Raises the error that a typed form number is not one.
[[noreturn]] void RaiseInvalidBSONumber(const QString &AText);

class TBSOTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TBSOTable"); }

    TTlmDateField *Date() const { return FDate; }
    TTlmLookupField *Employee() const { return FEmployee; }
    TTlmDateTimeFields *ProcessDateTime() const { return FProcessDateTime; }
    TTlmBooleanField *Cancelled() const { return FCancelled; }
    // The references to order-like records, in creation order.
    const QList<TTlmCustomRefField *> &Orders() const { return FOrders; }
    TTlmStringField *Order() const { return FOrder; }
    TTlmCurrencyField *Money() const { return FMoney; }

    // Its Name; with a sum, " на " and the sum.
    QString CurrentDisplayName() override;
    // A written-off form is coloured as background.
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;

protected:
    void Create() override;
    void CreateFields() override;
    // Where the booking variant adds the references to orders and resource
    // orders (appended to Orders); empty here.
    virtual void CreateLinkFields() {}

    QList<TTlmCustomRefField *> FOrders;

private:
    TTlmDateField *FDate = nullptr;
    TTlmLookupField *FEmployee = nullptr;
    TTlmDateTimeFields *FProcessDateTime = nullptr;
    TTlmBooleanField *FCancelled = nullptr;
    TTlmStringField *FOrder = nullptr;
    TTlmCurrencyField *FMoney = nullptr;
};

// The table variable of the forms and its registration.
extern TTlmTable *BSOTable;
void RegisterBSOTables();
