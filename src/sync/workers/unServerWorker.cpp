/*
 * Holds what the store workers share: moving whole files between the local disk and a store,
 * filtering listed names, and the logging and stop rules around both. A download to a local file
 * runs through the partial file and its tag, then DownloadInto, which a worker may override, then
 * a flush to disk and a rename to the final name. An upload goes the other way: an optional
 * digest, a guarded open, then the stream handed to the worker's own Upload. Local file failures
 * in both pass through HandleException, while failures of the transfer itself leave these
 * functions as they come.
 */
#include "sync/workers/unServerWorker.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuFileUtils.h"
#include "base/files/cuGuardedFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/net/cuOpenSSL.h"
#include "base/net/cuWeb.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuTextUtils.h"

#include <QBuffer>
#include <QHash>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include <unistd.h>

namespace
{

constexpr TLocalizedString sServerWorkerReadError{u"Cannot read the file %1: %2",
                                                  u"Не удалось прочитать файл %1: %2"};
constexpr TLocalizedString sServerWorkerWriteError{u"Cannot write the file %1: %2",
                                                   u"Не удалось записать файл %1: %2"};
constexpr TLocalizedString sServerWorkerBadFolder{u"Not a folder name on the store: \"%1\"",
                                                  u"Недопустимое имя папки на хранилище: \"%1\""};

// Lets unique_ptr free the digest context also when a read error throws out of FileSHA1.
struct TServerWorkerMdCtxDeleter {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

// Opens AFile on the local file, checked as TGuardedFile checks it.
void ServerWorkerOpenGuarded(QFile &AFile, const QString &AFileName)
{
    // The size limit is checked here, before a byte is read, so Upload can later read the whole
    // file into memory knowing its size was bounded at opening.
    TGuardedFile guarded(AFileName, MaxStoreFileSize);
    const int handle = guarded.TakeHandle();
    // TakeHandle passes the descriptor to this function. A successful open gives it on to AFile,
    // which closes it with itself; after a failed open nobody else owns it, so it is closed by
    // hand before the throw.
    if (!AFile.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        throw EFileError(FormatLocalizedString(sServerWorkerReadError,
                                               {AFileName, AFile.errorString()}));
    }
}

} // namespace

// The lookup and the insertion happen under one lock, so of two threads offering the same key at
// once just one gets true and writes the log line.
bool TServerNamesLogged::First(const QString &AKey)
{
    QMutexLocker lock(&FMutex);
    if (FKeys.contains(AKey))
        return false;
    FKeys.insert(AKey);
    return true;
}

// The path text is the key as it stands: "/data" and "/data/" would get two separate records.
std::shared_ptr<TServerNamesLogged> SessionNamesLogged(const QString &ADataPath)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<TServerNamesLogged>> records;
    QMutexLocker lock(&mutex);
    // This reference points into the hash, and an insertion by another thread could move the
    // entry, so it is used under the lock only. The returned shared_ptr is copied before the lock
    // is released.
    std::shared_ptr<TServerNamesLogged> &record = records[ADataPath];
    if (!record)
        record = std::make_shared<TServerNamesLogged>();
    return record;
}

void TServerWorker::CopyFile(const QString &AFileName, const QString &ASubDir, bool AMove)
{
    LogInfo(QStringLiteral("ServerWorker.CopyFile ") + AFileName);
}

void TServerWorker::DeleteDirectory(const QString &ADirName)
{
    LogInfo(QStringLiteral("ServerWorker.DeleteDirectory ") + ADirName);
}

// DeleteLeftovers takes a return without an exception as a deletion and lists the name, so a
// worker that really deletes has to override this.
void TServerWorker::DeleteFile(const QString &AFileName)
{
    LogInfo(QStringLiteral("ServerWorker.DeleteFile ") + AFileName);
}

void TServerWorker::DeleteFiles(const QStringList &AFileNames)
{
    LogInfo(QStringLiteral("ServerWorker.DeleteFiles"));
}

