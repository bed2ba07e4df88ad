#include "TlmTableFixture.h"
#include "engine/fields/unTlmAddressFields.h"

#include <gtest/gtest.h>

namespace
{

TAddressFieldsMode gMode = afmFullAddress;

class AddressTestTable : public TTlmTable
{
public:
    TTlmAddressFields *Address = nullptr;

protected:
    void CreateFields() override
    {
        Address = TTlmAddressFields::CreateEx(
            this, gMode, QStringLiteral("Reg"), QStringLiteral("Регистрация: "),
            QStringLiteral("REG"), {foMinor}, QStringLiteral("Адрес"), {}, {foRequired});
    }
};

QStringList AddressFieldsFieldNames(TTlmTable *ATable)
{
    QStringList names;
    for (int i = 0; i < ATable->FieldCount(); ++i)
        names << ATable->Fields(i)->FieldName();
    return names;
}

} // namespace

TEST(AddressFieldsTest, StreetAddressSplits)
{
    struct Case {
        QString text;
        QString street, house, flat, details;
    };
    const Case cases[] = {
        {QStringLiteral("Ленина, 5, корп. 2, кв. 7"),
         QStringLiteral("Ленина"),
         QStringLiteral("5 корп. 2"),
         QStringLiteral("кв. 7"),
         {}},
        {QStringLiteral("Ленина, 5, , кв. 7, код 12"), QStringLiteral("Ленина"),
         QStringLiteral("5"), QStringLiteral("кв. 7"), QStringLiteral("код 12")},
        {QStringLiteral("Ленина, 5, КОРП. 2"),
         QStringLiteral("Ленина"),
         QStringLiteral("5 корп. 2"),
         {},
         {}},
        {QStringLiteral("Ленина 5"), QStringLiteral("Ленина 5"), {}, {}, {}},
        {QStringLiteral(" Мира ,\t3 , 9 ,подъезд 2, этаж 4"), QStringLiteral("Мира"),
         QStringLiteral("3"), QStringLiteral("9"), QStringLiteral("подъезд 2, этаж 4")},
        {{}, {}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TAddressParts parts;
        parts.SetStreetAddress(c.text);
        EXPECT_EQ(parts.Street, c.street);
        EXPECT_EQ(parts.House, c.house);
        EXPECT_EQ(parts.Flat, c.flat);
        EXPECT_EQ(parts.Details, c.details);
    }
}

TEST(AddressFieldsTest, StreetAddressJoins)
{
    struct Case {
        TAddressParts parts;
        QString text;
    };
    const Case cases[] = {
        {{QStringLiteral("Ленина"), {}, QStringLiteral("кв. 7"), {}},
         QStringLiteral("Ленина, , кв. 7")},
        {{QStringLiteral("Ленина"), QStringLiteral("5"), {}, {}}, QStringLiteral("Ленина, 5")},
        {{{}, {}, {}, QStringLiteral("этаж 2")}, QStringLiteral(", , , этаж 2")},
        {{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.parts.GetStreetAddress(), c.text);
}

TEST(AddressFieldsTest, ModesMakeTheirFields)
{
    struct Case {
        TAddressFieldsMode mode;
        QStringList fields;
    };
    const QStringList parts{QStringLiteral("RegAddress"), QStringLiteral("RegStreet"),
                            QStringLiteral("RegHouse"), QStringLiteral("RegFlat"),
                            QStringLiteral("RegDetails")};
    const Case cases[] = {
        {afmFullAddress, QStringList{QStringLiteral("RegPostIndex"), QStringLiteral("RegCountry"),
                                     QStringLiteral("RegRegion"), QStringLiteral("RegCity")} +
                             parts},
        {afmCountryRegionCity,
         {QStringLiteral("RegCountry"), QStringLiteral("RegRegion"), QStringLiteral("RegCity")}},
        {afmRegionCity, {QStringLiteral("RegRegion"), QStringLiteral("RegCity")}},
        {afmRegionCityStreetAddress,
         QStringList{QStringLiteral("RegRegion"), QStringLiteral("RegCity")} + parts},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        gMode = c.mode;
        FakeDataBase db;
        auto *table = db.Add<AddressTestTable>(QStringLiteral("Persons"), QStringLiteral("P"));
        QStringList names = AddressFieldsFieldNames(table);
        names.removeIf([](const QString &n) { return !n.startsWith(QLatin1String("Reg")); });
        EXPECT_EQ(names, c.fields);
        TTlmAddressFields *a = table->Address;
        EXPECT_EQ(a->PostIndex() != nullptr, c.mode == afmFullAddress);
        EXPECT_EQ(a->Country() != nullptr,
                  c.mode == afmFullAddress || c.mode == afmCountryRegionCity);
        EXPECT_EQ(a->Street() != nullptr, c.fields.contains(QStringLiteral("RegStreet")));
        // The row continues from the field before it.
        if (a->Region()) {
            EXPECT_EQ(a->Region()->Options().Contains(foUniFormContinuesRow),
                      a->Country() != nullptr);
        }
        if (a->Country()) {
            EXPECT_EQ(a->Country()->Options().Contains(foUniFormContinuesRow),
                      a->PostIndex() != nullptr);
        }
    }
    gMode = afmFullAddress;
}

TEST(AddressFieldsTest, TextsOptionsAndMacros)
{
    for (TTlmTableOptions options : {TTlmTableOptions(), TTlmTableOptions(etoSingleRecordTable)}) {
        FakeDataBase db;
        auto *table =
            db.Add<AddressTestTable>(QStringLiteral("Persons"), QStringLiteral("P"), options);
        TTlmAddressFields *a = table->Address;
        const bool macros = !options.testFlag(etoSingleRecordTable);
        EXPECT_EQ(a->Region()->Caption(), QStringLiteral("Регистрация: Регион"));
        EXPECT_EQ(a->Region()->ControlCaption(), QStringLiteral("Регион"));
        EXPECT_EQ(a->Region()->Description(),
                  QStringLiteral("Регистрация: Регион (край, область, республика)."));
        EXPECT_EQ(a->PostIndex()->ControlCaption(), QStringLiteral("Индекс"));
        EXPECT_EQ(a->City()->CustomMacroDescriptionsPath(), QStringLiteral("Адрес"));
        EXPECT_EQ(a->Flat()->Macro(), macros ? QStringLiteral("REGADDRESSFLAT") : QString());
        EXPECT_EQ(a->PostIndex()->Macro(), macros ? QStringLiteral("REGPOSTINDEX") : QString());
        // The include options go to their own field only.
        EXPECT_TRUE(a->Country()->Options().Contains(foRequired));
        EXPECT_FALSE(a->Region()->Options().Contains(foRequired));
        EXPECT_TRUE(a->Address()->Options().Contains(foMinor));
        EXPECT_TRUE(a->Address()->Options().Contains(foIsStreetAddress));
        EXPECT_TRUE(a->City()->Options().Contains(foWordsFirstCaps));
        EXPECT_EQ(a->Street()->Options(), (TTlmFieldOptions{foMinor, foHideByDefault}));
    }
}

TEST(AddressFieldsTest, PartsFollowTheAddress)
{
    FakeDataBase db;
    auto *table = db.Add<AddressTestTable>(QStringLiteral("Persons"), QStringLiteral("P"));
    table->IncRefCount();
    TTlmAddressFields *a = table->Address;
    db.BeginTransaction(etpNormal);
    table->BeginUpdate();
    table->Append();
    a->Address()->SetValue(QStringLiteral("Ленина, 5, корп. 2, кв. 7"));
    EXPECT_EQ(a->Street()->Value(), QStringLiteral("Ленина"));
    EXPECT_EQ(a->House()->Value(), QStringLiteral("5 корп. 2"));
    EXPECT_EQ(a->Flat()->Value(), QStringLiteral("кв. 7"));
    table->Post();
    table->Edit();
    a->Address()->SetValue(QStringLiteral("Мира, 3"));
    EXPECT_EQ(a->Street()->Value(), QStringLiteral("Мира"));
    EXPECT_TRUE(a->Flat()->Value().isEmpty());
    table->Post();
    table->EndUpdate();
    db.EndTransaction();
    // The parts are calculated, never stored in the transaction.
    const QStringList params = FakeDataBase::Params(db.Written.front()->Data()->FirstKnot());
    EXPECT_FALSE(params.join(u';').contains(QStringLiteral("RegStreet")));
    table->DecRefCount();
}
