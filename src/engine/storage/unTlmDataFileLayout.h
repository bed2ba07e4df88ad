#pragma once
// The byte layout of the table data files, below the tables: the 8-byte
// format codes, compressed and enciphered blocks, the file header, the writer
// of the current column format and the readers of all four formats. The table
// save formats (unTlmTableSaveFormats.h) put fields into and take them out of
// these containers; nothing here knows a table.
//
// A file of the current format "By columns v3", after its 8-byte code:
//
//   key text        var-string: the database identifier, empty when the table
//                   is not enciphered
//   digest          16 bytes: the start of the SHA-256 of everything after it
//   header block    enciphered block of one compressed block of the header
//   field blocks    one enciphered block per listed field, only when the
//                   record count is not 0; its data is empty, or the column
//                   chunk and the string table as two compressed blocks
//
// "By columns v4" is the same but for two things: the header content goes on
// after the record count with, per listed field, a signed varint K >= 1 and
// K signed varints, the record counts of the field's blocks (each > 0, adding
// up to the record count); and the field blocks are the K blocks of each
// field in turn, each one of the records that follow those of the block
// before it. A field of long texts is stored so in blocks of records (see
// DataFileTextBlockBytes), so that reading one record inflates one block of
// them, not the whole column. A file has this code only when a field of it
// has more than one block: every other file stays "By columns v3", byte for
// byte, and a program that knows only v3 refuses a v4 file as a format it
// does not know rather than reading its blocks wrong.
//
// Enciphered block: a signed varint (64-bit form) L >= 16, then a 16-byte IV
// and L - 16 bytes of data. The IV is the first 16 bytes of the SHA-256 of
// exactly the plain bytes that are enciphered, so equal content gives equal
// bytes. With a key text the data is those bytes under AES (unStreamCipher.h)
// with that IV; without one the data is the plain bytes.
//
// Compressed block: a signed varint (64-bit form) N, then N bytes of a zlib
// stream (of any level); N = 0 is empty content.
//
// Readings where the layout leaves a choice, the same everywhere:
// - the first listed field is the identifier, a plain-string column;
// - an empty string table is written as a compressed block of the one-byte
//   list 00; readers accept that, an empty compressed block and a missing
//   second block alike;
// - the digest is checked on reading: a file whose bytes after the digest
//   changed is refused as "Invalid file structure" before anything is loaded;
// - a block length below 16 is "Invalid file structure" at once.
#include "base/files/cuDeflate.h"
#include "engine/storage/unBigArray.h"
#include "engine/storage/unByteStream.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The format codes, as 64-bit numbers (the file holds them little-endian).
enum : quint64 {
    ByRowsFormatCode = 0x06216586,
    ByColumnsFormatCode = 0x71A43CD1,
    ByColumnsV2FormatCode = 0x32763CD1,
    ByColumnsV3FormatCode = 0x33765844,
    ByColumnsV4FormatCode = 0x34765844,
};
constexpr int DataFileCodeSize = 8;
constexpr int DataFileDigestSize = 16;
constexpr int DataFileIVSize = 16;

// EDataError "Invalid file structure" and "Too many records".
[[noreturn]] void RaiseInvalidFileStructure();
[[noreturn]] void RaiseTooManyRecords();
// Refuses a negative count ("Invalid file structure") and one of 2^31 or
// more ("Too many records").
void CheckDataFileRecordCount(qint64 ACount);

void WriteDataFileCode(ByteWriter &AWriter, quint64 ACode);
// The 8 bytes at the reader's position as a little-endian number.
quint64 ReadDataFileCode(ByteReader &AReader);

