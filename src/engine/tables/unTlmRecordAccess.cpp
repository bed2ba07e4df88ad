/*
 * Decides whether the session user may read, change or delete the current record of a table. The
 * public checks lead to CheckRecordAccess, which asks the table right first, then the class's
 * hooks, then the restrictions attached to the right, and stops at the first refusal. The checks
 * look at whichever record is current, so the caller positions the table and keeps it there while
 * asking. A table class takes part by also deriving from TTlmRecordAccessHooks, which is found by
 * a cast at run time.
 */
#include "engine/tables/unTlmRecordAccess.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"

namespace
{

// One text for each kind of restriction. The read and the write set share this shape, so a check
// picks its set once and then names the reason.
struct TRefusals {
    TLocalizedString Owner;
    TLocalizedString CreateDate;
    TLocalizedString Period;
    TLocalizedString Marks;
};

const TRefusals sReadRefusals{
    {u"You do not have access to view records related to other users",
     u"У вас нет прав на просмотр записей, относящихся к другим пользователям"},
    {u"You do not have access to view records created before a certain date",
     u"У вас нет прав на просмотр записей, созданных ранее определенного срока"},
    {u"You do not have access to view records whose execution period does not match the "
     u"given parameters",
     u"У вас нет прав на просмотр записей, период исполнения которых не соответствует заданным "
     u"параметрам"},
    {u"You do not have access to view records without a certain mark",
     u"У вас нет прав на просмотр записей без установленной определенной метки"},
};

const TRefusals sWriteRefusals{
    {u"You do not have access to change records related to other users",
     u"У вас нет прав на изменение записей, относящихся к другим пользователям"},
    {u"You do not have access to change records created before a certain date",
     u"У вас нет прав на изменение записей, созданных ранее определенного срока"},
    {u"You do not have access to change records whose execution period does not match the "
     u"given parameters",
     u"У вас нет прав на изменение записей, период исполнения которых не соответствует заданным "
     u"параметрам"},
    {u"You do not have access to change records without a certain mark",
     u"У вас нет прав на изменение записей без установленной определенной метки"},
};

// Returning false lets a check end with "return Refuse(...)" whether or not it is to raise.
bool Refuse(bool ARaise, const TLocalizedString &AText)
{
    if (ARaise)
        throw Exception(LoadLocalizedString(AText));
    return false;
}

bool StandardIsOwnedByUser(TTlmTable *ATable)
{
    TTlmLookupField *employee = ATable->OwnerEmployee();
    TTlmLookupField *partner = ATable->OwnerPartner();
    // Without an owner field there is nothing to compare, so the record counts as the user's own
    // and an "own records" restriction does not block the table.
    if (!employee && !partner)
        return true;
    ITlmUserSession *session = TableUserSession();
    if (!session)
        return true;
    // A user tied to an employee is judged by the employee field alone: in a table that has just a
    // partner owner the answer is false, and the partner branch is not reached.
    if (const TID user = session->UserEmployee(); !user.isEmpty())
        return employee && employee->ID()->Value() == user;
    if (const TID user = session->UserPartner(); !user.isEmpty())
        return partner && partner->ID()->Value() == user;
    // A session tied to neither an employee nor a partner owns no record of a table with owner
    // fields.
    return false;
}

bool CheckRecordAccess(TTlmTable *ATable, bool AWrite, bool ARaise, bool AForceDisabled)
{
    // The cross cast is dear and reports check every record read: it is
    // made only where the hooks are asked.
    const auto hooksOf = [ATable] { return dynamic_cast<TTlmRecordAccessHooks *>(ATable); };
    // 1. The table right and the class's own check.
    if (AWrite) {
        if (!ATable->CheckWriteAccess(ARaise, AForceDisabled))
            return false;
        if (TTlmRecordAccessHooks *hooks = hooksOf();
            hooks && !hooks->CurrentCheckWriteAccessEx(ARaise))
            return false;
    } else if (!ATable->CheckReadAccess(ARaise, AForceDisabled) ||
               !ATable->CurrentCheckReadAccessEx()) {
        return false;
    }
    // 2, 3. Without restrictions, or in the unrestricted session, it passes.
    const TAccessItemAddits *addits =
        AWrite ? ATable->UserWriteAccessAddits() : ATable->UserReadAccessAddits();
    if (!addits || addits->IsEmpty())
        return true;
    if (ITlmUserSession *session = TableUserSession(); session && session->GodMode())
        return true;
    // The remaining restrictions add up: the record has to pass each of them, and the first one it
    // fails supplies the message.
    const TRefusals &refusals = AWrite ? sWriteRefusals : sReadRefusals;
    // 4. A record with one of the "or" marks passes every restriction.
    TTlmRefsField *marks = ATable->MarksTable() ? ATable->Marks() : nullptr;
    // Read once for both mark steps; a table without marks leaves the list empty and skips them.
    const TIDs recordMarks = marks ? marks->Value() : TIDs();
    if (marks && IDsIntersect(recordMarks, addits->OrMarks))
        return true;
    // 5. Own records only.
    if (addits->OwnerOnly && !CurrentIsOwnedByUser(ATable))
        return Refuse(ARaise, refusals.Owner);
    // 6. The creation-date window.
    if (addits->CreateDateOnly != 0 &&
        ATable->CurrentCreateDate() <
            CreateDateWindowStart(addits->CreateDateOnly, LocalDateToday()))
        return Refuse(ARaise, refusals.CreateDate);
    // 7. The period.
    if (TTlmRecordAccessHooks *hooks = hooksOf();
        hooks && !(AWrite ? hooks->CurrentWriteAccessByPeriod(*addits)
                          : hooks->CurrentReadAccessByPeriod(*addits)))
        return Refuse(ARaise, refusals.Period);
    // 8. The required and the excluded mark.
    if (marks && ((!addits->MarkOnly.isEmpty() && !ContainsID(recordMarks, addits->MarkOnly)) ||
                  (!addits->ExceptMark.isEmpty() && ContainsID(recordMarks, addits->ExceptMark))))
        return Refuse(ARaise, refusals.Marks);
    return true;
}

} // namespace

