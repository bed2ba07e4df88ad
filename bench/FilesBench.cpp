// The stored-file format on a 100 MB file: encoding (compression and the
// cipher) against plain zlib compression of the same file into a file,
// decoding against plain inflation into a file, each in the same run, with
// the ratios printed; and the files panel's fill over 50,000 records of the
// server-files table.
#include "../tests/model/SettingsFixture.h"
#include "BenchTiming.h"

#include "base/files/cuAtomicFile.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "sync/files/unFilesPanel.h"
#include "sync/files/unStoredFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace
{

// Measures two separate things on one temporary database and prints the timings next to their
// goals. main creates the database, which makes itself the active one, then FbFill writes the
// server-files records and times the panel, and FbFormat generates a file and runs the stored
// format and zlib over it in turns. The goals are only printed: the exit code is 0 whatever the
// timings are.
constexpr qsizetype kFbSize = 100 * 1024 * 1024;
constexpr int kFbRecords = 50000;

// Text-like content that compresses about as office documents do.
QByteArray FbContent()
{
    QByteArray bytes;
    bytes.reserve(kFbSize);
    // A fixed seed gives the same bytes in every run, which keeps the results comparable.
    quint32 seed = 12345;
    while (bytes.size() < kFbSize) {
        // A linear congruential generator that relies on quint32 wrapping. The first step gives
        // 3554416254, so the number written is 16254; its upper half, 54236, divides by 7, so that
        // piece ends with a line break.
        seed = seed * 1103515245u + 12345u;
        bytes += "Строка ";
        bytes += QByteArray::number(seed % 100000);
        bytes += (seed >> 16) % 7 == 0 ? "\n" : " счет за проживание ";
    }
    // The last piece usually runs past the limit; the cut may split a UTF-8 character, which does
    // not matter for content handled as bytes.
    bytes.truncate(kFbSize);
    return bytes;
}

struct FbDataBase : ModelDataBase {
    QTemporaryDir Dir;
    FbDataBase()
    {
        RegisterGeneralSettingsTables();
        RegisterFileServerFilesTable();
        // The slash is needed because FbFormat appends bare file names to Folder.
        Folder = Dir.path() + u'/';
        // FbFormat passes the same text to EncodeStoredBytes, so change both together.
        Identifier = QStringLiteral("BENCH-DB");
        Make({&GeneralValuesTable, &GenTable, &FileServerFilesTable}, {26});
        SetActiveDataBase(this);
    }
    // Clears the active database before the members and the base are destroyed, so no pointer to a
    // dead object stays behind.
    ~FbDataBase() override { SetActiveDataBase(nullptr); }
};

void FbFormat(FbDataBase &ADb)
{
    const QByteArray content = FbContent();
    const QString source = ADb.Folder + QStringLiteral("source.bin");
    const QString stored = ADb.Folder + QStringLiteral("stored.bin");
    const QString decoded = ADb.Folder + QStringLiteral("decoded.bin");
    {
        // The inner scope closes the file, which flushes it before the timed code opens it by
        // name.
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
    // What a user would do instead: the file compressed with zlib at its
    // default level into a file, and inflated back into a file, written as
    // durably as the stored files are.
    const QString zipName = ADb.Folder + QStringLiteral("zlib.bin");
    const QString unzipName = ADb.Folder + QStringLiteral("unzipped.bin");
    const auto zlibCompress = [&] {
        QFile in(source);
        in.open(QIODevice::ReadOnly);
        const QByteArray plain = in.readAll();
        // compressBound gives the worst-case size, so the output always has room. compress2 takes
        // the capacity in size and returns the real length there, to which the buffer is then cut.
        QByteArray zipped(qsizetype(compressBound(uLong(plain.size()))), Qt::Uninitialized);
        uLongf size = uLongf(zipped.size());
        compress2(reinterpret_cast<Bytef *>(zipped.data()), &size,
                  reinterpret_cast<const Bytef *>(plain.constData()), uLong(plain.size()),
                  Z_DEFAULT_COMPRESSION);
        zipped.truncate(qsizetype(size));
        ReplaceFileAtomically(zipName, zipped);
    };
    const auto zlibInflate = [&] {
        QFile in(zipName);
        in.open(QIODevice::ReadOnly);
        const QByteArray zipped = in.readAll();
        // A zlib stream does not carry its plain size, so the buffer is sized from the original
        // content.
        QByteArray plain(content.size(), Qt::Uninitialized);
        uLongf size = uLongf(plain.size());
        uncompress(reinterpret_cast<Bytef *>(plain.data()), &size,
                   reinterpret_cast<const Bytef *>(zipped.constData()), uLong(zipped.size()));
        ReplaceFileAtomically(unzipName, plain);
    };
    // Each side's best of three, taken in turns, so that a busy machine
    // weighs on both alike.
    double zlibMs = 1e18, inflateMs = 1e18, encodeMs = 1e18, decodeMs = 1e18, memoryMs = 1e18;
    // The order inside a round matters: inflating reads the file that zlibCompress has just
    // written, and decoding reads the one CopyFileEncode has written. Each call times a single
    // run, and std::min keeps the best over the rounds.
    for (int i = 0; i < 3; ++i) {
        zlibMs = std::min(zlibMs, BenchBestMs(1, zlibCompress));
        encodeMs = std::min(encodeMs, BenchBestMs(1, [&] {
                                CopyFileEncode(fmAttachedFiles, source, stored, false);
                            }));
        inflateMs = std::min(inflateMs, BenchBestMs(1, zlibInflate));
        decodeMs = std::min(decodeMs, BenchBestMs(1, [&] { CopyFileDecode(stored, decoded); }));
        // Starts from content already in memory and writes no file, so the gap to encodeMs shows
        // what the file work adds.
        memoryMs = std::min(memoryMs, BenchBestMs(1, [&] {
                                benchmark::DoNotOptimize(
                                    EncodeStoredBytes(content, false, QStringLiteral("BENCH-DB")));
                            }));
    }
    std::printf("(in memory, without the files: encode %.0f ms)\n", memoryMs);
    std::printf("Stored-file format, 100 MB: encode %.0f ms, zlib compress %.0f ms, ratio %.2f "
                "(goal <= 1.2)\n",
                encodeMs, zlibMs, encodeMs / zlibMs);
    std::printf("                            decode %.0f ms, zlib inflate  %.0f ms, ratio %.2f "
                "(goal <= 1.2)\n",
                decodeMs, inflateMs, decodeMs / inflateMs);
    for (const QString &name : {source, stored, decoded, zipName, unzipName})
        QFile::remove(name);
}

void FbFill(FbDataBase &ADb)
{
    TFileServerFilesTable *table = FileServerFiles();
    for (int done = 0; done < kFbRecords; done += 1000) {
        table->BeginUpdate();
        for (int i = done; i < done + 1000; ++i) {
            table->Append();
            // Odd records go to OrdersFiles and even ones to ClientsFiles, 25,000 each, so the
            // panel has to pick its half out of the table.
            table->Path->SetValue(i % 2 ? QStringLiteral("OrdersFiles\\") : QStringLiteral("ClientsFiles\\"));
            // The prefix repeats every 997 records, but the second number keeps names distinct: 1
            // and 998 give "1-Документ 1.pdf" and "1-Документ 998.pdf".
            table->RealName->SetValue(QStringLiteral("%1-Документ %2.pdf").arg(i % 997).arg(i));
            table->FileSize->SetValue(1000 + i);
            table->CRC32->SetValue(QStringLiteral("0000ABCD"));
            table->Post();
        }
        table->EndUpdate(false);
        ADb.Written.clear();
    }
    TFilesPanel panel;
    // The options, icon size and path are set outside the timed lambda, which then repeats Fill
    // alone.
    panel.Initialize(TFilesFormOptions(ffoShowLevelUpButton));
    panel.SetIconSize(fis16);
    panel.SetPath(QStringLiteral("OrdersFiles\\"));
    const double best = BenchBestMs(5, [&] { panel.Fill(); });
    std::printf("Files panel fill over %d records (%d listed): %.1f ms (goal <= 200 ms)\n",
                kFbRecords, panel.Count(), best);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FbDataBase db;
    FbFill(db);
    FbFormat(db);
    return 0;
}
