/*
 * Sets up a database for the invoice tests and gives them short ways to fill it. Registration
 * comes first, then the tables are made with their modules enabled, and only then are the typed
 * table pointers taken. Each Add helper writes one record in a transaction of its own and returns
 * its id, which the next helper takes as a link: client or partner, then order, invoice and line.
 * Dates, measures and unset amounts have defaults, so a test names only what it checks.
 */
#pragma once
// The business tables with the invoices as start-up registers them (the
// booking variant with its order lists), the agreements and the invoice
// lines; helpers to add invoices and their lines.
#include "../orders/BookingFixture.h"
#include "../orders/BusinessFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "model/money/unAgreementsTable.h"
#include "model/money/unInvoicesTable.h"
#include "orders/tables/unBookingTables.h"

struct InvoicesRegistration {
    InvoicesRegistration()
    {
        BookingDataBase::RegisterTables();
        RegisterBusinessFixtureTables();
    }
};

// Bases are constructed in the order listed, so the registration runs before BusinessDataBase is
// built. Swapping them would build the database ahead of its tables' registration.
class InvoicesDataBase : InvoicesRegistration, public BusinessDataBase
{
public:
    TInvoicesTable *invoices = nullptr;
    TInvoiceItemsTable *items = nullptr;
    TAgreementsTable *agreements = nullptr;
    TTlmTable *partners = nullptr;

    InvoicesDataBase()
    {
        TIntegerDynArray modules = BusinessModules();
        modules << ModuleInvoices << ModuleAgreements;
        Make({&InvoicesTable, &InvoiceItemsTable, &AgreementsTable, &PartnersTable}, modules);
        invoices = Invoices();
        items = InvoiceItems();
        agreements = Agreements();
        partners = PartnersTable;
    }
    TID AddPartner(const QString &AName)
    {
        return InTransaction([&] {
            return AddRecord(partners, [&] { partners->NameField()->SetValue(AName); });
        });
    }
    // The cast holds because the registration above puts the booking variant behind the invoices
    // pointer.
    TTlmRefsField *OrderList() const
    {
        return static_cast<TBookingInvoicesTable *>(invoices)->OrderIDs();
    }
    struct Invoice {
        QString Number = {};
        TID Client = {};
        TID Partner = {};
        // A negative amount means that the field is not written at all; 0 is a real value and is
        // stored.
        qint64 Price = -1;
        qint64 Received = -1;
        TIDs Orders = {};
        TDateTime Date = 45721; // 2025-03-05
    };
    TID AddInvoice(const Invoice &AInvoice)
    {
        return InTransaction([&] {
            return AddRecord(invoices, [&] {
                invoices->Number()->SetValue(AInvoice.Number);
                invoices->Date()->SetValue(AInvoice.Date);
                invoices->ClientID()->SetValue(AInvoice.Client);
                invoices->PartnerID()->SetValue(AInvoice.Partner);
                if (AInvoice.Price >= 0)
                    invoices->Price()->SetValue(TMoney::FromInt(AInvoice.Price));
                if (AInvoice.Received >= 0)
                    invoices->PriceReceived()->SetValue(TMoney::FromInt(AInvoice.Received));
                OrderList()->SetValue(AInvoice.Orders);
            });
        });
    }
    struct Item {
        QString Name = {};
        double Price = 0;
        double Count = 1;
        int Kind = iikMain;
        int Percent = 0;
        double Fixed = 0;
        QString Measure = QStringLiteral("сут.");
    };
    TID AddItem(const TID &AInvoice, const Item &AItem)
    {
        return InTransaction([&] {
            return AddRecord(items, [&] {
                items->InvoiceID()->SetValue(AInvoice);
                SetItem(items, AItem);
            });
        });
    }
    // Static and bound to no database, so it also fills a table that stands alone. The caller
    // opens and posts the record. A zero percent or fixed discount is left unwritten.
    static void SetItem(TCustomInvoiceItemsTable *ATable, const Item &AItem)
    {
        ATable->Kind()->SetValue(AItem.Kind);
        ATable->Name()->SetValue(AItem.Name);
        ATable->Measure()->SetValue(AItem.Measure);
        ATable->Count()->SetValue(AItem.Count);
        ATable->Price()->SetValue(TMoney::FromDouble(AItem.Price));
        if (AItem.Percent != 0)
            ATable->DiscountPercent()->SetValue(AItem.Percent);
        if (AItem.Fixed != 0)
            ATable->DiscountFixed()->SetValue(TMoney::FromDouble(AItem.Fixed));
    }
};
