// The warehouse sales, the registration of the order-like tables with the
// booking variants in place, and what the booking variants add.
#include "../BookingFixture.h"

#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/settings/unModuleDescriptors.h"
#include "engine/tables/unTableLinks.h"

#include <gtest/gtest.h>

// Each case gets a fresh database, so the stock read back holds only that case's lots and the
// pieces split from them.
TEST(DepotSales, PickingLotsForACount)
{
    struct Case {
        QList<double> Lots;
        double Need;
        double Found;
        QStringList Stock; // "count state" per instance after the sale
    };
    // A lot larger than the need is split: 10 becomes 6 free and 4 sold. A lot that matches
    // exactly is preferred, so for 5 the second lot is taken and the earlier 3 stays whole.
    // Without a match the lots are used in order: 3 in full, then 2 out of the 4, with the sold
    // piece listed last. If the stock is too small, what exists is sold and Found is less than
    // Need.
    const Case cases[] = {
        {{10}, 4, 4, {"6 0", "4 1"}},
        {{3, 5, 4}, 5, 5, {"3 0", "5 1", "4 0"}},
        {{3, 4}, 5, 5, {"3 1", "2 0", "2 1"}},
        {{3}, 5, 3, {"3 1"}},
        {{}, 5, 0, {}},
    };
    for (const Case &c : cases) {
        BookingDataBase db;
        const TID beer = db.AddService(QStringLiteral("Пиво"));
        for (double lot : c.Lots)
            db.AddLot(beer, lot);
        // Starts at -1, a value no sale can give, so the case without lots proves that the call
        // itself writes the 0.
        double found = -1;
        db.InTransaction([&] {
            // The first argument is the depot field that will hold the line's ID, so the same
            // method can serve different kinds of order line. "LINE" is a bare ID here; no such
            // order line is created.
            db.depot->SetSoldByCount(db.depot->OrderServiceID(), QStringLiteral("LINE"), beer,
                                     c.Need, TVariant(TMoney::FromInt(10)), BookingToday, found);
            return TID();
        });
        EXPECT_EQ(found, c.Found) << c.Need;
        QStringList stock;
        // Keeps the first two words, count and state, and drops the price and line that Stock also
        // reports.
        for (const QString &s : db.Stock(beer))
            stock << s.section(u' ', 0, 1);
        EXPECT_EQ(stock, c.Stock) << c.Need;
    }
}

TEST(DepotSales, AnUnchangedSaleTouchesNothingAndByInstancesCancels)
{
    BookingDataBase db;
    const TID beer = db.AddService(QStringLiteral("Пиво"));
    const TID lot = db.AddLot(beer, 2);
    TBookingDepotInstsTable *d = db.depot;
    double found = 0;
    TIDs sold;
    db.InTransaction([&] {
        sold = d->SetSoldByCount(d->OrderServiceID(), QStringLiteral("L"), beer, 2,
                                 TVariant(TMoney::FromInt(10)), BookingToday, found);
        return TID();
    });
    // The need equals the whole lot, so the lot's own record is marked as sold and its ID comes
    // back; no piece is split off.
    EXPECT_EQ(sold, TIDs{lot});
    // The count of writes so far; if it is the same after the repeated call, that call has written
    // nothing.
    const int written = db.WrittenCount();
    db.InTransaction([&] {
        // The same line, count and price again, but with the price as a plain 10.0 instead of
        // TMoney. The two must compare as equal, otherwise the lot would be rewritten on each
        // repeated update. The lot already sold to this line still counts towards its need, so its
        // ID is returned as before.
        EXPECT_EQ(d->SetSoldByCount(d->OrderServiceID(), QStringLiteral("L"), beer, 2,
                                    TVariant(10.0), BookingToday, found),
                  TIDs{lot});
        return TID();
    });
    EXPECT_EQ(db.WrittenCount(), written);
    db.InTransaction([&] {
        d->CancelSaleByOrderServices({QStringLiteral("L")});
        return TID();
    });
    // Cancelling by the line's ID frees the lot and clears both its price and its line.
    EXPECT_EQ(db.Stock(beer), QStringList({"2 0 - -"}));
    // The freed goods can be sold again. The amount is a double, hence the tolerance.
    EXPECT_NEAR(d->CanExtractForSale(beer), 2, 1e-9);
}

