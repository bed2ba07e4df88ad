/*
 * Fills the workbook forms of arrival, departure and employment notices with a person's data,
 * mostly one character per box. A Print function picks the template and hands the opened writer to
 * its Fill function, which wraps it in a TFmsForm that knows the spacing of the boxes. The arrival
 * and departure forms take their data from a TFmsPerson read beforehand, the employment forms
 * straight from the table. The layout is recognised from captions in the template, and rows and
 * columns are chosen by it. Between the parts of a form Check asks whether to go on; a cancel
 * travels as EFmsStop up to FmsRun, which ends the filling.
 */
#include "documents/unFMSNotify.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/values/cuPeriods.h"
#include "documents/unExcelWriter.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTemplates.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/settings/unModuleDescriptors.h"

#include <QDate>

namespace
{

// Arrival and departure forms leave three cells between characters, the
// employment forms one.
constexpr int kFmsWideSkip = 3;
// The writer moves on by the skip plus one, so characters stand four columns apart on the wide
// forms and two on the narrow ones.
constexpr int kFmsNarrowSkip = 1;

// The stop of a cancelled filling.
struct EFmsStop {
};

// A missing field reads as an empty text, which TFmsForm::Chars then leaves unwritten.
QString FmsText(TTlmStringField *AField)
{
    return AField ? AField->Value() : QString();
}

// 0 stands for "no date" throughout: for a missing field as well as an empty one. TFmsForm::Date
// writes nothing for it.
TDateTime FmsDate(TTlmDateField *AField)
{
    return AField && !AField->IsNull() ? AField->Value() : TDateTime(0);
}

// The part is given as a pointer to its getter, so that one null test of the address serves every
// part.
QString FmsAddressPart(TTlmAddressFields *AAddress, TTlmStringField *(TTlmAddressFields::*APart)() const)
{
    return AAddress ? FmsText((AAddress->*APart)()) : QString();
}

// The first N characters.
QString FmsCut(const QString &AText, int N)
{
    return AText.left(N);
}

// The rest after the first N characters.
QString FmsRest(const QString &AText, int N)
{
    return AText.size() > N ? AText.mid(N) : QString();
}

// Puts values into the boxes of a form by column letters and row, on whichever sheet is active. It
// keeps references to the writer and to the continue function, so both must outlive it.
class TFmsForm
{
public:
    TFmsForm(TExcelWriter &AWriter, int ASkip, const TFMSContinue &AContinue)
        : W(AWriter), FSkip(ASkip), FContinue(AContinue)
    {
    }
    // ACut is the number of boxes: longer text would run on into the cells beyond them. An empty
    // text leaves the template's cells untouched.
    void Chars(const char *ACol, int ARow, const QString &AText, int ACut)
    {
        const QString text = FmsCut(AText, ACut);
        if (!text.isEmpty())
            W.PutStringCharToCell(QString::fromLatin1(ACol), ARow, text, FSkip);
    }
    // Each part starts at its own column. With the wide spacing and AE, AU, BG, the day 07 goes
    // into AE and AI, and the four digits of the year into BG, BK, BO and BS.
    void Date(const char *ADay, const char *AMonth, const char *AYear, int ARow, TDateTime ADate)
    {
        if (ADate == 0)
            return;
        const QDate d = QDateFromDate(ADate);
        W.PutStringCharToCell(QString::fromLatin1(ADay), ARow, d.toString(QStringLiteral("dd")), FSkip);
        W.PutStringCharToCell(QString::fromLatin1(AMonth), ARow, d.toString(QStringLiteral("MM")), FSkip);
        W.PutStringCharToCell(QString::fromLatin1(AYear), ARow, d.toString(QStringLiteral("yyyy")), FSkip);
    }
    void Mark(const char *ACol, int ARow) { W.Put(QString::fromLatin1(ACol), ARow, TVariant(QStringLiteral("*"))); }
    // Called between the parts of a form. An empty function means that the filling cannot be
    // stopped. What is already written stays.
    void Check()
    {
        if (FContinue && !FContinue())
            throw EFmsStop{};
    }
    void Sheet(int AIndex)
    {
        // Loading a sheet reads it all again, so the active one is left alone. An index past the
        // last sheet is ignored.
        if (W.ActiveSheetIndex() != AIndex && AIndex < W.SheetCount())
            W.SetActiveSheetIndex(AIndex);
    }

