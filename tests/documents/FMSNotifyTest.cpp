// The migration-service notices filled into small workbooks holding only the
// marker cells of each edition, in a real LibreOffice, and read back through
// the layer: the edition chosen, boxes cut to the form, dates in three
// groups, the stay-until date of an order, the split documents, the issuer
// over three lines, the employment forms' narrow boxes and a cancel.
#include "../orders/BusinessFixture.h"
#include "OfficeTestSuite.h"
#include "TestPaths.h"

#include "documents/office/unOpenOffice.h"
#include "documents/office/unOpenOfficeSheets.h"
#include "documents/unExcelWriter.h"
#include "documents/unFMSNotify.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"

#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

namespace
{

// A sheet holding only the given cells ("DP5" → "ФОРМА").
QList<QStringList> FmsSheet(const QMap<QString, QString> &ACells)
{
    // Each key is cut into its letters and its digits: "DP5" gives column 120 and row 5, so the
    // sheet grows to five rows and the fifth row to 120 cells, with the text in the last of them.
    QList<QStringList> rows;
    for (auto it = ACells.cbegin(); it != ACells.cend(); ++it) {
        qsizetype split = 0;
        while (split < it.key().size() && it.key()[split].isLetter())
            ++split;
        const int col = TExcelWriter::ColIndex(it.key().left(split));
        const int row = it.key().mid(split).toInt();
        // Rows are added up to the wanted one and existing ones are kept, because the map hands
        // its keys over in text order: "A10" comes before "A2", so a later key may fall into a row
        // that is already there.
        while (rows.size() < row)
            rows.append(QStringList());
        QStringList &cells = rows[row - 1];
        while (cells.size() < col)
            cells.append(QString());
        cells[col - 1] = it.value();
    }
    return rows;
}

// The helpers share one client and one open workbook: AddPerson stores the client's id, Form
// replaces the writer, Fill runs a notice for that client, and Boxes reads the current writer. A
// test therefore adds the person before filling and fills before reading.
struct FMSNotifyFixture : OfficeDocumentTest
{
    BusinessDataBase db;
    std::unique_ptr<TExcelWriter> writer;
    TID person;
    // Numbers the workbook files, so a second form in the same test does not reuse the name of the
    // first.
    int count = 0;

    // A writer on a workbook of those sheets.
    TExcelWriter &Form(const QList<QMap<QString, QString>> &ASheets)
    {
        QList<QList<QStringList>> sheets;
        // An empty map still makes a sheet, and the number of sheets matters: the same unmarked
        // cell means edition 2 on one sheet and edition 1 on two.
        for (const auto &cells : ASheets)
            sheets.append(FmsSheet(cells));
        const QString file = WriteFlatSheets(dir.path() + QStringLiteral("/form%1.fods").arg(++count), sheets);
        // The assignment destroys the previous writer, so a reference returned by an earlier call
        // is no longer valid and Boxes reads the new workbook from here on.
        writer = std::make_unique<TExcelWriter>(ewmLibreOpenOfficeCalc, file);
        writer->SetShowAtFinish(false);
        return *writer;
    }
    // The edition-5 form: three sheets, DP5 "ФОРМА".
    TExcelWriter &Edition5() { return Form({{{QStringLiteral("DP5"), QStringLiteral("ФОРМА")}}, {}, {}}); }
    TExcelWriter &Edition0() { return Form({{{QStringLiteral("AH93"), QStringLiteral("Корпус")}}, {}}); }
    void AddPerson(const std::function<void(TClientsTable *)> &AFill)
    {
        // The transaction hands back the id returned by the lambda; Fill finds the record by it.
        person = db.InTransaction([&] { return AddRecord(db.clients, [&] { AFill(db.clients); }); });
    }
    // The characters of ABoxes boxes from the cell on, ASkip cells between.
    QString Boxes(int ASheet, const char *ACol, int ARow, int ABoxes, int ASkip = 3)
    {
        const QList<QStringList> texts = SheetTexts(writer->OpenOffice(), ASheet);
        const int col = TExcelWriter::ColIndex(QString::fromLatin1(ACol));
        QString result;
        // With a skip of 3 the boxes stand four columns apart: from W, column 23, they are 23, 27,
        // 31 and so on. A place past the end of the texts reads as empty and an empty box adds
        // nothing, so a short text gives a short result, and a gap between two letters does not
        // show.
        for (int i = 0; i < ABoxes; ++i)
            result += texts.value(ARow - 1).value(col - 1 + i * (ASkip + 1));
        return result;
    }
    QString Cell(int ASheet, const char *ACol, int ARow) { return Boxes(ASheet, ACol, ARow, 1); }
    template <class F> void Fill(F &&AFill)
    {
        // The lock covers the whole filling, because the notice takes its values from the table's
        // current record. If the client is not found, the assertion leaves just this helper: the
        // notice is not filled, but the rest of the test still runs.
        TTableReadLock read(db.clients);
        ASSERT_TRUE(db.clients->Locate(person));
        AFill(static_cast<TCustomPersonsTable *>(db.clients));
    }
};

} // namespace