TEST(DepotSales, ChosenInstancesAreSoldForALine)
{
    BookingDataBase db;
    const TID towel = db.AddService(QStringLiteral("Полотенце"), BookingDataBase::ByInstances);
    const TID a = db.AddLot(towel, 1), b = db.AddLot(towel, 1), c = db.AddLot(towel, 1);
    TBookingDepotInstsTable *d = db.depot;
    // Passes the complete set of instances wanted for line "L". Each call states the final choice
    // and not an addition to the earlier one, which the steps below depend on.
    const auto sell = [&](const TIDs &AInsts) {
        TIDs sold;
        db.InTransaction([&] {
            sold = d->SetSoldByInsts(d->ResourceServiceID(), QStringLiteral("L"), AInsts,
                                     TVariant(TMoney::FromInt(5)), BookingToday);
            return TID();
        });
        return sold;
    };
    EXPECT_EQ(sell({a, b}), TIDs({a, b}));
    EXPECT_EQ(db.Stock(towel), QStringList({"1 1 5 line", "1 1 5 line", "1 0 - -"}));
    const int written = db.WrittenCount();
    // The same two towels in reverse order are the same choice: the result still comes back as a,
    // b and nothing is written.
    EXPECT_EQ(sell({b, a}), TIDs({a, b}));
    EXPECT_EQ(db.WrittenCount(), written);
    // A new choice replaces the old one: a and b are released in the same call that sells c.
    EXPECT_EQ(sell({c}), TIDs({c}));
    EXPECT_EQ(db.Stock(towel), QStringList({"1 0 - -", "1 0 - -", "1 1 5 line"}));
    db.InTransaction([&] {
        // Sales made through ResourceServiceID have their own cancel method; the previous test
        // cancels those made through OrderServiceID.
        d->CancelSaleByResourceServices({QStringLiteral("L")});
        return TID();
    });
    EXPECT_EQ(db.Stock(towel), QStringList({"1 0 - -", "1 0 - -", "1 0 - -"}));
}

