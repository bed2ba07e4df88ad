/*
 * Converts files between their plain bytes and the stored form, and computes the CRC-32 texts of
 * files. CopyFileEncode reads the source into memory, has EncodeStoredBytes deflate and encipher
 * it within one buffer, and puts the result in place of the destination. CopyFileDecode goes back:
 * the first eight bytes choose the form, enciphered bytes are deciphered where they lie, and the
 * stream is inflated piece by piece into the destination. Both directions take the password from
 * the database active at the time of the call, so an enciphered file can be read back only with
 * the same database open.
 */
#include "sync/files/unStoredFiles.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuDeflate.h"
#include "base/files/cuFileUtils.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/storage/unStreamCipher.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unGenTable.h"
#include "sync/files/unJPEGMetadata.h"

#include <QFile>
#include <QFileInfo>

#include <zlib.h>

namespace
{

constexpr char kStoredEnciphered[StoredFileSignatureSize] = {'\x7E', '\x61', '\x83', '\x93',
                                                             '\xE6', '\x00', '\x00', '\x00'};
constexpr char kStoredCompressed[StoredFileSignatureSize] = {'\x7E', '\xF1', '\x48', '\x35',
                                                             '\x5D', '\x00', '\x00', '\x00'};
// Inflated data reaches the destination in pieces of this size.
constexpr qsizetype kStoredInflateChunk = 1024 * 1024;

constexpr TLocalizedString sStoredDamaged{
    u"The stored file %1 is damaged or belongs to another data base",
    u"Файл %1 поврежден или принадлежит другой базе данных"};
constexpr TLocalizedString sStoredCannotRead{u"Cannot read the file %1",
                                             u"Не удается прочитать файл %1"};

[[noreturn]] void StoredRaiseDamaged(const QString &AName)
{
    throw EFileError(FormatLocalizedString(sStoredDamaged, {AName}));
}

// The zlib stream of AStream into ADest, piece by piece; bytes after the
// stream's end are ignored.
void StoredInflate(QByteArrayView AStream, QIODevice &ADest, const QString &AName)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        StoredRaiseDamaged(AName);
    QByteArray buffer(kStoredInflateChunk, Qt::Uninitialized);
    const char *next = AStream.data();
    qsizetype left = AStream.size();
    int rc = Z_OK;
    for (;;) {
        if (z.avail_in == 0 && left > 0) {
            // avail_in is a 32-bit count, so longer input is fed in pieces of at most 1 GiB: 2.5
            // GiB goes in as 1, 1 and 0.5.
            const auto piece = uInt(qMin<qsizetype>(left, 1 << 30));
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(next));
            z.avail_in = piece;
            next += piece;
            left -= piece;
        }
        z.next_out = reinterpret_cast<Bytef *>(buffer.data());
        z.avail_out = uInt(buffer.size());
        rc = inflate(&z, Z_NO_FLUSH);
        const qint64 produced = buffer.size() - z.avail_out;
        if (produced > 0 && ADest.write(buffer.constData(), produced) != produced) {
            inflateEnd(&z);
            throw EFileError(ADest.errorString());
        }
        if (rc == Z_STREAM_END)
            break;
        // With the input used up and room left in the output, inflate has nothing more to give, so
        // the stream was cut short. A full buffer is no such sign: more output may be waiting, and
        // the next round tells. Without this test a truncated file would loop for ever, as
        // Z_BUF_ERROR by itself is not treated as damage.
        const bool stalled = (rc == Z_BUF_ERROR || rc == Z_OK) && z.avail_in == 0 && left == 0 &&
                             produced < buffer.size();
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || stalled) {
            inflateEnd(&z);
            StoredRaiseDamaged(AName);
        }
    }
    inflateEnd(&z);
}

