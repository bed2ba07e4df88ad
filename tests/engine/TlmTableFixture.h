#pragma once
// A small database for table tests: it creates tables as the database object
// does, nests transactions and keeps each written transaction in memory (or,
// with a data folder, writes it as a file), records the action log, and
// offers a few table classes with fields of the common kinds.
#include "base/knots/cuKnot.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTable.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMap>

#include <algorithm>
#include <memory>
#include <vector>

struct LoggedAction {
    int Action;
    QString Table;
    TID Record;
    QString Details;
};

class FakeDataBase : public TTlmCustomDataBase
{
public:
    ~FakeDataBase() override
    {
        RunPendingDeletions();
        // The variables of its tables (made on demand too) point at none of
        // them any more: a later test's database makes its own.
        TTlmTableDescriptors &descriptors = TableDescriptors();
        for (int i = 0; i < descriptors.Count(); ++i)
            if (TTlmTable **var = descriptors.Items(i)->TableVar();
                var && std::find(FTables.begin(), FTables.end(), *var) != FTables.end())
                *var = nullptr;
        for (auto it = FTables.rbegin(); it != FTables.rend(); ++it)
            delete *it;
    }

    // A window a test closed is freed by the event loop, which the program
    // always returns to before its database closes. Without one, a database
    // runs those deletions first thing when it goes, while the tables the
    // window shows (and their variables) are still whole.
    static void RunPendingDeletions()
    {
        if (QCoreApplication::instance())
            for (int round = 0; round < 4; ++round)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- what tests read
    std::vector<std::unique_ptr<TTlmTransaction>> Written;
    QList<LoggedAction> Log;
    TIntegerDynArray Modules;
    int Version = 1;
    int LoggingLocks = 0;
    int TransactionLevel = 0;
    QString DataPath; // when set, transactions are also written as files
    QString Folder;   // the database folder, with a trailing "/"
    QString FolderPath() const override { return Folder; }
    TID Identifier; // the database identifier, empty by default
    const TID &DataBaseID() const override { return Identifier; }
    QStringList Files;

    template <class T>
    T *Add(const QString &AName, const QString &ACharName, TTlmTableOptions AOptions = {})
    {
        return static_cast<T *>(
            CreateTable(nullptr, TableCreatorOf<T>(), AOptions, AName, ACharName));
    }

    // ---- the database operations
    void BeginTransaction(TTlmTransactionPriority APriority) override
    {
        if (TransactionLevel++ == 0) {
            FTransaction = std::make_unique<TTlmTransaction>(
                QStringLiteral("DB"), TransactionAppName, TransactionAppVersion);
            Priority = APriority;
        }
    }
    void EndTransaction() override
    {
        if (--TransactionLevel > 0)
            return;
        std::unique_ptr<TTlmTransaction> transaction = std::move(FTransaction);
        if (transaction->HasActions()) {
            if (!DataPath.isEmpty())
                Files << SaveTransactionFiles(*transaction, {DataPath, false, {}});
            Written.push_back(std::move(transaction));
        }
        RunCommitted();
    }
    TTlmTransaction *Transaction() const override { return FTransaction.get(); }
    int LoggingLockCount() const override { return LoggingLocks; }
    void LockLogging() override { ++LoggingLocks; }
    void UnlockLogging() override { --LoggingLocks; }
    void LogUserAction(int AAction, TTlmTable *ATable, const TID &AChangedRecord,
                       const QString &ADetails) override
    {
        if (LoggingLocks == 0)
            Log.append({AAction, ATable->TableName(), AChangedRecord, ADetails});
    }
    void IncDataBaseVersion() override { ++Version; }
    int TableCount() const override { return int(FTables.size()); }
    TTlmTable *Tables(int AIndex) const override { return FTables[size_t(AIndex)]; }
    TTlmTable *CreateTable(PTlmTable ATableVar, TTlmTableCreator ATableClass,
                           TTlmTableOptions AOptions, const QString &ATableName,
                           const QString &ACharName) override
    {
        // As the database object does: the variable is set before the
        // construction steps, the table joins the list after them, so tables
        // made during its construction are freed after it.
        TTlmTable *table = ATableClass();
        if (ATableVar)
            *ATableVar = table;
        try {
            table->CreateEx(this, AOptions, ATableName, ACharName);
        } catch (...) {
            if (ATableVar)
                *ATableVar = nullptr;
            delete table;
            throw;
        }
        FTables.push_back(table);
        return table;
    }
    void CheckTableCreated(PTlmTable ATableVar) override
    {
        if (*ATableVar)
            return;
        if (TTlmTableDescriptor *d = TableDescriptors().Find(ATableVar))
            CreateTable(ATableVar, d->TableClass(), d->Options(), d->TableName(), d->CharName());
    }
    const TIntegerDynArray &EnabledModules() const override { return Modules; }
    TTlmFieldHostTable *TableByName(const QString &ATableName) override
    {
        for (TTlmTable *table : FTables)
            if (table->TableName() == ATableName)
                return table;
        return nullptr;
    }
    QString Account() const override { return QStringLiteral("Test"); }
    QList<TFormulaGlobalMacro> GeneralMacroDefinitions() override { return {}; }
    QList<TFormulaGlobalMacro> GeneralMacroValues() override { return {}; }

    TTlmTransactionPriority Priority = etpNormal;

    // The actions of a written transaction as "Name:ID" texts.
    static QStringList Actions(const TTlmTransaction &ATransaction)
    {
        QStringList result;
        for (TKnot *k = ATransaction.Data()->FirstKnot(); k; k = k->NextSiblingKnot())
            result << k->Name() + QLatin1Char(':') + k->ReadStr(QStringLiteral("ID"));
        return result;
    }
    // The params of an action after its "ID", as "name=value".
    static QStringList Params(TKnot *AAction)
    {
        QStringList result;
        for (TKnotParam *p = AAction->FirstParam(); p; p = p->Next())
            if (p->Name() != QLatin1String("ID"))
                result << p->Name() + QLatin1Char('=') + p->StringValue();
        return result;
    }

private:
    std::vector<TTlmTable *> FTables;
    std::unique_ptr<TTlmTransaction> FTransaction;
};

// A marks table: names, whether a mark goes to new records, validity.
class MarksTestTable : public TTlmTable
{
public:
    TTlmBooleanField *EnabledForNewRecords = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        EnabledForNewRecords =
            AddBooleanField(QStringLiteral("EnabledForNewRecords"), QStringLiteral("Новым"));
        AddActualPeriodFields();
    }
};

