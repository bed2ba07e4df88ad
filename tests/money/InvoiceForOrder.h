#pragma once
// An invoice for a sum an order owes, as the invoice dialog writes one for
// a custom amount: the invoice naming the order and its payer, and one line
// "Проживание" of that sum tied to the order. Inside the caller's
// transaction.
#include "../engine/TlmTableFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "model/money/unInvoicesTable.h"
#include "orders/tables/unBookingTables.h"

inline TID AddInvoiceForOrder(const QString &ANumber, const TID &AOrder, const TID &APayer,
                              TMoney ASumm)
{
    auto *invoices = static_cast<TBookingInvoicesTable *>(InvoicesTable);
    TInvoiceItemsTable *items = InvoiceItems();
    const TID invoice = AddRecord(invoices, [&] {
        invoices->Number()->SetValue(ANumber);
        invoices->ClientID()->SetValue(APayer);
        invoices->Price()->SetValue(ASumm);
        invoices->OrderIDs()->SetValue({AOrder});
    });
    AddRecord(items, [&] {
        items->InvoiceID()->SetValue(invoice);
        items->Orders()[0]->SetValue(AOrder);
        items->Kind()->SetValue(iikMain);
        items->Name()->SetValue(QStringLiteral("Проживание"));
        items->Measure()->SetValue(QStringLiteral("усл."));
        items->Count()->SetValue(1.0);
        items->Price()->SetValue(ASumm);
    });
    return invoice;
}