// Decodes the stored bytes (deciphered in place) into ADest.
void StoredDecodeInPlace(QByteArray &AStored, const QString &APassword, QIODevice &ADest,
                         const QString &AName)
{
    const TStoredFileForm form = StoredFileFormOf(AStored);
    if (form == sffPlain) {
        if (ADest.write(AStored) != AStored.size())
            throw EFileError(ADest.errorString());
        return;
    }
    const qsizetype rest = AStored.size() - StoredFileSignatureSize;
    // An empty file is stored as the signature alone, so rest is 0 and nothing is written.
    if (rest < 2)
        return;
    char *data = AStored.data() + StoredFileSignatureSize;
    QByteArrayView stream(data, rest);
    if (form == sffEnciphered) {
        // The IV must be whole before there is anything to decipher. With exactly one block the
        // cipher part is empty, and StoredInflate raises on the empty stream.
        if (rest < CipherBlockSize)
            StoredRaiseDamaged(AName);
        const QByteArray iv(data, CipherBlockSize);
        char *cipher = data + CipherBlockSize;
        const qsizetype size = rest - CipherBlockSize;
        // Input and output are the same memory, so AStored no longer holds the stored bytes
        // afterwards and cannot be decoded a second time.
        DecryptBytesWithPassword(cipher, size, cipher, APassword, iv);
        stream = QByteArrayView(cipher, size);
    }
    // Nothing checks the password itself; a wrong one shows up here as a bad zlib stream. Pieces
    // written to ADest by then are not taken back, so the caller must discard ADest when this
    // raises.
    StoredInflate(stream, ADest, AName);
}

QByteArray StoredReadAll(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(AFileName))
            RaiseFileNotFound(AFileName);
        throw EFileError(FormatLocalizedString(sStoredCannotRead, {AFileName}) + u": " +
                         file.errorString());
    }
    QByteArray bytes = file.readAll();
    // readAll returns what it got before an error, so without this test a partly read file would
    // pass for a whole one.
    if (file.error() != QFileDevice::NoError)
        throw EFileError(FormatLocalizedString(sStoredCannotRead, {AFileName}) + u": " +
                         file.errorString());
    return bytes;
}

} // namespace

QByteArray StoredFileSignature(TStoredFileForm AForm)
{
    switch (AForm) {
    case sffEnciphered:
        return QByteArray(kStoredEnciphered, StoredFileSignatureSize);
    case sffCompressed:
        return QByteArray(kStoredCompressed, StoredFileSignatureSize);
    default:
        return QByteArray();
    }
}

TStoredFileForm StoredFileFormOf(QByteArrayView AHead)
{
    if (AHead.size() < StoredFileSignatureSize)
        return sffPlain;
    const QByteArrayView head = AHead.first(StoredFileSignatureSize);
    // The size is given because the signatures contain zero bytes: a view built from the array
    // alone would end at the first of them, after five bytes, and never equal the eight of head.
    if (head == QByteArrayView(kStoredEnciphered, StoredFileSignatureSize))
        return sffEnciphered;
    if (head == QByteArrayView(kStoredCompressed, StoredFileSignatureSize))
        return sffCompressed;
    return sffPlain;
}

bool HasStoredFileSignature(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return StoredFileFormOf(file.read(StoredFileSignatureSize)) != sffPlain;
}

QByteArray EncodeStoredBytes(QByteArrayView AContent, bool APlain, const QString &APassword)
{
    if (APlain)
        return AContent.toByteArray();
    // The layout is signature, IV, then the enciphered zlib stream; head is the offset of that
    // stream, the same place where StoredDecodeInPlace looks for it.
    constexpr qsizetype head = StoredFileSignatureSize + CipherBlockSize;
    if (AContent.isEmpty())
        return StoredFileSignature(sffEnciphered);
    QByteArray out(head + ZlibDeflateBound(AContent.size()), Qt::Uninitialized);
    memcpy(out.data(), kStoredEnciphered, StoredFileSignatureSize);
    const qsizetype size = ZlibDeflateInto(AContent, out.data() + head, out.size() - head);
    if (size <= 0)
        throw EFileError(QStringLiteral("CopyFileEncode: compression failed"));
    // The IV goes into the file unenciphered, since decoding must have it before it can decipher
    // anything.
    const QByteArray iv = GetRandomIV();
    memcpy(out.data() + StoredFileSignatureSize, iv.constData(), CipherBlockSize);
    EncryptBytesWithPassword(out.constData() + head, size, out.data() + head, APassword, iv);
    out.truncate(head + size);
    return out;
}

void DecodeStoredBytes(QByteArrayView AStored, const QString &APassword, QIODevice &ADest)
{
    QByteArray bytes = AStored.toByteArray();
    StoredDecodeInPlace(bytes, APassword, ADest, QString());
}

bool StoredFilesPlain(TFilesMode AMode)
{
    TGenTable *gen = Gen();
    if (!gen || !gen->Active())
        return false;
    // Held from Locate to the reading of the value, so that the record found is the one whose
    // options are read.
    TTableReadLock lock(gen);
    if (!gen->Locate(GenRecordID))
        return false;
    const TFilesOptions &options =
        AMode == fmTemplates ? gen->TemplateFilesOptions() : gen->AttachedFilesOptions();
    // Only the value 1 means plain; a missing StoreMode field means enciphered, as do the early
    // returns above.
    return options.StoreMode && options.StoreMode->Value() == 1;
}

