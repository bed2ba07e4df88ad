/*
 * Sets up a users table beside two small person tables and offers helpers that write people and
 * users and log a user in. A test adds the employee or partner first, because the user record
 * refers to it by ID, and then passes the new user's ID to Login.
 */
#pragma once
// A database with the users table over stand-ins for the employees (with
// marks) and the partners, and the run's one user session.
#include "SettingsFixture.h"

#include "base/process/cuPasswords.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"

class UsersDataBase : public ModelDataBase
{
public:
    // The comma expression runs the call and yields true, so a member can carry it. Members are
    // initialized in order of declaration, which sets the marks class before the employees table,
    // the one using marks, is added.
    bool marksClass = (TTlmCustomTable::SetMarksTableClass(TableCreatorOf<MarksTestTable>()), true);
    PersonsTestTable *employees =
        Add<PersonsTestTable>(QStringLiteral("Persons"), QStringLiteral("P"), etoUseMarksTable);
    PersonsTestTable *partners =
        Add<PersonsTestTable>(QStringLiteral("Partners"), QStringLiteral("P2"));
    TUsersTable *users = nullptr;

    UsersDataBase()
    {
        RegisterUsersTables();
        Make({&UsersTable}, {});
        users = static_cast<TUsersTable *>(UsersTable);
    }
    // The marks class is a static setting that would outlive this object, so it is reset here.
    ~UsersDataBase() override { TTlmCustomTable::SetMarksTableClass(nullptr); }
    UsersDataBase(const UsersDataBase &) = delete;
    UsersDataBase &operator=(const UsersDataBase &) = delete;

    TID AddEmployee(const QString &AName, const TIDs &AMarks = {})
    {
        return AddRecord(employees, [&] {
            employees->NameField()->SetValue(AName);
            employees->Marks()->SetValue(AMarks);
        });
    }
    // A user with its login, password and item lists (one name a line).
    TID AddUser(const QString &ALogin, const QString &APassword, const QString &ARead = {},
                const QString &AWrite = {}, const TID &AEmployee = {}, const TID &APartner = {},
                const QString &AAddits = {})
    {
        return AddRecord(users, [&] {
            users->Login()->SetValue(ALogin);
            users->Password()->SetValue(APassword);
            users->ReadItems()->SetValue(ARead);
            users->WriteItems()->SetValue(AWrite);
            users->EmployeeID()->SetValue(AEmployee);
            users->PartnerID()->SetValue(APartner);
            users->Addits()->SetValue(AAddits);
        });
    }
    // Logs the user in.
    void Login(TUserSession &ASession, const TID &AUser, bool AGodMode = false,
               bool AUseUserRights = false)
    {
        // InitByCurrentUser reads the current record, hence the Locate. The users table stays on
        // this user afterwards.
        users->Locate(AUser);
        ASession.InitByCurrentUser(users, AGodMode, AUseUserRights);
    }
};
