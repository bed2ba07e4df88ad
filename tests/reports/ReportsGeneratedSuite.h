#pragma once
// A test suite over one seeded hotel (ReportsGenerator), made once for all
// the suite's tests and freed after them; each seed is a hotel of its own.
#include "ReportsGenerator.h"

#include "engine/tables/unTlmTableLocks.h"

#include <gtest/gtest.h>

template <unsigned Seed> class ReportsGeneratedSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Db = new ReportsDataBase;
        Made = new ReportsGenerated(ReportsGenerator(*Db, Seed).Generate({}));
    }
    static void TearDownTestSuite()
    {
        delete Made;
        delete Db;
        Made = nullptr;
        Db = nullptr;
    }
    static inline ReportsDataBase *Db = nullptr;
    static inline ReportsGenerated *Made = nullptr;
};

// The sum of a field over a table's rows, empty values left out, in TSum.
template <class TSum, class TField> TSum ReportsColumnSum(TTlmTable *ATable, TField *AField)
{
    TTableReadLock lock(ATable);
    TSum sum{};
    for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
        ATable->SetCurrentRecordIndex(row);
        if (!AField->IsNull())
            sum += AField->Value();
    }
    return sum;
}
