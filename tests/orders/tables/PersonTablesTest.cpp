// The person fields every person table has, the fields calculated from them,
// the company requisites, the conversion of a person into a company and the
// names of roles.
#include "../../model/TriggerRecorder.h"
#include "../BusinessFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTlmTableLocks.h"

#include <QDate>

#include <gtest/gtest.h>

namespace
{

// The date the tests treat as today. A test assigns it to move the clock, and the fixture
// constructor puts 1 March 2023 back, so a date set by one test does not reach the next.
TDateTime PersonTablesToday = EncodeDate(2023, 3, 1);
// TDateTime counts days, with the time of day as the fraction, so adding 0.5 gives noon of the
// chosen date. The value is read from the variable at each call, which lets a test change the date
// without installing the clock again.
TDateTime PersonTablesClock()
{
    return PersonTablesToday + 0.5;
}

class PersonTablesTest : public ::testing::Test
{
protected:
    BusinessDataBase db;
    // Initialised from db, so it must stay declared below it: members are built in the order of
    // their declaration.
    TClientsTable *clients = db.clients;

    PersonTablesTest()
    {
        PersonTablesToday = EncodeDate(2023, 3, 1);
        // The clock is shared through Instance(), so while a test runs it holds for all code that
        // asks this object for the time, not just for the fixture.
        TDateTimeObject::Instance().SetMachineClock(&PersonTablesClock);
    }
    // Puts the real clock back, because the shared object outlives the fixture and later tests
    // would otherwise go on running in March 2023.
    ~PersonTablesTest() override
    {
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }

    // Adds one record inside its own transaction and passes on the new ID. ASet assigns the fields
    // of the new record and is handed to AddRecord by reference.
    template <class F> TID Add(TTlmTable *ATable, F &&ASet)
    {
        return db.InTransaction([&] { return AddRecord(ATable, ASet); });
    }
    // Changes an existing record in its own transaction. The callback has to return a TID, as it
    // does in Add, so an empty one is returned and dropped.
    template <class F> void Edit(TTlmTable *ATable, const TID &AID, F &&ASet)
    {
        db.InTransaction([&] {
            EditRecord(ATable, AID, ASet);
            return TID();
        });
    }
    // Sets nothing but the name. Tests rely on the rest staying unset, for instance on the missing
    // birthday in the age test.
    TID AddPerson(const QString &AName)
    {
        return Add(clients, [&] { clients->NameField()->SetValue(AName); });
    }
    // A field's text in a record, as a grid reads it.
    QString Text(TTlmTable *ATable, const TID &AID, TTlmField *AField)
    {
        // The lock covers both the search and the read, since the field gives the value of
        // whichever record the table currently stands on.
        TTableReadLock lock(ATable);
        EXPECT_TRUE(ATable->Locate(AID));
        // A null value becomes a null QString, which Qt compares equal to an empty one. An
        // expected QString() or "" therefore matches a field that is null as well as one that
        // holds empty text.
        return AField->AsVariant().IsNull() ? QString() : AField->AsVariant().ToText();
    }
};

TEST_F(PersonTablesTest, NamePartsInitialsAndTransliteration)
{
    // An empty string in a column means that the name has no such part, and the initials then
    // shorten with it: two words give "Петров И.", one word gives just "Щукин".
    const struct {
        const char *Name, *Last, *First, *Middle, *Initials, *Translit;
    } cases[] = {
        {"Иванов Иван Петрович", "Иванов", "Иван", "Петрович", "Иванов И.П.",
         "Ivanov Ivan Petrovich"},
        {"Петров Иван", "Петров", "Иван", "", "Петров И.", "Petrov Ivan"},
        {"Щукин", "Щукин", "", "", "Щукин", "SHCHukin"},
        // Any run of blanks separates two words, so no part is empty.
        {"Ёлкин   Жан  Щедрович", "Ёлкин", "Жан", "Щедрович", "Ёлкин Ж.Щ.",
         "YOlkin   ZHan  SHCHedrovich"},
    };
    for (const auto &c : cases) {
        const TID id = AddPerson(QString::fromUtf8(c.Name));
        const QString name = QString::fromUtf8(c.Name);
        EXPECT_EQ(Text(clients, id, clients->Name1()), QString::fromUtf8(c.Last)) << c.Name;
        EXPECT_EQ(Text(clients, id, clients->Name2()), QString::fromUtf8(c.First)) << c.Name;
        EXPECT_EQ(Text(clients, id, clients->Name3()), QString::fromUtf8(c.Middle)) << c.Name;
        EXPECT_EQ(Text(clients, id, clients->NameF()), QString::fromUtf8(c.Initials)) << c.Name;
        // Transliteration works on the name as typed, so the runs of blanks that the splitting
        // ignores are kept here: three blanks after "YOlkin" and two after "ZHan".
        EXPECT_EQ(Text(clients, id, clients->NameTranslit()), QString::fromUtf8(c.Translit))
            << c.Name;
        // The expected text comes from TransliterateName itself, so this checks that the field
        // applies that function to the surname alone. The function is compared with fixed texts
        // below.
        EXPECT_EQ(Text(clients, id, clients->Name1Translit()),
                  TransliterateName(QString::fromUtf8(c.Last)));
    }
    // A capital that turns into several Latin letters gives all of them in capitals, even before a
    // small letter: "YOlka", not "Yolka".
    EXPECT_EQ(TransliterateName(QStringLiteral("Ёлка")), QStringLiteral("YOlka"));
    EXPECT_EQ(TransliterateName(QStringLiteral("Щ ж")), QStringLiteral("SHCH zh"));
    // The hard sign disappears, "й" becomes "j" and "ы" becomes "y", while the comma, the digit,
    // the hyphen and the blanks pass through.
    EXPECT_EQ(TransliterateName(QStringLiteral("Съезд, 1-й Ыб")), QStringLiteral("Sezd, 1-j Yb"));
    EXPECT_EQ(TransliterateName(QStringLiteral("John O'Neil 42")),
              QStringLiteral("John O'Neil 42"));
    QString last, rest;
    // Only the first word is the surname, and everything after it is the rest, so a name of four
    // words loses nothing. The leading blank and the double blank after the surname end up in
    // neither part.
    TCustomPersonsTable::ExtractFIO(QStringLiteral(" Мамедов  Рустам Алиевич оглы"), last, rest);
    EXPECT_EQ(last, QStringLiteral("Мамедов"));
    EXPECT_EQ(rest, QStringLiteral("Рустам Алиевич оглы"));
}

TEST_F(PersonTablesTest, DocumentNumberGenderAndDocumentKind)
{
    const TID id = Add(clients, [&] {
        clients->NameField()->SetValue(QStringLiteral("Петрова Мария"));
        clients->PassportNumber()->SetValue(QStringLiteral("45 06 123456"));
        clients->PassportKind()->SetValue(QStringLiteral("Паспорт гражданина Российской Федерации"));
        clients->Gender()->SetValue(GenderFemale);
    });
    // The number is what follows the last blank and the series is everything before it, so the
    // blank inside "45 06" stays in the series.
    EXPECT_EQ(Text(clients, id, clients->PassportNumberSer()), QStringLiteral("45 06"));
    EXPECT_EQ(Text(clients, id, clients->PassportNumberNum()), QStringLiteral("123456"));
    EXPECT_EQ(Text(clients, id, clients->PassportKindShort()), QStringLiteral("Паспорт РФ"));
    EXPECT_EQ(Text(clients, id, clients->Gender1()), QStringLiteral("Ж"));
    EXPECT_EQ(Text(clients, id, clients->Gender2()), QStringLiteral("жен"));
    // These two fields hold a mark to print, not a boolean: "*" in the one that applies and
    // nothing in the other.
    EXPECT_EQ(Text(clients, id, clients->IsFemale()), QStringLiteral("*"));
    EXPECT_EQ(Text(clients, id, clients->IsMale()), QString());
    // Edits the same record, so the checks below also show that calculated fields follow their
    // sources and that the old series "45 06" does not linger.
    Edit(clients, id, [&] {
        clients->PassportNumber()->SetValue(QStringLiteral("123456"));
        clients->PassportKind()->SetValue(QStringLiteral("Свидетельство о рождении"));
        clients->Gender()->SetValue(7);
    });
    // With no blank in "123456" there is nothing to split, so the whole text is the number and the
    // series is empty.
    EXPECT_EQ(Text(clients, id, clients->PassportNumberSer()), QString());
    EXPECT_EQ(Text(clients, id, clients->PassportNumberNum()), QStringLiteral("123456"));
    // A kind of document without a short form is shown in full.
    EXPECT_EQ(Text(clients, id, clients->PassportKindShort()),
              QStringLiteral("Свидетельство о рождении"));
    EXPECT_EQ(Text(clients, id, clients->Gender1()), QString()) << "only 1 and 2 have a letter";
    QString series, number;
    // Two blanks stand before the number here, and the series must come out without a trailing
    // one.
    TCustomPersonsTable::ExtractPassportNumber(QStringLiteral("45 06  123456"), series, number);
    EXPECT_EQ(series, QStringLiteral("45 06"));
    EXPECT_EQ(number, QStringLiteral("123456"));

    // The given name may come before or after the surname, and a run of blanks between them does
    // no harm. A company name and an empty string give no gender at all.
    const struct {
        const char *Name;
        bool Found, Male, Female;
    } genders[] = {
        {"Петрова Мария", true, false, true},
        {"Иван Петров", true, true, false},
        {"Сидоров  Пётр", true, true, false},
        {"ООО Ромашка", false, false, false},
        {"", false, false, false},
    };
    for (const auto &g : genders) {
        // Both flags start as true so that the rows without a gender prove that the function
        // clears them itself instead of leaving the caller's values.
        bool male = true, female = true;
        EXPECT_EQ(DetectGenderByName(QString::fromUtf8(g.Name), male, female), g.Found) << g.Name;
        EXPECT_EQ(male, g.Male) << g.Name;
        EXPECT_EQ(female, g.Female) << g.Name;
    }
}

TEST_F(PersonTablesTest, AgeIsTheCalendarAge)
{
    // Someone born on 29 February becomes a year older on 28 February of a common year, so the age
    // is 1 on 28 February 2021. In the leap year 2024 the birthday is the 29th again: 3 the day
    // before, 4 on the day. The last row crosses a New Year, where subtracting the year numbers
    // would give 33 instead of 32.
    const struct {
        TDateTime Born, Today;
        int Age;
    } cases[] = {
        {EncodeDate(2022, 3, 1), EncodeDate(2023, 3, 1), 1},
        {EncodeDate(2022, 3, 1), EncodeDate(2023, 2, 28), 0},
        {EncodeDate(2023, 3, 1), EncodeDate(2023, 3, 1), 0},
        {EncodeDate(2020, 2, 29), EncodeDate(2021, 2, 28), 1},
        {EncodeDate(2020, 2, 29), EncodeDate(2021, 2, 27), 0},
        {EncodeDate(2020, 2, 29), EncodeDate(2024, 2, 28), 3},
        {EncodeDate(2020, 2, 29), EncodeDate(2024, 2, 29), 4},
        {EncodeDate(1990, 12, 31), EncodeDate(2023, 1, 1), 32},
    };
    for (const auto &c : cases) {
        // Moves the clock, so that LocalDateToday() below returns the date of this row.
        PersonTablesToday = c.Today;
        EXPECT_EQ(CalendarYearsBetween(c.Born, LocalDateToday()), c.Age)
            << QDateFromDate(c.Born).toString(Qt::ISODate).toStdString() << " "
            << QDateFromDate(c.Today).toString(Qt::ISODate).toStdString();
    }
    // The loop leaves the clock at its last row, 1 January 2023, when a child born on 1 March 2022
    // is still 0. Going back to 1 March makes the expected age 1.
    PersonTablesToday = EncodeDate(2023, 3, 1);
    const TID born = Add(clients, [&] {
        clients->NameField()->SetValue(QStringLiteral("Малыш"));
        clients->Birthday()->SetValue(EncodeDate(2022, 3, 1));
    });
    EXPECT_EQ(Text(clients, born, clients->Age()), QStringLiteral("1"));
    const TID unknown = AddPerson(QStringLiteral("Без даты"));
    // Without a birthday the age is empty rather than 0, which is a real age, as the row with
    // equal dates shows.
    EXPECT_EQ(Text(clients, unknown, clients->Age()), QString());
}

TEST_F(PersonTablesTest, CompanyKeepsNamePartsAndComputesTheDirector)
{
    // The company name has three words on purpose: for a person it would split into surname, first
    // name and middle name.
    const TID company = Add(clients, [&] {
        clients->IsCompany()->SetValue(true);
        clients->NameField()->SetValue(QStringLiteral("ООО Ромашка Плюс"));
        clients->Director()->SetValue(QStringLiteral("Сидоров Пётр Ильич"));
        clients->DirectorPost()->SetValue(QStringLiteral("Генеральный директор"));
    });
    // The type of the list is spelled out because the accessors may return different field
    // classes, and a bare braced list needs a single element type.
    for (TTlmField *field : std::initializer_list<TTlmField *>{
             clients->Name1(), clients->Name2(), clients->Name3(), clients->NameF(),
             clients->Name1Translit()})
        EXPECT_EQ(Text(clients, company, field), QString()) << field->FieldName().toStdString();
    // The transliteration of the whole name is filled for companies too. Only the fields that
    // depend on the parts of a name stay empty.
    EXPECT_EQ(Text(clients, company, clients->NameTranslit()), QStringLiteral("OOO Romashka Plyus"));
    EXPECT_EQ(Text(clients, company, clients->Director1()), QStringLiteral("Сидоров"));
    EXPECT_EQ(Text(clients, company, clients->Director3()), QStringLiteral("Ильич"));
    EXPECT_EQ(Text(clients, company, clients->DirectorF()), QStringLiteral("Сидоров П.И."));
    // The calculated form is the genitive, and it starts with a small letter although the post was
    // typed with a capital.
    EXPECT_EQ(Text(clients, company, clients->DirectorPostRP()),
              QStringLiteral("генерального директора"));
    // A post the rule does not know (lower case included) keeps what the
    // user typed.
    Edit(clients, company, [&] {
        // The form typed by the user is set before the post, so the change of post that follows
        // has the chance to overwrite it and must not do so.
        clients->DirectorPostRP()->SetValue(QStringLiteral("главы"));
        clients->DirectorPost()->SetValue(QStringLiteral("директор"));
    });
    EXPECT_EQ(Text(clients, company, clients->DirectorPostRP()), QStringLiteral("главы"));
    // The capitalised post is one the rule knows, so this time the calculated form replaces the
    // "главы" left by the previous edit.
    Edit(clients, company, [&] { clients->DirectorPost()->SetValue(QStringLiteral("Директор")); });
    EXPECT_EQ(Text(clients, company, clients->DirectorPostRP()), QStringLiteral("директора"));
    // A person's director is no one's.
    const TID person = Add(clients, [&] {
        clients->NameField()->SetValue(QStringLiteral("Орлов Олег"));
        clients->Director()->SetValue(QStringLiteral("Сидоров Пётр Ильич"));
    });
    // The director's name is stored for this person, but it is split only when the record is a
    // company.
    EXPECT_EQ(Text(clients, person, clients->Director1()), QString());
    EXPECT_EQ(Text(clients, person, clients->Name1()), QStringLiteral("Орлов"));
}

TEST_F(PersonTablesTest, ConversionClearsThePersonsDocumentsNotTheAddresses)
{
    // Fills fields from both groups, those the conversion must clear and those it must keep, so
    // that an empty result below cannot come from a field that was never set.
    const TID id = Add(clients, [&] {
        clients->NameField()->SetValue(QStringLiteral("Орлов Олег"));
        clients->Gender()->SetValue(GenderMale);
        clients->Birthday()->SetValue(EncodeDate(1980, 5, 5));
        clients->PassportNumber()->SetValue(QStringLiteral("45 06 123456"));
        clients->Nationality()->SetValue(QStringLiteral("Россия"));
        clients->BirthAddr()->Country()->SetValue(QStringLiteral("Россия"));
        clients->BirthAddr()->City()->SetValue(QStringLiteral("Тверь"));
        clients->YAddr()->City()->SetValue(QStringLiteral("Москва"));
        clients->LAddr()->City()->SetValue(QStringLiteral("Казань"));
        clients->Phone()->SetValue(QStringLiteral("9161234567"));
    });
    db.InTransaction([&] {
        // The conversion works on the table's current record, so the table is locked first, then
        // moved to the record, and only then converted.
        TTableUpdateLock lock(clients, true);
        clients->Locate(id);
        clients->ConvertCurrentToCompany();
        return TID();
    });
    // The expected text is made from a true variant, so the test does not depend on how a boolean
    // is written as text.
    EXPECT_EQ(Text(clients, id, clients->IsCompany()), TVariant(true).ToText());
    // The birth address is cleared along with the personal data, unlike the two addresses checked
    // after the loop.
    for (TTlmField *field : std::initializer_list<TTlmField *>{
             clients->Gender(), clients->Birthday(), clients->PassportNumber(),
             clients->Nationality(), clients->BirthAddr()->Country(),
             clients->BirthAddr()->City()})
        EXPECT_EQ(Text(clients, id, field), QString()) << field->FieldName().toStdString();
    EXPECT_EQ(Text(clients, id, clients->YAddr()->City()), QStringLiteral("Москва"));
    EXPECT_EQ(Text(clients, id, clients->LAddr()->City()), QStringLiteral("Казань"));
    EXPECT_EQ(Text(clients, id, clients->Phone()), QStringLiteral("9161234567"));
}

TEST_F(PersonTablesTest, FilterByIsCompanyKeepsUnknownRecords)
{
    const TID person = AddPerson(QStringLiteral("Орлов Олег"));
    const TID company = db.AddClient(QStringLiteral("ООО Ромашка"), true);
    // No record has this ID, so its company flag cannot be read. It must survive the filter
    // whichever value is asked for.
    const TID unknown(QStringLiteral("NoSuchClient"));
    TIDs ids{person, unknown, company};
    // The list is filtered in place and keeps its order: person, unknown, company becomes unknown,
    // company.
    clients->FilterByIsCompany(ids, true);
    EXPECT_EQ(ids, TIDs({unknown, company}));
    // Filled again because the call above has already removed the person from the list.
    ids = {person, unknown, company};
    clients->FilterByIsCompany(ids, false);
    EXPECT_EQ(ids, TIDs({person, unknown}));
    ids.clear();
    clients->FilterByIsCompany(ids, false);
    EXPECT_TRUE(ids.isEmpty());
}

TEST_F(PersonTablesTest, RoleBearsTheEmployeesName)
{
    // The employee and the client live in different tables and have different names, so the checks
    // below can tell which of the two the role takes.
    const TID employee =
        Add(db.persons, [&] { db.persons->NameField()->SetValue(QStringLiteral("Кассир Клава")); });
    const TID client = AddPerson(QStringLiteral("Гость Гена"));
    auto *agents = Promouters();
    const TID role = Add(agents, [&] {
        agents->EmployeeID()->SetValue(employee);
        agents->ClientID()->SetValue(client);
    });
    EXPECT_EQ(Text(agents, role, agents->Name()), QStringLiteral("Кассир Клава"));
    // Created after the records have been added, so the counts below concern the two explicit
    // calls.
    TriggerRecorder recorder;
    // The trigger is called for the role, but the event has to name the employee behind it, with
    // the employees' table and not the table of roles.
    agents->CallTriggerFor(role, 716);
    // Stops the test when nothing was recorded, since the next lines index into the list.
    ASSERT_EQ(recorder.Fired.size(), 1);
    EXPECT_EQ(recorder.Fired[0].PersonsTable, db.persons);
    EXPECT_EQ(recorder.Fired[0].Persons, TIDs({employee}));
    // A person record names itself.
    clients->CallTriggerFor(client, TriggerClientCreated);
    // The recorder is not cleared between the calls, so the second event is added after the first.
    ASSERT_EQ(recorder.Fired.size(), 2);
    EXPECT_EQ(recorder.Fired[1].PersonsTable, clients);
    EXPECT_EQ(recorder.Fired[1].Persons, TIDs({client}));
}

// Does not use the fixture, whose database is built with its own set of modules. This one needs a
// database that was created without one of them.
TEST(PersonTablesModules, CompanyFieldsNeedTheirModuleExceptInOwnCompanies)
{
    TIntegerDynArray modules = BusinessModules();
    // 8192 is the code of the module for companies among persons. It has to be out of the list
    // before the database is built from it.
    modules.removeAll(8192);
    BusinessDataBase db(modules);
    // Read after the database has been built, and cast without a check because the variable has
    // the type of a general table.
    auto *companies = static_cast<TOwnCompaniesTable *>(OwnCompaniesTable);
    for (TCustomExtPersonsTable *table :
         std::initializer_list<TCustomExtPersonsTable *>{db.clients, Partners()}) {
        EXPECT_FALSE(table->IsCompany()->Active()) << table->TableName().toStdString();
        EXPECT_FALSE(table->Director()->Active());
        EXPECT_FALSE(table->KS()->Active());
    }
    // The same three fields stay active here although the module is off, so their activity is
    // decided per table and not by the module alone.
    EXPECT_TRUE(companies->IsCompany()->Active());
    EXPECT_TRUE(companies->Director()->Active());
    EXPECT_TRUE(companies->KS()->Active());
}

TEST_F(PersonTablesTest, FieldsInTheirOrderWithMacrosAndModules)
{
    // The person fields keep their places: after the name, before the notes.
    QStringList names;
    for (int i = 0; i < clients->FieldCount(); ++i)
        names << clients->Fields(i)->FieldName();
    const QStringList expected = {
        "Name",        "Image",        "ImageSize",     "Name1",       "Name2",
        "Name3",       "NameF",        "NameLatin",     "Name1Translit", "Name2Translit",
        "Name3Translit", "Phone",      "FullPhoneSpecified", "AdditPhones", "Email",
        "AdditEmails", "Gender",       "Gender1",       "Gender2",     "IsMale",
        "IsFemale",    "Birthday"};
    // Picks the expected names out of the full list in table order. Equality then means that each
    // is present once and in the right relative order, while other fields may still stand between
    // them.
    QStringList person;
    for (const QString &name : names)
        if (expected.contains(name))
            person << name;
    EXPECT_EQ(person, expected);
    // Compares places in the full list, so the two fields need not be neighbours.
    const auto before = [&](const char *A, const char *B) {
        return names.indexOf(QString::fromLatin1(A)) < names.indexOf(QString::fromLatin1(B));
    };
    // The pairs sample the borders between groups of fields, from the birthday through addresses,
    // documents and relations to the company requisites and the notes, without fixing each field
    // in between.
    for (const auto &[a, b] : std::initializer_list<std::pair<const char *, const char *>>{
             {"Birthday", "Age"}, {"Age", "YCountry"}, {"YAddress", "YAddrDate"},
             {"YAddrDate", "Country"}, {"Nationality", "PassportKind"},
             {"PassportTo", "BirthCountry"}, {"BirthCity", "INN"}, {"SNILS", "DocumentLimitsDelay"},
             {"DocumentLimitsNearDate", "IsForeign"}, {"PatentTo", "PrevLivingRegion"},
             {"PrevLivingAddress", "Relations"}, {"Relations", "IsCompany"}, {"KS", "Notes"}})
        EXPECT_TRUE(before(a, b)) << a << " before " << b;
    EXPECT_TRUE(clients->Director()->Active()) << "the company-persons module is on";
    EXPECT_EQ(clients->NameTranslit()->Macro(), QStringLiteral("NAMETRANSLIT"));
    // A macro name need not repeat the field name: the stored gender is GENDER3. The field checked
    // next has no macro at all.
    EXPECT_EQ(clients->Gender()->Macro(), QStringLiteral("GENDER3"));
    EXPECT_TRUE(clients->VisitKPPCode()->Macro().isEmpty());
    EXPECT_EQ(clients->PassportKindShort()->MacroDescriptionsPath(),
              QStringLiteral("Документ, удостоверяющий личность"));
    // QChar(1) separates the levels of the path, so the macros of this address sit in a group
    // inside another group.
    EXPECT_EQ(clients->PrevLivingAddr()->Region()->MacroDescriptionsPath(),
              QStringLiteral("Иностранец") + QChar(1) +
                  QStringLiteral("Адрес прежнего места пребывания в стране"));
    // The same inherited field gets different options in different tables: clients show the age in
    // the selection form, employees count it as minor.
    EXPECT_TRUE(clients->Age()->Options().Contains(foShowInSelectForm));
    EXPECT_TRUE(db.persons->Age()->Options().Contains(foMinor));
    EXPECT_FALSE(db.persons->Age()->Options().Contains(foShowInSelectForm));
    // The phone field knows its companion fields, and these links must lead to the fields of the
    // same table.
    EXPECT_EQ(clients->Phone()->FullSpecifiedField(), clients->FullPhoneSpecified());
    EXPECT_EQ(clients->Phone()->AdditValuesField(), clients->AdditPhones());
    EXPECT_EQ(clients->Email()->AdditValuesField(), clients->AdditEmails());
    // The document watch: module 21, switched off for partners.
    EXPECT_FALSE(clients->DocumentLimitsDocs()->Active()) << "module 21 is off here";
    // CustomActive is checked apart from the module: it is off for partners and on for clients,
    // even though module 21 is off in this database.
    EXPECT_FALSE(Partners()->DocumentLimitsDelay()->CustomActive());
    EXPECT_TRUE(clients->DocumentLimitsDelay()->CustomActive());
    const TModuleDescriptor *watch = ModuleDescriptors().Find(ModuleDocumentLimitsWatch);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->Link, QStringLiteral("documentlimitswatch"));
    EXPECT_TRUE(watch->Description.startsWith(QStringLiteral("Модуль следит за сроками")));
}

