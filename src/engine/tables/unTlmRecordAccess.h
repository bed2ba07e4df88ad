#pragma once
// Record-level rights: on top of a table's read and write rights, a user's
// right can be narrowed to the user's own records, to records created within
// a recent window, to records of a period, or by marks (TAccessItemAddits of
// the user session). Every record window, grid and search asks these checks
// of the current record before showing or changing it.
//
//   if (!CurrentCheckWriteAccess(orders, true))   // raises with the reason
//       …
//
// A table class narrows or widens the checks by also deriving from
// TTlmRecordAccessHooks (the orders table checks its execution period there).
#include "base/process/cuEnum.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"

class TTlmTable;

class TTlmRecordAccessHooks
{
public:
    virtual ~TTlmRecordAccessHooks() = default;
    // The table class's own check of the current record, after the table
    // right; true here. With ARaise a refusal raises its own message.
    virtual bool CurrentCheckWriteAccessEx(bool ARaise) { return true; }
    // The same for deleting the current record, after the write check.
    virtual bool CurrentCheckDeleteAccessEx(bool ARaise) { return true; }
    // The period restrictions (execution period and the days around today);
    // true here.
    virtual bool CurrentReadAccessByPeriod(const TAccessItemAddits &AAddits) { return true; }
    virtual bool CurrentWriteAccessByPeriod(const TAccessItemAddits &AAddits) { return true; }
    // Whether the session user owns the current record, given the standard
    // answer (owner fields against the session user).
    virtual bool CurrentIsOwnedByUser(bool AStandard) { return AStandard; }
};

// The threshold of a creation-date window code for a day ("today"): the
// record passes when its creation date is on or after it. 0 for code 0.
TDateTime CreateDateWindowStart(int ACode, TDateTime AToday);

// The refusal of another user's record: false, or with ARaise the
// exception "no rights on records related to other users" (read or write).
bool RefuseOtherUsersRecord(bool AWrite, bool ARaise);

// Whether the session user owns the current record: true for a table without
// owner fields; otherwise the record's owner employee is the user's employee
// or, for a partner's login, its owner partner is the user's partner.
bool CurrentIsOwnedByUser(TTlmTable *ATable);

// The checks of the current record: the table right, the class's own check,
// then the restrictions of the right (unless the session is unrestricted,
// and unless the record carries one of the "or" marks): own records, the
// creation-date window, the period, the required and excluded marks.
// False, or with ARaise an exception with the reason.
bool CurrentCheckReadAccess(TTlmTable *ATable, bool ARaise, bool AForceDisabled = false);
// Whether CurrentCheckReadAccess(ATable, false) of every record comes to the
// class's own check alone (CurrentCheckReadAccessEx): the table may be read
// and no restriction of the right applies to the session. A pass over many
// records asks this once.
bool ReadAccessIsClassCheckOnly(TTlmTable *ATable);
bool CurrentCheckWriteAccess(TTlmTable *ATable, bool ARaise, bool AForceDisabled = false);
// False for a single-record table; otherwise the write check.
bool CurrentCheckDeleteAccess(TTlmTable *ATable, bool ARaise, bool AForceDisabled = false);
// Under a read lock, the write check with raising for every record that can
// be located; the first refused record raises.
void CheckRecordsWriteAccess(TTlmTable *ATable, const TIDs &AIDs);