// Persons: the target of owner and editor fields.
class PersonsTestTable : public TTlmTable
{
public:
    TTlmStringField *Phone = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        Phone = AddStringField(QStringLiteral("Phone"), QStringLiteral("Телефон"));
        Phone->SetMacro(QStringLiteral("PHONE"));
    }
};

// Clients: one field of each common kind.
class ClientsTestTable : public TTlmTable
{
public:
    TTlmStringField *Phone = nullptr;
    TTlmCurrencyField *Balance = nullptr;
    TTlmBooleanField *Vip = nullptr;
    TTlmIntegerField *Visits = nullptr;
    TTlmDateField *Birthday = nullptr;
    TTlmTimeField *Arrival = nullptr;
    TTlmRefField *Parent = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        Phone = AddStringField(QStringLiteral("Phone"), QStringLiteral("Телефон"));
        Phone->SetMacro(QStringLiteral("PHONE"));
        Balance = AddCurrencyField(QStringLiteral("Balance"), QStringLiteral("Баланс"),
                                   {foTransactionDifference});
        Balance->SetMacro(QStringLiteral("BALANCE"));
        Vip = AddBooleanField(QStringLiteral("Vip"), QStringLiteral("Важный"));
        Visits =
            AddIntegerField(QStringLiteral("Visits"), QStringLiteral("Визиты"), {}, 0, 1000000);
        Birthday = AddDateField(QStringLiteral("Birthday"), QStringLiteral("День рождения"));
        Arrival = AddTimeField(QStringLiteral("Arrival"), QStringLiteral("Время"));
        Arrival->SetMacro(QStringLiteral("ARRIVAL"));
        Parent = AddRefField(QStringLiteral("Parent"), QStringLiteral("Родитель"), this);
        SetTreeParentField(Parent);
        AddNotesField();
    }
};

// Orders: a reference to clients with a macro, so clients' fields are invited.
class OrdersTestTable : public TTlmTable
{
public:
    TTlmRefField *Client = nullptr;
    TTlmStringField *Key = nullptr;

protected:
    void CreateFields() override
    {
        Key = AddStringField(QStringLiteral("Key"), QStringLiteral("Номер"), {foRequired});
        SetDisplayNameField(Key);
        auto *clients =
            static_cast<TTlmTable *>(DataBase()->TableByName(QStringLiteral("Clients")));
        Client = AddRefField(QStringLiteral("ClientID"), QStringLiteral("Клиент"), clients);
        Client->SetMacro(QStringLiteral("CLIENT"));
    }
};

// Order lines: owned by their order.
class OrderLinesTestTable : public TTlmTable
{
public:
    TTlmRefField *Order = nullptr;
    TTlmStringField *Text = nullptr;

protected:
    void CreateFields() override
    {
        auto *orders = static_cast<TTlmTable *>(DataBase()->TableByName(QStringLiteral("Orders")));
        Order = AddRefField(QStringLiteral("Order"), QStringLiteral("Заказ"), orders,
                            {foLinkToOwnerTable});
        Order->SetMacro(QStringLiteral("ORDER"));
        Text = AddStringField(QStringLiteral("Text"), QStringLiteral("Текст"));
    }
};

// A database with persons and clients, the clients referenced.
struct ClientsDataBase {
    FakeDataBase db;
    PersonsTestTable *persons =
        db.Add<PersonsTestTable>(QStringLiteral("Persons"), QStringLiteral("P"));
    ClientsTestTable *clients =
        db.Add<ClientsTestTable>(QStringLiteral("Clients"), QStringLiteral("C"));

    ClientsDataBase() { clients->IncRefCount(); }
    ~ClientsDataBase() { clients->DecRefCount(); }
    ClientsDataBase(const ClientsDataBase &) = delete;
    ClientsDataBase &operator=(const ClientsDataBase &) = delete;
};

// Appends and posts one record under an update lock; returns its identifier.
template <class F> TID AddRecord(TTlmTable *ATable, F &&ASet)
{
    ATable->BeginUpdate();
    ATable->Append();
    ASet();
    ATable->Post();
    const TID id = ATable->Cur();
    ATable->EndUpdate(false);
    return id;
}

// Locates, edits and posts one record under an update lock.
template <class F> void EditRecord(TTlmTable *ATable, const TID &AID, F &&ASet)
{
    ATable->BeginUpdate();
    ATable->Locate(AID);
    ATable->Edit();
    ASet();
    ATable->Post();
    ATable->EndUpdate();
}