void TServerWorker::DownloadProgress(const QString &AStatus, const QString &AFileName,
                                     const QString &ALocalFileName, bool AVerify)
{
    Download(AFileName, ALocalFileName, AVerify);
}

void TServerWorker::DownloadCountingBytes(const QString &AStatus, const QString &AFileName,
                                          const QString &ALocalFileName, bool AVerify)
{
    // Asked once, before the transfer begins; the progress total stays at this value even if the
    // file changes on the store meanwhile.
    const qint64 size = FileSize(AFileName);
    // The window counts in int: big files in kilobytes.
    const qint64 scale = size > 0x7FFFFFFF ? 1024 : 1;
    // Puts the owner's progress handler back on every way out, exceptions included. The lambda
    // below refers to locals of this call and must not outlive it.
    struct TServerWorkerProgressRestore {
        TTransferProgress &Event;
        TTransferProgress Before;
        ~TServerWorkerProgressRestore() { Event = std::move(Before); }
    } restore{FTransferProgress, FTransferProgress};
    FTransferProgress = [&](const QString &AName, bool AUpload, qint64 ADone, qint64 ASize) {
        // The owner's handler still gets plain byte counts; the scale applies to the progress
        // window alone.
        if (restore.Before)
            restore.Before(AName, AUpload, ADone, ASize);
        // For a file of 3 GiB, 3221225472 bytes, the scale is 1024: the window counts to 3145728,
        // and half the file shows as 1572864. Unscaled, the total would not fit an int.
        TProgress::SetProgress(AStatus, int(ADone / scale), int(size / scale));
    };
    Download(AFileName, ALocalFileName, AVerify);
}

void TServerWorker::DownloadInto(const QString &AFileName, TServerPartialDownload &APartial,
                                 bool AVerify)
{
    // The fetch comes before the cut, so when it fails the bytes kept by an earlier try are still
    // there. The whole file is in memory at this point.
    QByteArray data;
    Download(AFileName, data, AVerify, 0);
    APartial.GoOnFrom(0, {});
    if (APartial.File->write(data) != data.size())
        throw EFileError(FormatLocalizedString(
            sServerWorkerWriteError, {APartial.File->fileName(), APartial.File->errorString()}));
}

void TServerPartialDownload::GoOnFrom(qint64 AFrom, const QString &ATag)
{
    // Cut before the name changes: the bytes kept are always of the file
    // the saved name names.
    if (!File->resize(AFrom) || !File->seek(AFrom))
        throw EFileError(FormatLocalizedString(sServerWorkerWriteError,
                                               {File->fileName(), File->errorString()}));
    // An unchanged tag is not written again. Changing to an empty tag also calls SaveTag, which in
    // Download removes the tag file.
    if (ATag != Tag) {
        Tag = ATag;
        SaveTag();
    }
}

QString TServerWorker::PartialFileName(const QString &ALocalFileName)
{
    return ALocalFileName + QStringLiteral(".partial");
}

QString TServerWorker::PartialTagFileName(const QString &ALocalFileName)
{
    return ALocalFileName + QStringLiteral(".partial-tag");
}

// The times are filled for the whole of AFiles, so names and times already in the lists before the
// call end up with 0 as well.
void TServerWorker::GetFilesDateTime(const QString &AMask, QStringList &AFiles,
                                     QList<TDateTime> &ADateTimes)
{
    GetFiles(AMask, AFiles);
    ADateTimes.fill(0, AFiles.size());
}

