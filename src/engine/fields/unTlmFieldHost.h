#pragma once
// What the fields need of the table they belong to. The table base derives
// from TTlmFieldHostTable: it inherits the column store and the field lists
// (which the fields enter and leave themselves) and implements the table
// operations the fields call (cursor, reference count, notifications, read
// locks, locating records, the database behind the table).
//
// Destruction: the table base frees its fields while it is whole (its own
// destructor, with notifications locked). Whatever is left is freed by this
// class's destructor, when the table operations can no longer be called; the
// fields then only leave the lists.
#include "base/formulas/cuFormula.h"
#include "base/values/cuID.h"
#include "engine/fields/unTlmFieldsContainer.h"

#include <QHash>

#include <functional>
#include <memory>
#include <vector>

class TTable;
class TTlmCustomDataCell;

// What fields need of the database their table belongs to.
class ITlmFieldsDataBase : public IFormulaDataBase
{
public:
    // The table of that name, nullptr when none.
    virtual TTlmFieldHostTable *TableByName(const QString &ATableName) = 0;
    // The database's account identifier.
    virtual QString Account() const = 0;
};

// The rights of a user-defined field, as its record in the tuned-fields table
// and the user session give them.
struct TTlmTunedFieldAccess {
    int AccessKind = 0; // 0 owner only, 1 users with rights to the base table
    TID OwnerEmployeeID;
    TID OwnerPartnerID;
    TID AccessWithMark;    // identifier of the mark, empty for none
    TID AccessWithoutMark; // identifier of the mark, empty for none
};

class ITlmTunedFieldRights
{
public:
    virtual ~ITlmTunedFieldRights() = default;
    // Locates the field's record (under a read lock of the tuned-fields table).
    virtual bool FindTunedField(const TID &ATunedField, TTlmTunedFieldAccess &AAccess) = 0;
    // Some view the user may open lists the field.
    virtual bool AccessibleViewHoldsField(const TID &ATunedField) = 0;
    virtual bool GodMode() = 0;
    virtual bool IsUser(const TID &AUserEmployee, const TID &AUserPartner) = 0;
    virtual bool HasAccessByMarks(const TID &AAccessWithMark, const TID &AAccessWithoutMark) = 0;
};

// The notification a table sends its listeners while one of its fields is
// freed (AParam1: the field), unless the table frees all its fields.
constexpr NativeInt TlmTableNotifyFieldDestroying = 4;

class TTlmFieldHostTable : public TTlmCustomFieldsContainer
{
public:
    TTlmFieldHostTable();
    ~TTlmFieldHostTable() override;

    TTlmFieldHostTable *GetOwnerTable() override { return this; }

    // The column store that holds the records.
    TTable *DataTable() const { return FDataTable.get(); }

    // All fields by name (names are unique within a table, compared exactly).
    // Every way to all fields (these, the counts and indexes) first makes the
    // fields a table makes on first need (MakeFieldsOnDemand), where a name or
    // macro may be one of theirs: callers see the same fields either way.
    TTlmField *FieldByName(const QString &AFieldName) const;
    int FieldIndex(const QString &AFieldName) const;
    int FieldIndex(const TTlmField *AField) const;
    // The first field whose macro equals AMacro exactly, or nullptr.
    TTlmField *FieldByMacro(const QString &AMacro) const;
    int FieldCount() const
    {
        MakeFieldsOnDemandIfPending();
        return int(FFields.size());
    }
    TTlmField *Fields(int AIndex) const
    {
        MakeFieldsOnDemandIfPending();
        return FFields[AIndex];
    }
    // The fields made so far, those made on first need not made by asking:
    // for passes that concern only fields that exist (a field's own
    // bookkeeping, rights and activity, which a field made later takes as
    // it is made). Fields made on first need (the copied-in ones) are
    // hidden by default (foHidden or foHideByDefault) and bear none of
    // foFilter, foFilterTrue, foFilterFalse, foKey, foMinor,
    // foShowInSelectForm, foDependentOnFilter, foShowInEditFormCaption:
    // passes that look only for fields shown by default or bearing those (a
    // grid's default columns, filters, keys, an edit form's caption) walk
    // the made ones too.
    int MadeFieldCount() const { return int(FFields.size()); }
    // A field made so far by name: for stored fields, which are all made
    // with the table.
    TTlmField *MadeFieldByName(const QString &AFieldName) const
    {
        return FFieldsByName.value(AFieldName, nullptr);
    }
    TTlmField *MadeFields(int AIndex) const { return FFields[AIndex]; }
    // The stored fields, in column order.
    int DataFieldCount() const { return int(FDataFields.size()); }
    TTlmField *DataFields(int AIndex) const { return FDataFields[AIndex]; }
    int LookupFieldCount() const { return int(FLookupFields.size()); }
    TTlmField *LookupFields(int AIndex) const { return FLookupFields[AIndex]; }
    // Lookup fields of other tables that read this table.
    const TTlmFieldDynArray &ReferencedByLookupFields() const { return FReferencedByLookupFields; }