// The level the blocks of data files are compressed at; benchmarks set
// others (0 stores the blocks as they are, 1 to 12 are libdeflate's).
// Whatever the level, the blocks are zlib streams every reader takes. On the
// yearly files of a million orders libdeflate's level 1 takes a fifth less
// processor time than its level 2 for files 2 % larger, and loads as fast;
// igzip (ZlibFastDeflateLevel) compresses those blocks three times faster
// again (the whole save 15-17 % less processor time) for files 1.2 % larger
// that load as fast; level 0 would double the files.
constexpr int DataFileDefaultDeflateLevel = ZlibFastDeflateLevel;
void SetDataFileDeflateLevel(int ALevel);
int DataFileDeflateLevel();
// A block of at least DataFileSampledBlockSize bytes whose first
// DataFileStoreSampleSize bytes deflate shrinks by less than 30 % is stored
// as it is (level 0): such blocks (identifiers, dates, sums) are the slowest
// to compress and gain least. On those yearly files this makes the files
// about a sixth larger for a quarter less processor time, and they load a
// little faster.
constexpr qsizetype DataFileSampledBlockSize = 64 * 1024;
constexpr qsizetype DataFileStoreSampleSize = 16 * 1024;
// Room for the zlib stream DataFileDeflateInto makes of that many bytes.
qsizetype DataFileDeflateBound(qsizetype ASize);
// The zlib stream of a block of a data file at the data files' level (or
// stored, see above) into AOut; its size, 0 for empty content or a failure.
qsizetype DataFileDeflateInto(QByteArrayView AContent, char *AOut, qsizetype AOutSize);

// zlib streams of data-file blocks (DataFileDeflateInto); empty content
// gives no bytes. A damaged stream, or one that inflates past 1 GiB, is
// "Invalid file structure".
QByteArray ZlibCompress(QByteArrayView AContent);
QByteArray ZlibDecompress(QByteArrayView AStream);

// Compressed blocks: the length as a signed varint in the 64-bit form (the
// current formats) or in the 32-bit form (the older ones).
void WriteCompressedBlock(ByteWriter &AWriter, QByteArrayView AContent);
QByteArray ReadCompressedBlock(ByteReader &AReader);
QByteArray ReadCompressedBlock32(ByteReader &AReader);

// Enciphered blocks. MakeEncipheredBlock gives the IV and the data (the L
// bytes); TakeEncipheredBlock reads L and returns those bytes in place.
QByteArray MakeEncipheredBlock(QByteArrayView APlain, const QString &AKeyText);
void WriteEncipheredBlock(ByteWriter &AWriter, QByteArrayView APlain, const QString &AKeyText);
QByteArrayView TakeEncipheredBlock(ByteReader &AReader);
QByteArray DecipherBlock(QByteArrayView ABlock, const QString &AKeyText);

// Field names as comma text: separated by ","; a name holding a blank, a
// control character, a comma or a double quote stands in double quotes with
// inner quotes doubled. The reader also splits at blanks outside quotes.
QString FieldNamesToCommaText(const QStringList &ANames);
QStringList CommaTextToFieldNames(const QString &AText);

struct TTlmDataFileHeader {
    QString DataBaseID;
    QString TableName;
    QString AppName;
    QString AppVersion;
    QStringList Fields;
    qint64 RecordCount = 0;
    // "By columns v4" only: per listed field the record counts of its blocks
    // (one list per field, never empty); empty in the older formats, where
    // every field has one block of all records.
    QList<QList<qint64>> FieldBlockRecords;
    bool HasFieldBlocks() const { return !FieldBlockRecords.isEmpty(); }
};
// The header content of the column formats v2, v3 and, with its field
// blocks' record counts, v4 (ABlocks).
QByteArray MakeDataFileHeaderContent(const TTlmDataFileHeader &AHeader);
TTlmDataFileHeader ReadDataFileHeaderContent(QByteArrayView AContent, bool ABlocks = false);

// A text field's block of a file holds the texts of records of about this
// many bytes at most (a text counted once a record that holds it): one of
// more is stored in blocks of records ("By columns v4"), each of about that
// many bytes' worth of records. Reading a record of
// the log's details (about 1 KB a record) then inflates some 2,000 records'
// texts, not the whole column of the file; an ordinary table's text fields
// stay far below it and keep one block.
constexpr qint64 DataFileTextBlockBytes = 2 * 1024 * 1024;
// The size saves split by (tests and benchmarks set others; 0 or less keeps
// every field whole).
void SetDataFileTextBlockBytes(qint64 ABytes);
qint64 DataFileTextBlockSize();
// The record counts of the blocks of a field of AStoredBytes bytes of texts
// over ACount records, at most ABlockBytes a block (evenly split); one count
// (ACount) when it fits one block.
QList<qint64> DataFileFieldBlockRecords(qint64 ACount, qint64 AStoredBytes, qint64 ABlockBytes);
// "8.39" as 8 and 39; 0 and 0 when the text is not a version.
void ParseAppVersion(const QString &AText, int &AMajor, int &AMinor);

