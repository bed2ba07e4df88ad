/*
 * Builds a group of address fields whose make-up depends on the mode, and splits a one-line street
 * address into street, house, flat and details. CreateEx adds the fields from the constant texts
 * below, combining the caller's options with fixed ones for each kind of field. In modes with a
 * street address, that field is the source: the four part fields are calculated from its text
 * through TAddressParts::SetStreetAddress. Nothing here writes the parts back into the address
 * field; GetStreetAddress only joins the strings held in a TAddressParts.
 */
#include "engine/fields/unTlmAddressFields.h"

#include "base/values/cuLocalization.h"
#include "base/values/cuTextUtils.h"
#include "engine/fields/unTlmStringFields.h"

namespace
{

// The texts of one address field.
struct TAddressFieldTexts {
    // Appended to the caller's name prefix to form the field's name, so changing it renames the
    // field in every group.
    QString NameSuffix;
    TLocalizedString Caption;
    TLocalizedString ControlCaption; // empty: the caption stays
    TLocalizedString Description;
    QString MacroSuffix;
};

const TAddressFieldTexts sPostIndex{QStringLiteral("PostIndex"),
                                    {u"Post index", u"Почтовый индекс"},
                                    {u"Index", u"Индекс"},
                                    {u"Post index.", u"Почтовый индекс."},
                                    QStringLiteral("POSTINDEX")};
const TAddressFieldTexts sCountry{QStringLiteral("Country"),
                                  {u"Country", u"Страна"},
                                  {u"Country", u"Страна"},
                                  {u"Country.", u"Страна."},
                                  QStringLiteral("COUNTRY")};
const TAddressFieldTexts sRegion{QStringLiteral("Region"),
                                 {u"Region", u"Регион"},
                                 {u"Region", u"Регион"},
                                 {u"Region.", u"Регион (край, область, республика)."},
                                 QStringLiteral("REGION")};
const TAddressFieldTexts sCity{QStringLiteral("City"),
                               {u"City", u"Населенный пункт"},
                               {u"City", u"Населенный пункт"},
                               {u"City.", u"Населенный пункт."},
                               QStringLiteral("CITY")};
const TAddressFieldTexts sAddress{QStringLiteral("Address"),
                                  {u"Address", u"Адрес"},
                                  {u"Address", u"Адрес"},
                                  {u"Street, house and flat.", u"Улица, дом, корпус, квартира."},
                                  QStringLiteral("ADDRESS")};
// The extracted parts carry ADDRESS in the macro suffix but not in the name: with prefixes "Home"
// and "HOME" this gives the field "HomeStreet" and the macro "HOMEADDRESSSTREET".
const TAddressFieldTexts sStreet{
    QStringLiteral("Street"),
    {u"Street", u"Улица"},
    {},
    {u"Street extracted from the address.", u"Улица - значение, извлеченное из поля адреса."},
    QStringLiteral("ADDRESSSTREET")};
const TAddressFieldTexts sHouse{QStringLiteral("House"),
                                {u"House", u"Дом"},
                                {},
                                {u"House extracted from the address.",
                                 u"Дом, корпус, строение - значение, извлеченное из поля адреса."},
                                QStringLiteral("ADDRESSHOUSE")};
const TAddressFieldTexts sFlat{QStringLiteral("Flat"),
                               {u"Flat", u"Квартира"},
                               {},
                               {u"Flat extracted from the address.",
                                u"Квартира, офис - значение, извлеченное из поля адреса."},
                               QStringLiteral("ADDRESSFLAT")};
const TAddressFieldTexts sAddressFieldsDetails{
    QStringLiteral("Details"),
    {u"Details", u"Дополнительные сведения"},
    {},
    {u"Additional details: floor, etc.",
     u"Дополнительные сведения (подъезд, этаж, домофон) - значение, извлеченное из поля адреса."},
    QStringLiteral("ADDRESSDETAILS")};

const TTlmFieldOptions TrimOptions{foTrimLeft, foTrimRight, foRemoveDoubleSpaces};
// Must stay below TrimOptions: constants at namespace scope are initialised in the order they are
// written, and this one reads the other.
const TTlmFieldOptions NamedPlaceOptions =
    TrimOptions + TTlmFieldOptions{foDuplicatedValues, foWordsFirstCaps, foUseSuggestions};

// Without leading and trailing characters below code 33.
QString TrimControls(const QString &S)
{
    // Code 32 is the space, so spaces, tabs and line breaks go, while a no-break space (160)
    // stays. The second loop stops at from, so a text of blanks alone gives an empty result. For a
    // tab, a space, "5", a space and a line feed, from is 2 and to is 3, which leaves "5".
    qsizetype from = 0;
    qsizetype to = S.size();
    while (from < to && S[from].unicode() < 33)
        ++from;
    while (to > from && S[to - 1].unicode() < 33)
        --to;
    return S.mid(from, to - from);
}

void ReplaceFirstIgnoringCase(QString &S, const QString &AFrom, const QString &ATo)
{
    const qsizetype pos = S.indexOf(AFrom, 0, Qt::CaseInsensitive);
    if (pos >= 0)
        S.replace(pos, AFrom.size(), ATo);
}

} // namespace

// ---- TAddressParts

QString TAddressParts::GetStreetAddress() const
{
    // Joined from the back, so empty parts at the end add no comma, but an empty part before a
    // filled one keeps its place. Street "Мира" and house "5" give "Мира, 5"; with details "этаж
    // 2" and no flat the result is "Мира, 5, , этаж 2".
    QString result = Details;
    for (const QString *part : {&Flat, &House, &Street}) {
        if (!result.isEmpty())
            result.prepend(QStringLiteral(", "));
        result.prepend(*part);
    }
    return result;
}