TEST(BookingTables, RegistrationAndTheBookingVariants)
{
    BookingDataBase db;
    struct Case {
        const char *Name;
        const char *CharName;
        TTlmTableOptions Options;
        const char *ClassName;
    };
    // The class name shows which variant is registered under each table name. An empty Options set
    // means that the options are not compared for that row, not that the table must have none.
    const Case cases[] = {
        {"ResourceTypes", "E2", TTlmTableOptions(etoAllowImport) | etoSmallDictionary | etoEditByUniForm,
         "TResourceTypesTable"},
        {"Resources", "E1", TTlmTableOptions(etoAllowImport) | etoSmallDictionary | etoEditByUniForm,
         "TResourcesTable"},
        {"ResourceExecution", "E", TTlmTableOptions(etoAllowTune) | etoArchiving | etoAttachedFiles,
         "TResourceExecutionsTable"},
        {"ResourceServices", "E4", etoArchiving, "TResourceServicesTable"},
        {"PromoCodeTemplates", "P6", TTlmTableOptions(etoAllowImport) | etoSmallDictionary,
         "TBookingPromoCodeTemplatesTable"},
        {"PromoCodeRules", "P7", etoAllowImport, "TBookingPromoCodeRulesTable"},
        {"PromoCodes", "P5", TTlmTableOptions(etoAllowTune) | etoArchiving | etoAllowImport,
         "TBookingPromoCodesTable"},
        {"Invoices", "V", {}, "TBookingInvoicesTable"},
        {"Promouters", "S9", {}, "TBookingPromoutersTable"},
        {"DepotInsts", "D", etoArchiving, "TBookingDepotInstsTable"},
        {"OrderServices", "O2", etoArchiving, "TOrderServicesTable"},
        {"OrderPromoCodes", "O4", {}, "TOrderPromoCodesTable"},
        {"Services", "S", {}, "TServicesTable"},
    };
    for (const Case &c : cases) {
        // Looks the table up by its registered name, starting from the orders table. The ASSERT
        // below ends the test if it is absent, since the following checks would dereference a null
        // pointer.
        TTlmTable *table = ExistingTable(db.orders, QString::fromLatin1(c.Name));
        ASSERT_NE(table, nullptr) << c.Name;
        EXPECT_EQ(table->CharName(), QString::fromLatin1(c.CharName)) << c.Name;
        if (c.Options != TTlmTableOptions()) {
            EXPECT_EQ(table->Options(), c.Options) << c.Name;
        }
        EXPECT_EQ(table->ClassName(), QString::fromLatin1(c.ClassName)) << c.Name;
    }

    struct Module {
        int Code, Owner, SortWeight, Image;
        const char *Caption;
        const char *Link;
        TTlmTable **TableVar;
        QList<int> Needs;
    };
    // TableVar is the address of the global table pointer, not the table itself, so the comparison
    // holds whatever table the pointer refers to at the moment. The second module has no table of
    // its own, and the one module it needs is also its owner.
    const Module modules[] = {
        {2, 0, 550, 54, "Ресурсы", "", &ResourceExecutionTable, {}},
        {131072, 1073741824, 290, 45, "Заказы на услуги и товары", "", nullptr, {1073741824}},
        {33, 0, 880, 140, "Промокоды", "promocodes", &PromoCodesTable, {}},
    };
    for (const Module &m : modules) {
        const TModuleDescriptor *d = ModuleDescriptors().Find(m.Code);
        ASSERT_NE(d, nullptr) << m.Code;
        EXPECT_EQ(d->OwnerCode, m.Owner) << m.Code;
        EXPECT_EQ(d->SortWeight, m.SortWeight) << m.Code;
        EXPECT_EQ(d->ImageIndex, m.Image) << m.Code;
        EXPECT_EQ(d->Caption, QString::fromUtf8(m.Caption)) << m.Code;
        EXPECT_EQ(d->Link, QString::fromLatin1(m.Link)) << m.Code;
        EXPECT_EQ(d->TableVar, m.TableVar) << m.Code;
        // The expected list is copied into the container type that NeededModules is compared with.
        EXPECT_EQ(d->NeededModules(), TIntegerDynArray(m.Needs.begin(), m.Needs.end())) << m.Code;
    }
    // Independent sales are in use once a service is sold on its own.
    const TModuleDescriptor *independent = ModuleDescriptors().Find(131072);
    // Checked before the service is added, so the later true can only come from that service's
    // IndepSale flag.
    EXPECT_FALSE(independent->InUse());
    db.AddIn(db.services, [&] {
        db.services->NameField()->SetValue(QStringLiteral("Экскурсия"));
        db.services->IndepSale()->SetValue(true);
    });
    EXPECT_TRUE(independent->InUse());

    // The booking invoices list their order references.
    auto *invoices = static_cast<TBookingInvoicesTable *>(InvoicesTable);
    // An ASSERT, because the next lines index both entries; the order of the references is checked
    // as well.
    ASSERT_EQ(invoices->Orders().size(), 2);
    EXPECT_EQ(invoices->Orders()[0]->FieldName(), QStringLiteral("OrderID"));
    EXPECT_EQ(invoices->Orders()[0]->RefTo(), db.orders);
    EXPECT_EQ(invoices->Orders()[1]->FieldName(), QStringLiteral("ResourceExecutionID"));
    EXPECT_EQ(invoices->Orders()[1]->RefTo(), db.executions);
    // The warehouse's sales name the line they were sold for.
    EXPECT_EQ(db.depot->OrderServiceID()->RefTo(), db.orderServices);
    EXPECT_EQ(db.depot->ResourceServiceID()->RefTo(), db.lines);
    EXPECT_EQ(db.lines->Order()->RefTo(), db.executions);
    EXPECT_EQ(db.lines->Order()->FieldName(), QStringLiteral("ResourceExecutionID"));
    // The job tables of the database.
    EXPECT_NE(dynamic_cast<ITlmJobsTable *>(OrderPromoCodesTable), nullptr);
    // The agents are paid per order after their own pay fields.
    auto *agents = static_cast<TBookingPromoutersTable *>(PromoutersTable);
    // Stops here if the booking field was not added, because the checks below dereference it.
    ASSERT_NE(agents->SalaryPercent(), nullptr);
    EXPECT_EQ(agents->SalaryPercent()->FieldName(), QStringLiteral("SalaryPercent"));
    EXPECT_EQ(agents->SalaryPercent()->Caption(),
              QStringLiteral("Процент от основной стоимости заказа"));
    EXPECT_TRUE(agents->SalaryPercent()->Options().Contains(foPriceIsPercent));
    EXPECT_EQ(agents->SalaryFixed()->Caption(), QStringLiteral("Фиксированная оплата"));
    EXPECT_EQ(agents->SalaryFixed()->ControlCaption(), QStringLiteral("Фиксированная"));
    EXPECT_FALSE(agents->SalaryFixed()->Options().Contains(foPriceIsPercent));
    // The two order-related fields stand side by side, percent first, and both come after the
    // agents' own SalaryOnSale.
    EXPECT_EQ(agents->SalaryFixed()->FieldIndex(),
              agents->SalaryPercent()->FieldIndex() + 1);
    EXPECT_LT(agents->SalaryOnSale()->FieldIndex(),
              agents->SalaryPercent()->FieldIndex());
}

