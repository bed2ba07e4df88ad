#pragma once
// Tables and helpers for the tests of the database object, its data files
// and its transaction files; shared with the child program that the crash and
// two-process tests start.
#include "base/process/cuApplicationSession.h"
#include "engine/storage/unTable.h"
#include "engine/storage/unTlmDataFileLayout.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTlmArchive.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <memory>

// Guests: one field of every stored kind; the data-file date is ActualFrom.
class GuestsTestTable : public TTlmTable
{
public:
    TTlmStringField *Phone = nullptr;
    TTlmCurrencyField *Balance = nullptr;
    TTlmBooleanField *Vip = nullptr;
    TTlmIntegerField *Visits = nullptr;
    TTlmFloatField *Rating = nullptr;
    TTlmDateField *Birthday = nullptr;
    TTlmTimeField *Arrival = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        Phone = AddStringField(QStringLiteral("Phone"), QStringLiteral("Телефон"));
        Balance = AddCurrencyField(QStringLiteral("Balance"), QStringLiteral("Баланс"),
                                   {foTransactionDifference});
        Vip = AddBooleanField(QStringLiteral("Vip"), QStringLiteral("Важный"));
        Visits = AddIntegerField(QStringLiteral("Visits"), QStringLiteral("Визиты"),
                                 {foTransactionDifference}, 0, 1000000);
        Rating = AddFloatField(QStringLiteral("Rating"), QStringLiteral("Оценка"));
        Birthday = AddDateField(QStringLiteral("Birthday"), QStringLiteral("День рождения"));
        Arrival = AddTimeField(QStringLiteral("Arrival"), QStringLiteral("Время"));
        AddActualPeriodFields();
        AddNotesField();
    }
};

// A single-record table.
class SettingsTestTable : public TTlmTable
{
public:
    TTlmStringField *Caption = nullptr;
    TTlmIntegerField *Mode = nullptr;
    TID GetSingleRecordID() override { return QStringLiteral("1"); }

protected:
    void CreateFields() override
    {
        Caption = AddStringField(QStringLiteral("Caption"), QStringLiteral("Название"));
        Mode = AddIntegerField(QStringLiteral("Mode"), QStringLiteral("Режим"), {}, 0, 10);
    }
};

// Stays: archived records (etoArchiving gives the field "ACH").
class StaysTestTable : public TTlmTable
{
public:
    TTlmStringField *Room = nullptr;

protected:
    void CreateFields() override
    {
        Room = AddStringField(QStringLiteral("Room"), QStringLiteral("Номер"));
    }
};

// The descriptors of the test databases: no table variables, so that several
// databases may be open in one process.
inline const TTlmTableDescriptors &TestDescriptors()
{
    static TTlmTableDescriptors descriptors;
    if (descriptors.Count() == 0) {
        descriptors.Add(nullptr, TableCreatorOf<SettingsTestTable>(), etoSingleRecordTable,
                        QStringLiteral("Settings"), QStringLiteral("S"));
        descriptors.Add(nullptr, TableCreatorOf<GuestsTestTable>(), {}, QStringLiteral("Guests"),
                        QStringLiteral("G"));
        descriptors.Add(nullptr, TableCreatorOf<StaysTestTable>(), etoArchiving | etoDoNotEncrypt,
                        QStringLiteral("Stays"), QStringLiteral("W4"));
    }
    return descriptors;
}

inline std::unique_ptr<TTlmDataBase>
OpenTestDataBase(const QString &AFolder, const TID &ADataBaseID = QStringLiteral("TESTDB"),
                 int ASkip = 0)
{
    auto db = std::make_unique<TTlmDataBase>(AFolder, QStringLiteral("Data"), nullptr,
                                             &TestDescriptors(), ASkip, ADataBaseID);
    // Backups only where a test asks for them: every copy is one more flush.
    db->SetBackupTransactions(false);
    db->SetBackupDataFiles(false);
    return db;
}

template <class T> T *TestTable(TTlmDataBase &ADb, const QString &AName)
{
    return static_cast<T *>(ADb.TableByName(AName, false));
}

