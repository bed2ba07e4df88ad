#pragma once
// Text tables of a text document: the table wrapper and the document's
// collection of tables, which owns one table wrapper and binds it to the
// table asked for.
#include "documents/office/unOfficeConnection.h"

#include <memory>

class TOOTable : public TOOBase
{
public:
    void Clear() override;
    void Bind(const TOOValue &ADocument, const TOOValue &ATable);
    const TOOValue &Document() const { return FDocument; }
    // The suite's text table; writing binds this wrapper to another one.
    const TOOValue &TableObj() const { return FTableObj; }
    void SetTableObj(const TOOValue &ATable) { FTableObj = ATable; }
    int RowCount() const;

private:
    TOOValue FDocument;
    TOOValue FTableObj;
};

class TOOTables : public TOOBase
{
public:
    TOOTables();
    ~TOOTables() override;
    void Clear() override;
    const TOOValue &Document() const { return FDocument; }
    void SetDocument(const TOOValue &ADocument) { FDocument = ADocument; }

    int Count() const;
    // The one table wrapper, bound to the table at that index (from 0).
    TOOTable *GetTable(int AIndex);

private:
    TOOValue FDocument;
    std::unique_ptr<TOOTable> FTable;
};