TEST(BookingTables, PromoCodeRulesCountTheServicesOfTheSource)
{
    BookingDataBase db;
    const TID beer = db.AddService(QStringLiteral("Пиво"));
    const TID wine = db.AddService(QStringLiteral("Вино"));
    const TID tea = db.AddService(QStringLiteral("Чай"));
    const TID order = db.AddIn(db.orders, [&] {
        db.orders->State()->SetValue(osLiving);
        db.orders->DateFrom()->SetValue(BookingToday);
    });
    // Takes the order's ID as a parameter so that a line can also be attached to an order other
    // than the one under test.
    const auto addOrderLine = [&](const TID &AOrder, const TID &AService, double ACount) {
        db.AddIn(db.orderServices, [&] {
            db.orderServices->Order()->SetValue(AOrder);
            db.orderServices->Service()->SetValue(AService);
            db.orderServices->Count()->SetValue(ACount);
        });
    };
    addOrderLine(order, beer, 2);
    addOrderLine(order, wine, 3);
    addOrderLine(order, tea, 5);
    // Seven beers on a different order. They must not be counted, so the first check below expects
    // 2 and not 9.
    addOrderLine(QStringLiteral("OTHER"), beer, 7);
    const TID execution = db.AddExecution(db.AddResource(QStringLiteral("Сауна")),
                                          BookingToday + 1.4, BookingToday + 1.5, ipmHours);
    db.AddLine(execution, beer, 4, 10);

    auto *rules = static_cast<TBookingPromoCodeRulesTable *>(PromoCodeRulesTable);
    TTriggerEventParams params;
    // The source is a table and a record ID; together they decide whose lines are counted.
    params.SetSource(db.orders, order);
    // With false the counts of the listed services are added: tea 5 and beer 2 give 7. With true
    // the result for wine 3 and beer 2 is 2, the smaller count, and not the sum of 5.
    EXPECT_EQ(rules->FindServiceCountInParams(params, {beer}, false), 2);
    EXPECT_EQ(rules->FindServiceCountInParams(params, {tea, beer}, false), 7);
    EXPECT_EQ(rules->FindServiceCountInParams(params, {wine, beer}, true), 2);
    TTriggerEventParams resourceParams;
    resourceParams.SetSource(db.executions, execution);
    // For a resource order the count comes from the resource order's own lines: 4 beers, while the
    // absent wine adds nothing. The beers of the ordinary order are not mixed in.
    EXPECT_EQ(rules->FindServiceCountInParams(resourceParams, {beer, wine}, false), 4);
    TTriggerEventParams noRecord;
    // A source without a record ID gives 0 instead of failing.
    noRecord.SetSource(db.orders, TID());
    EXPECT_EQ(rules->FindServiceCountInParams(noRecord, {beer}, false), 0);

    // A rule making one code per listed service counts through the variant.
    const TID rule = db.AddIn(rules, [&] {
        rules->CountMode()->SetValue(4);
        // A failed ASSERT returns only from the function it stands in, here the lambda. That still
        // protects the next line from a null pointer, but the test itself would go on.
        ASSERT_NE(rules->HasService(), nullptr);
        rules->HasService()->ID()->SetValue(wine);
    });
    TTableReadLock lock(rules);
    rules->Locate(rule);
    // The rule names wine, and the order in params has 3 of it, so 3 codes are due. The rule must
    // stay the current record, under the lock, for this call.
    EXPECT_EQ(rules->CalcCurrentGeneratingCount(params), 3);
}