QStringList TServerWorker::DeleteLeftovers(const QStringList &AEndings, TDateTime ABefore)
{
    QStringList names;
    QList<TDateTime> times;
    GetFilesDateTime(QStringLiteral("*"), names, times);
    // A listing that failed quietly proves nothing about the folder, so nothing is deleted on the
    // strength of it.
    if (LastListingFailed())
        return {};
    QStringList deleted;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        // The name must be longer than the ending: "data.UPLOADING" matches ".uploading", a file
        // called just ".uploading" does not.
        if (std::none_of(AEndings.cbegin(), AEndings.cend(), [&](const QString &AEnding) {
                return name.size() > AEnding.size() && name.endsWith(AEnding, Qt::CaseInsensitive);
            }))
            continue;
        // A store that lists no times tells each file's own.
        const TDateTime time = i < times.size() && times[i] != 0 ? times[i] : FileDateTimeGMT(name);
        // An unknown time may belong to an upload still running, so such a file stays, as does one
        // stamped exactly at ABefore.
        if (time == 0 || time >= ABefore)
            continue;
        DeleteFile(name);
        deleted.append(name);
    }
    return deleted;
}

void TServerWorker::MakeDir(const QString &ADir)
{
    LogInfo(QStringLiteral("ServerWorker.MakeDir ") + ADir);
}

void TServerWorker::RenameDir(const QString &AOldDirName, const QString &ANewDirName)
{
    LogInfo(QStringLiteral("ServerWorker.RenameDir ") + AOldDirName + QStringLiteral(" -> ") +
            ANewDirName);
}

void TServerWorker::RenameFile(const QString &AOldFileName, const QString &ANewFileName)
{
    LogInfo(QStringLiteral("ServerWorker.RenameFile ") + AOldFileName + QStringLiteral(" -> ") +
            ANewFileName);
}

// A failure at a later folder leaves the worker inside those already entered; nothing here goes
// back up.
void TServerWorker::ChangeDir(const QStringList &ASubDirs, bool ACreate)
{
    // The parts of a catalogue path come from records of other
    // workstations: none may climb out of the store's folder.
    for (const QString &dir : ASubDirs)
        if (!IsPlainStoreName(dir))
            throw EFileError(FormatLocalizedString(sServerWorkerBadFolder, {dir}));
    for (const QString &dir : ASubDirs)
        ChangeDir(dir, ACreate);
}

// The names are not looked at, only counted, so the list should be the one given to the matching
// ChangeDir.
void TServerWorker::ChangeDirUp(const QStringList &ASubDirs)
{
    for (qsizetype i = 0; i < ASubDirs.size(); ++i)
        ChangeDirUp();
}

void TServerWorker::Download(const QString &AFileName, const QString &ALocalFileName,
                             bool AVerify)
{
    const QString partialName = PartialFileName(ALocalFileName);
    const QString tagName = PartialTagFileName(ALocalFileName);
    QFile file(partialName);
    TServerPartialDownload partial;
    partial.File = &file;
    // Keeps the tag file in step with partial.Tag. DownloadInto reaches it through GoOnFrom,
    // before new bytes are written.
    partial.SaveTag = [&] {
        if (partial.Tag.isEmpty())
            QFile::remove(tagName);
        else
            ReplaceFileAtomically(tagName, partial.Tag.toUtf8());
    };
    try {
        if (!file.open(QIODevice::ReadWrite))
            throw EFileError(
                FormatLocalizedString(sServerWorkerWriteError, {partialName, file.errorString()}));
        // The bytes kept are of the file the store named so; without the
        // name they are of no use.
        QFile tag(tagName);
        // At most 1024 bytes of the tag are read. A tag beside an empty partial file is ignored,
        // as there is nothing to go on from.
        if (file.size() > 0 && tag.open(QIODevice::ReadOnly))
            partial.Tag = QString::fromUtf8(tag.read(1024)).trimmed();
        if (partial.Tag.isEmpty() && !file.resize(0))
            throw EFileError(
                FormatLocalizedString(sServerWorkerWriteError, {partialName, file.errorString()}));
        // The position is set to the end, where a resumed download adds its bytes; GoOnFrom moves
        // it when the transfer starts elsewhere.
        file.seek(file.size());
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
        return;
    }
    // Kept apart from the two blocks around it: a failure of the transfer is raised again here
    // without HandleException, so it is not handled a second time after the worker's own
    // operation.
    try {
        DownloadInto(AFileName, partial, AVerify);
    } catch (...) {
        // What came stays for the next try; nothing kept when nothing came.
        file.close();
        // The size is read after close, which writes out buffered bytes; before it, a short
        // download could look empty and be thrown away.
        if (QFileInfo(partialName).size() == 0) {
            QFile::remove(partialName);
            QFile::remove(tagName);
        }
        throw;
    }
    try {
        // The bytes must be on the disk before the rename, or a power cut could leave the final
        // name on an incomplete file.
        if (!file.flush() || ::fsync(file.handle()) != 0)
            throw EFileError(
                FormatLocalizedString(sServerWorkerWriteError, {partialName, file.errorString()}));
        ShareFileWithFolder(file.handle(), QFileInfo(ALocalFileName).absolutePath());
        file.close();
        RenameFileDurably(partialName, ALocalFileName);
        // The tag goes last: if the rename fails, the whole partial file and its name both remain
        // for the next try.
        QFile::remove(tagName);
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
    }
}

