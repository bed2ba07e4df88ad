// The resource-use order dialog's rules: the length and the main line's
// count per hour, day and month, overlapping intervals, lines that may not
// go, and saving as one piece — a charge moved between accommodation orders
// once, payments and service lines written once however often the dialog is
// saved, and a failure at any write step changing nothing.
#include "../BookingFixture.h"
#include "../MessageBoxRecorder.h"

#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unClientBalanceSummary.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "orders/resources/unResourceOrderModel.h"
#include "orders/tables/unOrderLinesTables.h"

#include <gtest/gtest.h>

using namespace ResourceOrder;

namespace
{

// The booking tables and the cash box.
class RomDataBase : public ModelDataBase
{
public:
    // These pointers are filled in at the end of the constructor and are not deleted by this
    // class's destructor.
    TOrdersTable *orders = nullptr;
    TServicesTable *services = nullptr;
    TResourcesTable *resources = nullptr;
    TResourceExecutionsTable *executions = nullptr;
    TResourceServicesTable *lines = nullptr;
    TCashboxTable *cashbox = nullptr;

    RomDataBase()
    {
        // The clock belongs to a shared singleton, so replacing it affects everything in the
        // process until the destructor puts the machine's clock back. The fixed clock keeps dates
        // based on BookingToday stable.
        TDateTimeObject::Instance().SetMachineClock(&BookingClock);
        BookingDataBase::RegisterTables();
        RegisterCashboxTables();
        RegisterBookingTables();
        InstallOrderPricingProcs();
        // Make receives the addresses of the table variables, so the typed pointers below can be
        // taken from them only after this call.
        Make({&GeneralValuesTable, &GenTable, &PricesTable, &OrdersTable, &OrderLivingTable,
              &ServicesTable, &DepotInstsTable, &OrderServicesTable, &ResourceTypesTable,
              &ResourcesTable, &ResourceExecutionTable, &ResourceServicesTable, &CashboxTable},
             {ModuleResources, ModuleDepot, ModuleServices, 16, 16384, 32768, 16777216, 47});
        // The orders' calculations read the lines of this database.
        SetActiveDataBase(this);
        orders = Orders();
        services = static_cast<TServicesTable *>(ServicesTable);
        resources = static_cast<TResourcesTable *>(ResourcesTable);
        executions = static_cast<TResourceExecutionsTable *>(ResourceExecutionTable);
        lines = static_cast<TResourceServicesTable *>(ResourceServicesTable);
        cashbox = static_cast<TCashboxTable *>(CashboxTable);
    }
    ~RomDataBase() override
    {
        // The active database is a global setting. Clearing it keeps later code from reaching this
        // object once it is destroyed.
        SetActiveDataBase(nullptr);
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }

    // The record is added in a transaction of its own, which ends before the id is returned. Test
    // data made this way is therefore in place before a later save begins, and is not undone when
    // that save fails.
    template <class F> TID AddIn(TTlmTable *ATable, F &&ASet)
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(ATable, ASet);
        EndTransaction();
        return id;
    }
    // An order of one line of its price.
    TID AddOrder(double APrice)
    {
        // The order is added first because its line needs the id. The same price goes on both, and
        // the line's count is 1, so a total taken from the lines agrees with the order's own
        // field.
        const TID order =
            AddIn(orders, [&] { orders->Price()->SetValue(TMoney::FromDouble(APrice)); });
        AddIn(OrderLiving(), [&] {
            OrderLiving()->OrderID()->SetValue(order);
            OrderLiving()->Count()->SetValue(1.0);
            OrderLiving()->Price()->SetValue(TMoney::FromDouble(APrice));
        });
        return order;
    }
    TMoney OrderPrice(const TID &AOrder)
    {
        // Locate changes the table's current record, so the move and the read that depends on it
        // stay under one lock.
        TTableReadLock lock(orders);
        orders->Locate(AOrder);
        return MoneyOrZero(orders->Price());
    }
};

