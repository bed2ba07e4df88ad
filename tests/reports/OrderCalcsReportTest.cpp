// The orders report: groups of split orders, the kinds and names of lines,
// the received money spread over the lines, the resource-use orders without
// an order, and the pie of cancelled orders; on a seeded hotel, every row
// against the records.
#include "ReportsGeneratedSuite.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "reports/unOrderCalcsReport.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

namespace
{

// Fixture over a small hand-made hotel of two rooms. GoogleTest builds a new one for each test, so
// orders added by one test are not seen by the next.
class OrderCalcsReportTest : public ::testing::Test
{
protected:
    ReportsDataBase db;
    TID room = db.AddRoom({QStringLiteral("101")});
    TID room2 = db.AddRoom({QStringLiteral("102")});
    // The creation dates the report covers. Tests take an order out of it by moving its creation
    // 40, 60 or 100 days back, well before the start nine days ago.
    const TDatePeriod month{ChessToday - 9, ChessToday + 21};

    // "kind|name|order|summ|received" per row, in table order.
    QStringList Rows(TOrderCalcsReportTable *ATable)
    {
        QStringList rows;
        TTableReadLock lock(ATable);
        // A null amount is written as "-", so that a line which received nothing stays distinct
        // from one with a zero amount.
        const auto money = [](TTlmCurrencyField *AField) {
            return AField->IsNull() ? QStringLiteral("-") : AField->Value().ToString();
        };
        // The rows are not sorted here, so comparisons with the result check the report's own
        // order too. An order other than the one in `first` shows as "?".
        for (ATable->First(); !ATable->Eof(); ATable->Next())
            rows << QString::number(ATable->Kind()->Value()) + u'|' + ATable->Name()->Value() + u'|' +
                        (ATable->Order().ID->Value() == first ? QStringLiteral("A")
                         : ATable->Order().ID->IsNull()       ? QStringLiteral("-")
                                                                 : QStringLiteral("?")) +
                        u'|' + money(ATable->Summ()) + u'|' + money(ATable->SummReceived());
        return rows;
    }
    // The order that Rows() writes as "A". A test sets it before calling Rows(), since an empty
    // value could match a row that has no order.
    TID first;
};

// Two linked orders, each with one accommodation line: 100 x 2 = 200 and 150 x 2 = 300. Both rows
// must carry the first order, although the second line belongs to the other part.
TEST_F(OrderCalcsReportTest, ASplitOrderIsOneGroupAndItsLinesComeOnce)
{
    first = db.AddOrder({{room}, ChessToday, ChessToday + 2, osLiving, {}, 500, 0});
    const TID second = db.AddOrder({{room2}, ChessToday + 2, ChessToday + 4, osLiving, {}, 500, 0, {},
                                    1, first});
    db.AddLiving(first, room, 100, 2);
    db.AddLiving(second, room2, 150, 2);
    auto table = BuildReport<TOrderCalcsReportTable>(0, month);
    EXPECT_EQ(Rows(table.get()), (QStringList{"0|* Заказ|A|200|-", "0|* Заказ|A|300|-"}));
    TTableReadLock lock(table.get());
    table->First();
    // The dates are those of the whole group, from the start of the first part to the end of the
    // second, not those of the line's own order.
    EXPECT_EQ(table->DateFrom()->Value(), ChessToday);
    EXPECT_EQ(table->DateTo()->Value(), ChessToday + 4);
    EXPECT_TRUE(table->ExecutionBindedToOrder()->Value());

    // A part created in the period whose first part was not still brings the
    // whole order.
    db.SetCreated(first, ChessToday - 40);
    auto later = BuildReport<TOrderCalcsReportTable>(0, month);
    TTableReadLock laterLock(later.get());
    ASSERT_EQ(later->RecordCount(), 2);
    later->First();
    // The rows now go under the second part, the only one created in the period, while the start
    // date still comes from the first part.
    EXPECT_EQ(later->Order().ID->Value(), second);
    EXPECT_EQ(later->DateFrom()->Value(), ChessToday);
}

// The order column names each row's own order: a plain order, both parts
// of a split one, and the later part alone when only it was created in the
// period; every line of a group the same.
TEST_F(OrderCalcsReportTest, EveryRowNamesItsOwnOrder)
{
    first = db.AddOrder({{room}, ChessToday, ChessToday + 2, osLiving, {}, 500, 0});
    const TID second = db.AddOrder({{room2}, ChessToday + 2, ChessToday + 4, osLiving, {}, 500, 0, {},
                                    1, first});
    const TID plain = db.AddOrder({{room2}, ChessToday + 5, ChessToday + 6, osReserved, {}, 80, 0});
    db.AddLiving(first, room, 100, 2);
    db.AddLiving(second, room2, 150, 2);
    db.AddLiving(plain, room2, 80, 1);
    db.AddLiving(plain, {}, 20, 1, QStringLiteral("Поздний выезд"));
    // Builds the report for a period and returns a label for each row's order, checking on the way
    // that the name shown is the full name in the orders table. The labels are sorted, so row
    // order plays no part here.
    const auto names = [&](const TDatePeriod &APeriod) {
        auto table = BuildReport<TOrderCalcsReportTable>(0, APeriod);
        QStringList shown;
        TTableReadLock lock(table.get());
        // Locate() moves the current record of the orders table and FullName() is read from that
        // record, so the table stays locked through the whole loop.
        TTableReadLock ordersLock(db.orders);
        for (table->First(); !table->Eof(); table->Next()) {
            const TID order = table->Order().ID->Value();
            EXPECT_TRUE(db.orders->Locate(order));
            EXPECT_FALSE(db.orders->FullName()->Value().isEmpty());
            EXPECT_EQ(table->Order().Lookup->Name()->Value(), db.orders->FullName()->Value());
            shown << (order == first ? QStringLiteral("first")
                      : order == second ? QStringLiteral("second")
                      : order == plain  ? QStringLiteral("plain")
                                        : order);
        }
        shown.sort();
        return shown;
    };
    // "first" comes twice because the line of the second part is shown under the group's order.
    // Once the first part leaves the period, the same two lines go under "second".
    EXPECT_EQ(names(month), (QStringList{"first", "first", "plain", "plain"}));
    db.SetCreated(first, ChessToday - 40);
    EXPECT_EQ(names(month), (QStringList{"plain", "plain", "second", "second"}));
}

// A living line without a name of its own is shown as the order itself, kind 0; one with a custom
// name keeps that name and gets kind 1. The 250 received covers 200 + 50, so both are fully paid.
TEST_F(OrderCalcsReportTest, AnOrderLineAndAnOwnLineHaveTheirKindsAndImages)
{
    first = db.AddOrder({{room}, ChessToday, ChessToday + 2, osLiving, {}, 250, 250});
    db.AddLiving(first, room, 100, 2);
    db.AddLiving(first, {}, 50, 1, QStringLiteral("Поздний выезд"));
    auto table = BuildReport<TOrderCalcsReportTable>(0, month);
    EXPECT_EQ(Rows(table.get()),
              (QStringList{"0|* Заказ|A|200|200", "1|Поздний выезд|A|50|50"}));
    TTableReadLock lock(table.get());
    table->First();
    // A row of the order kind has the image of the orders table; a line with its own name has
    // none, which is -1.
    EXPECT_EQ(table->CurrentImageIndex(), db.orders->ImageIndex());
    table->Next();
    EXPECT_EQ(table->CurrentImageIndex(), -1);
}

TEST_F(OrderCalcsReportTest, ReceivedMoneyGoesToTheLinesInKindOrder)
{
    // The lines are added as service, discount, room, which is not their kind order, so the
    // expected rows show whether the report has rearranged them.
    const TID breakfast = db.AddService(QStringLiteral("Завтрак"), {}, 0);
    struct Case {
        double Received;
        QStringList Rows;
    } cases[] = {
        // Overpaid: every line fully paid.
        {1000, {"0|* Заказ|A|300|300", "1|Скидка|A|-50|-50", "2|Завтрак|A|100|100"}},
        // A negative line adds its amount to what the others receive.
        {200, {"0|* Заказ|A|300|250", "1|Скидка|A|-50|-50", "2|Завтрак|A|100|-"}},
        // Nothing paid: the lines stay as they came.
        {0, {"1|Скидка|A|-50|-", "0|* Заказ|A|300|-", "2|Завтрак|A|100|-"}},
    };
    // With 200 received, the -50 line raises the money to share to 250. The order line of 300
    // takes all of it, and nothing is left for the breakfast, which stays null rather than zero.
    for (const Case &c : cases) {
        first = db.AddOrder({{room}, ChessToday, ChessToday + 3, osLiving, {}, 350, c.Received});
        db.AddServiceLine(first, breakfast, 100, 1, 100);
        db.AddLiving(first, {}, -50, 1, QStringLiteral("Скидка"));
        db.AddLiving(first, room, 100, 3);
        auto table = BuildReport<TOrderCalcsReportTable>(0, month);
        QStringList rows = Rows(table.get());
        // Only the rows of the current case's order are compared.
        rows.removeIf([](const QString &ARow) { return !ARow.contains(u"|A|"); });
        EXPECT_EQ(rows, c.Rows) << c.Received;
        // The cases share one database, so the finished order is moved out of the period before
        // the next case builds its report.
        db.SetCreated(first, ChessToday - 100);
    }
}

// Works on TOrderData directly, without a database. The 150 goes through the order lines first:
// 100 to the first, the remaining 50 to the next. The special line gets nothing although it was
// added before them.
TEST_F(OrderCalcsReportTest, LinesOfOneKindArePaidInTheirOrder)
{
    TOrderData group;
    group.PriceReceived = TMoney::FromInt(150);
    group.AddItem(ockSpecial, QStringLiteral("второе"), TMoney::FromInt(100), {}, 1.0,
                  TMoney::FromInt(100));
    group.AddItem(ockOrder, QStringLiteral("первое"), TMoney::FromInt(100), {}, 1.0,
                  TMoney::FromInt(100));
    group.AddItem(ockOrder, QStringLiteral("третье"), TMoney::FromInt(100), {}, 1.0,
                  TMoney::FromInt(100));
    group.AddItem(ockOrder, QStringLiteral("без суммы"), std::nullopt, {}, 1.0, std::nullopt);
    // This call also rearranges Items by kind, keeping the order of adding within a kind, so the
    // loop below reads them in a different order from the one they were added in.
    group.CalcReceivedPrices();
    QStringList paid;
    for (const auto &item : group.Items)
        paid << item.Name + u'=' +
                    (item.SummReceived ? item.SummReceived->ToString() : QStringLiteral("-"));
    EXPECT_EQ(paid, (QStringList{"первое=100", "третье=50", "без суммы=-", "второе=-"}));
}

// Three rows are expected: the order's own line, the resource use attached to it, and the one
// without an order. The last is created before the attached one but must still come after it.
TEST_F(OrderCalcsReportTest, AResourceUseWithoutAnOrderComesOnceAndLast)
{
    first = db.AddOrder({{room}, ChessToday, ChessToday + 1, osReserved, {}, 100});
    db.AddLiving(first, room, 100, 1);
    const TID parking = db.AddExecution({}, ChessToday + 0.5, ChessToday + 1.5);
    db.BeginTransaction(etpNormal);
    EditRecord(db.executions, parking, [&] {
        db.executions->Summ()->SetValue(TMoney::FromInt(70));
        db.executions->SummReceived()->SetValue(TMoney::FromInt(30));
    });
    db.EndTransaction();
    const TID attached = db.AddExecution(first, ChessToday + 0.5, ChessToday + 0.75);
    Q_UNUSED(attached);
    auto table = BuildReport<TOrderCalcsReportTable>(0, month);
    const QStringList rows = Rows(table.get());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], "0|* Заказ|A|100|-");
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("3|"))) << qPrintable(rows[1]);
    EXPECT_TRUE(rows[1].contains(QStringLiteral("|A|")));
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("3|"))) << qPrintable(rows[2]);
    // Without an order there is no group to share money out, so the row shows the 70 and 30 held
    // by the resource-use record itself.
    EXPECT_TRUE(rows[2].endsWith(QStringLiteral("|-|70|30"))) << qPrintable(rows[2]);
    TTableReadLock lock(table.get());
    table->Last();
    // A resource use without an order has no order state to take, and its row shows osLiving
    // instead.
    EXPECT_EQ(table->State()->Value(), int(osLiving));
    EXPECT_EQ(table->ResourceExecutionID()->Value(), parking);
    EXPECT_FALSE(table->ExecutionBindedToOrder()->Value());
}

