/*
 * Keeps a table's field list, its name index and the lists of stored and lookup fields. Some
 * fields may still be unmade, with only their future place in the list noted. Lookups answer from
 * the fields at hand while the unmade ones cannot change the result; otherwise they have those
 * made and search again. The name index holds one field per name, so additions, removals, renames
 * and moves into place must keep it in step with the list.
 */
#include "engine/fields/unTlmFieldHost.h"

#include "engine/storage/unTable.h"
#include "engine/fields/unTlmField.h"

#include <algorithm>

TTlmFieldHostTable::TTlmFieldHostTable() : FDataTable(std::make_unique<TTable>()) {}

TTlmFieldHostTable::~TTlmFieldHostTable()
{
    // The derived parts are gone: the fields left now only leave the lists
    // (and free their columns while the store still exists).
    FFreeingFields = true;
    FreeAllFields();
}

void TTlmFieldHostTable::FreeAllFields()
{
    for (TTlmField *field : std::as_const(FFields))
        field->FDependentFields.clear();
    FFreeingAllFields = true;
    try {
        ClearSub();
    } catch (...) {
        // The flag must not outlast a failed clear, as fields may remain that are later freed
        // singly.
        FFreeingAllFields = false;
        throw;
    }
    FFreeingAllFields = false;
}

TTlmField *TTlmFieldHostTable::FieldByName(const QString &AFieldName) const
{
    TTlmField *field = FFieldsByName.value(AFieldName, nullptr);
    if (!FFieldsOnDemandPending)
        return field;
    // A field made later may come first under a shared name.
    if (field && (!FSharedFieldNames || IndexOfField(FFields, field) < FFieldsOnDemandIndex))
        return field;
    if (!MayBeFieldOnDemand(AFieldName, false))
        return field;
    MakeFieldsOnDemandIfPending();
    return FFieldsByName.value(AFieldName, nullptr);
}

int TTlmFieldHostTable::FieldIndex(const QString &AFieldName) const
{
    // An unknown name gives a null field and so -1.
    return FieldIndex(FieldByName(AFieldName));
}

int TTlmFieldHostTable::FieldIndex(const TTlmField *AField) const
{
    if (!AField)
        return -1;
    // A field not in the list gives -1, which is below the noted place and returns without making
    // anything.
    const int index = IndexOfField(FFields, AField);
    // Fields after the place of those still to be made move on when they are.
    if (index < FFieldsOnDemandIndex || !FFieldsOnDemandPending)
        return index;
    MakeFieldsOnDemandIfPending();
    return IndexOfField(FFields, AField);
}

TTlmField *TTlmFieldHostTable::FieldByMacro(const QString &AMacro) const
{
    for (qsizetype i = 0; i < FFields.size(); ++i) {
        if (FFields[i]->Macro() != AMacro)
            continue;
        // A match before the noted place stays the first one whatever is made later; one at or
        // after it could be preceded by a new field with the same macro.
        if (!FFieldsOnDemandPending || i < FFieldsOnDemandIndex || !MayBeFieldOnDemand(AMacro, true))
            return FFields[i];
        break;
    }
    if (!FFieldsOnDemandPending || !MayBeFieldOnDemand(AMacro, true))
        return nullptr;
    MakeFieldsOnDemandIfPending();
    for (TTlmField *field : FFields)
        if (field->Macro() == AMacro)
            return field;
    return nullptr;
}

void TTlmFieldHostTable::SetFieldsOnDemandPending(int AFirstIndex)
{
    FFieldsOnDemandPending = true;
    FFieldsOnDemandIndex = AFirstIndex;
}

