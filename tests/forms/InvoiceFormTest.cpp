// The invoice dialog on its edit window: the payer settled before it opens
// (the agreement picker first, no picker for one candidate), the new
// invoice's number, orders, lines and totals, and the dialog's screenshot.
#include "../common/Screenshots.h"
#include "../orders/OrderFormFixture.h"
#include "../shell/ShellFixture.h"

#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "forms/binds/unBinds.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unInvoiceForm.h"
#include "forms/orders/unOrderInvoicesSubForm.h"
#include "forms/pickers/unGridForm.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "model/money/unAgreementsTable.h"
#include "model/money/unInvoicesTable.h"
#include "money/unInvoiceFormModel.h"
#include "orders/tables/unOrderLinesTables.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace
{

// Opens invoice dialogs through the same entry points as the program, with the pickers replaced by
// functions that note their captions in pickers and answer at once. The payer is chosen first, by
// agreement or among the candidates, then TInvoiceForm opens as the satellite of a TEditForm.
// These windows are modeless, so a test finds its form with OpenForm after the call returns, and
// TearDown has to close it. The pickers, hooks and openers are global: SetUp or a test fills them
// and TearDown clears them.
struct InvoiceFormFixture : ::testing::Test {
    GlobalFixture global;
    // Marks tables are made with their owners: the class goes first.
    struct MarksFirst {
        MarksFirst() { RegisterMarksTableClass(); }
    } marksFirst;
    OrderFormDataBase db;
    TestFolder temp;
    QStringList pickers;

    void SetUp() override
    {
        TIntegerDynArray modules = OrderFormDataBase::DefaultModules();
        modules << ModuleAgreements << 32;
        db.Make({&InvoiceItemsTable, &AgreementsTable, &PartnersTable}, modules);
        RegisterInvoiceForms();
        // Stands in for the payer picker and takes the first client. value(0) gives an empty id
        // for an empty list, where an index would be out of range.
        SetPayerPicker([this](const TIDs &, const TIDs &AClients, TID &, TID &AClient) {
            pickers << "payer";
            AClient = AClients.value(0);
            return true;
        });
        SetSelectRecordFormExecute([this](const QString &ACaption, TTlmTable *, TID &AID, int) {
            pickers << ACaption;
            AID = agreementToPick;
            // An empty agreementToPick acts as a cancelled picker. A test that wants an agreement
            // sets the id before it opens the form.
            return !AID.isEmpty();
        });
    }
    void TearDown() override
    {
        // The windows must go while db still exists, since their models use its tables. Only edit
        // windows that carry an invoice form are closed.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TEditForm *>(widget))
                if (qobject_cast<TInvoiceForm *>(form->SatelliteForm()))
                    form->ForceClose();
        // processEvents does not by itself guarantee delivery of deferred deletes, so they are
        // sent explicitly. Handling one round may post new events, hence the repeats.
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The functions set in SetUp capture the fixture, so none may stay behind once it is gone.
        SetPayerPicker({});
        SetSelectRecordFormExecute({});
        SetInvoiceFormExecutors({}, {});
        OrderInvoiceHooks() = {};
        GridLinkOpeners().OpenRecord = {};
        // Undoes the registration made by marksFirst, so tables of later tests are not made with
        // marks.
        TTlmCustomTable::SetMarksTableClass(nullptr);
    }
    TID AddMark(TTlmTable *AOwner, const QString &AName, qint32 AColor)
    {
        TMarksTable *marks = MarksTableOf(AOwner);
        EXPECT_NE(marks, nullptr);
        // ASSERT_NE cannot be used in a function that returns a value, so a missing marks table is
        // reported above and an empty id is returned.
        if (!marks)
            return {};
        return db.AddIn(marks, [&] {
            marks->NameField()->SetValue(AName);
            marks->Kind()->SetValue(TMarksTable::mkManual);
            marks->Color()->SetValue(AColor);
        });
    }
    // Looks at the top-level edit windows and returns the first whose satellite is an invoice
    // form, or null when none is open. Callers must check for null before using it.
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
    // Two clients exist, so a choice among them would be possible, yet pickers holds just the
    // agreement caption: the agreement's partner settles the payer and the payer picker is not
    // called.
    db.AddClient("Иванов");
    db.AddClient("Петров");
    TAddFormParams params(InvoicesTable);
    // The call returns while the window is still open, so false does not mean that the user
    // refused.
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
    // The order's price agrees with its living line: 2 at 1500 makes 3000. The form is expected to
    // show that same sum as the invoice total.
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
    // The payer is given as an initial value.
    params.AddInitialValue(invoices->ClientID(), TVariant(guest));
    OrderInvoiceHooks().AddInvoice(params, invoices->OrderIDs(), {order}, TMoney(), {}, false);
    TInvoiceForm *form = OpenForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Model()->OrdersTable()->RecordCount(), 1);
    EXPECT_EQ(form->Model()->ItemsTable()->RecordCount(), 1);
    EXPECT_EQ(form->Model()->Price(), TMoney::FromInt(3000));
    // The label groups digits with a no-break space (0xA0), which is removed before the text is
    // compared.
    EXPECT_TRUE(form->PriceLabel()->text().remove(QChar(0xA0)).startsWith("3000"));
    SaveScreenshot(form->EditForm(), "invoice-form", temp.path());
    // The tab is switched for the second screenshot and back again before the number is edited.
    form->EditForm()->SetActiveTab(form->EditForm()->Tabs(1));
    SaveScreenshot(form->EditForm(), "invoice-form-items", temp.path());
    form->EditForm()->SetActiveTab(form->EditForm()->Tabs(0));
    // No invoice is numbered yet and the mask is empty: the first is 1, and
    // the user may number it otherwise.
    TBind *number = form->EditForm()->Binds()->FindByField(Invoices()->Number());
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->AsVariant().ToText(), "1");
    number->SetAsVariant(TVariant(QStringLiteral("С-1")));
    form->EditForm()->ApplyValues();
    // The id is read after ApplyValues, which saves the invoice; the checks below find the stored
    // record by it.
    const TID saved = form->EditForm()->RecordID();
    // Locate moves the table's current record and the fields read from it, so the lock is held
    // through the checks that follow.
    TTableReadLock lock(invoices);
    ASSERT_TRUE(invoices->Locate(saved));
    EXPECT_EQ(invoices->OrderIDs()->Value(), TIDs({order}));
    EXPECT_EQ(invoices->Price()->Value(), TMoney::FromInt(3000));
    EXPECT_EQ(invoices->Number()->Value(), "С-1");
    EXPECT_EQ(InvoiceItems()->ItemsOfInvoice(saved).size(), 1);
}