TEST_F(OrderCalcsReportTest, ThePieCountsCancelledAndCarriedOutOrdersOfThePeriod)
{
    ReportsTestPage page;
    page.OnPeriod = month;
    TCancelledOrdersSectorCalculator pie(&page);
    pie.Build();
    EXPECT_EQ(pie.Names(), (QStringList{"Исполнены", "Аннулированны"}));
    // With no orders the pie still has both its sectors, each at zero.
    EXPECT_EQ(pie.Values(), (QList<double>{0, 0}));
    const TID a = db.AddOrder({{room}, ChessToday, ChessToday + 1});
    db.AddOrder({{room}, ChessToday + 1, ChessToday + 2, osLiving, {}, 0, 0, {}, 1, a});
    db.AddOrder({{room2}, ChessToday, ChessToday + 1, osCancelled});
    const TID old = db.AddOrder({{room2}, ChessToday + 2, ChessToday + 3, osCancelled});
    db.SetCreated(old, ChessToday - 60);
    // Building again on the same object picks up the new orders. The split order counts once for
    // its two parts, and of the two cancelled orders only the one created in the period counts,
    // which gives 1 and 1.
    pie.Build();
    EXPECT_EQ(pie.Values(), (QList<double>{1, 1}));
    EXPECT_EQ(pie.Colors(), (QList<TColor>{SectorDefaultColor, SectorDefaultColor}));
}

