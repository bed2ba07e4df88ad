#pragma once
// One workstation of the shared-database tests: the program's own account
// list, business tables, login and synchronisation thread in a work folder
// of its own, without a window, driven by commands (Run), one a line,
// answered by lines of which the last is "ok" or "error <text>":
//
//   attach <store.ini> <password>
//          adds an account on the store whose own-store settings the file
//          holds (section "Settings", as the account keeps them), deciding
//          as the add-database dialog does: an empty store gets a new
//          database (the wizard's values with login "1" and <password>), a
//          store with a database is joined; answers "created" or "joined"
//   login <login> <password>
//          opens the account as the main window does and starts the
//          synchronisation thread
//   password <new>     the user's new password (as the user sheet stores it)
//   client <name>      a new client
//   order <client>     a new order of that client, for tomorrow
//   show               "clients a|b|…", "orders <client>|…", "logins …",
//                      "employee <name>", "caption <text>", "status <the
//                      synchronisation's status between passes>"
//   flush              waits until nothing waits for the store
//   quiet              waits until a pass is skipped: the workstation trusts
//                      the "Changer" it saw and nothing changed since
//   passes <n>         waits until n passes begun after the command have
//                      ended
//   logout             sends what waits, stops the thread, closes the database
//
// A program built on it adds commands (RunMore).
#include "PassWaits.h"
#include "StdinCommands.h"

#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuPasswords.h"
#include "base/values/cuDateTime.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unGenTable.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/dialogs/unNewDataBase.h"
#include "shell/main/unAccountOpening.h"
#include "shell/main/unBusinessTables.h"
#include "shell/unDBServerView.h"
#include "shell/unGlobal.h"
#include "sync/unClientConnection.h"
#include "sync/unDBServerDataBase.h"
#include "sync/unDBServerThread.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <memory>


inline void StationSay(const QString &ALine)
{
    std::printf("%s\n", ALine.toUtf8().constData());
    std::fflush(stdout);
}

class Station
{
public:
    Station(const QString &AWorkPath, const QString &AMachine)
        : FGlobal(std::make_unique<TGlobal>(TCommandLine({"WorkPath=" + AWorkPath})))
    {
        ApplicationSession()->SetMachineID(AMachine);
        ApplicationSession()->SetSilent(true);
        RegisterBusinessTables();
        InstallSharedDataBaseCalls();
    }
    virtual ~Station() { Logout(); }

    void Run(const QString &ALine)
    {
        const QStringList words = ALine.split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            return;
        const QString command = words[0];
        const QString rest = ALine.section(u' ', 1);
        try {
            if (command == QLatin1String("attach") && words.size() == 3)
                Attach(words[1], words[2]);
            else if (command == QLatin1String("login") && words.size() == 3)
                Login(words[1], words[2]);
            else if (command == QLatin1String("password") && words.size() == 2)
                SetPassword(words[1]);
            else if (command == QLatin1String("client"))
                AddClient(rest);
            else if (command == QLatin1String("order"))
                AddOrder(rest);
            else if (command == QLatin1String("show"))
                Show();
            else if (command == QLatin1String("flush"))
                Flush();
            else if (command == QLatin1String("quiet"))
                WaitForPass(&WaitForSkippedPass);
            else if (command == QLatin1String("passes") && words.size() == 2)
                WaitForPass([&](const TDBServerThread &AThread) {
                    return WaitForPasses(AThread, words[1].toInt());
                });
            else if (command == QLatin1String("logout"))
                Logout();
            else if (!RunMore(command, words, rest))
                throw Exception(QStringLiteral("unknown command ") + ALine);
            StationSay(QStringLiteral("ok"));
        } catch (const std::exception &e) {
            QString text = ExceptionText(e);
            text.replace(u'\n', u' ').replace(u'\r', u' ');
            StationSay(QStringLiteral("error ") + text);
        }
    }

protected:
    // A command of a program built on this one; false for one it does not
    // know. Raises on failure.
    virtual bool RunMore(const QString &ACommand, const QStringList &AWords, const QString &ARest)
    {
        Q_UNUSED(ACommand);
        Q_UNUSED(AWords);
        Q_UNUSED(ARest);
        return false;
    }
    TTlmDataBase *DataBase() const { return FDataBase.get(); }
    // Runs the main thread's share while the synchronisation works, until
    // AReady answers true; false after ATimeoutMs.
    static bool PumpUntil(const std::function<bool()> &AReady, int ATimeoutMs = 60000)
    {
        return PumpMainThreadUntil(AReady, ATimeoutMs);
    }

