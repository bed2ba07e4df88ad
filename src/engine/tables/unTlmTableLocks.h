#pragma once
// Scoped forms of the table brackets, for the table's own code: a read lock,
// an update lock and the optional hourglass of the walks.
#include "base/process/cuSystemUtils.h"
#include "engine/tables/unTlmTable.h"

#include <exception>

class TTableReadLock
{
public:
    explicit TTableReadLock(TTlmTable *ATable) : FTable(ATable) { FTable->BeginRead(); }
    ~TTableReadLock() { FTable->EndRead(); }
    TTableReadLock(const TTableReadLock &) = delete;
    TTableReadLock &operator=(const TTableReadLock &) = delete;

private:
    TTlmTable *FTable;
};

class TTableUpdateLock
{
public:
    // A null table locks nothing (for tables a database may lack).
    TTableUpdateLock(TTlmTable *ATable, bool ARestorePosition)
        : FTable(ATable), FRestorePosition(ARestorePosition),
          FExceptions(std::uncaught_exceptions())
    {
        if (FTable)
            FTable->BeginUpdate();
    }
    // A failure of the unlock itself passes on, unless another one is
    // already on its way.
    ~TTableUpdateLock() noexcept(false)
    {
        if (!FTable)
            return;
        if (std::uncaught_exceptions() == FExceptions) {
            FTable->EndUpdate(FRestorePosition);
            return;
        }
        try {
            FTable->EndUpdate(FRestorePosition);
        } catch (...) {
        }
    }
    TTableUpdateLock(const TTableUpdateLock &) = delete;
    TTableUpdateLock &operator=(const TTableUpdateLock &) = delete;

private:
    TTlmTable *FTable;
    bool FRestorePosition;
    int FExceptions;
};

// The hourglass unless the walk's options say otherwise.
class TOptionalWaitCursor
{
public:
    explicit TOptionalWaitCursor(bool AShow) : FShow(AShow)
    {
        if (FShow)
            BeginWaitCursor();
    }
    explicit TOptionalWaitCursor(TTlmTableForEachOptions AOptions)
        : TOptionalWaitCursor(!AOptions.testFlag(feoNoSetWaitCursor))
    {
    }
    ~TOptionalWaitCursor()
    {
        if (FShow)
            EndWaitCursor();
    }
    TOptionalWaitCursor(const TOptionalWaitCursor &) = delete;
    TOptionalWaitCursor &operator=(const TOptionalWaitCursor &) = delete;

private:
    bool FShow;
};
