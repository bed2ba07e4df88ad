/*
 * Looks up names and codes in the dictionaries, first in the embedded lists and then in lists read
 * from a work folder. The dictionary functions return shared, cached objects, so repeated calls
 * with the same key give the same pointer, and a look-up that moves the current row moves it for
 * everyone. The last test changes the folder and frees the cache, so it fetches each dictionary
 * anew and afterwards puts the embedded lists back for whatever runs next.
 */
#include "TestFolder.h"
#include "engine/fields/unTlmStringFields.h"
#include "model/settings/unDictionaries.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(Dictionaries, RegionCachesByCountryCode)
{
    TRegionDict *empty = RegionDict("");
    TRegionDict *rus = RegionDict("RUS");
    // The empty code and "RUS" are cached as separate objects, although both hold the same number
    // of regions.
    EXPECT_NE(empty, rus);
    EXPECT_EQ(RegionDict("RUS"), rus);
    EXPECT_EQ(empty->RecordCount(), rus->RecordCount());
    EXPECT_GT(rus->RecordCount(), 80);
    // The country code is case-sensitive. An unknown code yields an empty dictionary, not a null
    // pointer, so it can be used without a check.
    EXPECT_EQ(RegionDict("rus")->RecordCount(), 0);
    EXPECT_EQ(RegionDict("KAZ")->RecordCount(), 0);

    QString name, code;
    EXPECT_TRUE(rus->GetNameByCode("22", name));
    EXPECT_EQ(name, "Алтайский край");
    EXPECT_TRUE(rus->GetCodeByName("Москва", code));
    EXPECT_EQ(code, "77");
    // A failed look-up also clears the output: name still held "Алтайский край" from the call
    // above.
    EXPECT_FALSE(rus->GetNameByCode("", name));
    EXPECT_TRUE(name.isEmpty());
    EXPECT_FALSE(rus->GetNameByCode("00", name));
    EXPECT_EQ(rus->ImageIndex(), 4);
}

TEST(Dictionaries, CountryOnSeveralRows)
{
    TCountryDict *countries = CountryDict();
    EXPECT_EQ(CountryDict(), countries);
    QString name, code;
    ASSERT_TRUE(countries->GetNameByCode("GBR", name));
    EXPECT_EQ(name, "Соединённое Королевство");
    ASSERT_TRUE(countries->GetCodeByName("Соединённое Королевство", code));
    EXPECT_EQ(code, "GBR");
    // The long name leads to the same code, while the look-up by code returns the short one.
    ASSERT_TRUE(countries->GetCodeByName(
        "Соединённое Королевство Великобритании и Северной Ирландии", code));
    EXPECT_EQ(code, "GBR");
    ASSERT_TRUE(countries->GetNameByCode("RUS", name));
    EXPECT_EQ(name, "Российская Федерация");
}

TEST(Dictionaries, PersonNames)
{
    TPersonNameDict *names = RusMaleNamesDict();
    EXPECT_TRUE(names->HasName("ИВАН"));
    EXPECT_TRUE(names->HasName("пётр"));
    // "Ё" written in capitals: found as written, or with "Е".
    EXPECT_TRUE(names->HasName("ФЁДОР"));
    EXPECT_TRUE(RusFemaleNamesDict()->HasName("АЛЁНА"));
    // The replacement works one way only: a typed "Ё" is also tried as "Е", but a typed "Е" does
    // not find a name listed with "Ё".
    EXPECT_FALSE(RusFemaleNamesDict()->HasName("Алена"));
    // Typed with "Ё" where the list has "Е".
    EXPECT_TRUE(names->HasName("СЁРГЕЙ"));
    EXPECT_FALSE(names->HasName("Джон"));
    EXPECT_FALSE(names->HasName(""));

    QStringList list;
    names->GetStartedFrom("ва", list);
    EXPECT_EQ(list, QStringList({"Вадим", "Валентин", "Валерий", "Василий"}));
    // Emptied so that the count below comes from the next call alone, where an empty prefix
    // matches every name.
    list.clear();
    names->GetStartedFrom("", list);
    EXPECT_EQ(list.size(), names->RecordCount());
    EXPECT_TRUE(RusMalePatroNamesDict()->HasName("иванович"));
    EXPECT_TRUE(RusFemalePatroNamesDict()->HasName("Ивановна"));
}

TEST(Dictionaries, CitiesAndCodes)
{
    TCityByRegionDict *altai = CityByRegionDict("RUS", "22");
    ASSERT_EQ(altai->RecordCount(), 1);
    altai->First();
    EXPECT_EQ(altai->NameField()->Value(), "Барнаул");
    EXPECT_EQ(CityByRegionDict("", "22"), CityByRegionDict("", "22"));
    EXPECT_NE(CityByRegionDict("", "22"), altai);
    EXPECT_EQ(CityByRegionDict("KAZ", "22")->RecordCount(), 0);

    TAllCitiesDict *all = AllCitiesDict();
    EXPECT_EQ(all->RecordCount(), RegionDict("RUS")->RecordCount());
    // Locate1 moves to the row found, and the region is then read from that row.
    ASSERT_TRUE(all->Locate1(all->NameField(), TVariant(QString("Барнаул"))));
    EXPECT_EQ(all->Region()->Value(), "Алтайский край");

    QString name;
    EXPECT_TRUE(DocumentTypeDict()->GetNameByCode("21", name));
    EXPECT_EQ(name, "Паспорт гражданина Российской Федерации");
    EXPECT_TRUE(VisitPurposeDict()->GetNameByCode("2", name));
    EXPECT_EQ(name, "Туризм");
}

TEST(Dictionaries, FilesOfTheWorkFolderReplaceLists)
{
    TestFolder folder;
    QFile f(folder.file("DICT_OFFICIALORGAN_FMS"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file opens with a UTF-8 byte order mark, which must not disturb the first row. The name
    // is the second field and the code the third.
    f.write("\xEF\xBB\xBF"
            "1;Отдел по вопросам миграции;220-001\r\n"
            "2;Отдел по вопросам миграции в районе;220-002\r\n");
    f.close();
    // A city row whose region code has no region leaves the region empty.
    QFile c(folder.file("dict_city"));
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write("22;Бийск\r\n99;Байконур\r\n");
    c.close();
    // The folder is set before the cache is freed, so the next request for a list builds it from
    // the new files.
    SetDictionariesFolder(folder.path());
    FreeDictionaries();

    QString code, name;
    EXPECT_TRUE(OfficialOrganFMSDict()->GetFMSCodeByName("Отдел по вопросам миграции", code));
    EXPECT_EQ(code, "220-001");
    EXPECT_TRUE(OfficialOrganFMSDict()->GetNameByFMSCode("220-002", name));
    EXPECT_EQ(name, "Отдел по вопросам миграции в районе");
    EXPECT_EQ(OfficialOrganKPPDict()->RecordCount(), 0);
    TAllCitiesDict *all = AllCitiesDict();
    // Exactly two rows: the file replaces the embedded cities instead of adding to them.
    ASSERT_EQ(all->RecordCount(), 2);
    all->Last();
    EXPECT_EQ(all->NameField()->Value(), "Байконур");
    EXPECT_TRUE(all->Region()->Value().isEmpty());
    // Lists that are not replaceable stay embedded.
    EXPECT_GT(RegionDict("RUS")->RecordCount(), 80);

    SetDictionariesFolder({});
    FreeDictionaries();
    EXPECT_THROW(ReadDictionaryResource("dict_profession"), Exception);
}
