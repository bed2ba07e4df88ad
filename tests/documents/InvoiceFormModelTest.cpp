// The working tables of the invoice dialog: the payer's uncovered orders,
// the lines of the orders corrected against earlier invoices, the shown
// lines (united or not) and their edits, dividing, loading and saving.
#include "InvoicesFixture.h"

#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "money/unInvoiceFormModel.h"
#include "orders/tables/unOrderLinesTables.h"

#include <gtest/gtest.h>

namespace
{

// The tests build orders, invoices and items in the database, let a model work on them and compare
// its tables as text. The client made in SetUp is the payer of the orders and invoices.
struct InvoiceFormModelTest : ::testing::Test
{
    InvoicesDataBase db;
    TID client;
    void SetUp() override { client = db.AddClient("Иванов"); }

    // A line of the order's accommodation: nights at a price.
    void AddNights(const TID &AOrder, double ANights, double APrice)
    {
        db.InTransaction([&] {
            return AddRecord(db.living, [&] {
                db.living->OrderID()->SetValue(AOrder);
                db.living->LivingKind()->SetValue(olkLocation);
                db.living->LocationID()->SetValue(db.room);
                db.living->Count()->SetValue(ANights);
                db.living->Price()->SetValue(TMoney::FromDouble(APrice));
            });
        });
    }
    // An earlier invoice of the order with one line as the order gives it.
    TID EarlierInvoice(const TID &AOrder, double ACount, double APrice, int AKind = iikMain)
    {
        // The invoice and its line are stored in two steps, because the line needs the invoice's
        // id.
        const TID invoice = db.AddInvoice({"Р-1", client, {}, -1, -1, {AOrder}});
        db.InTransaction([&] {
            return AddRecord(db.items, [&] {
                db.items->InvoiceID()->SetValue(invoice);
                // The line points to the order in its first order slot and carries the same id as
                // its key, tying it to that order when later lines are compared with earlier ones.
                db.items->Orders()[0]->SetValue(AOrder);
                db.items->Key()->SetValue(AOrder);
                InvoicesDataBase::SetItem(db.items, {"Номер", APrice, ACount, AKind});
            });
        });
        // The id is returned so that a test can name this invoice as the one being edited.
        return invoice;
    }
    static QStringList Lines(TCustomInvoiceItemsTable *ATable)
    {
        QStringList lines;
        TTableReadLock lock(ATable);
        // The ids are put into the table's own sort order, so the comparison does not depend on
        // the order in which lines were added.
        for (const TID &id : ATable->SortIDs(ATable->CollectAll())) {
            ATable->Locate(id);
            // A line reads name|count|price|kind, for example "Ужин|2|100|8". The count is display
            // text with a decimal comma, the price is written with a point.
            lines << QStringLiteral("%1|%2|%3|%4")
                         .arg(ATable->Name()->Value(), ATable->Count()->AsDisplayText(),
                              ATable->Price()->Value().ToString(), QString::number(ATable->Kind()->Value()));
        }
        return lines;
    }
};

} // namespace

TEST_F(InvoiceFormModelTest, OrdersCoveredByPaymentsAndEarlierInvoicesAreNotListed)
{
    // Of 10000, the payment covers 4000 and the earlier invoice 6000, which leaves nothing to
    // invoice.
    const TID order = db.AddOrder({{client}, 45721, 45724, osLiving, 10000, 4000});
    const TID earlier = EarlierInvoice(order, 1, 6000);
    // An uncovered order of another client, which must not turn up in this payer's list.
    const TID others = db.AddOrder({{db.AddClient("Петров")}, 45721, 45724, osLiving, 500});
    TInvoiceFormModel model(false);
    model.SetPayer(client);
    model.UpdateOrders();
    EXPECT_EQ(model.OrdersTable()->RecordCount(), 0);
    EXPECT_EQ(model.GetPrevInvoicesPrice(0, order), TMoney::FromInt(6000));

    // Editing that earlier invoice itself: its own lines do not count.
    model.SetEditedInvoice(earlier);
    model.UpdateOrders();
    // Without its own 6000 the order is again short of that sum, so it is listed.
    EXPECT_EQ(model.OrdersTable()->RecordCount(), 1);

    // The edited invoice is cleared first, so that its line counts again in the next step.
    model.SetEditedInvoice({});
    db.BeginTransaction(etpNormal);
    // The database holds a single item, so the first id is the earlier invoice's line. At 5000 it
    // leaves 10000 - 4000 - 5000 = 1000 uncovered.
    EditRecord(db.items, db.items->CollectAll().first(),
                  [&] { db.items->Price()->SetValue(TMoney::FromInt(5000)); });
    db.EndTransaction();
    // The list is rebuilt by this call, which the test repeats after each change of the data.
    model.UpdateOrders();
    ASSERT_EQ(model.OrdersTable()->RecordCount(), 1);
    TTableReadLock lock(model.OrdersTable());
    model.OrdersTable()->First();
    EXPECT_EQ(model.OrdersTable()->Orders()[0]->Value(), order);
    EXPECT_NE(model.OrdersTable()->Orders()[0]->Value(), others);
}

