#pragma once
// The database's files on the store that a workstation could not fetch: a
// pipe or a link planted in a folder store, a file its user may not read, a
// name too long for this computer's file system (unDBServerSkippedFiles.cpp).
// The pass goes on without such a file and tries it again later, after a
// wait that grows with every failure; the first failure of each is logged
// once in the session, and the synchronisation's status names the files
// (DBServerSkippedFilesText) until they come or leave the store.
#include "base/values/cuDateTime.h"

#include <QHash>
#include <QSet>
#include <QStringList>

class TServerNamesLogged;

// Seconds before the next try of a file that failed AFailures times in a
// row: 10, doubled with each failure, at most 600.
int DBServerSkipWaitSeconds(int AFailures);

// The status text naming the files skipped ("Файл «…» не удаётся получить с
// сервера…", the name first; a long name is shortened in its middle);
// empty for none.
QString DBServerSkippedFilesText(const QStringList &ANames);

// A file's name as a status shows it: a long one shortened in its middle,
// control characters as codes.
QString DBServerShownFileName(const QString &AName);

class TDBServerSkippedFiles
{
public:
    // Whether AName is to be tried at ANow: it never failed, or its wait is
    // over.
    bool Due(const QString &AName, TDateTime ANow) const;
    // Whether the wait of any file skipped is over.
    bool AnyDue(TDateTime ANow) const;
    // A fetch of AName failed for AReason at ANow: it is tried again after a
    // wait that grows with its failures; its first failure in the session
    // (ALogged) is logged ("ServerSync.FileSkipped").
    void Failed(const QString &AName, const QString &AReason, TDateTime ANow,
                TServerNamesLogged &ALogged);
    // AName came, or is gone from the store.
    void Forget(const QString &AName);
    // Forgets the files that are not among AListed (the store no longer
    // has them).
    void KeepListed(const QSet<QString> &AListed);
    // The files skipped, in the order of their first failure.
    QStringList Names() const { return FOrder; }
    bool IsEmpty() const { return FOrder.isEmpty(); }

private:
    struct TFile {
        int Failures = 0;
        TDateTime RetryAt = 0; // the processor's clock
    };
    QHash<QString, TFile> FFiles;
    QStringList FOrder;
};
