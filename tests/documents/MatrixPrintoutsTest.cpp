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

// Runs the chessboard's printout functions on test data and compares the resulting text, numbers
// and formatting with exact expected values. A test first stores its rooms, clients, orders or
// resources in the fixture's database, then collects the rows, passes them to a writer and finally
// inspects the document that writer still holds open. Rows must therefore be stored before they
// are collected, and the writer must live until the last check. Dates are counted from ChessToday,
// which the expected texts show as 10.03.2026; whole numbers add days and fractions add hours. A
// derived fixture does the same for spreadsheets.
struct MatrixPrintoutsFixture : OfficeDocumentTest
{
    ChessboardDataBase db;

    // The caller owns the writer and has to keep it while it reads the result, because the checks
    // go through its OpenOffice() connection to the document.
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
    // The last argument ties this order to the first one, so rooms 101 and 102 form one stay that
    // changes rooms on 12.03.
    const TID second = db.AddOrder({{r102}, ChessToday + 2, ChessToday + 3, osLiving, {}, 0, 0, {}, 1, first});
    db.In(db.orderServices, [&] {
        // The service hangs on the second order, yet it is expected in the row of room 101, where
        // the stay begins. Room 102 only refers there, so the total stays 2 instead of counting
        // the service twice.
        db.orderServices->Order()->SetValue(second);
        db.orderServices->Service()->SetValue(breakfast);
        db.orderServices->Count()->SetValue(2);
        // Times differs from 1 to show that it does not multiply the day's figure: the table must
        // print 2, not 2 × 3 = 6.
        db.orderServices->Times()->SetValue(3);
    });
    auto writer = Make();
    WriteMatrixServices(writer.get(), ChessToday + 1, MatrixServicesTable(ChessToday + 1, {breakfast}));
    EXPECT_TRUE(WriterBodyText(*writer).startsWith(QStringLiteral("Услуги и товары на 11.03.2026")));
    EXPECT_EQ(TextTableRows(writer->OpenOffice(), 0), (QStringList{"|Завтрак", "101|2", "102|см. 101", "|2"}));
    // The header and the room names are bold, the counts centred.
    TOOTable *table = writer->OpenOffice()->Tables()->GetTable(0);
    // GetCell takes the column first, then the row, both from 0: (1, 0) is the service's heading
    // and (0, 1) is the name of room 101.
    EXPECT_EQ(table->GetCell(1, 0)->Font()->Weight(), 150);
    EXPECT_EQ(table->GetCell(0, 1)->Font()->Weight(), 150);
    EXPECT_EQ(table->GetCell(1, 1)->Font()->Weight(), 100);
    EXPECT_EQ(table->GetCell(1, 2)->Para()->HoriAlignment(), ophCenter);
}

TEST_F(MatrixPrintoutsFixture, ResourceOrdersAtNoonPrintDatesOnly)
{
    const TID sauna = db.In(db.resources, [&] { db.resources->NameField()->SetValue(QStringLiteral("Сауна")); });
    // Date and time are stored in separate fields, so each moment is split in two before it is
    // saved.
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
    // Both ends fall on noon (0.5 of a day), so the row must show bare dates. The next order runs
    // from 14:00 to 16:00 and must keep its times.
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
    // This order was stored second and starts two hours later than the other, yet it is printed
    // first; it is also the one that ends sooner, on the 10th against the 11th.
    EXPECT_EQ(rows[1], QStringLiteral("Сауна|10.03.2026 14:00|10.03.2026 16:00||вечер"));
    EXPECT_EQ(rows[2], QStringLiteral("Сауна|10.03.2026|11.03.2026||сутки"));
}

} // namespace

// ------------------------------------------------------------ day summary, 1-KSR, cards, orders list

#include "TestPaths.h"

#include "documents/office/unOpenOfficeSheets.h"
#include "documents/unExcelWriter.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "matrix/printouts/unClientCardsPrint.h"
#include "matrix/printouts/unMatrixDayPrint.h"
#include "matrix/printouts/unRosstat1KSR.h"

#include <QFileInfo>

namespace
{

// Adds a Calc workbook to the fixture. Workbook() must be called before Cell(), which reads
// through the writer kept here.
struct MatrixPrintoutsSheets : MatrixPrintoutsFixture
{
    std::unique_ptr<TExcelWriter> excel;