    // The client of that name.
    static TID ClientID(const QString &AName)
    {
        TClientsTable *clients = Clients();
        TTableReadLock lock(clients);
        if (!clients->Locate1(clients->NameField(), AName))
            throw Exception(QStringLiteral("no client ") + AName);
        return clients->Cur();
    }

private:
    TDataBaseAccounts &Accounts() { return FGlobal->DataBaseAccounts(); }

    void Attach(const QString &AStoreSettings, const QString &APassword)
    {
        TClientConnectionSettings settings;
        ReadClientConnectionSettings(settings, TIniFile(AStoreSettings));
        // As the add-database dialog decides: by what the store holds.
        std::unique_ptr<TServerWorker> worker = MakeClientConnectionWorker(settings);
        const TStoreConnectionCounts counts = TestStoreConnection(*worker);
        worker->Disconnect();
        const bool create = !counts.HoldsDataBase();
        FAccount = AddOwnStoreDataBaseAccount(Accounts(), FGlobal->DataBasesPath(), settings, create);
        if (create) {
            TTlmTableInitialValues values;
            values.DataBaseCaption = QStringLiteral("Гостиница у моря");
            values.EmployeeName = QStringLiteral("Иванов Иван Иванович");
            values.Login = QStringLiteral("1");
            values.Password = APassword;
            StartNewDataBase(Accounts(), FAccount, values);
        }
        StationSay(create ? QStringLiteral("created") : QStringLiteral("joined"));
    }

    void Login(const QString &ALogin, const QString &APassword)
    {
        if (!FAccount)
            throw Exception(QStringLiteral("no account"));
        Logout();
        Accounts().SetActiveAccount(FAccount);
        bool downloaded = false, god = false, godRights = false;
        FDataBase = OpenAccountDataBase(FAccount, QStringLiteral("Data"), ALogin, APassword, {},
                                        downloaded, god, godRights);
        {
            TTableReference users(UsersTable);
            FGlobal->UserSession().InitByCurrentUser(static_cast<TUsersTable *>(UsersTable), god,
                                                     godRights);
        }
        // The synchronisation as the program's view runs it, checking often.
        for (TTlmTable *table : {UsersTable, ClientsTable, OrdersTable, PersonsTable, GenTable}) {
            table->IncRefCount();
            FHeld.push_back(table);
        }
        TDBServerThreadSettings settings;
        settings.IntervalMSecs = 300;
        settings.CompoundThreshold = DBServerCompoundThreshold(true);
        FShared = std::make_unique<TDBServerDataBase>(FDataBase.get());
        FThread = std::make_unique<TDBServerThread>(FShared.get(), settings);
        FThread->Processor()->SetUser(FGlobal->UserSession().User(), god);
        FThread->start();
    }

    void SetPassword(const QString &APassword)
    {
        TUsersTable *users = static_cast<TUsersTable *>(UsersTable);
        TTableUpdateLock lock(users, true);
        if (!users->Locate(FGlobal->UserSession().User()))
            throw Exception(QStringLiteral("no user"));
        users->Edit();
        users->Password()->SetValue(EncodePassword(APassword));
        users->Post();
    }

    void AddClient(const QString &AName)
    {
        TClientsTable *clients = Clients();
        AppendPosted(clients, [&] { clients->NameField()->SetValue(AName); });
    }