TDateTime CreateDateWindowStart(int ACode, TDateTime AToday)
{
    // The time of day is dropped, so the window starts at midnight and a record created early on
    // its first day still passes.
    const TDateTime today = DateOf(AToday);
    switch (ACode) {
    case 0:
        return 0;
    case 1:
        // Thirty days with today counted: on the 30th of a month the window starts on the 1st.
        return today - 29;
    case 8:
        // Seven days with today counted.
        return today - 6;
    case 10:
        return today - 183;
    case 11:
        // Goes back by calendar months, so the number of days differs when a leap day lies
        // between.
        return IncMonths(today, -12);
    default:
        // A code not listed above narrows the window to today.
        return today;
    }
}

bool RefuseOtherUsersRecord(bool AWrite, bool ARaise)
{
    return Refuse(ARaise, (AWrite ? sWriteRefusals : sReadRefusals).Owner);
}

bool CurrentIsOwnedByUser(TTlmTable *ATable)
{
    // The standard answer is worked out first and handed to the hook, which may turn it either
    // way.
    const bool standard = StandardIsOwnedByUser(ATable);
    if (auto *hooks = dynamic_cast<TTlmRecordAccessHooks *>(ATable))
        return hooks->CurrentIsOwnedByUser(standard);
    return standard;
}

bool CurrentCheckReadAccess(TTlmTable *ATable, bool ARaise, bool AForceDisabled)
{
    return CheckRecordAccess(ATable, false, ARaise, AForceDisabled);
}

// False does not mean that reading is refused: it says that the caller has to ask
// CurrentCheckReadAccess for each record.
bool ReadAccessIsClassCheckOnly(TTlmTable *ATable)
{
    // Steps 1 to 3 of CheckRecordAccess, which hold or not for every record.
    if (!ATable->CheckReadAccess(false))
        return false;
    const TAccessItemAddits *addits = ATable->UserReadAccessAddits();
    if (!addits || addits->IsEmpty())
        return true;
    ITlmUserSession *session = TableUserSession();
    return session && session->GodMode();
}

bool CurrentCheckWriteAccess(TTlmTable *ATable, bool ARaise, bool AForceDisabled)
{
    return CheckRecordAccess(ATable, true, ARaise, AForceDisabled);
}

bool CurrentCheckDeleteAccess(TTlmTable *ATable, bool ARaise, bool AForceDisabled)
{
    // A single-record table is refused before the write check, so this answer comes without an
    // exception even with ARaise.
    if (ATable->HasOption(etoSingleRecordTable))
        return false;
    if (!CurrentCheckWriteAccess(ATable, ARaise, AForceDisabled))
        return false;
    // The class's delete check is asked once the write check has passed, so it can add to that
    // check but not replace it.
    auto *hooks = dynamic_cast<TTlmRecordAccessHooks *>(ATable);
    return !hooks || hooks->CurrentCheckDeleteAccessEx(ARaise);
}

void CheckRecordsWriteAccess(TTlmTable *ATable, const TIDs &AIDs)
{
    // Locate changes the current record and the check reads it, so one lock covers the whole walk.
    // Identifiers that are not found are passed over silently.
    TTableReadLock lock(ATable);
    for (const TID &id : AIDs)
        if (ATable->Locate(id))
            CurrentCheckWriteAccess(ATable, true);
}