TDateTime TServerWorker::FileDateTimeLocal(const QString &AFileName)
{
    // 0 means unknown and is passed on as 0; converted, it would be shifted by the time zone and
    // look like a real time.
    const TDateTime gmt = FileDateTimeGMT(AFileName);
    return gmt == 0 ? 0 : TDateTimeObject::GMTToLocal(gmt);
}

void TServerWorker::Upload(const QString &ALocalFileName, bool AVerify)
{
    Upload(ALocalFileName, QFileInfo(ALocalFileName).fileName(), AVerify);
}

void TServerWorker::Upload(const QString &ALocalFileName, const QString &AFileName, bool AVerify)
{
    QString hash;
    std::unique_ptr<QIODevice> stream;
    try {
        // The digest reads the file in a pass of its own, and the file is opened again below for
        // sending. Without verification the hash stays empty.
        if (AVerify) {
            hash = FileSHA1(ALocalFileName);
            LogInfo(QStringLiteral("ServerWorker.UploadHash ") + hash);
        }
        auto file = std::make_unique<QFile>();
        ServerWorkerOpenGuarded(*file, ALocalFileName);
        // A worker without direct streaming gets the content from memory, so an upload there takes
        // as much memory as the file is long.
        if (SupportedFeatures().testFlag(swsfDirectFileStreaming)) {
            stream = std::move(file);
        } else {
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(file->readAll());
            if (file->error() != QFileDevice::NoError)
                throw EFileError(FormatLocalizedString(sServerWorkerReadError,
                                                       {ALocalFileName, file->errorString()}));
            buffer->open(QIODevice::ReadOnly);
            stream = std::move(buffer);
        }
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
        return;
    }
    // Outside the try block, so that a store failure, which the worker's Upload deals with itself,
    // does not reach HandleException again from here.
    Upload(*stream, AFileName, hash);
}

QString TServerWorker::UploadingFileName(const QString &AFileName)
{
    // Only the last extension is replaced: "a.tar.gz" becomes "a.tar.uploading". A leading dot
    // does not count as one, so ".profile" becomes ".profile.uploading" rather than a bare
    // ".uploading".
    const qsizetype dot = AFileName.lastIndexOf(u'.');
    return (dot > 0 ? AFileName.left(dot) : AFileName) + QStringLiteral(".uploading");
}

bool TServerWorker::MatchesMask(const QString &AFileName, const QString &AMask)
{
    if (AMask.isEmpty() || AMask == u"*" || AMask == u"*.*")
        return true;
    // A mask of another form is taken as a complete file name, compared ignoring case.
    if (!AMask.startsWith(u"*."))
        return AFileName.compare(AMask, Qt::CaseInsensitive) == 0;
    // The extension starts after the last dot: "a.b.TS" matches "*.ts", while "a.tar.gz" has the
    // extension "gz" and does not match "*.tar.gz".
    const qsizetype dot = AFileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    return QStringView(AFileName).mid(dot + 1).compare(QStringView(AMask).mid(2),
                                                       Qt::CaseInsensitive) == 0;
}

