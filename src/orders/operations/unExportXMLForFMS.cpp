/*
 * Turns the current client record into an XML arrival notice on disk. Data passes through three
 * stages: XMLForFMSDataOfCurrent reads fields and dictionary codes into a plain TXMLForFMSData,
 * XMLForFMSText builds a tree of knots from it and returns the text, and WriteXMLForFMSFile puts
 * the byte-order mark in front and replaces the target file. The text stage touches neither tables
 * nor dictionaries, so the code of the visit purpose, which the data does not hold, is looked up
 * by the writing stage and passed in. Missing values travel as empty strings and zero dates, and
 * the text stage decides which of them drop an element.
 */
#include "orders/operations/unExportXMLForFMS.h"

#include "base/files/cuAtomicFile.h"
#include "base/knots/cuKnot.h"
#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/settings/unDictionaries.h"
#include "model/settings/unModuleDescriptors.h"

#include <QDate>

namespace
{

// Gives the ISO form without the time of day, such as 2024-03-05. Zero is not treated specially
// here; FmsDateKnot filters it out before calling.
QString FmsDate(TDateTime AValue)
{
    return QDateFromDate(AValue).toString(QStringLiteral("yyyy-MM-dd"));
}

void FmsText(TKnot *AOwner, const QString &AName, const QString &AValue)
{
    // The element is added even for an empty value, so a caller that wants it left out has to test
    // the value first.
    AOwner->AddKnot(AName)->SetKnotValue(AValue);
}

void FmsDateKnot(TKnot *AOwner, const QString &AName, TDateTime AValue)
{
    // Zero means "no date" throughout the notice data, and such a date drops the element instead
    // of leaving it empty.
    if (AValue != 0)
        FmsText(AOwner, AName, FmsDate(AValue));
}

// A coded value: its type name, its code and, when given, its text.
TKnot *FmsCoded(TKnot *AOwner, const QString &AName, const QString &AType, const QString &ACode,
                const QString *AText = nullptr)
{
    TKnot *knot = AOwner->AddKnot(AName);
    FmsText(knot, QStringLiteral("type"), AType);
    FmsText(knot, QStringLiteral("element"), ACode);
    // The pointer separates "no text" from "empty text": null leaves the value element out, while
    // a pointer to an empty string still writes it.
    if (AText)
        FmsText(knot, QStringLiteral("value"), *AText);
    return knot;
}

// The enclosing element is added even when both dates are zero; each end is then dropped on its
// own, so an open period keeps just the end it has.
void FmsPeriod(TKnot *AOwner, const QString &AName, const TDatePeriod &APeriod)
{
    TKnot *knot = AOwner->AddKnot(AName);
    FmsDateKnot(knot, QStringLiteral("dateFrom"), APeriod.Start);
    FmsDateKnot(knot, QStringLiteral("dateTo"), APeriod.Finish);
}

// A missing field object and a null value both become an empty string, so later code needs only
// isEmpty().
QString FmsValue(TTlmStringField *AField)
{
    return AField && !AField->IsNull() ? AField->Value() : QString();
}

// The same for dates, with zero as the missing value that FmsDateKnot expects.
TDateTime FmsDateValue(TTlmDateField *AField)
{
    return AField && !AField->IsNull() ? AField->Value() : 0;
}

// The code of a name in a dictionary; empty when the name or the
// dictionary is missing.
QString FmsCode(TCodeNameDict *ADict, const QString &AName)
{
    QString code;
    if (ADict && !AName.isEmpty())
        ADict->GetCodeByName(AName, code);
    return code;
}

} // namespace

// XMLForFMSText writes the whole living address or none of it by this answer. A housing list that
// has entries but no values still counts as empty.
bool TRussianLivingAddress::IsEmpty() const
{
    for (const QString *text : {&Region, &Area, &City, &Locality, &CityArea, &Street})
        if (!text->isEmpty())
            return false;
    for (const TLivingAddressHousing &item : Housing)
        if (!item.Value.isEmpty())
            return false;
    return true;
}