    void AddOrder(const QString &AClient)
    {
        const TID client = ClientID(AClient);
        TOrdersTable *orders = Orders();
        const TDateTime tomorrow = LocalDateToday() + 1;
        FDataBase->BeginTransaction(etpNormal);
        try {
            const QString key = orders->GenerateNextOrderKey();
            AppendPosted(orders, [&] {
                orders->Key()->SetValue(key);
                orders->State()->SetValue(osReserved);
                orders->DateFrom()->SetValue(tomorrow);
                orders->DateTo()->SetValue(tomorrow + 2);
                orders->Clients()->SetValue(TIDs{client});
                orders->Places()->SetValue(1);
            });
        } catch (...) {
            FDataBase->EndTransaction();
            throw;
        }
        FDataBase->EndTransaction();
    }

    void Show()
    {
        QStringList clients, orders, logins;
        {
            TTableReadLock lock(ClientsTable);
            Clients()->ForEachRead([&] { clients << Clients()->NameField()->Value(); }, {});
        }
        {
            TTableReadLock lock(OrdersTable);
            TTableReadLock clientsLock(ClientsTable);
            Orders()->ForEachRead(
                [&] {
                    const TIDs ids = Orders()->Clients()->Value();
                    orders << (ids.isEmpty() ? QString()
                                             : VarToText(Clients()->Lookup(ids.first(),
                                                                           Clients()->NameField())));
                },
                {});
        }
        TUsersTable *users = static_cast<TUsersTable *>(UsersTable);
        {
            TTableReadLock lock(users);
            users->ForEachRead([&] { logins << users->Login()->Value(); }, {});
        }
        clients.sort();
        orders.sort();
        logins.sort();
        StationSay(QStringLiteral("clients ") + clients.join(u'|'));
        StationSay(QStringLiteral("orders ") + orders.join(u'|'));
        StationSay(QStringLiteral("logins ") + logins.join(u'|'));
        {
            TTableReadLock lock(PersonsTable);
            StationSay(QStringLiteral("employee ") +
                       VarToText(PersonsTable->Lookup(QStringLiteral("1"), PersonsTable->NameField())));
        }
        {
            TTableReadLock lock(GenTable);
            StationSay(QStringLiteral("caption ") +
                       (Gen()->Locate(GenRecordID) ? Gen()->DataBaseCaption()->Value() : QString()));
        }
        StationSay(QStringLiteral("status ") + (FThread ? FThread->Status() : QString()));
    }

    void Flush()
    {
        if (!FDataBase)
            return;
        QElapsedTimer timer;
        timer.start();
        while (DBServerUploadsPending(FDataBase->DataPath()) ||
               FDataBase->TransactionsToUploadExists()) {
            if (timer.elapsed() > 60000)
                throw Exception(QStringLiteral("uploads still pending"));
            PumpMainThread(20);
        }
    }

    void WaitForPass(const std::function<bool(const TDBServerThread &)> &AWait)
    {
        if (!FThread)
            throw Exception(QStringLiteral("not logged in"));
        if (!AWait(*FThread))
            throw Exception(QStringLiteral("the passes did not come"));
    }

    void Logout()
    {
        if (FThread) {
            Flush();
            FThread->Stop();
            FThread.reset();
        }
        FShared.reset();
        for (TTlmTable *table : FHeld)
            table->DecRefCount();
        FHeld.clear();
        FDataBase.reset();
        FGlobal->UserSession().Clear();
    }

    std::unique_ptr<TGlobal> FGlobal;
    TDataBaseAccount *FAccount = nullptr;
    std::unique_ptr<TTlmDataBase> FDataBase;
    std::unique_ptr<TDBServerDataBase> FShared;
    std::unique_ptr<TDBServerThread> FThread;
    std::vector<TTlmTable *> FHeld;
};

// The child's program: a station of the class TStation on the work folder
// and machine identifier its arguments name, its commands read from stdin.
template <class TStation>
int RunStationProgram(int argc, char **argv)
{
    // The program's global module wants a GUI application; none is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    TLog::CreateMajor(args[1] + QStringLiteral("/station.log"), 0, 0);
    TStation station(args[1], args[2]);
    return RunStdinCommands([&](const QString &ALine) {
        station.Run(ALine);
        return true;
    });
}