// The plain data of a field block: empty when the chunk and the table are
// both empty, else the two compressed blocks.
QByteArray MakeFieldBlockData(QByteArrayView AColumnChunk, const QStringList &AStrings);

struct TFieldBlockBuffers;

// A whole "By columns v3" file after its code in steps: the key text, the
// digest's place and the header block (the digest's place returned); the
// field blocks (IV and data each) with their lengths; then the digest of
// the file's bytes after it.
qsizetype WriteDataFileV3Start(ByteWriter &AWriter, const QString &AKeyText,
                               const TTlmDataFileHeader &AHeader);
void WriteDataFileV3Block(ByteWriter &AWriter, QByteArrayView ABlock);
void WriteDataFileV3Digest(char *AData, qsizetype ASize, qsizetype ADigestPos);
// The enciphered block (IV and data) of a field's column chunk and string
// table given as the bytes of a string list: the bytes
// MakeEncipheredBlock(MakeFieldBlockData(chunk, texts)) gives for the same
// table, as a view into the buffers (the caller's, kept from block to block).
QByteArrayView MakeFieldBlockFromBytes(QByteArrayView AChunk, QByteArrayView ATable,
                                       const QString &AKeyText, TFieldBlockBuffers &ABuffers);
// The same block of the chunk held in AChunk: when the chunk is stored as
// it is (a file's identifiers, see DataFileSampledBlockSize), the block is
// made in AChunk itself, the chunk moved up behind its front, rather than
// in a second buffer of its size; else as above. AChunk's elements are the
// block's bytes then, or left as they were.
QByteArrayView MakeFieldBlockInChunk(TBigArray<char> &AChunk, QByteArrayView ATable,
                                     const QString &AKeyText, TFieldBlockBuffers &ABuffers);

// A column chunk made a stretch at a time, again from its start when asked:
// Next appends the next stretch's bytes to AOut, true while more follow.
struct TChunkMaker {
    std::function<void()> Restart;
    std::function<bool(TBigArray<char> &AOut)> Next;
};
// The block MakeFieldBlockInChunk makes of AMaker's chunk with an empty
// table, for a chunk too large to hold whole (a file's identifiers): when it
// is stored as it is and longer than AHoldBytes, the block goes to AWrite as
// it is made, its length first (as WriteDataFileV3Block writes it), and true
// is given. The chunk is made three times over a stretch at a time in
// AChunk (its size, the IV taken from the whole block, then the block
// itself), the block's bytes passing through ABuffers.Plain on the way.
// Else false, with nothing written and the chunk whole in AChunk, for the
// caller to make the block of. EDataError when the chunk's passes differ.
bool WriteFieldBlockAsMade(const TChunkMaker &AMaker, qsizetype AHoldBytes, const QString &AKeyText,
                           TBigArray<char> &AChunk, TFieldBlockBuffers &ABuffers,
                           const std::function<void(QByteArrayView)> &AWrite);

// Writes a "By columns v3" file after its code (the caller writes the code).
// Field blocks are compressed and enciphered on worker threads while the
// caller produces the next one; Finish writes them in order and the digest.
class TTlmDataFileV3Writer
{
public:
    TTlmDataFileV3Writer(QByteArray &ATarget, const QString &AKeyText,
                         const TTlmDataFileHeader &AHeader);
    ~TTlmDataFileV3Writer();
    TTlmDataFileV3Writer(const TTlmDataFileV3Writer &) = delete;
    TTlmDataFileV3Writer &operator=(const TTlmDataFileV3Writer &) = delete;

    // One block per listed field, in order; none when the record count is 0.
    void AddFieldBlock(QByteArray AColumnChunk, QStringList AStrings);
    // The same, with the chunk and the string table produced on a worker
    // thread by AProduce (on the caller's thread when AInPlace); AProduce must
    // only read what no other thread changes until Finish returns.
    using TFieldBlockProducer =
        std::function<void(QByteArray &AColumnChunk, QStringList &AStrings)>;
    void AddFieldBlockProducer(TFieldBlockProducer AProduce, bool AInPlace);
    void Finish();

private:
    struct TJobs;
    QByteArray &FTarget;
    QString FKeyText;
    qsizetype FDigestPos = 0;
    std::unique_ptr<TJobs> FJobs;
};

