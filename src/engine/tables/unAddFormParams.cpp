/*
 * Keeps the starting values of a new record in two lists matched by index, so every change here
 * touches both lists at the same place, and look-ups share one linear search by field pointer.
 */
#include "engine/tables/unAddFormParams.h"

#include "engine/tables/unTlmTable.h"

void TAddFormParams::AddInitialValue(TTlmField *AField, const TVariant &AValue)
{
    InitialValuesFields.append(AField);
    InitialValues.append(AValue);
}

void TAddFormParams::DeleteInitialValue(int AIndex)
{
    InitialValuesFields.removeAt(AIndex);
    InitialValues.removeAt(AIndex);
}

int TAddFormParams::IndexOfInitialValueField(const TTlmField *AField) const
{
    // The const_cast only fits the list's element type; pointers are compared and the field is not
    // modified.
    return int(InitialValuesFields.indexOf(const_cast<TTlmField *>(AField)));
}

TVariant TAddFormParams::GetInitialValue(const TTlmField *AField) const
{
    const int index = IndexOfInitialValueField(AField);
    return index < 0 ? TVariant() : InitialValues[index];
}

int TAddFormParams::RemoveInitialValue(const TTlmField *AField)
{
    const int index = IndexOfInitialValueField(AField);
    if (index >= 0)
        DeleteInitialValue(index);
    return index;
}

TEditFormParams TEditFormParams::CreateCur(TTlmTable *ATable)
{
    return TEditFormParams(ATable, ATable->Cur());
}