TEST(FMSPhoneDigits, TheNationalNumber)
{
    // Eleven digits starting with 7 or 8 lose the first one, ten digits stay as they are, and
    // signs, blanks and brackets drop out.
    for (const char *phone : {"+7 (999) 123-45-67", "89991234567", "79991234567", "9991234567"})
        EXPECT_EQ(FMSPhoneDigits(QString::fromLatin1(phone)), QStringLiteral("9991234567")) << phone;
    // A number of another country keeps its code: twelve digits starting with 44 are not
    // shortened.
    EXPECT_EQ(FMSPhoneDigits(QStringLiteral("+44 20 1234 5678")), QStringLiteral("442012345678"));
}

TEST_F(FMSNotifyFixture, TheEditionComesFromTheMarkerCells)
{
    // The first case carries both DP5 and DP4 and must give 5, so the newer marker wins over the
    // older one.
    const QString form = QStringLiteral("ФОРМА"), block = QStringLiteral("Корпус");
    const struct {
        QList<QMap<QString, QString>> Sheets;
        int Edition;
    } cases[] = {
        {{{{QStringLiteral("DP5"), form}, {QStringLiteral("DP4"), form}}, {}, {}}, 5},
        {{{{QStringLiteral("DP4"), form}}, {}, {}}, 4},
        {{{{QStringLiteral("BN93"), block}}, {}}, 3},
        {{{{QStringLiteral("A1"), QStringLiteral("x")}}}, 2},
        {{{{QStringLiteral("AH93"), block}}, {}}, 0},
        {{{{QStringLiteral("A1"), QStringLiteral("x")}}, {}}, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FMSNotifyEdition(Form(c.Sheets)), c.Edition);
}

TEST_F(FMSNotifyFixture, ALongLastNameIsCutToTheBoxesOfItsEdition)
{
    // Forty letters are longer than the last-name line of both editions used below.
    const QString last = QString(40, u'ж');
    AddPerson([&](TClientsTable *C) { C->NameField()->SetValue(last + QStringLiteral(" Иван Петрович")); });
    Fill([&](TCustomPersonsTable *P) { FillFMSNotify(Edition0(), P, 0); });
    // One box more than the 35 of this edition is read, so a letter written past the form's end
    // would show up as a 36th.
    EXPECT_EQ(Boxes(0, "W", 13, 36), QString(35, u'Ж'));
    // Here the first name and patronymic share a line, with the blank taking a box: 4 + 1 + 8 = 13
    // characters, and the 14th box is empty.
    EXPECT_EQ(Boxes(0, "W", 15, 14), QStringLiteral("ИВАН ПЕТРОВИЧ"));
    Fill([&](TCustomPersonsTable *P) { FillFMSNotify(Edition5(), P, 0); });
    // Edition 5 has 27 boxes for the last name; the 28th is read to see that it stays empty. First
    // name and patronymic go into rows 14 and 16.
    EXPECT_EQ(Boxes(0, "N", 12, 28), QString(27, u'Ж'));
    EXPECT_EQ(Boxes(0, "N", 14, 5), QStringLiteral("ИВАН"));
    EXPECT_EQ(Boxes(0, "Z", 16, 9), QStringLiteral("ПЕТРОВИЧ"));
    // The tear-off part on the third sheet.
    EXPECT_EQ(Boxes(2, "N", 31, 28), QString(27, u'Ж'));
}

TEST_F(FMSNotifyFixture, OneSheetWithoutMarkersIsEditionTwoAndTheStayGoesToRow176)
{
    AddPerson([&](TClientsTable *C) {
        C->NameField()->SetValue(QStringLiteral("Smith John"));
        C->VisitTo()->SetValue(EncodeDate(2024, 3, 9));
    });
    // The zero date stands for a notice without an order, so the stay-until date comes from the
    // client's VisitTo.
    Fill([&](TCustomPersonsTable *P) { FillFMSNotify(Form({{{QStringLiteral("A1"), QStringLiteral("x")}}}), P, 0); });
    // Day and month keep their leading zero. The day's boxes are columns 119 and 123, the month's
    // start at 135 and the year's at 147.
    EXPECT_EQ(Boxes(0, "DO", 176, 2), QStringLiteral("09"));
    EXPECT_EQ(Boxes(0, "EE", 176, 2), QStringLiteral("03"));
    EXPECT_EQ(Boxes(0, "EQ", 176, 4), QStringLiteral("2024"));
    EXPECT_EQ(Boxes(0, "W", 13, 5), QStringLiteral("SMITH"));
}

TEST_F(FMSNotifyFixture, AnOrdersEndGoesOnlyToTheTearOffPart)
{
    AddPerson([&](TClientsTable *C) { C->NameField()->SetValue(QStringLiteral("Smith John")); });
    Fill([&](TCustomPersonsTable *P) { FillFMSNotify(Edition5(), P, EncodeDate(2024, 3, 12)); });
    // The client has no VisitTo, so the stay fields of the main part remain blank; the order's
    // date must not fill in for it there.
    EXPECT_EQ(Boxes(0, "BN", 50, 2), QString());
    EXPECT_EQ(Boxes(0, "CP", 50, 4), QString());
    EXPECT_EQ(Boxes(2, "I", 68, 2), QStringLiteral("12"));
    EXPECT_EQ(Boxes(2, "AA", 68, 2), QStringLiteral("03"));
    EXPECT_EQ(Boxes(2, "AM", 68, 4), QStringLiteral("2024"));
}

TEST_F(FMSNotifyFixture, DocumentsAndCardsAreSplitAndMarked)
{
    AddPerson([&](TClientsTable *C) {
        C->NameField()->SetValue(QStringLiteral("Smith John"));
        C->PassportKind()->SetValue(QStringLiteral("иностранный паспорт"));
        C->PassportNumber()->SetValue(QStringLiteral("AB 1234567"));
        // The card has blanks around it and two inside. The outer ones are dropped and the split
        // falls at the last inner one: series "45 17", number "0123456".
        C->MigCard()->SetValue(QStringLiteral(" 45 17 0123456 "));
        C->VisitDocType()->SetValue(QStringLiteral("виза"));
        C->VisitTarget()->SetValue(QStringLiteral("туризм"));
        C->Gender()->SetValue(2);
        C->Phone()->SetValue(QStringLiteral("+79991234567"));
    });
    Fill([&](TCustomPersonsTable *P) { FillFMSNotify(Edition5(), P, 0); });
    // The kind is reduced to the form's own word, so the adjective before it is gone.
    EXPECT_EQ(Boxes(0, "J", 29, 8), QStringLiteral("ПАСПОРТ"));
    EXPECT_EQ(Boxes(0, "BF", 29, 4), QStringLiteral("AB"));
    EXPECT_EQ(Boxes(0, "BZ", 29, 8), QStringLiteral("1234567"));
    // The four series boxes take "45 1", the inner blank using up one of them.
    EXPECT_EQ(Boxes(0, "AP", 52, 4), QStringLiteral("45 1"));
    EXPECT_EQ(Boxes(0, "BJ", 52, 8), QStringLiteral("0123456"));
    // Choices are asterisks in cells of their own. In row 21 one cell of the pair is marked for
    // gender 2 and the other has to stay empty.
    EXPECT_EQ(Cell(0, "H", 36), QStringLiteral("*"));
    EXPECT_EQ(Cell(0, "AQ", 44), QStringLiteral("*"));
    EXPECT_EQ(Cell(0, "DB", 21), QStringLiteral("*"));
    EXPECT_EQ(Cell(0, "CL", 21), QString());
    EXPECT_EQ(Boxes(0, "CD", 46, 10), QStringLiteral("9991234567"));

    // A card without a blank goes wholly into the number.
    db.InTransaction([&] {
        // The record has to be locked and located before Edit, which works on the current record.
        // The id is returned because InTransaction expects one from its lambda.
        TTableUpdateLock update(db.clients, true);
        db.clients->Locate(person);
        db.clients->Edit();
        db.clients->MigCard()->SetValue(QStringLiteral("1234567"));
        db.clients->Post();
        return person;
    });
    // A new workbook is opened for the second filling, so an empty series cannot be hidden or
    // spoiled by what the first one wrote.
    Fill([&](TCustomPersonsTable *P) { FillFMSNotify(Edition5(), P, 0); });
    EXPECT_EQ(Boxes(0, "AP", 52, 4), QString());
    EXPECT_EQ(Boxes(0, "BJ", 52, 8), QStringLiteral("1234567"));
}

TEST_F(FMSNotifyFixture, DepartureFromTheCardLeavesTheDateEmpty)
{
    AddPerson([&](TClientsTable *C) {
        C->NameField()->SetValue(QStringLiteral("Smith John Paul"));
        C->Birthday()->SetValue(EncodeDate(1980, 7, 1));
    });
    // The zero date means no order. A sheet without the marker cell selects the older layout.
    Fill([&](TCustomPersonsTable *P) { FillFMSOutNotify(Form({{}}), P, 0); });
    EXPECT_EQ(Boxes(0, "AQ", 10, 5), QStringLiteral("SMITH"));
    // The name is split at its first blank, and all that follows it goes into one line of boxes.
    EXPECT_EQ(Boxes(0, "AQ", 12, 9), QStringLiteral("JOHN PAUL"));
    EXPECT_EQ(Boxes(0, "AM", 15, 2), QStringLiteral("01"));
    EXPECT_EQ(Boxes(0, "DO", 15, 2), QString());
    EXPECT_EQ(Boxes(0, "BC", 62, 2), QStringLiteral("01"));
    // The newer form, from an order: three rows lower, its date written.
    Fill([&](TCustomPersonsTable *P) {
        // The marker in BM1 selects the newer layout, where the last name moves from row 10 to 13
        // and the departure date from row 15 to 18.
        FillFMSOutNotify(Form({{{QStringLiteral("BM1"), QStringLiteral("ФОРМА")}}}), P, EncodeDate(2024, 3, 12));
    });
    EXPECT_EQ(Boxes(0, "AQ", 13, 5), QStringLiteral("SMITH"));
    EXPECT_EQ(Boxes(0, "DO", 18, 2), QStringLiteral("12"));
    EXPECT_EQ(Boxes(0, "AQ", 50, 5), QStringLiteral("SMITH"));
}

TEST_F(FMSNotifyFixture, EmploymentNoticesUseNarrowBoxesAndSplitTheIssuer)
{
    // The three letters show where each line starts: 28 + 28 + 19 = 75 characters, one more group
    // than two full lines can hold.
    const QString issuer = QString(28, u'а') + QString(28, u'б') + QString(19, u'в');
    AddPerson([&](TClientsTable *C) {
        C->NameField()->SetValue(QStringLiteral("Иванов Иван"));
        C->Name1()->SetValue(QStringLiteral("Иванов"));
        C->PassportGivenBy()->SetValue(issuer);
        C->ActualFrom()->SetValue(EncodeDate(2024, 2, 1));
    });
    const TDateTime today = EncodeDate(2024, 3, 5);
    Fill([&](TCustomPersonsTable *P) { FillFMSHireNotify(Form({{}}), P, today); });
    EXPECT_EQ(Boxes(0, "O", 94, 7, 1), QStringLiteral("ИВАНОВ"));
    // A skip of 1 puts the boxes two columns apart. A full line holds 28, and the 29th box is read
    // to catch an overrun.
    EXPECT_EQ(Boxes(0, "O", 117, 29, 1), QString(28, u'А'));
    EXPECT_EQ(Boxes(0, "O", 119, 29, 1), QString(28, u'Б'));
    // The last line starts further right and holds 13 boxes, so 6 of the 19 letters are cut off.
    EXPECT_EQ(Boxes(0, "AD", 121, 14, 1), QString(13, u'В'));
    // The day comes from the client's ActualFrom, 1 February; the date passed in would give "05".
    EXPECT_EQ(Boxes(0, "AX", 176, 2, 1), QStringLiteral("01"));
    // The closing date uses whole cells, not boxes: the day, the month's name with a capital and
    // the last two digits of the year.
    EXPECT_EQ(Cell(0, "C", 200), QStringLiteral("05"));
    EXPECT_EQ(Cell(0, "H", 200), QStringLiteral("Март"));
    EXPECT_EQ(Cell(0, "Z", 200), QStringLiteral("24"));

    Fill([&](TCustomPersonsTable *P) { FillFMSDismissNotify(Form({{}}), P, today); });
    // In the dismissal notice the last name and the issuer sit one row higher than in the hiring
    // one.
    EXPECT_EQ(Boxes(0, "O", 93, 7, 1), QStringLiteral("ИВАНОВ"));
    EXPECT_EQ(Boxes(0, "O", 116, 2, 1), QStringLiteral("АА"));
    // Here the date passed in is written, 5 March, and not the client's ActualFrom.
    EXPECT_EQ(Boxes(0, "AX", 170, 2, 1), QStringLiteral("05"));
    EXPECT_EQ(Boxes(0, "BC", 170, 2, 1), QStringLiteral("03"));
    EXPECT_EQ(Cell(0, "C", 190), QStringLiteral("05"));
}

TEST_F(FMSNotifyFixture, ACancelKeepsWhatWasWritten)
{
    AddPerson([&](TClientsTable *C) { C->NameField()->SetValue(QStringLiteral("Smith John")); });
    int checks = 0;
    // The first call raises the counter to 1 and returns false, as 1 < 1 does not hold, so the
    // filling is told to stop at its first check.
    Fill([&](TCustomPersonsTable *P) { FillFMSNotify(Edition5(), P, EncodeDate(2024, 3, 12), [&] { return ++checks < 1; }); });
    // A count of 1 also shows that the callback is not asked again after it has refused.
    EXPECT_EQ(checks, 1);
    // The check comes after the last name is on the first sheet and before the tear-off part on
    // the third, so the former stays and the latter is empty.
    EXPECT_EQ(Boxes(0, "N", 12, 6), QStringLiteral("SMITH"));
    EXPECT_EQ(Boxes(2, "N", 31, 6), QString());
}

TEST_F(FMSNotifyFixture, TheShippedFormsAreFilledWhereTheirBoxesAre)
{
    AddPerson([&](TClientsTable *C) {
        C->NameField()->SetValue(QStringLiteral("Smith John"));
        C->Name1()->SetValue(QStringLiteral("Smith"));
        C->Birthday()->SetValue(EncodeDate(1980, 7, 1));
    });
    // The writer is stored in the fixture so that Boxes reads the opened form. The return type is
    // written out because a deduced one would be a copy and not a reference.
    const auto shipped = [&](const char *AName) -> TExcelWriter & {
        const QString file = BuiltFile("../../bin/") + QString::fromLatin1(AName);
        EXPECT_TRUE(QFileInfo::exists(file)) << AName;
        writer = std::make_unique<TExcelWriter>(ewmLibreOpenOfficeCalc, file);
        writer->SetShowAtFinish(false);
        return *writer;
    };
    // This call opens the form; the filling below then works on the same workbook through the
    // fixture's writer.
    EXPECT_EQ(FMSNotifyEdition(shipped("FMSNotify.xls")), 5);
    Fill([&](TCustomPersonsTable *P) { FillFMSNotify(*writer, P, EncodeDate(2024, 3, 12)); });
    EXPECT_EQ(Boxes(0, "N", 12, 5), QStringLiteral("SMITH"));
    EXPECT_EQ(Boxes(2, "I", 68, 2), QStringLiteral("12"));
    // The rows checked are those of the newer departure layout, the one with the marker in BM1.
    Fill([&](TCustomPersonsTable *P) { FillFMSOutNotify(shipped("FMSOutNotify.xls"), P, EncodeDate(2024, 3, 12)); });
    EXPECT_EQ(Boxes(0, "AQ", 13, 5), QStringLiteral("SMITH"));
    EXPECT_EQ(Boxes(0, "DO", 18, 2), QStringLiteral("12"));
    Fill([&](TCustomPersonsTable *P) {
        FillFMSHireNotify(shipped("FMSHireNotify.xls"), P, EncodeDate(2024, 3, 5));
    });
    EXPECT_EQ(Boxes(0, "O", 94, 5, 1), QStringLiteral("SMITH"));
    Fill([&](TCustomPersonsTable *P) {
        FillFMSDismissNotify(shipped("FMSDismissNotify.xls"), P, EncodeDate(2024, 3, 5));
    });
    EXPECT_EQ(Boxes(0, "O", 93, 5, 1), QStringLiteral("SMITH"));
    EXPECT_EQ(Boxes(0, "AX", 170, 2, 1), QStringLiteral("05"));
}