// The constructor accepts any QObject as the page; the wrong kind is found only in Build(), which
// throws.
TEST_F(OrderCalcsReportTest, ATableOnAPageOfAnotherKindStopsTheBuild)
{
    QObject notAPage;
    TCancelledOrdersSectorCalculator pie(&notAPage);
    EXPECT_THROW(pie.Build(), Exception);
}

// On a seeded hotel with orders split into two and three parts (the first
// part of some created before the period, so that a later part brings the
// group) and resource-use orders with and without an order, the rows are
// those the records give: each group's rows side by side under its own
// order (the first of its orders created in the period, in table order),
// over the group's joint period, with the state of that order; one row per
// accommodation, service and resource-use line of every order of the group;
// the group's received money spread up to its lines' sum; the resource-use
// orders without an order last.
class OrderCalcsRowsTest : public ReportsGeneratedSuite<20260412u>
{
protected:
    static void SetUpTestSuite()
    {
        // The base suite must run first, because Made and Db are used from here on.
        ReportsGeneratedSuite::SetUpTestSuite();
        for (int i = 0; i < 30; ++i) {
            // Takes every 17th seeded order as a head, so the thirty heads are different orders.
            // The seed must hold at least 494 of them, as the last index is 29 x 17 = 493.
            const TID head = Made->Orders[i * 17];
            const TID room = Made->Rooms[i % Made->Rooms.size()];
            TID part = head;
            // An even i adds one part and an odd i two, making orders of two and three parts. Each
            // new part is linked to the one before it, because `part` moves along the chain.
            for (int p = 0; p < 1 + i % 2; ++p) {
                const TDateTime from = Made->Year.Start + 40 + i * 5 + p * 2;
                part = Db->AddOrder({{room}, from, from + 2, osLiving, {}, 300,
                                     i % 3 == 0 ? 300.0 : 0.0, {}, 1, part});
                Db->AddLiving(part, room, 100 + p, 2);
            }
            // Eight heads (i = 0, 4, ... 28) are moved to ten days before the year, so their
            // groups can enter the report only through a later part.
            if (i % 4 == 0)
                Db->SetCreated(head, Made->Year.Start - 10);
            // The resource use is attached to the last part, not the head, so it reaches the group
            // only if the whole chain is followed.
            if (i % 5 == 0)
                Db->AddExecution(part, Made->Year.Start + 40.5 + i * 5, Made->Year.Start + 41 + i * 5);
        }
        Db->AddExecution({}, Made->Year.Start + 3.5, Made->Year.Start + 4.5);
    }