void TRussianLivingAddress::SetHousing(const QString &AHouse, const QString &ABuilding,
                                       const QString &AFlat)
{
    // A second call replaces the earlier housing instead of adding to it.
    Housing.clear();
    const TLivingAddressHousing items[] = {
        {QStringLiteral("1202"), QStringLiteral("ДОМ"), AHouse},
        {QStringLiteral("1203"), QStringLiteral("КОРПУС"), ABuilding},
        {QStringLiteral("1303"), QStringLiteral("КВАРТИРА"), AFlat}};
    // House "5", no building and flat "12" give two entries, 1202 with "5" and 1303 with "12".
    for (const TLivingAddressHousing &item : items)
        if (!item.Value.isEmpty())
            Housing.append(item);
}

QString FMSBirthCountryText(const QString &ACountry, TDateTime ABirthday)
{
    // DateOf cuts the time, so the whole of 26.12.1991 still gives "СССР" and 27.12.1991 keeps
    // "Россия". An unknown (zero) birthday keeps the country as given. The result is a name, so
    // this has to run before the country code is looked up.
    if (ACountry.compare(QStringLiteral("Россия"), Qt::CaseInsensitive) == 0 && ABirthday != 0 &&
        DateOf(ABirthday) <= EncodeDate(1991, 12, 26))
        return QStringLiteral("СССР");
    return ACountry;
}