void TTlmFieldHostTable::MoveFieldsToOnDemandPlace(int AFromIndex, TNode *AInsertBefore)
{
    const int place = FFieldsOnDemandIndex;
    const qsizetype count = FFields.size() - AFromIndex;
    // Nothing was made, or the new fields already stand at or before their place.
    if (count <= 0 || AFromIndex <= place)
        return;
    // With place 1 and AFromIndex 3, A B C D E becomes A D E B C: both groups keep their inner
    // order.
    std::rotate(FFields.begin() + place, FFields.begin() + AFromIndex, FFields.end());
    if (AInsertBefore)
        for (qsizetype i = place; i < place + count; ++i)
            FFields[i]->SetLocation(this, AInsertBefore);
    if (!FSharedFieldNames)
        return;
    // A name borne before by a later field now names the first field.
    for (qsizetype i = place; i < place + count; ++i) {
        TTlmField *field = FFields[i];
        TTlmField *named = FFieldsByName.value(field->FieldName(), nullptr);
        if (named && named != field && IndexOfField(FFields, named) > i)
            FFieldsByName.insert(field->FieldName(), field);
    }
}

void TTlmFieldHostTable::FieldListAdd(TTlmField *AField)
{
    FFields.append(AField);
    if (!FFieldsByName.contains(AField->FieldName()))
        FFieldsByName.insert(AField->FieldName(), AField);
    else
        FSharedFieldNames = true;
}

// The name's entry goes to the first other field of that name, when any.
static void ReindexName(QHash<QString, TTlmField *> &AByName, const TTlmFieldDynArray &AFields,
                        const QString &AName, const TTlmField *ALeaving, bool AShared)
{
    // When the name leads to another field, the leaving one was not indexed and the entry stays
    // right.
    if (AByName.value(AName) != ALeaving)
        return;
    AByName.remove(AName);
    if (!AShared)
        return;
    for (TTlmField *field : AFields)
        if (field != ALeaving && field->FieldName() == AName) {
            AByName.insert(AName, field);
            return;
        }
}

void TTlmFieldHostTable::FieldListRemove(TTlmField *AField)
{
    // The last entry is tried first: fields mostly leave in reverse order.
    if (!FFields.isEmpty() && FFields.last() == AField)
        FFields.removeLast();
    else
        FFields.removeOne(AField);
    ReindexName(FFieldsByName, FFields, AField->FieldName(), AField, FSharedFieldNames);
}

void TTlmFieldHostTable::FieldListRename(TTlmField *AField, const QString &AOldName)
{
    // The field must already bear its new name here: the old name's entry passes to another
    // bearer, then the new name is entered unless taken.
    ReindexName(FFieldsByName, FFields, AOldName, AField, FSharedFieldNames);
    if (!FFieldsByName.contains(AField->FieldName()))
        FFieldsByName.insert(AField->FieldName(), AField);
    else
        FSharedFieldNames = true;
}

void TTlmFieldHostTable::FieldListMove(TTlmField *AField, int AIndex)
{
    // Only a move wholly before the noted place leaves that place valid. With place 5, moving 1 to
    // 3 needs nothing made, while moving 1 to 5 does.
    if (FFieldsOnDemandPending &&
        (AIndex >= FFieldsOnDemandIndex || IndexOfField(FFields, AField) >= FFieldsOnDemandIndex))
        MakeFieldsOnDemandIfPending();
    // Looked up after the making, which may have shifted the field; an index out of range leaves
    // the list unchanged.
    const int from = IndexOfField(FFields, AField);
    if (from < 0 || AIndex < 0 || AIndex >= FFields.size())
        return;
    FFields.move(from, AIndex);
}

void TTlmFieldHostTable::DataFieldListRemove(TTlmField *AField)
{
    RemoveFieldFromEnd(FDataFields, AField);
}

void TTlmFieldHostTable::LookupFieldListRemove(TTlmField *AField)
{
    RemoveFieldFromEnd(FLookupFields, AField);
}

void RemoveFieldFromEnd(TTlmFieldDynArray &AFields, const TTlmField *AField)
{
    // The cast serves only the pointer comparison.
    const qsizetype i = AFields.lastIndexOf(const_cast<TTlmField *>(AField));
    if (i >= 0)
        AFields.removeAt(i);
}