QString StoredFilesPassword()
{
    TTlmCustomDataBase *db = ActiveDataBase();
    return db ? db->DataBaseID() : QString();
}

void CopyFileEncode(TFilesMode AMode, const QString &ASource, const QString &ADest,
                    bool AResetMetadata)
{
    LogInfo(QStringLiteral("CopyFileEncode.Begin ") + ASource + QStringLiteral(" -> ") + ADest);
    QString source = ASource;
    QString temp;
    QByteArray content;
    try {
        if (AResetMetadata && IsJPEGFileName(ASource)) {
            // The picture is turned and stripped in a copy, never in place.
            temp = MakeTempFileName(QFileInfo(ASource).suffix());
            LogInfo(QStringLiteral("CopyFileEncode.CopyTemp ") + temp);
            if (!QFile::exists(ASource))
                RaiseFileNotFound(ASource);
            if (!QFile::copy(ASource, temp))
                throw EFileError(FormatLocalizedString(sStoredCannotRead, {ASource}));
            source = temp;
        }
        content = StoredReadAll(source);
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("CopyFileEncode.CopyTempFailed"), E);
        if (!temp.isEmpty())
            QFile::remove(temp);
        throw;
    }
    try {
        // The bytes read above are those of the untouched copy. They are read again only when
        // ResetImageMetadata returns true; otherwise the picture is stored as it came.
        if (!temp.isEmpty() && ResetImageMetadata(temp))
            content = StoredReadAll(temp);
        if (StoredFilesPlain(AMode)) {
            LogInfo(QStringLiteral("CopyFileEncode.Copy"));
            ReplaceFileAtomically(ADest, content);
        } else {
            LogInfo(QStringLiteral("CopyFileEncode.CompressStream"));
            const QByteArray stored = EncodeStoredBytes(content, false, StoredFilesPassword());
            LogInfo(QStringLiteral("CopyFileEncode.CreateDest"));
            ReplaceFileAtomically(ADest, stored);
        }
    } catch (...) {
        if (!temp.isEmpty())
            QFile::remove(temp);
        throw;
    }
    // The destination is complete by now, so a leftover temporary file is only logged and does not
    // fail the call.
    if (!temp.isEmpty() && !QFile::remove(temp))
        LogError(QStringLiteral("CopyFileEncode.TempDeleteFailed ") + temp);
    LogInfo(QStringLiteral("CopyFileEncode.End"));
}

void CopyFileDecode(const QString &ASource, const QString &ADest)
{
    LogInfo(QStringLiteral("CopyFileDecode ") + ASource + QStringLiteral(" -> ") + ADest);
    QByteArray stored = StoredReadAll(ASource);
    const QString password = StoredFilesPassword();
    // The callback deciphers stored in place, so it is good for a single run: a second would
    // decipher bytes already deciphered.
    ReplaceFileAtomically(ADest, [&](QIODevice &ADevice) {
        StoredDecodeInPlace(stored, password, ADevice, ASource);
    });
}

QString BytesCRC32(QByteArrayView ABytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    const char *next = ABytes.data();
    qsizetype left = ABytes.size();
    while (left > 0) {
        const auto piece = uInt(qMin<qsizetype>(left, 1 << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef *>(next), piece);
        next += piece;
        left -= piece;
    }
    // Padded to eight digits so that the texts can be compared directly: 0x1A2B becomes 00001A2B,
    // and no bytes at all give 00000000. GetFileCRC32 must format alike. The bytes of the text
    // 123456789 give CBF43926.
    return QStringLiteral("%1").arg(quint32(crc), 8, 16, QLatin1Char('0')).toUpper();
}

QString GetFileCRC32(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString::fromLatin1(UnreadableFileCRC32);
    uLong crc = crc32(0L, Z_NULL, 0);
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        // A failure part way gives the question marks too; they are no hex digits and so never
        // equal a real CRC-32, whereas the sum so far would be that of a shorter file.
        if (read < 0)
            return QString::fromLatin1(UnreadableFileCRC32);
        if (read == 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(buffer.constData()), uInt(read));
    }
    return QStringLiteral("%1").arg(quint32(crc), 8, 16, QLatin1Char('0')).toUpper();
}
