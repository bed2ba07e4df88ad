// The migration-service notice: the two forms, the namespaces, the address,
// the dates and the migration card.
#include "orders/operations/unExportXMLForFMS.h"

#include "../../common/TestFolder.h"
#include "../BusinessFixture.h"
#include "base/values/cuDateTime.h"
#include "engine/fields/unTlmAddressFields.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/settings/unDictionaries.h"
#include "model/settings/unModuleDescriptors.h"
#include "orders/tables/unBookingTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace
{

// Fills a notice by hand, without a database. AForeign selects the form, and the fields not set
// here, such as DocumentValidTo and the migration card, serve the tests of what is left out.
TXMLForFMSData FmsTestData(bool AForeign)
{
    TXMLForFMSData d;
    d.IsForeign = AForeign;
    d.LastName = QStringLiteral("Иванов");
    d.FirstName = QStringLiteral("Иван");
    d.Gender = QStringLiteral("M");
    d.BirthDate = EncodeDate(1980, 5, 7);
    d.DocumentNumber = QStringLiteral("123456");
    // Both dates share one value, so the tests can expect the same text for issued and validFrom.
    d.DocumentIssuedDate = d.DocumentValidFrom = EncodeDate(2010, 3, 4);
    d.LivingAddress.Region = QStringLiteral("Москва");
    d.LivingAddress.Street = QStringLiteral("Тверская");
    // The arguments are the house, a middle part and the flat. The middle one is empty and adds no
    // entry, so two remain.
    d.LivingAddress.SetHousing(QStringLiteral("5"), QString(), QStringLiteral("12"));
    d.StayPeriod = {EncodeDate(2024, 6, 1), EncodeDate(2024, 6, 3)};
    d.RegistrationDate = EncodeDate(2024, 6, 1);
    d.RoomItem = QStringLiteral("101");
    return d;
}

// Element paths ("a/b/c") with their texts, and the root's attributes.
struct FmsTestDoc {
    QString Root;
    QStringList Attributes;
    // Holds only elements with a text of their own. An empty element and a missing one both read
    // as an empty string here, so presence has to be checked in Paths.
    QMap<QString, QString> Texts;
    // Every element in document order, empty ones included. The root is cut from the paths and
    // appears itself as an empty string.
    QStringList Paths;
};

// Reads the text once, keeping the names of the open elements on a stack. A path is that stack
// without the root, so dateFrom inside ns1:stayPeriod under ns1:form5 becomes
// "ns1:stayPeriod/dateFrom".
FmsTestDoc FmsTestParse(const QString &AText)
{
    FmsTestDoc doc;
    QXmlStreamReader xml(AText);
    // With namespace processing off, the xmlns declarations come through as plain attributes and
    // the names keep their prefixes. The tests compare both, so it must be set before reading
    // starts.
    xml.setNamespaceProcessing(false);
    QStringList stack;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // The stack is empty only at the root's start tag, so attributes of inner elements are
            // not collected.
            if (stack.isEmpty()) {
                doc.Root = xml.qualifiedName().toString();
                for (const QXmlStreamAttribute &a : xml.attributes())
                    doc.Attributes << a.qualifiedName().toString() + u'=' + a.value().toString();
            }
            // The name goes on the stack before the path is taken, so the path includes the
            // element itself. The end tag takes it off again. Text may arrive in several pieces
            // and is therefore appended.
            stack << xml.qualifiedName().toString();
            doc.Paths << stack.mid(1).join(u'/');
        } else if (xml.isCharacters() && !xml.isWhitespace())
            doc.Texts[stack.mid(1).join(u'/')] += xml.text().toString();
        else if (xml.isEndElement())
            stack.removeLast();
    }
    // The reader also reports its end after an error, so broken XML leaves the loop quietly and is
    // noticed only here.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return doc;
}