    // The fixture keeps ownership. The returned reference is valid until the next call, which
    // replaces the writer, or until the test ends.
    TExcelWriter &Workbook(const QString &AFile)
    {
        excel = std::make_unique<TExcelWriter>(ewmLibreOpenOfficeCalc, AFile);
        excel->SetShowAtFinish(false);
        return *excel;
    }
    // ASheet counts from 0, while ARow and the column letters follow the spreadsheet's own
    // numbering from 1, hence the two subtractions: "A", 6 reads item 0 of row 5. A position
    // outside the sheet's text yields an empty string instead of a crash, so an empty result does
    // not tell a blank cell from an absent one. The sheet is read anew on each call.
    QString Cell(int ASheet, const char *ACol, int ARow)
    {
        const QList<QStringList> texts = SheetTexts(excel->OpenOffice(), ASheet);
        return texts.value(ARow - 1).value(TExcelWriter::ColIndex(QString::fromLatin1(ACol)) - 1);
    }
    TID Foreigner(const QString &AName, const QString &ACountry)
    {
        return db.In(db.clients, [&] {
            db.clients->NameField()->SetValue(AName);
            db.clients->IsForeign()->SetValue(true);
            db.clients->YAddr()->Country()->SetValue(ACountry);
        });
    }
};

TEST_F(MatrixPrintoutsSheets, FormOneKSRIsWrittenIntoTheShippedWorkbook)
{
    const QString shipped = BuiltFile("../../bin/") + QStringLiteral("Rosstat1KSR.xls");
    ASSERT_TRUE(QFileInfo::exists(shipped));
    const TID room = db.AddRoom({QStringLiteral("101")});
    const TID local = db.In(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("Петров"));
        db.clients->Birthday()->SetValue(EncodeDate(1990, 5, 5));
    });
    TIDs foreigners;
    // Makes 25 countries, from "Страна А" to "Страна Ш", one guest each. That is five more than
    // the form is expected to list.
    for (int i = 0; i < 25; ++i)
        foreigners << Foreigner(QStringLiteral("Guest %1").arg(i), QStringLiteral("Страна %1").arg(QChar(u'А' + i)));
    foreigners << Foreigner(QStringLiteral("Guest x"), QStringLiteral("страна а"));
    const TDateTime october = EncodeDate(2026, 10, 1);
    // The stay crosses the end of the month: of its three nights, those starting on 30 and 31
    // October belong to the period and the one starting on 1 November does not.
    db.AddOrder({{room}, EncodeDate(2026, 10, 30), EncodeDate(2026, 11, 2), osLiving, {local}});
    // From 5 to 10 October is five nights, so the 26 foreigners make 26 × 5 = 130.
    db.AddOrder({{room}, october + 4, october + 9, osDeparted, foreigners});
    TExcelWriter &writer = Workbook(shipped);
    // The checks below read sheets 2 and 3 counted from 0, so the workbook needs all four.
    ASSERT_EQ(writer.SheetCount(), 4);
    DoPrintRosstat1KSR(&writer, {october, EncodeDate(2026, 10, 31)});
    EXPECT_EQ(writer.ActiveSheetIndex(), 0);
    // Nights: 2 of the Russian guest, 26 foreigners for 5 nights.
    EXPECT_EQ(Cell(2, "BW", 17), QStringLiteral("132"));
    EXPECT_EQ(Cell(2, "BW", 18), QStringLiteral("2"));
    EXPECT_EQ(Cell(2, "DL", 18), QStringLiteral("2"));
    EXPECT_EQ(Cell(2, "CR", 18), QStringLiteral("0"));
    EXPECT_EQ(Cell(2, "BW", 20), QStringLiteral("130"));
    EXPECT_EQ(Cell(2, "DL", 20), QStringLiteral("0"));
    // Guests, not nights: 26 foreigners and one Russian.
    EXPECT_EQ(Cell(2, "BW", 21), QStringLiteral("27"));
    EXPECT_EQ(Cell(2, "DL", 21), QStringLiteral("1"));
    EXPECT_EQ(Cell(2, "BW", 22), QStringLiteral("1"));
    EXPECT_EQ(Cell(2, "BW", 24), QStringLiteral("26"));
    // Countries: "Страна А" counted twice whatever its case, twenty written.
    EXPECT_EQ(Cell(3, "A", 6), QStringLiteral("Страна А"));
    EXPECT_EQ(Cell(3, "AR", 6), QStringLiteral("2"));
    // The countries fill rows 6 to 15 in two blocks of ten: А to Й from column A, then К to У from
    // column BU. Row 16 must stay empty, as Ф to Ш no longer fit.
    EXPECT_EQ(Cell(3, "A", 15), QStringLiteral("Страна Й"));
    EXPECT_EQ(Cell(3, "BU", 6), QStringLiteral("Страна К"));
    EXPECT_EQ(Cell(3, "DL", 6), QStringLiteral("1"));
    EXPECT_EQ(Cell(3, "BU", 15), QStringLiteral("Страна У"));
    EXPECT_EQ(Cell(3, "BU", 16), QString());
    // Stays: the Russian one of 1-4 nights, the foreigners of 5-7.
    EXPECT_EQ(Cell(3, "AW", 35), QStringLiteral("1"));
    EXPECT_EQ(Cell(3, "BJ", 35), QStringLiteral("0"));
    EXPECT_EQ(Cell(3, "BJ", 36), QStringLiteral("26"));
    EXPECT_EQ(Cell(3, "EB", 36), QStringLiteral("0"));
}