// Takes a user's reference: the first reference loads the table's data files.
inline void UseTable(TTlmDataBase &, TTlmTable *ATable)
{
    ATable->IncRefCount();
}

// Every record as "ID|name=value|…", sorted; null values as "-".
inline QStringList DumpTable(TTlmTable *ATable)
{
    QStringList lines;
    ATable->ForEachRead(
        [&] {
            QString line = ATable->Cur();
            for (int i = 1; i < ATable->DataFieldCount(); ++i) {
                TTlmField *field = ATable->DataFields(i);
                line += u'|' + field->FieldName() + u'=' +
                        (field->IsNull() ? QStringLiteral("-") : field->AsVariant().ToText());
            }
            lines << line;
        },
        feoNoSetWaitCursor);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Appends and posts one guest in a transaction of its own.
inline TID AddGuest(TTlmDataBase &ADb, GuestsTestTable *ATable, const QString &AName,
                    double ABalance, TDateTime AFrom = 0)
{
    ADb.BeginTransaction(etpNormal);
    TID id;
    try {
        ATable->BeginUpdate();
        ATable->Append();
        ATable->NameField()->SetValue(AName);
        ATable->Balance->SetAsVariant(TVariant(ABalance));
        ATable->Visits->SetValue(int(ABalance) % 7);
        if (AFrom != 0)
            ATable->ActualFrom()->SetValue(AFrom);
        ATable->Post();
        id = ATable->Cur();
        ATable->EndUpdate(false);
    } catch (...) {
        ADb.EndTransaction();
        throw;
    }
    ADb.EndTransaction();
    return id;
}

// Adds ADelta to a guest's balance (an edit that travels as a difference).
inline void AddToBalance(TTlmDataBase &ADb, GuestsTestTable *ATable, const TID &AID, double ADelta)
{
    ADb.BeginTransaction(etpNormal);
    try {
        ATable->BeginUpdate();
        ATable->Locate(AID);
        ATable->Edit();
        ATable->Balance->SetAsVariant(TVariant(ATable->Balance->AsVariant().ToFloat() + ADelta));
        ATable->Post();
        ATable->EndUpdate();
    } catch (...) {
        ADb.EndTransaction();
        throw;
    }
    ADb.EndTransaction();
}

// A database in AFolder whose stays hold the rooms "101" (ACurrent) and "102"
// (AArchived, marked for the archive), written into the data file alone:
// opened again, the table loads "101" and leaves the archived record out.
inline void SaveStaysWithOneArchived(const QString &AFolder, TID &ACurrent, TID &AArchived)
{
    {
        auto db = OpenTestDataBase(AFolder);
        auto *stays = TestTable<StaysTestTable>(*db, QStringLiteral("Stays"));
        UseTable(*db, stays);
        for (TID *id : {&ACurrent, &AArchived}) {
            db->BeginTransaction(etpNormal);
            stays->BeginUpdate();
            stays->Append();
            stays->Room->SetValue(id == &ACurrent ? QStringLiteral("101") : QStringLiteral("102"));
            stays->Post();
            *id = stays->Cur();
            stays->EndUpdate(false);
            db->EndTransaction();
        }
        MarkRecordsToArchive(stays, {AArchived}, 1);
        TTlmTableStorage *storage = db->Storage(stays);
        storage->SaveToFile(storage->DataFiles()->GenerateFileName(0), TDatePeriod());
        stays->DecRefCount();
    }
    // The journal is merged into the data file.
    QDir data(AFolder + QStringLiteral("/Data"));
    for (const QString &name : data.entryList({QStringLiteral("*.ts")}, QDir::Files))
        data.remove(name);
}

// Saves split text fields by a block size of the test's while it lives.
class TextBlockBytesScope
{
public:
    explicit TextBlockBytesScope(qint64 ABytes) : FOld(DataFileTextBlockSize())
    {
        if (ABytes > 0)
            SetDataFileTextBlockBytes(ABytes);
    }
    ~TextBlockBytesScope() { SetDataFileTextBlockBytes(FOld); }
    TextBlockBytesScope(const TextBlockBytesScope &) = delete;
    TextBlockBytesScope &operator=(const TextBlockBytesScope &) = delete;

private:
    qint64 FOld;
};