// Memory a field's column offers to have a block's chunk inflated straight
// into it rather than into a passing buffer: given the size of the chunk's
// stored (not compressed) zlib stream, the memory and its room in ARoom, or
// nullptr for none.
using TFieldChunkRoom = std::function<char *(qsizetype AStreamSize, qsizetype &ARoom)>;

// Buffers a field block is deciphered and inflated into, kept from block to
// block by one decoding worker so that it touches fresh memory only for its
// first blocks.
struct TFieldBlockBuffers {
    TBigArray<char> Plain{BigMemory::Buffer}, Chunk{BigMemory::Buffer},
        Table{BigMemory::Buffer};
};

// Reads a "By columns v3" file from the bytes after its code (kept by the
// caller while the reader lives): key text, digest check, header, and the
// places of the field blocks.
class TTlmDataFileV3Reader
{
public:
    // ATakenDigest: BodyDigest of the same body, taken ahead (e.g. on another
    // thread while other files were read); empty to take it here. AFieldBlocks
    // reads a "By columns v4" body (a field's blocks of records).
    explicit TTlmDataFileV3Reader(QByteArrayView ABody, const QByteArray &ATakenDigest = {},
                                  bool AFieldBlocks = false);
    // The SHA-256 of the part of the body that the digest it carries covers;
    // raises as the reader does when the body cannot hold a digest.
    static QByteArray BodyDigest(QByteArrayView ABody);

    const QString &KeyText() const { return FKeyText; }
    const TTlmDataFileHeader &Header() const { return FHeader; }
    // One block (IV and data) per listed field (v4: each field's blocks in
    // turn); none when the record count is 0.
    int BlockCount() const { return int(FBlocks.size()); }
    QByteArrayView Block(int AIndex) const { return FBlocks[AIndex]; }
    // The blocks of listed field AField (one unless v4), and their records;
    // only when the record count is not 0.
    int FieldBlockCount(int AField) const
    {
        return FFieldFirst.empty() ? 1 : FFieldFirst[size_t(AField) + 1] - FFieldFirst[size_t(AField)];
    }
    QByteArrayView FieldBlock(int AField, int APart) const
    {
        return FBlocks[FFieldFirst.empty() ? AField : FFieldFirst[size_t(AField)] + APart];
    }
    qint64 FieldBlockRecordCount(int AField, int APart) const
    {
        return FHeader.HasFieldBlocks() ? FHeader.FieldBlockRecords[AField][APart]
                                        : FHeader.RecordCount;
    }

    // Deciphers a kept block into the column chunk and the string table.
    static void ExtractFieldValues(QByteArrayView ABlock, const QString &AKeyText,
                                   QByteArray &AColumnChunk, QStringList &AStrings);
    // The same into the buffers: the chunk and the bytes of the string table
    // (a string list) as views into them, the table empty when there is none.
    // With AInPlace (the block's own bytes, which may be overwritten) the
    // block is deciphered where it lies. A chunk stored rather than
    // compressed is inflated into the memory AChunkRoom offers when it fits.
    static void ExtractFieldBlock(QByteArrayView ABlock, const QString &AKeyText,
                                  TFieldBlockBuffers &ABuffers, QByteArrayView &AChunk,
                                  QByteArrayView &ATable, char *AInPlace = nullptr,
                                  const TFieldChunkRoom &AChunkRoom = {});
    // The SHA-256 (hex) of everything after the header block: equal for files
    // of equal records whatever program version wrote them.
    static QString ContentID(QByteArrayView ABody);

private:
    QString FKeyText;
    TTlmDataFileHeader FHeader;
    QList<QByteArrayView> FBlocks;
    std::vector<int> FFieldFirst; // v4: each field's first block, then the count
};

// "By columns v2" (read only): the rest after the key text is one cipher
// stream (IV first) when the key is not empty; inside, the digest (ignored),
// the header as a compressed block with a 32-bit-form length, and per field
// an 8-byte length and the block's plain data.
class TTlmDataFileV2Reader
{
public:
    explicit TTlmDataFileV2Reader(QByteArrayView ABody);
    TTlmDataFileV2Reader(const TTlmDataFileV2Reader &) = delete;
    TTlmDataFileV2Reader &operator=(const TTlmDataFileV2Reader &) = delete;

