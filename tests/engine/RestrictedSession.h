#pragma once
// A logged-in user whose read and write rights carry the restrictions the
// test sets (own records, creation-date window, period, marks); the table
// read right itself and the unrestricted session are switches.
#include "engine/tables/unTlmUserSession.h"

class RestrictedSession : public ITlmUserSession
{
public:
    TID Employee;
    bool God = false;
    bool ReadRight = true;
    TAccessItemAddits Read;
    TAccessItemAddits Write;
    TID UserEmployee() const override { return Employee; }
    TID UserPartner() const override { return {}; }
    bool GodMode() const override { return God; }
    bool HasReadAccess(TTlmTable *) override { return ReadRight; }
    bool HasWriteAccess(TTlmTable *) override { return true; }
    const TAccessItemAddits *GetReadAccessItemAddits(TTlmTable *) override { return &Read; }
    const TAccessItemAddits *GetWriteAccessItemAddits(TTlmTable *) override { return &Write; }
    ITlmTunedFieldRights *TunedFieldRights() override { return nullptr; }
};
