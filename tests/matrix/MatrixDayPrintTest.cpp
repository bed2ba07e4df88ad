// The chessboard's printouts without an office suite: the day summary's
// macros (occupancy, client lists, persons by place, floors), the counts of
// form 1-KSR, and the rows of the client cards and of the orders list.
#include "ChessboardFixture.h"

#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "matrix/printouts/unClientCardsPrint.h"
#include "matrix/printouts/unMatrixDayPrint.h"
#include "matrix/printouts/unRosstat1KSR.h"

#include <gtest/gtest.h>

namespace
{

// Each test gets a fresh database and an empty macro set. It adds rooms, persons and orders, lets
// FillMatrixMacros compute the macros for one date, and reads them back by name through the
// helpers below. The tests of the 1-KSR counts, the cards and the orders list use only the
// database and call their functions directly.
struct MatrixDayPrintFixture : ::testing::Test
{
    ChessboardDataBase db;
    TMacros macros{mtGeneral, mfmAll};

    // Only the name has to be given. A zero birthday and an empty country mean unknown, and
    // AddPerson then leaves the field unwritten.
    struct Person {
        QString Name;
        bool Foreign = false;
        bool Company = false;
        TDateTime Birthday = 0;
        QString Country = {};
    };
    // The fields are set inside the function passed to db.In, which answers the ID of the record.
    // The country goes to YAddr; a test that needs it in LAddr has to write the record itself.
    TID AddPerson(const Person &APerson)
    {
        return db.In(db.clients, [&] {
            db.clients->NameField()->SetValue(APerson.Name);
            db.clients->IsForeign()->SetValue(APerson.Foreign);
            db.clients->IsCompany()->SetValue(APerson.Company);
            if (APerson.Birthday != 0)
                db.clients->Birthday()->SetValue(APerson.Birthday);
            if (!APerson.Country.isEmpty())
                db.clients->YAddr()->Country()->SetValue(APerson.Country);
        });
    }
    QString Value(const char *AName)
    {
        TMacro *macro = macros.Find(QString::fromLatin1(AName));
        return macro ? macro->Value() : QStringLiteral("<none>");
    }
    // Answers null both when the macro is missing and when its object is not of class T, so a test
    // should check the result before using it if either may happen.
    template <class T = TMacroRows> T *Rows(const char *AName)
    {
        TMacro *macro = macros.Find(QString::fromLatin1(AName));
        return macro ? dynamic_cast<T *>(macro->ValueObject()) : nullptr;
    }
    // The rows of a block, the fields of each joined by "|".
    QStringList Read(const char *AName, const QStringList &AFields)
    {
        QStringList result;
        TMacroRows *rows = Rows(AName);
        if (!rows)
            return {QStringLiteral("<none>")};
        // First and Next move the position kept in the rows object itself, so the lock is held for
        // the whole walk.
        TMacroRowsReadLock lock(rows);
        for (rows->First(); !rows->Eof(); rows->Next()) {
            QStringList values;
            for (const QString &field : AFields)
                values << rows->GetValue(field);
            result << values.join(QLatin1Char('|'));
        }
        return result;
    }
    QStringList Names(const char *AName) { return Read(AName, {QStringLiteral("CLIENTNAME")}); }
};

// The day the summaries are made for, 10.03.2026 as the DATE macro shows; the orders are placed
// relative to it.
constexpr TDateTime D = ChessToday;

TEST_F(MatrixDayPrintFixture, ADateWithoutRoomsIsNeitherFreeNorDivided)
{
    // With no rooms the share of free ones would be 0 / 0. It is given as 0, and the occupied
    // share is the rest up to 100.
    FillMatrixMacros(&macros, D);
    EXPECT_EQ(Value("ITEMSLEAFCOUNT"), QStringLiteral("0"));
    EXPECT_EQ(Value("ITEMSFREEPERCENT"), QStringLiteral("0"));
    EXPECT_EQ(Value("ITEMSOCCUPYPERCENT"), QStringLiteral("100"));
    EXPECT_EQ(Value("DATE"), QStringLiteral("10.03.2026"));
    EXPECT_EQ(Read("FLOOR", {QStringLiteral("NAME")}), QStringList());
}

TEST_F(MatrixDayPrintFixture, PlainValuesLeaveTheRowsOut)
{
    db.AddRoom({QStringLiteral("101")});
    // A macro set of its own is needed, because the fixture's is created with mfmAll. The counts
    // must still be there, while the blocks of rows must not even be found.
    TMacros plain(mtGeneral, mfmPlainValues);
    FillMatrixMacros(&plain, D);
    EXPECT_EQ(plain.Find(QStringLiteral("ITEMSLEAFCOUNT"))->Value(), QStringLiteral("1"));
    EXPECT_EQ(plain.Find(QStringLiteral("COPALL")), nullptr);
    EXPECT_EQ(plain.Find(QStringLiteral("CLIENTSALLP")), nullptr);
}

TEST_F(MatrixDayPrintFixture, AMoveIsAChangeOnBothRoomsAndNeitherAnArrivalNorADeparture)
{
    const TID r1 = db.AddRoom({QStringLiteral("101")});
    const TID r2 = db.AddRoom({QStringLiteral("102")});
    const TID guest = AddPerson({QStringLiteral("Иванов")});
    // The stay in 101 ends on the day the stay in 102 begins, and the last value of the second
    // order ties it to the first.
    const TID first = db.AddOrder({{r1}, D - 2, D, osLiving, {guest}});
    db.AddOrder({{r2}, D, D + 2, osLiving, {guest}, 0, 0, {}, 1, first});
    FillMatrixMacros(&macros, D);
    EXPECT_EQ(Read("COPA", {QStringLiteral("CLIENTNAME"), QStringLiteral("STATE")}),
              (QStringList{"Иванов|Переезд", "Иванов|Переезд"}));
    // The guest has a row for the room left and one for the room entered, both with the state of a
    // move, yet the list of all clients names him once.
    EXPECT_EQ(Rows<TPersonOnPlaceMacroRows>("COPA")->Items(), (TIDs{r1, r2}));
    EXPECT_EQ(Names("CLIENTSINP"), QStringList());
    EXPECT_EQ(Names("CLIENTSOUTP"), QStringList());
    EXPECT_EQ(Names("CLIENTSALLP"), QStringList{"Иванов"});
}

TEST_F(MatrixDayPrintFixture, PersonsAreSpreadOverTheRoomsOfAnOrder)
{
    const TID r1 = db.AddRoom({QStringLiteral("101")});
    const TID r2 = db.AddRoom({QStringLiteral("102")});
    const TID r3 = db.AddRoom({QStringLiteral("103")});
    const TID r4 = db.AddRoom({QStringLiteral("104")});
    const TID r5 = db.AddRoom({QStringLiteral("105")});
    const TID a = AddPerson({QStringLiteral("А")});
    const TID b = AddPerson({QStringLiteral("Б")});
    const TID c = AddPerson({QStringLiteral("В")});
    const TID d = AddPerson({QStringLiteral("Г")});
    // Three persons in two rooms: one goes to each room in turn and the last room takes those left
    // over, so 101 gets А and 102 gets Б and В.
    db.AddOrder({{r1, r2}, D - 1, D + 1, osLiving, {a, b, c}});
    // One person in three rooms is repeated in each of them, so that no room of the order is
    // without a name.
    db.AddOrder({{r3, r4, r5}, D - 1, D + 1, osLiving, {d}});
    FillMatrixMacros(&macros, D);
    auto *living = Rows<TPersonOnPlaceMacroRows>("COPL");
    ASSERT_NE(living, nullptr);
    // Items and Clients run in parallel: the person at an index is in the room at the same index,
    // which is why 102 appears twice.
    EXPECT_EQ(living->Items(), (TIDs{r1, r2, r2, r3, r4, r5}));
    EXPECT_EQ(living->Clients(), (TIDs{a, b, c, d, d, d}));
    EXPECT_EQ(Read("COPL", {QStringLiteral("STATE")}).first(), QStringLiteral("Проживание"));
}

TEST_F(MatrixDayPrintFixture, EveryRoomIsInTheFullListAndTheOccupancyCountsLeaves)
{
    // The flat is the parent of two beds, so it is not a leaf itself: the counts take the beds,
    // while the full list shows the flat as well.
    const TID flat = db.AddRoom({QStringLiteral("Кв. 1")});
    const TID bed1 = db.AddRoom({QStringLiteral("Место 1"), {}, {}, 1, flat});
    db.AddRoom({QStringLiteral("Место 2"), {}, {}, 1, flat});
    const TID r2 = db.AddRoom({QStringLiteral("102")});
    const TID r3 = db.AddRoom({QStringLiteral("103")});
    const TID leaving = AddPerson({QStringLiteral("Уезжает")});
    const TID arriving = AddPerson({QStringLiteral("Приезжает")});
    // An order without persons still takes its bed.
    db.AddOrder({{bed1}, D - 1, D + 1, osLiving, {}});
    // Two orders meet in 102 on the day, one ending and one beginning. The room is counted as
    // taken once, but both guests are listed.
    db.AddOrder({{r2}, D - 3, D, osLiving, {leaving}});
    db.AddOrder({{r2}, D, D + 3, osReserved, {arriving}});
    db.AddOrder({{r3}, D - 1, D + 1, osRepair, {}});
    FillMatrixMacros(&macros, D);
    // Leaves: two beds, 102, 103; a bed and 102 are taken, repair is not an order here.
    EXPECT_EQ(Value("ITEMSLEAFCOUNT"), QStringLiteral("4"));
    EXPECT_EQ(Value("ITEMSOCCUPYCOUNT"), QStringLiteral("2"));
    EXPECT_EQ(Value("ITEMSFREECOUNT"), QStringLiteral("2"));
    EXPECT_EQ(Value("ITEMSFREEPERCENT"), QStringLiteral("50"));
    EXPECT_EQ(Names("CLIENTSINP"), QStringList{"Приезжает"});
    EXPECT_EQ(Names("CLIENTSOUTP"), QStringList{"Уезжает"});
    EXPECT_EQ(Names("COPIO"), (QStringList{"Уезжает", "Приезжает"}));
    auto *all = Rows<TPersonOnPlaceMacroRows>("COPALL");
    // The other three of the six rows are the order of the first bed, which has no persons, and
    // the departure and the arrival in 102.
    ASSERT_NE(all, nullptr);
    // The flat itself and the free bed and 103 get an empty row each.
    EXPECT_EQ(all->Count(), 6);
    EXPECT_TRUE(all->Items().contains(r3));
}

TEST_F(MatrixDayPrintFixture, ClientListsHoldEachPersonOnceAndNoCompany)
{
    const TID r1 = db.AddRoom({QStringLiteral("101")});
    const TID r2 = db.AddRoom({QStringLiteral("102")});
    const TID guest = AddPerson({QStringLiteral("Смит"), true});
    const TID local = AddPerson({QStringLiteral("Петров")});
    const TID firm = AddPerson({QStringLiteral("ООО Ромашка"), false, true});
    // The foreign guest and the company are both in two overlapping orders, so the lists have to
    // drop a repeated person as well as the company.
    const TID first = db.AddOrder({{r1}, D - 1, D + 1, osLiving, {guest, firm}});
    db.AddOrder({{r2}, D, D + 2, osLiving, {local, guest, firm}});
    FillMatrixMacros(&macros, D);
    EXPECT_EQ(Names("CLIENTSALLP"), (QStringList{"Смит", "Петров"}));
    // A person met in several orders keeps the first of them at the head.
    EXPECT_EQ(Rows<TClientOrdersMacroRows>("CLIENTSALLP")->Orders().first(), first);
    EXPECT_EQ(Names("CLIENTSALLF"), QStringList{"Смит"});
    // Only the second order begins on the day, so the names come in its order. The guest counts as
    // arriving although his first stay still runs.
    EXPECT_EQ(Names("CLIENTSINP"), (QStringList{"Петров", "Смит"}));
    EXPECT_EQ(Names("CLIENTSINF"), QStringList{"Смит"});
    // The older name gives the same list as CLIENTSINP and is only marked as deprecated.
    EXPECT_EQ(Names("CLIENTSIN"), (QStringList{"Петров", "Смит"}));
    EXPECT_TRUE(macros.Find(QStringLiteral("CLIENTSIN"))->Options().testFlag(moDeprecated));
}

TEST_F(MatrixDayPrintFixture, FloorsCountRoomsHowEverManyOrdersOverlap)
{
    const TID r1 = db.AddRoom({QStringLiteral("101"), {}, {}, 2, {}, QStringLiteral("1")});
    db.AddRoom({QStringLiteral("102"), {}, {}, 2, {}, QStringLiteral("1")});
    // Floor 10 is added before floor 2, so the expected rows 1, 2, 10 follow neither the order of
    // adding nor that of text, which would put 10 before 2.
    const TID r10 = db.AddRoom({QStringLiteral("1001"), {}, {}, 2, {}, QStringLiteral("10")});
    db.AddRoom({QStringLiteral("201"), {}, {}, 2, {}, QStringLiteral("2")});
    db.AddOrder({{r1}, D - 1, D + 1});
    db.AddOrder({{r1}, D, D + 2});
    db.AddOrder({{r10}, D - 2, D + 1});
    db.AddOrder({{r10}, D - 1, D + 1, osRepair});
    db.AddOrder({{r10}, D - 1, D + 1, osCancelled});
    FillMatrixMacros(&macros, D);
    const QStringList fields{"NAME", "ITEMS.LEAFCOUNT", "ITEMS.OCCUPYCOUNT", "ITEMS.FREECOUNT",
                             "ITEMS.FREEPERCENT", "ITEMS.OCCUPYPERCENT"};
    // Floor 1 has two rooms, and the two orders of 101 make one of them taken: 1 free, 50 and 50
    // percent. Counting orders instead would leave no free room there.
    EXPECT_EQ(Read("FLOOR", fields), (QStringList{"1|2|1|1|50|50", "2|1|0|1|100|0", "10|1|1|0|0|100"}));
    auto *floors = Rows<TFloorMacroRows>("FLOOR");
    ASSERT_NE(floors, nullptr);
    // The orders stay listed once per room for the prices.
    EXPECT_EQ(floors->FloorOrders()[0].size(), 2);
    // Index 2 is floor 10, as FloorOrders runs parallel to the rows. Two of the three orders of
    // its room are listed, though the room is counted once.
    EXPECT_EQ(floors->FloorOrders()[2].size(), 2);
}

TEST(MatrixTemplateKind, SpreadsheetsByExtensionInAnyCase)
{
    // The bare name "xls" has no dot and so no extension, and a spreadsheet in the ods format does
    // not count as one here.
    for (const auto &[file, spreadsheet] : std::initializer_list<std::pair<const char *, bool>>{
             {"Сводка.XLSX", true}, {"matrix.xls", true}, {"Matrix.doc", false},
             {"Matrix.ods", false}, {"xls", false}})
        EXPECT_EQ(MatrixTemplateIsSpreadsheet(QString::fromUtf8(file)), spreadsheet) << file;
}

// ------------------------------------------------------------ 1-KSR

TEST_F(MatrixDayPrintFixture, RosstatCountsNightsWithinThePeriod)
{
    const TID r1 = db.AddRoom({QStringLiteral("101")});
    const TID young = AddPerson({QStringLiteral("Юный"), false, false, EncodeDate(2015, 1, 1)});
    const TID nobody = AddPerson({QStringLiteral("Без даты")});
    const TID old = AddPerson({QStringLiteral("Old"), true, false, EncodeDate(1950, 1, 1), QStringLiteral("Germany")});
    const TID firm = AddPerson({QStringLiteral("ООО"), false, true});
    // Only the nights of 30 and 31 October fall within the period, so the young guest adds 2 days,
    // and the company is not a person.
    db.AddOrder({{r1}, EncodeDate(2026, 10, 30), EncodeDate(2026, 11, 2), osLiving, {young, firm}});
    // The same person given twice in one order counts once, with 2 nights. Together with the order
    // above this makes the 2 persons and 4 days expected for index 0.
    db.AddOrder({{r1}, EncodeDate(2026, 10, 1), EncodeDate(2026, 10, 3), osDeparted, {nobody, nobody}});
    // A stay without a night is left out, and so are the reserved and the cancelled order below.
    db.AddOrder({{r1}, EncodeDate(2026, 10, 10), EncodeDate(2026, 10, 10), osLiving, {nobody}});
    db.AddOrder({{r1}, EncodeDate(2026, 10, 12), EncodeDate(2026, 10, 20), osReserved, {nobody}});
    db.AddOrder({{r1}, EncodeDate(2026, 10, 12), EncodeDate(2026, 10, 20), osCancelled, {nobody}});
    // Of the 40 nights of this stay the 10 from 1 to 10 October count. With the single night of
    // the next order that makes 11 days for index 1, the foreign guests.
    db.AddOrder({{r1}, EncodeDate(2026, 9, 1), EncodeDate(2026, 10, 11), osLiving, {old}});
    db.AddOrder({{r1}, EncodeDate(2026, 10, 20), EncodeDate(2026, 10, 21), osLiving, {old}});
    const TRosstat1KSRCounts counts = CountRosstat1KSR({EncodeDate(2026, 10, 1), EncodeDate(2026, 10, 31)});
    EXPECT_EQ(counts.Persons[0], 2);
    EXPECT_EQ(counts.Days[0], 4);
    EXPECT_EQ(counts.PersonsByAge[0][0], 1);
    EXPECT_EQ(counts.DaysByAge[0][0], 2);
    // The guest without a birthday is in the total but in no age group, so the groups may add up
    // to less than Persons.
    EXPECT_EQ(counts.PersonsByAge[0][1] + counts.PersonsByAge[0][2], 0);
    // A guest in two orders counts twice.
    EXPECT_EQ(counts.Persons[1], 2);
    EXPECT_EQ(counts.Days[1], 11);
    EXPECT_EQ(counts.PersonsByAge[1][2], 2);
    // The class follows the 10 nights within the period; the whole stay of 40 nights would fall
    // into a higher one.
    EXPECT_EQ(counts.Stays[1][Rosstat1KSRStayClass(10)], 1);
    EXPECT_EQ(counts.Stays[1][1], 1);
    EXPECT_EQ(counts.Stays[0][1], 2);
    ASSERT_EQ(counts.Countries.size(), 1);
    EXPECT_EQ(counts.Countries[0], (std::pair<QString, qint64>{"Germany", 2}));
}

TEST_F(MatrixDayPrintFixture, RosstatCountriesIgnoreLetterCaseAndFallBackToTheActualAddress)
{
    const TID r1 = db.AddRoom({QStringLiteral("101")});
    const TID a = AddPerson({QStringLiteral("A"), true, false, 0, QStringLiteral("Франция")});
    const TID b = AddPerson({QStringLiteral("B"), true, false, 0, QStringLiteral("ФРАНЦИЯ")});
    // This record has its country only in LAddr, which AddPerson never fills, so it can be counted
    // only through the fallback.
    const TID c = db.In(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("C"));
        db.clients->IsForeign()->SetValue(true);
        db.clients->LAddr()->Country()->SetValue(QStringLiteral("Австрия"));
    });
    const TID none = AddPerson({QStringLiteral("D"), true});
    db.AddOrder({{r1}, D - 5, D - 1, osDeparted, {a, b, c, none}});
    const TRosstat1KSRCounts counts = CountRosstat1KSR({D - 10, D});
    EXPECT_EQ(counts.Persons[1], 4);
    // The two spellings are added up under the first one met, the names are sorted, and the guest
    // without a country is missing here although Persons counts four.
    EXPECT_EQ(counts.Countries, (QList<std::pair<QString, qint64>>{{"Австрия", 1}, {"Франция", 2}}));
}

