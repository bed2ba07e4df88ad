// The migration-service notice: the two forms, the namespaces, the address,
// the dates and the migration card.
#include "orders/unExportXMLForFMS.h"

#include "base/cuDateTime.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/settings/unModuleDescriptors.h"
#include "orders/unBookingTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace
{

// The same guest for both forms: AForeign changes nothing but the flag, so differences in the
// output come from the form alone.
TXMLForFMSData FmsTestData(bool AForeign)
{
    TXMLForFMSData d;
    d.IsForeign = AForeign;
    d.LastName = QStringLiteral("Иванов");
    d.FirstName = QStringLiteral("Иван");
    d.Gender = QStringLiteral("M");
    d.BirthDate = EncodeDate(1980, 5, 7);
    d.DocumentNumber = QStringLiteral("123456");
    // No end of validity is given, and the Russian form is checked to leave that element out.
    d.DocumentIssuedDate = d.DocumentValidFrom = EncodeDate(2010, 3, 4);
    d.LivingAddress.Region = QStringLiteral("Москва");
    d.LivingAddress.Street = QStringLiteral("Тверская");
    // House 5, no middle part, flat 12.
    d.LivingAddress.SetHousing(QStringLiteral("5"), QString(), QStringLiteral("12"));
    d.StayPeriod = {EncodeDate(2024, 6, 1), EncodeDate(2024, 6, 3)};
    d.RegistrationDate = EncodeDate(2024, 6, 1);
    d.RoomItem = QStringLiteral("101");
    return d;
}

// Element paths ("a/b/c") with their texts, and the root's attributes.
struct FmsTestDoc {
    // Names keep their prefixes, and Attributes and Paths keep document order. Paths leave out the
    // root, whose own entry is an empty string. An element that occurs twice under one path is
    // listed twice in Paths, but its texts run together in Texts.
    QString Root;
    QStringList Attributes;
    QMap<QString, QString> Texts;
    QStringList Paths;
};

// Walks the document with a stack of open elements; the joined stack without its first entry is
// the current path. With the root, ns1:stayPeriod and dateFrom open, the path is
// "ns1:stayPeriod/dateFrom".
FmsTestDoc FmsTestParse(const QString &AText)
{
    FmsTestDoc doc;
    QXmlStreamReader xml(AText);
    // With namespace processing on, the reader would take the xmlns declarations out of the
    // attributes, and the tests check them there by position.
    xml.setNamespaceProcessing(false);
    QStringList stack;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // An empty stack means that this start tag is the root's.
            if (stack.isEmpty()) {
                doc.Root = xml.qualifiedName().toString();
                for (const QXmlStreamAttribute &a : xml.attributes())
                    doc.Attributes << a.qualifiedName().toString() + u'=' + a.value().toString();
            }
            stack << xml.qualifiedName().toString();
            doc.Paths << stack.mid(1).join(u'/');
        } else if (xml.isCharacters() && !xml.isWhitespace())
            doc.Texts[stack.mid(1).join(u'/')] += xml.text().toString();
        else if (xml.isEndElement())
            stack.removeLast();
    }
    // A parse error also ends the loop, so malformed output fails here, and the part read so far
    // is still returned.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return doc;
}

