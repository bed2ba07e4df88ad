#pragma once
// The users section: the users table in the administration cell under the
// employees' node, users added for an employee or a partner, and the test
// login as the selected user, from which the owner comes back without a
// password.
#include "base/values/cuID.h"
#include "shell/unViews.h"

class TUsersView : public TView
{
public:
    void Create() override;
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;

    int TestButtonIndex() const { return FTestButtonIndex; }

private:
    int FTestButtonIndex = -1;
    TID FTestUser;
};

// Whether the current user may log in as AUser for a test: not the own
// record, and not another user's protected account outside service mode
// (AMessage then says why).
bool CanTestLoginAs(const TID &AUser, QString &AMessage);
// The test login: closes the current session and opens the same account as
// AUser, owned by the current user.
void TestLoginAs(const TID &AUser);

// Registers the view (once).
void RegisterUsersView();
