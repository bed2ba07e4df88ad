#pragma once
// The base of every table of invoice or receipt lines: the line fields, the
// amounts of a line, merging of equal lines and the spreading of negative
// lines (discounts, refunds) over the positive ones. Order-like tables fill
// such a table through IOrdersWithInvoicesTable (unOrderInterfaces).
//
//   items->AddRecordUnited(source);   // merged with an equal line when there is one
//   const TMoney spread = items->ExtractNegatives();
#include "base/values/cuMoney.h"
#include "engine/tables/unTlmTable.h"

class TEnum;
class TTlmCurrencyField;
class TTlmEnumField;
class TTlmFloatField;
class TTlmIntegerField;
class TTlmPercentField;

// Values of Kind.
enum TInvoiceItemKind : int {
    iikPrePayment = 1,
    iikMain = 2,
    iikSpecial = 4,
    iikService = 8,
    iikDiscount = 9,
    iikPromoCode = 10,
    iikAgentFee = 20,
    iikBalanceTopUp = 200,
};

class TCustomInvoiceItemsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomInvoiceItemsTable"); }

    TTlmStringField *Key() const { return FKey; }
    TTlmEnumField *Kind() const { return FKind; }
    TTlmEnumField *ReceiptObjectType() const { return FReceiptObjectType; }
    TTlmIntegerField *ReceiptDepartment() const { return FReceiptDepartment; }
    TTlmStringField *Sort() const { return FSort; }
    TTlmStringField *UniteName() const { return FUniteName; }
    TTlmStringField *Name() const { return FItemName; }
    TTlmStringField *Measure() const { return FMeasure; }
    TTlmFloatField *Count() const { return FCount; }
    TTlmCurrencyField *Price() const { return FPrice; }
    TTlmPercentField *DiscountPercent() const { return FDiscountPercent; }
    TTlmCurrencyField *DiscountFixed() const { return FDiscountFixed; }
    TTlmCurrencyField *PreSumm() const { return FPreSumm; }
    TTlmCurrencyField *Summ() const { return FSumm; }

    // Copies the general values of the source's current line into the
    // current line (the sums follow).
    void CopyGeneralValues(TCustomInvoiceItemsTable *ASource);
    // Appends a line with the source's general values.
    void AddRecord(TCustomInvoiceItemsTable *ASource);
    // Adds the source's count and fixed discount to an equal line (same
    // kind, name, measure, price and percent; or, for a source with a unite
    // name, a line named so), else appends the line.
    void AddRecordUnited(TCustomInvoiceItemsTable *ASource);
    // Spreads the negative lines over the positive ones in table order and
    // folds every discount into the prices, in whole kopecks that add up to
    // each line's amount (the last unit of a whole count that does not
    // divide it becomes a line of its own). Returns the amount spread. A rest
    // no positive line could take stays as one negative line (made from the
    // first negative line), so the lines' total does not change.
    TMoney ExtractNegatives();

protected:
    void Create() override;
    // Key, Kind, the receipt fields and Sort, then CreateGeneralFields.
    void CreateFields() override;
    // The line fields from UniteName to Summ; descendants add theirs after.
    virtual void CreateGeneralFields();

private:
    void CalcPreSumm();
    void CalcSumm();
    // The current line's fields that must match an equal line's.
    bool SameLine(TCustomInvoiceItemsTable *ASource, bool AByUniteName);
    void AddCountAndDiscount(TCustomInvoiceItemsTable *ASource);

    TTlmStringField *FKey = nullptr;
    TTlmEnumField *FKind = nullptr;
    TTlmEnumField *FReceiptObjectType = nullptr;
    TTlmIntegerField *FReceiptDepartment = nullptr;
    TTlmStringField *FSort = nullptr;
    TTlmStringField *FUniteName = nullptr;
    TTlmStringField *FItemName = nullptr;
    TTlmStringField *FMeasure = nullptr;
    TTlmFloatField *FCount = nullptr;
    TTlmCurrencyField *FPrice = nullptr;
    TTlmPercentField *FDiscountPercent = nullptr;
    TTlmCurrencyField *FDiscountFixed = nullptr;
    TTlmCurrencyField *FPreSumm = nullptr;
    TTlmCurrencyField *FSumm = nullptr;
};

// The field's money, 0 without a value.
TMoney MoneyOrZero(TTlmCurrencyField *AField);
// The 26 payment-object attributes of fiscal receipts, values 1 to 26.
void AddReceiptObjectTypeItems(TEnum &AEnum);

// Money rounded to cents, halves away from zero, of a raw amount times
// ANumerator / ADenominator (exact in whole numbers).
TMoney MoneyMulDivToCents(TMoney AValue, qint64 ANumerator, qint64 ADenominator);