TEST_F(PersonTablesTest, OldNameMacrosAndBirthDateOnlyWhenFilled)
{
    const TID id = Add(clients, [&] {
        clients->NameField()->SetValue(QStringLiteral("Иванов Иван Петрович"));
        clients->Birthday()->SetValue(EncodeDate(1980, 5, 7));
    });
    // Held to the end of the test, because both calls of CurrentFillMacros read the record found
    // on the next line.
    TTableReadLock lock(clients);
    clients->Locate(id);
    // The first list is filled with mfmAll and the second with mfmDefine, from the same record, so
    // the mode alone accounts for the difference in what they contain.
    TMacros filled(mtGeneral, mfmAll);
    clients->CurrentFillMacros(&filled);
    TMacro *old = filled.Find(QStringLiteral("CLIENTNAMEF"));
    ASSERT_NE(old, nullptr);
    // The old name still resolves, but it carries the deprecated flag.
    EXPECT_TRUE(old->Options() & moDeprecated);
    ASSERT_NE(filled.Find(QStringLiteral("BDATE")), nullptr);
    ASSERT_NE(filled.Find(QStringLiteral("NAMEF")), nullptr);
    TMacros defined(mtGeneral, mfmDefine);
    clients->CurrentFillMacros(&defined);
    // In mfmDefine mode the old names and BDATE are left out. NAME1 is checked as well, to show
    // that the list is not simply empty.
    EXPECT_EQ(defined.Find(QStringLiteral("CLIENTNAME")), nullptr);
    EXPECT_EQ(defined.Find(QStringLiteral("BDATE")), nullptr);
    EXPECT_NE(defined.Find(QStringLiteral("NAME1")), nullptr);
}

TEST_F(PersonTablesTest, PartnerImagesFollowTheCompanyFlag)
{
    auto *partners = Partners();
    const TID company = Add(partners, [&] {
        partners->NameField()->SetValue(QStringLiteral("ООО Партнер"));
        partners->IsCompany()->SetValue(true);
    });
    // The company flag is never set for this partner, and an unset flag gives the image of a
    // person.
    const TID person =
        Add(partners, [&] { partners->NameField()->SetValue(QStringLiteral("Петров Иван")); });
    TTableReadLock lock(partners);
    // The image belongs to the current record, so the table has to be moved before each check.
    partners->Locate(company);
    EXPECT_EQ(partners->CurrentImageIndex(), 88);
    partners->Locate(person);
    EXPECT_EQ(partners->CurrentImageIndex(), 29);
    // Gives the image from the flag alone, with no record, and must agree with the value for the
    // company above.
    EXPECT_EQ(TPartnersTable::GetImageIndexEx(true), 88);
}

} // namespace