TEST(BookingTables, TheAmountsOfAnOrderLine)
{
    BookingDataBase db;
    const TID tea = db.AddService(QStringLiteral("Чай"));
    TOrderServicesTable *l = db.orderServices;
    struct Case {
        double Price;    // 0: none
        double Count;    // -1: as a new line has it
        double Times;    // -1: none
        int Percent;     // 0: none
        double Fixed;    // 0: none
        TVariant PreDiscountSumm, DiscountValue, Summ, PreDiscountPrice;
    };
    const auto money = [](double A) { return TVariant(TMoney::FromDouble(A)); };
    // Count and Times act as 1 when not set. With both set, 100 * 2 * 3 = 600; a Times of 0 makes
    // the sum 0, and the unit price is 0 too. Without a price the sum before discount is null, yet
    // the fixed discount still applies and gives -10. In the last row 10% of 333.33 is 33.33, plus
    // 5 makes 38.33, which leaves 295. PreDiscountPrice follows Summ per unit, so here it is 295
    // and not 333.33.
    const Case cases[] = {
        {100, -1, -1, 0, 0, money(100), TVariant(), money(100), money(100)},
        {100, 2, 0, 0, 0, money(0), TVariant(), money(0), money(0)},
        {100, 2, 3, 0, 0, money(600), TVariant(), money(600), money(100)},
        {0, 1, -1, 0, 10, TVariant(), money(10), money(-10), money(-10)},
        {333.33, 1, -1, 10, 5, money(333.33), money(38.33), money(295), money(295)},
    };
    for (const Case &c : cases) {
        const TID id = db.AddIn(l, [&] {
            l->Service()->SetValue(tea);
            if (c.Price != 0)
                l->Price()->SetValue(TMoney::FromDouble(c.Price));
            // Count and Times are tested against -1 because 0 is a real value for them, while for
            // the price and the discounts 0 means that the field is left unset.
            if (c.Count >= 0)
                l->Count()->SetValue(c.Count);
            if (c.Times >= 0)
                l->Times()->SetValue(c.Times);
            if (c.Percent != 0)
                l->DiscountPercent()->SetValue(c.Percent);
            if (c.Fixed != 0)
                l->DiscountFixed()->SetValue(TMoney::FromDouble(c.Fixed));
        });
        TTableReadLock lock(l);
        l->Locate(id);
        EXPECT_EQ(l->PreDiscountSumm()->AsVariant(), c.PreDiscountSumm) << c.Price;
        EXPECT_EQ(l->DiscountValue()->AsVariant(), c.DiscountValue) << c.Price;
        EXPECT_EQ(l->Summ()->AsVariant(), c.Summ) << c.Price;
        EXPECT_EQ(l->PreDiscountPrice()->AsVariant(), c.PreDiscountPrice) << c.Price;
        EXPECT_EQ(l->FullName()->Value(), QStringLiteral("Чай"));
        EXPECT_EQ(l->Measure()->Value(), QStringLiteral("шт."));
    }
    // The multiplier is stored under the field name "Days", so code that looks the field up by
    // name has to use that.
    EXPECT_EQ(l->Times()->FieldName(), QStringLiteral("Days"));
    EXPECT_EQ(l->CurrentReceiptObjectType(), 4);
}