    const QString &KeyText() const { return FKeyText; }
    const TTlmDataFileHeader &Header() const { return FHeader; }
    int BlockCount() const { return int(FBlocks.size()); }
    QByteArrayView Block(int AIndex) const { return FBlocks[AIndex]; }
    // One block of all records per field, as the v3 reader's.
    int FieldBlockCount(int) const { return 1; }
    QByteArrayView FieldBlock(int AField, int) const { return FBlocks[AField]; }
    qint64 FieldBlockRecordCount(int, int) const { return FHeader.RecordCount; }

    static void ExtractFieldValues(QByteArrayView ABlock, QByteArray &AColumnChunk,
                                   QStringList &AStrings);
    static QString ContentID(QByteArrayView ABody);

private:
    QString FKeyText;
    QByteArray FRest;
    TTlmDataFileHeader FHeader;
    QList<QByteArrayView> FBlocks;
};

// "By columns" (read only): two compressed blocks (32-bit-form lengths). The
// first holds the header knot text, the record count, the identifier column
// and one column per further listed field; the second the string table.
class TTlmDataFileV1Reader
{
public:
    explicit TTlmDataFileV1Reader(QByteArrayView ABody);
    TTlmDataFileV1Reader(const TTlmDataFileV1Reader &) = delete;
    TTlmDataFileV1Reader &operator=(const TTlmDataFileV1Reader &) = delete;

    const QString &KeyText() const { return FKeyText; }
    const TTlmDataFileHeader &Header() const { return FHeader; }
    const QStringList &IDs() const { return FIDs; }
    // The columns of Header().Fields[1 …], in order.
    int ColumnCount() const { return int(FColumns.size()); }
    QByteArrayView Column(int AIndex) const { return FColumns[AIndex]; }
    const QStringList &Strings() const { return FStrings; }

    static QString ContentID(QByteArrayView ABody);

private:
    QString FKeyText;
    QByteArray FFirst;
    TTlmDataFileHeader FHeader;
    QStringList FIDs;
    QList<QByteArrayView> FColumns;
    QStringList FStrings;
};

// One value of a row of the "By rows" format: the listed field's index, the
// type code and the payload (empty for codes without one; with its length
// prefix for the codes 108, 116 and 132).
struct TTlmDataFileRowValue {
    int FieldIndex = 0;
    quint8 Code = 0;
    QByteArrayView Payload;
};
constexpr quint8 RowValueRepeatCode = 2; // the value of the previous record

// "By rows" (read only): strings are a 4-byte byte count and UTF-8; two
// blocks of a 4-byte length and a zlib stream: the header knot text, an
// 8-byte record count, a 2-byte field count and the rows; then the string
// table.
class TTlmDataFileRowsReader
{
public:
    explicit TTlmDataFileRowsReader(QByteArrayView ABody);
    TTlmDataFileRowsReader(const TTlmDataFileRowsReader &) = delete;
    TTlmDataFileRowsReader &operator=(const TTlmDataFileRowsReader &) = delete;

    const QString &KeyText() const { return FKeyText; }
    const TTlmDataFileHeader &Header() const { return FHeader; }
    int FieldCount() const { return FFieldCount; }
    const QStringList &Strings() const { return FStrings; }
    // The values of the next row; false after the last of RecordCount rows.
    bool NextRow(QList<TTlmDataFileRowValue> &AValues);

    static QString ContentID(QByteArrayView ABody);
    // The payload size of a type code; -1 for the codes with a length prefix
    // of 1, 2 or 4 bytes (108, 116, 132).
    static int PayloadSize(quint8 ACode);

private:
    QString FKeyText;
    QByteArray FFirst;
    ByteReader FRows{nullptr, 0};
    TTlmDataFileHeader FHeader;
    int FFieldCount = 0;
    qint64 FRowsRead = 0;
    QStringList FStrings;
};

// The header params of the knot text of the two oldest formats.
TTlmDataFileHeader ReadDataFileHeaderKnot(const QString &AKnotText);