TEST(ExportXMLForFMS, RussianAndForeignForms)
{
    const FmsTestDoc russian = FmsTestParse(XMLForFMSText(FmsTestData(false), {}));
    EXPECT_EQ(russian.Root, QStringLiteral("ns1:form5"));
    const QString n = QString::fromUtf16(XMLForFMSNamespaceBase);
    // The checks below read positions up to 19, so a shorter list has to stop the test first.
    ASSERT_EQ(russian.Attributes.size(), 20);
    EXPECT_EQ(russian.Attributes[0],
              QStringLiteral("xmlns=") + n + QStringLiteral("/replication/core"));
    // The same namespace stands at position 6 in both forms, but its prefix differs: ns10 here,
    // ns11 in the foreign form.
    EXPECT_EQ(russian.Attributes[6],
              QStringLiteral("xmlns:ns10=") + n + QStringLiteral("/application/registration"));
    EXPECT_EQ(russian.Attributes[18], QStringLiteral("schemaVersion=1.0"));
    EXPECT_EQ(russian.Attributes[19],
              QStringLiteral("xmlns:ns1=") + n + QStringLiteral("/replication/hotel/form5"));
    EXPECT_TRUE(russian.Paths.contains(QStringLiteral("ns1:personDataDocument/person/lastName")));
    EXPECT_EQ(russian.Texts.value(QStringLiteral("ns1:stayPeriod/dateFrom")),
              QStringLiteral("2024-06-01"));
    EXPECT_EQ(russian.Texts.value(QStringLiteral("ns1:registrationDate")),
              QStringLiteral("2024-06-01"));
    // The birth date is written as day.month.year, unlike the dates of the stay and the document,
    // which are year-month-day.
    EXPECT_EQ(russian.Texts.value(QStringLiteral("ns1:personDataDocument/person/birthDate")),
              QStringLiteral("07.05.1980"));
    const QString doc = QStringLiteral("ns1:personDataDocument/document/");
    EXPECT_EQ(russian.Texts.value(doc + QStringLiteral("issued")), QStringLiteral("2010-03-04"));
    EXPECT_EQ(russian.Texts.value(doc + QStringLiteral("validFrom")), QStringLiteral("2010-03-04"));
    // The data has no end of validity, so the element is left out altogether, not written empty.
    EXPECT_FALSE(russian.Paths.contains(doc + QStringLiteral("validTo")));
    // Address parts are joined with "$" and an empty part keeps its separator. Region and street
    // are the first and sixth of six parts, so four empty ones between them give five signs in a
    // row.
    EXPECT_EQ(
        russian.Texts.value(QStringLiteral("ns1:livingAddress/russianAddress/addressObjectString")),
        QStringLiteral("Москва$$$$$Тверская"));
    EXPECT_FALSE(russian.Paths.contains(QStringLiteral("mc:migrationCard")));

    const FmsTestDoc foreign = FmsTestParse(XMLForFMSText(FmsTestData(true), {}));
    EXPECT_EQ(foreign.Root, QStringLiteral("rmsr:case"));
    EXPECT_EQ(foreign.Attributes[6],
              QStringLiteral("xmlns:ns11=") + n + QStringLiteral("/application/registration"));
    // The foreign form moves the person, the stay and the registration date to the mc prefix,
    // while the living address keeps ns1.
    EXPECT_TRUE(
        foreign.Paths.contains(QStringLiteral("mc:personDataDocument/person/gender/element")));
    EXPECT_TRUE(foreign.Paths.contains(QStringLiteral("mc:stayPeriod")));
    EXPECT_TRUE(foreign.Paths.contains(QStringLiteral("mc:registrationDate")));
    EXPECT_TRUE(foreign.Paths.contains(QStringLiteral("ns1:livingAddress")));
}

