/*
 * Checks what a session answers after a user record has been loaded into it: read and write rights
 * by item and by table, restrictions on those rights, marks and identity. Each fixture test writes
 * a user, logs it in through the fixture database and then asks the session. Several tests log in
 * more than once on the same session, so the order of their steps matters: a later login has to
 * replace what the earlier one left. The service access code is tested apart from this, on base
 * texts set by a free function.
 */
#include "UsersFixture.h"

#include "../base/TestLog.h"
#include "base/values/cuTextUtils.h"
#include "engine/fields/unTlmFieldHost.h"

#include <gtest/gtest.h>

namespace
{

class UserSessionTest : public ::testing::Test
{
protected:
    // The database is declared before the session so that it is destroyed after it. The session is
    // filled from the database's records and should not outlive them.
    UsersDataBase db;
    TUserSession session;
};

} // namespace

TEST_F(UserSessionTest, RightsByItemName)
{
    // The lists hold one item a line, first the read items, then the write items. Root.Admin
    // stands only in the read list here, and that is enough for IsAdmin below.
    const TID user = db.AddUser("anna", "1", "Root.Admin\nOrders", "Orders\nUsers");
    db.Login(session, user);
    // The login also makes this object the session that the tables consult.
    EXPECT_EQ(TableUserSession(), &session);
    // Root.Admin grants every read, and no write beyond the list.
    for (const char *item : {"Orders", "Clients", "Anything", "users"})
        EXPECT_TRUE(session.HasReadAccess(QString::fromLatin1(item))) << item;
    EXPECT_TRUE(session.HasWriteAccess(QStringLiteral("Orders")));
    EXPECT_FALSE(session.HasWriteAccess(QStringLiteral("Clients")));
    EXPECT_TRUE(session.IsAdmin());
    EXPECT_TRUE(session.HasWriteAccessItem(QStringLiteral("Orders")));
    // Holding "Orders" does not grant an item whose name merely begins with it.
    EXPECT_FALSE(session.HasWriteAccessItem(QStringLiteral("Orders.Delete")));
    // By table: its access item name; a table of no database is open.
    db.employees->SetTableUserAccessItemName(QStringLiteral("Orders"));
    EXPECT_TRUE(session.HasWriteAccess(static_cast<TTlmTable *>(db.employees)));
    EXPECT_FALSE(session.HasWriteAccess(static_cast<TTlmTable *>(db.partners)));
    PersonsTestTable independent;
    independent.CreateIndependent({});
    EXPECT_TRUE(session.HasWriteAccess(static_cast<TTlmTable *>(&independent)));

    // Names are compared exactly: "users" does not grant "Users".
    const TID other = db.AddUser("boris", "1", "users", "users");
    db.Login(session, other);
    EXPECT_FALSE(session.HasReadAccess(QStringLiteral("Users")));
    EXPECT_FALSE(session.IsAdmin());
    // The previous user of this session could read Orders, both by the list and through
    // Root.Admin. The refusal shows that nothing of those rights is left after the new login.
    EXPECT_FALSE(session.HasReadAccess(QStringLiteral("Orders")));
}

TEST_F(UserSessionTest, ServiceMode)
{
    const TID user = db.AddUser("anna", "1", "Orders", "");
    // The user has no write items at all and may read only Orders, so every right granted below
    // comes from the mode.
    db.Login(session, user, true);
    EXPECT_TRUE(session.GodMode());
    EXPECT_TRUE(session.HasReadAccess(QStringLiteral("Clients")));
    EXPECT_TRUE(session.HasWriteAccess(static_cast<TTlmTable *>(db.partners)));
    EXPECT_TRUE(session.IsAdmin());
    // The tables' action log skips the service mode.
    EXPECT_TRUE(TableUserSession()->GodMode());

    // Opened with the user's rights, those apply.
    db.Login(session, user, true, true);
    EXPECT_TRUE(session.HasReadAccess(QStringLiteral("Orders")));
    EXPECT_FALSE(session.HasReadAccess(QStringLiteral("Clients")));
    EXPECT_FALSE(session.IsAdmin());
}

TEST_F(UserSessionTest, RestrictionsOfTheRights)
{
    // Each element under Addits is named after an access item and holds a Read and a Write part.
    // As the checks below show, UO sets OwnerOnly, LM sets CreateDateOnly and EB sets
    // ExecutionDaysBefore.
    const QString addits = QStringLiteral(
        "<Addits><Orders><Read UO=\"1\" LM=\"3\"/><Write EB=\"2\"/></Orders>"
        "<Clients><Read LM=\"3\"/><Write LM=\"5\"/></Clients></Addits>");
    const TID user = db.AddUser("anna", "1", "Orders\nClients", "Orders\nClients", {}, {}, addits);
    db.Login(session, user);
    const TAccessItemAddits *read = session.GetReadAccessItemAddits(QStringLiteral("Orders"));
    const TAccessItemAddits *write = session.GetWriteAccessItemAddits(QStringLiteral("Orders"));
    // An item without restrictions yields a null pointer, as Tasks does below, so the result has
    // to be tested before it is read.
    ASSERT_NE(read, nullptr);
    ASSERT_NE(write, nullptr);
    EXPECT_TRUE(read->OwnerOnly);
    EXPECT_EQ(read->CreateDateOnly, 3);
    // The write restriction takes the read one's owner rule and date limit.
    EXPECT_TRUE(write->OwnerOnly);
    EXPECT_EQ(write->CreateDateOnly, 3);
    EXPECT_EQ(write->ExecutionDaysBefore, 2);
    // Its own date limit wins.
    EXPECT_EQ(session.GetWriteAccessItemAddits(QStringLiteral("Clients"))->CreateDateOnly, 5);
    EXPECT_EQ(session.GetReadAccessItemAddits(QStringLiteral("Tasks")), nullptr);

    // A text that is no knot gives no restrictions.
    const TID broken = db.AddUser("boris", "1", "Orders", "Orders", {}, {}, "<Addits><Orders>");
    db.Login(session, broken);
    EXPECT_EQ(session.GetReadAccessItemAddits(QStringLiteral("Orders")), nullptr);
}

