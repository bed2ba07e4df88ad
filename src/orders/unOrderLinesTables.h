#pragma once
// The line tables of orders: the services and goods of an order
// ("OrderServices") and the promo codes applied to it ("OrderPromoCodes"),
// with the base of every promo-code line table. The accommodation and charge
// lines come with the order calculation.
#include "orders/unCustomJobsTable.h"

class TTlmIntegerField;

// Promo-code lines: the code applied to an order-like record.
class TCustomPromoCodeJobsTable : public TCustomJobsTable
{
public:
    TCustomPromoCodeJobsTable();
    QString ClassName() const override { return QStringLiteral("TCustomPromoCodeJobsTable"); }

    // The reference to the promo code (the hidden part of the lookup).
    TTlmRefField *PromoCode() const { return FPromoCode; }
    int CurrentReceiptObjectType() override { return 4; }

protected:
    void Create() override;
    // Order, PromoCode, then FullName (the code's name) and Measure
    // ("промокод").
    void CreateOrderFields() override;
    void GetOrderFieldParams(QString &AName, QString &ACaption,
                             TTlmFieldOptions &AOptions) override;

private:
    TTlmRefField *FPromoCode = nullptr;
};

class TOrderServicesTable : public TCustomServiceJobsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TOrderServicesTable"); }

    // 0 a line the user added, 1 one the price calculation added by itself.
    TTlmIntegerField *AddMode() const { return FAddMode; }

protected:
    void Create() override;
    void CreateFields() override;
    TTlmTable *GetOrdersTable() override;

private:
    TTlmIntegerField *FAddMode = nullptr;
};

class TOrderPromoCodesTable : public TCustomPromoCodeJobsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TOrderPromoCodesTable"); }

protected:
    TTlmTable *GetOrdersTable() override;
};

extern TTlmTable *OrderServicesTable;
extern TTlmTable *OrderPromoCodesTable;
// Registers "OrderServices" and "OrderPromoCodes" (once).
void RegisterOrderLinesTables();
