#pragma once
// Statistics over the orders that belong to a record of another table: how
// many, their total price and their total received, overall, this month, the
// previous month and today (by the orders' sale date). The owning table says
// by a callback whether the order current in the orders table belongs to the
// record being computed. The orders table is reached by name ("Orders"); the
// values are kept until the orders change (ResetAllValuesCalculated).
#include "engine/fields/unTlmField.h"

#include <functional>

class TTlmCurrencyField;
class TTlmIntegerField;

// Whether the current order of the orders table belongs to the record.
using TTlmOrderStatsFieldsAcceptCurrentOrder = std::function<bool()>;

class TTlmOrderStatsFields : public TTlmCustomDataCell
{
public:
    // The cell under AOwner with "<prefix>Count", "<prefix>Price" and
    // "<prefix>PriceReceived".
    TTlmOrderStatsFields(TTlmCustomFieldsContainer *AOwner,
                         TTlmOrderStatsFieldsAcceptCurrentOrder AAccept,
                         const TTlmFieldOptions &AOptions, const QString &AMacroPrefix,
                         const QString &ACaptionPrefix, const QString &ANamePrefix);
    QString ClassName() const override { return QStringLiteral("TTlmOrderStatsFields"); }

    TTlmIntegerField *Count() const { return FCount; }
    TTlmCurrencyField *Price() const { return FPrice; }
    TTlmCurrencyField *PriceReceived() const { return FPriceReceived; }

    void ResetAllValuesCalculated();

private:
    void Calc(TTlmField *AField);

    TTlmOrderStatsFieldsAcceptCurrentOrder FAccept;
    TTlmIntegerField *FCount = nullptr;
    TTlmCurrencyField *FPrice = nullptr;
    TTlmCurrencyField *FPriceReceived = nullptr;
};

class TTlmPeriodOrderStatsFields : public TTlmCustomDataCell
{
public:
    // Four groups: "Orders", "OrdersThisMonth", "OrdersPrevMonth",
    // "OrdersToday" after the prefixes.
    TTlmPeriodOrderStatsFields(TTlmCustomFieldsContainer *AOwner,
                               TTlmOrderStatsFieldsAcceptCurrentOrder AAccept,
                               const TTlmFieldOptions &AOptions, const QString &AMacroPrefix,
                               const QString &ACaptionPrefix, const QString &ANamePrefix);
    QString ClassName() const override { return QStringLiteral("TTlmPeriodOrderStatsFields"); }

    TTlmOrderStatsFields *Orders() const { return FOrders; }
    TTlmOrderStatsFields *OrdersThisMonth() const { return FOrdersThisMonth; }
    TTlmOrderStatsFields *OrdersPrevMonth() const { return FOrdersPrevMonth; }
    TTlmOrderStatsFields *OrdersToday() const { return FOrdersToday; }

    void ResetAllValuesCalculated();

private:
    TTlmOrderStatsFields *FOrders = nullptr;
    TTlmOrderStatsFields *FOrdersThisMonth = nullptr;
    TTlmOrderStatsFields *FOrdersPrevMonth = nullptr;
    TTlmOrderStatsFields *FOrdersToday = nullptr;
};
