#pragma once
// The logged-in user of the model tests: every table is readable and
// writable, every named right allowed unless listed as denied. It installs
// itself for its lifetime.
#include "engine/tables/unTlmUserSession.h"

#include <QStringList>

class TestUserSession : public ITlmUserSession
{
public:
    TID Employee, Partner;
    bool God = false;
    QStringList DeniedRead, DeniedWrite;

    TestUserSession() { SetTableUserSession(this); }
    ~TestUserSession() override { SetTableUserSession(nullptr); }
    TestUserSession(const TestUserSession &) = delete;
    TestUserSession &operator=(const TestUserSession &) = delete;

    TID UserEmployee() const override { return Employee; }
    TID UserPartner() const override { return Partner; }
    bool GodMode() const override { return God; }
    bool HasReadAccess(TTlmTable *) override { return true; }
    bool HasWriteAccess(TTlmTable *) override { return true; }
    const TAccessItemAddits *GetReadAccessItemAddits(TTlmTable *) override { return nullptr; }
    const TAccessItemAddits *GetWriteAccessItemAddits(TTlmTable *) override { return nullptr; }
    ITlmTunedFieldRights *TunedFieldRights() override { return nullptr; }
    bool HasReadAccessItem(const QString &AItemName) override
    {
        return !DeniedRead.contains(AItemName);
    }
    bool HasWriteAccessItem(const QString &AItemName) override
    {
        return !DeniedWrite.contains(AItemName);
    }
};