// A mask that is a complete file name also gives an empty result, so empty alone does not prove
// that every file was asked for.
QString TServerWorker::MaskExtension(const QString &AMask)
{
    if (AMask.startsWith(u"*.") && AMask != u"*.*")
        return AMask.mid(2);
    return {};
}

QString TServerWorker::FileSHA1(const QString &ALocalFileName)
{
    QFile file;
    ServerWorkerOpenGuarded(file, ALocalFileName);
    InitOpenSSL();
    std::unique_ptr<EVP_MD_CTX, TServerWorkerMdCtxDeleter> ctx(EVP_MD_CTX_new());
    EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr);
    // Read in pieces of 65536 bytes, so memory use does not grow with the file.
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            throw EFileError(FormatLocalizedString(sServerWorkerReadError,
                                                   {ALocalFileName, file.errorString()}));
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx.get(), chunk.constData(), size_t(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

bool TServerWorker::IsPlainStoreName(const QString &AName)
{
    return IsPlainFileName(AName);
}

// Packs the kept names towards the front in place. With AFrom 1 and the names "old", "../x",
// "a.ts", the second is refused, the third moves to index 1 and the list is cut to two. Entries
// before AFrom are not checked.
void TServerWorker::KeepPlainListedNames(QStringList &ANames, qsizetype AFrom,
                                         const QString &AMask, QList<TDateTime> *ATimes)
{
    qsizetype out = AFrom;
    for (qsizetype i = AFrom; i < ANames.size(); ++i) {
        const QString name = ANames[i];
        if (!IsPlainStoreName(name)) {
            // The prefix keeps this key apart from other messages about the same name in a shared
            // record.
            if (FNamesLogged->First(QStringLiteral("refused\n") + name)) {
                // Its control characters as codes: the name must not break
                // the log's lines either.
                LogWarning(QStringLiteral("ServerWorker.NameRefused \"") +
                           EscapeControlChars(name) + u'"');
            }
            continue;
        }
        if (!MatchesMask(name, AMask))
            continue;
        if (out != i) {
            ANames[out] = name;
            if (ATimes && i < ATimes->size())
                (*ATimes)[out] = (*ATimes)[i];
        }
        ++out;
    }
    ANames.resize(out);
    // Resized only when longer than the names, so a list with fewer times is never padded with
    // made-up entries.
    if (ATimes && ATimes->size() > out)
        ATimes->resize(out);
}

void TServerWorker::RunWebStoppable(bool AUpload, const std::function<void()> &AOperation)
{
    // Passes false for AGoesOn, since a web request starts from the beginning at its next try; an
    // owner that merely wants a pause can therefore let it finish.
    TWebStopScope stop([this, AUpload] { return TransferStopped(AUpload, false); });
    try {
        AOperation();
    } catch (const EWebError &e) {
        // An abort counts as a stop only if the owner still asks for one; any other web failure,
        // including an abort for another reason, goes on unchanged.
        if (e.Kind() == wekAborted && TransferStopped(AUpload, false))
            throw EServerTransferStopped();
        throw;
    }
}

// Because this answers false, callers raise the failure again after it is logged. An override
// returning true makes them return quietly, for example from Download with no local file created.
bool TServerWorker::HandleException(const std::exception &E)
{
    LogErrorEx(QStringLiteral("ServerWorker"), E);
    return false;
}

void TServerWorker::DoDisconnected()
{
    if (FOnDisconnected)
        FOnDisconnected(this);
}

// The clock is asked at each call and its answer is not kept, so a clock set later takes effect at
// the next stamp.
TDateTime TServerWorker::StampNow() const
{
    return FStampClock ? FStampClock() : GMTDateTimeNow();
}
