#pragma once
// The booking variants of tables that other units declare: they tie promo
// codes and invoices to the orders and resource orders. RegisterBookingTables
// registers the order tables of this folder and puts the variants in place;
// start-up runs it after the business tables are registered.
#include "model/money/unBSOTable.h"
#include "model/money/unInvoicesTable.h"
#include "model/money/unPromoCodesTables.h"
#include "model/persons/unPromoutersTable.h"

class TBookingPromoCodeTemplatesTable : public TPromoCodeTemplatesTable
{
public:
    QString ClassName() const override
    {
        return QStringLiteral("TBookingPromoCodeTemplatesTable");
    }
};

class TBookingPromoCodeRulesTable : public TPromoCodeRulesTable
{
public:
    QString ClassName() const override { return QStringLiteral("TBookingPromoCodeRulesTable"); }

    // The count of the listed services in the lines of the event's order
    // ("OrderServices") or resource order ("ResourceServices"); with
    // AAnyCount only the first line found counts.
    double FindServiceCountInParams(TTriggerEventParams &AParams, const TIDs &AServices,
                                    bool AAnyCount) override;
};

class TBookingPromoCodesTable : public TPromoCodesTable
{
public:
    QString ClassName() const override { return QStringLiteral("TBookingPromoCodesTable"); }
};

class TBookingInvoicesTable : public TInvoicesTable
{
public:
    QString ClassName() const override { return QStringLiteral("TBookingInvoicesTable"); }

    TTlmRefsField *OrderIDs() const { return FOrderIDs; }
    TTlmRefsField *ResourceExecutionID() const { return FResourceExecutionID; }

protected:
    // The orders and the resource orders an invoice is for.
    void CreateOrderFields() override;

private:
    TTlmRefsField *FOrderIDs = nullptr;
    TTlmRefsField *FResourceExecutionID = nullptr;
};

// Agents paid per order: a percentage of the order's main price and a fixed
// sum, both by the days of the order.
class TBookingPromoutersTable : public TPromoutersTable
{
public:
    QString ClassName() const override { return QStringLiteral("TBookingPromoutersTable"); }

    TTlmPricesField *SalaryPercent() const { return FSalaryPercent; }
    TTlmPricesField *SalaryFixed() const { return FSalaryFixed; }

protected:
    void CreatePayFields() override;

private:
    TTlmPricesField *FSalaryPercent = nullptr;
    TTlmPricesField *FSalaryFixed = nullptr;
};

// Strict-report forms given to an order or to a resource order.
class TBookingBSOTable : public TBSOTable
{
public:
    QString ClassName() const override { return QStringLiteral("TBookingBSOTable"); }

    // Both hidden; a form names at most one of them.
    TTlmRefField *OrderID() const { return FOrderID; }
    TTlmRefField *ResourceExecutionID() const { return FResourceExecutionID; }

protected:
    void CreateLinkFields() override;

private:
    TTlmRefField *FOrderID = nullptr;
    TTlmRefField *FResourceExecutionID = nullptr;
};

// Registers the orders, services, order lines and resources (once each) and
// replaces the promo-code, invoice, agent and strict-report form classes by
// their booking variants.
void RegisterBookingTables();
