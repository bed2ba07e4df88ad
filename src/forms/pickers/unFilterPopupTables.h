#pragma once
// The two in-memory tables the column filter pop-up lists in its embedded
// grid: the tables of the open database (the table-name layout) and the
// records several reference fields refer to (a reference filter over
// several fields).
#include "engine/tables/unTlmTable.h"

class TTlmCustomDataBase;

class TTableNamesTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr;
    TTlmStringField *TargetTableName = nullptr;
    TTlmIntegerField *TargetTableImageIndex = nullptr;

    // One record for every active table of the database that records its
    // changes, is not the general values table and is of ARootClass (any
    // when nullptr).
    void Fill(TTlmCustomDataBase *ADataBase, TTlmTableClass ARootClass);
    int CurrentImageIndex() override;

protected:
    void CreateFields() override;
};

class TAggregatedRefsTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr;
    TTlmIntegerField *ValueFieldIndex = nullptr;
    TTlmIntegerField *RecordImageIndex = nullptr;

    // One record per record the fields refer to among the records of their
    // tables the user may read, in field order (a record two fields refer to
    // once, under the first); a missing record is listed as
    // "(запись не найдена)".
    void Fill(const TTlmFieldDynArray &ARefFields);
    const TTlmFieldDynArray &RefFields() const { return FRefFields; }
    int CurrentImageIndex() override;

protected:
    void CreateFields() override;

private:
    TTlmFieldDynArray FRefFields;
};
