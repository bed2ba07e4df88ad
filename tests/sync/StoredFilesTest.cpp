// The stored-file format, the names of attached files, the checksums and
// the catalogue's totals.
#include "FilesFixture.h"

#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmUserDataFields.h"
#include "sync/files/unFileServerFiles.h"
#include "sync/files/unJPEGMetadata.h"
#include "sync/files/unStoredFiles.h"

#include <QBuffer>

#include <zlib.h>

#include <gtest/gtest.h>

using namespace FilesTest;

namespace
{

// The eight bytes at the head of a stored file tell CopyFileDecode how to read the rest. This form
// is both compressed and enciphered; the next is compressed only.
const QByteArray kSfEnciphered = QByteArray::fromHex("7E618393E6000000");
const QByteArray kSfCompressed = QByteArray::fromHex("7EF148355D000000");

// Templates and attached files have separate store modes, so changing one leaves the other as it
// was. The value is set inside EditFirstRecord, which does the editing of the options record
// around it.
void SfSetStoreMode(DataBase &ADb, TFilesMode AMode, int AValue)
{
    TGenTable *gen = Gen();
    ADb.EditFirstRecord(gen, [&] {
        (AMode == fmTemplates ? gen->TemplateFilesOptions() : gen->AttachedFilesOptions())
            .StoreMode->SetValue(AValue);
    });
}

// A JPEG segment: marker, big-endian length, payload.
QByteArray SfSegment(quint8 AMarker, const QByteArray &APayload)
{
    // A JPEG segment's length counts its own two bytes but not the marker: a payload of 65 bytes
    // gives 67, written as 00 43.
    const int length = int(APayload.size()) + 2;
    QByteArray head(4, '\0');
    head[0] = char(0xFF);
    head[1] = char(AMarker);
    head[2] = char(length >> 8);
    head[3] = char(length & 0xFF);
    return head + APayload;
}

} // namespace

TEST(StoredFiles, AnEmptySourceStoresTheSignatureAloneAndDecodesEmpty)
{
    TestLog log;
    DataBase db;
    const QString source = db.Put(QStringLiteral("in/empty.txt"), {});
    const QString stored = db.Folder + QStringLiteral("stored");
    CopyFileEncode(fmAttachedFiles, source, stored, false);
    // An empty source gets no compressed stream at all, just the eight bytes.
    EXPECT_EQ(ReadAll(stored), kSfEnciphered);
    EXPECT_TRUE(HasStoredFileSignature(stored));
    const QString out = db.Folder + QStringLiteral("out");
    // The destination already holds text, so an empty result shows that decoding replaced it
    // rather than skipping the work.
    db.Put(QStringLiteral("out"), "old content");
    CopyFileDecode(stored, out);
    EXPECT_TRUE(QFileInfo::exists(out));
    EXPECT_EQ(ReadAll(out), QByteArray());

    // One byte after either signature is no stream: empty as well.
    for (const QByteArray &signature : {kSfEnciphered, kSfCompressed}) {
        db.Put(QStringLiteral("one"), signature + '\x42');
        CopyFileDecode(db.Folder + QStringLiteral("one"), out);
        EXPECT_EQ(ReadAll(out), QByteArray());
    }
}

