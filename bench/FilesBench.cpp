// The stored-file format on a 100 MB file: encoding (compression and the
// cipher) against plain zlib compression of the same bytes, decoding against
// plain inflation, each in the same run, with the ratios printed; and the
// files panel's fill over 50,000 records of the server-files table.
#include "../tests/model/SettingsFixture.h"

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

#include <chrono>
#include <cstdio>

namespace
{

constexpr qsizetype kFbSize = 100 * 1024 * 1024;
constexpr int kFbRecords = 50000;

// Text-like content that compresses about as office documents do.
QByteArray FbContent()
{
    QByteArray bytes;
    bytes.reserve(kFbSize);
    quint32 seed = 12345;
    while (bytes.size() < kFbSize) {
        seed = seed * 1103515245u + 12345u;
        bytes += "Строка ";
        bytes += QByteArray::number(seed % 100000);
        bytes += (seed >> 16) % 7 == 0 ? "\n" : " счет за проживание ";
    }
    bytes.truncate(kFbSize);
    return bytes;
}

double FbMs(const std::function<void()> &AWork)
{
    const auto start = std::chrono::steady_clock::now();
    AWork();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

struct FbDataBase : ModelDataBase {
    QTemporaryDir Dir;
    FbDataBase()
    {
        RegisterGeneralSettingsTables();
        RegisterFileServerFilesTable();
        Folder = Dir.path() + u'/';
        Identifier = QStringLiteral("BENCH-DB");
        Make({&GeneralValuesTable, &GenTable, &FileServerFilesTable}, {26});
        SetActiveDataBase(this);
    }
    ~FbDataBase() override { SetActiveDataBase(nullptr); }
};

void FbFormat(FbDataBase &ADb)
{
    const QByteArray content = FbContent();
    const QString source = ADb.Folder + QStringLiteral("source.bin");
    const QString stored = ADb.Folder + QStringLiteral("stored.bin");
    const QString decoded = ADb.Folder + QStringLiteral("decoded.bin");
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
    // What a user would do instead: zlib at its default level, in memory.
    QByteArray zipped(qsizetype(compressBound(uLong(content.size()))), Qt::Uninitialized);
    uLongf zippedSize = uLongf(zipped.size());
    const double zlibMs = FbMs([&] {
        compress2(reinterpret_cast<Bytef *>(zipped.data()), &zippedSize,
                  reinterpret_cast<const Bytef *>(content.constData()), uLong(content.size()),
                  Z_DEFAULT_COMPRESSION);
    });
    zipped.truncate(qsizetype(zippedSize));
    QByteArray inflated(content.size(), Qt::Uninitialized);
    const double inflateMs = FbMs([&] {
        uLongf size = uLongf(inflated.size());
        uncompress(reinterpret_cast<Bytef *>(inflated.data()), &size,
                   reinterpret_cast<const Bytef *>(zipped.constData()), uLong(zipped.size()));
    });
    const double encodeMs = FbMs([&] { CopyFileEncode(fmAttachedFiles, source, stored, false); });
    const double decodeMs = FbMs([&] { CopyFileDecode(stored, decoded); });
    std::printf("Stored-file format, 100 MB: encode %.0f ms, zlib compress %.0f ms, ratio %.2f "
                "(goal <= 1.2)\n",
                encodeMs, zlibMs, encodeMs / zlibMs);
    std::printf("                            decode %.0f ms, zlib inflate  %.0f ms, ratio %.2f "
                "(goal <= 1.2)\n",
                decodeMs, inflateMs, decodeMs / inflateMs);
    QFile::remove(source);
    QFile::remove(stored);
    QFile::remove(decoded);
}

void FbFill(FbDataBase &ADb)
{
    TFileServerFilesTable *table = FileServerFiles();
    for (int done = 0; done < kFbRecords; done += 1000) {
        table->BeginUpdate();
        for (int i = done; i < done + 1000; ++i) {
            table->Append();
            table->Path->SetValue(i % 2 ? QStringLiteral("OrdersFiles\\") : QStringLiteral("ClientsFiles\\"));
            table->RealName->SetValue(QStringLiteral("%1-Документ %2.pdf").arg(i % 997).arg(i));
            table->FileSize->SetValue(1000 + i);
            table->CRC32->SetValue(QStringLiteral("0000ABCD"));
            table->Post();
        }
        table->EndUpdate(false);
        ADb.Written.clear();
    }
    TFilesPanel panel;
    panel.Initialize(TFilesFormOptions(ffoShowLevelUpButton));
    panel.SetIconSize(fis16);
    panel.SetPath(QStringLiteral("OrdersFiles\\"));
    double best = 1e9;
    for (int i = 0; i < 5; ++i)
        best = std::min(best, FbMs([&] { panel.Fill(); }));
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
