/*
 * Turns a record identifier into the caption, image index and marks of one list line, with a
 * placeholder caption and image index -1 when the record can't be located.
 */
#include "forms/binds/unRefsSubFormRules.h"

#include "base/values/cuLocalization.h"
#include "engine/tables/unTlmTable.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTlmTableLocks.h"

namespace
{
constexpr TLocalizedString sRefsRecordNotFound{u"(record not found)", u"(запись не найдена)"};
} // namespace

QString RefsLineCaption(TTlmTable *ATable, const TID &AID, int &AImageIndex, bool *AFound,
                        TMarksStyle *AMarks)
{
    // Locate selects the record that the Current calls below read, so one lock spans the search
    // and the reads.
    TTableReadLock lock(ATable);
    const bool found = !AID.isEmpty() && ATable->Locate(AID);
    if (AFound)
        *AFound = found;
    if (AMarks)
        *AMarks = found ? CurrentMarksStyle(ATable) : TMarksStyle();
    if (found) {
        AImageIndex = ATable->CurrentImageIndex();
        return ATable->CurrentDisplayName();
    }
    AImageIndex = -1;
    return LoadLocalizedString(sRefsRecordNotFound);
}
