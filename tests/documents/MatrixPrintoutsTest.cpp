// The chessboard's printouts against a real LibreOffice: the services and
// goods of a date and the resource-use orders of a period, read back from
// the documents the writer made.
#include "../matrix/ChessboardFixture.h"
#include "OfficeTestSuite.h"
#include "WordWriterReadBack.h"

#include "documents/office/unOpenOffice.h"
#include "documents/office/unOpenOfficeTables.h"
#include "documents/unWordWriter.h"
#include "matrix/printouts/unMatrixPrintouts.h"

#include <gtest/gtest.h>

namespace
{

struct MatrixPrintoutsFixture : OfficeDocumentTest
{
    ChessboardDataBase db;

    std::unique_ptr<TWordWriter> Make()
    {
        auto writer = std::make_unique<TWordWriter>(wwmLibreOpenOfficeWriter, QString(), QString());
        writer->SetShowAtFinish(false);
        return writer;
    }
};

TEST_F(MatrixPrintoutsFixture, ServicesOfADayPerRoomWithTheStayCountedInItsFirstRoom)
{
    const TID breakfast = db.In(db.services, [&] {
        db.services->NameField()->SetValue(QStringLiteral("Завтрак"));
    });
    const TID r101 = db.AddRoom({QStringLiteral("101")});
    const TID r102 = db.AddRoom({QStringLiteral("102")});
    const TID first = db.AddOrder({{r101}, ChessToday, ChessToday + 2});
    const TID second = db.AddOrder({{r102}, ChessToday + 2, ChessToday + 3, osLiving, {}, 0, 0, {}, 1, first});
    db.In(db.orderServices, [&] {
        db.orderServices->Order()->SetValue(second);
        db.orderServices->Service()->SetValue(breakfast);
        db.orderServices->Count()->SetValue(2);
        db.orderServices->Times()->SetValue(3);
    });
    auto writer = Make();
    WriteMatrixServices(writer.get(), ChessToday + 1, MatrixServicesTable(ChessToday + 1, {breakfast}));
    EXPECT_TRUE(WriterBodyText(*writer).startsWith(QStringLiteral("Услуги и товары на 11.03.2026")));
    EXPECT_EQ(TextTableRows(writer->OpenOffice(), 0), (QStringList{"|Завтрак", "101|2", "102|см. 101", "|2"}));
    // The header and the room names are bold, the counts centred.
    TOOTable *table = writer->OpenOffice()->Tables()->GetTable(0);
    EXPECT_EQ(table->GetCell(1, 0)->Font()->Weight(), 150);
    EXPECT_EQ(table->GetCell(0, 1)->Font()->Weight(), 150);
    EXPECT_EQ(table->GetCell(1, 1)->Font()->Weight(), 100);
    EXPECT_EQ(table->GetCell(1, 2)->Para()->HoriAlignment(), ophCenter);
}

TEST_F(MatrixPrintoutsFixture, ResourceOrdersAtNoonPrintDatesOnly)
{
    const TID sauna = db.In(db.resources, [&] { db.resources->NameField()->SetValue(QStringLiteral("Сауна")); });
    const auto add = [&](TDateTime AFrom, TDateTime ATo, const QString &ANotes) {
        db.In(db.executions, [&] {
            db.executions->Resource()->SetValue(sauna);
            db.executions->DateFrom()->SetValue(DateOf(AFrom));
            db.executions->TimeFrom()->SetValue(TimeOf(AFrom));
            db.executions->DateTo()->SetValue(DateOf(ATo));
            db.executions->TimeTo()->SetValue(TimeOf(ATo));
            db.executions->Notes()->SetValue(ANotes);
        });
    };
    add(ChessToday + 0.5, ChessToday + 1.5, QStringLiteral("сутки"));
    add(ChessToday + 14.0 / 24, ChessToday + 16.0 / 24, QStringLiteral("вечер"));
    const TDatePeriod period{ChessToday, ChessToday + 1};
    auto writer = Make();
    WriteItemOrders(writer.get(), QStringLiteral("Ресурсы"), QStringLiteral("Ресурс"), db.executions,
                    period, true, ItemOrderPrintRows(db.executions, period));
    EXPECT_TRUE(WriterBodyText(*writer).startsWith(QStringLiteral("Ресурсы с 10.03.2026 по 11.03.2026")));
    const QStringList rows = TextTableRows(writer->OpenOffice(), 0);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Ресурс|С|По|Заказчик|")));
    EXPECT_EQ(rows[1], QStringLiteral("Сауна|10.03.2026 14:00|10.03.2026 16:00||вечер"));
    EXPECT_EQ(rows[2], QStringLiteral("Сауна|10.03.2026|11.03.2026||сутки"));
}

} // namespace
