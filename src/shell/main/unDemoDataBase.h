#pragma once
// The demo database of the "Demo" start key: a local account made once, the
// way an added database is made (the account, then the first transaction of
// its caption, modules, first employee and first user), then filled through
// the tables' own edit cycle, in transactions: buildings, room types with
// day tariffs, rooms, clients, bookings over the coming weeks priced by the
// order calculator, and payments. The account is stored in the account list
// only once the demo is whole, so a start ended halfway leaves nothing that a
// later start would take for a whole demo. Every start with the key logs in
// as the first user (login "1", password "1"); a database already filled is
// reused. The demo prints its receipts on the virtual register.
#include "base/values/cuDateTime.h"

#include <QString>

class TDataBaseAccount;
class TDataBaseAccounts;
class TMainForm;
class TTlmDataBase;

// The folder of the demo account in the databases folder.
extern const QString DemoDataBaseFolder;

// The demo account of the list, made (with its first transaction, unless
// its folder holds a database already) when missing, and kept out of the
// stored list until OpenDemoDataBase has filled it; ACreated tells whether
// the first transaction was written now.
TDataBaseAccount *NeedDemoAccount(TDataBaseAccounts &AAccounts, const QString &ADataBasesPath,
                                  bool &ACreated);
// Fills an open database with the demo's records around AToday; nothing when
// the account says it is filled already.
void FillDemoDataBase(TTlmDataBase *ADataBase, TDataBaseAccount *AAccount, TDateTime AToday);
// The whole: the account, the login as its first user, the filling.
void OpenDemoDataBase(TMainForm &AWindow);