TEST_F(MatrixPrintoutsSheets, TheDaySummaryFillsASpreadsheetWithTheCategoryTable)
{
    const TID room = db.AddRoom({QStringLiteral("101"), {}, {}, 2, {}, QStringLiteral("1")});
    db.AddRoom({QStringLiteral("102"), {}, {}, 2, {}, QStringLiteral("1")});
    const TID guest = db.AddClient(QStringLiteral("Иванов"));
    db.AddOrder({{room}, ChessToday - 1, ChessToday + 1, osLiving, {guest}});
    // The template holds one row of macros each for the day's totals, the floor and the clients,
    // then a marker for the category table.
    const QString file = WriteFlatSheets(
        dir.path() + QStringLiteral("/day.fods"),
        {{{QStringLiteral("{DATE}"), QStringLiteral("{ITEMSFREECOUNT}"), QStringLiteral("{ITEMSOCCUPYPERCENT}")},
          {QStringLiteral("{FLOOR.NAME}"), QStringLiteral("{FLOOR.ITEMS.OCCUPYCOUNT}")},
          {QStringLiteral("{COPALL.CLIENTNAME}"), QStringLiteral("{COPALL.STATE}")},
          {QStringLiteral("{ITEMTYPESHORZREPORT}")}}});
    TExcelWriter &writer = Workbook(file);
    FillMatrixMacros(writer.Macros(), ChessToday);
    writer.ReplaceMacros(false);
    // The marker has to survive the replacement above, because its cell gives the position where
    // the table is written.
    ASSERT_TRUE(writer.GoToMacro(QStringLiteral("ITEMTYPESHORZREPORT")));
    // The category figures are given by hand and do not come from the rooms stored above, so the
    // totals can be checked alone: 2 + 1 = 3 rooms, 1 + 1 = 2 occupied, 1500 + 4000 = 5500.
    WriteItemsTypesHorzReport(&writer, writer.ActiveCol(), writer.ActiveRow(),
                              {{QStringLiteral("Стандарт"), 2, 1, TMoney::FromInt(1500)},
                               {QStringLiteral("Люкс"), 1, 1, TMoney::FromInt(4000)}});
    const QList<QStringList> texts = SheetTexts(writer.OpenOffice(), 0);
    ASSERT_GE(texts.size(), 5);
    EXPECT_EQ(texts[0].mid(0, 3), (QStringList{"10.03.2026", "1", "50"}));
    EXPECT_EQ(texts[1].mid(0, 2), (QStringList{"1", "1"}));
    EXPECT_EQ(texts[2].mid(0, 2), (QStringList{"Иванов", "Проживание"}));
    // The marker's own row ends up blank; the table's heading stands one row below it.
    EXPECT_EQ(texts[3].mid(0, 2), (QStringList{"", ""}));
    EXPECT_EQ(texts[4].mid(0, 4), (QStringList{"", "Стандарт", "Люкс", "Итого"}));
    EXPECT_EQ(texts[5].mid(0, 4), (QStringList{"Всего", "2", "1", "3"}));
    EXPECT_EQ(texts[6].mid(0, 4), (QStringList{"Занято", "1", "1", "2"}));
    EXPECT_EQ(texts[7].value(0), QStringLiteral("Начислено"));
    EXPECT_EQ(texts[7].value(3), QStringLiteral("5500"));
}