TEST(BookingTables, APromoCodeAcceptsAnOrderByItsFormula)
{
    BookingDataBase db;
    auto *codes = static_cast<TPromoCodesTable *>(PromoCodesTable);
    const TID order = db.AddIn(db.orders, [&] {
        db.orders->State()->SetValue(osReserved);
        db.orders->DateFrom()->SetValue(BookingToday + 5);
    });
    struct Case {
        QString Formula;
        TID Order;
        double Expected;
    };
    // Each code gives 10% off, so 900 means that the order was accepted and 1000 that it was not.
    // {STATE} is compared with the state's caption, which matches only in the first row. A formula
    // that is true is not enough by itself: with an unknown or empty order ID the price stays as
    // it was. A formula that cannot be parsed also leaves the price unchanged instead of raising
    // an error.
    const Case cases[] = {
        {QStringLiteral("{STATE}=\"Бронь\""), order, 900},
        {QStringLiteral("{STATE}=\"Проживание\""), order, 1000},
        {QStringLiteral("1=2"), order, 1000},
        {QStringLiteral("1=1"), QStringLiteral("NOSUCHORDER"), 1000},
        {QStringLiteral("1=1"), TID(), 1000},
        {QStringLiteral("((("), order, 1000},
    };
    for (const Case &c : cases) {
        const TID id = db.AddIn(codes, [&] {
            // The record count grows with each code added, which gives the codes different names.
            codes->NameField()->SetValue(QStringLiteral("C") + QString::number(codes->RecordCount()));
            codes->ActualFrom()->SetValue(BookingToday);
            codes->Promo()->DiscountPercent()->SetValue(10);
            codes->Promo()->AcceptionFormula()->SetValue(c.Formula);
        });
        TTableReadLock lock(codes);
        codes->Locate(id);
        EXPECT_EQ(codes->ApplyCurrentToPrice(c.Order, TVariant(TMoney::FromInt(1000))),
                  TVariant(TMoney::FromDouble(c.Expected)))
            << c.Formula.toStdString();
    }
}

TEST(BookingTables, TheOtherOrdersOfAPromoCode)
{
    BookingDataBase db;
    // The cast gives null both for a null field and for a field of another type, so the test is
    // skipped in either case.
    auto *price = dynamic_cast<TTlmCurrencyField *>(
        db.orders->FieldByName(QStringLiteral("Price")));
    if (!price)
        GTEST_SKIP() << "the Orders table has no Price field yet (it comes with the clients "
                        "and staff tables)";
    auto *codes = static_cast<TPromoCodesTable *>(PromoCodesTable);
    auto *lines = static_cast<TOrderPromoCodesTable *>(OrderPromoCodesTable);
    const TID code = db.AddIn(codes, [&] { codes->NameField()->SetValue(QStringLiteral("A")); });
    const TID other = db.AddIn(codes, [&] { codes->NameField()->SetValue(QStringLiteral("B")); });
    // Creates an order and links it to a code through a separate record; the order's own record
    // does not name the code.
    const auto addOrder = [&](int AState, double APrice, const TID &ACode) {
        const TID id = db.AddIn(db.orders, [&] {
            db.orders->State()->SetValue(AState);
            db.orders->DateFrom()->SetValue(BookingToday);
            price->SetValue(TMoney::FromDouble(APrice));
        });
        db.AddIn(lines, [&] {
            lines->Order()->SetValue(id);
            lines->PromoCode()->SetValue(ACode);
        });
        return id;
    };
    // Each price is double the one before, so a total shows exactly which orders were included in
    // it.
    const TID current = addOrder(osReserved, 100, code);
    addOrder(osLiving, 200, code);
    addOrder(osCancelled, 400, code);
    addOrder(osReserved, 800, other);
    // Only the 200 remains: the current order is left out by its ID, the cancelled one by its
    // state, and the last one belongs to another code. With an empty ID no order is left out, so
    // 100 + 200 = 300. A code that no order uses gives null, not 0.
    EXPECT_EQ(codes->CalcOtherActualOrdersSumm(code, current), TVariant(200.0));
    EXPECT_EQ(codes->CalcOtherActualOrdersSumm(code, TID()), TVariant(300.0));
    EXPECT_TRUE(codes->CalcOtherActualOrdersSumm(QStringLiteral("NONE"), TID()).IsNull());
    // The discount formula reads the total through "ACTUALORDERS.SUMM".
    db.InTransaction([&] {
        EditRecord(codes, code, [&] {
            codes->Promo()->DiscountFormula()->SetValue(QStringLiteral("{ACTUALORDERS.SUMM}/10"));
        });
        return TID();
    });
    TTableReadLock lock(codes);
    codes->Locate(code);
    // The other orders total 200, so the formula yields a discount of 20 and 1000 becomes 980. Had
    // the order's own 100 been counted, the result would be 970.
    EXPECT_EQ(codes->ApplyCurrentToPrice(current, TVariant(TMoney::FromInt(1000))),
              TVariant(TMoney::FromInt(980)));
}