    TTlmCustomStringField *DisplayNameField() const { return FDisplayNameField; }
    void SetDisplayNameField(TTlmCustomStringField *AField) { FDisplayNameField = AField; }
    bool HasModifiedFields() const { return FHasModifiedFields; }
    void SetHasModifiedFields(bool AValue) { FHasModifiedFields = AValue; }
    // The fields marked modified since the flags were last reset, each once
    // (a record's cycle resets only those, not every field of the table).
    const std::vector<TTlmField *> &ModifiedFields() const { return FModifiedFields; }
    void NoteModifiedField(TTlmField *AField)
    {
        FModifiedFields.push_back(AField);
        FHasModifiedFields = true;
    }
    void ForgetModifiedField(TTlmField *AField) { std::erase(FModifiedFields, AField); }
    void ClearModifiedFields() { FModifiedFields.clear(); }
    // Above zero while lookups of this table raise the reference counts of the
    // tables they read.
    int RefToIncrementing() const { return FRefToIncrementing; }

    // ---- table operations the fields call
    virtual QString TableName() const = 0;
    virtual TTlmTableOptions Options() const = 0;
    // The current record's row, -1 for none. Kept here rather than asked of
    // the table: every value a field reads or writes looks it up.
    qint32 CurrentRecordIndex() const { return FCurrentRecordIndex; }
    // An append is open.
    virtual bool IsInserting() const = 0;
    // The first row filled by a running bulk load, -1 when none.
    virtual qint32 BinaryLoadingIndex() const = 0;
    virtual int RefCount() const = 0;
    virtual void IncRefCount() = 0;
    virtual void DecRefCount() = 0;
    virtual void NotifyChanges(TTlmTableChanges AChanges) = 0;
    // NotifyChanges, not called where the table found that it would add
    // nothing (FQuietChanges): each value a field stores comes here, and
    // while a table loads nearly all of them would add nothing.
    void NoteChanges(TTlmTableChanges AChanges)
    {
        if (!AChanges || (FQuietChanges & AChanges) != AChanges)
            NotifyChanges(AChanges);
    }
    virtual void LockNotifies() = 0;
    virtual void UnlockNotifies(bool ANotify = true) = 0;
    // Raises the table's version and its database's by one.
    virtual void IncVersion() = 0;
    // A number raised by every change of the table's data, for what is kept
    // of its records between reads; -1 while it cannot tell (changes wait
    // unannounced): nothing kept is then trusted.
    virtual int KeptReadsVersion() const { return -1; }
    virtual void BeginRead() = 0;
    virtual void EndRead() = 0;
    // Makes the record current; whether it was found.
    virtual bool Locate(const TID &AID, TTlmTableLocateOptions AOptions = {}) = 0;
    // The row Locate(AID) would make current into ARow (-1: none), the
    // current record left where it is; false when the table cannot tell so.
    virtual bool RowOfID(const TID &AID, qint32 &ARow) { return false; }
    // The first record whose field equals the value.
    virtual bool Locate1(TTlmField *AField, const TVariant &AValue,
                         TTlmTableLocateOptions AOptions = {}) = 0;
    // Calls AProc once per record, the record being current, under a read lock.
    virtual void ForEachRead(const std::function<void()> &AProc,
                             TTlmTableForEachOptions AOptions) = 0;
    // Treats the reference field's table as a sub table of this one.
    virtual void AddSubTable(TTlmCustomRefField *AOwnerField) = 0;
    // The database of the table, nullptr for an independent table.
    virtual ITlmFieldsDataBase *FieldsDataBase() const = 0;
    // A table whose records each stand over one employee answers the persons
    // table, whose identifiers references to it keep; others nullptr.
    virtual TTlmFieldHostTable *OverEmployeePersonsTable() const { return nullptr; }
    // The group of user-data cells of the table, nullptr when it has none.
    virtual TTlmCustomDataCell *UserDataFieldsCell() const { return nullptr; }

