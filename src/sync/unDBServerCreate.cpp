// A new shared database going to its store: whether the store holds another
// database, and the first upload of this workstation's, under "Locker".
#include "sync/unDBServerProcessor.h"

#include "base/files/cuAtomicFile.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "sync/unDBServerDataBase.h"

#include <QFile>

namespace
{

// The bytes of a local file; false when it cannot be read.
bool CreateReadLocal(const QString &AFileName, QByteArray &ABytes)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    ABytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

} // namespace

bool TDBServerProcessor::StoreHoldsOtherDataBase()
{
    // Under "Locker" a commit left on the store is a dead holder's, and it
    // is finished here; one that cannot be finished belongs to a live one.
    if (!CheckServerCompoundCommit())
        return true;
    const QString dataPath = FDataBase->DataPath();
    for (const QString &mask : {QStringLiteral("*.dax"), QStringLiteral("*.ts")}) {
        QStringList names;
        ListStore(mask, names);
        for (const QString &name : std::as_const(names)) {
            // What an earlier run of this creation put there is this
            // workstation's own, byte for byte.
            QByteArray mine;
            bool same = false;
            if (CreateReadLocal(dataPath + name, mine)) {
                QByteArray there;
                WithWorker([&](TServerWorker *AWorker) { AWorker->Download(name, there, true, 0); });
                same = there == mine;
            }
            if (!same) {
                LogInfo(QStringLiteral("StoreHoldsOtherDataBase ") + name);
                return true;
            }
        }
    }
    return false;
}

bool TDBServerProcessor::UploadNewDataBase(const QString &ALockerName)
{
    LogInfo(QStringLiteral("UploadNewDataBase"));
    if (!UploadNewLocalTransactions(ALockerName) || LocalFilesExist({QStringLiteral(".upload")}) ||
        !PingLockerReal(ALockerName))
        return false;
    // The data files go as a compaction's result does: staged copies under
    // names nobody reads, then the commit.
    const QString dataPath = FDataBase->DataPath();
    for (const QString &name : LocalFiles(QStringLiteral(".dax"))) {
        QByteArray bytes;
        if (!CreateReadLocal(dataPath + name, bytes))
            throw EFileError(FormatLocalizedString(
                TLocalizedString{u"Cannot read %1", u"Не удалось прочитать %1"}, {dataPath + name}));
        ReplaceFileAtomically(dataPath + name.chopped(4) + QStringLiteral(".replacex"), bytes);
    }
    TDBServerPassResult result;
    return UploadCompoundResult(result, ALockerName);
}