TEST(ExportXMLForFMS, RussianAndForeignForms)
{
    const FmsTestDoc russian = FmsTestParse(XMLForFMSText(FmsTestData(false), {}));
    EXPECT_EQ(russian.Root, QStringLiteral("ns1:form5"));
    const QString n = QString::fromUtf16(XMLForFMSNamespaceBase);
    // Asserted, because the checks below index into the list. They fix the order of the
    // declarations as well as their values.
    ASSERT_EQ(russian.Attributes.size(), 20);
    EXPECT_EQ(russian.Attributes[0],
              QStringLiteral("xmlns=") + n + QStringLiteral("/replication/core"));
    // The registration namespace stands in the same place in both forms, but as ns10 here and as
    // ns11 in the foreign one.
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
    // The birth date is written as day.month.year, unlike the other dates of the form, which are
    // year-month-day.
    EXPECT_EQ(russian.Texts.value(QStringLiteral("ns1:personDataDocument/person/birthDate")),
              QStringLiteral("07.05.1980"));
    const QString doc = QStringLiteral("ns1:personDataDocument/document/");
    EXPECT_EQ(russian.Texts.value(doc + QStringLiteral("issued")), QStringLiteral("2010-03-04"));
    EXPECT_EQ(russian.Texts.value(doc + QStringLiteral("validFrom")), QStringLiteral("2010-03-04"));
    EXPECT_FALSE(russian.Paths.contains(doc + QStringLiteral("validTo")));
    // Empty parts of the address keep their separators: the five $ signs between the region and
    // the street enclose four empty parts.
    EXPECT_EQ(
        russian.Texts.value(QStringLiteral("ns1:livingAddress/russianAddress/addressObjectString")),
        QStringLiteral("Москва$$$$$Тверская"));
    EXPECT_FALSE(russian.Paths.contains(QStringLiteral("mc:migrationCard")));

    const FmsTestDoc foreign = FmsTestParse(XMLForFMSText(FmsTestData(true), {}));
    EXPECT_EQ(foreign.Root, QStringLiteral("rmsr:case"));
    EXPECT_EQ(foreign.Attributes[6],
              QStringLiteral("xmlns:ns11=") + n + QStringLiteral("/application/registration"));
    // In the foreign form the person, the stay and the registration date carry the mc prefix,
    // while the living address keeps ns1.
    EXPECT_TRUE(
        foreign.Paths.contains(QStringLiteral("mc:personDataDocument/person/gender/element")));
    EXPECT_TRUE(foreign.Paths.contains(QStringLiteral("mc:stayPeriod")));
    EXPECT_TRUE(foreign.Paths.contains(QStringLiteral("mc:registrationDate")));
    EXPECT_TRUE(foreign.Paths.contains(QStringLiteral("ns1:livingAddress")));
}

TEST(ExportXMLForFMS, HousingHouseBeforeFlatAndAnEmptyAddressIsLeftOut)
{
    TRussianLivingAddress address;
    address.SetHousing(QStringLiteral("5"), QString(), QStringLiteral("12"));
    // Three arguments but two entries: the empty middle part adds none, and the flat moves up to
    // index 1.
    ASSERT_EQ(address.Housing.size(), 2);
    EXPECT_EQ(address.Housing[0].AddressObjectType, QStringLiteral("1202"));
    EXPECT_EQ(address.Housing[0].AddressObjectTypeValue, QStringLiteral("ДОМ"));
    EXPECT_EQ(address.Housing[1].AddressObjectType, QStringLiteral("1303"));
    EXPECT_EQ(address.Housing[1].AddressObjectTypeValue, QStringLiteral("КВАРТИРА"));
    TXMLForFMSData data = FmsTestData(false);
    data.LivingAddress = {};
    // Setting three empty parts must leave the address as empty as before, or the notice would
    // carry an address element with nothing in it.
    data.LivingAddress.SetHousing({}, {}, {});
    EXPECT_TRUE(data.LivingAddress.IsEmpty());
    EXPECT_FALSE(
        FmsTestParse(XMLForFMSText(data, {})).Paths.contains(QStringLiteral("ns1:livingAddress")));
}

TEST(ExportXMLForFMS, TheSovietUnionEndsOnTheTwentySixthOfDecember1991)
{
    // The day itself still counts as the Soviet Union, and the country is matched regardless of
    // case.
    EXPECT_EQ(FMSBirthCountryText(QStringLiteral("россия"), EncodeDate(1991, 12, 26)),
              QStringLiteral("СССР"));
    EXPECT_EQ(FMSBirthCountryText(QStringLiteral("Россия"), EncodeDate(1991, 12, 27)),
              QStringLiteral("Россия"));
    // A date of 0 means that the birth date isn't known. As a number it lies before 1991, yet the
    // country must stay as given.
    EXPECT_EQ(FMSBirthCountryText(QStringLiteral("Россия"), 0), QStringLiteral("Россия"));
    // Other countries are left alone, however early the birth date.
    EXPECT_EQ(FMSBirthCountryText(QStringLiteral("Франция"), EncodeDate(1970, 1, 1)),
              QStringLiteral("Франция"));
}

