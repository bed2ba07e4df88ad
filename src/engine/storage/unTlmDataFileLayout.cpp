/*
 * Builds and parses the body of a data file: a header plus, for each field, a column chunk and a
 * string table, each deflated. In the current layout every block carries an IV hashed from its
 * plain data and is enciphered when the key text is not empty. The writer puts down the start with
 * a zeroed digest slot, lets pool threads make field blocks into numbered slots, and on Finish
 * appends them in the order added and fills the digest. The readers, one for the current layout
 * and three for older ones, split a body in their constructors and decode field data afterwards;
 * malformed input ends in EDataError. The deflate level and the text block size are process-wide
 * atomics.
 */
#include "engine/storage/unTlmDataFileLayout.h"

#include "base/files/cuDeflate.h"
#include "base/knots/cuKnot.h"
#include "engine/storage/unColumnBlock.h"
#include "engine/storage/unStreamCipher.h"

#include <QBuffer>
#include <QSemaphore>
#include <QThreadPool>


#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

namespace
{

// Upper limit of 1 GiB for the content of one compressed block, so that a short stream cannot make
// the reader allocate without bound.
constexpr qsizetype MaxInflatedSize = qsizetype(1) << 30;
// Pool threads read the level while another thread may set it. Relaxed order is enough because no
// other data is published through it.
std::atomic<int> DataFileLevel{DataFileDefaultDeflateLevel};
// Blocks smaller than this are compressed on the caller's thread.
constexpr qsizetype ParallelBlockSize = 64 * 1024;

// Runs the stream cipher between two memory buffers. The input is wrapped, not copied, so APlain
// must stay valid during the call; MakeEncipheredBlock puts the IV in front of the result itself.
QByteArray Encipher(QByteArrayView APlain, const QString &AKeyText, const QByteArray &AIV)
{
    QByteArray plain = QByteArray::fromRawData(APlain.data(), APlain.size());
    QBuffer source(&plain);
    source.open(QIODevice::ReadOnly);
    QByteArray out;
    out.reserve(APlain.size());
    QBuffer dest(&out);
    dest.open(QIODevice::WriteOnly);
    EncryptStreamWithPassword(source, dest, AKeyText, false, AIV);
    return out;
}

// Counterpart of Encipher. AData is the cipher text alone: callers cut the IV off the front and
// pass it separately.
QByteArray Decipher(QByteArrayView AData, const QString &AKeyText, const QByteArray &AIV)
{
    QByteArray data = QByteArray::fromRawData(AData.data(), AData.size());
    QBuffer source(&data);
    source.open(QIODevice::ReadOnly);
    QByteArray out;
    out.reserve(AData.size());
    QBuffer dest(&out);
    dest.open(QIODevice::WriteOnly);
    DecryptStreamWithPassword(source, dest, AKeyText, AIV);
    return out;
}

// The rest of an older format: one cipher stream with its IV in front when
// the key text is not empty, else the bytes themselves.
QByteArray DecipherRest(ByteReader &AReader, const QString &AKeyText)
{
    const qsizetype size = AReader.Remaining();
    const char *rest = AReader.Take(size);
    if (AKeyText.isEmpty())
        return QByteArray(rest, size);
    // Even an empty stream has its IV, and a shorter rest would give the view below a negative
    // size.
    if (size < DataFileIVSize)
        RaiseInvalidFileStructure();
    return Decipher(QByteArrayView(rest + DataFileIVSize, size - DataFileIVSize), AKeyText,
                    QByteArray(rest, DataFileIVSize));
}

QString HashHex(QByteArrayView AData)
{
    return QString::fromLatin1(GetBytesHash(AData).toHex());
}

// Goes from the last byte to the first, so the result does not depend on the byte order of the
// machine. Bytes 01 02 and six zeros: v is 0 until i = 1 makes it 2, then i = 0 makes it 2 * 256 +
// 1 = 513.
qint64 ReadInt64LE(ByteReader &AReader)
{
    quint64 v = 0;
    const uchar *p = reinterpret_cast<const uchar *>(AReader.Take(8));
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return qint64(v);
}

quint32 ReadUInt32LE(ByteReader &AReader)
{
    const uchar *p = reinterpret_cast<const uchar *>(AReader.Take(4));
    // Each byte is widened to quint32 before its shift; as an int, a top byte of 0x80 or more
    // shifted by 24 would not fit.
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 ReadUInt16LE(ByteReader &AReader)
{
    const uchar *p = reinterpret_cast<const uchar *>(AReader.Take(2));
    return quint16(p[0] | p[1] << 8);
}

// An 8-byte little-endian length and that many bytes; a length of at least
// AMinLength that does not run past the end.
QByteArrayView TakeLengthPrefixed64(ByteReader &AReader, qint64 AMinLength)
{
    const qint64 length = ReadInt64LE(AReader);
    // The length is compared as a signed 64-bit number before it is narrowed to qsizetype, so
    // negative and oversized values are caught. The view returned points into the reader's data
    // and lives no longer than that.
    if (length < AMinLength || length > AReader.Remaining())
        RaiseInvalidFileStructure();
    return QByteArrayView(AReader.Take(qsizetype(length)), qsizetype(length));
}

// A compressed block whose length has been read.
QByteArray InflateBlock(ByteReader &AReader, qint64 ALength)
{
    if (ALength < 0 || ALength > AReader.Remaining())
        RaiseInvalidFileStructure();
    // Length 0 stands for empty content, since ZlibCompress makes no stream at all for it.
    if (ALength == 0)
        return QByteArray();
    return ZlibDecompress(QByteArrayView(AReader.Take(qsizetype(ALength)), qsizetype(ALength)));
}

// A compressed block inflated into the buffer (its room reused: a guess,
// made eight times larger while too small); the content as a view into it.
// The stream holds no size, and a failed try inflates it up to the room in
// vain: doubling, a column of texts a tenth of its size compressed (a log's
// details) was inflated three times over, 2.3 times its size. In larger
// steps fewer tries fail. A room of its own mapping (from 1 MiB on) is
// addresses that take memory only where written; a smaller one, on the
// heap, is made anew without copying the last block's bytes, its pages
// present at once (each page faulted in alone cost more).
QByteArrayView InflateBlockInto(ByteReader &AReader, TBigArray<char> &ABuffer)
{
    const qint64 length = ReadVarInt64(AReader);
    if (length < 0 || length > AReader.Remaining())
        RaiseInvalidFileStructure();
    if (length == 0)
        return {};
    const QByteArrayView stream(AReader.Take(qsizetype(length)), qsizetype(length));
    // The first try takes the largest of the buffer's present capacity, four times the stream and
    // 4096 bytes. A stream of 1000 bytes and a new buffer start at 4096, then go to 32768 and
    // 262144 if that is too small.
    qsizetype room = qMin(qMax(ABuffer.Capacity(), qMax(stream.size() * 4, qsizetype(4096))),
                          MaxInflatedSize);
    for (;;) {
        ABuffer.ResizeAnew(room);
        qsizetype produced = 0;
        bool moreRoom = false;
        if (ZlibInflateInto(stream, ABuffer.Data(), room, produced, moreRoom)) {
            // The count shrinks to the bytes made while the buffer keeps its room for the next
            // block. The view returned is valid until the buffer is used again.
            ABuffer.ResizeForWriting(produced);
            return QByteArrayView(ABuffer.Data(), produced);
        }
        // A failure that more room would not cure means a damaged stream, and one that still wants
        // room at the limit is refused, so the loop ends.
        if (!moreRoom || room >= MaxInflatedSize)
            RaiseInvalidFileStructure();
        room = qMin(room * 8, MaxInflatedSize);
    }
}

// The 4-byte length and zlib stream of the "By rows" blocks.
QByteArray ReadRowsBlock(ByteReader &AReader)
{
    // The unsigned length is widened to 64 bits first, so values from 2^31 on stay positive and
    // are compared correctly with what remains.
    return InflateBlock(AReader, qint64(ReadUInt32LE(AReader)));
}

QString ReadRowsString(ByteReader &AReader)
{
    const quint32 n = ReadUInt32LE(AReader);
    if (n > quint64(AReader.Remaining()))
        RaiseInvalidFileStructure();
    return QString::fromUtf8(AReader.Take(qsizetype(n)), qsizetype(n));
}

// The string table after the column chunk: a compressed block, an empty one,
// or nothing at all.
void ReadStringTable(QByteArrayView ATable, QStringList &AStrings)
{
    // Cleared before the early return, so a block without a table does not leave the strings of an
    // earlier field in the list.
    AStrings.clear();
    if (ATable.isEmpty())
        return;
    ByteReader r(ATable);
    ReadStrings(r, AStrings, true);
}

// The content identifier of the two oldest formats: the hash of the first
// block after its header text, then the hash of the second block.
QString OlderContentID(QByteArrayView ABody, QString (*AReadString)(ByteReader &),
                       QByteArray (*AReadBlock)(ByteReader &))
{
    ByteReader outer(ABody);
    const QString key = AReadString(outer);
    const QByteArray rest = DecipherRest(outer, key);
    ByteReader r(rest);
    const QByteArray first = AReadBlock(r);
    const QByteArray second = AReadBlock(r);
    ByteReader f(first);
    AReadString(f);
    // After AReadString, f stands behind the header text, so the application name or version in it
    // does not change the identifier. The record count and the values that follow are hashed.
    return HashHex(QByteArrayView(first).sliced(f.Position())) + HashHex(second);
}

// The plain data of a field block: nothing, or the column chunk and the
// string table as compressed blocks read by AReadBlock.
void SplitFieldBlockData(QByteArrayView AData, QByteArray (*AReadBlock)(ByteReader &),
                         QByteArray &AColumnChunk, QStringList &AStrings)
{
    AColumnChunk.clear();
    AStrings.clear();
    if (AData.isEmpty())
        return;
    ByteReader r(AData);
    AColumnChunk = AReadBlock(r);
    // The table may be missing altogether; the reader being at its end is what tells this from a
    // table that is present but empty.
    if (!r.AtEnd())
        ReadStringTable(AReadBlock(r), AStrings);
}

} // namespace

// ---- basics

void RaiseInvalidFileStructure()
{
    throw EDataError(QStringLiteral("Invalid file structure"));
}

void RaiseTooManyRecords()
{
    throw EDataError(QStringLiteral("Too many records"));
}

// Accepts 0 to 2147483647. A negative count can only come from malformed data, while a count of
// 2^31 or more is reported as a limit of its own.
void CheckDataFileRecordCount(qint64 ACount)
{
    if (ACount < 0)
        RaiseInvalidFileStructure();
    if (ACount >= (qint64(1) << 31))
        RaiseTooManyRecords();
}

// Writes the lowest byte first, matching ReadDataFileCode: the code 0x0102 begins with the bytes
// 02 and 01.
void WriteDataFileCode(ByteWriter &AWriter, quint64 ACode)
{
    uchar bytes[DataFileCodeSize];
    for (int i = 0; i < DataFileCodeSize; ++i)
        bytes[i] = uchar(ACode >> (8 * i));
    AWriter.Write(bytes, DataFileCodeSize);
}

quint64 ReadDataFileCode(ByteReader &AReader)
{
    return quint64(ReadInt64LE(AReader));
}

// Levels out of range are clamped, not rejected. The new level applies to blocks whose compression
// starts later, including those of a writer already at work.
void SetDataFileDeflateLevel(int ALevel)
{
    DataFileLevel.store(qBound(ZlibFastDeflateLevel, ALevel, ZlibMaxDeflateLevel),
                        std::memory_order_relaxed);
}

int DataFileDeflateLevel()
{
    return DataFileLevel.load(std::memory_order_relaxed);
}

// DataFileDeflateInto may switch to stored blocks by itself after its sample, so the room must
// suffice for the set level and for level 0, whichever needs more.
qsizetype DataFileDeflateBound(qsizetype ASize)
{
    return qMax(ZlibDeflateBound(ASize, DataFileDeflateLevel()), ZlibDeflateBound(ASize, 0));
}

namespace
{
// The level a block of a data file is made at: stored (0) when a sample of
// it shrinks too little; AOut is room for the sample's stream.
int DataFileLevelFor(QByteArrayView AContent, char *AOut, qsizetype AOutSize)
{
    const int level = DataFileDeflateLevel();
    if (level != 0 && AContent.size() >= DataFileSampledBlockSize) {
        const QByteArrayView sample = AContent.first(DataFileStoreSampleSize);
        // Stores the block when the sample keeps more than 70 percent of its size. For a sample of
        // 10000 bytes, a stream of 7001 gives 70010 > 70000 and is stored, while one of 7000 is
        // still compressed.
        if (ZlibDeflateInto(sample, AOut, AOutSize, level) * 10 > sample.size() * 7)
            return 0;
    }
    return level;
}
} // namespace

// AOut is written twice, first with the sample's stream and then with the real one from its start,
// so AContent must not overlap it. Give it DataFileDeflateBound bytes.
qsizetype DataFileDeflateInto(QByteArrayView AContent, char *AOut, qsizetype AOutSize)
{
    return ZlibDeflateInto(AContent, AOut, AOutSize, DataFileLevelFor(AContent, AOut, AOutSize));
}

QByteArray ZlibCompress(QByteArrayView AContent)
{
    // Empty content is answered before deflating, so an empty result further down can only mean a
    // failure.
    if (AContent.isEmpty())
        return QByteArray();
    QByteArray out(DataFileDeflateBound(AContent.size()), Qt::Uninitialized);
    out.truncate(DataFileDeflateInto(AContent, out.data(), out.size()));
    if (out.isEmpty())
        throw EDataError(QStringLiteral("zlib compression failed"));
    return out;
}

// An empty stream gives empty content, mirroring ZlibCompress; a stream that is damaged or
// inflates beyond the limit raises.
QByteArray ZlibDecompress(QByteArrayView AStream)
{
    QByteArray out;
    if (!AStream.isEmpty() && !ZlibInflate(AStream, MaxInflatedSize, out))
        RaiseInvalidFileStructure();
    return out;
}

// Empty content becomes just the length 0, which InflateBlock turns back into an empty array.
void WriteCompressedBlock(ByteWriter &AWriter, QByteArrayView AContent)
{
    const QByteArray compressed = ZlibCompress(AContent);
    WriteVarInt64(AWriter, compressed.size());
    AWriter.Write(compressed.constData(), compressed.size());
}

QByteArray ReadCompressedBlock(ByteReader &AReader)
{
    return InflateBlock(AReader, ReadVarInt64(AReader));
}

// Same block with its length read as a 32-bit number, as the readers of the two older column
// formats need it.
QByteArray ReadCompressedBlock32(ByteReader &AReader)
{
    return InflateBlock(AReader, ReadVarInt32(AReader));
}

// The IV is the start of the plain data's hash, so equal data gets an equal IV. It is put in front
// without a key text too, so that readers can cut off the same number of bytes in both cases.
QByteArray MakeEncipheredBlock(QByteArrayView APlain, const QString &AKeyText)
{
    const QByteArray iv = GetBytesHash(APlain).left(DataFileIVSize);
    if (AKeyText.isEmpty())
        return iv + APlain;
    return iv + Encipher(APlain, AKeyText, iv);
}

void WriteEncipheredBlock(ByteWriter &AWriter, QByteArrayView APlain, const QString &AKeyText)
{
    const QByteArray block = MakeEncipheredBlock(APlain, AKeyText);
    WriteVarInt64(AWriter, block.size());
    AWriter.Write(block.constData(), block.size());
}

// A block is at least its IV, even when its plain data is empty. The result is a view into the
// reader's data, which must outlive it.
QByteArrayView TakeEncipheredBlock(ByteReader &AReader)
{
    const qint64 length = ReadVarInt64(AReader);
    if (length < DataFileIVSize || length > AReader.Remaining())
        RaiseInvalidFileStructure();
    return QByteArrayView(AReader.Take(qsizetype(length)), qsizetype(length));
}

QByteArray DecipherBlock(QByteArrayView ABlock, const QString &AKeyText)
{
    if (ABlock.size() < DataFileIVSize)
        RaiseInvalidFileStructure();
    const QByteArrayView data = ABlock.sliced(DataFileIVSize);
    if (AKeyText.isEmpty())
        return data.toByteArray();
    return Decipher(data, AKeyText, ABlock.first(DataFileIVSize).toByteArray());
}

// ---- comma text

QString FieldNamesToCommaText(const QStringList &ANames)
{
    // Joins the names with commas and quotes those that CommaTextToFieldNames would otherwise
    // split, doubling the quotes inside. The names a b, x"y and z become "a b","x""y",z.
    QString result;
    for (qsizetype i = 0; i < ANames.size(); ++i) {
        if (i > 0)
            result += u',';
        const QString &name = ANames[i];
        bool quote = false;
        // A blank or control character, a quote or a comma is enough to need quoting, so the scan
        // stops at the first.
        for (QChar c : name)
            if (c.unicode() <= u' ' || c == u'"' || c == u',') {
                quote = true;
                break;
            }
        if (quote) {
            QString inner = name;
            inner.replace(u'"', QStringLiteral("\"\""));
            result += u'"' + inner + u'"';
        } else {
            result += name;
        }
    }
    return result;
}

// Items are parted by a comma, by blanks or by both: a, "b,c" d gives the three items a, then b,c
// and then d. Two commas in a row give an empty item between them, and a quoted item without its
// closing quote runs to the end of the text.
QStringList CommaTextToFieldNames(const QString &AText)
{
    QStringList result;
    const qsizetype n = AText.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && AText[i].unicode() <= u' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (AText[i] == u'"') {
            ++i;
            while (i < n) {
                if (AText[i] == u'"') {
                    // Two quotes in a row are one quote of the item; a single one closes it.
                    if (i + 1 < n && AText[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += AText[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && AText[i].unicode() > u' ' && AText[i] != u',')
                ++i;
            item = AText.mid(start, i - start);
        }
        result << item;
        skipBlanks();
        // At most one comma is consumed per item. This also moves the loop on when an item is
        // empty because the text stands at a comma.
        if (i < n && AText[i] == u',') {
            ++i;
            skipBlanks();
        }
    }
    return result;
}

// ---- header

QByteArray MakeDataFileHeaderContent(const TTlmDataFileHeader &AHeader)
{
    // The order written here is the order ReadDataFileHeaderContent reads, so both must change
    // together. The number of fields is not stored: the reader takes it from the names, hence
    // FieldBlockRecords needs one entry per field whenever the block counts are to be read back.
    QByteArray content;
    ByteWriter w(content);
    WriteVarString(w, AHeader.DataBaseID);
    WriteVarString(w, AHeader.TableName);
    WriteVarString(w, AHeader.AppName);
    WriteVarString(w, AHeader.AppVersion);
    WriteVarString(w, FieldNamesToCommaText(AHeader.Fields));
    WriteVarInt64(w, AHeader.RecordCount);
    for (const QList<qint64> &blocks : AHeader.FieldBlockRecords) {
        WriteVarInt64(w, blocks.size());
        for (const qint64 count : blocks)
            WriteVarInt64(w, count);
    }
    return content;
}

// ABlocks tells whether block counts follow the record count. Without them the function returns
// before checking the record count, which is why the readers call CheckDataFileRecordCount
// themselves.
TTlmDataFileHeader ReadDataFileHeaderContent(QByteArrayView AContent, bool ABlocks)
{
    ByteReader r(AContent);
    TTlmDataFileHeader header;
    header.DataBaseID = ReadVarString(r);
    header.TableName = ReadVarString(r);
    header.AppName = ReadVarString(r);
    header.AppVersion = ReadVarString(r);
    header.Fields = CommaTextToFieldNames(ReadVarString(r));
    header.RecordCount = ReadVarInt64(r);
    if (!ABlocks)
        return header;
    CheckDataFileRecordCount(header.RecordCount);
    // Every field's blocks: at least one, each of some records, all of them
    // the file's records (a hostile count fails at the content's end).
    for (qsizetype f = 0; f < header.Fields.size(); ++f) {
        const qint64 count = ReadVarInt64(r);
        // With no records the upper limit is still 1, since a field then has a single block of 0
        // records.
        if (count < 1 || count > qMax<qint64>(header.RecordCount, 1))
            RaiseInvalidFileStructure();
        QList<qint64> blocks;
        qint64 total = 0;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 records = ReadVarInt64(r);
            // Compares with what is left instead of adding first, so a huge value cannot overflow
            // the sum. With 10 records and a total of 7, a block of 4 is refused because 4 > 3.
            if (records < 0 || records > header.RecordCount - total ||
                (records == 0 && header.RecordCount > 0))
                RaiseInvalidFileStructure();
            total += records;
            blocks.append(records);
        }
        if (total != header.RecordCount)
            RaiseInvalidFileStructure();
        header.FieldBlockRecords.append(blocks);
    }
    return header;
}

namespace
{
// Size a block of texts is meant to have; atomic because it can be set while other threads save.
std::atomic<qint64> GTextBlockBytes{DataFileTextBlockBytes};
}

void SetDataFileTextBlockBytes(qint64 ABytes)
{
    GTextBlockBytes = ABytes;
}

qint64 DataFileTextBlockSize()
{
    return GTextBlockBytes;
}

// Blocks of records are made only of long texts: a block holds at most this
// many records. Short texts (names, phones, states), however many, stay
// whole, where their repeats share one table.
constexpr qint64 DataFileTextBlockMaxRecords = 8192;

// Splits ACount records with AStoredBytes bytes of text into blocks of about ABlockBytes each and
// returns the records per block. A list holding just ACount means the field stays whole.
QList<qint64> DataFileFieldBlockRecords(qint64 ACount, qint64 AStoredBytes, qint64 ABlockBytes)
{
    // The last test keeps fields whole when an average block would hold more than 8192 records.
    // With blocks of 65536 bytes that is any field whose texts average under 65536 / 8192 = 8
    // bytes. Block sizes of 0 or less turn splitting off.
    if (ACount <= 1 || ABlockBytes <= 0 || AStoredBytes <= ABlockBytes ||
        ACount * ABlockBytes > DataFileTextBlockMaxRecords * AStoredBytes)
        return {ACount};
    // Rounded up, but not above one block per record. For 10 records with 250 bytes and blocks of
    // 100 this is (250 + 99) / 100 = 3.
    const qint64 blocks = qMin(ACount, (AStoredBytes + ABlockBytes - 1) / ABlockBytes);
    QList<qint64> counts;
    counts.reserve(blocks);
    for (qint64 i = 0; i < blocks; ++i)
        counts.append((ACount * (i + 1)) / blocks - (ACount * i) / blocks);
    return counts;
}

// Header of the two oldest formats, kept as a knot's text whose name is the table name. The record
// count is not in it; the callers read it right after the text.
TTlmDataFileHeader ReadDataFileHeaderKnot(const QString &AKnotText)
{
    TKnot knot;
    knot.SetAsText(AKnotText);
    TTlmDataFileHeader header;
    header.TableName = knot.Name();
    header.DataBaseID = knot.ReadStr(QStringLiteral("DataBaseID"));
    header.AppName = knot.ReadStr(QStringLiteral("AppName"));
    header.AppVersion = knot.ReadStr(QStringLiteral("AppVersion"));
    header.Fields = CommaTextToFieldNames(knot.ReadStr(QStringLiteral("Fields")));
    return header;
}

// Accepts exactly two non-negative numbers and otherwise leaves both results at 0: "3.12" gives 3
// and 12, while "3.12.1" and "3.x" give 0 and 0.
void ParseAppVersion(const QString &AText, int &AMajor, int &AMinor)
{
    AMajor = 0;
    AMinor = 0;
    const QStringList parts = AText.split(u'.');
    if (parts.size() != 2)
        return;
    bool ok1 = false, ok2 = false;
    const int major = parts[0].toInt(&ok1);
    const int minor = parts[1].toInt(&ok2);
    if (ok1 && ok2 && major >= 0 && minor >= 0) {
        AMajor = major;
        AMinor = minor;
    }
}

// A field with neither chunk nor strings gives no bytes at all, which the readers take as an empty
// chunk and table. In other cases both parts are written, even if one is empty.
QByteArray MakeFieldBlockData(QByteArrayView AColumnChunk, const QStringList &AStrings)
{
    QByteArray data;
    if (AColumnChunk.isEmpty() && AStrings.isEmpty())
        return data;
    ByteWriter w(data);
    WriteCompressedBlock(w, AColumnChunk);
    QByteArray table;
    ByteWriter tw(table);
    WriteStrings(tw, AStrings);
    WriteCompressedBlock(w, table);
    return data;
}

// ---- writer of the current format

// The field blocks being made: each slot is filled by a worker (or at once
// for a small block); Finish waits for all of them.
struct TTlmDataFileV3Writer::TJobs {
    // The index is the order of adding and so the order in the file. The vector may move its
    // elements when it grows, so while workers run it is accessed under Lock and by index, not
    // through kept references.
    std::vector<QByteArray> Blocks;
    QSemaphore Done;
    // Jobs started on the pool and not yet waited for. It is changed without the lock by the calls
    // on the writer, so these must not run at the same time as each other.
    int Pending = 0;
    std::mutex Lock;
    // The first failure of any block; later ones are dropped. Finish throws it.
    std::exception_ptr Error;

    void WaitAll()
    {
        // Takes one permit for each job started. Setting the count to 0 lets the destructor call
        // this again after Finish without blocking.
        Done.acquire(Pending);
        Pending = 0;
    }
};

TTlmDataFileV3Writer::TTlmDataFileV3Writer(QByteArray &ATarget, const QString &AKeyText,
                                           const TTlmDataFileHeader &AHeader)
    : FTarget(ATarget), FKeyText(AKeyText), FJobs(std::make_unique<TJobs>())
{
    ByteWriter w(FTarget);
    FDigestPos = WriteDataFileV3Start(w, FKeyText, AHeader);
}

// Workers hold a plain pointer to the jobs, so these may be freed only after the last worker has
// released its permit. Without Finish, no field blocks are written and the digest slot stays zero.
TTlmDataFileV3Writer::~TTlmDataFileV3Writer()
{
    FJobs->WaitAll();
}

void TTlmDataFileV3Writer::AddFieldBlock(QByteArray AColumnChunk, QStringList AStrings)
{
    // Measured before the chunk is moved into the lambda below, after which its size would be
    // lost.
    const bool inPlace = AColumnChunk.size() < ParallelBlockSize;
    AddFieldBlockProducer(
        [chunk = std::move(AColumnChunk),
         strings = std::move(AStrings)](QByteArray &AChunk, QStringList &AStrings) mutable {
            AChunk = std::move(chunk);
            AStrings = std::move(strings);
        },
        inPlace);
}

// Reserves the next slot, then produces, compresses and enciphers the block here or on a pool
// thread. A failure does not leave this method when AProduce or the compression throws; it shows
// in Finish, for in-place blocks too.
void TTlmDataFileV3Writer::AddFieldBlockProducer(TFieldBlockProducer AProduce, bool AInPlace)
{
    TJobs *jobs = FJobs.get();
    size_t slot;
    {
        // Growing the vector can move slots a worker is just storing into, hence the lock.
        std::lock_guard<std::mutex> guard(jobs->Lock);
        slot = jobs->Blocks.size();
        jobs->Blocks.emplace_back();
    }
    // The job takes its own copy of the key text and the pointer to the jobs, so it does not touch
    // the writer itself.
    auto make = [jobs, slot, key = FKeyText, produce = std::move(AProduce)]() mutable {
        try {
            QByteArray chunk;
            QStringList strings;
            produce(chunk, strings);
            // The costly work runs outside the lock, which is held just to store the finished
            // block.
            QByteArray block = MakeEncipheredBlock(MakeFieldBlockData(chunk, strings), key);
            std::lock_guard<std::mutex> guard(jobs->Lock);
            jobs->Blocks[slot] = std::move(block);
        } catch (...) {
            std::lock_guard<std::mutex> guard(jobs->Lock);
            if (!jobs->Error)
                jobs->Error = std::current_exception();
        }
    };
    if (AInPlace) {
        make();
        return;
    }
    ++jobs->Pending;
    QThreadPool::globalInstance()->start([make = std::move(make), jobs]() mutable {
        make();
        jobs->Done.release();
    });
}

// Must be the last call, after all fields are added. A failed block is thrown before anything is
// appended, and the digest comes last because it covers the header and every block.
void TTlmDataFileV3Writer::Finish()
{
    FJobs->WaitAll();
    if (FJobs->Error)
        std::rethrow_exception(FJobs->Error);
    ByteWriter w(FTarget);
    for (QByteArray &block : FJobs->Blocks) {
        WriteDataFileV3Block(w, block);
        // Frees each block as soon as it is copied, so that the blocks and the target do not both
        // stay in memory in full.
        block = QByteArray();
    }
    FJobs->Blocks.clear();
    WriteDataFileV3Digest(FTarget.data(), FTarget.size(), FDigestPos);
}

// Writes the key text, the digest slot and the header block. The returned position of the slot is
// needed by WriteDataFileV3Digest once the whole body is there.
qsizetype WriteDataFileV3Start(ByteWriter &AWriter, const QString &AKeyText,
                               const TTlmDataFileHeader &AHeader)
{
    WriteVarString(AWriter, AKeyText);
    const qsizetype digestPos = AWriter.Size();
    std::memset(AWriter.Extend(DataFileDigestSize), 0, DataFileDigestSize);
    QByteArray plain;
    ByteWriter pw(plain);
    // The header is wrapped twice: a compressed block is the plain data of an enciphered one. The
    // reader undoes this in reverse order.
    WriteCompressedBlock(pw, MakeDataFileHeaderContent(AHeader));
    WriteEncipheredBlock(AWriter, plain, AKeyText);
    return digestPos;
}

void WriteDataFileV3Block(ByteWriter &AWriter, QByteArrayView ABlock)
{
    WriteVarInt64(AWriter, ABlock.size());
    AWriter.Write(ABlock.data(), ABlock.size());
}

// Hashes everything from the end of the slot to ASize, the same range as BodyDigest, so ASize must
// be the final size. The key text and the slot itself lie outside it.
void WriteDataFileV3Digest(char *AData, qsizetype ASize, qsizetype ADigestPos)
{
    const qsizetype from = ADigestPos + DataFileDigestSize;
    const QByteArray digest = GetBytesHash(QByteArrayView(AData + from, ASize - from));
    std::memcpy(AData + ADigestPos, digest.constData(), DataFileDigestSize);
}

namespace
{
// A field block's table as written: an empty one as the empty list.
QByteArrayView FieldBlockTable(QByteArrayView ATable)
{
    // The byte 0 belongs to a string literal, so the view stays valid after the return.
    return ATable.isEmpty() ? QByteArrayView("\0", 1) : ATable;
}

// Appends the zlib stream of AContent to AOut with its length in front: the
// stream is made straight into AOut after room for the longest length.
void AppendFieldBlockPart(TBigArray<char> &AOut, QByteArrayView AContent)
{
    const qsizetype at = AOut.Count();
    const qsizetype bound = DataFileDeflateBound(AContent.size());
    // The length is not known until the stream is made, so the longest possible one is left free.
    // AContent must not lie in AOut, whose memory may move here.
    AOut.ResizeForWriting(at + MaxVarUInt64Bytes + bound);
    const qsizetype size =
        DataFileDeflateInto(AContent, AOut.Data() + at + MaxVarUInt64Bytes, bound);
    if (size == 0 && !AContent.isEmpty())
        throw EDataError(QStringLiteral("zlib compression failed"));
    uchar length[MaxVarUInt64Bytes];
    const int n = EncodeVarUInt64(ZigZag64(size), length);
    std::memcpy(AOut.Data() + at, length, size_t(n));
    // Closes the gap behind the actual length. A stream of 100 bytes has the number 200 as its
    // zigzag length, which takes fewer bytes than were left free; the ranges can overlap, hence
    // memmove.
    std::memmove(AOut.Data() + at + n, AOut.Data() + at + MaxVarUInt64Bytes, size_t(size));
    AOut.ResizeForWriting(at + n + size);
}

// The IV in front of the plain data that follows it in AOut, taken from
// that data, which is then enciphered in place; the block as a view.
QByteArrayView FinishFieldBlock(TBigArray<char> &AOut, const QString &AKeyText)
{
    // The callers have left DataFileIVSize bytes free at the start of AOut. The hash has to be
    // taken before the enciphering overwrites the plain data, and the returned view holds until
    // AOut changes.
    char *data = AOut.Data() + DataFileIVSize;
    const qsizetype size = AOut.Count() - DataFileIVSize;
    const QByteArray iv = GetBytesHash(QByteArrayView(data, size)).left(DataFileIVSize);
    std::memcpy(AOut.Data(), iv.constData(), DataFileIVSize);
    if (!AKeyText.isEmpty())
        EncryptBytesWithPassword(data, size, data, AKeyText, iv);
    return QByteArrayView(AOut.Data(), AOut.Count());
}
} // namespace

QByteArrayView MakeFieldBlockFromBytes(QByteArrayView AChunk, QByteArrayView ATable,
                                       const QString &AKeyText, TFieldBlockBuffers &ABuffers)
{
    // IV and data in one buffer: each part compressed straight into it after
    // room for its length, which then goes right before it; nothing when the
    // chunk and the table are both empty. The data is enciphered in place.
    TBigArray<char> &out = ABuffers.Plain;
    // A single byte 0 is a list without strings and counts as empty too, so a field without values
    // gives the same empty data as in MakeFieldBlockData.
    const bool emptyTable = ATable.isEmpty() || (ATable.size() == 1 && ATable[0] == 0);
    out.ResizeForWriting(DataFileIVSize);
    if (!AChunk.isEmpty() || !emptyTable) {
        AppendFieldBlockPart(out, AChunk);
        AppendFieldBlockPart(out, FieldBlockTable(ATable));
    }
    return FinishFieldBlock(out, AKeyText);
}

// Spares a second buffer for a chunk that is stored uncompressed by building the block inside
// AChunk, whose content is lost then. Otherwise the block is made in ABuffers.Plain, so the view
// returned may point into either and both must be kept until it is used.
QByteArrayView MakeFieldBlockInChunk(TBigArray<char> &AChunk, QByteArrayView ATable,
                                     const QString &AKeyText, TFieldBlockBuffers &ABuffers)
{
    const QByteArrayView chunk(AChunk.Data(), AChunk.Count());
    if (chunk.isEmpty())
        return MakeFieldBlockFromBytes(chunk, ATable, AKeyText, ABuffers);
    if (DataFileDeflateLevel() != 0) {
        // The plain buffer is only lent for the sample; MakeFieldBlockFromBytes starts it anew. At
        // level 0 no sample is needed, as everything is stored.
        TBigArray<char> &sample = ABuffers.Plain;
        sample.ResizeForWriting(DataFileDeflateBound(DataFileStoreSampleSize));
        if (DataFileLevelFor(chunk, sample.Data(), sample.Count()) != 0)
            return MakeFieldBlockFromBytes(chunk, ATable, AKeyText, ABuffers);
    }
    // Stored: the chunk moves up behind the IV and the stream's length, its
    // stored blocks' headers between its parts, and the table follows.
    const qsizetype size = chunk.size();
    // The size of a stored stream follows from the content's size alone, so its length can be laid
    // out before the stream exists.
    const qsizetype stream = ZlibStoredSize(size);
    uchar length[MaxVarUInt64Bytes];
    const int n = EncodeVarUInt64(ZigZag64(stream), length);
    const qsizetype front = DataFileIVSize + n;
    AChunk.ResizeForWriting(front + stream);
    ZlibStoreInPlace(AChunk.Data(), size, front);
    // Only now, after the chunk has moved up: until then these bytes were part of its content.
    std::memcpy(AChunk.Data() + DataFileIVSize, length, size_t(n));
    AppendFieldBlockPart(AChunk, FieldBlockTable(ATable));
    return FinishFieldBlock(AChunk, AKeyText);
}

namespace
{
// The plain bytes of a field block of a stored chunk of ASize bytes made by
// AMaker in AChunk, with the table part ATablePart, to ASink in order.
void EmitStoredFieldBlock(qsizetype ASize, const TChunkMaker &AMaker, QByteArrayView ATablePart,
                          TBigArray<char> &AChunk, const std::function<void(QByteArrayView)> &ASink)
{
    uchar length[MaxVarUInt64Bytes];
    ASink(QByteArrayView(length, EncodeVarUInt64(ZigZag64(ZlibStoredSize(ASize)), length)));
    TZlibStoredStream stream(ASize, ASink);
    // Each run makes the chunk from its beginning. WriteFieldBlockAsMade comes here twice, and the
    // maker must give the same bytes both times.
    AMaker.Restart();
    for (bool more = true; more;) {
        AChunk.ResizeForWriting(0);
        more = AMaker.Next(AChunk);
        // The last call of Next returns false but may still have added bytes, so they are passed
        // on before the loop ends.
        stream.Add(QByteArrayView(AChunk.Data(), AChunk.Count()));
        if (!stream.Fits())
            break;
    }
    // Catches a chunk whose bytes do not add up to ASize, the size already written into the length
    // in front.
    if (!stream.Finish())
        throw EDataError(QStringLiteral("A column changed while it was saved"));
    ASink(ATablePart);
}
} // namespace

// Writes a large stored chunk, with an empty table, without holding it whole: one run of the maker
// counts its bytes, a second hashes them for the IV and a third enciphers and writes. False means
// that nothing was written and AChunk holds the whole chunk for the caller to save otherwise. An
// exception may come after some bytes have gone to AWrite.
bool WriteFieldBlockAsMade(const TChunkMaker &AMaker, qsizetype AHoldBytes, const QString &AKeyText,
                           TBigArray<char> &AChunk, TFieldBlockBuffers &ABuffers,
                           const std::function<void(QByteArrayView)> &AWrite)
{
    // The chunk's start, up to the size held whole; the rest of a chunk that
    // is not to be stored follows it.
    AChunk.ResizeForWriting(0);
    AMaker.Restart();
    bool more = true;
    while (more && AChunk.Count() <= AHoldBytes)
        more = AMaker.Next(AChunk);
    // A chunk that ended within the held part is complete in memory, so there is no gain in making
    // it again piece by piece.
    bool stored = more;
    if (stored && DataFileDeflateLevel() != 0) {
        TBigArray<char> &sample = ABuffers.Plain;
        sample.ResizeForWriting(DataFileDeflateBound(DataFileStoreSampleSize));
        stored = DataFileLevelFor(QByteArrayView(AChunk.Data(), AChunk.Count()), sample.Data(),
                                  sample.Count()) == 0;
    }
    if (!stored) {
        // Next appends, so the rest joins the start already held and AChunk ends up complete.
        while (more)
            more = AMaker.Next(AChunk);
        return false;
    }
    qsizetype size = AChunk.Count();
    while (more) {
        // From here on only the size matters, so each piece overwrites the one before.
        AChunk.ResizeForWriting(0);
        more = AMaker.Next(AChunk);
        size += AChunk.Count();
    }
    TBigArray<char> tablePart;
    AppendFieldBlockPart(tablePart, FieldBlockTable({}));
    const QByteArrayView table(tablePart.Data(), tablePart.Count());
    // The IV: the hash of the whole plain block.
    TRunningHash hash;
    EmitStoredFieldBlock(size, AMaker, table, AChunk,
                         [&hash](QByteArrayView ABytes) { hash.Add(ABytes); });
    // The same IV as FinishFieldBlock takes: the start of the hash over the lengths, the stored
    // stream and the table part.
    const QByteArray iv = hash.Finish().left(DataFileIVSize);
    // The block: its length, the IV, then the plain bytes enciphered a
    // piece at a time, each whole piece of cipher blocks chained from the
    // last cipher block of the one before it, the tail of the last as the
    // cipher does it at the end.
    uchar length[MaxVarUInt64Bytes];
    // The length goes out before the data, so the plain size is worked out in advance and compared
    // with the bytes really written at the end.
    const qsizetype plainSize = EncodeVarUInt64(ZigZag64(ZlibStoredSize(size)), length) +
                                ZlibStoredSize(size) + table.size();
    AWrite(QByteArrayView(length, EncodeVarUInt64(ZigZag64(DataFileIVSize + plainSize), length)));
    AWrite(iv);
    constexpr qsizetype Piece = qsizetype(1) << 20;
    TBigArray<char> &out = ABuffers.Plain;
    out.ResizeForWriting(0);
    QByteArray chain = iv;
    qsizetype written = 0;
    auto flush = [&](bool ALast) {
        // With a key text only whole cipher blocks go out before the end. If these have 16 bytes
        // and 1048580 are held, 1048576 are written and 4 wait for the next piece.
        const qsizetype count =
            ALast || AKeyText.isEmpty() ? out.Count() : out.Count() - out.Count() % CipherBlockSize;
        if (count == 0)
            return;
        if (!AKeyText.isEmpty()) {
            EncryptBytesWithPassword(out.Data(), count, out.Data(), AKeyText, chain);
            // The next piece continues from this cipher block, as if all had been enciphered in
            // one go. A final piece shorter than a cipher block has none to take, and nothing
            // follows it.
            if (count >= CipherBlockSize)
                chain = QByteArray(out.Data() + count - CipherBlockSize, CipherBlockSize);
        }
        // The view is into a buffer that is overwritten right after, so AWrite must use or copy
        // the bytes before it returns.
        AWrite(QByteArrayView(out.Data(), count));
        written += count;
        const qsizetype rest = out.Count() - count;
        std::memmove(out.Data(), out.Data() + count, size_t(rest));
        out.ResizeForWriting(rest);
    };
    EmitStoredFieldBlock(size, AMaker, table, AChunk, [&](QByteArrayView ABytes) {
        out.Append(ABytes.data(), ABytes.size());
        if (out.Count() >= Piece)
            flush(false);
    });
    // Writes what is left, including the tail shorter than a cipher block.
    flush(true);
    if (written != plainSize)
        throw EDataError(QStringLiteral("A column changed while it was saved"));
    return true;
}

// ---- reader of the current format

TTlmDataFileV3Reader::TTlmDataFileV3Reader(QByteArrayView ABody, const QByteArray &ATakenDigest,
                                           bool AFieldBlocks)
{
    ByteReader r(ABody);
    FKeyText = ReadVarString(r);
    const QByteArrayView digest(r.Take(DataFileDigestSize), DataFileDigestSize);
    // A caller that has already hashed the body can pass the digest and spare a second pass over
    // it.
    const QByteArray taken = ATakenDigest.isEmpty() ? BodyDigest(ABody) : ATakenDigest;
    // Checked before the header and blocks are parsed, so damaged bytes are turned away first.
    if (taken.left(DataFileDigestSize) != digest)
        RaiseInvalidFileStructure();
    const QByteArray headerPlain = DecipherBlock(TakeEncipheredBlock(r), FKeyText);
    ByteReader hr(headerPlain);
    FHeader = ReadDataFileHeaderContent(ReadCompressedBlock(hr), AFieldBlocks);
    CheckDataFileRecordCount(FHeader.RecordCount);
    if (FHeader.RecordCount == 0)
        return;
    // Without field blocks the header has no block counts, and each field has exactly one block.
    if (!AFieldBlocks) {
        FBlocks.reserve(FHeader.Fields.size());
        for (qsizetype i = 0; i < FHeader.Fields.size(); ++i)
            FBlocks.append(TakeEncipheredBlock(r));
        return;
    }
    // Index of each field's first block, with one closing entry. Fields of 1, 3 and 1 blocks give
    // 0, 1, 4, 5, so field f has the blocks from entry f up to, but not including, entry f + 1.
    FFieldFirst.reserve(size_t(FHeader.Fields.size()) + 1);
    for (const QList<qint64> &blocks : FHeader.FieldBlockRecords) {
        FFieldFirst.push_back(int(FBlocks.size()));
        for (qsizetype i = 0; i < blocks.size(); ++i)
            FBlocks.append(TakeEncipheredBlock(r));
    }
    FFieldFirst.push_back(int(FBlocks.size()));
}

QByteArray TTlmDataFileV3Reader::BodyDigest(QByteArrayView ABody)
{
    ByteReader r(ABody);
    ReadVarString(r);
    r.Skip(DataFileDigestSize);
    return GetBytesHash(ABody.sliced(r.Position()));
}

// Copying form of ExtractFieldBlock: the buffers are local, so the chunk and the strings must be
// taken out of them before the return.
void TTlmDataFileV3Reader::ExtractFieldValues(QByteArrayView ABlock, const QString &AKeyText,
                                              QByteArray &AColumnChunk, QStringList &AStrings)
{
    TFieldBlockBuffers buffers;
    QByteArrayView chunk, table;
    ExtractFieldBlock(ABlock, AKeyText, buffers, chunk, table);
    AColumnChunk = chunk.toByteArray();
    ReadStringTable(table, AStrings);
}

namespace
{
// Whether a zlib stream's first deflate block is stored as it is (how a
// chunk that compresses badly, such as identifiers, is written): its bytes
// then inflate to a little fewer than the stream has.
bool ZlibStreamStartsStored(QByteArrayView AStream)
{
    // Checks the deflate method in the first byte, that no preset dictionary shifts the first
    // block, and that block's type bits. Bytes 78 01 01 pass, as (1 >> 1) & 3 is 0; 78 9C 4B does
    // not, as (0x4B >> 1) & 3 is 1.
    return AStream.size() > 2 && (uchar(AStream[0]) & 0x0F) == 8 &&
           (uchar(AStream[1]) & 0x20) == 0 && ((uchar(AStream[2]) >> 1) & 3) == 0;
}

// The next compressed block inflated into the room AChunkRoom offers for a
// stored stream when it fits there, else into the buffer.
QByteArrayView InflateChunkInto(ByteReader &AReader, TBigArray<char> &ABuffer,
                                const TFieldChunkRoom &AChunkRoom)
{
    if (AChunkRoom) {
        // Works on a copy of the reader, so that AReader still stands before the block if the
        // attempt fails and InflateBlockInto can start over. That call also raises for a bad
        // length or stream.
        ByteReader ahead = AReader;
        const qint64 length = ReadVarInt64(ahead);
        if (length > 0 && length <= ahead.Remaining()) {
            const QByteArrayView stream(reinterpret_cast<const char *>(ahead.Current()),
                                        qsizetype(length));
            qsizetype room = 0;
            // The room is asked for only with a stored stream, because its size is then a close
            // upper estimate of the content's size.
            char *to = ZlibStreamStartsStored(stream) ? AChunkRoom(stream.size(), room) : nullptr;
            qsizetype produced = 0;
            bool moreRoom = false;
            if (to && ZlibInflateInto(stream, to, room, produced, moreRoom)) {
                ahead.Skip(qsizetype(length));
                AReader = ahead;
                return QByteArrayView(to, produced);
            }
        }
    }
    return InflateBlockInto(AReader, ABuffer);
}
} // namespace

// Deciphers and inflates one field block. The results are views into ABuffers or the room given by
// AChunkRoom, so they hold until these are reused; both are empty for a field without data.
void TTlmDataFileV3Reader::ExtractFieldBlock(QByteArrayView ABlock, const QString &AKeyText,
                                             TFieldBlockBuffers &ABuffers, QByteArrayView &AChunk,
                                             QByteArrayView &ATable, char *AInPlace,
                                             const TFieldChunkRoom &AChunkRoom)
{
    AChunk = {};
    ATable = {};
    if (ABlock.size() < DataFileIVSize)
        RaiseInvalidFileStructure();
    QByteArrayView plain = ABlock.sliced(DataFileIVSize);
    if (!AKeyText.isEmpty()) {
        // The output goes behind the place of the IV, so passing the block's own address deciphers
        // it over itself. No plain buffer is needed then, but the cipher text is gone.
        char *out = AInPlace ? AInPlace + DataFileIVSize : nullptr;
        if (!out) {
            ABuffers.Plain.ResizeForWriting(plain.size());
            out = ABuffers.Plain.Data();
        }
        DecryptBytesWithPassword(plain.data(), plain.size(), out, AKeyText,
                                 ABlock.first(DataFileIVSize).toByteArray());
        plain = QByteArrayView(out, plain.size());
    }
    if (plain.isEmpty())
        return;
    ByteReader r(plain);
    AChunk = InflateChunkInto(r, ABuffers.Chunk, AChunkRoom);
    if (!r.AtEnd())
        ATable = InflateBlockInto(r, ABuffers.Table);
}

// Hashes the field blocks as they stand in the file, lengths included. Key text, digest and header
// block are stepped over, so a change in the header alone keeps the identifier.
QString TTlmDataFileV3Reader::ContentID(QByteArrayView ABody)
{
    ByteReader r(ABody);
    ReadVarString(r);
    r.Skip(DataFileDigestSize);
    TakeEncipheredBlock(r);
    return HashHex(ABody.sliced(r.Position()));
}

// ---- "By columns v2"

TTlmDataFileV2Reader::TTlmDataFileV2Reader(QByteArrayView ABody)
{
    ByteReader outer(ABody);
    FKeyText = ReadVarString(outer);
    // Everything after the key text is one cipher stream here, so it is deciphered as a whole. It
    // is kept in a member because the blocks taken below are views into it.
    FRest = DecipherRest(outer, FKeyText);
    ByteReader r(FRest);
    r.Skip(DataFileDigestSize);
    FHeader = ReadDataFileHeaderContent(ReadCompressedBlock32(r));
    CheckDataFileRecordCount(FHeader.RecordCount);
    if (FHeader.RecordCount == 0)
        return;
    FBlocks.reserve(FHeader.Fields.size());
    for (qsizetype i = 0; i < FHeader.Fields.size(); ++i)
        FBlocks.append(TakeLengthPrefixed64(r, 0));
    // Bytes left over after the last field mean that the lengths do not fit the content.
    if (!r.AtEnd())
        RaiseInvalidFileStructure();
}

// Needs no key text, as the constructor has already deciphered the blocks along with the rest.
void TTlmDataFileV2Reader::ExtractFieldValues(QByteArrayView ABlock, QByteArray &AColumnChunk,
                                              QStringList &AStrings)
{
    SplitFieldBlockData(ABlock, ReadCompressedBlock32, AColumnChunk, AStrings);
}

QString TTlmDataFileV2Reader::ContentID(QByteArrayView ABody)
{
    ByteReader outer(ABody);
    const QString key = ReadVarString(outer);
    const QByteArray rest = DecipherRest(outer, key);
    ByteReader r(rest);
    r.Skip(DataFileDigestSize);
    // Inflated just to step over the header block; the identifier covers what follows it.
    InflateBlock(r, ReadVarInt32(r));
    return HashHex(QByteArrayView(rest).sliced(r.Position()));
}

// ---- "By columns"

TTlmDataFileV1Reader::TTlmDataFileV1Reader(QByteArrayView ABody)
{
    ByteReader outer(ABody);
    FKeyText = ReadVarString(outer);
    const QByteArray rest = DecipherRest(outer, FKeyText);
    ByteReader r(rest);
    // Holds the header text, the record count and all columns, and stays a member since the
    // columns are views into it. The second block is one string table for all fields.
    FFirst = ReadCompressedBlock32(r);
    ReadStringTable(ReadCompressedBlock32(r), FStrings);
    if (!r.AtEnd())
        RaiseInvalidFileStructure();

    ByteReader f(FFirst);
    FHeader = ReadDataFileHeaderKnot(ReadVarString(f));
    FHeader.RecordCount = ReadVarInt64(f);
    CheckDataFileRecordCount(FHeader.RecordCount);
    const QByteArrayView ids = TakeLengthPrefixed64(f, 0);
    ByteReader ir(ids);
    FIDs = ReadStringValues(ir, FHeader.RecordCount);
    // Starts at 1 because the first field's values are the identifiers read above. Each further
    // column has at least one byte.
    for (qsizetype i = 1; i < FHeader.Fields.size(); ++i)
        FColumns.append(TakeLengthPrefixed64(f, 1));
    if (!f.AtEnd())
        RaiseInvalidFileStructure();
}

QString TTlmDataFileV1Reader::ContentID(QByteArrayView ABody)
{
    return OlderContentID(ABody, ReadVarString, ReadCompressedBlock32);
}

// ---- "By rows"

TTlmDataFileRowsReader::TTlmDataFileRowsReader(QByteArrayView ABody)
{
    ByteReader outer(ABody);
    FKeyText = ReadRowsString(outer);
    const QByteArray rest = DecipherRest(outer, FKeyText);
    ByteReader r(rest);
    FFirst = ReadRowsBlock(r);
    const QByteArray second = ReadRowsBlock(r);

    ByteReader sr(second);
    const quint32 count = ReadUInt32LE(sr);
    // Each string takes at least the 4 bytes of its length, so 100 remaining bytes allow 25 at
    // most. Without this check a wrong count would make reserve ask for far too much memory.
    if (count > quint64(sr.Remaining()) / 4)
        RaiseInvalidFileStructure();
    FStrings.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i)
        FStrings.append(ReadRowsString(sr));

    // The reader is left standing at the first row, where NextRow goes on. It reads from FFirst,
    // which must therefore stay unchanged.
    FRows = ByteReader(FFirst);
    FHeader = ReadDataFileHeaderKnot(ReadRowsString(FRows));
    FHeader.RecordCount = ReadInt64LE(FRows);
    CheckDataFileRecordCount(FHeader.RecordCount);
    FFieldCount = ReadUInt16LE(FRows);
}

// Bytes that follow a value's code: a fixed number, or -1 when a length comes first. Other codes
// have no payload, so NextRow takes nothing for them.
int TTlmDataFileRowsReader::PayloadSize(quint8 ACode)
{
    switch (ACode) {
    case 8:
        return 1;
    case 16:
        return 2;
    case 32:
        return 4;
    case 64:
        return 8;
    case 108:
    case 116:
    case 132:
        return -1;
    default:
        return 0;
    }
}

// Reads forward only, one row per call, and returns false with an empty list once the header's
// number of rows has been read. The payloads are views into FFirst and must not outlive the
// reader.
bool TTlmDataFileRowsReader::NextRow(QList<TTlmDataFileRowValue> &AValues)
{
    AValues.clear();
    if (FRowsRead >= FHeader.RecordCount)
        return false;
    ++FRowsRead;
    const int valueCount = ReadUInt16LE(FRows);
    for (int i = 0; i < valueCount; ++i) {
        TTlmDataFileRowValue value;
        // The index takes two bytes when the file has more than 255 fields, else one; a wrong
        // width would shift everything after it.
        value.FieldIndex = FFieldCount > 255 ? ReadUInt16LE(FRows) : FRows.ReadByte();
        value.Code = FRows.ReadByte();
        const int size = PayloadSize(value.Code);
        if (size >= 0) {
            value.Payload = QByteArrayView(FRows.Take(size), size);
        } else {
            const qsizetype start = FRows.Position();
            const int prefix = value.Code == 108 ? 1 : value.Code == 116 ? 2 : 4;
            quint32 length = 0;
            if (prefix == 1)
                length = FRows.ReadByte();
            else if (prefix == 2)
                length = ReadUInt16LE(FRows);
            else
                length = ReadUInt32LE(FRows);
            if (length > quint64(FRows.Remaining()))
                RaiseInvalidFileStructure();
            FRows.Skip(qsizetype(length));
            // The payload includes its length prefix: code 116 with length 5 gives 2 + 5 = 7
            // bytes. Positions in FRows are offsets in FFirst, as that reader was made over the
            // whole array.
            value.Payload = QByteArrayView(FFirst.constData() + start, FRows.Position() - start);
        }
        AValues.append(value);
    }
    return true;
}

QString TTlmDataFileRowsReader::ContentID(QByteArrayView ABody)
{
    return OlderContentID(ABody, ReadRowsString, ReadRowsBlock);
}
