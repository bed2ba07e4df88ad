#pragma once
// The bases of order-line tables: every line belongs to an order of some
// order-like table (the orders, the resource orders) and has a name, a
// measure, a count, a multiplier, a price, two kinds of discount and the sums
// derived from them. Service and goods lines add the service they sell and
// can be turned into invoice lines.
//
// The database lists every table of this class in its job tables
// (ITlmJobsTable).
#include "base/values/cuMoney.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTable.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/persons/unOrderRowsIndex.h"

class TCustomInvoiceItemsTable;
class TTlmCurrencyField;
class TTlmDateField;
class TTlmFloatField;
class TTlmLookupField;
class TTlmPercentField;

class TCustomJobsTable : public TTlmTable, public ITlmJobsTable
{
public:
    TCustomJobsTable();
    QString ClassName() const override { return QStringLiteral("TCustomJobsTable"); }

    // The reference to the owner order (the hidden part of the Order lookup).
    TTlmRefField *Order() const { return FOrder; }
    TTlmStringField *FullName() const { return FFullName; }
    TTlmStringField *Measure() const { return FMeasure; }
    TTlmFloatField *Count() const { return FCount; }
    TTlmFloatField *Times() const { return FTimes; }
    TTlmCurrencyField *Price() const { return FPrice; }
    TTlmCurrencyField *PreDiscountSumm() const { return FPreDiscountSumm; }
    TTlmPercentField *DiscountPercent() const { return FDiscountPercent; }
    TTlmCurrencyField *DiscountFixed() const { return FDiscountFixed; }
    TTlmCurrencyField *DiscountValue() const { return FDiscountValue; }
    TTlmCurrencyField *Summ() const { return FSumm; }
    TTlmCurrencyField *PreDiscountPrice() const { return FPreDiscountPrice; }

    // The sum of Summ over the lines of the orders; empty when no line has
    // one.
    TNullableMoney CalcSumm(const TIDs &AOrders);
    // The sum of DiscountValue over the order's lines that carry a percent or
    // a fixed discount; empty when there is none.
    TNullableMoney CalcDiscountSumm(const TID &AOrder);
    // The rows of the lines of the orders, in table order (read them under
    // the table's read lock).
    QList<qint32> LinesOf(const TIDs &AOrders);
    // Whether LinesOf answers from its kept pass (the table unchanged since).
    bool LinesKnown() { return FLines.Fresh(this, FOrder); }
    // Called on every line table after an order's state changed; nothing
    // here.
    virtual void OrderStateChanged(const TID &AOrder) {}
    // Whether the current line is in order; true here.
    virtual bool CurrentCheckState() { return true; }
    // Every cell of a line out of order is important.
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;

    // The cash-register department of the current line; Null here.
    virtual TVariant CurrentReceiptDepartment() { return TVariant(); }
    // The fiscal object type of the current line; 0 here.
    virtual int CurrentReceiptObjectType() { return 0; }

protected:
    void CreateFields() override;
    // Order and FullName.
    virtual void CreateOrderFields();
    // The Order lookup's name, caption and options; unchanged here.
    virtual void GetOrderFieldParams(QString &AName, QString &ACaption, TTlmFieldOptions &AOptions)
    {
    }
    virtual void GetTimesFieldParams(QString &AName, QString &ACaption, TTlmFieldOptions &AOptions)
    {
    }
    // The table the Order lookup refers to; nullptr here.
    virtual TTlmTable *GetOrdersTable() { return nullptr; }
    // Makes the Order lookup (to the orders table's FullName, else its shown
    // name; a plain reference "…ID" when the database has no such table).
    void CreateOrderField();

    TTlmRefField *FOrder = nullptr;
    TTlmStringField *FFullName = nullptr;
    TTlmStringField *FMeasure = nullptr;

private:
    void CalcPreDiscountSumm();
    void CalcDiscountValue();
    void CalcSumm();
    void CalcPreDiscountPrice();

    TOrderRowsIndex FLines;
    TTlmFloatField *FCount = nullptr;
    TTlmFloatField *FTimes = nullptr;
    TTlmCurrencyField *FPrice = nullptr;
    TTlmCurrencyField *FPreDiscountSumm = nullptr;
    TTlmPercentField *FDiscountPercent = nullptr;
    TTlmCurrencyField *FDiscountFixed = nullptr;
    TTlmCurrencyField *FDiscountValue = nullptr;
    TTlmCurrencyField *FSumm = nullptr;
    TTlmCurrencyField *FPreDiscountPrice = nullptr;
};

// Lines of services and goods.
class TCustomServiceJobsTable : public TCustomJobsTable
{
public:
    TCustomServiceJobsTable();
    QString ClassName() const override { return QStringLiteral("TCustomServiceJobsTable"); }

    // The reference to the service (the hidden part of the Service lookup).
    TTlmRefField *Service() const { return FService; }
    TTlmDateField *Date() const { return FDate; }

    // The CashRegisterDepartment of the line's service when it is found.
    TVariant CurrentReceiptDepartment() override;
    // 4: a service or goods.
    int CurrentReceiptObjectType() override { return 4; }

    // Appends to AItems, as service lines (kind 8), the lines whose owner
    // reference AOwnerField holds AOwner, except those of hidden services;
    // the count is multiplied by Times when that has a value.
    void FillInvoiceItems(TTlmRefField *AOwnerField, const TID &AOwner,
                          TCustomInvoiceItemsTable *AItems);

protected:
    void Create() override;
    // Order, Service, then FullName and Measure looked up from the service.
    void CreateOrderFields() override;
    void CreateFields() override;
    void GetTimesFieldParams(QString &AName, QString &ACaption,
                             TTlmFieldOptions &AOptions) override;

private:
    TTlmRefField *FService = nullptr;
    TTlmDateField *FDate = nullptr;
};

