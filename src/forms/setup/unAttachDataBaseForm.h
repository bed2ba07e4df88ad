#pragma once
// Adding a database account from the login sheet, "Добавление базы данных":
// where the database lives — only on this computer, or on the customer's
// own store, whose connection is set here (TClientConnectionPanel) and
// reached before the account is added. A local account, and one on a store
// that holds no database yet, then goes through the set-up wizard: the
// caption becomes its display name and the first transaction of its
// database is written (the database itself is created on the store at the
// first login). An account on a store that holds a database joins it: no
// wizard, nothing written before the login.
#include "engine/storage/unTlmTableStorage.h"
#include "shell/unDataBaseAccounts.h"
#include "sync/unClientConnection.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;
class TClientConnectionPanel;

class TAttachDataBaseForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAttachDataBaseForm(QWidget *AParent = nullptr);

    QRadioButton *LocalButton() const { return FLocal; }
    QRadioButton *OwnStoreButton() const { return FOwnStore; }
    TClientConnectionPanel *Connection() const { return FConnection; }
    QPushButton *OKButton() const { return FOK; }
    // OK: adds the account; an own store is reached and looked at first
    // (the connection test). A failure raises and adds nothing.
    void ApplyOK();
    // The account added by OK, nullptr before.
    TDataBaseAccount *Account() const { return FAccount; }
    // The account's database is new (the wizard follows), not one that
    // exists on the store.
    bool CreatesDataBase() const { return FCreates; }
    // What the connection test found on the store.
    const TStoreConnectionCounts &StoreCounts() const { return FCounts; }

private:
    void KindChanged();

    QRadioButton *FLocal = nullptr;
    QRadioButton *FOwnStore = nullptr;
    QLabel *FOwnStoreNote = nullptr;
    QWidget *FConnectionBox = nullptr;
    TClientConnectionPanel *FConnection = nullptr;
    QPushButton *FOK = nullptr;
    TDataBaseAccount *FAccount = nullptr;
    bool FCreates = false;
    TStoreConnectionCounts FCounts;
};

// "В хранилище найдена база данных…": what the user is told when the added
// account joins the store's database.
QString JoinedDataBaseText(const TStoreConnectionCounts &ACounts);

// The dialog; true when it ended with OK (the account was added). A new
// database then runs the wizard: on finish the account takes the database
// caption and its first transaction is written. An account that joins a
// database on its store is told so.
bool AttachDataBaseFormExecute();
// The wizard's part for an added account: its display name and first
// transaction from the values.
void ApplyNewDataBaseValues(TDataBaseAccount *AAccount, const TTlmTableInitialValues &AValues);

// Installs the dialog for the login sheet and registers the administration
// section (database settings, modules, self-check, the plan progress).
void RegisterSetupForms();