TEST_F(InvoiceFormModelTest, LinesCorrectedAgainstEarlierInvoices)
{
    // Runs one case with an order and a model of its own, so earlier calls do not mix in. With 5
    // nights against 3 at 1000, two remain; with 3 nights at 1200 against 1000, the difference is
    // 3600 - 3000 = 600 as one line.
    const auto lines = [&](double ANights, double APrice, double AEarlierNights, double AEarlierPrice,
                           int AEarlierKind = iikMain) {
        const TID order = db.AddOrder({{client}, 45721, 45726, osLiving});
        // Zero nights leave the order without any accommodation, so the earlier line finds nothing
        // to be set against.
        if (ANights > 0)
            AddNights(order, ANights, APrice);
        EarlierInvoice(order, AEarlierNights, AEarlierPrice, AEarlierKind);
        TInvoiceFormModel model(false);
        EXPECT_TRUE(model.AddOrder(0, order));
        // The lines are worked out here, after the order has been added to the model.
        model.UpdateItems();
        return Lines(model.ItemsTable());
    };
    // Invoiced before unchanged: nothing left.
    EXPECT_EQ(lines(3, 1000, 3, 1000), QStringList());
    // 3 nights then, 5 now at the same price: 2 nights.
    EXPECT_EQ(lines(5, 1000, 3, 1000), QStringList({"1|2|1000|2"}));
    // A new price: one line of the difference.
    EXPECT_EQ(lines(3, 1200, 3, 1000), QStringList({"1 (корректировка)|1|600|2"}));
    // An earlier prepayment without a counterpart comes back negative.
    EXPECT_EQ(lines(0, 0, 1, 3000, iikPrePayment), QStringList({"Номер|1|-3000|100"}));
}

TEST_F(InvoiceFormModelTest, UnitedLinesLockTheirCountAndGoTogether)
{
    TInvoiceFormModel model(false);
    model.AddCustomItem(iikService, "Ужин", TMoney::FromInt(100), -1, {});
    model.AddCustomItem(iikService, "Ужин", TMoney::FromInt(100), -1, {});
    model.AddCustomItem(iikService, "Завтрак", TMoney::FromInt(100), -1, {});
    EXPECT_EQ(model.ViewItemsTable()->RecordCount(), 3);
    // The two equal lines are shown as one with count 2, while the items table beneath keeps
    // three; the total remains 300.
    model.SetUnitedView(true);
    TInvoiceViewItemsFormTable *view = model.ViewItemsTable();
    ASSERT_EQ(Lines(view), QStringList({"Завтрак|1|100|8", "Ужин|2|100|8"}));
    EXPECT_EQ(model.Price(), TMoney::FromInt(300));
    {
        TTableReadLock lock(view);
        const TIDs ids = view->SortIDs(view->CollectAll());
        view->Locate(ids[1]);
        // The united count is a sum over two lines, so it cannot be edited, whereas a price can be
        // passed on to both. The line standing for a single item keeps its count editable.
        EXPECT_FALSE(view->CanEditCell(view->Count()));
        EXPECT_TRUE(view->CanEditCell(view->Price()));
        view->Locate(ids[0]);
        EXPECT_TRUE(view->CanEditCell(view->Count()));
    }
    // A new price of the united line reaches both lines beneath it.
    const TID united = [&] {
        // The lock ends with the lambda, before the record is edited below.
        TTableReadLock lock(view);
        return view->SortIDs(view->CollectAll())[1];
    }();
    EditRecord(view, united, [&] { view->Price()->SetValue(TMoney::FromInt(150)); });
    EXPECT_EQ(Lines(model.ItemsTable()), QStringList({"Завтрак|1|100|8", "Ужин|1|150|8", "Ужин|1|150|8"}));
    // Two lines at 150 and one at 100 make 400.
    EXPECT_EQ(model.Price(), TMoney::FromInt(400));
    // Deleting it deletes both.
    view->DeleteRecords({united});
    EXPECT_EQ(Lines(model.ItemsTable()), QStringList({"Завтрак|1|100|8"}));
    // The price is divided and the count stays: 100 / 3 gives 33.3333. Dividing the counts does
    // the reverse, 1 / 2 giving 0,5 at the same price.
    model.DividePrices(3);
    EXPECT_EQ(Lines(model.ItemsTable()), QStringList({"Завтрак|1|33.3333|8"}));
    model.DivideCounts(2);
    EXPECT_EQ(Lines(model.ItemsTable()), QStringList({"Завтрак|0,5|33.3333|8"}));
}

