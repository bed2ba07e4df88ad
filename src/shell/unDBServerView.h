#pragma once
// The view of a shared database's synchronisation: it shows no section. For
// an account with a store it runs the synchronisation thread from the
// creation of the views to the end of the session, passes the thread's
// status to the main window's status bar, asks the thread for presence
// (often timer) and for new connection data, a new version and the store's
// backup and log requests (seldom timer), and at the end of the session
// waits for the last uploads when the user wants them sent. It installs the
// login download of shared accounts, the creation of a new shared database
// on its store, and the finder of the thread's processor, whose locks other
// subsystems take.
#include "shell/unViews.h"

#include <memory>

class TDBServerThread;
class TDBServerDataBase;

class TDBServerView : public TView
{
public:
    TDBServerView();
    ~TDBServerView() override;

    void CreateNodes() override;
    void OftenTimer() override;
    void SeldomTimer() override;
    void Terminate() override;

    TDBServerThread *Thread() const { return FThread.get(); }

private:
    void StopThread();

    std::unique_ptr<TDBServerDataBase> FDataBase;
    std::unique_ptr<TDBServerThread> FThread;
};

// Registers the view (order 0) and installs the login's calls of the
// synchronisation (InstallSharedDataBaseCalls).
void RegisterDBServerView();
// The login download and the creation of a shared database on its store,
// as the account opening calls them.
void InstallSharedDataBaseCalls();
// Asks the running view's synchronisation thread for checks (dbstcn… bits)
// on its next round; false when no thread runs.
bool DBServerAddChecks(int AChecks);