TEST(ExportXMLForFMS, EveryNamespaceIsTheBaseWithItsPath)
{
    const QString n = QString::fromUtf16(XMLForFMSNamespaceBase);
    EXPECT_TRUE(n.startsWith(QStringLiteral("http://")));
    // The base must end without a slash, because every path below begins with one and is appended
    // directly.
    EXPECT_FALSE(n.endsWith(u'/'));
    // The expected attributes are listed with their paths only; the base is put in after the
    // equals sign further down. This first group is the same in both forms.
    const QStringList head = {
        QStringLiteral("xmlns=/replication/core"),
        QStringLiteral("xmlns:amsr=/application/migration/staying"),
        QStringLiteral("xmlns:amsu=/application/migration/staying/unreg"),
        QStringLiteral("xmlns:fcc=/replication/foreign-citizen-core"),
        QStringLiteral("xmlns:ns5=/replication/hotel"),
        QStringLiteral("xmlns:mc=/replication/migration")};
    // Both forms declare these seven namespaces in the same order, but under different prefixes,
    // so only the paths are kept here.
    const QStringList middle = {QStringLiteral("/application/registration"),
                                QStringLiteral("/application/registration/staying/reg"),
                                QStringLiteral("/application/registration/staying/unreg"),
                                QStringLiteral("/application/labormigration"),
                                QStringLiteral("/application/labormigration-patent"),
                                QStringLiteral("/application/labormigration-patent-renewal"),
                                QStringLiteral("/application/labormigration-patent-issuance")};
    // With the six of the first group and the seven of the middle one, these seven make the twenty
    // attributes of the root.
    const QStringList tail = {
        QStringLiteral("xmlns:ns4=/replication/payment"),
        QStringLiteral("xmlns:ns8=/replication/core/correction"),
        QStringLiteral("xmlns:ns9=/replication/migration/staying/case-edit"),
        QStringLiteral("xmlns:rmsu=/replication/migration/staying/unreg"),
        QStringLiteral("xmlns:rmsr=/replication/migration/staying"),
        QStringLiteral("schemaVersion=1.0"),
        QStringLiteral("xmlns:ns1=/replication/hotel/form5")};
    for (const bool foreign : {false, true}) {
        // The prefixes pair with the middle paths by position: the first path gets ns11 in the
        // foreign form and ns10 in the Russian one. Both lists therefore need as many entries as
        // there are middle paths.
        const QStringList prefixes =
            foreign ? QStringList{"ns11", "ns12", "ns13", "ns16", "ns17", "ns18", "ns19"}
                    : QStringList{"ns10", "ns11", "ns12", "ns17", "ns18", "ns19", "ns20"};
        QStringList expected = head;
        for (int i = 0; i < middle.size(); ++i)
            expected << QStringLiteral("xmlns:") + prefixes[i] + u'=' + middle[i];
        expected << tail;
        // For example, "xmlns:mc=/replication/migration" gets the base between the equals sign and
        // the slash. schemaVersion is no namespace and stays as it is.
        for (QString &attribute : expected)
            if (attribute.startsWith(QStringLiteral("xmlns")))
                attribute.insert(attribute.indexOf(u'=') + 1, n);
        // Whole lists are compared, so a changed order of the attributes fails just like a changed
        // value.
        EXPECT_EQ(FmsTestParse(XMLForFMSText(FmsTestData(foreign), {})).Attributes, expected)
            << foreign;
    }
}

TEST(ExportXMLForFMS, HousingHouseBeforeFlatAndAnEmptyAddressIsLeftOut)
{
    TRussianLivingAddress address;
    address.SetHousing(QStringLiteral("5"), QString(), QStringLiteral("12"));
    // The empty middle argument leaves no gap: the flat directly follows the house.
    ASSERT_EQ(address.Housing.size(), 2);
    EXPECT_EQ(address.Housing[0].AddressObjectType, QStringLiteral("1202"));
    EXPECT_EQ(address.Housing[0].AddressObjectTypeValue, QStringLiteral("ДОМ"));
    EXPECT_EQ(address.Housing[1].AddressObjectType, QStringLiteral("1303"));
    EXPECT_EQ(address.Housing[1].AddressObjectTypeValue, QStringLiteral("КВАРТИРА"));
    TXMLForFMSData data = FmsTestData(false);
    data.LivingAddress = {};
    // Three empty strings add no housing entries, so the address still counts as empty.
    data.LivingAddress.SetHousing({}, {}, {});
    EXPECT_TRUE(data.LivingAddress.IsEmpty());
    // An empty address drops its element from the notice instead of leaving an empty one.
    EXPECT_FALSE(
        FmsTestParse(XMLForFMSText(data, {})).Paths.contains(QStringLiteral("ns1:livingAddress")));
}