    // True while this class's destructor frees what is left of the fields.
    bool FreeingFields() const { return FFreeingFields; }

protected:
    // Fields made on first need: the table notes that some of its fields are
    // still to be made and where they stand (their first index, the sub they
    // follow); the first way to all fields then calls MakeFieldsOnDemand,
    // which makes them at that place and calls SetFieldsOnDemandMade.
    void SetFieldsOnDemandPending(int AFirstIndex);
    void SetFieldsOnDemandMade() { FFieldsOnDemandPending = false; }
    bool FieldsOnDemandPending() const { return FFieldsOnDemandPending; }
    int FieldsOnDemandIndex() const { return FFieldsOnDemandIndex; }
    virtual void MakeFieldsOnDemand() {}
    // Whether a field of that name (or, with AMacro, of that macro) may be
    // among the fields still to be made; true when unsure.
    virtual bool MayBeFieldOnDemand(const QString &ANameOrMacro, bool AMacro) const
    {
        return true;
    }
    // Moves the fields from AFromIndex on (the last ones, just made) to the
    // place noted in the field list, and among the subs before
    // AInsertBefore (the first sub that followed their place; nullptr when
    // none did, and they stay last).
    void MoveFieldsToOnDemandPlace(int AFromIndex, TNode *AInsertBefore);

    // The table moves its cursor by setting it.
    qint32 FCurrentRecordIndex = -1;
    // Changes that NotifyChanges would only find noted already, as the
    // table last saw; the table empties it before that can stop being so
    // (empty is always right).
    TTlmTableChanges FQuietChanges;

    // Frees every field at once: the lists of dependents are emptied first,
    // so a leaving field need not look for itself in every other's list.
    void FreeAllFields();

private:
    friend class TTlmField;
    friend class TTlmFieldLookup;

    void MakeFieldsOnDemandIfPending() const
    {
        if (FFieldsOnDemandPending)
            const_cast<TTlmFieldHostTable *>(this)->MakeFieldsOnDemand();
    }
    void FieldListAdd(TTlmField *AField);
    void FieldListRemove(TTlmField *AField);
    void FieldListRename(TTlmField *AField, const QString &AOldName);
    void FieldListMove(TTlmField *AField, int AIndex);
    void DataFieldListAdd(TTlmField *AField) { FDataFields.append(AField); }
    void DataFieldListRemove(TTlmField *AField);
    void LookupFieldListAdd(TTlmField *AField) { FLookupFields.append(AField); }
    void LookupFieldListRemove(TTlmField *AField);

    std::unique_ptr<TTable> FDataTable;
    TTlmFieldDynArray FFields;
    QHash<QString, TTlmField *> FFieldsByName;
    TTlmFieldDynArray FDataFields;
    TTlmFieldDynArray FLookupFields;
    TTlmFieldDynArray FReferencedByLookupFields;
    TTlmCustomStringField *FDisplayNameField = nullptr;
    bool FHasModifiedFields = false;
    std::vector<TTlmField *> FModifiedFields;
    int FRefToIncrementing = 0;
    bool FFreeingFields = false;
    // Set while FreeAllFields runs.
    bool FFreeingAllFields = false;
    // Two fields have borne one name: a leaving field's name is then looked
    // for among the others.
    bool FSharedFieldNames = false;
    bool FFieldsOnDemandPending = false;
    int FFieldsOnDemandIndex = 0;
};

// Removes the last occurrence of AField from AFields, when there is one.
void RemoveFieldFromEnd(TTlmFieldDynArray &AFields, const TTlmField *AField);