// Raises at the next data change of a table while armed.
class RomFailOnChange
{
public:
    // Arming lasts for one failure: the listener clears the flag itself when it raises.
    bool Armed = false;
    explicit RomFailOnChange(TTlmTable *ATable) : FTable(ATable)
    {
        FListener = TItfNotifyEvent::Make(this, 1, [this](TItfObject *, NativeInt ANotify,
                                                          NativeInt AChanges, NativeInt) {
            // Only notifications that carry a change of data or of the record count can trigger
            // the failure. Other notifications from the table pass through even while armed.
            constexpr int data = etcRecordCount | etcCurrentRecordData | etcData;
            if (Armed && ANotify == TlmTableNotifyChanges && (AChanges & data)) {
                // The flag is cleared before the throw, so that changes announced while the
                // transaction is being undone do not raise a second exception.
                Armed = false;
                throw Exception(QStringLiteral("сбой записи"));
            }
        });
        FTable->RegisterListener(FListener);
    }
    // The listener's callback captures this object, so it has to leave the table before the object
    // goes away. The table must outlive this object in turn.
    ~RomFailOnChange() { FTable->UnregisterListener(FListener); }

private:
    TTlmTable *FTable;
    TItfNotifyEvent FListener;
};

struct ResourceOrderFixture : ::testing::Test {
    // The database is declared before the model, so it is destroyed after it. The model is built
    // on this database's tables and must not outlive them.
    RomDataBase db;
    TID sauna;
    std::unique_ptr<TItemOrderModel> model;
    // An empty id makes Save append a record; otherwise Save edits the record with this id.
    // Clearing it is how a test starts a new order.
    TID record;

    void SetUp() override
    {
        sauna = db.AddIn(db.resources, [&] { db.resources->NameField()->SetValue("Сауна"); });
        model = std::make_unique<TItemOrderModel>(db.resources, db.executions, db.lines);
    }
    // This only fills in the model's fields, with times as text in the form a user types them.
    // Counts and prices are not recalculated here; the tests call NewRecord afterwards where they
    // need those.
    void Interval(TDateTime AFrom, const QString &ATimeFrom, TDateTime ATo, const QString &ATimeTo)
    {
        model->DateFrom = AFrom;
        model->TimeFrom = ATimeFrom;
        model->DateTo = ATo;
        model->TimeTo = ATimeTo;
    }
    // What the record window does on OK: the record and the lines in one
    // atomic transaction, then the commit.
    void Save()
    {
        RunAtomicTransaction(&db, etpNormal, [&] {
            TTableUpdateLock lock(db.executions, false);
            if (record.isEmpty())
                db.executions->Append();
            else {
                // A missing record raises an exception here; without that, the edit could land on
                // whichever record happens to be current.
                db.executions->Locate(record, etloRaiseException);
                db.executions->Edit();
            }
            // The model's values go into the record between Append or Edit and Post. AfterApply
            // needs the id of the posted record, so it has to follow Post, and it stays inside the
            // transaction so that its writes are undone together with the record.
            model->ApplyValues({}, {});
            db.executions->Post();
            const TID id = db.executions->Cur();
            model->AfterApply(id);
            record = id;
        });
        // An exception above skips this call. The model then still holds its pending payments and
        // its previous attachment, which is what allows the same model to be saved again.
        model->Committed();
    }
    int LinesOf(const TID &AOrder)
    {
        int n = 0;
        TTableReadLock lock(db.lines);
        db.lines->ForEachRead([&] { n += db.lines->Order()->Value() == AOrder ? 1 : 0; },
                              feoNoSetWaitCursor);
        return n;
    }
    // The counts are returned as a list, so a comparison with one number also fails when the main
    // line is missing or has been added twice.
    QList<double> MainLine()
    {
        TTableReadLock lock(model->Calc());
        QList<double> counts;
        model->Calc()->ForEachRead(
            [&] {
                if (model->Calc()->Mode()->Value() == rlmMain)
                    counts << model->Calc()->Count()->Value();
            },
            feoNoSetWaitCursor);
        return counts;
    }
};

} // namespace