TEST(ExportXMLForFMS, TheSovietUnionEndsOnTheTwentySixthOfDecember1991)
{
    // The last day still counts as Soviet, and the country is recognised whatever the case of its
    // letters.
    EXPECT_EQ(FMSBirthCountryText(QStringLiteral("россия"), EncodeDate(1991, 12, 26)),
              QStringLiteral("СССР"));
    EXPECT_EQ(FMSBirthCountryText(QStringLiteral("Россия"), EncodeDate(1991, 12, 27)),
              QStringLiteral("Россия"));
    // Zero means that no birth date is known. Taken as a date it would lie before 1991 and turn
    // the country into the Soviet Union, so it needs a rule of its own.
    EXPECT_EQ(FMSBirthCountryText(QStringLiteral("Россия"), 0), QStringLiteral("Россия"));
    // The date matters for Russia but not for France: a birth in 1970 leaves that name unchanged.
    EXPECT_EQ(FMSBirthCountryText(QStringLiteral("Франция"), EncodeDate(1970, 1, 1)),
              QStringLiteral("Франция"));
}

TEST(ExportXMLForFMS, AMigrationCardWithoutASeriesIsStillWritten)
{
    TXMLForFMSData data = FmsTestData(true);
    // Only the number is filled in. It alone must be enough for the card to appear, and it is kept
    // as text, so its leading zeros survive.
    data.MigCardNumber = QStringLiteral("0012345");
    data.VisitPurpose = QStringLiteral("Туризм");
    // The second argument is the code of the visit's purpose. It lands in entrancePurpose/element,
    // while the wording from the data goes to entrancePurpose/value.
    const FmsTestDoc doc = FmsTestParse(XMLForFMSText(data, QStringLiteral("2")));
    EXPECT_EQ(doc.Texts.value(QStringLiteral("mc:migrationCard/number")),
              QStringLiteral("0012345"));
    EXPECT_TRUE(doc.Texts.value(QStringLiteral("mc:migrationCard/series")).isEmpty());
    EXPECT_EQ(doc.Texts.value(QStringLiteral("entrancePurpose/element")), QStringLiteral("2"));
    EXPECT_EQ(doc.Texts.value(QStringLiteral("entrancePurpose/value")), QStringLiteral("Туризм"));
}

TEST(ExportXMLForFMS, TheFileIsUtf8WithAByteOrderMark)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("notice.xml"));
    WriteXMLForFMSFile(FmsTestData(false), name);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The mark is three bytes long. It is checked on the raw bytes and then cut off with mid(3),
    // so the parser gets plain text.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(
        FmsTestParse(QString::fromUtf8(bytes.mid(3))).Texts.value(QStringLiteral("roomNumber")),
        QStringLiteral("101"));
}

} // namespace

namespace
{

TEST(ExportXMLForFMS, NamesAndDocumentNumbersSplitAtBlanks)
{
    // One struct serves both tables: names use all three parts, document numbers only First for
    // the series and Second for the number.
    struct Case {
        QString Text, First, Second, Third;
    };
    // Leading and doubled blanks produce no empty parts. A fourth word is dropped, and a single
    // word is taken as the surname with the other two left empty.
    const Case names[] = {
        {QStringLiteral(" Иванов  Иван Иванович "), QStringLiteral("Иванов"),
         QStringLiteral("Иван"), QStringLiteral("Иванович")},
        {QStringLiteral("Мамедов Рустам Алиевич оглы"), QStringLiteral("Мамедов"),
         QStringLiteral("Рустам"), QStringLiteral("Алиевич")},
        {QStringLiteral("Smith"), QStringLiteral("Smith"), QString(), QString()},
    };
    for (const Case &c : names) {
        QString a, b, d;
        TCustomPersonsTable::ExtractFIO(c.Text, a, b, d);
        EXPECT_EQ(QStringList({a, b, d}), QStringList({c.First, c.Second, c.Third}));
    }
    // The number is what follows the last blank and the series is everything before it, inner
    // blank included: "45 07 123456" gives "45 07" and "123456". Without a blank the whole text is
    // the number.
    const Case numbers[] = {
        {QStringLiteral("45 07 123456"), QStringLiteral("45 07"), QStringLiteral("123456"), {}},
        {QStringLiteral("0012345"), QString(), QStringLiteral("0012345"), {}},
    };
    for (const Case &c : numbers) {
        QString series, number;
        TCustomPersonsTable::ExtractPassportNumber(c.Text, series, number);
        EXPECT_EQ(series, c.First);
        EXPECT_EQ(number, c.Second);
    }
}

TEST(ExportXMLForFMS, TheModuleKeepsItsPlaceAndTakesTheUnitsDescription)
{
    RegisterBookingTables();
    const TModuleDescriptors &modules = ModuleDescriptors();
    const TModuleDescriptor *module = modules.Find(ModuleXMLForFMS);
    // The pointer is used right below, so a module that was not found must stop the test here.
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Caption, QStringLiteral("Уведомление в ФМС онлайн"));
    EXPECT_EQ(module->Link, QStringLiteral("xmlforfms"));
    EXPECT_EQ(module->SortWeight, 700);
    // Only the beginning and the end of the description are compared, which leaves its middle free
    // to change.
    EXPECT_TRUE(module->Description.startsWith(
        QStringLiteral("Автоматизированная подготовка xml-файлов")));
    EXPECT_TRUE(module->Description.endsWith(QStringLiteral("на сайте сервиса.")));
    // Registered once, in its place.
    int count = 0;
    for (int i = 0; i < modules.Count(); ++i)
        count += modules.Items(i)->Code == ModuleXMLForFMS ? 1 : 0;
    EXPECT_EQ(count, 1);
    EXPECT_LT(modules.IndexOfModuleByCode(7), modules.IndexOfModuleByCode(ModuleXMLForFMS));
}

} // namespace

