#pragma once
// Invoices issued for payment. A cash record may pay one (its Invoice).
// Declared here with what the cash box reads of them: the table, its module
// and the number that names an invoice; the agreements, payers, order
// references, sums and numbering come with the invoices themselves.
#include "engine/tables/unTlmTable.h"

class TTlmCustomRefField;

constexpr int ModuleInvoices = 16384;

class TInvoicesTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TInvoicesTable"); }

    TTlmStringField *Number() const { return FNumber; }
    // The reference lists to order-like records, one per order table.
    const QList<TTlmCustomRefField *> &Orders() const { return FOrders; }

protected:
    void Create() override;
    void CreateFields() override;
    // Where the booking variant adds its order reference lists (to Orders);
    // empty here.
    virtual void CreateOrderFields() {}

    QList<TTlmCustomRefField *> FOrders;

private:
    TTlmStringField *FNumber = nullptr;
};

extern TTlmTable *InvoicesTable;
void RegisterInvoicesTable();
