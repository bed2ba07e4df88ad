/*
 * Checks the users table itself: its registration and fields, the search for a user at login, the
 * image, protection against deletion, the first record of a new database and the names shown for
 * users. Most tests write records through the fixture database and then ask the table about the
 * located one. The deletion test also needs a session, because the answer depends on who is logged
 * in. As a login moves the table to the user it loads, that test locates its target again after
 * each login.
 */
#include "UsersFixture.h"

#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/storage/unTlmTableStorage.h"
#include "model/settings/unGeneralValues.h"

#include <gtest/gtest.h>

namespace
{

class UsersTableTest : public ::testing::Test
{
protected:
    UsersDataBase db;
};

} // namespace

TEST_F(UsersTableTest, RegistrationAndFields)
{
    // The descriptor is found by the address of the global table variable, not by the table's
    // name.
    const TTlmTableDescriptor *d = TableDescriptors().Find(&UsersTable);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->TableName(), QStringLiteral("Users"));
    EXPECT_EQ(d->CharName(), QStringLiteral("U"));
    EXPECT_EQ(d->Options(), TTlmTableOptions(etoAllowTune) | etoSmallDictionary);
    const TTriggerEvent *event = TriggerEvents().ItemByID(TriggerUserEntered);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->BaseTableVar(), &UsersTable);
    EXPECT_EQ(event->Caption(), QStringLiteral("Пользователь программы вошел в базу данных"));
    EXPECT_EQ(db.users->TableCaption(), QStringLiteral("Пользователи"));
    EXPECT_EQ(db.users->ImageIndex(), 3);
    // The person-role fields first, then the table's own, in this order.
    int previous = -1;
    for (const char *name : {"EmployeeID", "ClientID", "PartnerID", "Name", "Login", "Password",
                             "ReadTables", "WriteTables", "Addits", "SendChangesOnExit",
                             "BlockForOtherAdmins", "CashboxExamOnEnter", "CashboxExamOnExit",
                             "SessionLimitMinutes"}) {
        TTlmField *field = db.users->FieldByName(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        EXPECT_GT(field->FieldIndex(), previous) << name;
        previous = field->FieldIndex();
    }
    EXPECT_EQ(db.users->DisplayNameField(), db.users->Name());
    EXPECT_EQ(db.users->Login()->Macro(), QStringLiteral("LOGIN"));
    EXPECT_TRUE(db.users->Password()->Options().Contains(foPassword));
    EXPECT_EQ(db.users->EmployeeID()->RefTo(), db.employees);
    EXPECT_TRUE(db.users->IsRoleAccessibleForTable(db.partners));
    EXPECT_TRUE(db.users->IsRoleAccessibleForTable(db.employees));
}

TEST_F(UsersTableTest, FindingAUserByLoginAndPassword)
{
    // Two users share a login, one stored with a plain password and one with an encoded password.
    // Finding the second by "2" shows that the search does not stop at the first record with a
    // matching login.
    const TID first = db.AddUser("anna", "1");
    const TID second = db.AddUser("anna", EncodePassword("2"));
    db.AddUser("Boris", "3");
    const struct {
        const char *Login, *Password;
        bool LoginValid, PasswordValid;
        TID User;
    } cases[] = {
        {"anna", "1", true, true, first},
        {"anna", "2", true, true, second}, // the stored form matches the typed password
        {"anna", "3", true, false, {}},
        {"Anna", "1", false, false, {}},   // letter case matters
        {"boris", "3", false, false, {}},
        {"Boris", "3", true, true, {}},
        {"", "", false, false, {}},
    };
    for (const auto &c : cases) {
        // The outputs start with values a failed search must overwrite: both flags true and a
        // stale ID. This catches a search that returns without setting them, and it shows that the
        // ID is emptied when nobody is found.
        bool loginValid = true, passwordValid = true;
        TID user = QStringLiteral("stale");
        const bool found = db.users->FindUser(QString::fromUtf8(c.Login),
                                              QString::fromUtf8(c.Password), loginValid,
                                              passwordValid, user);
        EXPECT_EQ(loginValid, c.LoginValid) << c.Login << c.Password;
        EXPECT_EQ(passwordValid, c.PasswordValid) << c.Login << c.Password;
        EXPECT_EQ(found, c.LoginValid && c.PasswordValid);
        // A row that finds a user but names none, as "Boris" does, leaves the ID unchecked. After
        // a failed search the ID is compared in any case.
        if (!c.User.isEmpty() || !found) {
            EXPECT_EQ(user, c.User) << c.Login << c.Password;
        }
    }
}

