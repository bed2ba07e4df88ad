/*
 * Creates a database in a temporary folder with three tables and makes its log the program's
 * global one, so that windows reading the global pointer show the records a test writes. Errors
 * meant for the user are collected in a list instead. The log pointer and the error handler are
 * shared by the whole program, so the destructor gives both back before the database goes, and two
 * of these should not live at once.
 */
#pragma once
// A database folder with the action log, persons and guests, for the windows
// that show the log: the history tab, the log's section and its entry window.
#include "../engine/DataBaseTestTables.h"
#include "../engine/TlmTableFixture.h"
#include "../orders/MessageBoxRecorder.h"
#include "TestFolder.h"
#include "controls/widgets/baPlatform.h"
#include "engine/services/unLogTable.h"

#include <exception>

class LogFormsDataBase
{
public:
    LogFormsDataBase()
    {
        InstallLogTableHandlers();
        Db = std::make_unique<TTlmDataBase>(Folder.path(), QStringLiteral("Data"), nullptr,
                                            &Descriptors());
        Db->SetDataBaseID(QStringLiteral("LOGFORMS"));
        Db->SetBackupTransactions(false);
        Db->SetBackupDataFiles(false);
        Persons = TestTable<PersonsTestTable>(*Db, QStringLiteral("Persons"));
        Log = TestTable<TLogTable>(*Db, QStringLiteral("Log"));
        Guests = TestTable<GuestsTestTable>(*Db, QStringLiteral("Guests"));
        // Holds a reference on each table for the fixture's life; the destructor drops the same
        // ones.
        for (TTlmTable *table : Tables())
            table->IncRefCount();
        LogTable = Log;
        // Errors shown to the user end up here.
        FOldHandler = SetApplicationExceptionHandler([this](const std::exception_ptr &AError) {
            try {
                // Rethrowing is the way to learn the type behind an exception pointer. Errors of
                // other types leave a "?", so the list is never empty after a reported error.
                std::rethrow_exception(AError);
            } catch (const Exception &E) {
                Errors << E.Message();
            } catch (...) {
                Errors << QStringLiteral("?");
            }
        });
    }
    ~LogFormsDataBase()
    {
        // The handler goes first because it captures this object and must not be called once its
        // list is gone.
        SetApplicationExceptionHandler(FOldHandler);
        LogTable = nullptr;
        for (TTlmTable *table : Tables())
            table->DecRefCount();
        Db.reset();
    }
    LogFormsDataBase(const LogFormsDataBase &) = delete;
    LogFormsDataBase &operator=(const LogFormsDataBase &) = delete;

    TID AddGuest(const QString &AName)
    {
        return AddRecord(Guests, [&] { Guests->NameField()->SetValue(AName); });
    }
    // The entry of the action on the record (the last one).
    TID EntryOf(int AAction, const TID &ATarget)
    {
        // Stays empty when nothing matches. Each later match replaces the earlier one, so the last
        // in reading order is returned.
        TID found;
        Log->ForEachRead(
            [&] {
                if (Log->UserAction()->Value() == AAction &&
                    Log->ChangedRecord()->Value() == ATarget)
                    found = Log->Cur();
            },
            feoNoSetWaitCursor);
        return found;
    }

    // Declared before the database, so that it is destroyed after it and the files are not removed
    // under an open database.
    TestFolder Folder;
    MessageBoxRecorder Boxes;
    std::unique_ptr<TTlmDataBase> Db;
    PersonsTestTable *Persons = nullptr;
    TLogTable *Log = nullptr;
    GuestsTestTable *Guests = nullptr;
    QStringList Errors;

private:
    static const TTlmTableDescriptors &Descriptors()
    {
        // Filled on the first call and shared by later fixtures. The database is given its
        // address, so it must outlive each of them.
        static TTlmTableDescriptors descriptors;
        if (descriptors.Count() == 0) {
            descriptors.Add(nullptr, TableCreatorOf<PersonsTestTable>(), {},
                            QStringLiteral("Persons"), QStringLiteral("P"));
            descriptors.Add(nullptr, TableCreatorOf<TLogTable>(), LogTableOptions,
                            QStringLiteral("Log"), QStringLiteral("L"));
            descriptors.Add(nullptr, TableCreatorOf<GuestsTestTable>(), {},
                            QStringLiteral("Guests"), QStringLiteral("G"));
        }
        return descriptors;
    }
    QList<TTlmTable *> Tables() const { return {Persons, Log, Guests}; }

    TApplicationExceptionHandler FOldHandler;
};
