// Reference binds on the system's edit: names shown for identifiers, typed
// names checked against the referenced table, dangling identifiers kept, and
// a bind that outlives the tables it listens to.
#include "../engine/TlmTableFixture.h"
#include "base/process/cuExceptions.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/binds/unRefBinds.h"

#include <gtest/gtest.h>

namespace {

class RefBindsClientsTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr;

protected:
    void CreateFields() override { Name = AddNameField(); }
};

// CreateFields takes no arguments, so the table the reference fields point at is handed over
// through this variable. It has to be set before an orders table is added, or the fields would be
// made with a null or stale target.
TTlmTable *RefBindsTarget = nullptr;

class RefBindsOrdersTable : public TTlmTable
{
public:
    TTlmRefField *Client = nullptr;
    TTlmRefsField *Guests = nullptr;

protected:
    void CreateFields() override
    {
        Client = AddRefField(QStringLiteral("Client"), QStringLiteral("Клиент"), RefBindsTarget,
                             {foRequired});
        Guests = AddRefsField(QStringLiteral("Guests"), QStringLiteral("Гости"), RefBindsTarget);
    }
};

// Turns the outcome of CheckValue into a string: the message when an Exception is thrown, an empty
// string when the value passes. Other exception types go through to the test runner.
QString RefBindsCheck(TBind &ABind)
{
    try {
        ABind.CheckValue();
    } catch (const Exception &E) {
        return E.Message();
    }
    return {};
}

// Members are destroyed in reverse order, so the edits go before the database. The binds are
// locals of the test bodies and are gone even earlier, before TearDown runs.
struct RefBindsFixture : ::testing::Test {
    FakeDataBase db;
    RefBindsClientsTable *clients =
        db.Add<RefBindsClientsTable>(QStringLiteral("Clients"), QStringLiteral("C"));
    RefBindsOrdersTable *orders = nullptr;
    TComEdit clientEdit, guestsEdit;
    TID anna, boris, order;

    void SetUp() override
    {
        // Must come before the orders table is added, since its two fields take their target from
        // here.
        RefBindsTarget = clients;
        orders = db.Add<RefBindsOrdersTable>(QStringLiteral("Orders"), QStringLiteral("O"));
        clients->IncRefCount();
        orders->IncRefCount();
        anna = AddRecord(clients, [&] { clients->Name->SetValue(QStringLiteral("Анна")); });
        boris = AddRecord(clients, [&] { clients->Name->SetValue(QStringLiteral("Борис")); });
        // The order refers to a client that has no record, and to two guests of which the second
        // has none. AMissingRecordPassesAndKeepsItsIdentifier relies on this mix.
        order = AddRecord(orders, [&] {
            orders->Client->SetValue(QStringLiteral("пропавший"));
            orders->Guests->SetValue({boris, QStringLiteral("пропавший")});
        });
    }
    void TearDown() override
    {
        orders->DecRefCount();
        clients->DecRefCount();
    }
};

TEST_F(RefBindsFixture, AMissingRecordPassesAndKeepsItsIdentifier)
{
    TRefInEditBind client(orders->Client, nullptr, &clientEdit, 0, 0);
    TRefsInEditBind guests(orders->Guests, nullptr, &guestsEdit, 0, 0);
    // Makes the order the current record, which the binds' ShowValue reads from.
    ASSERT_TRUE(orders->Locate(order));
    client.ShowValue(false);
    guests.ShowValue(false);
    EXPECT_EQ(clientEdit.text(), QStringLiteral("(запись не найдена)"));
    EXPECT_EQ(guestsEdit.text(), QStringLiteral("Борис, (запись не найдена)"));
    EXPECT_FALSE(client.Changed());
    // Client is a required field and its edit shows a placeholder that matches no client name, yet
    // the check passes: an untouched dangling identifier counts as a value, not as a wrong name.
    EXPECT_EQ(RefBindsCheck(client), QString());
    EXPECT_EQ(RefBindsCheck(guests), QString());

    orders->BeginUpdate();
    orders->Edit();
    // Empties the field in the record being edited, so the old identifier can only come back
    // through client.ApplyValue(). Without this the last expectations on Client would hold even if
    // ApplyValue wrote nothing.
    orders->Client->Clear();
    client.ApplyValue();
    guests.ApplyValue();
    orders->Post();
    orders->EndUpdate(false);
    ASSERT_TRUE(orders->Locate(order));
    EXPECT_EQ(orders->Client->Value(), QStringLiteral("пропавший"));
    EXPECT_EQ(orders->Guests->Value(), (TIDs{boris, QStringLiteral("пропавший")}));
}