namespace
{

// A guest's record in the clients table, with the migration offices and
// border checkpoints dropped into the dictionaries folder.
class ExportXMLForFMSClient : public ::testing::Test
{
protected:
    TestFolder folder;
    BusinessDataBase db{BusinessModules() << ModuleForeign};
    // Borrowed from db, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    TClientsTable *clients = db.clients;

    ExportXMLForFMSClient()
    {
        // Writes a dictionary file with a byte order mark in front of the UTF-8 text. Its lines
        // hold fields parted by semicolons.
        const auto write = [&](const char *AName, const QByteArray &AText) {
            QFile file(folder.file(QString::fromLatin1(AName)));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("\xEF\xBB\xBF" + AText);
        };
        // The notice carries the first field. An office can be found by its name in the second
        // field or by the code in the third, so "770-002" leads to "2".
        write("dict_officialorgan_fms", "1;ОВД Тверского района;770-001\r\n"
                                        "2;ОУФМС по району Арбат;770-002\r\n");
        write("dict_officialorgan_kpp", "7;Шереметьево;1234567\r\n");
        SetDictionariesFolder(folder.path());
        // Dictionaries are freed after each change of the folder, so that lists read from an
        // earlier one are not used for the files written here.
        FreeDictionaries();
    }
    ~ExportXMLForFMSClient() override
    {
        // The folder setting outlives the fixture, so it is reset; a later test would otherwise
        // look for its dictionaries in this test's folder.
        SetDictionariesFolder({});
        FreeDictionaries();
    }

