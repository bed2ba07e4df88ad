// Printing by template from end to end: an order's group fills a text and a
// spreadsheet template, each as the suite's own file, as ".doc" and ".docx"
// or ".xls" and ".xlsx" (made by a second suite), with the order's macros, a
// condition, a block of rows over its guests and its QR code; the results
// are read back as saved files (unzip, pdftotext, zbarimg) and through the
// layer.
#include "../orders/BusinessFixture.h"
#include "ConvertedTestFiles.h"
#include "OfficeTestSuite.h"

#include "base/files/cuFileUtils.h"
#include "controls/images/baQRCode.h"
#include "documents/unExcelWriter.h"
#include "documents/unWordWriter.h"
#include "engine/tables/unTemplates.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The text of the QR code in a picture file.
QString PbtDecode(const QString &AImage)
{
    QProcess zbar;
    zbar.start(QStandardPaths::findExecutable(QStringLiteral("zbarimg")), {QStringLiteral("--raw"), QStringLiteral("-q"), AImage});
    if (!zbar.waitForFinished(30000))
        return {};
    QString text = QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    text.remove(QChar(0xFEFF));
    return text;
}

struct PrintByTemplateFixture : OfficeDocumentTest
{
    BusinessDataBase db;
    TID order;

    void SetUp() override
    {
        OfficeDocumentTest::SetUp();
        RegisterOfficeWriters();
        SetOrderQRCodeImageProc([](const QString &AText, int AModuleSize) {
            QString file;
            CreateQRCodeImageFile(AText, AModuleSize, file);
            return file;
        });
        const TIDs guests = {db.AddClient(QStringLiteral("Иванов")), db.AddClient(QStringLiteral("Петров")),
                             db.AddClient(QStringLiteral("Сидоров"))};
        order = db.AddOrder({guests, 45000, 45003});
        ASSERT_TRUE(db.orders->Locate(order));
    }
    void TearDown() override
    {
        SetOrderQRCodeImageProc({});
        SetOfficeWriterFactories({}, {});
        DeleteTemporaryFiles();
        OfficeDocumentTest::TearDown();
    }
    // What a print command does: the writer the file chooses, the group's
    // macros and one of its own, all replaced.
    std::unique_ptr<TOfficeWriter> Print(const QString &ATemplate)
    {
        std::unique_ptr<TOfficeWriter> writer = CreateOfficeWriter(ATemplate);
        writer->SetShowAtFinish(false);
        Templates().GroupByName(QStringLiteral("Order"))->FillMacros(writer->Macros());
        writer->Macros()->Add(QStringLiteral("MYOWN"), QStringLiteral("Своё"));
        writer->ReplaceMacros(true, QStringLiteral("Заполнение шаблона"));
        return writer;
    }
};

} // namespace

TEST_F(PrintByTemplateFixture, TextAndSpreadsheetTemplatesOfOneGroupInEveryFormat)
{
    const QString files = ConvertedTestFiles();
    ASSERT_FALSE(files.isEmpty());
    const QString qr = QStringLiteral("Tellomar:Test:") + order;

    for (const char *format : {"fodt", "doc", "docx"}) {
        SCOPED_TRACE(format);
        std::unique_ptr<TOfficeWriter> writer =
            Print(files + QStringLiteral("/order.") + QString::fromLatin1(format));
        auto *word = dynamic_cast<TWordWriter *>(writer.get());
        ASSERT_NE(word, nullptr);
        const QString pdf = dir.file(QStringLiteral("out-%1.pdf").arg(QString::fromLatin1(format)));
        const QString odt = dir.file(QStringLiteral("out-%1.odt").arg(QString::fromLatin1(format)));
        word->SaveToPDF(pdf);
        word->OpenOffice()->SaveDocument(odt, QStringLiteral("Writer"));
        writer.reset();

        const QString printed = PdfText(pdf).simplified();
        EXPECT_TRUE(printed.contains(QStringLiteral("Заказ: Иванов, Петров, Сидоров, с 15.03.2023 по 18.03.2023. Своё")))
            << printed.toStdString();
        EXPECT_TRUE(printed.contains(QStringLiteral("Гостей трое")));
        EXPECT_FALSE(printed.contains(QStringLiteral("не трое")));
        EXPECT_TRUE(printed.contains(QStringLiteral("№ Гость 1 Иванов 2 Петров 3 Сидоров Всего 3"))) << printed.toStdString();
        EXPECT_FALSE(printed.contains(QLatin1Char('{'))) << printed.toStdString();

        // One picture, the order's QR code.
        const QString listing = QString::fromUtf8(UnzipPart(odt, QString()));
        const QString content = QString::fromUtf8(UnzipPart(odt, QStringLiteral("content.xml")));
        EXPECT_EQ(content.count(QStringLiteral("<draw:image")), 1);
        const qsizetype at = listing.indexOf(QStringLiteral("Pictures/"));
        ASSERT_GE(at, 0);
        const QString picture = listing.mid(at, listing.indexOf(QLatin1Char('\n'), at) - at).trimmed();
        const QString image = dir.file(QStringLiteral("qr-%1.jpg").arg(QString::fromLatin1(format)));
        QFile out(image);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(UnzipPart(odt, picture));
        out.close();
        EXPECT_EQ(PbtDecode(image), qr);
    }

    for (const char *format : {"fods", "xls", "xlsx"}) {
        SCOPED_TRACE(format);
        std::unique_ptr<TOfficeWriter> writer = Print(files + QStringLiteral("/order.") + QString::fromLatin1(format));
        auto *excel = dynamic_cast<TExcelWriter *>(writer.get());
        ASSERT_NE(excel, nullptr);
        const QList<QStringList> texts = SheetTexts(excel->OpenOffice());
        // Spreadsheets take no pictures: the QR macro stays as written.
        EXPECT_EQ(texts, (QList<QStringList>{
                             {QStringLiteral("Заказ"), QStringLiteral("Иванов, Петров, Сидоров"), QStringLiteral("Своё")},
                             {QStringLiteral("Трое"), QStringLiteral("гостей"), QString()},
                             {QStringLiteral("Условие"), QStringLiteral("да"), QString()},
                             {QStringLiteral("№"), QStringLiteral("Гость"), QString()},
                             {QStringLiteral("1"), QStringLiteral("Иванов"), QString()},
                             {QStringLiteral("2"), QStringLiteral("Петров"), QString()},
                             {QStringLiteral("3"), QStringLiteral("Сидоров"), QString()},
                             {QStringLiteral("Всего"), QStringLiteral("3"), QString()},
                             {QStringLiteral("QR"), QStringLiteral("{ORDERQRCODE}"), QString()}}));
    }
}
