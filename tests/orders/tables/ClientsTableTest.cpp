// The clients over real orders and cash-box records: the order totals and
// counts, the personal balance, the debt date, the order states and the
// macros of the first clients.
#include "../BusinessFixture.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/services/unCustomRulesTable.h"
#include "engine/services/unTriggerEvents.h"
#include "model/persons/unTasksTables.h"
#include "engine/tables/unMacros.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"

#include <gtest/gtest.h>

namespace
{

constexpr TDateTime kClientsTableDay = 45292; // 2024-01-01

TVariant Rub(qint64 AUnits)
{
    return TVariant(TMoney::FromInt(AUnits));
}

class ClientsTest : public ::testing::Test
{
protected:
    BusinessDataBase db;
    TClientsTable *clients = db.clients;

    // The value of a field of a client, read as a grid reads it.
    TVariant Get(const TID &AClient, TTlmField *AField)
    {
        TTableReadLock lock(clients);
        clients->Locate(AClient);
        return AField->AsVariant();
    }
};

TEST_F(ClientsTest, TotalsCountsAndBalance)
{
    const TID anna = db.AddClient(QStringLiteral("Анна"));
    const TID boris = db.AddClient(QStringLiteral("Борис"));
    const TID nobody = db.AddClient(QStringLiteral("Никто"));
    db.AddOrder({{anna}, kClientsTableDay, kClientsTableDay + 3, osLiving, 900, 500});
    // Anna is the second client here: she counts, but does not pay.
    db.AddOrder({{boris, anna}, kClientsTableDay + 5, kClientsTableDay + 6, osReserved, 100, 0});
    db.AddBalanceMove(anna, 200);

    EXPECT_EQ(Get(anna, clients->OrdersPrice()), Rub(900));
    EXPECT_EQ(Get(anna, clients->OrdersPriceReceived()), Rub(500));
    EXPECT_EQ(Get(anna, clients->OrdersToPay()), Rub(400));
    EXPECT_EQ(Get(anna, clients->OrdersActiveCount()), TVariant(1));
    EXPECT_EQ(Get(anna, clients->OrdersReservedCount()), TVariant(1));
    EXPECT_TRUE(Get(anna, clients->OrdersFinishedCount()).IsNull()) << "counts are never 0";
    EXPECT_EQ(Get(anna, clients->Balance()), Rub(200));
    EXPECT_EQ(Get(anna, clients->BalanceDelta()), Rub(-200));
    EXPECT_EQ(Get(boris, clients->OrdersPrice()), Rub(100));
    EXPECT_EQ(Get(boris, clients->OrdersReservedCount()), TVariant(1));
    // 300 a day, 500 paid: the second day is 100 short and the third unpaid;
    // the balance of 200 covers the second day and a third of the last.
    EXPECT_EQ(Get(anna, clients->MinusDate()), TVariant(kClientsTableDay + 2));

    const TTlmFieldDynArray figures{
        clients->OrdersPrice(),         clients->OrdersPriceReceived(), clients->OrdersToPay(),
        clients->OrdersReservedCount(), clients->OrdersActiveCount(),   clients->OrdersFinishedCount(),
        clients->OrdersCancelledCount(), clients->Balance(),            clients->BalanceDelta(),
        clients->MinusDate()};
    for (TTlmField *field : figures)
        EXPECT_TRUE(Get(nobody, field).IsNull()) << field->FieldName().toStdString();
}

TEST_F(ClientsTest, FiguresFollowChangesOfOrdersAndCashbox)
{
    const TID anna = db.AddClient(QStringLiteral("Анна"));
    const TID order = db.AddOrder({{anna}, kClientsTableDay, kClientsTableDay + 1, osReserved, 100, 0});
    EXPECT_EQ(Get(anna, clients->OrdersPrice()), Rub(100));
    EXPECT_EQ(Get(anna, clients->MinusDate()), TVariant(kClientsTableDay));

    db.InTransaction([&] {
        EditRecord(db.orders, order, [&] { db.orders->State()->SetValue(osCancelled); });
        return TID();
    });
    db.AddOrder({{anna}, kClientsTableDay + 2, kClientsTableDay + 3, osReserved, 50, 0});
    EXPECT_EQ(Get(anna, clients->OrdersPrice()), Rub(150));
    EXPECT_EQ(Get(anna, clients->OrdersCancelledCount()), TVariant(1));
    EXPECT_EQ(Get(anna, clients->OrdersReservedCount()), TVariant(1));

    // A top-up equal to the whole debt clears it.
    db.AddBalanceMove(anna, 150);
    EXPECT_EQ(Get(anna, clients->Balance()), Rub(150));
    EXPECT_TRUE(Get(anna, clients->MinusDate()).IsNull());
}

// A stay of four nights at 2 500 with 4 000 paid, split once: both parts
// carry the stay's money, and the card counts the stay once, as the cash box
// and the stay's price say.
TEST_F(ClientsTest, ASplitStayCountsOnce)
{
    const TID anna = db.AddClient(QStringLiteral("Анна"));
    const TID second = db.AddOrder({{anna}, kClientsTableDay + 2, kClientsTableDay + 4, osLiving, 10000, 4000});
    const TID first =
        db.AddOrder({{anna}, kClientsTableDay, kClientsTableDay + 2, osLiving, 10000, 4000, {}, second});
    db.InTransaction([&] {
        EditRecord(db.orders, second, [&] { db.orders->BindFromOrderID()->SetValue(first); });
        return TID();
    });
    db.InTransaction([&] {
        return AddRecord(db.cashbox, [&] {
            db.cashbox->Order()->SetValue(first);
            db.cashbox->Money()->SetValue(TMoney::FromInt(4000));
        });
    });
    // From the records: the stay's price once, and what the cash box took for
    // its parts.
    TMoney price, paid;
    {
        TTableReadLock lock(db.orders);
        ASSERT_TRUE(db.orders->Locate(first));
        price = db.orders->Price()->Value();
        TTableReadLock cash(db.cashbox);
        db.cashbox->ForEachRead(
            [&] {
                if (db.cashbox->Order()->Value() == first || db.cashbox->Order()->Value() == second)
                    paid += db.cashbox->Money()->Value();
            },
            feoNoSetWaitCursor);
    }
    EXPECT_EQ(Get(anna, clients->OrdersPrice()), TVariant(price));
    EXPECT_EQ(Get(anna, clients->OrdersPriceReceived()), TVariant(paid));
    EXPECT_EQ(Get(anna, clients->OrdersToPay()), TVariant(price - paid));
    // 2 500 a night over the stay's four nights: 4 000 pays the first and
    // part of the second.
    EXPECT_EQ(Get(anna, clients->MinusDate()), TVariant(kClientsTableDay + 1));
}

TEST_F(ClientsTest, OrderStatesTakeTheHighestRank)
{
    struct Case {
        int First, Second, Expected;
    };
    const Case cases[] = {{osCancelled, osLiving, osLiving},
                          {osRepair, osDeparted, osDeparted},
                          {osLiving, osReserved, osLiving},
                          {osTemporary, osUnprocessed, osUnprocessed}};
    QList<TID> ids;
    for (const Case &c : cases) {
        const TID client = db.AddClient(QStringLiteral("Клиент"));
        db.AddOrder({{client}, kClientsTableDay, kClientsTableDay + 1, c.First});
        db.AddOrder({{TID(QStringLiteral("gone")), client}, kClientsTableDay, kClientsTableDay + 1, c.Second});
        ids.append(client);
    }
    const TID none = db.AddClient(QStringLiteral("Без заказов"));
    clients->CalcOrderStates();
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(Get(ids[i], clients->OrderState()), TVariant(cases[i].Expected)) << i;
    EXPECT_TRUE(Get(none, clients->OrderState()).IsNull());
    // Kept in memory only: nothing of it goes into a transaction.
    for (const auto &t : db.Written)
        EXPECT_FALSE(t->Data()->AsText().contains(QStringLiteral("OrderState")));
}

TEST_F(ClientsTest, OrderStatesCopyTheOrdersStates)
{
    const TEnum &states = clients->OrderState()->Enum();
    const TEnum &source = db.orders->State()->Enum();
    ASSERT_EQ(states.Count(), source.Count());
    for (int i = 0; i < states.Count(); ++i) {
        EXPECT_EQ(states.Items(i).ID(), source.Items(i).ID());
        EXPECT_EQ(states.Items(i).Caption(), source.Items(i).Caption());
    }
}

TEST_F(ClientsTest, ClientsMacrosLevels)
{
    const TID person = db.AddClient(QStringLiteral("Иванов"));
    const TID company = db.AddClient(QStringLiteral("ООО Ромашка"), true);
    const TID second = db.AddClient(QStringLiteral("Петров"));
    const auto values = [&](const TIDs &AClients) {
        TMacros macros(mtGeneral, mfmAll);
        FillClientsMacros(&macros, AClients);
        QStringList result;
        for (const char *name : {"NAME", "CNAME", "PNAME", "FNAME"}) {
            TMacro *macro = macros.Find(QString::fromLatin1(name));
            result << (macro ? macro->Value() : QStringLiteral("-"));
        }
        return result.join(QLatin1Char('|'));
    };
    EXPECT_EQ(values({person, company, second}), "Иванов|ООО Ромашка|Иванов|ООО Ромашка");
    // Only persons: the company level is declared without a value, and the
    // last level shows the first client.
    EXPECT_EQ(values({second, person}), "Петров||Петров|Петров");
    // An unknown first client still declares its level.
    EXPECT_EQ(values({TID(QStringLiteral("gone")), company}), "|ООО Ромашка||ООО Ромашка");
    // An empty list declares the four levels (the table stands on a record).
    clients->Locate(person);
    EXPECT_EQ(values({}), "|||");
}

TEST_F(ClientsTest, BlackListedImageIsComposed)
{
    EXPECT_EQ(TClientsTable::GetImageIndexEx(false, false), 24);
    EXPECT_EQ(TClientsTable::GetImageIndexEx(true, false), 83);
    // Without the widget layer the composed image is the base one.
    EXPECT_EQ(TClientsTable::GetImageIndexEx(true, true), 83);
}

TEST(ClientsAccess, FiguresNeedTheReadRightOfTheOrders)
{
    BusinessDataBase db;
    const TID anna = db.AddClient(QStringLiteral("Анна"));
    db.AddOrder({{anna}, kClientsTableDay, kClientsTableDay + 1, osReserved, 100, 0});
    db.orders->Price()->DenyReadAccess();
    db.clients->Locate(anna);
    EXPECT_TRUE(db.clients->OrdersPrice()->IsNull());
    EXPECT_EQ(db.clients->OrdersReservedCount()->AsVariant(), TVariant(1));
}

} // namespace

