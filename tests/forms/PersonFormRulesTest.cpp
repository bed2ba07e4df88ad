// The person card's rules without a window: its parts per table and record,
// names, phones, SNILS, the document watch, equal addresses and what a
// scanned document fills.
#include "forms/persons/unPersonFormRules.h"

#include "base/process/cuExceptions.h"

#include <gtest/gtest.h>

namespace
{

// Builds the smallest input the rule tests need. ExtPersons follows from the kind, true for every
// kind but employees, and each field not set here keeps the default of TPersonCardInput. A test
// that needs Editing, InDataBase or CallAvailable to differ sets it on the returned value.
TPersonCardInput PfrInput(TPersonTableKind AKind, bool ACompany, std::initializer_list<int> AModules)
{
    TPersonCardInput input;
    input.Kind = AKind;
    input.IsCompany = ACompany;
    input.ExtPersons = AKind != ptkEmployees;
    const QList<int> modules(AModules);
    // The modules are copied into a QList and captured by value because the callback outlives this
    // call, while the array behind an initializer_list lasts no longer than the caller's
    // statement.
    input.ModuleOn = [modules](int AModule) { return modules.contains(AModule); };
    return input;
}

TEST(PersonFormRules, LayoutOfPersonsAndCompanies)
{
    // A partner company: requisites, no passport or foreign tab, no gender.
    TPersonCardLayout l = PersonCardLayout(PfrInput(ptkPartners, true, {22, 29, 8192, 21}));
    EXPECT_TRUE(l.RequisitesTab);
    EXPECT_TRUE(l.Website);
    EXPECT_FALSE(l.PassportTab);
    EXPECT_FALSE(l.ForeignTab);
    EXPECT_FALSE(l.Gender);
    EXPECT_FALSE(l.ScanButton);
    EXPECT_FALSE(l.NameWordsFirstCaps) << "a company's name is never changed";
    EXPECT_TRUE(l.ConvertMenu);
    EXPECT_FALSE(l.PersonalDataAgreement);

    // A client person with every module.
    TPersonCardInput input = PfrInput(ptkClients, false, {22, 29, 8192, 21});
    // These flags come on top of the modules: a part may need both its module and the state of the
    // record or the program, so all of them are set before every part is expected at once.
    input.Editing = true;
    input.ForeignActive = true;
    input.DiscountActive = true;
    l = PersonCardLayout(input);
    EXPECT_FALSE(l.RequisitesTab);
    // The conditions are joined, so a failure here tells that at least one part is missing but not
    // which one.
    EXPECT_TRUE(l.PassportTab && l.ForeignTab && l.ForeignBox && l.Gender && l.ScanButton);
    EXPECT_TRUE(l.PersonalDataAgreement && l.Guardian && l.Discount && l.BlackList);
    EXPECT_TRUE(l.DocumentWatch);
    EXPECT_TRUE(l.Relations);
    EXPECT_TRUE(l.NameWordsFirstCaps);
    EXPECT_FALSE(l.Medicine);
    // The watch only for an existing record; no scanner, foreign or
    // conversion without their modules.
    input.Editing = false;
    // The input differs from the one above in Editing alone, so the lost watch can be due to
    // nothing else.
    EXPECT_FALSE(PersonCardLayout(input).DocumentWatch);
    l = PersonCardLayout(PfrInput(ptkClients, false, {}));
    EXPECT_FALSE(l.ScanButton || l.ForeignTab || l.ConvertMenu || l.DocumentWatch);
    input.ClientsNameNoFirstCaps = true;
    // Still the client with every module, whose names were capitalised above; the setting alone
    // turns that off.
    EXPECT_FALSE(PersonCardLayout(input).NameWordsFirstCaps);

    // An employee: the medical certificate, no consent, the schedule box.
    TPersonCardInput employee = PfrInput(ptkEmployees, false, {21});
    employee.Editing = true;
    employee.HideInScheduleActive = true;
    l = PersonCardLayout(employee);
    EXPECT_TRUE(l.Medicine && l.HideInSchedule && l.DocumentWatch && l.Relations);
    EXPECT_FALSE(l.PersonalDataAgreement || l.Guardian || l.ConvertMenu);
    // Partners take no part in the watch; own companies list no relations;
    // a table outside a database has no further tab.
    TPersonCardInput partner = PfrInput(ptkPartners, false, {21});
    partner.Editing = true;
    // Module 21 and Editing are set just as for the employee, whose card did show the watch, so
    // here the kind of table decides.
    EXPECT_FALSE(PersonCardLayout(partner).DocumentWatch);
    EXPECT_FALSE(PersonCardLayout(PfrInput(ptkOwnCompanies, true, {})).Relations);
    TPersonCardInput loose = PfrInput(ptkClients, false, {});
    // The cases above leave InDataBase at its default and still expect Relations, so this one
    // switch takes the parts away.
    loose.InDataBase = false;
    l = PersonCardLayout(loose);
    EXPECT_FALSE(l.FurtherTab || l.Relations || l.BlackList);
    // The call button needs the telephony module and a service.
    TPersonCardInput call = PfrInput(ptkClients, false, {PersonCardModuleTelephony});
    EXPECT_FALSE(PersonCardLayout(call).CallButton);
    call.CallAvailable = true;
    EXPECT_TRUE(PersonCardLayout(call).CallButton);
}

TEST(PersonFormRules, NameCase)
{
    // The pairs pin the exceptions along with the rule. Outer and doubled blanks go, and "мАРИЯ"
    // is lowered after its first letter, yet "ИП" in capitals stays while "ип" becomes "Ип". Words
    // with a hyphen or an apostrophe come back untouched, and so does "a.b.c.", though the two
    // initials of "и.п." are raised.
    const struct {
        const char *In, *Out;
    } cases[] = {
        {"иванов и.п.", "Иванов И.П."},
        {"ИП сидоров", "ИП Сидоров"},
        {"ип сидоров", "Ип Сидоров"},
        {"ООО ромашка", "ООО Ромашка"},
        {"Петров-Водкин", "Петров-Водкин"},
        {"петров-водкин", "петров-водкин"},
        {"д'артаньян", "д'артаньян"},
        {"  мАРИЯ   ивановна ", "Мария Ивановна"},
        {"smith j.", "Smith J."},
        {"a.b.c.", "a.b.c."},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormalizeNameCase(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
    // The warning is about mixing alphabets: a wholly Cyrillic or a wholly Latin name gives an
    // empty text.
    EXPECT_FALSE(LatinWarningText(QStringLiteral("Ивaнов")).isEmpty()) << "a Latin a";
    EXPECT_TRUE(LatinWarningText(QStringLiteral("Иванов")).isEmpty());
    EXPECT_TRUE(LatinWarningText(QStringLiteral("Smith")).isEmpty());
}

TEST(PersonFormRules, PhonesAndCalls)
{
    EXPECT_EQ(PhoneFormatMask(pfRussiaShort), QStringLiteral("!\\(999\\)000-00-00;1;_"));
    EXPECT_EQ(PhoneFormatMask(pf32), QStringLiteral("!\\+999\\(99\\)000-00-00;1;_"));
    EXPECT_TRUE(PhoneFormatMask(pfFree).isEmpty());
    EXPECT_EQ(PhoneShownText(QStringLiteral("9161234567"), pfRussiaShort),
              QStringLiteral("(916)123-45-67"));
    EXPECT_EQ(PhoneShownText(QStringLiteral("+44 20 1234"), pfFree), QStringLiteral("+44 20 1234"));
    // The short form stores bare digits, "(916)123-45-67" becoming "9161234567", while pfExt
    // stores the text with its signs. A mask with nothing filled in gives Null in both forms, so
    // the underscores never reach the database.
    EXPECT_EQ(PhoneStoredValue(QStringLiteral("(916)123-45-67"), pfRussiaShort),
              TVariant(QStringLiteral("9161234567")));
    EXPECT_TRUE(PhoneStoredValue(QStringLiteral("(___)___-__-__"), pfRussiaShort).IsNull());
    EXPECT_EQ(PhoneStoredValue(QStringLiteral("+1(234)567-89-01"), pfExt),
              TVariant(QStringLiteral("+1(234)567-89-01")));
    EXPECT_TRUE(PhoneStoredValue(QStringLiteral("+_(___)___-__-__"), pfExt).IsNull());
    // The short form holds no country code, so "+7" is put before it for the call; a number in the
    // free form is passed on as written.
    EXPECT_EQ(PhoneCallNumber(QStringLiteral("(916)123-45-67"), pfRussiaShort),
              QStringLiteral("+7 916 123-45-67"));
    EXPECT_EQ(PhoneCallNumber(QStringLiteral("+44 20 1234"), pfFree), QStringLiteral("+44 20 1234"));
    // The value is matched with its case and without trimming: "zadarma" and "Zadarma " both fall
    // to the other service, as an empty value does. In a comma-separated list Zadarma wins.
    EXPECT_EQ(PhoneCallServiceOf(QStringLiteral("Zadarma")), pcsZadarma);
    EXPECT_EQ(PhoneCallServiceOf(QStringLiteral("Zadarma,VirIzorir")), pcsZadarma);
    for (const char *other : {"", "VirIzorir", "zadarma", "Zadarma "})
        EXPECT_EQ(PhoneCallServiceOf(QString::fromLatin1(other)), pcsVirIzorir) << other;
}

TEST(PersonFormRules, SNILS)
{
    // The control number is the sum of the nine digits weighted 9 down to 1. For 112-233-445 that
    // is 9+8+14+12+15+12+12+8+5 = 95, so 94 fails. Numbers up to 001-001-997 are not checked,
    // hence both 00 and 99 pass there, while 001-001-998 sums to 64 and is refused with 00. The
    // dashes and the blank are required: eleven bare digits are invalid.
    const struct {
        const char *Text;
        bool Valid;
    } cases[] = {
        {"112-233-445 95", true},
        {"112-233-445 94", false},
        {"001-001-997 00", true},
        {"001-001-997 99", true},
        {"001-001-998 00", false},
        {"___-___-___ __", false},
        {"112-233-4_5 95", false},
        {"112-233-445 9", false},
        {"11223344595", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidSNILS(QString::fromLatin1(c.Text)), c.Valid) << c.Text;
    // The sum is taken modulo 101: 999-999-999 sums to 405, which leaves 1.
    EXPECT_TRUE(IsValidSNILS(QStringLiteral("999-999-999 01")));
}

TEST(PersonFormRules, DocumentWatchAndAddresses)
{
    const TDateTime today = EncodeDate(2024, 1, 10);
    TDocumentWatchShown shown = DocumentWatchShown(TVariant(today + 5), today);
    EXPECT_TRUE(shown.Checked);
    EXPECT_EQ(shown.Days, QStringLiteral("5"));
    // A watch date counts while it lies after today. At today or with no date the box is clear,
    // and the days fall back to "10" as a proposal for the next tick.
    shown = DocumentWatchShown(TVariant(today), today);
    EXPECT_FALSE(shown.Checked) << "today is no longer ahead";
    EXPECT_EQ(shown.Days, QStringLiteral("10"));
    shown = DocumentWatchShown(TVariant(), today);
    EXPECT_FALSE(shown.Checked);
    // The 0.4 is a time of day. It is cut off before the days are added, so the stored value is a
    // whole date.
    EXPECT_EQ(DocumentWatchDelay(true, QStringLiteral("0"), today + 0.4), TVariant(today));
    EXPECT_EQ(DocumentWatchDelay(true, QStringLiteral("3"), today), TVariant(today + 3));
    // With the box clear the days are not parsed, so the "x" does no harm; the same text with the
    // box ticked must throw.
    EXPECT_TRUE(DocumentWatchDelay(false, QStringLiteral("x"), today).IsNull());
    EXPECT_THROW(DocumentWatchDelay(true, QStringLiteral("x"), today), std::exception);

    const TAddressTexts5 reg{"170000", "Россия", "Тверская обл.", "Тверь", "ул. Мира, 1"};
    EXPECT_TRUE(AddressesSame(reg, reg));
    TAddressTexts5 other = reg;
    other[0].clear();
    EXPECT_FALSE(AddressesSame(reg, other)) << "the post index counts";
    // Two empty addresses are equal as texts but do not count as the same, otherwise a blank card
    // would open with its box ticked.
    EXPECT_FALSE(AddressesSame({}, {})) << "an empty registration address";
}

TEST(PersonFormRules, ScanFill)
{
    // The values have the raw shape that the fill must tidy: blanks around the number, names in
    // capitals, "^" between the parts of a text and an issuer code without its dash.
    TPassportScanResult r;
    r.DocType = dtRussianPassport;
    r.DocNumber = QStringLiteral(" 4506123456 ");
    r.SurName = QStringLiteral("ИВАНОВ");
    r.Name = QStringLiteral("ИВАН");
    r.Gender = QStringLiteral("MALE");
    r.BirthDate = EncodeDate(1980, 5, 7);
    r.BirthCity = QStringLiteral("ГОР.^ТВЕРЬ");
    r.Nationality = QStringLiteral(" russian federation ");
    r.IssuedBy = QStringLiteral("ОТДЕЛОМ^УФМС");
    r.IssuedByCode = QStringLiteral("690001");
    r.IssuedDate = EncodeDate(2006, 6, 12);
    r.Photo = "photo";
    TPersonScanFill f = PersonScanFill(r, true);
    EXPECT_EQ(f.Name, QStringLiteral("Иванов Иван"));
    EXPECT_EQ(f.Gender, 1);
    EXPECT_EQ(f.Birthday, QStringLiteral("07.05.1980"));
    EXPECT_EQ(f.BirthCity, QStringLiteral("ГОР. ТВЕРЬ"));
    EXPECT_EQ(f.Nationality, QStringLiteral("Россия"));
    EXPECT_EQ(f.PassportKind, QStringLiteral("Паспорт гражданина Российской Федерации"));
    // The ten digits of the inner passport are split 4 and 6; the nine of the abroad passport
    // below are split 2 and 7.
    EXPECT_EQ(f.PassportNumber, QStringLiteral("4506 123456"));
    EXPECT_EQ(f.IssuedBy, QStringLiteral("ОТДЕЛОМ УФМС"));
    EXPECT_EQ(f.IssuedByCode, QStringLiteral("690-001"));
    EXPECT_EQ(f.IssuedFrom, QStringLiteral("12.06.2006"));
    // EXPECT_FALSE on a field of the fill asks whether it was left unset, which is not the same as
    // being set to an empty text.
    EXPECT_FALSE(f.IssuedTo);
    EXPECT_FALSE(f.SNILS);
    EXPECT_TRUE(f.Photo);

    // The result is reused, so SurName and Name still hold ИВАНОВ ИВАН. That makes the full name
    // compete with them.
    r.DocType = dtAbroadPassport;
    r.DocNumber = QStringLiteral("751234567");
    r.FullName = QStringLiteral("ПЕТРОВ ПЁТР");
    r.IssuedByCode = QStringLiteral("690-001");
    f = PersonScanFill(r, true);
    EXPECT_EQ(f.PassportKind, QStringLiteral("Загранпаспорт гражданина Российской Федерации"));
    EXPECT_EQ(f.PassportNumber, QStringLiteral("75 1234567"));
    EXPECT_EQ(f.Name, QStringLiteral("Петров Пётр")) << "the full name goes first";
    EXPECT_EQ(f.IssuedByCode, QStringLiteral("690-001")) << "only 6 characters get the dash";

    TPassportScanResult snils;
    snils.DocType = dtSNILS;
    snils.DocNumber = QStringLiteral("11223344595");
    snils.Photo = "photo";
    f = PersonScanFill(snils, true);
    EXPECT_EQ(f.SNILS, QStringLiteral("112-233-445 95"));
    EXPECT_FALSE(f.Photo) << "a SNILS card fills no photo";
    EXPECT_FALSE(f.PassportKind);
    EXPECT_FALSE(f.PassportNumber);
    EXPECT_FALSE(f.Nationality) << "nothing read keeps the card's nationality";
    EXPECT_FALSE(PersonScanFill(snils, false).SNILS) << "a card without the SNILS edit";
    // Ten digits instead of eleven cannot be a SNILS. The field is then set to an empty text, not
    // left unset as it is for a card without the edit.
    snils.DocNumber = QStringLiteral("1122334459");
    EXPECT_EQ(PersonScanFill(snils, true).SNILS, QString());
    EXPECT_EQ(PersonScanFill(TPassportScanResult(), true).Gender, 0);
}

} // namespace

TEST(PersonFormRules, MigrationServiceNotices)
{
    // Notices need a client who is a person, with or without the staff module. Employment needs
    // that module and a person among clients, employees or partners. A company gets neither.
    const struct {
        TPersonTableKind Kind;
        bool Company;
        bool Staff; // module 257
        bool Notices, Employment;
    } cases[] = {
        {ptkClients, false, false, true, false},
        {ptkClients, false, true, true, true},
        {ptkClients, true, true, false, false},
        {ptkEmployees, false, true, false, true},
        {ptkPartners, false, true, false, true},
        {ptkOwnCompanies, false, true, false, false},
    };
    for (const auto &c : cases) {
        // A braced list cannot be an operand of the conditional operator, so the choice is made
        // between two whole calls.
        const TPersonCardLayout l = PersonCardLayout(c.Staff ? PfrInput(c.Kind, c.Company, {PersonCardModuleFMSStaff})
                                                           : PfrInput(c.Kind, c.Company, {}));
        EXPECT_EQ(l.FMSNotices, c.Notices) << int(c.Kind) << c.Company;
        EXPECT_EQ(l.FMSEmployment, c.Employment) << int(c.Kind) << c.Company;
    }
    // The same client and module gave both parts in the second row of the table, so their absence
    // is due to InDataBase.
    TPersonCardInput loose = PfrInput(ptkClients, false, {PersonCardModuleFMSStaff});
    loose.InDataBase = false;
    EXPECT_FALSE(PersonCardLayout(loose).FMSNotices || PersonCardLayout(loose).FMSEmployment);
}

TEST(PersonFormRules, VerificationActButtonOnlyForClientAndPartnerCompanies)
{
    // The first two rows meet all the conditions; each later row breaks one of them: a person
    // instead of a company, another kind of table, or the module switched off.
    const struct {
        TPersonTableKind Kind;
        bool Company;
        bool Module; // the acts' module
        bool Shown;
    } cases[] = {
        {ptkClients, true, true, true},     {ptkPartners, true, true, true},
        {ptkClients, false, true, false},   {ptkPartners, false, true, false},
        {ptkOwnCompanies, true, true, false}, {ptkEmployees, true, true, false},
        {ptkClients, true, false, false},
    };
    for (const auto &c : cases) {
        const TPersonCardLayout l = PersonCardLayout(
            c.Module ? PfrInput(c.Kind, c.Company, {PersonCardModuleVerificationActs})
                     : PfrInput(c.Kind, c.Company, {}));
        EXPECT_EQ(l.VerificationAct, c.Shown) << int(c.Kind) << c.Company << c.Module;
    }
    TPersonCardInput loose = PfrInput(ptkClients, true, {PersonCardModuleVerificationActs});
    loose.InDataBase = false;
    EXPECT_FALSE(PersonCardLayout(loose).VerificationAct);
}