TEST_F(ResourceOrderFixture, LengthsAndCountsOfTheMainLine)
{
    // 25 hours start per day with 2; 23 hours stay per hour with 23.
    Interval(BookingToday + 1, "10:00", BookingToday + 2, "11:00");
    model->Item = sauna;
    // NewRecord picks the price mode and the main line's count from the item and the interval, so
    // both are set before it. An interval of 25 hours takes the day mode and, with its second day
    // started, a count of 2.
    model->NewRecord();
    EXPECT_EQ(model->PriceMode, rpmDay);
    EXPECT_EQ(MainLine(), QList<double>{2});

    auto other = std::make_unique<TItemOrderModel>(db.resources, db.executions, db.lines);
    // Interval and MainLine work on the fixture's model, so the new one is swapped into that
    // place. The first model stays alive in the local variable until the test ends.
    std::swap(model, other);
    Interval(BookingToday + 1, "10:00", BookingToday + 2, "09:00");
    model->Item = sauna;
    model->NewRecord();
    EXPECT_EQ(model->PriceMode, rpmHour);
    EXPECT_EQ(MainLine(), QList<double>{23});
    EXPECT_TRUE(model->Caption().startsWith("Заказ, продолжительность "));

    // Months step from the date each step reached: 31 January, 28 February,
    // 28 March, 28 April (2023 is no leap year).
    const TDateTime jan31 = EncodeDate(2023, 1, 31);
    // The first step from 31 January reaches 28 February, still short of 1 March, so a second is
    // needed. For 30 March the second step reaches only 28 March, which takes a third. Equal dates
    // still count as one month.
    EXPECT_EQ(MonthSteps(jan31, EncodeDate(2023, 3, 1)), 2);
    EXPECT_EQ(MonthSteps(jan31, EncodeDate(2023, 3, 30)), 3);
    EXPECT_EQ(MonthSteps(jan31, jan31), 1);

    double hours = 0;
    QString text;
    // A length of zero and a malformed time are both reported by a false result, not by an
    // exception.
    EXPECT_FALSE(GetLength(BookingToday, "12:00", BookingToday, "12:00", hours, text));
    EXPECT_FALSE(GetLength(BookingToday, "2x:00", BookingToday, "13:00", hours, text));
    // With the end before the start, the caption shows question marks and does not raise, so it
    // can be asked for while the fields are still being filled in.
    Interval(BookingToday, "12:00", BookingToday, "11:00");
    EXPECT_EQ(model->Caption(), "Заказ, продолжительность ???");
}

TEST_F(ResourceOrderFixture, TouchingIntervalsDoNotOverlapAndOtherItemsNever)
{
    // An interval's end is not part of it: one that ends at 12 leaves 12 free for the next. In the
    // second check the end at 12.5 reaches half an hour into the other interval.
    EXPECT_FALSE(IntervalsOverlap(10, 12, 12, 14));
    EXPECT_TRUE(IntervalsOverlap(10, 12.5, 12, 14));
    const TID pool = db.AddIn(db.resources, [&] { db.resources->NameField()->SetValue("Бассейн"); });
    auto addExecution = [&](const TID &AItem, double AFrom, double ATo) {
        db.AddIn(db.executions, [&] {
            db.executions->Resource()->SetValue(AItem);
            db.executions->DateFrom()->SetValue(BookingToday + 1);
            // The hours arrive as plain numbers and are stored as fractions of a day, so 12
            // becomes 0.5.
            db.executions->TimeFrom()->SetValue(AFrom / 24);
            db.executions->DateTo()->SetValue(BookingToday + 1);
            db.executions->TimeTo()->SetValue(ATo / 24);
        });
    };
    addExecution(sauna, 10, 12);
    // The pool is booked for exactly the hours that the sauna order asks for below. If other items
    // were taken into account, the first check would ask a question.
    addExecution(pool, 12, 14);
    model->Item = sauna;
    Interval(BookingToday + 1, "12:00", BookingToday + 1, "14:00");
    model->NewRecord();
    QStringList asked;
    // The callback records each question and answers no. An empty list therefore proves that
    // nothing was asked, and a refusal is what turns the overlap into EAbort.
    const TItemOrderQuestions questions{[&](const QString &AText) {
        asked << AText;
        return false;
    }};
    EXPECT_NO_THROW(model->CheckValues({}, questions));
    EXPECT_TRUE(asked.isEmpty());
    Interval(BookingToday + 1, "11:00", BookingToday + 1, "14:00");
    EXPECT_THROW(model->CheckValues({}, questions), EAbort);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("Интервал у этого заказа пересекается"));

    Interval(BookingToday + 1, "14:00", BookingToday + 1, "13:00");
    EXPECT_THROW(model->CheckValues({}, questions), Exception);
    // This interval is valid and clear of the sauna's booking at 10 to 12, so the only thing left
    // to object to is the missing accommodation order.
    Interval(BookingToday + 1, "15:00", BookingToday + 1, "16:00");
    model->ChargeToOrder = true;
    try {
        model->CheckValues({}, questions);
        FAIL();
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), "Нужно выбрать заказ проживания");
    }
}