namespace
{

// Walks a rules table as the rules' processors do and notes every rule
// that accepts an event, with the event's record.
class ClientsRulesProcessor : public TTriggerProcessor
{
public:
    TCustomRulesTable *Rules = nullptr;
    QList<std::pair<TID, TID>> Accepted;
    int Process(TTriggerEventProcessKind AKind, TTriggerEvent *AEvent, const TID &,
                TTriggerEventParams &AParams) override
    {
        int count = 0;
        TTableReadLock lock(Rules);
        for (Rules->First(); !Rules->Eof(); Rules->Next())
            if (Rules->CurrentAcceptTriggerEvent(AKind, AEvent, AParams)) {
                Accepted.append({Rules->Cur(), AParams.FSourceRecord});
                ++count;
            }
        return count;
    }
};

} // namespace

// A client made here fires "Создан клиент": the rule of that event accepts
// it (a task rule, as a user sets one up). Editing the client does not.
TEST_F(ClientsTest, ACreatedClientFiresItsEventToItsRule)
{
    RegisterTasksTables();
    const int before = db.TableCount();
    db.CheckTableCreated(&TaskRulesTable);
    for (int i = before; i < db.TableCount(); ++i)
        db.Tables(i)->IncRefCount();
    auto *rules = static_cast<TTaskRulesTable *>(TaskRulesTable);
    ASSERT_NE(TriggerEvents().ItemByID(TriggerClientCreated), nullptr);
    EXPECT_EQ(TriggerEvents().ItemByID(TriggerClientCreated)->Caption(),
              QStringLiteral("Создан клиент"));
    const TID rule = db.InTransaction([&] {
        return AddRecord(rules, [&] {
            rules->Event()->SetValue(TriggerClientCreated);
        });
    });
    auto processor = std::make_unique<ClientsRulesProcessor>();
    processor->Rules = rules;
    ClientsRulesProcessor *heard = processor.get();
    RegisterTriggerProcessor(std::move(processor));

    const TID client = db.AddClient(QStringLiteral("Иванов"));
    ASSERT_EQ(heard->Accepted.size(), 1);
    EXPECT_EQ(heard->Accepted[0].first, rule);
    EXPECT_EQ(heard->Accepted[0].second, client);

    db.InTransaction([&] {
        EditRecord(clients, client, [&] { clients->NameField()->SetValue(QStringLiteral("Иванов И.")); });
        return TID();
    });
    EXPECT_EQ(heard->Accepted.size(), 1);
    FreeTriggerProcessors();
}
