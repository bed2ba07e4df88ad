/*
 * Lets fields be tested without the real table and database. Fields read and write the record
 * named by one shared cursor, FCurrentRecordIndex; the helpers move it without checking the row,
 * while the locating methods move it only on a hit. BeginRead and EndRead keep cursor positions on
 * a stack, so they must be called in pairs. The remaining overrides mostly count calls or hand
 * back public members, which a test sets beforehand or inspects afterwards.
 */
#pragma once
// A small stand-in for a table and its database, enough for fields: a cursor,
// a reference count, collected change reports, read locks that put the
// cursor back, locating through the identifier field, and a table list.
#include "engine/storage/unColumns.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmRefFields.h"

#include <QMap>

#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString &AText, std::ostream *AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}
inline void PrintTo(const TVariant &AValue, std::ostream *AOut)
{
    // The type number is printed before the text, because variants of different types can share a
    // text and would otherwise look equal in a failure.
    if (AValue.IsNull())
        *AOut << "Null";
    else
        *AOut << int(AValue.Type()) << ':' << VarToText(AValue).toStdString();
}

class FieldTestDataBase : public ITlmFieldsDataBase
{
public:
    // Filled by the table constructor under the table's name. The pointers are not owned, so a
    // test declares the database before the tables that use it.
    QMap<QString, TTlmFieldHostTable *> Tables;
    QString AccountID;
    QList<TFormulaGlobalMacro> Macros;

    TTlmFieldHostTable *TableByName(const QString &ATableName) override
    {
        // An unknown name gives null, which is how a test plays a table that no longer exists.
        return Tables.value(ATableName, nullptr);
    }
    QString Account() const override { return AccountID; }
    QList<TFormulaGlobalMacro> GeneralMacroDefinitions() override { return Macros; }
    QList<TFormulaGlobalMacro> GeneralMacroValues() override { return Macros; }
};

class FieldTestTable : public TTlmFieldHostTable
{
public:
    explicit FieldTestTable(const QString &AName = QStringLiteral("Test"),
                            TTlmTableOptions AOptions = {}, FieldTestDataBase *ADataBase = nullptr)
        : FOptions(AOptions), FName(AName), FDataBase(ADataBase)
    {
        if (ADataBase)
            ADataBase->Tables.insert(AName, this);
    }
    // Frees the fields while the table is whole, as the table base does.
    ~FieldTestTable() override { FreeAllFields(); }

    // ---- test helpers
    // The identifier field "ID", made by WithID.
    TTlmIDField *IDField = nullptr;
    FieldTestTable &WithID(bool AAllowIndexes = true)
    {
        IDField = new TTlmIDField(this, QStringLiteral("ID"), QString(), {});
        IDField->SetAllowIndexes(AAllowIndexes);
        return *this;
    }
    // Appends a record, makes it current and gives it the identifier.
    qint32 Append(const TID &AID = TID())
    {
        const qint32 row = DataTable()->AddRecord();
        // The cursor must move before SetValue, which writes to the current record. An empty
        // identifier is not written at all.
        FCurrentRecordIndex = row;
        if (IDField && !AID.isEmpty())
            IDField->SetValue(AID);
        return row;
    }
    void AddRecords(int ACount)
    {
        for (int i = 0; i < ACount; ++i)
            Append();
    }
    void Go(qint32 ARow) { FCurrentRecordIndex = ARow; }
    // Deletes a row as the table does: out of the identifier index first.
    void DeleteRow(qint32 ARow)
    {
        // The index is told a row number, which names this record only until DeleteRecord moves
        // the later rows down.
        if (IDField)
            IDField->RemoveFromIndexes(ARow);
        DataTable()->DeleteRecord(ARow);
        // Pulls the cursor back only when it falls off the end: with three records and the cursor
        // on 2, deleting one leaves it on 1, and deleting the last remaining record leaves -1.
        // Otherwise the number stays and may now name the next record.
        if (FCurrentRecordIndex >= DataTable()->RecordCount())
            FCurrentRecordIndex = DataTable()->RecordCount() - 1;
    }
    // Changes pile up here by OR until a test resets the member, so reset it before checking a
    // single action.
    TTlmTableChanges Reported;
    int Versions = 0;
    int ReadLocks = 0;
    int NotifyLocks = 0;
    bool Inserting = false;
    qint32 LoadingIndex = -1;
    int References = 1;
    TTlmTableOptions FOptions;
    QList<TTlmCustomRefField *> SubTableLinks;
    TTlmCustomDataCell *UserData = nullptr;
    TTlmFieldHostTable *PersonsTable = nullptr;

    // ---- the table operations
    QString TableName() const override { return FName; }
    TTlmTableOptions Options() const override { return FOptions; }
    bool IsInserting() const override { return Inserting; }
    qint32 BinaryLoadingIndex() const override { return LoadingIndex; }
    int RefCount() const override { return References; }
    void IncRefCount() override { ++References; }
    void DecRefCount() override { --References; }
    void NotifyChanges(TTlmTableChanges AChanges) override { Reported |= AChanges; }
    void LockNotifies() override { ++NotifyLocks; }
    void UnlockNotifies(bool ANotify) override { --NotifyLocks; }
    void IncVersion() override { ++Versions; }
    void BeginRead() override
    {
        ++ReadLocks;
        // Nested reads each save their own position, and EndRead restores the latest one first.
        FPositions.append(FCurrentRecordIndex);
    }
    void EndRead() override
    {
        --ReadLocks;
        FCurrentRecordIndex = FPositions.takeLast();
    }
    bool Locate(const TID &AID, TTlmTableLocateOptions AOptions) override
    {
        // Searching from row 0 lets the identifier index be used. An empty identifier or a table
        // without WithID counts as not found.
        return Found(IDField && !AID.isEmpty() ? IDField->IndexOfID(AID, 0) : -1);
    }
    bool Locate1(TTlmField *AField, const TVariant &AValue, TTlmTableLocateOptions) override
    {
        return Found(AField->IndexOf(AValue, 0));
    }
    void ForEachRead(const std::function<void()> &AProc, TTlmTableForEachOptions) override
    {
        BeginRead();
        for (qint32 i = 0; i < DataTable()->RecordCount(); ++i) {
            FCurrentRecordIndex = i;
            AProc();
        }
        // Puts the cursor back where it stood before the loop, wherever AProc moved it.
        EndRead();
    }
    void AddSubTable(TTlmCustomRefField *AOwnerField) override
    {
        SubTableLinks.append(AOwnerField);
    }
    ITlmFieldsDataBase *FieldsDataBase() const override { return FDataBase; }
    TTlmFieldHostTable *OverEmployeePersonsTable() const override { return PersonsTable; }
    TTlmCustomDataCell *UserDataFieldsCell() const override { return UserData; }

private:
    bool Found(qint32 ARow)
    {
        // A miss leaves the cursor where it was.
        if (ARow < 0)
            return false;
        FCurrentRecordIndex = ARow;
        return true;
    }

    QString FName;
    FieldTestDataBase *FDataBase;
    QList<qint32> FPositions;
};