    static QString Money(const std::optional<TMoney> &AValue)
    {
        return AValue ? AValue->ToString() : QStringLiteral("-");
    }
    static QString Money(TTlmCurrencyField *AField)
    {
        return Money(ReportOptionalMoney(AField));
    }
    static QString Number(const std::optional<double> &AValue)
    {
        return AValue ? QString::number(*AValue) : QStringLiteral("-");
    }
    static QString Percent(TTlmPercentField *AField)
    {
        const std::optional<int> value = ReportOptionalPercent(AField);
        return value ? QString::number(*value) : QStringLiteral("-");
    }
    // A null count gives no value, while a null number of times counts as one: 2 with no times
    // stays 2, and 2 with 3 times gives 6.
    static std::optional<double> CountTimes(TTlmFloatField *ACount, TTlmFloatField *ATimes)
    {
        const std::optional<double> count = ReportOptionalFloat(ACount);
        if (!count)
            return std::nullopt;
        return *count * ReportOptionalFloat(ATimes).value_or(1);
    }
    // A row's text: its group's dates and state, then the line.
    static QString Row(TDateTime AFrom, TDateTime ATo, int AState, int AKind, const QString &AName,
                       const QString &APrice, const QString &ACount, const QString &ADiscount,
                       const QString &ASumm, const TID &AService, const TID &AResource,
                       const TID &AExecution)
    {
        // The expected rows and the shown rows both go through this one format, so they can be
        // compared as plain text.
        return QStringList{QString::number(AFrom), QString::number(ATo), QString::number(AState),
                           QString::number(AKind), AName, APrice, ACount, ADiscount, ASumm,
                           AService, AResource, AExecution}
            .join(u'|');
    }
    // The same of the report's current row.
    static QString Shown(TOrderCalcsReportTable *ATable)
    {
        return Row(ATable->DateFrom()->Value(), ATable->DateTo()->Value(), ATable->State()->Value(),
                   ATable->Kind()->Value(), ATable->Name()->Value(), Money(ATable->Price()),
                   Number(ReportOptionalFloat(ATable->Count())), Percent(ATable->Discount()),
                   Money(ATable->Summ()), ATable->Service().ID->Value(),
                   ATable->Resource().ID->Value(), ATable->ResourceExecutionID()->Value());
    }
};