QString XMLForFMSText(const TXMLForFMSData &AData, const QString &AVisitPurposeCode)
{
    const QString base = QString::fromUtf16(XMLForFMSNamespaceBase);
    // This flag picks the root element, the numbering of the namespace prefixes and the prefix of
    // the main elements; the rest of the notice is common to both forms.
    const bool foreign = AData.IsForeign;
    TKnot root(foreign ? QStringLiteral("rmsr:case") : QStringLiteral("ns1:form5"));
    const auto ns = [&](const QString &AName, const QString &APath) {
        root.WriteStr(AName, base + APath);
    };
    ns(QStringLiteral("xmlns"), QStringLiteral("/replication/core"));
    ns(QStringLiteral("xmlns:amsr"), QStringLiteral("/application/migration/staying"));
    ns(QStringLiteral("xmlns:amsu"), QStringLiteral("/application/migration/staying/unreg"));
    ns(QStringLiteral("xmlns:fcc"), QStringLiteral("/replication/foreign-citizen-core"));
    ns(QStringLiteral("xmlns:ns5"), QStringLiteral("/replication/hotel"));
    ns(QStringLiteral("xmlns:mc"), QStringLiteral("/replication/migration"));
    // Prefixes and paths are matched by index, and the two forms number the same namespaces
    // differently. Index 3, "/application/labormigration", is ns16 for a foreign guest and ns17
    // for a Russian one.
    const QStringList prefixes =
        foreign
            ? QStringList{QStringLiteral("ns11"), QStringLiteral("ns12"), QStringLiteral("ns13"),
                          QStringLiteral("ns16"), QStringLiteral("ns17"), QStringLiteral("ns18"),
                          QStringLiteral("ns19")}
            : QStringList{QStringLiteral("ns10"), QStringLiteral("ns11"), QStringLiteral("ns12"),
                          QStringLiteral("ns17"), QStringLiteral("ns18"), QStringLiteral("ns19"),
                          QStringLiteral("ns20")};
    const QStringList paths = {QStringLiteral("/application/registration"),
                               QStringLiteral("/application/registration/staying/reg"),
                               QStringLiteral("/application/registration/staying/unreg"),
                               QStringLiteral("/application/labormigration"),
                               QStringLiteral("/application/labormigration-patent"),
                               QStringLiteral("/application/labormigration-patent-renewal"),
                               QStringLiteral("/application/labormigration-patent-issuance")};
    // The loop runs over paths, so both prefix lists must have at least as many entries; a new
    // path needs a prefix at the same position in each.
    for (qsizetype i = 0; i < paths.size(); ++i)
        ns(QStringLiteral("xmlns:") + prefixes[i], paths[i]);
    ns(QStringLiteral("xmlns:ns4"), QStringLiteral("/replication/payment"));
    ns(QStringLiteral("xmlns:ns8"), QStringLiteral("/replication/core/correction"));
    ns(QStringLiteral("xmlns:ns9"), QStringLiteral("/replication/migration/staying/case-edit"));
    ns(QStringLiteral("xmlns:rmsu"), QStringLiteral("/replication/migration/staying/unreg"));
    ns(QStringLiteral("xmlns:rmsr"), QStringLiteral("/replication/migration/staying"));
    root.WriteStr(QStringLiteral("schemaVersion"), QStringLiteral("1.0"));
    ns(QStringLiteral("xmlns:ns1"), QStringLiteral("/replication/hotel/form5"));

    // Used for the person's document, the stay period and the registration date. The living
    // address stays in ns1 and the migration card in mc whatever the form.
    const QString p = foreign ? QStringLiteral("mc:") : QStringLiteral("ns1:");
    FmsCoded(&root, QStringLiteral("subdivision"), QStringLiteral("officialOrgan"), QString());
    if (!AData.Number.isEmpty())
        FmsText(&root, QStringLiteral("number"), AData.Number);
    TKnot *document = root.AddKnot(p + QStringLiteral("personDataDocument"));
    TKnot *person = document->AddKnot(QStringLiteral("person"));
    FmsText(person, QStringLiteral("lastName"), AData.LastName);
    FmsText(person, QStringLiteral("firstName"), AData.FirstName);
    FmsText(person, QStringLiteral("middleName"), AData.MiddleName);
    FmsCoded(person, QStringLiteral("gender"), QStringLiteral("Gender"), AData.Gender);
    // The birth date is written day first, 05.03.1980, unlike the other dates of the notice, so
    // FmsDateKnot with its 1980-03-05 cannot be used here.
    if (AData.BirthDate != 0)
        FmsText(person, QStringLiteral("birthDate"),
                QDateFromDate(AData.BirthDate).toString(QStringLiteral("dd.MM.yyyy")));
    if (!AData.CitizenshipCountry.isEmpty())
        FmsCoded(person, QStringLiteral("citizenship"), QStringLiteral("Citizenship"),
                 AData.CitizenshipCountry);
    // Either part is enough to write the birth place; the other one then appears as an empty
    // element.
    if (!AData.BirthCountry.isEmpty() || !AData.BirthCity.isEmpty()) {
        TKnot *place = person->AddKnot(QStringLiteral("birthPlace"));
        FmsCoded(place, QStringLiteral("country"), QStringLiteral("Country"), AData.BirthCountry);
        FmsText(place, QStringLiteral("place3"), AData.BirthCity);
    }
    TKnot *paper = document->AddKnot(QStringLiteral("document"));
    FmsCoded(paper, QStringLiteral("type"), QStringLiteral("DocumentType"), AData.DocumentType);
    FmsText(paper, QStringLiteral("series"), AData.DocumentSeries);
    FmsText(paper, QStringLiteral("number"), AData.DocumentNumber);
    FmsCoded(paper, QStringLiteral("authorityOrgan"), QStringLiteral("officialOrgan"),
             AData.DocumentAuthorityOrgan);
    FmsDateKnot(paper, QStringLiteral("issued"), AData.DocumentIssuedDate);
    FmsDateKnot(paper, QStringLiteral("validFrom"), AData.DocumentValidFrom);
    FmsDateKnot(paper, QStringLiteral("validTo"), AData.DocumentValidTo);

    const TRussianLivingAddress &address = AData.LivingAddress;
    if (!address.IsEmpty()) {
        TKnot *living = root.AddKnot(QStringLiteral("ns1:livingAddress"));
        FmsDateKnot(living, QStringLiteral("ns1:dateFrom"), AData.AddressRegDate);
        TKnot *russian = living->AddKnot(QStringLiteral("russianAddress"));
        // The position between the separators tells which part is which, so empty parts must stay
        // in the list. Region "A", city "B" and street "C" give "A$$B$$$C", five separators as for
        // any other address.
        FmsText(russian, QStringLiteral("addressObjectString"),
                QStringList{address.Region, address.Area, address.City, address.Locality,
                            address.CityArea, address.Street}
                    .join(u'$'));
        for (const TLivingAddressHousing &item : address.Housing) {
            TKnot *housing = russian->AddKnot(QStringLiteral("housing"));
            // Two value elements come out on different levels: the one inside type holds the word,
            // such as "ДОМ", and the one directly under housing holds the number itself.
            FmsCoded(housing, QStringLiteral("type"), QStringLiteral("addressObjectType"),
                     item.AddressObjectType, &item.AddressObjectTypeValue);
            FmsText(housing, QStringLiteral("value"), item.Value);
        }
    }
    if (!AData.VisitPurpose.isEmpty()) {
        TKnot *purpose = root.AddKnot(QStringLiteral("entrancePurpose"));
        FmsText(purpose, QStringLiteral("type"), QStringLiteral("VisitPurpose"));
        // Built by hand because FmsCoded would write an empty code element; here a purpose unknown
        // to the dictionary goes out with its text alone.
        if (!AVisitPurposeCode.isEmpty())
            FmsText(purpose, QStringLiteral("element"), AVisitPurposeCode);
        FmsText(purpose, QStringLiteral("value"), AData.VisitPurpose);
    }
    // A card written without a blank has no series but still a number.
    if (!AData.MigCardSeries.isEmpty() || !AData.MigCardNumber.isEmpty()) {
        TKnot *card = root.AddKnot(QStringLiteral("mc:migrationCard"));
        FmsText(card, QStringLiteral("series"), AData.MigCardSeries);
        FmsText(card, QStringLiteral("number"), AData.MigCardNumber);
        FmsPeriod(card, QStringLiteral("stayPeriod"), AData.MigCardStayPeriod);
        FmsDateKnot(card, QStringLiteral("entranceDate"), AData.MigCardEntranceDate);
        // The name decides whether the checkpoint is written. A name without a code still goes
        // out, with an empty code element beside it.
        if (!AData.MigCardOfficialOrganName.isEmpty())
            FmsCoded(card, QStringLiteral("entranceCheckpoint"), QStringLiteral("officialOrgan"),
                     AData.MigCardOfficialOrganCode, &AData.MigCardOfficialOrganName);
    }
    FmsPeriod(&root, p + QStringLiteral("stayPeriod"), AData.StayPeriod);
    FmsDateKnot(&root, p + QStringLiteral("registrationDate"), AData.RegistrationDate);
    FmsText(&root, QStringLiteral("roomNumber"), AData.RoomItem);
    return root.AsText();
}

