#pragma once
// The guests' data files on disk, shared by the tests of data files: a
// folder with the test database, three guests with values of every kind,
// their saved file and the bytes of files.
#include "DataBaseTestTables.h"
#include "DataFileBytes.h"

#include "../common/TestFolder.h"
#include "engine/storage/unTlmDataFileLayout.h"
#include "engine/storage/unTlmTableStorage.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

inline QByteArray DataBaseFilesReadAll(const QString &AFileName)
{
    QFile file(AFileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AFileName.toStdString();
    return file.readAll();
}

inline void DataBaseFilesWriteAll(const QString &AFileName, const QByteArray &AData)
{
    QFile file(AFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(AData), AData.size());
}

inline void RemoveTransactionFiles(const QString &ADataPath)
{
    QDir dir(ADataPath);
    for (const QString &name : dir.entryList({QStringLiteral("*.ts")}, QDir::Files))
        dir.remove(name);
}

struct GuestsFixture : ::testing::Test {
    TestFolder Folder;
    QString DataPath() const { return Folder.path() + QStringLiteral("/Data/"); }
    void SetUp() override { QDir().mkpath(DataPath()); }

    // Three guests with values of every kind, one with only nulls.
    void Fill(TTlmDataBase &ADb)
    {
        auto *guests = TestTable<GuestsTestTable>(ADb, QStringLiteral("Guests"));
        UseTable(ADb, guests);
        ADb.BeginTransaction(etpNormal);
        guests->BeginUpdate();
        guests->Append();
        guests->NameField()->SetValue(QStringLiteral("Анна"));
        guests->Phone->SetValue(QStringLiteral("+7 900 000-00-01"));
        guests->Balance->SetAsVariant(TVariant(TMoney::FromRaw(125050)));
        guests->Vip->SetValue(true);
        guests->Visits->SetAsVariant(TVariant(3));
        guests->Rating->SetAsVariant(TVariant(4.25));
        guests->Birthday->SetValue(EncodeDate(1990, 5, 17));
        guests->Arrival->SetValue(EncodeTime(14, 30));
        guests->Post();
        guests->Append();
        guests->NameField()->SetValue(QStringLiteral("Борис"));
        guests->Phone->SetValue(QStringLiteral("+7 900 000-00-01"));
        guests->Visits->SetAsVariant(TVariant(0));
        guests->Post();
        guests->Append();
        guests->Post();
        guests->EndUpdate();
        ADb.EndTransaction();
    }

    QString SaveGuests(TTlmDataBase &ADb)
    {
        TTlmTableStorage *storage = ADb.Storage(ADb.TableByName(QStringLiteral("Guests"), false));
        const QString name = storage->DataFiles()->GenerateFileName(0);
        storage->SaveToFile(name, {});
        return name;
    }

    // The guests of Fill saved in the current format and taken apart; the
    // transaction files are gone, so only a data file can bring them back.
    struct SavedGuestsFile {
        QByteArray File;
        QStringList Guests; // as DumpTable shows them
        TTlmDataFileHeader Header;
        QList<std::pair<QByteArray, QStringList>> Blocks; // column chunk, string table
    };
    SavedGuestsFile SaveGuestsApart()
    {
        SavedGuestsFile saved;
        {
            auto db = OpenTestDataBase(Folder.path(), QStringLiteral("DB-1"));
            Fill(*db);
            auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
            saved.Guests = DumpTable(guests);
            saved.File = DataBaseFilesReadAll(SaveGuests(*db));
        }
        RemoveTransactionFiles(DataPath());
        const TTlmDataFileV3Reader reader(QByteArrayView(saved.File).sliced(8));
        for (int i = 0; i < reader.BlockCount(); ++i) {
            QByteArray chunk;
            QStringList strings;
            TTlmDataFileV3Reader::ExtractFieldValues(reader.Block(i), reader.KeyText(), chunk,
                                                     strings);
            saved.Blocks.append({chunk, strings});
        }
        saved.Header = reader.Header();
        return saved;
    }
};