TEST_F(ResourceOrderFixture, TheMainLineCannotBeDeletedAServiceLineCan)
{
    const TID towel = db.AddIn(db.services, [&] { db.services->NameField()->SetValue("Полотенце"); });
    model->Item = sauna;
    Interval(BookingToday + 1, "10:00", BookingToday + 1, "12:00");
    model->NewRecord();
    // This adds a second line beside the main one that NewRecord made. With just these two, the
    // loop below can treat any line that is not the main one as the service.
    model->AddServices({towel});
    TID main, service;
    {
        TTableReadLock lock(model->Calc());
        model->Calc()->ForEachRead(
            [&] {
                (model->Calc()->Mode()->Value() == rlmMain ? main : service) = model->Calc()->Cur();
            },
            feoNoSetWaitCursor);
    }
    // The refusal is a false result with no exception, and the count after it confirms that both
    // lines are still there.
    EXPECT_FALSE(model->DeleteLine(main));
    EXPECT_EQ(model->Calc()->RecordCount(), 2);
    {
        TTableReadLock lock(model->Calc());
        // CanEditCell takes a field and no line, so it judges the line that is current; each group
        // of checks has to locate its line first.
        model->Calc()->Locate(main);
        EXPECT_FALSE(model->CanEditCell(model->Calc()->Count(), true));
        EXPECT_FALSE(model->CanEditCell(model->Calc()->Price(), false));
        model->Calc()->Locate(service);
        EXPECT_TRUE(model->CanEditCell(model->Calc()->Count(), false));
        EXPECT_FALSE(model->CanEditCell(model->Calc()->Name(), true));
    }
    EXPECT_TRUE(model->DeleteLine(service));
    EXPECT_EQ(model->Calc()->RecordCount(), 1);
}