TEST_F(UsersTableTest, TheAdministratorImage)
{
    // Image 116 needs Root.Admin to be the only write item. Spaces around it are ignored, but a
    // second item or other letter case gives the usual 3.
    const struct {
        const char *Write;
        int Image;
    } cases[] = {{" Root.Admin ", 116}, {"Root.Admin", 116}, {"Root.Admin\nOrders", 3},
                 {"", 3},               {"root.admin", 3}};
    for (const auto &c : cases) {
        // The read list stays empty, so the image follows from the write items alone.
        db.users->Locate(db.AddUser("u", "1", {}, QString::fromLatin1(c.Write)));
        EXPECT_EQ(db.users->CurrentImageIndex(), c.Image) << c.Write;
    }
}

TEST_F(UsersTableTest, AProtectedAccountIsDeletedOnlyByItsUserOrInServiceMode)
{
    TUserSession session;
    // Both users have the same administrator rights, so the flag set on the first is the only
    // thing that separates them.
    const TID admin = db.AddUser("admin", "1", "Root.Admin", "Root.Admin");
    const TID other = db.AddUser("other", "1", "Root.Admin", "Root.Admin");
    EditRecord(db.users, admin, [&] { db.users->BlockForOtherAdmins()->SetValue(true); });

    db.Login(session, other);
    // Login left the table on the other user, and the check is about the current record.
    db.users->Locate(admin);
    EXPECT_FALSE(CurrentCheckDeleteAccess(db.users, false));
    try {
        // With true the refusal comes as an exception instead of a false result.
        CurrentCheckDeleteAccess(db.users, true);
        ADD_FAILURE() << "deleting a protected account was allowed";
    } catch (const Exception &e) {
        // The first check ties the message to its constant, the second pins the wording the user
        // sees.
        EXPECT_EQ(e.Message(), sProtectedAccount);
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Данная учетная запись защищена от изменений и удаления"));
    }
    // An unprotected account is deleted by any administrator.
    db.users->Locate(other);
    EXPECT_TRUE(CurrentCheckDeleteAccess(db.users, false));

    db.Login(session, admin);
    db.users->Locate(admin);
    EXPECT_TRUE(CurrentCheckDeleteAccess(db.users, false));
    db.Login(session, other, true);
    db.users->Locate(admin);
    EXPECT_TRUE(CurrentCheckDeleteAccess(db.users, false));
}

TEST_F(UsersTableTest, TheFirstUserOfANewDataBaseKeepsItsPasswordEncoded)
{
    TTlmTableInitialValues values;
    values.UserID = QStringLiteral("7");
    values.EmployeeID = QStringLiteral("3");
    values.Login = QStringLiteral("director");
    values.Password = QStringLiteral("secret");
    // The values are handed over through shared state that FillInitialRecords reads. They are set
    // just before the call and emptied right after it, so that no other table is filled from them.
    SetInitialRecordValues(values);
    db.users->FillInitialRecords();
    SetInitialRecordValues(TTlmTableInitialValues());
    ASSERT_TRUE(db.users->Locate(QStringLiteral("7")));
    EXPECT_EQ(db.users->EmployeeID()->Value(), QStringLiteral("3"));
    EXPECT_NE(db.users->Password()->Value(), QStringLiteral("secret"));
    int length = 0;
    // Being different from the typed text is not enough: the stored value must also be recognised
    // as an encoded password. Finding the user by "secret" below then shows that it still matches
    // what is typed.
    EXPECT_TRUE(IsEncodedPassword(db.users->Password()->Value(), length));
    // The values above carry no rights. The first user gets Root.Admin in both lists, so a new
    // database has an administrator from the start.
    EXPECT_EQ(db.users->WriteItems()->Value(), QStringLiteral("Root.Admin"));
    EXPECT_EQ(db.users->ReadItems()->Value(), QStringLiteral("Root.Admin"));
    bool loginValid = false, passwordValid = false;
    TID user;
    EXPECT_TRUE(db.users->FindUser("director", "secret", loginValid, passwordValid, user));
    EXPECT_EQ(user, QStringLiteral("7"));
}

TEST_F(UsersTableTest, NamesCarryThePersonOfTheUser)
{
    const TID employee = db.AddEmployee("Борисов");
    db.AddUser("b", "1", {}, {}, employee);
    const TID partner =
        AddRecord(db.partners, [&] { db.partners->NameField()->SetValue("Агентство"); });
    db.AddUser("a", "1", {}, {}, {}, partner);
    TTlmRecordNames names;
    // Each entry carries the name and ID of the employee or partner behind the user, not the login
    // or the user's own ID. The partner's user was added last but comes first, so the result does
    // not follow the order of creation.
    db.users->FillNames(names, false);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0].Name, QStringLiteral("Агентство"));
    EXPECT_EQ(names[0].ID, partner);
    EXPECT_EQ(names[1].Name, QStringLiteral("Борисов"));
    EXPECT_EQ(names[1].ID, employee);
}