// Several candidates: the picker lists partners, then clients, each with the
// marks of its own table, coloured by them.
TEST_F(InvoiceFormFixture, PayerPickerCarriesEachPersonsMarksScreenshot)
{
    SetPayerPicker({});
    auto *partners = PartnersTable;
    const TID partner = db.AddIn(partners, [&] { partners->NameField()->SetValue("ООО Партнер"); });
    const TID vip = AddMark(db.clients, "VIP", 0x0000C0);
    const TID plain = db.AddClient("Петров Пётр");
    const TID marked = db.AddClient("Иванов Иван");
    db.InTransaction(
        [&] { EditRecord(db.clients, marked, [&] { db.clients->Marks()->SetValue({vip}); }); });
    QStringList names;
    TIDs clientMarks;
    qint32 markedColour = -1, plainColour = -1;
    // Acts as the user in front of the picker: reads the rows with their marks and colours,
    // chooses the marked client and takes a picture. It captures locals of the test, which is fine
    // because SelectPayer calls it before they go.
    SetSelectRecordFormExecute([&](const QString &ACaption, TTlmTable *ATable, TID &AID, int) {
        pickers << ACaption;
        TTlmField *marks = ATable->FieldByName("ClientMarks");
        EXPECT_NE(marks, nullptr);
        EXPECT_NE(ATable->FieldByName("PartnerMarks"), nullptr);
        // The walk below needs this field, so without it the picker reports a cancel instead of
        // using a null pointer.
        if (!marks)
            return false;
        EXPECT_TRUE(marks->Options().Contains(foHideByDefault));
        EXPECT_TRUE(marks->Options().Contains(foFilter));
        {
            // The inner braces release the lock before the grid form is built on the same table.
            TTableReadLock lock(ATable);
            ATable->ForEachRead(
                [&] {
                    names << ATable->CurrentDisplayName();
                    TTlmTableColoringAttribs attribs;
                    ATable->CurrentColoringAttribs(ATable->FieldByName("Name"), attribs);
                    // Rows are matched by their ClientID value, while the answer in AID is the
                    // row's own id in the picker's table. SelectPayer turns that row back into a
                    // client, as the check of chosenClient shows.
                    if (ATable->FieldByName("ClientID")->AsVariant().ToText() == marked) {
                        clientMarks = static_cast<TTlmRefsField *>(marks)->Value();
                        markedColour = attribs.FontColor;
                        AID = ATable->Cur();
                    } else if (ATable->FieldByName("ClientID")->AsVariant().ToText() == plain) {
                        plainColour = attribs.FontColor;
                    }
                },
                feoNoSetWaitCursor);
        }
        TGridFormData data = TGridFormData::CreateForSelectForm(false);
        TGridForm form;
        form.Initialize(ACaption, ATable, false, false, data);
        SaveScreenshot(&form, "invoice-payer-picker", temp.path());
        return true;
    });
    TID chosenPartner, chosenClient;
    ASSERT_TRUE(SelectPayer({partner}, {plain, marked}, chosenPartner, chosenClient));
    EXPECT_EQ(pickers, QStringList({"Выберите плательщика"}));
    // Clients keep the order in which they were passed, so Петров stands before Иванов; they are
    // not sorted by name.
    EXPECT_EQ(names, QStringList({"ООО Партнер", "Петров Пётр", "Иванов Иван"}));
    EXPECT_EQ(clientMarks, TIDs({vip}));
    EXPECT_EQ(markedColour, 0x0000C0);
    // A client without marks gets no font colour of its own, which reads as -1.
    EXPECT_EQ(plainColour, -1);
    EXPECT_EQ(chosenClient, marked);
    // One payer is returned at a time: the choice of a client leaves the partner id empty.
    EXPECT_TRUE(chosenPartner.isEmpty());
}

