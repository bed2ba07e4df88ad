// The invoice dialog on its edit window: the payer settled before it opens
// (the agreement picker first, no picker for one candidate), the new
// invoice's number, orders, lines and totals, and the dialog's screenshot.
#include "../common/Screenshots.h"
#include "../orders/OrderFormFixture.h"
#include "../shell/ShellFixture.h"

#include "engine/fields/unTlmStringFields.h"
#include "forms/binds/unBinds.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unInvoiceForm.h"
#include "forms/orders/unOrderInvoicesSubForm.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "model/money/unAgreementsTable.h"
#include "model/money/unInvoicesTable.h"
#include "money/unInvoiceFormModel.h"
#include "orders/unOrderLinesTables.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace
{

struct InvoiceFormFixture : ::testing::Test
{
    GlobalFixture global;
    OrderFormDataBase db;
    TestFolder temp;
    QStringList pickers;

    void SetUp() override
    {
        TIntegerDynArray modules = OrderFormDataBase::DefaultModules();
        modules << ModuleAgreements << 32;
        db.Make({&InvoiceItemsTable, &AgreementsTable, &PartnersTable}, modules);
        RegisterInvoiceForms();
        SetPayerPicker([this](const TIDs &, const TIDs &AClients, TID &, TID &AClient) {
            pickers << "payer";
            AClient = AClients.value(0);
            return true;
        });
        SetSelectRecordFormExecute([this](const QString &ACaption, TTlmTable *, TID &AID, int) {
            pickers << ACaption;
            AID = agreementToPick;
            return !AID.isEmpty();
        });
    }
    void TearDown() override
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TEditForm *>(widget))
                if (qobject_cast<TInvoiceForm *>(form->SatelliteForm()))
                    form->ForceClose();
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        SetPayerPicker({});
        SetSelectRecordFormExecute({});
        SetInvoiceFormExecutors({}, {});
        OrderInvoiceHooks() = {};
    }
    static TInvoiceForm *OpenForm()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TEditForm *>(widget))
                if (auto *invoice = qobject_cast<TInvoiceForm *>(form->SatelliteForm()))
                    return invoice;
        return nullptr;
    }
    TID agreementToPick;
};

} // namespace

TEST_F(InvoiceFormFixture, AgreementPickerComesFirstAndItsPartnerPays)
{
    auto *partners = PartnersTable;
    const TID partner = db.AddIn(partners, [&] { partners->NameField()->SetValue("ООО Партнер"); });
    agreementToPick = db.AddIn(Agreements(), [&] {
        Agreements()->Number()->SetValue("Д-1");
        Agreements()->PartnerID()->SetValue(partner);
    });
    db.AddClient("Иванов");
    db.AddClient("Петров");
    TAddFormParams params(InvoicesTable);
    EXPECT_FALSE(InvoiceFormExecuteAdd(params)); // modeless
    EXPECT_EQ(pickers, QStringList({"Выберите договор"}));
    TInvoiceForm *form = OpenForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Model()->Payer(), partner);
    EXPECT_TRUE(form->Model()->PayerIsPartner());
}

TEST_F(InvoiceFormFixture, OneCandidateClientNeedsNoPickerAndItsOrderIsInvoicedScreenshot)
{
    const TID room = db.AddRoom("101");
    const TID guest = db.AddClient("Иванов Иван");
    TID partner, client;
    EXPECT_TRUE(SelectPayer({}, {guest}, partner, client));
    EXPECT_EQ(client, guest);
    EXPECT_TRUE(pickers.isEmpty());
    EXPECT_TRUE(SelectPayer({}, {guest, db.AddClient("Петров")}, partner, client));
    EXPECT_EQ(pickers, QStringList({"payer"}));

    const TID order = db.AddOrder({{room}});
    db.InTransaction([&] {
        EditRecord(db.orders, order, [&] {
            db.orders->Clients()->SetValue({guest});
            db.orders->Price()->SetValue(TMoney::FromInt(3000));
        });
        AddRecord(db.living, [&] {
            db.living->OrderID()->SetValue(order);
            db.living->LivingKind()->SetValue(olkLocation);
            db.living->LocationID()->SetValue(room);
            db.living->Count()->SetValue(2.0);
            db.living->Price()->SetValue(TMoney::FromInt(1500));
        });
    });
    auto *invoices = static_cast<TBookingInvoicesTable *>(InvoicesTable);
    TAddFormParams params(invoices);
    params.AddInitialValue(invoices->ClientID(), TVariant(guest));
    OrderInvoiceHooks().AddInvoice(params, invoices->OrderIDs(), {order}, TMoney(), {}, false);
    TInvoiceForm *form = OpenForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Model()->OrdersTable()->RecordCount(), 1);
    EXPECT_EQ(form->Model()->ItemsTable()->RecordCount(), 1);
    EXPECT_EQ(form->Model()->Price(), TMoney::FromInt(3000));
    EXPECT_TRUE(form->PriceLabel()->text().remove(QChar(0xA0)).startsWith("3000"));
    SaveScreenshot(form->EditForm(), "invoice-form", temp.path());
    form->EditForm()->SetActiveTab(form->EditForm()->Tabs(1));
    SaveScreenshot(form->EditForm(), "invoice-form-items", temp.path());
    form->EditForm()->SetActiveTab(form->EditForm()->Tabs(0));
    // No invoice is numbered yet and the mask is empty: the user numbers it.
    TBind *number = form->EditForm()->Binds()->FindByField(Invoices()->Number());
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->AsVariant().ToText(), "");
    number->SetAsVariant(TVariant(QStringLiteral("С-1")));
    form->EditForm()->ApplyValues();
    const TID saved = form->EditForm()->RecordID();
    TTableReadLock lock(invoices);
    ASSERT_TRUE(invoices->Locate(saved));
    EXPECT_EQ(invoices->OrderIDs()->Value(), TIDs({order}));
    EXPECT_EQ(invoices->Price()->Value(), TMoney::FromInt(3000));
    EXPECT_EQ(invoices->Number()->Value(), "С-1");
    EXPECT_EQ(InvoiceItems()->ItemsOfInvoice(saved).size(), 1);
}
