#pragma once
// A new database account: the account added to the workstation's list, and
// the first transaction of the database (its caption, modules, first employee
// and first user), written into the account's data folder like any other
// transaction, so that every workstation applies it. The password travels in
// its stored form only.
#include "base/values/cuDateTime.h"
#include "shell/unDataBaseAccounts.h"
#include "sync/unClientConnection.h"

#include <QString>

#include <functional>

struct TTlmTableInitialValues;

// Writes the first transaction of an added database: "Data/" under the
// account folder (made when missing) + the GMT time as "yyyymmdd_hhnnsszzz"
// + "{GPU}" + the machine identifier + ".ts", and its ".upload" copy (which
// must not exist yet). Answers the ".ts" file's name. File errors raise.
QString WriteFirstTransaction(const QString &AAccountPath, const TTlmTableInitialValues &AValues,
                              TDateTime AGMTDateTime, const QString &AMachineID);
// The same at the clock's GMT time with this workstation's identifier.
QString WriteFirstTransaction(const QString &AAccountPath, const TTlmTableInitialValues &AValues);

// A folder name in the databases folder for a new database named ADisplayName:
// its letters and digits (others become "_"), "Database" when none is left,
// with " (2)", " (3)", … while the folder exists or an account uses it.
QString NewDataBaseFolderName(const TDataBaseAccounts &AAccounts, const QString &ADataBasesPath,
                              const QString &ADisplayName);
// Adds a stored account of the kind in a new folder, with the display name,
// and writes the account list.
TDataBaseAccount *AddDataBaseAccount(TDataBaseAccounts &AAccounts, const QString &ADataBasesPath,
                                     const QString &ADisplayName, TKeyServerHost AHost);
// The display name of a new database before the wizard names it, "Моя база
// данных", and of an account that joins a database on its store until its
// first login shows the database's caption, "Общая база данных".
QString NewDataBaseDefaultName();
QString JoinedDataBaseDefaultName();
// Adds an account on the customer's own store with its connection settings.
// ACreate (the store held no database): the first login creates the
// database there; otherwise the account joins the store's database and
// nothing is written into its data folder before the login.
TDataBaseAccount *AddOwnStoreDataBaseAccount(TDataBaseAccounts &AAccounts,
                                             const QString &ADataBasesPath,
                                             const TClientConnectionSettings &ASettings,
                                             bool ACreate);
// The wizard's values for a new database: the account takes the caption as
// its display name and gets the first transaction of its database.
void StartNewDataBase(TDataBaseAccounts &AAccounts, TDataBaseAccount *AAccount,
                      const TTlmTableInitialValues &AValues);

// The add-database dialog and the set-up wizard, installed by their unit:
// true when the dialog ended with OK. The login sheet hides its add command
// while nothing is installed.
using TAttachDataBaseFormExecute = std::function<bool()>;
void SetAttachDataBaseFormExecute(TAttachDataBaseFormExecute AExecute);
bool AttachDataBaseFormInstalled();
bool RunAttachDataBaseForm();