TEST(RosstatStayClass, Bounds)
{
    // Every class is checked at both sides of its bounds: 4 nights are still class 1 and 5 are
    // class 2, up to 182 and 183 for the last step.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {7, 2}, {8, 3}, {14, 3}, {15, 4},
                                         {28, 4}, {29, 5}, {90, 5}, {91, 6}, {182, 6}, {183, 7}};
    for (const auto &[days, stayClass] : cases)
        EXPECT_EQ(Rosstat1KSRStayClass(days), stayClass) << days;
}

// ------------------------------------------------------------ cards and orders list

TEST_F(MatrixDayPrintFixture, AGuestArrivingTwiceGetsOneCardFromTheFirstOrder)
{
    const TID r1 = db.AddRoom({QStringLiteral("101")});
    const TID b = AddPerson({QStringLiteral("Борисов")});
    const TID a = AddPerson({QStringLiteral("Андреев")});
    const TID firm = AddPerson({QStringLiteral("ООО"), false, true});
    const TID first = db.AddOrder({{r1}, D, D + 1, osReserved, {b, firm}});
    const TID second = db.AddOrder({{r1}, D + 1, D + 2, osReserved, {b, a}});
    // Neither the repair nor the stay begun before the period may add an order to Андреев's card,
    // whose list below holds the second order alone.
    db.AddOrder({{r1}, D, D + 2, osRepair, {a}});
    db.AddOrder({{r1}, D - 1, D + 2, osLiving, {a}});
    const QList<TClientInOrders> guests = ClientOrderCardGuests({D, D + 1});
    ASSERT_EQ(guests.size(), 2);
    // The guests are sorted by name: Андреев comes first although Борисов was added earlier and is
    // in the earlier order.
    EXPECT_EQ(guests[0].Name, QStringLiteral("Андреев"));
    EXPECT_EQ(guests[0].Orders, TIDs{second});
    EXPECT_EQ(guests[1].Client, b);
    EXPECT_EQ(guests[1].Orders, (TIDs{first, second}));
}

