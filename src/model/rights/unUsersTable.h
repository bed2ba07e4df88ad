#pragma once
// The accounts of the people who may log in ("Users"): each belongs to an
// employee or a partner and carries a login, a password (in the stored form
// of the password unit, or as typed in old records), the read and write item
// lists of its rights (one item name a line), the restrictions of those
// rights (a knot text) and a few session options. The login finds a user
// here; the user session reads the rights of the found record.
// A role of a person: the references and the name come from the person-role
// base (the employee reference keeps the name "EmployeeID" here).
#include "engine/tables/unTlmRecordAccess.h"
#include "model/persons/unCustomPersonsTable.h"

class TTlmBooleanField;
class TTlmIntegerField;
class TTlmRefField;
class TTlmStringField;

// Fired for the user's record at every start of work.
constexpr int TriggerUserEntered = 10;

class TUsersTable : public TCustomPersonRolesTable, public TTlmRecordAccessHooks
{
public:
    QString ClassName() const override { return QStringLiteral("TUsersTable"); }

    TTlmStringField *Login() const { return FLogin; }
    TTlmStringField *Password() const { return FPassword; }
    TTlmStringField *ReadItems() const { return FReadItems; }
    TTlmStringField *WriteItems() const { return FWriteItems; }
    TTlmStringField *Addits() const { return FAddits; }
    TTlmBooleanField *SendChangesOnExit() const { return FSendChangesOnExit; }
    TTlmBooleanField *BlockForOtherAdmins() const { return FBlockForOtherAdmins; }
    TTlmBooleanField *CashboxExamOnEnter() const { return FCashboxExamOnEnter; }
    TTlmBooleanField *CashboxExamOnExit() const { return FCashboxExamOnExit; }
    TTlmIntegerField *SessionLimitMinutes() const { return FSessionLimitMinutes; }

    // The record whose login equals ALogin exactly and whose password is the
    // same password as APassword. ALoginValid: some record has that login;
    // APasswordValid: one of them has that password (AUser is its record).
    bool FindUser(const QString &ALogin, const QString &APassword, bool &ALoginValid,
                  bool &APasswordValid, TID &AUser);

    // 116 for an administrator (the write list is exactly "Root.Admin"),
    // else 3.
    static int GetImageIndexEx(bool AIsAdmin);
    int CurrentImageIndex() override;
    // The names of the users actual on the date, each with its partner when
    // it has one, else its employee (not the user record), sorted.
    void FillNames(TTlmRecordNames &AList, bool AReadAccess, TDateTime AActualOn = 0) override;
    // The name of the user's person, else the login.
    QString CurrentDisplayName() override;
    // "Пользователь программы Tellomar"; the role of employees and partners.
    QString RoleCaption() override;
    bool IsRoleAccessibleForTable(TTlmTable *APersons) override;

    // A protected account is deleted only by its own user or in service mode.
    bool CurrentCheckDeleteAccessEx(bool ARaise) override;
    // The first user of a new database: the initial values' user, employee,
    // login and password (stored encoded), with every right.
    void FillInitialRecords() override;

protected:
    void Create() override;
    void CreateFields() override;
    bool GetFieldChangeTexts(TTlmField *AField, const TVariant &AOldValue,
                             const TVariant &ANewValue, QString &AOldText,
                             QString &ANewText) override;

private:
    TTlmStringField *FLogin = nullptr;
    TTlmStringField *FPassword = nullptr;
    TTlmStringField *FReadItems = nullptr;
    TTlmStringField *FWriteItems = nullptr;
    TTlmStringField *FAddits = nullptr;
    TTlmBooleanField *FSendChangesOnExit = nullptr;
    TTlmBooleanField *FBlockForOtherAdmins = nullptr;
    TTlmBooleanField *FCashboxExamOnEnter = nullptr;
    TTlmBooleanField *FCashboxExamOnExit = nullptr;
    TTlmIntegerField *FSessionLimitMinutes = nullptr;
};

extern TTlmTable *UsersTable;
// The message of a refused change of a protected account.
extern const QString sProtectedAccount;

void RegisterUsersTables();