TEST_F(ResourceOrderFixture, AChargeMovesOnceAndPaymentsAndLinesAreWrittenOnce)
{
    const TID first = db.AddOrder(5000), second = db.AddOrder(7000);
    const TID towel = db.AddIn(db.services, [&] { db.services->NameField()->SetValue("Полотенце"); });
    model->Item = sauna;
    Interval(BookingToday + 1, "10:00", BookingToday + 1, "12:00");
    model->NewRecord();
    model->AddServices({towel});
    // The towel at 1,000: the whole order costs 1,000.
    {
        // Only the service line gets a price. The total of 1,000 below shows that the main line
        // adds nothing, as no tariff was entered for the sauna.
        TTableUpdateLock lock(model->Calc(), false);
        for (model->Calc()->First(); !model->Calc()->Eof(); model->Calc()->Next())
            if (model->Calc()->Mode()->Value() == rlmService) {
                model->Calc()->Edit();
                model->Calc()->Price()->SetValue(TMoney::FromInt(1000));
                model->Calc()->Post();
            }
    }
    // The lines were edited directly in the table, so the model has to be told to add them up
    // again before its price is read or a payment is made from it.
    model->UpdatePrice();
    ASSERT_EQ(model->Price, TMoney::FromInt(1000));

    // Saved from the payment command, then with OK: one line, one payment.
    TMoneyTransaction payment = model->NewPayment(cmCash);
    model->AddPayment(payment);
    // The first save writes the payment and, once committed, empties the pending list. The second
    // edits the same record and finds no payment left to write, so the cash box still holds one.
    Save();
    Save();
    EXPECT_EQ(LinesOf(record), 1);
    EXPECT_EQ(db.cashbox->RecordCount(), 1);
    EXPECT_TRUE(model->MoneyTransactions.isEmpty());
    EXPECT_EQ(model->PriceReceivedPrev, TMoney::FromInt(1000));

    // Charged to the first order, then to the second: 1,000 moves once.
    model->ChargeToOrder = true;
    model->AttachToOrder = first;
    // The order's own 5,000 plus the 1,000 charged to it gives 6,000.
    Save();
    EXPECT_EQ(db.OrderPrice(first), TMoney::FromInt(6000));
    model->AttachToOrder = second;
    // Changing the target undoes the old charge as well as making the new one: the first order
    // returns to 5,000 and the second rises from 7,000 to 8,000.
    Save();
    EXPECT_EQ(db.OrderPrice(first), TMoney::FromInt(5000));
    EXPECT_EQ(db.OrderPrice(second), TMoney::FromInt(8000));
    // With the same order still attached, a further save must add nothing. Charging again without
    // allowing for the earlier charge would give 9,000.
    Save();
    EXPECT_EQ(db.OrderPrice(first), TMoney::FromInt(5000));
    EXPECT_EQ(db.OrderPrice(second), TMoney::FromInt(8000));
}

// A resource order paid from a client's personal account lowers the
// account by exactly the sum its records received.
TEST_F(ResourceOrderFixture, APaymentFromTheBalanceLowersItByTheSumPaid)
{
    const TID client = GenerateUniqueID();
    // A cash box record that names the client and no order puts 3,000 on the account, which the
    // payment then draws on.
    db.AddIn(db.cashbox, [&] {
        db.cashbox->Client()->SetValue(client);
        db.cashbox->Money()->SetValue(TMoney::FromInt(3000));
    });
    model->Item = sauna;
    Interval(BookingToday + 1, "10:00", BookingToday + 1, "12:00");
    model->NewRecord();
    TMoneyTransaction payment = model->NewPayment(cmClientBalance);
    payment.CashMode = cmClientBalance;
    payment.BalanceClient = client;
    // The sum is set by hand, because the sauna has no price here and so the order gives no amount
    // to take over.
    payment.Money = TMoney::FromInt(1200);
    model->AddPayment(payment);
    Save();
    TMoney paid;
    {
        TTableReadLock lock(db.cashbox);
        db.cashbox->ForEachRead(
            [&] {
                // All records of this order are summed, so the check does not depend on how many
                // records the payment is split into.
                if (db.cashbox->ResourceExecutionID()->Value() == record)
                    paid += db.cashbox->Money()->Value();
            },
            feoNoSetWaitCursor);
    }
    EXPECT_EQ(paid, TMoney::FromInt(1200));
    // The balance is compared with what the records actually received: 3,000 less 1,200 leaves
    // 1,800.
    EXPECT_EQ(ClientBalanceSummary(db.cashbox, client, {}).Final, TMoney::FromInt(3000) - paid);
}

