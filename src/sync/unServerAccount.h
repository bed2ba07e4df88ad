#pragma once
// What the server processors need of the database account being worked on:
// where its database is shared, its settings file "State.ini" (where the
// connection settings are kept), the FTP login it was added with, and the
// maker's account service for an account on the hosted store. The shell's
// account implements it and installs the finder of the active account; with
// none installed there is no account and a processor works as for a local
// database.
#include "sync/workers/unETPServerWorker.h"
#include "sync/workers/unFTPServerWorker.h"
#include "sync/workers/unHTTPServerWorker.h"

#include <functional>

class TIniFile;

// Where an account's database is shared.
enum TKeyServerHost : quint8 {
    rhLocal = 0,    // nowhere: only in the account folder
    rhBrinmoor = 1, // the maker's hosted store
    rhClient = 2,   // the customer's own store, set in the account's settings
};

class IServerAccount
{
public:
    virtual ~IServerAccount() = default;

    virtual TKeyServerHost ServerHost() const = 0;
    // "State.ini" of the account.
    virtual TIniFile &IniFile() = 0;
    // The FTP connection made from the login the account was added with.
    virtual TFTPConnectionParams LoginFTPParams() const = 0;
    // The hosted store's connection as the maker's account service tells it
    // (any record may come empty); false when the service could not be
    // reached or refused.
    virtual bool RequestAccountInfo(TETPConnectionParams &AETP, THTTPConnectionParams &AHTTP,
                                    TFTPConnectionParams &AFTP) = 0;
};

using TServerAccountFinder = std::function<IServerAccount *()>;
void SetServerAccountFinder(TServerAccountFinder AFinder);
// The active account; nullptr when none is installed or active.
IServerAccount *ActiveServerAccount();
