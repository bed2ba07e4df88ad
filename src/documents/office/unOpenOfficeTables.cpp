#include "documents/office/unOpenOfficeTables.h"

void TOOTable::Clear()
{
    FTableObj = {};
    FDocument = {};
}

void TOOTable::Bind(const TOOValue &ADocument, const TOOValue &ATable)
{
    FDocument = ADocument;
    FTableObj = ATable;
}

int TOOTable::RowCount() const
{
    return OOToInteger(OOGet(OOCall(FTableObj, "GetRows"), "Count"));
}

TOOTables::TOOTables() : FTable(std::make_unique<TOOTable>()) {}

TOOTables::~TOOTables() = default;

void TOOTables::Clear()
{
    FDocument = {};
    FTable->Clear();
}

int TOOTables::Count() const
{
    return OOToInteger(OOGet(OOCall(FDocument, "GetTextTables"), "Count"));
}

TOOTable *TOOTables::GetTable(int AIndex)
{
    FTable->Bind(FDocument, OOCall(OOCall(FDocument, "GetTextTables"), "GetByIndex", {AIndex}));
    return FTable.get();
}
