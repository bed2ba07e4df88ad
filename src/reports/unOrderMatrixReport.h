#pragma once
// The orders layout ("Раскладка по заказам"): every order of the creation
// and execution periods with its main price, special positions and
// services, and for each of the first 80 services and goods of the
// catalogue (by name, actual in the periods) its quantity, cost and paid
// share within the order, each in its own column. With "payments in the
// period only" the paid amount counts the cash-box movements made in the
// periods alone. The cash box and the service lines are grouped by order
// once per build.
#include "reports/unReportTables.h"

#include <QHash>
#include <QList>
#include <QPair>

class TTlmFloatField;

class IOrderMatrixReportPage
{
public:
    virtual ~IOrderMatrixReportPage() = default;
    // "Рассматривать платежи только за выбранный период".
    virtual bool PaymentsFromPeriodOnly() const = 0;
};

class TOrderMatrixReportTable : public TCustomOrdersReportTable
{
public:
    static constexpr int MaxServiceColumns = 80;

    QString ClassName() const override { return QStringLiteral("TOrderMatrixReportTable"); }
    TTlmCurrencyField *LivingPrice() const { return FLivingPrice; }
    TTlmCurrencyField *CustomsPrice() const { return FCustomsPrice; }
    TTlmCurrencyField *ServicesPrice() const { return FServicesPrice; }
    // The columns' services (name and identifier) of the last build.
    const QList<QPair<QString, TID>> &Services() const { return FServices; }
    // The fields of a column (0 to 79); nullptr without the module "services".
    TTlmFloatField *ServiceCount(int AColumn) const { return FServiceCounts.value(AColumn); }
    TTlmCurrencyField *ServiceSumm(int AColumn) const { return FServiceSumms.value(AColumn); }
    TTlmCurrencyField *ServiceSummReceived(int AColumn) const
    {
        return FServiceSummsReceived.value(AColumn);
    }

protected:
    void Create() override;
    void DoBuild() override;
    void CreateExtraFields() override;
    void SetCurrentOrderPriceReceived(TOrdersTable *AOrders) override;
    void SetCurrentOrderValues(TOrdersTable *AOrders) override;

private:
    struct TLine {
        int Column;
        double Count;
        TMoney Summ;
    };
    TTlmCurrencyField *FLivingPrice = nullptr;
    TTlmCurrencyField *FCustomsPrice = nullptr;
    TTlmCurrencyField *FServicesPrice = nullptr;
    QList<TTlmFloatField *> FServiceCounts;
    QList<TTlmCurrencyField *> FServiceSumms;
    QList<TTlmCurrencyField *> FServiceSummsReceived;
    QList<QPair<QString, TID>> FServices;
    bool FPaymentsFromPeriodOnly = false;
    QHash<TID, TMoney> FPeriodPayments;
    QHash<TID, QList<TLine>> FLines;
};

// Summ × AReceived / ATotal to two decimals, halves away from zero; 0 for a
// zero total.
TMoney OrderMatrixPaidShare(TMoney ASumm, TMoney AReceived, TMoney ATotal);