    // Adds a guest within a transaction and returns the record's ID. AFill runs after the name is
    // set, so it may add fields or replace the name.
    TID AddGuest(const std::function<void()> &AFill)
    {
        return db.InTransaction([&] {
            return AddRecord(clients, [&] {
                clients->NameField()->SetValue(QStringLiteral("Дюпон Мари"));
                AFill();
            });
        });
    }
    TXMLForFMSData Notice(const TID &AGuest)
    {
        // The notice is built from the table's current record, so the lock must span both Locate
        // and the reading. The stay is passed with noon as its time of day, to show that the times
        // are cut off.
        TTableReadLock lock(clients);
        EXPECT_TRUE(clients->Locate(AGuest));
        return XMLForFMSDataOfCurrent(clients, QStringLiteral("101, 102"),
                                      {EncodeDate(2024, 6, 1) + 0.5, EncodeDate(2024, 6, 3) + 0.5});
    }
};

TEST_F(ExportXMLForFMSClient, TheNoticeIsFilledFromTheGuestsRecord)
{
    const TID guest = AddGuest([&] {
        clients->IsForeign()->SetValue(true);
        clients->Gender()->SetValue(GenderFemale);
        clients->Nationality()->SetValue(QStringLiteral("Франция"));
        // The last Soviet day, together with Russia as the country, gives SUN as the country of
        // birth below.
        clients->Birthday()->SetValue(EncodeDate(1991, 12, 26));
        clients->BirthAddr()->Country()->SetValue(QStringLiteral("Россия"));
        clients->BirthAddr()->City()->SetValue(QStringLiteral("Ленинград"));
        clients->PassportKind()->SetValue(QStringLiteral("Паспорт иностранного гражданина"));
        clients->PassportNumber()->SetValue(QStringLiteral("17 AB 123456"));
        // Only the code of the office is stored and no name, so the dictionary has to be searched
        // by the code.
        clients->PassportGivenByCode()->SetValue(QStringLiteral("770-002"));
        clients->PassportFrom()->SetValue(EncodeDate(2017, 3, 4));
        clients->LAddr()->Region()->SetValue(QStringLiteral("Москва"));
        clients->LAddr()->City()->SetValue(QStringLiteral("Москва"));
        // The line is split at its commas into the street "Тверская", the house "5" and the flat
        // "12".
        clients->LAddr()->Address()->SetValue(QStringLiteral("Тверская, 5, 12"));
        clients->VisitTarget()->SetValue(QStringLiteral("Туризм"));
        clients->MigCard()->SetValue(QStringLiteral("4510 0012345"));
        clients->VisitFrom()->SetValue(EncodeDate(2024, 5, 30));
        clients->VisitTo()->SetValue(EncodeDate(2024, 8, 27));
        // The record holds the checkpoint's name; the notice needs its code as well, which the
        // dictionary gives as "7".
        clients->VisitKPPName()->SetValue(QStringLiteral("Шереметьево"));
    });
    const TXMLForFMSData d = Notice(guest);
    EXPECT_TRUE(d.IsForeign);
    EXPECT_EQ(QStringList({d.LastName, d.FirstName, d.MiddleName}),
              QStringList({QStringLiteral("Дюпон"), QStringLiteral("Мари"), QString()}));
    EXPECT_EQ(d.Gender, QStringLiteral("F"));
    EXPECT_EQ(d.CitizenshipCountry, QStringLiteral("FRA"));
    EXPECT_EQ(d.BirthCountry, QStringLiteral("SUN")); // "СССР"
    EXPECT_EQ(d.BirthCity, QStringLiteral("Ленинград"));
    EXPECT_EQ(d.DocumentType, QStringLiteral("10"));
    EXPECT_EQ(d.DocumentSeries, QStringLiteral("17 AB"));
    EXPECT_EQ(d.DocumentNumber, QStringLiteral("123456"));
    EXPECT_EQ(d.DocumentAuthorityOrgan, QStringLiteral("2")); // found by the stored code
    EXPECT_EQ(d.DocumentIssuedDate, EncodeDate(2017, 3, 4));
    EXPECT_EQ(d.DocumentValidFrom, d.DocumentIssuedDate);
    // The guest's record has no end of validity, and zero stands for that.
    EXPECT_EQ(d.DocumentValidTo, 0);
    EXPECT_EQ(d.LivingAddress.Region, QStringLiteral("Москва"));
    EXPECT_EQ(d.LivingAddress.Street, QStringLiteral("Тверская"));
    // The two entries are read by index next, so their number is checked with ASSERT.
    ASSERT_EQ(d.LivingAddress.Housing.size(), 2);
    EXPECT_EQ(d.LivingAddress.Housing[0].Value, QStringLiteral("5"));
    EXPECT_EQ(d.LivingAddress.Housing[1].Value, QStringLiteral("12"));
    // The period went in with half a day added to both ends and comes back as whole dates.
    EXPECT_EQ(d.StayPeriod.Start, EncodeDate(2024, 6, 1));
    EXPECT_EQ(d.StayPeriod.Finish, EncodeDate(2024, 6, 3));
    EXPECT_EQ(d.MigCardSeries, QStringLiteral("4510"));
    EXPECT_EQ(d.MigCardNumber, QStringLiteral("0012345"));
    EXPECT_EQ(d.MigCardEntranceDate, EncodeDate(2024, 5, 30));
    EXPECT_EQ(d.MigCardStayPeriod.Finish, EncodeDate(2024, 8, 27));
    EXPECT_EQ(d.MigCardOfficialOrganCode, QStringLiteral("7"));
    EXPECT_EQ(d.VisitPurpose, QStringLiteral("Туризм"));
    // The registration date is the current day, not the first day of the stay.
    EXPECT_EQ(d.RegistrationDate, LocalDateToday());
    EXPECT_EQ(d.RoomItem, QStringLiteral("101, 102"));

    const FmsTestDoc doc = FmsTestParse(XMLForFMSText(d, QStringLiteral("2")));
    EXPECT_EQ(doc.Root, QStringLiteral("rmsr:case"));
    EXPECT_EQ(doc.Texts.value(QStringLiteral("mc:personDataDocument/person/birthDate")),
              QStringLiteral("26.12.1991"));
    // Here the city is filled too. It is the third of the six parts, so one empty part stands
    // before it and two after it.
    EXPECT_EQ(doc.Texts.value(QStringLiteral("ns1:livingAddress/russianAddress/addressObjectString")),
              QStringLiteral("Москва$$Москва$$$Тверская"));
    EXPECT_EQ(doc.Texts.value(QStringLiteral("mc:migrationCard/entranceCheckpoint/value")),
              QStringLiteral("Шереметьево"));
}

TEST_F(ExportXMLForFMSClient, BirthCountryAndIssuingOfficeByName)
{
    struct Case {
        // Zero means a guest without a birthday. Such a guest keeps RUS as the country of birth.
        TDateTime Birthday;
        QString GivenBy, GivenByCode;
        QString Country, Office;
    };
    const Case cases[] = {
        {EncodeDate(1991, 12, 27), QStringLiteral("ОВД Тверского района"), QString(),
         QStringLiteral("RUS"), QStringLiteral("1")},
        // The name wins over the stored code.
        {EncodeDate(1980, 1, 1), QStringLiteral("ОВД Тверского района"),
         QStringLiteral("770-002"), QStringLiteral("SUN"), QStringLiteral("1")},
        // A name the dictionary does not know keeps the stored code.
        {0, QStringLiteral("Отдел, которого нет"), QStringLiteral("500-123"),
         QStringLiteral("RUS"), QStringLiteral("500-123")},
        {0, QString(), QString(), QStringLiteral("RUS"), QString()},
    };
    for (const Case &c : cases) {
        const TID guest = AddGuest([&] {
            // The field is left unset for zero, so the case tests a missing birthday and not a
            // stored date of zero.
            if (c.Birthday != 0)
                clients->Birthday()->SetValue(c.Birthday);
            clients->BirthAddr()->Country()->SetValue(QStringLiteral("Россия"));
            clients->PassportGivenBy()->SetValue(c.GivenBy);
            clients->PassportGivenByCode()->SetValue(c.GivenByCode);
        });
        const TXMLForFMSData d = Notice(guest);
        EXPECT_EQ(d.BirthCountry, c.Country) << c.GivenBy.toStdString();
        EXPECT_EQ(d.DocumentAuthorityOrgan, c.Office) << c.GivenBy.toStdString();
        // The cases leave the foreign flag, the living address and the migration card untouched,
        // so the notice must hold none of them.
        EXPECT_FALSE(d.IsForeign);
        EXPECT_TRUE(d.LivingAddress.IsEmpty());
        EXPECT_TRUE(d.MigCardNumber.isEmpty());
    }
}

TEST_F(ExportXMLForFMSClient, TheExportWritesTheCurrentGuest)
{
    const TID guest = AddGuest([&] { clients->Gender()->SetValue(GenderMale); });
    const QString name = folder.file(QStringLiteral("notice.xml"));
    {
        TTableReadLock lock(clients);
        ASSERT_TRUE(clients->Locate(guest));
        // The export takes the current record, so the guest is located under the same lock. A
        // period that finishes at zero has no end, and dateTo is then missing from the file.
        ExportXMLForFMS(clients, QStringLiteral("7"), {EncodeDate(2024, 6, 1), 0}, name);
    }
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file opens with the three bytes of the mark, which are skipped before parsing.
    const FmsTestDoc doc = FmsTestParse(QString::fromUtf8(file.readAll().mid(3)));
    EXPECT_EQ(doc.Root, QStringLiteral("ns1:form5"));
    EXPECT_EQ(doc.Texts.value(QStringLiteral("ns1:personDataDocument/person/gender/element")),
              QStringLiteral("M"));
    EXPECT_EQ(doc.Texts.value(QStringLiteral("roomNumber")), QStringLiteral("7"));
    EXPECT_FALSE(doc.Paths.contains(QStringLiteral("ns1:stayPeriod/dateTo")));
}

} // namespace