TEST_F(InvoiceFormModelTest, OldInvoiceWithoutLinesLoadsOneAndSavingWritesAndDeletes)
{
    // The invoice has a sum of 5000 but no items, so loading makes one line with a general name
    // for the whole sum.
    const TID invoice = db.AddInvoice({"5", client, {}, 5000});
    TInvoiceFormModel model(false);
    model.Load(invoice);
    EXPECT_EQ(Lines(model.ItemsTable()), QStringList({"(товары, работы, услуги)|1|5000|0"}));
    db.BeginTransaction(etpNormal);
    model.Save(invoice);
    db.EndTransaction();
    // The line made up on loading is now a stored item.
    EXPECT_EQ(db.items->ItemsOfInvoice(invoice).size(), 1);

    // A second model starts from what the first one saved, so its loaded line refers to an
    // existing item.
    TInvoiceFormModel again(false);
    again.Load(invoice);
    again.AddCustomItem(iikService, "Трансфер", TMoney::FromInt(700), -1, {});
    again.ItemsTable()->DeleteRecords({[&] {
        TTableReadLock lock(again.ItemsTable());
        for (const TID &id : again.ItemsTable()->CollectAll()) {
            again.ItemsTable()->Locate(id);
            // A line taken from the database has an existing item id; the one just added does not.
            // This picks the stored line for deletion.
            if (!again.ItemsTable()->ExistingItemID()->IsNull())
                return id;
        }
        return TID();
    }()});
    // The deletion is so far just remembered by the model; the item leaves the database with the
    // next Save.
    EXPECT_EQ(again.DeletedExistingItems().size(), 1);
    db.BeginTransaction(etpNormal);
    again.Save(invoice);
    db.EndTransaction();
    const TIDs stored = db.items->ItemsOfInvoice(invoice);
    ASSERT_EQ(stored.size(), 1);
    TTableReadLock lock(db.items);
    ASSERT_TRUE(db.items->Locate(stored.first()));
    EXPECT_EQ(db.items->Name()->Value(), "Трансфер");
}

// A save that fails leaves the dialog's lines as they were: the next save
// writes exactly what the dialog shows (the deleted line goes, the new one
// is stored once), and saving once more changes nothing.
TEST_F(InvoiceFormModelTest, ASaveAfterAFailedOneWritesWhatTheDialogShows)
{
    const TID invoice = db.AddInvoice({"6", client, {}, 5000});
    db.AddItem(invoice, {"Проживание", 5000});
    TInvoiceFormModel model(false);
    model.Load(invoice);
    // The dialog now holds an added line and, after the deletion below, a removed one, so Save has
    // both an insert and a delete to do.
    model.AddCustomItem(iikService, "Трансфер", TMoney::FromInt(700), -1, {});
    model.ItemsTable()->DeleteRecords({[&] {
        TTableReadLock lock(model.ItemsTable());
        for (const TID &id : model.ItemsTable()->CollectAll()) {
            model.ItemsTable()->Locate(id);
            if (model.ItemsTable()->Name()->Value() == "Проживание")
                return id;
        }
        return TID();
    }()});
    const QStringList shown = Lines(model.ItemsTable());
    ASSERT_EQ(shown, QStringList({"Трансфер|1|700|8"}));
    // The exception comes after Save has done its work, so the transaction is undone although the
    // model has already gone through its saving.
    EXPECT_THROW(RunAtomicTransaction(&db, etpNormal,
                                      [&] {
                                          model.Save(invoice);
                                          throw Exception(QStringLiteral("сбой записи"));
                                      }),
                 Exception);
    EXPECT_EQ(Lines(model.ItemsTable()), shown);
    // The database still has its one old item: neither the delete nor the insert was kept.
    EXPECT_EQ(db.items->ItemsOfInvoice(invoice).size(), 1);
    // The second pass finds the new line already stored and must not add it again.
    for (int save = 0; save < 2; ++save) {
        RunAtomicTransaction(&db, etpNormal, [&] { model.Save(invoice); });
        // The model is told of the success once the transaction has ended. The failed save above
        // never gets this call, which is why its lines still count as unsaved.
        model.Committed();
        const TIDs stored = db.items->ItemsOfInvoice(invoice);
        TMoney sum;
        QStringList names;
        {
            TTableReadLock lock(db.items);
            for (const TID &id : stored) {
                ASSERT_TRUE(db.items->Locate(id));
                names << db.items->Name()->Value();
                sum += db.items->Summ()->Value();
            }
        }
        EXPECT_EQ(names, QStringList({"Трансфер"})) << save;
        // The stored items must add up to the total the dialog shows, 700, in both passes.
        EXPECT_EQ(sum, model.Price()) << save;
    }
}