void WriteXMLForFMSFile(const TXMLForFMSData &AData, const QString &AFileName)
{
    QString code;
    // Without a purpose or without the dictionary the code stays empty, and XMLForFMSText then
    // leaves its element out.
    if (!AData.VisitPurpose.isEmpty())
        if (TCodeNameDict *purposes = VisitPurposeDict())
            purposes->GetCodeByName(AData.VisitPurpose, code);
    // These three bytes are the UTF-8 byte-order mark. They must come first, and XMLForFMSText
    // does not supply them.
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += XMLForFMSText(AData, code).toUtf8();
    // The complete content is in memory by now, so an exception while building the text leaves the
    // existing file untouched.
    ReplaceFileAtomically(AFileName, bytes);
}

TXMLForFMSData XMLForFMSDataOfCurrent(TCustomPersonsTable *AClients, const QString &ARoomItem,
                                      const TDatePeriod &AStayPeriod)
{
    // Each field is read from whatever record is current, with no positioning or locking here. The
    // caller must hold the table on the guest until this returns, or the notice could mix two
    // people.
    TCustomPersonsTable *c = AClients;
    TXMLForFMSData d;
    // A flag that was never set counts as a Russian citizen and so selects the form5 notice.
    d.IsForeign = !c->IsForeign()->IsNull() && c->IsForeign()->Value();
    TCustomPersonsTable::ExtractFIO(FmsValue(c->NameField()), d.LastName, d.FirstName,
                                    d.MiddleName);
    // A null gender, or a value other than the two known ones, leaves the code empty.
    if (!c->Gender()->IsNull())
        d.Gender = c->Gender()->Value() == GenderMale     ? QStringLiteral("M")
                   : c->Gender()->Value() == GenderFemale ? QStringLiteral("F")
                                                          : QString();
    d.CitizenshipCountry = FmsCode(CountryDict(), FmsValue(c->Nationality()));

    // The issuing office by its name, else by its stored code; a name the
    // dictionary does not know keeps the stored code.
    TOfficialOrganFMSDict *offices = OfficialOrganFMSDict();
    const QString officeCode = FmsValue(c->PassportGivenByCode());
    QString office = FmsValue(c->PassportGivenBy());
    // The stored code serves here only to find a name; a name already present wins over it.
    if (office.isEmpty() && !officeCode.isEmpty())
        offices->GetNameByFMSCode(officeCode, office);
    d.DocumentAuthorityOrgan = FmsCode(offices, office);
    if (d.DocumentAuthorityOrgan.isEmpty())
        d.DocumentAuthorityOrgan = officeCode;

    // Has to be filled before the birth country, whose name depends on this date.
    d.BirthDate = FmsDateValue(c->Birthday());
    d.BirthCountry = FmsCode(
        CountryDict(), FMSBirthCountryText(FmsValue(c->BirthAddr()->Country()), d.BirthDate));
    d.BirthCity = FmsValue(c->BirthAddr()->City());
    d.DocumentType = FmsCode(DocumentTypeDict(), FmsValue(c->PassportKind()));
    TCustomPersonsTable::ExtractPassportNumber(FmsValue(c->PassportNumber()), d.DocumentSeries,
                                               d.DocumentNumber);
    // The record holds one start date for the document, which serves as both the day of issue and
    // the start of validity.
    d.DocumentIssuedDate = d.DocumentValidFrom = FmsDateValue(c->PassportFrom());
    d.DocumentValidTo = FmsDateValue(c->PassportTo());

    TTlmAddressFields *living = c->LAddr();
    d.LivingAddress.Region = FmsValue(living->Region());
    d.LivingAddress.City = FmsValue(living->City());
    TAddressParts parts;
    // Street, house and flat are stored as one line of text and are split here. The building is
    // passed as empty, so a notice filled from a client record has no "КОРПУС" entry.
    parts.SetStreetAddress(FmsValue(living->Address()));
    d.LivingAddress.Street = parts.Street;
    d.LivingAddress.SetHousing(parts.House, QString(), parts.Flat);

    d.StayPeriod = {DateOf(AStayPeriod.Start), DateOf(AStayPeriod.Finish)};
    d.VisitPurpose = FmsValue(c->VisitTarget());
    // The card's series and number are stored together like a passport's, so the same splitting is
    // used.
    TCustomPersonsTable::ExtractPassportNumber(FmsValue(c->MigCard()), d.MigCardSeries,
                                               d.MigCardNumber);
    d.MigCardStayPeriod = {FmsDateValue(c->VisitFrom()), FmsDateValue(c->VisitTo())};
    // The entrance date is taken from the start of the visit; when that is unknown, both are zero
    // and both elements drop out.
    d.MigCardEntranceDate = d.MigCardStayPeriod.Start;
    d.MigCardOfficialOrganName = FmsValue(c->VisitKPPName());
    d.MigCardOfficialOrganCode = FmsCode(OfficialOrganKPPDict(), d.MigCardOfficialOrganName);
    d.RegistrationDate = LocalDateToday();
    d.RoomItem = ARoomItem;
    return d;
}

void ExportXMLForFMS(TCustomPersonsTable *AClients, const QString &ARoomItem,
                     const TDatePeriod &AStayPeriod, const QString &AFileName)
{
    WriteXMLForFMSFile(XMLForFMSDataOfCurrent(AClients, ARoomItem, AStayPeriod), AFileName);
}

void RegisterXMLForFMSModule()
{
    // Later calls return at once, so the module is listed a single time however often this runs.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ModuleDescriptors().Add(
        0, ModuleXMLForFMS, 700, 80, QStringLiteral("Уведомление в ФМС онлайн"),
        QStringLiteral("Автоматизированная подготовка xml-файлов для передачи через интернет "
                       "уведомления в ФМС о прибытии российских и иностранных граждан. "
                       "Используется сервис Контур.ФМС или Московская безопасность. Сервис "
                       "работает не во всех регионах России, уточните ваш регион на сайте "
                       "сервиса."),
        QStringLiteral("xmlforfms"), {});
}
