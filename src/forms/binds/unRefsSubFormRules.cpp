#include "forms/binds/unRefsSubFormRules.h"

#include "base/cuLocalization.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"

namespace
{
constexpr TLocalizedString sRefsRecordNotFound{u"(record not found)", u"(запись не найдена)"};
} // namespace

QString RefsLineCaption(TTlmTable *ATable, const TID &AID, int &AImageIndex)
{
    TTableReadLock lock(ATable);
    if (!AID.isEmpty() && ATable->Locate(AID)) {
        AImageIndex = ATable->CurrentImageIndex();
        return ATable->CurrentDisplayName();
    }
    AImageIndex = -1;
    return LoadLocalizedString(sRefsRecordNotFound);
}
