#pragma once
// The postal address group of a table: post index, country, region, city and
// the street address, the last also split into street, house, flat and
// details (fields calculated from it). Persons, companies and buildings add
// it, often several times with other name, caption and macro prefixes
// (registration address, actual address). The values are ordinary texts.
//
//   auto *address = TTlmAddressFields::CreateEx(this, afmFullAddress,
//                                               "Reg", "Адрес регистрации: ", "REG");
#include "engine/fields/unTlmField.h"

class TTlmStringField;

enum TAddressFieldsMode {
    afmFullAddress,
    afmCountryRegionCity,
    afmRegionCity,
    afmRegionCityStreetAddress,
};

// The parts of a street address: "street, house, flat, details".
struct TAddressParts {
    QString Street;
    QString House;
    QString Flat;
    QString Details;

    // Joined from the end: ", " goes only before a non-empty tail, so empty
    // inner parts leave ", , " and empty trailing parts leave nothing.
    QString GetStreetAddress() const;
    // Splits at the first three commas (", корп. " joins the building to the
    // house, ", , кв. " closes an empty part before the flat); each part loses
    // leading and trailing characters below code 33.
    void SetStreetAddress(const QString &AText);
};

class TTlmAddressFields : public TTlmCustomDataCell
{
public:
    explicit TTlmAddressFields(TTlmCustomFieldsContainer *AOwner) : TTlmCustomDataCell(AOwner) {}
    QString ClassName() const override { return QStringLiteral("TTlmAddressFields"); }

    // Builds the group on AOwner: the fields of the mode, each named
    // ANamePrefix + suffix, captioned ACaptionPrefix + caption and given the
    // macro AMacroPrefix + suffix (none in a single-record table). The parts
    // are calculated from the address field.
    static TTlmAddressFields *CreateEx(TTlmCustomFieldsContainer *AOwner, TAddressFieldsMode AMode,
                                       const QString &ANamePrefix, const QString &ACaptionPrefix,
                                       const QString &AMacroPrefix,
                                       const TTlmFieldOptions &AOptions = {},
                                       const QString &AMacroDescriptionsPath = {},
                                       const TTlmFieldOptions &APostIndexIncludeOptions = {},
                                       const TTlmFieldOptions &ACountryIncludeOptions = {},
                                       const TTlmFieldOptions &ARegionIncludeOptions = {},
                                       const TTlmFieldOptions &ACityIncludeOptions = {},
                                       const TTlmFieldOptions &AAddressIncludeOptions = {});

    TAddressFieldsMode Mode() const { return FMode; }
    // nullptr where the mode makes no such field.
    TTlmStringField *PostIndex() const { return FPostIndex; }
    TTlmStringField *Country() const { return FCountry; }
    TTlmStringField *Region() const { return FRegion; }
    TTlmStringField *City() const { return FCity; }
    TTlmStringField *Address() const { return FAddress; }
    TTlmStringField *Street() const { return FStreet; }
    TTlmStringField *House() const { return FHouse; }
    TTlmStringField *Flat() const { return FFlat; }
    TTlmStringField *Details() const { return FDetails; }

private:
    TAddressFieldsMode FMode = afmFullAddress;
    TTlmStringField *FPostIndex = nullptr;
    TTlmStringField *FCountry = nullptr;
    TTlmStringField *FRegion = nullptr;
    TTlmStringField *FCity = nullptr;
    TTlmStringField *FAddress = nullptr;
    TTlmStringField *FStreet = nullptr;
    TTlmStringField *FHouse = nullptr;
    TTlmStringField *FFlat = nullptr;
    TTlmStringField *FDetails = nullptr;
};
