#pragma once
// The session of the logged-in user: who works (the user record, its employee
// or partner), the user's rights by access item name and by table, and the
// record restrictions of those rights. Rights are item names: a table's
// access item name or a named feature ("Orders.Delete"); "Root.Admin" in a
// list grants every right of that list. The service mode bypasses the user's
// rights unless it was opened with them.
//
// There is one session for the whole run; it installs itself as the tables'
// session while it lives.
#include "base/values/cuDateTime.h"
#include "engine/tables/unTlmUserSession.h"

#include <QStringList>

#include <map>
#include <memory>

class TTlmTable;
class TUsersTable;

// The item that grants every right of its list.
extern const QString AdminAccessItem; // "Root.Admin"
// Write access to it makes the user an administrator.
extern const QString UsersAccessItem; // "Users"

class TUserSession : public ITlmUserSession
{
public:
    TUserSession();
    ~TUserSession() override;
    TUserSession(const TUserSession &) = delete;
    TUserSession &operator=(const TUserSession &) = delete;

    // Empties everything: no user, no rights, no restrictions or marks.
    void Clear();
    // Loads the session from the current record of the users table (no
    // current record: nobody, no rights).
    void InitByCurrentUser(TUsersTable *AUsers, bool AGodMode, bool AGodModeUseUserRights);

    const TID &User() const { return FUser; }
    TID UserEmployee() const override { return FUserEmployee; }
    TID UserPartner() const override { return FUserPartner; }
    // Chosen for the session; nothing sets them yet, empty is no choice.
    const TID &UserOwnCompany() const { return FUserOwnCompany; }
    void SetUserOwnCompany(const TID &AValue) { FUserOwnCompany = AValue; }
    const TID &UserFilial() const { return FUserFilial; }
    void SetUserFilial(const TID &AValue) { FUserFilial = AValue; }
    bool GodMode() const override { return FGodMode; }
    bool GodModeUseUserRights() const { return FGodModeUseUserRights; }
    bool LogUserActions() const override { return FLogUserActions; }
    void SetLogUserActions(bool AValue) { FLogUserActions = AValue; }
    bool SendChangesOnExit() const { return FSendChangesOnExit; }
    TDateTime LoginDateTime() const { return FLoginDateTime; }
    const TIDs &EmployeeMarks() const { return FEmployeeMarks; }
    const QStringList &ReadItems() const { return FReadItems; }
    const QStringList &WriteItems() const { return FWriteItems; }

    // By item name, compared exactly.
    bool HasReadAccess(const QString &AItemName) const;
    bool HasWriteAccess(const QString &AItemName) const;
    // A table of no database is open to everyone; otherwise by the table's
    // access item name.
    bool HasReadAccess(TTlmTable *ATable) override;
    bool HasWriteAccess(TTlmTable *ATable) override;
    bool HasReadAccessItem(const QString &AItemName) override { return HasReadAccess(AItemName); }
    bool HasWriteAccessItem(const QString &AItemName) override
    {
        return HasWriteAccess(AItemName);
    }
    // The restrictions of the item (owned by the session), nullptr for none.
    const TAccessItemAddits *GetReadAccessItemAddits(const QString &AItemName) const;
    const TAccessItemAddits *GetWriteAccessItemAddits(const QString &AItemName) const;
    const TAccessItemAddits *GetReadAccessItemAddits(TTlmTable *ATable) override;
    const TAccessItemAddits *GetWriteAccessItemAddits(TTlmTable *ATable) override;
    // The rights of user-defined fields: the field's own access settings,
    // the views the user may open, and this session's user and marks.
    ITlmTunedFieldRights *TunedFieldRights() override;

    // Both empty: true; otherwise the user's employee must carry AWithMark
    // (when given) and not carry AWithoutMark (when given).
    bool HasAccessByMarks(const TID &AAccessWithMark, const TID &AAccessWithoutMark) const override;
    // The session's employee decides when it has one, else its partner.
    bool IsUser(const TID &AUserEmployee, const TID &AUserPartner) const;
    // Write access to "Users".
    bool IsAdmin() const { return HasWriteAccess(UsersAccessItem); }

private:
    class TTunedRights;
    using TAdditsMap = std::map<QString, std::unique_ptr<TAccessItemAddits>>;

    void LoadAddits(const QString &AText);
    bool AllRights() const { return FGodMode && !FGodModeUseUserRights; }

    TID FUser, FUserEmployee, FUserPartner, FUserOwnCompany, FUserFilial;
    bool FGodMode = false;
    bool FGodModeUseUserRights = false;
    bool FLogUserActions = true;
    bool FSendChangesOnExit = false;
    bool FAdminRead = false;
    bool FAdminWrite = false;
    TDateTime FLoginDateTime = 0;
    TIDs FEmployeeMarks;
    QStringList FReadItems, FWriteItems; // sorted
    TAdditsMap FReadAddits, FWriteAddits;
    std::unique_ptr<TTunedRights> FTunedRights;
};

// The service access code the login compares with the typed password: the
// configured base text of the variant (false: service mode with every right;
// true: with the located user's rights), then the day of the month and the
// hour of the corrected local clock. Empty while the installation has not
// configured that base text: then no password opens the service mode.
QString BuildServiceAccessCode(bool AVariant);
// The installation's base texts, each as 16 hexadecimal characters
// enciphered with the settings scrambler; empty texts switch the codes off.
void SetServiceAccessBaseTexts(const QString &AWithoutUserRights,
                               const QString &AWithUserRights);