TEST(ExportXMLForFMS, AMigrationCardWithoutASeriesIsStillWritten)
{
    TXMLForFMSData data = FmsTestData(true);
    // The number has leading zeros, which must survive, so it is kept as text throughout.
    data.MigCardNumber = QStringLiteral("0012345");
    data.VisitPurpose = QStringLiteral("Туризм");
    // The second argument is the code of the visit's purpose: it becomes the element, and
    // VisitPurpose the readable value beside it.
    const FmsTestDoc doc = FmsTestParse(XMLForFMSText(data, QStringLiteral("2")));
    EXPECT_EQ(doc.Texts.value(QStringLiteral("mc:migrationCard/number")),
              QStringLiteral("0012345"));
    // value() is empty for a missing path too, so this accepts both an empty series element and
    // none.
    EXPECT_TRUE(doc.Texts.value(QStringLiteral("mc:migrationCard/series")).isEmpty());
    EXPECT_EQ(doc.Texts.value(QStringLiteral("entrancePurpose/element")), QStringLiteral("2"));
    EXPECT_EQ(doc.Texts.value(QStringLiteral("entrancePurpose/value")), QStringLiteral("Туризм"));
}

TEST(ExportXMLForFMS, TheFileIsUtf8WithAByteOrderMark)
{
    // Removes the directory with the notice in it when the test ends.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("notice.xml"));
    WriteXMLForFMSFile(FmsTestData(false), name);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The three bytes of the mark are cut off, and the rest must decode and parse like the text
    // form.
    EXPECT_EQ(
        FmsTestParse(QString::fromUtf8(bytes.mid(3))).Texts.value(QStringLiteral("roomNumber")),
        QStringLiteral("101"));
}

} // namespace

namespace
{

// Case serves both splits; the document numbers have two parts and leave Third unused.
TEST(ExportXMLForFMS, NamesAndDocumentNumbersSplitAtBlanks)
{
    struct Case {
        QString Text, First, Second, Third;
    };
    // Blanks at the ends and repeated ones don't count. The first word and the second are taken
    // singly and the third part gets all the rest, so "Гусейн оглы" stays together; a single word
    // leaves the other two parts empty.
    const Case names[] = {
        {QStringLiteral(" Иванов  Иван Иванович "), QStringLiteral("Иванов"),
         QStringLiteral("Иван"), QStringLiteral("Иванович")},
        {QStringLiteral("Алиев Рашид Гусейн оглы"), QStringLiteral("Алиев"),
         QStringLiteral("Рашид"), QStringLiteral("Гусейн оглы")},
        {QStringLiteral("Smith"), QStringLiteral("Smith"), QString(), QString()},
    };
    for (const Case &c : names) {
        QString a, b, d;
        TCustomPersonsTable::ExtractFIO(c.Text, a, b, d);
        EXPECT_EQ(QStringList({a, b, d}), QStringList({c.First, c.Second, c.Third}));
    }
    // The last group is the number and what stands before it the series, inner blank included: "45
    // 07 123456" gives "45 07" and "123456". Without a blank there is no series.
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
    // The registration brings in the module's description, so it has to come before the lookup.
    RegisterBookingTables();
    const TModuleDescriptors &modules = ModuleDescriptors();
    const TModuleDescriptor *module = modules.Find(ModuleXMLForFMS);
    // Asserted, as the checks below go through the pointer.
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Caption, QStringLiteral("Уведомление в ФМС онлайн"));
    EXPECT_EQ(module->Link, QStringLiteral("xmlforfms"));
    EXPECT_EQ(module->SortWeight, 700);
    EXPECT_TRUE(module->Description.startsWith(
        QStringLiteral("Автоматизированная подготовка xml-файлов")));
    EXPECT_TRUE(module->Description.endsWith(QStringLiteral("на сайте сервиса.")));
    // Registered once, in its place.
    int count = 0;
    // Counted by walking the list, since Find() returns one descriptor even if the module were
    // there twice.
    for (int i = 0; i < modules.Count(); ++i)
        count += modules.Items(i)->Code == ModuleXMLForFMS ? 1 : 0;
    EXPECT_EQ(count, 1);
    // The position in the list matters too: the module with code 7 has to come before this one.
    EXPECT_LT(modules.IndexOfModuleByCode(7), modules.IndexOfModuleByCode(ModuleXMLForFMS));
}

} // namespace
