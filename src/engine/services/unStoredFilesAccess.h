#pragma once
// What the readers of stored files (print templates, pictures of documents)
// need of the file store: the local copy of a file under the database folder
// made current, and its stored form decoded into a plain file. The
// synchronisation subsystem installs the store's own implementation; until
// then the local copies are taken as they are and decoding and encoding copy
// the bytes.
#include <QString>

class IStoredFilesAccess
{
public:
    virtual ~IStoredFilesAccess() = default;
    // Makes the local copy of the stored file current, downloading it when it
    // is missing or stale. Errors are shown to the user, not raised.
    virtual void MakeLocalCopyActual(const QString &AFullName) = 0;
    // Writes the plain content of the stored file to ADest (replacing it).
    virtual void DecodeToFile(const QString &AStoredFile, const QString &ADest) = 0;
    // Writes the stored form of the plain file AFile to AStoredFile
    // (replacing it), as the store keeps attached files.
    virtual void EncodeFromFile(const QString &AFile, const QString &AStoredFile) = 0;
};

// The installed access, or the default over local copies only.
IStoredFilesAccess &StoredFilesAccess();
// Not owned; nullptr returns to the default.
void SetStoredFilesAccess(IStoredFilesAccess *AAccess);