TEST_F(UserSessionTest, MarksAndTheUser)
{
    // Without a session user: both empty allowed, any mark refused.
    EXPECT_TRUE(session.HasAccessByMarks({}, {}));
    EXPECT_FALSE(session.HasAccessByMarks(QStringLiteral("M1"), {}));
    EXPECT_FALSE(session.HasAccessByMarks({}, QStringLiteral("M1")));

    const TID employee = db.AddEmployee("Иванов", {QStringLiteral("M1"), QStringLiteral("M2")});
    db.Login(session, db.AddUser("anna", "1", "", "", employee));
    EXPECT_EQ(session.EmployeeMarks(), TIDs({QStringLiteral("M1"), QStringLiteral("M2")}));
    // With lists a mark the employee must have, Without one that shuts the employee out. In the
    // last row the employee, who has M1 and M2, meets both conditions, and the excluding mark
    // wins.
    const struct {
        const char *With, *Without;
        bool Result;
    } cases[] = {{"", "", true},     {"M1", "", true},   {"M3", "", false},
                 {"", "M3", true},   {"", "M2", false},  {"M1", "M2", false}};
    for (const auto &c : cases)
        EXPECT_EQ(session.HasAccessByMarks(QString::fromLatin1(c.With),
                                           QString::fromLatin1(c.Without)),
                  c.Result)
            << c.With << " " << c.Without;
    EXPECT_TRUE(session.IsUser(employee, {}));
    EXPECT_FALSE(session.IsUser(QStringLiteral("X"), QStringLiteral("P")));

    // A partner's login ignores the employee argument.
    db.Login(session, db.AddUser("partner", "1", "", "", {}, QStringLiteral("P")));
    EXPECT_TRUE(session.IsUser(QStringLiteral("X"), QStringLiteral("P")));
    EXPECT_FALSE(session.IsUser(employee, QStringLiteral("Q")));
}

TEST_F(UserSessionTest, ALoginWhoseEmployeeIsMissingKeepsNoOldMarks)
{
    const TID employee = db.AddEmployee("Иванов", {QStringLiteral("M1")});
    db.Login(session, db.AddUser("anna", "1", "", "", employee));
    ASSERT_FALSE(session.EmployeeMarks().isEmpty());
    // The log has to exist before the second login, which is the step that reports the missing
    // employee.
    TestLog log;
    session.Clear();
    EXPECT_TRUE(session.User().isEmpty());
    EXPECT_TRUE(session.LogUserActions());
    db.Login(session, db.AddUser("boris", "1", "", "", QStringLiteral("gone")));
    // The ID is kept although no such employee exists. Only the marks, which would come from that
    // record, stay empty, and the login still completes with a login time.
    EXPECT_EQ(session.UserEmployee(), QStringLiteral("gone"));
    EXPECT_TRUE(session.EmployeeMarks().isEmpty());
    EXPECT_FALSE(session.HasAccessByMarks(QStringLiteral("M1"), {}));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("UserEmployeeNotFound")));
    EXPECT_GT(session.LoginDateTime(), 0);
}

TEST(ServiceAccessCode, NoneWithoutConfiguredBaseTexts)
{
    SetServiceAccessBaseTexts({}, {});
    EXPECT_TRUE(BuildServiceAccessCode(false).isEmpty());
    EXPECT_TRUE(BuildServiceAccessCode(true).isEmpty());
    // A configured base text gives the code with the day and the hour.
    SetServiceAccessBaseTexts(ScrambleSettingValue(QStringLiteral("ab"), 40361), {});
    EXPECT_TRUE(BuildServiceAccessCode(false).startsWith(QStringLiteral("ab")));
    // The code depends on the clock, so the test fixes only its start and a minimum length.
    EXPECT_GT(BuildServiceAccessCode(false).size(), 3);
    EXPECT_TRUE(BuildServiceAccessCode(true).isEmpty());
    // The base texts outlast this test, so they are emptied again for whatever runs later in the
    // process.
    SetServiceAccessBaseTexts({}, {});
}

TEST_F(UserSessionTest, TheRightsOfUserDefinedFieldsAskTheSession)
{
    // The pointer is taken before any login and used across two of them. Its answers follow the
    // session's current state, so it need not be fetched again after a login.
    ITlmTunedFieldRights *rights = session.TunedFieldRights();
    ASSERT_NE(rights, nullptr);
    const TID employee = db.AddEmployee("Иванов", {QStringLiteral("M1")});
    db.Login(session, db.AddUser("anna", "1", "", "", employee));
    EXPECT_TRUE(rights->HasAccessByMarks(QStringLiteral("M1"), {}));
    EXPECT_FALSE(rights->HasAccessByMarks({}, QStringLiteral("M1")));
    EXPECT_TRUE(rights->IsUser(employee, {}));
    EXPECT_FALSE(rights->GodMode());
    // Without the tables of user-defined fields and views nothing is found.
    TTlmTunedFieldAccess access;
    EXPECT_FALSE(rights->FindTunedField(QStringLiteral("F1"), access));
    EXPECT_FALSE(rights->AccessibleViewHoldsField(QStringLiteral("F1")));
    db.Login(session, db.AddUser("boris", "1"), true);
    EXPECT_TRUE(rights->GodMode());
}