TEST_F(OrderCalcsRowsTest, EveryRowIsALineOfItsGroupAsTheRecordsGiveIt)
{
    const TDatePeriod period = Made->Year;
    TOrdersTable *orders = Db->orders;
    // What the report should show for one group, worked out from the records alone. Own is the
    // order its rows go under, and State and Received come from that order, not from the other
    // parts.
    struct TGroup {
        TID Own;
        QString OwnName;
        TDateTime From = 0, To = 0;
        int State = 0;
        TMoney Received;
        QStringList Lines; // without their dates and state
        TMoney LinesSumm;
    };
    QList<TGroup> groups;
    // Leads from each part of a group, including parts created outside the period, to the group's
    // index in `groups`.
    QHash<TID, int> groupOf;
    {
        TTableReadLock lock(orders);
        for (qint32 row = 0; row < orders->RecordCount(); ++row) {
            orders->SetCurrentRecordIndex(row);
            const TID id = orders->Cur();
            // An order already placed through an earlier row is passed over, so the first part in
            // table order that was created in the period becomes the group's own order.
            if (!period.Contains(orders->CreateDateTime()->Date()->Value()) || groupOf.contains(id))
                continue;
            // The parts: back to the first, then on to the last.
            TID first = id;
            for (TID from = orders->BindFromOrderID()->Value(); !from.isEmpty();) {
                first = from;
                EXPECT_TRUE(orders->Locate(from));
                from = orders->BindFromOrderID()->Value();
            }
            TGroup group;
            group.From = 1e9;
            // The step to the next part reads the current record, so the Locate() in the body must
            // succeed before BindToOrderID() is read.
            for (TID part = first; !part.isEmpty(); part = orders->BindToOrderID()->Value()) {
                EXPECT_TRUE(orders->Locate(part));
                group.From = std::min(group.From, orders->DateFrom()->Value());
                group.To = std::max(group.To, orders->DateTo()->Value());
                // The group is appended only after this loop, so the present size of `groups` is
                // the index it will get.
                if (!groupOf.contains(part))
                    groupOf.insert(part, int(groups.size()));
            }
            // Walking the chain has moved the current record; without going back to this row, the
            // fields below would come from the last part.
            orders->SetCurrentRecordIndex(row);
            group.Own = id;
            group.OwnName = orders->FullName()->Value();
            group.State = orders->State()->Value();
            group.Received = orders->PriceReceived()->IsNull() ? TMoney() : orders->PriceReceived()->Value();
            groups.append(group);
        }
    }
    // Adds one expected line to the group of its order and drops lines whose order is in no group.
    // The field order matters: the text is split again further down and its parts are taken by
    // position, with the resource-use ID at index 8.
    const auto line = [&](const TID &AOrder, int AKind, const QString &AName,
                          const std::optional<TMoney> &APrice, const std::optional<double> &ACount,
                          const QString &ADiscount, const std::optional<TMoney> &ASumm,
                          const TID &AService = {}, const TID &AResource = {},
                          const TID &AExecution = {}) {
        const int group = groupOf.value(AOrder, -1);
        if (group < 0)
            return;
        groups[group].Lines << QStringList{QString::number(AKind), AName, Money(APrice),
                                           Number(ACount), ADiscount, Money(ASumm), AService,
                                           AResource, AExecution}
                                   .join(u'|');
        if (ASumm && *ASumm > TMoney())
            groups[group].LinesSumm += *ASumm;
    };
    {
        TOrderLivingTable *living = Db->living;
        TTableReadLock lock(living);
        for (qint32 row = 0; row < living->RecordCount(); ++row) {
            living->SetCurrentRecordIndex(row);
            const QString custom = living->CustomName()->Value();
            const TNullableMoney summ = living->CurrentSumm();
            line(living->OrderID()->Value(), custom.isEmpty() ? ockOrder : ockSpecial,
                 custom.isEmpty() ? QStringLiteral("* Заказ") : custom,
                 ReportOptionalMoney(living->Price()), CountTimes(living->Count(), living->Times()),
                 Percent(living->Discount()),
                 summ.HasValue ? std::optional<TMoney>(summ.Value) : std::nullopt);
        }
    }
    {
        auto *lines = Db->orderServices;
        TTableReadLock lock(lines);
        TTableReadLock servicesLock(Db->services);
        for (qint32 row = 0; row < lines->RecordCount(); ++row) {
            lines->SetCurrentRecordIndex(row);
            const TID service = lines->Service()->Value();
            EXPECT_TRUE(Db->services->Locate(service));
            line(lines->Order()->Value(), ockService, Db->services->CurrentDisplayName(),
                 ReportOptionalMoney(lines->Price()), CountTimes(lines->Count(), lines->Times()),
                 Percent(lines->DiscountPercent()), ReportOptionalMoney(lines->Summ()), service);
        }
    }
    QStringList alone;
    {
        auto *executions = Db->executions;
        TTableReadLock lock(executions);
        for (qint32 row = 0; row < executions->RecordCount(); ++row) {
            executions->SetCurrentRecordIndex(row);
            const std::optional<TMoney> summ = ReportOptionalMoney(executions->Summ());
            // An attached resource use becomes a line of its order's group, with a count of one
            // and its sum as the price. One without an order is written out in full at once, with
            // its own dates.
            if (!executions->OrderID()->IsNull())
                line(executions->OrderID()->Value(), ockResource, executions->FullName()->Value(),
                     summ, 1.0, QStringLiteral("-"), summ, {}, executions->Resource()->Value(),
                     executions->Cur());
            else
                alone << Row(executions->DateFrom()->Value(), executions->DateTo()->Value(),
                             osLiving, ockResource, executions->FullName()->Value(), Money(summ),
                             QStringLiteral("1"), QStringLiteral("-"), Money(summ), {},
                             executions->Resource()->Value(), executions->Cur());
        }
    }
    // The groups the seeding meant to have: split ones, some brought by a
    // later part, some with a resource-use order.
    int split = 0, broughtByALaterPart = 0;
    for (const TGroup &group : groups)
        if (group.Lines.size() > 1 && group.Lines.filter(QStringLiteral("* Заказ")).size() > 1)
            ++split;
    {
        TTableReadLock lock(orders);
        for (const TGroup &group : groups) {
            ASSERT_TRUE(orders->Locate(group.Own));
            if (!orders->BindFromOrderID()->IsNull())
                ++broughtByALaterPart;
        }
    }
    // These checks make sure the seeding produced the cases under test; otherwise the comparison
    // below could pass without meeting a split group.
    ASSERT_GT(split, 20);
    ASSERT_GT(broughtByALaterPart, 3);
    ASSERT_EQ(alone.size(), 1);

    auto table = BuildReport<TOrderCalcsReportTable>(0, period);
    TTableReadLock lock(table.get());
    // Runs on through all groups and into the rows after them. Each group takes rows until the
    // order changes, so rows that are scattered or out of group order make a comparison fail.
    qint32 row = 0;
    for (const TGroup &group : groups) {
        SCOPED_TRACE(group.OwnName.toStdString());
        QStringList shown, expected;
        TMoney received;
        for (; row < table->RecordCount(); ++row) {
            table->SetCurrentRecordIndex(row);
            if (table->Order().ID->Value() != group.Own)
                break;
            ASSERT_EQ(table->Order().Lookup->Name()->Value(), group.OwnName);
            shown << Shown(table.get());
            if (!table->SummReceived()->IsNull())
                received += table->SummReceived()->Value();
        }
        for (const QString &text : group.Lines) {
            const QStringList f = text.split(u'|');
            // Resource-use rows keep the dates of their own record but take the state of the
            // group's order; the other lines take the group's joint dates.
            const bool resource = f[0].toInt() == ockResource;
            TDateTime from = group.From, to = group.To;
            if (resource) {
                TTableReadLock executionsLock(Db->executions);
                EXPECT_TRUE(Db->executions->Locate(f[8]));
                from = Db->executions->DateFrom()->Value();
                to = Db->executions->DateTo()->Value();
            }
            expected << Row(from, to, group.State, f[0].toInt(), f[1], f[2], f[3], f[4], f[5], f[6],
                            f[7], f[8]);
        }
        // Sorted on both sides, because only the set of lines in a group is compared here, not
        // their order.
        shown.sort();
        expected.sort();
        ASSERT_EQ(shown, expected);
        // The rows together show no more than was received and no more than the lines' sum: 300
        // received against lines of 402 gives 300, against lines of 250 gives 250.
        EXPECT_EQ(received, group.Received > TMoney() ? std::min(group.Received, group.LinesSumm)
                                                      : TMoney());
    }
    QStringList last;
    // Whatever is left after the last group must have no order, and is compared unsorted with the
    // records' own order.
    for (; row < table->RecordCount(); ++row) {
        table->SetCurrentRecordIndex(row);
        EXPECT_TRUE(table->Order().ID->IsNull());
        last << Shown(table.get());
    }
    EXPECT_EQ(last, alone);
}

} // namespace