    TExcelWriter &W;

private:
    int FSkip;
    const TFMSContinue &FContinue;
};

// What the arrival and departure notices take of the person.
struct TFmsPerson {
    QString LastName, FirstName, MiddleName;
    QString LastName2, Names; // the last name and everything after it
    QString Nationality, BirthCountry, BirthCity;
    QString PassportKind, PassportSeries, PassportNumber;
    QString VisitDocType, VisitDocSeries, VisitDocNumber, VisitTarget;
    QString Profession, MigCardSeries, MigCardNumber, Phone, PrevAddress;
    // 1 and 2 choose between the two boxes of the form; 0, also used for an empty field, marks
    // neither.
    int Gender = 0;
    TDateTime Birthday = 0, PassportFrom = 0, PassportTo = 0, VisitDocFrom = 0, VisitDocTo = 0;
    TDateTime VisitFrom = 0, VisitTo = 0;

    // Reads everything from the table's current record at once, so the filling does not touch the
    // table afterwards. Missing fields become empty texts and zero dates.
    explicit TFmsPerson(TCustomPersonsTable *P)
    {
        // The name is split in two ways: last name and the rest for the forms with two name lines,
        // and three separate parts for those with three.
        const QString name = FmsText(P->NameField());
        TCustomPersonsTable::ExtractFIO(name, LastName2, Names);
        Names = Names.trimmed();
        TCustomPersonsTable::ExtractFIO(name, LastName, FirstName, MiddleName);
        // The forms have separate boxes for series and number, so each document number is split in
        // two.
        TCustomPersonsTable::ExtractPassportNumber(FmsText(P->PassportNumber()), PassportSeries, PassportNumber);
        TCustomPersonsTable::ExtractPassportNumber(FmsText(P->VisitDocNumber()).trimmed(), VisitDocSeries,
                                                   VisitDocNumber);
        TCustomPersonsTable::ExtractPassportNumber(FmsText(P->MigCard()).trimmed(), MigCardSeries, MigCardNumber);
        Phone = P->Phone() ? FMSPhoneDigits(P->Phone()->AsStrongPhoneNumber()) : QString();
        // Without the trimming a person with no previous address would be left with two spaces,
        // and FmsFillArrival, which tests for an empty text, would take them for an address.
        PrevAddress = QString(FmsAddressPart(P->PrevLivingAddr(), &TTlmAddressFields::Region) + u' ' +
                       FmsAddressPart(P->PrevLivingAddr(), &TTlmAddressFields::City) + u' ' +
                       FmsAddressPart(P->PrevLivingAddr(), &TTlmAddressFields::Address))
                          .trimmed();
        Nationality = FmsText(P->Nationality());
        BirthCountry = FmsAddressPart(P->BirthAddr(), &TTlmAddressFields::Country);
        BirthCity = FmsAddressPart(P->BirthAddr(), &TTlmAddressFields::City);
        PassportKind = FmsText(P->PassportKind());
        VisitDocType = FmsText(P->VisitDocType());
        VisitTarget = FmsText(P->VisitTarget());
        Profession = FmsText(P->Profession());
        // The forms are filled in capitals. VisitDocType and VisitTarget are left out because they
        // are only compared, without regard to case, and never written.
        for (QString *text : {&LastName, &FirstName, &MiddleName, &LastName2, &Names, &Nationality, &BirthCountry,
                              &BirthCity, &PassportKind, &PassportSeries, &PassportNumber, &VisitDocSeries,
                              &VisitDocNumber, &Profession, &MigCardSeries, &MigCardNumber, &PrevAddress})
            *text = text->toUpper();
        Gender = P->Gender() && !P->Gender()->IsNull() ? P->Gender()->Value() : 0;
        Birthday = FmsDate(P->Birthday());
        PassportFrom = FmsDate(P->PassportFrom());
        PassportTo = FmsDate(P->PassportTo());
        VisitDocFrom = FmsDate(P->VisitDocFrom());
        VisitDocTo = FmsDate(P->VisitDocTo());
        VisitFrom = FmsDate(P->VisitFrom());
        VisitTo = FmsDate(P->VisitTo());
    }
    // The kind written into the document boxes.
    QString DocumentKind() const
    {
        // The comparison ignores case because PassportKind is already in capitals. Both kinds of
        // passport are written as one word, and any other kind is cut to ten characters.
        if (PassportKind.compare(QStringLiteral("Паспорт гражданина Российской Федерации"), Qt::CaseInsensitive) ==
                0 ||
            PassportKind.compare(QStringLiteral("Иностранный паспорт"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("ПАСПОРТ");
        return FmsCut(PassportKind, 10);
    }
};

// Serves both the main part and the tear-off part, where the same three groups of boxes stand at
// other places.
void FmsDocument(TFmsForm &F, const TFmsPerson &P, const char *AKind, const char *ASeries, const char *ANumber,
                 int ARow)
{
    F.Chars(AKind, ARow, P.DocumentKind(), 10);
    F.Chars(ASeries, ARow, P.PassportSeries, 4);
    F.Chars(ANumber, ARow, P.PassportNumber, 11);
}

bool FmsSame(const QString &A, const char16_t *B)
{
    return A.compare(QString::fromUtf16(B), Qt::CaseInsensitive) == 0;
}

// The main part, the previous address, the tear-off part and the back of
// an arrival form.
void FmsFillArrival(TFmsForm &F, const TFmsPerson &P, TDateTime ADate)
{
    // Asked before anything is written: the answer comes from captions in the template, and
    // finding it also makes the first sheet active.
    const int ed = FMSNotifyEdition(F.W);
    const bool e5 = ed == 5, e4 = ed == 4, older = ed <= 3;
    // Picks the row for the edition: row(21, 20, 21) is 20 for edition 4 and 21 for the others. A
    // 0 in the last place marks a call that the older editions do not reach.
    const auto row = [&](int A5, int A4, int AOld) { return e5 ? A5 : e4 ? A4 : AOld; };
    F.Sheet(0);
    if (older) {
        F.Chars("W", 13, P.LastName2, 35);
        // In edition 3 the names begin at AI instead of W, three boxes further right, and have 33
        // boxes instead of 35.
        if (ed == 3)
            F.Chars("AI", 15, P.Names, 33);
        else
            F.Chars("W", 15, P.Names, 35);
    } else {
        F.Chars("N", row(12, 11, 0), P.LastName, 27);
        F.Chars("N", row(14, 13, 0), P.FirstName, 27);
        F.Chars("Z", row(16, 15, 0), P.MiddleName, 24);
    }
    if (older)
        F.Date("AE", "AU", "BG", 21, P.Birthday);
    else
        F.Date("AD", "AT", "BF", row(21, 20, 0), P.Birthday);
    if (older)
        F.Chars("AA", 18, P.Nationality, 34);
    else
        F.Chars("V", row(18, 17, 0), P.Nationality, 25);
    // The two boxes share the row of the birthday. Any other value leaves both unmarked.
    if (P.Gender == 1)
        F.Mark(older ? "CY" : "CL", row(21, 20, 21));
    else if (P.Gender == 2)
        F.Mark(older ? "DS" : "DB", row(21, 20, 21));
    F.Chars(older ? "AE" : "Z", row(23, 22, 24), P.BirthCountry, older ? 33 : 24);
    F.Chars(older ? "AE" : "Z", row(25, 24, 27), P.BirthCity, older ? 33 : 24);
    if (older)
        FmsDocument(F, P, "BC", "DC", "DW", 30);
    else
        FmsDocument(F, P, "J", "BF", "BZ", row(29, 28, 0));
    if (older) {
        F.Date("AA", "AQ", "BC", 32, P.PassportFrom);
        F.Date("CM", "DC", "DO", 32, P.PassportTo);
    } else {
        F.Date("I", "Z", "AL", row(31, 30, 0), P.PassportFrom);
        F.Date("BN", "CD", "CP", row(31, 30, 0), P.PassportTo);
    }
    // The three kinds of document have their boxes in one row. A type that matches none of them
    // leaves the row unmarked.
    const int markRow = row(36, 34, 37);
    if (FmsSame(P.VisitDocType, u"Виза"))
        F.Mark(older ? "W" : "H", markRow);
    else if (FmsSame(P.VisitDocType, u"Вид на жительство"))
        F.Mark(older ? "AY" : "AJ", markRow);
    else if (FmsSame(P.VisitDocType, u"Разрешение на временное проживание"))
        F.Mark(e5 ? "BT" : e4 ? "CE" : "CM", markRow);
    if (older) {
        F.Chars("DC", 37, P.VisitDocSeries, 4);
        F.Chars("DW", 37, P.VisitDocNumber, 9);
        F.Date("AA", "AQ", "BC", 40, P.VisitDocFrom);
        F.Date("CM", "DC", "DO", 40, P.VisitDocTo);
        F.Chars("W", 45, P.Profession, 23);
        F.Date("AI", "AY", "BK", 47, P.VisitFrom);
        F.Date("DO", "EE", "EQ", 47, P.VisitTo);
        F.Chars("AQ", 49, P.MigCardSeries, 4);
        F.Chars("BK", 49, P.MigCardNumber, 7);
        // Of the older editions only the third gets the phone; the newer ones get it in the other
        // branch.
        if (ed == 3)
            F.Chars("DS", 49, P.Phone, 10);
    } else {
        F.Chars("J", row(40, 36, 0), P.VisitDocSeries, 4);
        F.Chars("AD", row(40, 36, 0), P.VisitDocNumber, 15);
        F.Date("I", "Z", "AL", row(42, 38, 0), P.VisitDocFrom);
        F.Date("BN", "CD", "CP", row(42, 38, 0), P.VisitDocTo);
        F.Chars("R", row(48, 44, 0), P.Profession, 26);
        F.Date("I", "Z", "AL", row(50, 46, 0), P.VisitFrom);
        F.Date("BN", "CD", "CP", row(50, 46, 0), P.VisitTo);
        F.Chars("AP", row(52, 48, 0), P.MigCardSeries, 4);
        F.Chars("BJ", row(52, 48, 0), P.MigCardNumber, 11);
        F.Chars("CD", row(46, 42, 0), P.Phone, 10);
    }
    // The purpose of the visit.
    struct TFmsPurpose {
        const char16_t *Name;
        const char *Col5;
        int Row5;
        const char *ColOld;
    };
    // Row5 is the row in edition 5; edition 4 has the same columns four rows higher, and the older
    // ones use ColOld in row 43. "Учеба" is marked in BO44, BO40 or CA43.
    static const TFmsPurpose purposes[] = {
        {u"Служебная", "AD", 44, "AM"}, {u"Туризм", "AQ", 44, "AY"}, {u"Деловая", "BD", 44, "BO"},
        {u"Учеба", "BO", 44, "CA"},     {u"Работа", "CA", 44, "CM"}, {u"Частная", "CN", 44, "CY"},
        {u"Транзит", "DB", 44, "DK"},   {u"Гуманитарная", "AD", 46, "EE"}, {u"Другая", "AP", 46, "EQ"}};
    for (const TFmsPurpose &p : purposes)
        if (FmsSame(P.VisitTarget, p.Name)) {
            if (older)
                F.Mark(p.ColOld, 43);
            else
                F.Mark(p.Col5, e5 ? p.Row5 : p.Row5 - 4);
            break;
        }
    F.Check();

    // The previous address.
    if (!P.PrevAddress.isEmpty()) {
        if (!older) {
            F.Sheet(1);
            // The text is divided by count, not at words: 24, 24, 24 and 30 characters, 102 in
            // all. The last line begins at B instead of Z, six boxes further left, hence the 30.
            // Pieces past the end of the text are empty and not written.
            F.Chars("Z", 3, P.PrevAddress.mid(0, 24), 24);
            F.Chars("Z", 5, P.PrevAddress.mid(24, 24), 24);
            F.Chars("Z", 7, P.PrevAddress.mid(48, 24), 24);
            F.Chars("B", 9, P.PrevAddress.mid(72, 30), 30);
        } else {
            // The older forms have lines of 19 characters: three of them, 57 in all, and in
            // edition 3 a fourth, 76 in all.
            F.Chars("AA", 57, P.PrevAddress.mid(0, 19), 19);
            F.Chars("AA", 59, P.PrevAddress.mid(19, 19), 19);
            F.Chars("AA", 61, P.PrevAddress.mid(38, 19), 19);
            if (ed == 3)
                F.Chars("AA", 63, P.PrevAddress.mid(57, 19), 19);
        }
    }
    F.Check();

    // The tear-off part.
    const TDateTime stayUntil = P.VisitTo != 0 ? P.VisitTo : ADate;
    // The older editions have this part further down the first sheet, the newer ones on the third.
    // Either way it ends with the date of the visit's end, or ADate when the person has none.
    if (older) {
        F.Chars("W", 69, P.LastName2, 35);
        if (ed == 3)
            F.Chars("AI", 71, P.Names, 33);
        else
            F.Chars("W", 71, P.Names, 35);
        F.Date("AE", "AU", "BG", 77, P.Birthday);
        F.Chars("AA", 74, P.Nationality, 34);
        if (P.Gender == 1)
            F.Mark("DC", 77);
        else if (P.Gender == 2)
            F.Mark("DW", 77);
        FmsDocument(F, P, "BC", "DC", "DW", 80);
        // Only the row depends on the edition: 95 for edition 0, 97 for 3, and 98 for 1 and 2.
        F.Date("AQ", "BG", "BS", ed == 0 ? 95 : ed == 3 ? 97 : 98, stayUntil);
    } else {
        // Changing the sheet reloads the writer's buffer. Nothing is lost by it, as the cells
        // written before are already in the workbook.
        F.Sheet(2);
        F.Chars("N", 31, P.LastName, 27);
        F.Chars("N", 33, P.FirstName, 27);
        F.Chars("AH", 35, P.MiddleName, 22);
        F.Chars("R", 37, P.Nationality, 26);
        F.Date("AA", "AQ", "BC", 39, P.Birthday);
        if (P.Gender == 1)
            F.Mark("CL", 39);
        else if (P.Gender == 2)
            F.Mark("DB", 39);
        F.Chars("Z", 41, P.BirthCountry, 24);
        F.Chars("Z", 43, P.BirthCity, 24);
        FmsDocument(F, P, "F", "BF", "BZ", 47);
        F.Date("I", "Z", "AL", 49, P.PassportFrom);
        F.Date("BN", "CD", "CP", 49, P.PassportTo);
        F.Date("I", "AA", "AM", 68, stayUntil);
    }
    F.Check();

    // The back of the older forms.
    if (P.VisitTo != 0 && (ed == 2 || (ed <= 1 && F.W.SheetCount() >= 2))) {
        // Editions 0 and 1 have their back on the second sheet, edition 2 far down the first. Here
        // only the real end of the visit is written, with no fallback to ADate.
        if (ed <= 1)
            F.Sheet(1);
        else
            F.Sheet(0);
        F.Date("DO", "EE", "EQ", ed == 0 ? 69 : ed == 1 ? 74 : 176, P.VisitTo);
    }
    F.Sheet(0);
}

void FmsFillDeparture(TFmsForm &F, const TFmsPerson &P, TDateTime ADate)
{
    F.Sheet(0);
    // Two layouts exist, told apart by a caption in BM1.
    const bool form = F.W.GetCellText(TExcelWriter::ColIndex(QStringLiteral("BM")), 1) == QStringLiteral("ФОРМА");
    // With the caption the upper part lies three rows lower: the last name is in row 13 instead of
    // 10. The lower part does not follow this shift and has its own rows.
    const int shift = form ? 3 : 0;
    F.Chars("AQ", 10 + shift, P.LastName2, 35);
    F.Chars("AQ", 12 + shift, P.Names, 35);
    F.Date("AM", "BC", "BO", 15 + shift, P.Birthday);
    F.Date("DO", "EE", "EQ", 15 + shift, ADate);
    F.Check();
    F.Chars("AQ", form ? 50 : 57, P.LastName2, 35);
    F.Chars("AQ", form ? 52 : 59, P.Names, 35);
    // Only the layout without the caption gets the birthday a second time, in the lower part.
    if (!form)
        F.Date("BC", "BS", "CE", 62, P.Birthday);
}

void FmsFillEmployment(TFmsForm &F, TCustomPersonsTable *P, bool AConcluded, TDateTime AToday)
{
    // One set of rows serves both forms: the last name is in row 94 when a contract is concluded
    // and in row 93 when it is ended. The rows after the issuer are given for each form apart.
    const int up = AConcluded ? 0 : 1; // the termination's rows up to the issuer
    // The capitals are made here field by field, as this form does not use TFmsPerson.
    const auto upper = [](TTlmStringField *AField) { return FmsText(AField).toUpper(); };
    F.Sheet(0);
    F.Chars("O", 94 - up, upper(P->Name1()), 28);
    F.Chars("O", 96 - up, upper(P->Name2()), 28);
    F.Chars("O", 98 - up, upper(P->Name3()), 28);
    F.Chars("Q", 101 - up, upper(P->Nationality()), 27);
    F.Chars("W", 103 - up, FmsAddressPart(P->BirthAddr(), &TTlmAddressFields::Country).toUpper(), 24);
    F.Chars("A", 106 - up,
            QString(FmsAddressPart(P->BirthAddr(), &TTlmAddressFields::Region) + u' ' +
                    FmsAddressPart(P->BirthAddr(), &TTlmAddressFields::City))
                .toUpper(),
            35);
    F.Date("R", "W", "AB", 108 - up, FmsDate(P->Birthday()));
    F.Check();
    F.Chars("AG", 111 - up, upper(P->PassportKindShort()), 19);
    F.Chars("G", 114 - up, upper(P->PassportNumberSer()), 7);
    F.Chars("Z", 114 - up, upper(P->PassportNumberNum()), 9);
    F.Date("BA", "BF", "BK", 114 - up, FmsDate(P->PassportFrom()));
    const QString issuer = upper(P->PassportGivenBy());
    // The issuer is spread over three lines of 28, 28 and 13 characters. A text of 60 fills the
    // first two and leaves 4 for the third; anything past 69 is dropped.
    F.Chars("O", 117 - up, issuer.mid(0, 28), 28);
    F.Chars("O", 119 - up, FmsRest(issuer, 28).left(28), 28);
    F.Chars("AD", 121 - up, FmsRest(issuer, 56).left(13), 13);
    F.Check();
    // Only the conclusion form asks for the profession, on three lines of 35 characters, and takes
    // the date from the person's record. The termination form gets the day passed in.
    if (AConcluded) {
        const QString profession = upper(P->Profession());
        F.Chars("A", 161, profession.mid(0, 35), 35);
        F.Chars("A", 163, FmsRest(profession, 35).left(35), 35);
        F.Chars("A", 165, FmsRest(profession, 70).left(35), 35);
        F.Date("AX", "BC", "BH", 176, FmsDate(P->ActualFrom()));
    } else {
        F.Date("AX", "BC", "BH", 170, AToday);
    }
    const QDate today = QDateFromDate(AToday);
    const int dateRow = AConcluded ? 200 : 190;
    // The date at the foot is written as words and not into boxes: the day, the month's name and
    // the two-digit year each go whole into one cell.
    F.W.Put(QStringLiteral("C"), dateRow, TVariant(today.toString(QStringLiteral("dd"))));
    // QDate counts months from 1 and the list of names from 0.
    F.W.Put(QStringLiteral("H"), dateRow, TVariant(LongMonthNames().value(today.month() - 1)));
    F.W.Put(QStringLiteral("Z"), dateRow, TVariant(today.toString(QStringLiteral("yy"))));
}

// Runs one filling: the stop of a cancel ends it quietly.
template <class F> void FmsRun(F &&AFill)
{
    // Only the stop of a cancel is caught; any other exception goes on to the caller. The parts
    // written before the cancel stay in the workbook.
    try {
        AFill();
    } catch (const EFmsStop &) {
        LogInfo(QStringLiteral("FMSNotify.Cancelled"));
    }
}

// The frame of every notice: the template of the group, the progress window
// and the writer, which shows the workbook when it goes.
void FmsPrint(const char *AGroup, const QString &AProgress,
              const std::function<void(TExcelWriter &, const TFMSContinue &)> &AFill)
{
    TTemplateGroup *group = Templates().GroupByName(QString::fromLatin1(AGroup));
    if (!group)
        throw Exception(QStringLiteral("Шаблон не найден: %1").arg(QString::fromLatin1(AGroup)));
    QString stored;
    // Leaving the choice of a template ends the printing without a message, before the progress
    // window or the suite is started.
    if (!group->AskUserTemplateFile(QString(), stored) || stored.isEmpty())
        return;
    const QString file = Templates().DecodeUserTemplateFile(stored);
    // Declared before the writer for two reasons: the writer's constructor already asks the
    // progress for a cancel, and the writer is destroyed first, so the workbook is finished while
    // the window still exists.
    TProgressSession progress(AProgress, TProgressOptions(poAllowCancel) | poShowImmediately);
    TExcelWriter writer(DefaultExcelWriterMode(), file);
    const TFMSContinue going = [] { return TProgress::Ping(); };
    // A cancel during opening leaves the writer without a document, so the filling is not started
    // at all.
    if (going())
        AFill(writer, going);
}

TCustomPersonsTable *FmsPersons(TTlmTable *ATable)
{
    // The cast gives null both for no table and for a table of another kind, so one message covers
    // the two cases.
    auto *persons = dynamic_cast<TCustomPersonsTable *>(ATable);
    if (!persons)
        throw Exception(QStringLiteral("Не выбран человек для уведомления"));
    return persons;
}

} // namespace

QString FMSPhoneDigits(const QString &APhone)
{
    QString digits;
    for (const QChar c : APhone)
        if (c.isDigit())
            digits += c;
    // Of an eleven-digit number the leading 7 or 8 is dropped, as the form has ten boxes: "8 900
    // 000-00-00" gives "9000000000". Numbers of any other length keep all their digits.
    if (digits.size() == 11 && (digits.startsWith(u'7') || digits.startsWith(u'8')))
        digits.remove(0, 1);
    return digits;
}

// Tells the edition by captions at known cells, so it must run on a template whose captions are
// still in place. The order of the tests matters: each later one assumes that the earlier ones
// failed.
int FMSNotifyEdition(TExcelWriter &AWriter)
{
    // The captions are read from the writer's buffer, which holds only the active sheet.
    if (AWriter.ActiveSheetIndex() != 0)
        AWriter.SetActiveSheetIndex(0);
    const auto cell = [&](const char *ACol, int ARow) {
        return AWriter.GetCellText(TExcelWriter::ColIndex(QString::fromLatin1(ACol)), ARow);
    };
    if (cell("DP", 5) == QStringLiteral("ФОРМА"))
        return 5;
    if (cell("DP", 4) == QStringLiteral("ФОРМА"))
        return 4;
    if (cell("BN", 93) == QStringLiteral("Корпус"))
        return 3;
    // Reached only when none of the three captions was found: a single sheet then means edition 2,
    // and more sheets leave 0 or 1.
    if (AWriter.SheetCount() == 1)
        return 2;
    if (cell("AH", 93) == QStringLiteral("Корпус"))
        return 0;
    // The answer for every template that nothing above recognised.
    return 1;
}

void FillFMSNotify(TExcelWriter &AWriter, TCustomPersonsTable *APersons, TDateTime ADate,
                   const TFMSContinue &AContinue)
{
    TFmsForm form(AWriter, kFmsWideSkip, AContinue);
    // The person is read in full before the first cell is written, and outside FmsRun.
    const TFmsPerson person(APersons);
    FmsRun([&] { FmsFillArrival(form, person, ADate); });
}

void FillFMSOutNotify(TExcelWriter &AWriter, TCustomPersonsTable *APersons, TDateTime ADate,
                      const TFMSContinue &AContinue)
{
    TFmsForm form(AWriter, kFmsWideSkip, AContinue);
    const TFmsPerson person(APersons);
    FmsRun([&] { FmsFillDeparture(form, person, ADate); });
}

// Differs from the dismissal only in the flag passed on. The fields are read while the form is
// being filled, so the table must stay on the same record until the call returns.
void FillFMSHireNotify(TExcelWriter &AWriter, TCustomPersonsTable *APersons, TDateTime AToday,
                       const TFMSContinue &AContinue)
{
    TFmsForm form(AWriter, kFmsNarrowSkip, AContinue);
    FmsRun([&] { FmsFillEmployment(form, APersons, true, AToday); });
}

void FillFMSDismissNotify(TExcelWriter &AWriter, TCustomPersonsTable *APersons, TDateTime AToday,
                          const TFMSContinue &AContinue)
{
    TFmsForm form(AWriter, kFmsNarrowSkip, AContinue);
    FmsRun([&] { FmsFillEmployment(form, APersons, false, AToday); });
}

void PrintFMSNotify(TDateTime ADate)
{
    TClientsTable *clients = Clients();
    // The captures by reference are sound because FmsPrint calls the function before it returns.
    FmsPrint("FMSNotify", QStringLiteral("Уведомление о прибытии для ФМС..."),
             [&](TExcelWriter &W, const TFMSContinue &C) { FillFMSNotify(W, FmsPersons(clients), ADate, C); });
}

void PrintFMSOutNotify(TDateTime ADate)
{
    TClientsTable *clients = Clients();
    FmsPrint("FMSOutNotify", QStringLiteral("Уведомление об убытии для ФМС..."),
             [&](TExcelWriter &W, const TFMSContinue &C) { FillFMSOutNotify(W, FmsPersons(clients), ADate, C); });
}

void PrintFMSHireNotify(TTlmTable *ATable)
{
    // Checked before a template is asked for, so a wrong table raises at once and no workbook is
    // opened.
    TCustomPersonsTable *persons = FmsPersons(ATable);
    FmsPrint("FMSHireNotify", QStringLiteral("Уведомление о заключении трудового договора для ФМС..."),
             [&](TExcelWriter &W, const TFMSContinue &C) {
                 FillFMSHireNotify(W, persons, DateOf(LocalDateTimeNow()), C);
             });
}

void PrintFMSDismissNotify(TTlmTable *ATable)
{
    TCustomPersonsTable *persons = FmsPersons(ATable);
    FmsPrint("FMSDismissNotify", QStringLiteral("Уведомление о расторжении трудового договора для ФМС..."),
             [&](TExcelWriter &W, const TFMSContinue &C) {
                 FillFMSDismissNotify(W, persons, DateOf(LocalDateTimeNow()), C);
             });
}

void RegisterFMSNotifyModule()
{
    // The flag makes a repeated call harmless: the module's descriptor is added once per run of
    // the program.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ModuleDescriptors().Add(0, ModuleFMSStaff, 701, 149, QStringLiteral("Уведомления о трудовых договорах для ФМС"),
                            QStringLiteral("Печать уведомления для ФМС о заключении или расторжении трудовых "
                                           "договоров с иностранцами."),
                            QString(), {});
}