TEST(StoredFiles, EncipheredFilesRoundTripOnlyUnderTheirDataBase)
{
    TestLog log;
    QByteArray content;
    // Lines that differ only in their number compress well, which the size check below relies on.
    for (int i = 0; i < 5000; ++i)
        content += "Строка " + QByteArray::number(i) + '\n';
    // Declared outside the block because it is filled inside, where the first database lives; that
    // database is gone before the second is made.
    QString stored;
    {
        DataBase db(QStringLiteral("DB-A"));
        const QString source = db.Put(QStringLiteral("in/a.txt"), content);
        stored = db.Folder + QStringLiteral("a.txt");
        CopyFileEncode(fmAttachedFiles, source, stored, true);
        const QByteArray bytes = ReadAll(stored);
        EXPECT_TRUE(bytes.startsWith(kSfEnciphered));
        EXPECT_LT(bytes.size(), content.size() / 2); // compressed
        // The word occurs in every source line, so finding it in the stored file would mean the
        // text was left readable.
        EXPECT_FALSE(bytes.contains("Строка"));
        CopyFileDecode(stored, db.Folder + QStringLiteral("back.txt"));
        EXPECT_EQ(ReadAll(db.Folder + QStringLiteral("back.txt")), content);
        // Kept apart from the database folder for the other database.
        QFile::copy(stored, log.Folder() + QStringLiteral("/a.txt"));
    }
    DataBase other(QStringLiteral("DB-B"));
    const QString target = other.Folder + QStringLiteral("b.txt");
    // The signature is recognised, but the contents cannot be read under another identifier. That
    // has to be an error and must not leave a target file.
    EXPECT_THROW(CopyFileDecode(log.Folder() + QStringLiteral("/a.txt"), target), EFileError);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(StoredFiles, PlainModeCopiesAndEarlierCompressedFilesNeedNoIdentifier)
{
    TestLog log;
    DataBase db;
    // Mode 1 stores templates as plain copies, without a signature.
    SfSetStoreMode(db, fmTemplates, 1);
    const QByteArray content = "a template's own bytes";
    const QString source = db.Put(QStringLiteral("in/t.docx"), content);
    CopyFileEncode(fmTemplates, source, db.Folder + QStringLiteral("t.docx"), false);
    EXPECT_EQ(ReadAll(db.Folder + QStringLiteral("t.docx")), content);
    // The attached files keep their own (enciphered) mode.
    CopyFileEncode(fmAttachedFiles, source, db.Folder + QStringLiteral("a.docx"), false);
    EXPECT_TRUE(ReadAll(db.Folder + QStringLiteral("a.docx")).startsWith(kSfEnciphered));

    // Short files and unknown heads decode by a plain copy.
    for (const QByteArray &plain : {QByteArray("7E61"), QByteArray("0123456789abcdef")}) {
        // "7E61" is four text characters here, not hex: too short to hold a signature. The second
        // sample is long enough but starts with none.
        db.Put(QStringLiteral("p"), plain);
        CopyFileDecode(db.Folder + QStringLiteral("p"), db.Folder + QStringLiteral("q"));
        EXPECT_EQ(ReadAll(db.Folder + QStringLiteral("q")), plain);
    }

    // The compressed-only form of earlier versions: any database reads it.
    DataBase other(QStringLiteral("ANOTHER"));
    // qCompress puts a four-byte length before the zlib stream. The stored form does not have it,
    // so mid(4) drops it.
    db.Put(QStringLiteral("old.bin"), kSfCompressed + qCompress(content).mid(4));
    CopyFileDecode(db.Folder + QStringLiteral("old.bin"), db.Folder + QStringLiteral("new.bin"));
    EXPECT_EQ(ReadAll(db.Folder + QStringLiteral("new.bin")), content);
}

TEST(StoredFiles, ADamagedStreamFailsAndLeavesTheDestination)
{
    TestLog log;
    DataBase db;
    const QString source = db.Put(QStringLiteral("in/a.txt"), QByteArray(10000, 'x'));
    const QString stored = db.Folder + QStringLiteral("a.txt");
    CopyFileEncode(fmAttachedFiles, source, stored, false);
    QByteArray bytes = ReadAll(stored);
    // Four bytes are missing at the end while the signature is intact, so the file is taken for a
    // stored one and fails later, in its stream.
    db.Put(QStringLiteral("cut.txt"), bytes.left(bytes.size() - 4));
    const QString out = db.Put(QStringLiteral("out.txt"), "kept");
    EXPECT_THROW(CopyFileDecode(db.Folder + QStringLiteral("cut.txt"), out), EFileError);
    // The failed decode must not have touched the earlier file: a caller keeps what it had.
    EXPECT_EQ(ReadAll(out), QByteArray("kept"));
    // A source that cannot be opened throws, for decoding and encoding alike.
    EXPECT_THROW(CopyFileDecode(db.Folder + QStringLiteral("missing"), out), Exception);
    EXPECT_THROW(CopyFileEncode(fmAttachedFiles, db.Folder + QStringLiteral("missing"), out, false),
                 Exception);
}

TEST(StoredFiles, CRC32OfZlib)
{
    DataBase db;
    // CBF43926 is the standard check value of CRC-32 for these nine digits.
    EXPECT_EQ(GetFileCRC32(db.Put(QStringLiteral("c"), "123456789")), QStringLiteral("CBF43926"));
    // The sum of no bytes is zero, padded to eight digits.
    EXPECT_EQ(GetFileCRC32(db.Put(QStringLiteral("e"), {})), QStringLiteral("00000000"));
    // Eight question marks stand for a sum that could not be taken, so an unreadable file is not
    // confused with an empty one and throws nothing.
    EXPECT_EQ(GetFileCRC32(db.Folder + QStringLiteral("missing")), QStringLiteral("????????"));
    EXPECT_EQ(GetFileCRC32(db.Folder), QStringLiteral("????????")); // a folder
    // The sum over bytes in memory has to agree with the one over a file of the same content.
    EXPECT_EQ(BytesCRC32("123456789"), QStringLiteral("CBF43926"));
}

TEST(StoredFiles, CellIndexOfStoredNames)
{
    const TID id = QStringLiteral("0A1B2C3D4E5F6G7H8J9K0L");
    struct Case {
        QString Name;
        int Cell;
    };
    // Names count cells from 1 to 16 and the result counts from 0, so 16 gives 15. The record
    // identifier in front is optional. Numbers out of range, a non-digit, no number, no dash after
    // the number or another letter case give -1.
    const Case cases[] = {
        {id + QStringLiteral("-CellFile-16-scan.jpg"), 15},
        {id + QStringLiteral("-CellFile-1-scan.jpg"), 0},
        {QStringLiteral("CellFile-16-scan.jpg"), 15},
        {QStringLiteral("CellFile-1-a"), 0},
        {id + QStringLiteral("-CellFile-0-scan.jpg"), -1},
        {id + QStringLiteral("-CellFile-17-scan.jpg"), -1},
        {id + QStringLiteral("-CellFile-1x-scan.jpg"), -1},
        {id + QStringLiteral("-CellFile--scan.jpg"), -1},
        {id + QStringLiteral("-CellFile-12"), -1},
        {id + QStringLiteral("-cellfile-3-a.jpg"), -1},
        {id + QStringLiteral("-scan.jpg"), -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetFileCellIndex(c.Name), c.Cell) << c.Name.toStdString();
}

TEST(StoredFiles, ItemCaptions)
{
    const TID id = QStringLiteral("0A1B2C3D4E5F6G7H8J9K0L");
    const QString prefix = id + u'-';
    TTlmFileCellsMeta cells;
    // Items counts from 0, so index 2 is the cell that the file name calls 3.
    cells.Items[2].Enabled = true;
    cells.Items[2].Caption = QStringLiteral("Паспорт");
    const QString cellFile = prefix + QStringLiteral("CellFile-3-scan 1.jpg");
    // The cell's caption replaces the file's own name, but the extension still comes from the
    // file. The third argument decides whether it is shown.
    EXPECT_EQ(GetFileItemCaption(cellFile, &cells, true, true, prefix), QStringLiteral("Паспорт.jpg"));
    EXPECT_EQ(GetFileItemCaption(cellFile, &cells, false, true, prefix), QStringLiteral("Паспорт"));
    // Without cell data the name given to the file is used, with the identifier and the cell
    // marker removed.
    EXPECT_EQ(GetFileItemCaption(cellFile, nullptr, true, true, prefix), QStringLiteral("scan 1.jpg"));
    // The identifier is removed even when no prefix is passed.
    EXPECT_EQ(GetFileItemCaption(cellFile, nullptr, false, true, QString()),
              QStringLiteral("scan 1"));
    // Just the last extension is cut, so the inner ".v2" stays.
    EXPECT_EQ(GetFileItemCaption(prefix + QStringLiteral("Договор.v2.docx"), nullptr, false, false,
                                 prefix),
              QStringLiteral("Договор.v2"));
    // A name that does not start with the prefix is left whole.
    EXPECT_EQ(GetFileItemCaption(QStringLiteral("Счет.xlsx"), nullptr, true, true, prefix),
              QStringLiteral("Счет.xlsx"));
}

TEST(StoredFiles, FilesOfRecordsAndTheTotalSize)
{
    TestLog log;
    DataBase db;
    // Any table's folder is its name + "Files": the server-files table's own
    // records stand in for a table with attached files here.
    TFileServerFilesTable *server = db.Server();
    const QString folder = server->TableName() + QStringLiteral("Files\\");
    const QString a = QStringLiteral("AAAA"), b = QStringLiteral("BBBB");
    db.AddRecord(folder, a + QStringLiteral("-bill.pdf"), false, 0, 100);
    // The folder in lower case must still match the table's folder, or the count for the first
    // identifier would be 1 instead of 2.
    db.AddRecord(folder.toLower(), a + QStringLiteral("-CellFile-2-scan.JPG"), false, 0, 200);
    db.AddRecord(folder, b + QStringLiteral("-contract.docx"), false, 0, 300);
    // The 3 in place of 0 marks a record that is not available: it is left out of the ordinary
    // counts and of the total size.
    db.AddRecord(folder, a + QStringLiteral("-gone.pdf"), false, 3, 400);
    db.AddRecord(folder, a + QStringLiteral("-folder"), true, 0);
    // Not directly in the table's folder, so it is no file of the record, yet it counts towards
    // the total size; so does the other table's file below.
    db.AddRecord(folder + QStringLiteral("Sub\\"), a + QStringLiteral("-deep.pdf"), false, 0, 500);
    db.AddRecord(QStringLiteral("ClientsFiles\\"), a + QStringLiteral("-other.pdf"), false, 0, 600);
    QStringList files;
    // Of the identifier's records the bill and the cell file remain; the unavailable one, the
    // folder, the deeper file and the other table's file are left out.
    EXPECT_EQ(server->GetFilesFor(server, {a}, false, &files), 2);
    // Sorted here so that the check does not depend on the order of the catalogue; capital "C"
    // sorts before "b".
    files.sort();
    EXPECT_EQ(files, QStringList({a + QStringLiteral("-CellFile-2-scan.JPG"),
                                  a + QStringLiteral("-bill.pdf")}));
    EXPECT_EQ(server->GetFilesFor(server, {a, b}, false, nullptr), 3);
    // With true the unavailable records are counted instead, and "-gone.pdf" is the one there is.
    EXPECT_EQ(server->GetFilesFor(server, {a, b}, true, nullptr), 1);
    // No identifiers means no files, not the files of all records.
    EXPECT_EQ(server->GetFilesFor(server, {}, false, nullptr), 0);
    // The extension is compared ignoring case: "jpg" finds "scan.JPG".
    EXPECT_EQ(server->GetFilesForEx(server, {a}, false, nullptr, {QStringLiteral("jpg")}), 1);
    EXPECT_EQ(server->GetFilesForEx(server, {a}, false, nullptr, {}, 1), 1);
    EXPECT_EQ(server->GetFilesForEx(server, {a}, false, nullptr, {}, 0), 0);
    // Available records only, each with 1024 bytes more, folders included.
    EXPECT_EQ(server->TotalFileSize(), (100 + 200 + 300 + 500 + 600) + 6 * 1024);
}

TEST(StoredFiles, APictureWithoutExifIsNotRewritten)
{
    TestLog log;
    DataBase db;
    // A JFIF header, a scan header and a few bytes of picture data.
    const QByteArray jpeg = QByteArray::fromHex("FFD8FFE000104A46494600010100000100010000"
                                                "FFDA0008010100003F00123456FFD9");
    const QString name = db.Put(QStringLiteral("photo.jpg"), jpeg);
    // Equal bytes alone would not show whether the file was written again with the same content;
    // the time is compared for that.
    const QDateTime before = QFileInfo(name).lastModified();
    EXPECT_FALSE(ResetImageMetadata(name));
    EXPECT_EQ(ReadAll(name), jpeg);
    EXPECT_EQ(QFileInfo(name).lastModified(), before);
    // Not a JPEG by name: untouched whatever it holds.
    const QString png = db.Put(QStringLiteral("photo.png"), jpeg);
    // The bytes are the same JPEG as above, so it is the extension that keeps the file from being
    // handled.
    EXPECT_FALSE(ResetImageMetadata(png));
}

TEST(StoredFiles, MetadataSegmentsAreStrippedAndTheRestKept)
{
    const auto segment = &SfSegment;
    // A little-endian TIFF with one entry: orientation 6.
    const QByteArray tiff = QByteArray::fromHex("49492A0008000000" "0100" "120103000100000006000000"
                                                "00000000");
    // The length 6 is given because the text contains zero bytes, at which a plain literal would
    // be cut. The next two segments give 29 and 14 for the same reason.
    const QByteArray exif = segment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
    const QByteArray xmp = segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + "<x/>");
    const QByteArray iptc = segment(0xED, QByteArray("Photoshop 3.0\0", 14) + "8BIM");
    // A quantization table is needed to decode the picture, so it has to survive the stripping.
    const QByteArray table = segment(0xDB, QByteArray(65, '\1'));
    const QByteArray scan = segment(0xDA, QByteArray::fromHex("010100003F00"));
    // FF 00 inside picture data is an escaped FF byte, not a marker, and FF D9 ends the picture.
    // The bytes after the scan header must be passed on unchanged.
    const QByteArray data = QByteArray::fromHex("1234FF0056FFD9");
    const QByteArray soi = QByteArray::fromHex("FFD8");
    // The table stands between metadata segments, so dropping a segment must not disturb the walk
    // to the next one.
    const QByteArray file = soi + exif + table + xmp + iptc + scan + data;
    const TJPEGMetadata info = ReadJPEGMetadata(file);
    EXPECT_TRUE(info.IsJPEG);
    EXPECT_TRUE(info.HasExif);
    EXPECT_TRUE(info.HasXMP);
    EXPECT_TRUE(info.HasIPTC);
    // The TIFF entry is little-endian: 12 01 is tag 0x0112, the orientation, and its value 06 00
    // is 6.
    EXPECT_EQ(info.Orientation, 6);
    QByteArray stripped;
    ASSERT_TRUE(StripJPEGMetadata(file, stripped));
    // All three metadata segments are gone, and the others keep their bytes and their order.
    EXPECT_EQ(stripped, soi + table + scan + data);
    // Nine bytes end inside the Exif segment: two for the start, four for its head and three of
    // its payload. A segment longer than the file makes the call fail.
    EXPECT_FALSE(StripJPEGMetadata(file.left(9), stripped));
    EXPECT_FALSE(ReadJPEGMetadata(QByteArray("not a picture")).IsJPEG);
}