TEST_F(RefBindsFixture, TypedNamesSelectRecordsOrFailWithTheReferenceMessage)
{
    TRefInEditBind client(orders->Client, nullptr, &clientEdit, 0, 0);
    TRefsInEditBind guests(orders->Guests, nullptr, &guestsEdit, 0, 0);
    clientEdit.setText(QStringLiteral("Анна"));
    EXPECT_EQ(client.SelectedRecord(), anna);
    EXPECT_TRUE(client.Changed());
    EXPECT_EQ(client.AsVariant().ToText(), anna);
    EXPECT_EQ(RefBindsCheck(client), QString());

    // A prefix of "Анна" is not enough: the name has to match in full. With no record selected the
    // bind's value is null, and the required field reports itself as unset.
    clientEdit.setText(QStringLiteral("Ан"));
    EXPECT_TRUE(client.SelectedRecord().isEmpty());
    EXPECT_TRUE(client.AsVariant().IsNull());
    EXPECT_EQ(RefBindsCheck(client), QStringLiteral("Значение нужно задать: Клиент"));

    guestsEdit.setText(QStringLiteral("Борис, Анна"));
    EXPECT_EQ(guests.SelectedRecords(), (TIDs{boris, anna}));
    guestsEdit.setText(QStringLiteral("Борис, Виктор"));
    // The selection drops the unknown name silently and keeps the known one, so SelectedRecords
    // alone does not reveal a typing error; CheckValue does, and names the part it could not find.
    EXPECT_EQ(guests.SelectedRecords(), TIDs{boris});
    EXPECT_EQ(RefBindsCheck(guests), QStringLiteral("Значение для Гости не найдено: Виктор"));
    // Guests was made without foRequired, so an empty edit passes here where the Client bind would
    // fail.
    guestsEdit.clear();
    EXPECT_EQ(RefBindsCheck(guests), QString());
}

// A record window whose deletion is still pending when its database closes:
// its binds go after the table they listen to, which ended their listening.
TEST(RefBindsLifetime, BindsFreedAfterTheirDatabaseTouchNothingOfIt)
{
    auto db = std::make_unique<FakeDataBase>();
    auto *clients = db->Add<RefBindsClientsTable>(QStringLiteral("Clients"), QStringLiteral("C"));
    RefBindsTarget = clients;
    auto *orders = db->Add<RefBindsOrdersTable>(QStringLiteral("Orders"), QStringLiteral("O"));
    clients->IncRefCount();
    orders->IncRefCount();
    TComEdit clientEdit, guestsEdit;
    auto client = std::make_unique<TRefInEditBind>(orders->Client, nullptr, &clientEdit, 0, 0);
    auto guests = std::make_unique<TRefsInEditBind>(orders->Guests, nullptr, &guestsEdit, 0, 0);
    // The count is taken as a base instead of an exact number, so other listeners of the table do
    // not matter. Both binds listen to clients, hence at least two, and freeing one must lower the
    // count by exactly one.
    const int listening = clients->ListenerCount();
    EXPECT_GE(listening, 2);
    guests.reset();
    EXPECT_EQ(clients->ListenerCount(), listening - 1);

    orders->DecRefCount();
    clients->DecRefCount();
    // The client bind is still alive at this point, with its table gone. Resetting it afterwards
    // is the real check; it has no expectation of its own and passes by not crashing.
    db.reset();
    RefBindsTarget = nullptr;
    client.reset();
}

} // namespace