TEST_F(MatrixPrintoutsFixture, OrdersListHeadingTableAndBoldRooms)
{
    const TID r2 = db.AddRoom({QStringLiteral("2")});
    const TID guest = db.AddClient(QStringLiteral("Иванов"));
    // The final 2 is the number of places. It is printed as given, although only one guest is
    // named.
    db.AddOrder({{r2}, ChessToday, ChessToday + 2, osLiving, {guest}, 0, 0, {}, 2});
    const TDatePeriod day{ChessToday, ChessToday};
    auto writer = Make();
    // The same column set goes to the collecting and the writing call, so that cells and headings
    // match.
    WriteMatrixOrders(writer.get(), day, MatrixOrdersRows(day, MatrixOrdersAllColumns), MatrixOrdersAllColumns);
    // A period that starts and ends on the same day is headed by one date, while the order's own
    // row keeps its full span to 12.03.
    EXPECT_TRUE(WriterBodyText(*writer).startsWith(QStringLiteral("Сводка на 10.03.2026")));
    EXPECT_EQ(TextTableRows(writer->OpenOffice(), 0),
              (QStringList{"Апартаменты|Период|Число мест|Клиенты", "2|10.03.2026 – 12.03.2026|2|Иванов"}));
    TOOTable *table = writer->OpenOffice()->Tables()->GetTable(0);
    EXPECT_EQ(table->GetCell(0, 1)->Font()->Weight(), 150);
    EXPECT_EQ(table->GetCell(1, 1)->Font()->Weight(), 100);
}

TEST_F(MatrixPrintoutsFixture, ClientCardsFillTheTemplateOncePerGuest)
{
    const TID r101 = db.AddRoom({QStringLiteral("101")});
    const TID r102 = db.AddRoom({QStringLiteral("102")});
    const TID guest = db.AddClient(QStringLiteral("Петров"));
    db.AddOrder({{r101}, ChessToday, ChessToday + 1, osLiving, {guest}});
    // Петров also has a reservation in 102 within the period. He must still get one card, with
    // room 101 from the order he is living in.
    db.AddOrder({{r102}, ChessToday + 1, ChessToday + 2, osReserved, {guest}});
    db.AddOrder({{r102}, ChessToday, ChessToday + 1, osLiving, {db.AddClient(QStringLiteral("Андреев"))}});
    auto *source = Open<TOOWriter>(WriteFlatText(dir.path() + QStringLiteral("/card.fodt"),
                                                 QStringLiteral("<text:p>Гость: {NAME}; номер {ROOM}.</text:p>")));
    const QString card = dir.path() + QStringLiteral("/card.odt");
    // The cards are filled from this saved file, passed by its path, so it must exist before the
    // writer is called.
    source->SaveDocument(card, QString());
    const TDatePeriod period{ChessToday, ChessToday + 1};
    const QList<TClientInOrders> guests = ClientOrderCardGuests(period);
    ASSERT_EQ(guests.size(), 2);
    auto writer = Make();
    WriteClientOrderCards(writer.get(), card, period, guests);
    const QString text = WriterBodyText(*writer);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Клиенты с 10.03.2026 по 11.03.2026"))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Гость: Петров; номер 101.")), 1) << text.toStdString();
    // Nothing may follow the last card, which is that of Петров. Андреев comes before him although
    // his order was stored last and his room number is higher.
    EXPECT_TRUE(text.trimmed().endsWith(QStringLiteral("номер 101."))) << text.toStdString();
    EXPECT_LT(text.indexOf(QStringLiteral("Гость: Андреев; номер 102.")), text.indexOf(QStringLiteral("Петров")));
}

} // namespace
