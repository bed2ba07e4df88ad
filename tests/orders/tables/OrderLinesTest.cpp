// The accommodation lines of orders and their sums, the totals of the line
// base, and the registration of the order tables, events and modules.
#include "../BookingFixture.h"
#include "../BusinessFixture.h"

#include "engine/services/unTriggerEvents.h"
#include "engine/tables/unTemplates.h"
#include "model/settings/unModuleDescriptors.h"

#include <gtest/gtest.h>

namespace
{

// Builds orders with accommodation and service lines in a test database and compares the sums of
// the line tables with amounts worked out by hand, then checks the registered tables, events,
// modules and template groups against fixed lists. The fixture supplies two orders, and Add turns
// a compact Line into a posted record. Sums come back as nullable amounts and are compared as
// TVariants, so a missing sum and a sum of zero are different results. The tests outside the
// fixture bring their own database, or none where only registered descriptors are looked at.
TMoney OrdLTRub(double AValue)
{
    return TMoney::FromDouble(AValue);
}

class OrderLinesTest : public ::testing::Test
{
protected:
    // The members initialise in the order they are declared. db has to stay first, since living is
    // read from it and both AddOrder calls write through it.
    BusinessDataBase db;
    TOrderLivingTable *living = db.living;
    TID order = AddOrder();
    // The second order shares the tables with the first, which shows that a sum asked for one
    // order leaves out the lines of another.
    TID other = AddOrder();