TEST_F(MatrixDayPrintFixture, OrdersListRowsAndTheirTexts)
{
    const TID r2 = db.AddRoom({QStringLiteral("2")});
    const TID r10 = db.AddRoom({QStringLiteral("10")});
    const TID guest = db.In(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("Иванов"));
        db.clients->LAddr()->Country()->SetValue(QStringLiteral("Россия"));
        db.clients->LAddr()->Address()->SetValue(QStringLiteral("ул. Ленина, 1"));
        db.clients->Email()->SetValue(QStringLiteral("i@example.ru"));
    });
    db.AddOrder({{r10}, D, D + 1, osLiving, {guest}});
    // The second client ID has no record, to show that the row keeps a line for it instead of
    // dropping it.
    db.AddOrder({{r2}, D - 3, D, osDeparted, {guest, QStringLiteral("lost")}});
    db.AddOrder({{r2}, D, D + 2, osReserved, {}});
    // This order and the next two must give no row: one is cancelled, one has no room, and one
    // begins two days after the period.
    db.AddOrder({{r2}, D, D + 2, osCancelled, {}});
    db.AddOrder({{}, D, D + 2, osReserved, {}});
    db.AddOrder({{r2}, D + 2, D + 4, osReserved, {}});
    const int all = MatrixOrdersAllColumns;
    const QList<MatrixOrders::TPrintRow> rows = MatrixOrdersRows({D, D}, all);
    ASSERT_EQ(rows.size(), 3);
    // Room 2 comes before room 10, so the names are compared as numbers and not as text. Within a
    // room the later start comes first.
    EXPECT_EQ(rows[0].RoomName, QStringLiteral("2"));
    EXPECT_GT(rows[0].Period.Start, rows[1].Period.Start);
    EXPECT_EQ(rows[2].RoomName, QStringLiteral("10"));
    EXPECT_EQ(rows[1].Clients, QStringLiteral("Иванов, Россия, ул. Ленина, 1, i@example.ru\r\n(запись не найдена)"));
    // Only the address: every line begins with ", ".
    EXPECT_EQ(MatrixOrdersClientsText({guest}, MatrixOrdersColumnBit(mocAddress)),
              QStringLiteral(", Россия, ул. Ленина, 1"));
    // Only the end date: the period stays empty; the header is always there.
    const QList<QStringList> table = MatrixOrdersTable(rows, MatrixOrdersColumnBit(mocDateTo));
    EXPECT_EQ(table[0], (QStringList{"Апартаменты", "Период", "Число мест", "Клиенты"}));
    EXPECT_EQ(table[1], (QStringList{"2", "", "", ""}));
    // Row 0 of the table is the header, so index 3 is the third order, that of room 10.
    EXPECT_EQ(MatrixOrdersTable(rows, all)[3][1], QStringLiteral("10.03.2026 – 11.03.2026"));
}

TEST(MatrixPrintPeriod, OneDayOrTwoDates)
{
    // A period that begins and ends on the same day is written as one date.
    EXPECT_EQ(MatrixPrintPeriodText({D, D}), QStringLiteral("на 10.03.2026"));
    EXPECT_EQ(MatrixPrintPeriodText({D, D + 1}), QStringLiteral("с 10.03.2026 по 11.03.2026"));
}

} // namespace