void TAddressParts::SetStreetAddress(const QString &AText)
{
    QString rest = AText;
    // The building number belongs to the house, so its comma must go before the text is cut at
    // commas. "Мира, 5, корп. 2, кв. 7" becomes "Мира, 5 корп. 2, кв. 7", giving house "5 корп. 2"
    // and flat "кв. 7"; otherwise "корп. 2" would land in Flat.
    ReplaceFirstIgnoringCase(rest, QStringLiteral(", корп. "), QStringLiteral(" корп. "));
    // Drops an empty element in front of the flat: in "Мира, 5, , кв. 7" the flat would otherwise
    // be cut as empty and "кв. 7" would end up in Details.
    ReplaceFirstIgnoringCase(rest, QStringLiteral(", , кв. "), QStringLiteral(", кв. "));
    Street = TrimControls(CutToken(rest, u","));
    House = TrimControls(CutToken(rest, u","));
    Flat = TrimControls(CutToken(rest, u","));
    // Whatever follows the third comma stays whole, further commas included.
    Details = TrimControls(rest);
}

// ---- TTlmAddressFields

TTlmAddressFields *TTlmAddressFields::CreateEx(
    TTlmCustomFieldsContainer *AOwner, TAddressFieldsMode AMode, const QString &ANamePrefix,
    const QString &ACaptionPrefix, const QString &AMacroPrefix, const TTlmFieldOptions &AOptions,
    const QString &AMacroDescriptionsPath, const TTlmFieldOptions &APostIndexIncludeOptions,
    const TTlmFieldOptions &ACountryIncludeOptions, const TTlmFieldOptions &ARegionIncludeOptions,
    const TTlmFieldOptions &ACityIncludeOptions, const TTlmFieldOptions &AAddressIncludeOptions)
{
    auto *group = new TTlmAddressFields(AOwner);
    group->FMode = AMode;
    // Fields of a single-record table get no macro, though their macro descriptions path is still
    // set.
    const bool withMacros = !group->Table()->Options().testFlag(etoSingleRecordTable);
    auto add = [&](const TAddressFieldTexts &ATexts, const TTlmFieldOptions &AFieldOptions) {
        TTlmStringField *field = group->AddStringField(
            ANamePrefix + ATexts.NameSuffix, ACaptionPrefix + LoadLocalizedString(ATexts.Caption),
            AFieldOptions);
        // Only the Russian text is tested, so a control caption given in English alone would be
        // ignored. Unlike the caption and the description, the control caption is set without
        // ACaptionPrefix.
        if (!ATexts.ControlCaption.Russian.isEmpty())
            field->SetControlCaption(LoadLocalizedString(ATexts.ControlCaption));
        field->SetDescription(ACaptionPrefix + LoadLocalizedString(ATexts.Description));
        field->SetCustomMacroDescriptionsPath(AMacroDescriptionsPath);
        if (withMacros)
            field->SetMacro(AMacroPrefix + ATexts.MacroSuffix);
        return field;
    };

    if (AMode == afmFullAddress)
        group->FPostIndex = add(sPostIndex, AOptions + APostIndexIncludeOptions + TrimOptions +
                                                TTlmFieldOptions{foWidthShort, foIsPostIndex});
    // The order of creation matters from here on: the country reads FPostIndex and the region
    // reads FCountry to decide whether to continue a row, so each pointer must be set, or be null,
    // by then.
    if (AMode == afmFullAddress || AMode == afmCountryRegionCity)
        group->FCountry =
            add(sCountry, AOptions + ACountryIncludeOptions + NamedPlaceOptions +
                              TTlmFieldOptions{foWidthShort, foIsCountry} +
                              IfThenFieldOptions(group->FPostIndex, foUniFormContinuesRow, {}));
    group->FRegion =
        add(sRegion, AOptions + ARegionIncludeOptions + NamedPlaceOptions +
                         TTlmFieldOptions{foWidthSmall, foIsRegion} +
                         IfThenFieldOptions(group->FCountry, foUniFormContinuesRow, {}));
    group->FCity = add(sCity, AOptions + ACityIncludeOptions + NamedPlaceOptions +
                                  TTlmFieldOptions{foIsCity, foUniFormContinuesRow});
    // The remaining modes end with the city, and the address and its parts are not created for
    // them.
    if (AMode != afmFullAddress && AMode != afmRegionCityStreetAddress)
        return group;

    TTlmStringField *address =
        add(sAddress, AOptions + AAddressIncludeOptions + TrimOptions +
                          TTlmFieldOptions{foWidthLong, foIsStreetAddress, foUseSuggestions});
    group->FAddress = address;
    // The parts get no trimming options, since SetStreetAddress already trims each element.
    const TTlmFieldOptions partOptions = AOptions + foHideByDefault;
    group->FStreet = add(sStreet, partOptions);
    group->FHouse = add(sHouse, partOptions);
    group->FFlat = add(sFlat, partOptions);
    group->FDetails = add(sAddressFieldsDetails, partOptions);
    // Each part is the matching element of the address's current text.
    auto calcPart = [address](TTlmStringField *APart, QString TAddressParts::*AElement) {
        // The handler runs after CreateEx has returned, so it captures the pointers and the member
        // pointer by value; references to these locals would dangle. Each part parses the whole
        // address itself, so no part depends on another having been calculated first.
        APart->InitCalcByEvent({address}, [address, APart, AElement] {
            TAddressParts parts;
            parts.SetStreetAddress(address->Value());
            APart->SetValue(parts.*AElement);
        });
    };
    calcPart(group->FStreet, &TAddressParts::Street);
    calcPart(group->FHouse, &TAddressParts::House);
    calcPart(group->FFlat, &TAddressParts::Flat);
    calcPart(group->FDetails, &TAddressParts::Details);
    return group;
}
