// The spreadsheet table loader and the import wizard's reader against a real
// LibreOffice: CSV files read as they are, workbooks converted sheet by sheet
// (".xls" and ".xlsx" made by a second suite), no temporary file left behind,
// and the message when no suite converts.
#include "ConvertedTestFiles.h"
#include "OfficeTestSuite.h"

#include "base/files/cuFileUtils.h"
#include "documents/unCSVTableLoader.h"
#include "forms/pickers/unImportForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The workbooks: "three.xlsx" (three sheets) and "two.xls" (two sheets).
QString CtlWorkbooks()
{
    const QString files = ConvertedTestFiles();
    EXPECT_FALSE(files.isEmpty());
    return files;
}

QStringList CtlTemporaryCSVFiles()
{
    return QDir(GetTempFolder()).entryList({QStringLiteral("*.csv")}, QDir::Files | QDir::System);
}

QStringList CtlRecord(TCSVRecord *ARecord)
{
    QStringList values;
    for (int i = 0; i < ARecord->ValueCount(); ++i)
        values << ARecord->Values(i);
    return values;
}

// The temporary folder is the test's own: what other programs (the tests
// run beside this one) leave in the system's is no file of the loader's.
struct CSVTableLoaderFixture : OfficeDocumentTest
{
    QByteArray temp = qgetenv("TMPDIR");
    void SetUp() override
    {
        OfficeDocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        // The workbooks are converted by then (by a thread that reads the
        // environment).
        ConvertedTestFiles();
        ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("temp"))));
        qputenv("TMPDIR", dir.file(QStringLiteral("temp")).toUtf8());
        ASSERT_EQ(GetTempFolder(), dir.file(QStringLiteral("temp/")));
    }
    void TearDown() override
    {
        if (temp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", temp);
        OfficeDocumentTest::TearDown();
    }
};

} // namespace

TEST_F(CSVTableLoaderFixture, ACSVFileIsReadAsItIsWhateverTheCaseOfItsExtension)
{
    const QString file = dir.path() + QStringLiteral("/X.CSV");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QStringLiteral("Имя;Телефон\r\nИванов;+7 900\r\n").toUtf8());
    out.close();
    RecordingBridge spy;
    const std::unique_ptr<TCSVTable> table = TCSVTableLoader::Load(file);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->RecordCount(), 2);
    EXPECT_EQ(CtlRecord(table->FirstRecord()), (QStringList{QStringLiteral("Имя"), QStringLiteral("Телефон")}));
    EXPECT_TRUE(spy.Calls.empty());
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(CSVTableLoaderFixture, WorkbooksAreConvertedSheetBySheetAndNoTemporaryFileStays)
{
    const QString books = CtlWorkbooks();
    const QStringList before = CtlTemporaryCSVFiles();

    // Load takes the first sheet only, its header as the first record.
    const std::unique_ptr<TCSVTable> first = TCSVTableLoader::Load(books + QStringLiteral("/three.xlsx"));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->RecordCount(), 3);
    EXPECT_EQ(CtlRecord(first->FirstRecord()), (QStringList{QStringLiteral("Имя"), QStringLiteral("Телефон")}));
    EXPECT_EQ(CtlRecord(first->LastRecord()), (QStringList{QStringLiteral("Петров"), QString()}));

    const TCSVTableArray tables = TCSVTableLoader::LoadFromSheets(books + QStringLiteral("/two.xls"), 5);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0]->FirstRecord()->Values(0), QStringLiteral("Номер"));
    EXPECT_EQ(CtlRecord(tables[1]->FirstRecord()), (QStringList{QStringLiteral("Лист"), QStringLiteral("два")}));
    EXPECT_EQ(CtlTemporaryCSVFiles(), before);

    // The import wizard reads the first sheet the same way.
    const QStringList lines = LoadImportFileContent(books + QStringLiteral("/three.xlsx"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Имя,Телефон"));
    EXPECT_EQ(CtlTemporaryCSVFiles(), before);
}

TEST_F(CSVTableLoaderFixture, AReadErrorAfterTheConversionLeavesNoTemporaryFile)
{
    const QString books = CtlWorkbooks();
    const QStringList before = CtlTemporaryCSVFiles();
    // When the suite closes the workbook, the converted files become links
    // to a folder, which cannot be read as a file.
    RecordingBridge spy;
    spy.Answers[QStringLiteral("close")] = [&](const TOOObject &AObject, const std::vector<TOOValue> &AArgs) {
        const QDir temp(GetTempFolder());
        for (const QString &name : CtlTemporaryCSVFiles())
            if (!before.contains(name)) {
                QFile::remove(temp.filePath(name));
                QFile::link(dir.path(), temp.filePath(name));
            }
        return OfficeModuleBridge()->Call(AObject, QStringLiteral("Close"), AArgs);
    };
    EXPECT_THROW(TCSVTableLoader::LoadFromSheets(books + QStringLiteral("/two.xls"), 5), Exception);
    EXPECT_FALSE(spy.CallsOf(QStringLiteral("Close")).empty());
    EXPECT_EQ(CtlTemporaryCSVFiles(), before);
}

TEST_F(CSVTableLoaderFixture, WithoutTheSuiteTheMessageSaysHowToConvertByHand)
{
    const QString books = CtlWorkbooks();
    SetOfficePipeName(QStringLiteral("tellomar_none_%1").arg(QCoreApplication::applicationPid()));
    try {
        TCSVTableLoader::Load(books + QStringLiteral("/three.xlsx"));
        ADD_FAILURE() << "no conversion";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Microsoft Excel, OpenOffice или LibreOffice не установлен или установленная версия "
                                 "не поддерживает автоматизацию через COM.\r\n\r\nДля загрузки файла конвертируйте "
                                 "его в формат CSV самостоятельно:\r\nОткройте файл. В главном меню выберите Файл – "
                                 "Сохранить как. При сохранении файла установите формат CSV (разделители – "
                                 "запятые). Используйте полученный файл."));
    }
    SetOfficePipeName(TestOffice::Pipe());
}
