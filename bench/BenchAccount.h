#pragma once
// A local database account made for a benchmark: its key saved with the
// program's accounts (captioned as the database) and its first transaction
// written with AValues.
#include "engine/storage/unTlmTableStorage.h"
#include "shell/dialogs/unNewDataBase.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unGlobal.h"

inline TDataBaseAccount *BenchLocalAccount(const QString &AName,
                                           const TTlmTableInitialValues &AValues)
{
    TKeyInfo info;
    info.Server.Host = rhLocal;
    info.DataBaseName = AName;
    TDataBaseAccounts &accounts = Global()->DataBaseAccounts();
    TDataBaseAccount *account =
        accounts.AddUserKey(MakeAccountKey(info), info, {}, AValues.DataBaseCaption);
    accounts.SaveUserKeys();
    WriteFirstTransaction(account->Path(), AValues);
    return account;
}