// With marks to set by hand the main tab shows them as a check list beside
// the notes; a double click on an order row opens that order.
TEST_F(InvoiceFormFixture, MarksCheckListAndAnOrderOpensByDoubleClick)
{
    // The mark is added before the form opens, since the check list is there for marks that can be
    // set by hand.
    AddMark(Invoices(), "Срочно", 0x0000FF);
    const TID room = db.AddRoom("101");
    const TID guest = db.AddClient("Иванов Иван");
    const TID order = db.AddOrder({{room}});
    db.InTransaction([&] {
        EditRecord(db.orders, order, [&] {
            db.orders->Clients()->SetValue({guest});
            db.orders->Price()->SetValue(TMoney::FromInt(3000));
        });
    });
    QList<QPair<TTlmFieldHostTable *, TID>> opened;
    // Notes the request instead of opening an order window, so the test sees which table and id
    // were asked for.
    GridLinkOpeners().OpenRecord = [&](TTlmFieldHostTable *ATable, const TID &AID) {
        opened.append({ATable, AID});
    };
    auto *invoices = static_cast<TBookingInvoicesTable *>(InvoicesTable);
    TAddFormParams params(invoices);
    params.AddInitialValue(invoices->ClientID(), TVariant(guest));
    OrderInvoiceHooks().AddInvoice(params, invoices->OrderIDs(), {order}, TMoney(), {}, false);
    TInvoiceForm *form = OpenForm();
    ASSERT_NE(form, nullptr);
    EXPECT_NE(form->EditForm()->Binds()->FindByField(Invoices()->Marks()), nullptr);
    EXPECT_NE(form->EditForm()->Binds()->FindByField(Invoices()->Notes()), nullptr);
    {
        TTableReadLock lock(form->Model()->OrdersTable());
        form->Model()->OrdersTable()->First();
    }
    form->OrdersGridCellDblClick();
    ASSERT_EQ(opened.size(), 1);
    // The opener gets the database's orders table, not the form model's own list of orders.
    EXPECT_EQ(opened[0].first, db.orders);
    EXPECT_EQ(opened[0].second, order);
}
