/*
 * Gives callers one object for stored files: the installed one, or else a built-in default that
 * copies files unchanged in both directions.
 */
#include "engine/services/unStoredFilesAccess.h"

#include "base/files/cuAtomicFile.h"
#include "base/process/cuLog.h"

namespace
{

class TLocalStoredFilesAccess : public IStoredFilesAccess
{
public:
    void MakeLocalCopyActual(const QString &) override {}
    void DecodeToFile(const QString &AStoredFile, const QString &ADest) override
    {
        LogInfo(QStringLiteral("CopyFileDecode ") + AStoredFile + QStringLiteral(" -> ") + ADest);
        CopyFileAtomically(AStoredFile, ADest);
    }
    void EncodeFromFile(const QString &AFile, const QString &AStoredFile) override
    {
        CopyFileAtomically(AFile, AStoredFile);
    }
};

IStoredFilesAccess *&StoredFilesAccessSlot()
{
    static IStoredFilesAccess *access = nullptr;
    return access;
}

} // namespace

IStoredFilesAccess &StoredFilesAccess()
{
    // Static, so the reference returned stays good after the call. The slot is read on each call;
    // a reference kept by a caller does not follow a later installation.
    static TLocalStoredFilesAccess local;
    IStoredFilesAccess *installed = StoredFilesAccessSlot();
    return installed ? *installed : local;
}

void SetStoredFilesAccess(IStoredFilesAccess *AAccess)
{
    // The installer must reset the slot before destroying its object.
    StoredFilesAccessSlot() = AAccess;
}