TEST_F(ResourceOrderFixture, AFailureAtEachWriteStepChangesNothingAndTheNextSaveWritesOnce)
{
    const TID first = db.AddOrder(5000);
    const TID towel = db.AddIn(db.services, [&] { db.services->NameField()->SetValue("Полотенце"); });
    enum Step { Record, Lines, Payments, Charge };
    for (Step step : {Record, Lines, Payments, Charge}) {
        SCOPED_TRACE(int(step));
        // Each step starts with a new model and an empty record id, so nothing pending carries
        // over. The database and the first order stay, and the order's price grows with each pass,
        // which is why the checks compare with values taken just before the save.
        model = std::make_unique<TItemOrderModel>(db.resources, db.executions, db.lines);
        record.clear();
        model->Item = sauna;
        Interval(BookingToday + 1, "10:00", BookingToday + 1, "12:00");
        model->NewRecord();
        model->AddServices({towel});
        {
            TTableUpdateLock lock(model->Calc(), false);
            for (model->Calc()->First(); !model->Calc()->Eof(); model->Calc()->Next()) {
                model->Calc()->Edit();
                // Every line gets 500, the main one too, so the total covers both kinds of line.
                model->Calc()->Price()->SetValue(TMoney::FromInt(500));
                model->Calc()->Post();
            }
        }
        model->UpdatePrice();
        model->ChargeToOrder = true;
        model->AttachToOrder = first;
        model->AddPayment(model->NewPayment(cmCash));
        const int executions = db.executions->RecordCount(), lines = db.lines->RecordCount(),
                  cashbox = db.cashbox->RecordCount();
        const TMoney price = db.OrderPrice(first);

        // All four tables are watched in every pass but only one watcher is armed, so the failure
        // comes from the step under test. The watchers leave their tables at the end of the pass.
        RomFailOnChange recordFail(db.executions), linesFail(db.lines), cashboxFail(db.cashbox),
            ordersFail(db.orders);
        recordFail.Armed = step == Record;
        linesFail.Armed = step == Lines;
        cashboxFail.Armed = step == Payments;
        ordersFail.Armed = step == Charge;
        EXPECT_THROW(Save(), Exception);
        // Should the failure come after Save has stored the new id, that id would name a record
        // that was rolled back. Clearing it makes the retry append.
        record.clear();
        EXPECT_EQ(db.executions->RecordCount(), executions);
        EXPECT_EQ(db.lines->RecordCount(), lines);
        EXPECT_EQ(db.cashbox->RecordCount(), cashbox);
        EXPECT_EQ(db.OrderPrice(first), price);
        // The model has to be as unchanged as the tables: the payment is still pending and no
        // order is noted as charged, so the retry does the full work.
        EXPECT_EQ(model->MoneyTransactions.size(), 1);
        EXPECT_TRUE(model->WasAttachedToOrder.isEmpty());

        // A watcher disarms itself when it fires; clearing all the flags makes sure that the retry
        // meets no failure, whichever step was tested.
        recordFail.Armed = linesFail.Armed = cashboxFail.Armed = ordersFail.Armed = false;
        Save();
        EXPECT_EQ(db.executions->RecordCount(), executions + 1);
        EXPECT_EQ(LinesOf(record), 1);
        EXPECT_EQ(db.cashbox->RecordCount(), cashbox + 1);
        // The expected price is built on the one read before the failed attempt, so a charge left
        // over from that attempt would show up as a double one.
        EXPECT_EQ(db.OrderPrice(first), price + model->Price);
        EXPECT_TRUE(model->MoneyTransactions.isEmpty());
    }
}

TEST_F(ResourceOrderFixture, ANewInvoiceOffersThePayingClientAndAPrepaymentNamesTheInterval)
{
    // NewRecord is not called here: the defaults are built from the interval, the client and the
    // charge flag alone, with the item's name passed in.
    Interval(BookingToday + 1, "10:00", BookingToday + 2, "09:30");
    model->Client = QStringLiteral("C1");
    TItemOrderModel::TInvoiceDefaults d = model->InvoiceDefaults(true, QStringLiteral("Сауна"));
    EXPECT_EQ(d.Clients, TIDs{QStringLiteral("C1")});
    // The text joins the item's name with both ends of the interval. BookingToday is 1 January
    // 2024, so the next day appears as 02.01.2024, followed by the time as it was entered.
    EXPECT_EQ(d.PrePriceItem, "Предоплата за Сауна с 02.01.2024 10:00 по 03.01.2024 09:30");
    // An ordinary invoice has no item text; charged to an accommodation
    // order the payer is not this dialog's client.
    EXPECT_TRUE(model->InvoiceDefaults(false, QStringLiteral("Сауна")).PrePriceItem.isEmpty());
    model->ChargeToOrder = true;
    EXPECT_TRUE(model->InvoiceDefaults(false, QStringLiteral("Сауна")).Clients.isEmpty());
}
