#pragma once
// What the tables need of the user session: who works, whether the session
// is unrestricted, and the user's rights on a table. The application shell's
// session implements it and installs itself; without a session every table
// is readable and writable and nobody is recorded as an editor.
#include "base/process/cuEnum.h"
#include "base/values/cuID.h"

#include <QString>

class TTlmTable;
class ITlmTunedFieldRights;

class ITlmUserSession
{
public:
    virtual ~ITlmUserSession() = default;
    // The logged-in user's employee and partner records (either may be empty).
    virtual TID UserEmployee() const = 0;
    virtual TID UserPartner() const = 0;
    // The administrator session, which sees everything.
    virtual bool GodMode() const = 0;
    // Whether the action log records this session's actions.
    virtual bool LogUserActions() const { return true; }
    // The user's table-level rights.
    virtual bool HasReadAccess(TTlmTable *ATable) = 0;
    virtual bool HasWriteAccess(TTlmTable *ATable) = 0;
    // The record-level restrictions of those rights, nullptr for none.
    virtual const TAccessItemAddits *GetReadAccessItemAddits(TTlmTable *ATable) = 0;
    virtual const TAccessItemAddits *GetWriteAccessItemAddits(TTlmTable *ATable) = 0;
    // The rights of user-defined fields, nullptr when they are not known.
    virtual ITlmTunedFieldRights *TunedFieldRights() = 0;
    // The user's right on a named access item ("Tasks.Delete",
    // "All.Analytics"); the application's session answers from the user's
    // lists, a session that keeps no named rights allows them.
    virtual bool HasReadAccessItem(const QString &AItemName) { return true; }
    virtual bool HasWriteAccessItem(const QString &AItemName) { return true; }
    // Both empty: true; otherwise the user's employee must carry AWithMark
    // (when given) and not carry AWithoutMark (when given). A session that
    // keeps no marks allows.
    virtual bool HasAccessByMarks(const TID &AWithMark, const TID &AWithoutMark) const
    {
        return true;
    }
};

// The installed session (not owned), nullptr when none.
ITlmUserSession *TableUserSession();
void SetTableUserSession(ITlmUserSession *ASession);