namespace
{

// An empty subclass that gives db.Add a type to create for the test below.
class BookingTablesInvoiceLinesTable : public TCustomInvoiceItemsTable
{
};

} // namespace

TEST(BookingTables, AnOrderInvoicesItsServiceLines)
{
    BookingDataBase db;
    const TID tea = db.AddService(QStringLiteral("Чай"));
    const TID tips = db.AddIn(db.services, [&] {
        db.services->NameField()->SetValue(QStringLiteral("Чаевые"));
        db.services->Hidden()->SetValue(true);
    });
    TOrdersTable *o = db.orders;
    const TID order = db.AddIn(o, [&] {
        o->State()->SetValue(osLiving);
        o->DateFrom()->SetValue(BookingToday);
        o->TimeFrom()->SetValue(EncodeTime(14, 0));
        o->DateTo()->SetValue(BookingToday + 2);
        o->TimeTo()->SetValue(EncodeTime(11, 0));
        o->Locations()->SetValue({QStringLiteral("ROOM1")});
    });
    TOrderServicesTable *l = db.orderServices;
    // Both services get identical lines, so only the Hidden flag can explain why one of them is
    // missing from the invoice.
    for (const TID &service : {tea, tips})
        db.AddIn(l, [&] {
            l->Order()->SetValue(order);
            l->Service()->SetValue(service);
            l->Count()->SetValue(2);
            l->Times()->SetValue(3);
            l->Price()->SetValue(TMoney::FromInt(50));
            l->DiscountFixed()->SetValue(TMoney::FromInt(20));
        });
    BookingTablesInvoiceLinesTable *items =
        db.Add<BookingTablesInvoiceLinesTable>(QStringLiteral("Items"), QStringLiteral("V1"));
    // Held until the DecRefCount at the end, after the last read of the lines.
    items->IncRefCount();
    TOrdersWithInvoicesParams params;
    {
        TTableReadLock lock(o);
        // Both calls below work on the current record, so they share one lock and one Locate.
        o->Locate(order);
        o->CurrentFillInvoiceItems(items, false);
        o->CurrentGetInvoicesParams(params);
    }
    // The order keeps dates and times in separate fields; the period joins them into single
    // moments.
    EXPECT_EQ(params.Period.Start, BookingToday + EncodeTime(14, 0));
    EXPECT_EQ(params.Period.Finish, BookingToday + 2 + EncodeTime(11, 0));
    EXPECT_TRUE(params.UseTimeFrom && params.UseTimeTo);
    // The hidden service is not invoiced; the count takes the multiplier.
    ASSERT_EQ(items->RecordCount(), 1);
    items->First();
    EXPECT_EQ(items->Name()->Value(), QStringLiteral("Чай"));
    EXPECT_EQ(items->Kind()->Value(), iikService);
    EXPECT_EQ(items->Count()->Value(), 6);
    // The count is 2 * 3 = 6, so the line costs 6 * 50 = 300. The fixed discount of 20 is taken
    // once for the line, not per unit, which leaves 280.
    EXPECT_EQ(items->Summ()->Value(), TMoney::FromInt(280));
    items->DecRefCount();
}