    TID AddOrder()
    {
        return db.InTransaction(
            [&] { return AddRecord(db.orders, [&] { db.orders->DateFrom()->SetValue(45292); }); });
    }
    // The defaults describe a location line with a count of 1, no price and no discount, so a test
    // names only the values it needs, in this order. Zero in Price, Count or Discount means that
    // the field is not written, not that a zero is stored.
    struct Line {
        int Kind = olkLocation;
        double Price = 0; // 0: none
        double Count = 1; // 0: none
        int Discount = 0; // 0: none
        QString Name = {};
        TID Location = {};
    };
    TID Add(const TID &AOrder, const Line &ALine)
    {
        return db.InTransaction([&] {
            return AddRecord(living, [&] {
                living->OrderID()->SetValue(AOrder);
                living->LivingKind()->SetValue(ALine.Kind);
                living->TimeMode()->SetValue(0);
                // The null results depend on these conditions: the case {1000, 0, 10} has to post
                // a line without a count, not one with a count of 0.
                if (ALine.Count != 0)
                    living->Count()->SetValue(ALine.Count);
                if (ALine.Price != 0)
                    living->Price()->SetValue(OrdLTRub(ALine.Price));
                if (ALine.Discount != 0)
                    living->Discount()->SetValue(ALine.Discount);
                // Name and location are written even when empty. An empty name leaves the line to
                // be summed by its kind; a filled one moves it to the custom lines.
                living->CustomName()->SetValue(ALine.Name);
                living->LocationID()->SetValue(ALine.Location);
            });
        });
    }
    static TVariant Value(const TNullableMoney &ASum)
    {
        return ASum.HasValue ? TVariant(ASum.Value) : TVariant();
    }
};

TEST_F(OrderLinesTest, CurrentSummTakesThePercentOffThePreSumm)
{
    // Two rows need rounding: 15% off 333.33 is 283.3305 and gives 283.33, and 12% off 16666.65 is
    // 14666.652 and gives 14666.65.
    const struct {
        double price;
        double count;
        int discount;
        TVariant summ;
    } cases[] = {
        {1000, 1, 10, TVariant(OrdLTRub(900))},
        {1000, 1, 0, TVariant(OrdLTRub(1000))},
        {0, 1, 10, TVariant()},    // no price: no sums
        {1000, 0, 10, TVariant()}, // no count
        // Whole kopecks, as the order's price adds them up.
        {333.33, 1, 15, TVariant(OrdLTRub(283.33))},
        {16666.65, 1, 12, TVariant(OrdLTRub(14666.65))},
    };
    for (const auto &c : cases) {
        // The lines pile up in one order from case to case. That does not disturb the results, as
        // CurrentSumm deals with the located line alone.
        const TID line = Add(order, {olkLocation, c.price, c.count, c.discount});
        // Both checks read the current record, so the lock and Locate come first. The lock ends
        // with each pass, before the next Add opens its transaction.
        TTableReadLock lock(living);
        living->Locate(line);
        EXPECT_EQ(Value(living->CurrentSumm()), c.summ) << c.price << " " << c.discount;
        EXPECT_EQ(living->CurrentDisplayName(), QStringLiteral("Заказ ") + order);
    }
}

TEST_F(OrderLinesTest, SumsTakeTheirKindsAndStayNullWithoutLines)
{
    const TID room1 = QStringLiteral("ROOM1");
    Add(order, {olkLocation, 1000, 1, 0, {}, room1});
    // 500 x 2 is 1000 before the 10% and 900 after it; this line makes the living sum and the
    // pre-sum differ.
    Add(order, {olkLocation, 500, 2, 10, {}, QStringLiteral("ROOM2")});
    Add(order, {olkDeposit, 300});
    Add(order, {olkDepositBack, -100});
    Add(order, {olkPromoSalary, 50});
    Add(order, {olkDeposit, 70, 1, 0, QStringLiteral("Ключи")});
    Add(other, {olkDeposit, 400});
    Add(other, {olkDiscount, 20});
    Add(other, {olkLocation, 0, 1, 0, QStringLiteral("Свое")});

    // 1000 for ROOM1 and 900 for ROOM2. Asking for room1 alone then has to drop the 900.
    EXPECT_EQ(Value(living->CalcLivingSumm({order})), TVariant(OrdLTRub(1900)));
    EXPECT_EQ(Value(living->CalcLivingSumm({order}, room1)), TVariant(OrdLTRub(1000)));
    EXPECT_EQ(Value(living->CalcLivingPreSumm({order})), TVariant(OrdLTRub(2000)));
    EXPECT_EQ(Value(living->CalcDepositSumm({order})), TVariant(OrdLTRub(300)));
    // The returned deposit has a negative price, so it is simply added: 300 - 100 = 200.
    EXPECT_EQ(Value(living->CalcDepositWithBackSumm({order})), TVariant(OrdLTRub(200)));
    EXPECT_EQ(Value(living->CalcPromoSalary({order})), TVariant(OrdLTRub(50)));
    // A custom line of kind 2 counts among the customs only.
    EXPECT_EQ(Value(living->CalcCustomsSumm({order})), TVariant(OrdLTRub(70)));
    // Several order IDs give one common sum, here 300 + 400.
    EXPECT_EQ(Value(living->CalcDepositSumm({order, other})), TVariant(OrdLTRub(700)));
    // Only deposit, discount and custom lines: no living sum, not 0.
    EXPECT_EQ(Value(living->CalcLivingSumm({other})), TVariant());
    EXPECT_EQ(Value(living->CalcLivingSumm({QStringLiteral("NONE")})), TVariant());
    // A priceless custom line adds nothing.
    EXPECT_EQ(Value(living->CalcCustomsSumm({other})), TVariant());
}

TEST_F(OrderLinesTest, DiscountSummOfDiscountLinesAndPercents)
{
    Add(order, {olkDiscount, -500});
    Add(order, {olkLocation, 1000, 1, 10});
    // The discount line's -500 counts as 500 given away, and 10% of 1000 adds 100. The result is a
    // positive amount.
    EXPECT_EQ(Value(living->CalcDiscountSumm({order})), TVariant(OrdLTRub(600)));
    EXPECT_EQ(Value(living->CalcDiscountSumm({other})), TVariant());
}

TEST_F(OrderLinesTest, PostingALineResetsItsOrdersLineNamesDeletingResetsAll)
{
    int calls = 0;
    // The summary returns the same text each time, so only the call counter can tell a kept value
    // from a newly computed one.
    SetOrderJobsSummaryProc([&](TOrdersTable *) {
        ++calls;
        return TOrderJobsSummary{{QStringLiteral("Номер"), QStringLiteral("Завтрак")}};
    });
    const auto read = [&](const TID &AID) {
        TTableReadLock lock(db.orders);
        db.orders->Locate(AID);
        return db.orders->JobNames()->Value();
    };
    EXPECT_EQ(read(order), QStringLiteral("Номер, Завтрак"));
    read(other);
    EXPECT_EQ(calls, 2);
    read(order);
    EXPECT_EQ(calls, 2); // kept
    const TID line = Add(order, {olkLocation, 100});
    read(order);
    read(other);
    EXPECT_EQ(calls, 3); // only the line's order again
    // After a deletion the names of both orders are computed again, which takes the counter from 3
    // to 5, although the deleted line belonged to one of them.
    db.InTransaction([&] {
        living->BeginUpdate();
        living->Locate(line);
        living->Delete();
        living->EndUpdate();
        return TID();
    });
    read(order);
    read(other);
    EXPECT_EQ(calls, 5);
    // Must run before the test ends: the lambda refers to the local calls, and a later read of job
    // names would write through a dangling reference.
    SetOrderJobsSummaryProc({});
}

TEST(OrderJobLines, TotalsOfServiceLinesAreNullWithoutLines)
{
    BookingDataBase db;
    const TID service = db.AddService(QStringLiteral("Чай"), BookingDataBase::NotKept);
    const TID order = db.AddIn(db.orders, [&] { db.orders->DateFrom()->SetValue(BookingToday); });
    const TID empty = db.AddIn(db.orders, [&] { db.orders->DateFrom()->SetValue(BookingToday); });
    const auto line = [&](double APrice, int APercent, double AFixed) {
        db.AddIn(db.orderServices, [&] {
            db.orderServices->Order()->SetValue(order);
            db.orderServices->Service()->SetValue(service);
            db.orderServices->AddMode()->SetValue(0);
            db.orderServices->Price()->SetValue(TMoney::FromDouble(APrice));
            if (APercent != 0)
                db.orderServices->DiscountPercent()->SetValue(APercent);
            if (AFixed != 0)
                db.orderServices->DiscountFixed()->SetValue(TMoney::FromDouble(AFixed));
        });
    };
    // 10% of 333.33 is 33.33 after rounding. With the fixed 5 also taken off, 295 remains, and the
    // undiscounted 100 brings the order to 395.
    line(333.33, 10, 5);
    line(100, 0, 0);
    const auto value = [](const TNullableMoney &ASum) {
        return ASum.HasValue ? TVariant(ASum.Value) : TVariant();
    };
    EXPECT_EQ(value(db.orderServices->CalcSumm({order})), TVariant(TMoney::FromInt(395)));
    // The percent part and the fixed part are added up: 33.33 + 5.
    EXPECT_EQ(value(db.orderServices->CalcDiscountSumm(order)),
              TVariant(TMoney::FromDouble(38.33)));
    EXPECT_EQ(value(db.orderServices->CalcSumm({empty})), TVariant());
    EXPECT_EQ(value(db.orderServices->CalcDiscountSumm(empty)), TVariant());
}

TEST(OrderTablesRegistration, TablesEventsAndModules)
{
    RegisterOrdersTable();
    const struct {
        // The address of the global table pointer is the key for finding a descriptor, so the
        // lookup needs no table instance.
        TTlmTable **Var;
        const char *Name;
        const char *Code;
        TTlmTableOptions Options;
    } tables[] = {
        {&OrdersTable, "Orders", "O",
         TTlmTableOptions(etoAllowTune) | etoUseMarksTable | etoUsePrevMarks | etoArchiving |
             etoAttachedFiles | etoUseInFacadeSearch | etoShowFacadeSearchFilterButton |
             etoUseAccessCanRestrictBy},
        {&OrderLivingTable, "OrderLiving", "O1", TTlmTableOptions(etoArchiving)},
        {&OrderServicesTable, "OrderServices", "O2", TTlmTableOptions(etoArchiving)},
        {&OrderPromoCodesTable, "OrderPromoCodes", "O4", TTlmTableOptions()},
    };
    for (const auto &t : tables) {
        const TTlmTableDescriptor *d = TableDescriptors().Find(t.Var);
        // ASSERT ends the test here, since the checks below dereference d.
        ASSERT_NE(d, nullptr) << t.Name;
        EXPECT_EQ(d->TableName(), QString::fromLatin1(t.Name));
        EXPECT_EQ(d->CharName(), QString::fromLatin1(t.Code));
        // The whole set is compared, so an extra option fails the test just as a missing one does.
        EXPECT_EQ(d->Options(), t.Options) << t.Name;
    }
    // Five of the six events share these options; 400 adds meoRecordCreation to them, while 414 is
    // expected to have none.
    const TTriggerEventOptions base =
        TTriggerEventOptions(meoMultiPersons) | meoServices | meoPrePayState | meoPayState;
    const struct {
        int ID;
        const char *Caption;
        TTriggerEventOptions Options;
    } events[] = {
        {400, "Создан заказ", base | meoRecordCreation},
        {403, "Изменена оплаченная сумма в заказе", base},
        {408, "Заказ аннулирован", base},
        {409, "Удаление заказа", base},
        {413, "Изменился статус заказа", base},
        {414, "Изменились метки заказа", {}},
    };
    for (const auto &e : events) {
        TTriggerEvent *event = TriggerEvents().ItemByID(e.ID);
        ASSERT_NE(event, nullptr) << e.ID;
        // The captions are Cyrillic and have to be decoded as UTF-8; the table names above are
        // plain ASCII, for which fromLatin1 is enough.
        EXPECT_EQ(event->Caption(), QString::fromUtf8(e.Caption));
        EXPECT_EQ(event->Options(), e.Options) << e.ID;
        EXPECT_EQ(event->BaseTableVar(), &OrdersTable);
    }
    const struct {
        int Code;
        int Weight;
        int Image;
        const char *Caption;
        bool HasCheck;
    } modules[] = {
        {ModuleHourlyOrders, 240, 85, "Почасовые заказы", true},
        {ModuleMonthlyOrders, 242, 85, "Помесячные заказы", true},
        {ModuleDeposits, 250, 23, "Залоги", false},
        {ModuleOrdersProlong, 970, 5, "Автоматическое продление заказов", false},
    };
    for (const auto &m : modules) {
        TModuleDescriptor *module = ModuleDescriptors().ItemByCode(m.Code);
        ASSERT_NE(module, nullptr) << m.Code;
        EXPECT_EQ(module->SortWeight, m.Weight);
        EXPECT_EQ(module->ImageIndex, m.Image);
        EXPECT_EQ(module->Caption, QString::fromUtf8(m.Caption));
        EXPECT_FALSE(module->Description.isEmpty());
        // Looks only at whether a function is set. Its answers depend on the orders present and
        // are tested separately below.
        EXPECT_EQ(bool(module->InUseFunc), m.HasCheck) << m.Code;
    }
}

TEST(OrderTablesRegistration, TheOrdersDeclareTheirTemplateGroups)
{
    BusinessDataBase db;
    const struct {
        const char *Group;
        const char *File;
    } groups[] = {
        {"Order", "Order.doc"},
        {"ClientOrder", "ClientOrder.doc"},
        {"FMSNotify", "FMSNotify.xls"},
        {"FMSOutNotify", "FMSOutNotify.xls"},
        {"Matrix", "Matrix.xls"},
        {"ClientOrderCard", "ClientOrderCard.doc"},
        {"Rosstat1KSR", "Rosstat1KSR.xls"},
        {"FMSHireNotify", "FMSHireNotify.xls"},
        {"FMSDismissNotify", "FMSDismissNotify.xls"},
    };
    for (const auto &g : groups) {
        TTemplateGroup *group = Templates().GroupByName(QString::fromLatin1(g.Group));
        // The group must be there before its template is asked for; the template is then looked up
        // by its full file name, extension included.
        ASSERT_NE(group, nullptr) << g.Group;
        EXPECT_NE(group->TemplateByName(QString::fromLatin1(g.File)), nullptr) << g.File;
    }
    EXPECT_EQ(Templates().GroupByName(QStringLiteral("Rosstat1KSR"))->Caption(),
              QStringLiteral("Форма 1-КСР для Росстат"));
}

TEST(OrderTablesRegistration, TheHourlyModuleIsUsedOnlyByOrdersWithTimes)
{
    BusinessDataBase db;
    TModuleDescriptor *hourly = ModuleDescriptors().ItemByCode(ModuleHourlyOrders);
    TModuleDescriptor *monthly = ModuleDescriptors().ItemByCode(ModuleMonthlyOrders);
    const TID order = db.InTransaction([&] {
        return AddRecord(db.orders, [&] {
            db.orders->DateFrom()->SetValue(45292);
            db.orders->TimeMode()->SetValue(1);
        });
    });
    // Time mode 1 alone does not count as use of the hourly module, as long as the order has no
    // times.
    EXPECT_FALSE(hourly->InUseFunc());
    EXPECT_FALSE(monthly->InUseFunc());
    db.InTransaction([&] {
        // The same order gets a finish time, a quarter of a day, and leaves mode 1 in one edit.
        // The hourly module's answer therefore cannot come from the mode.
        EditRecord(db.orders, order, [&] {
            db.orders->TimeTo()->SetValue(0.25);
            db.orders->TimeMode()->SetValue(2);
        });
        return TID();
    });
    EXPECT_TRUE(hourly->InUseFunc());
    EXPECT_TRUE(monthly->InUseFunc());
}

} // namespace
