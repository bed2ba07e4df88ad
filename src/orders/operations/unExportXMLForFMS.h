#pragma once
// The arrival notice of a guest for the migration service (ФМС): the
// notice's data, its filling from the guest's client record and the writer of
// its XML file, one form for Russian and one for foreign citizens.
//
//   TTableReadLock lock(clients);          // on the guest
//   ExportXMLForFMS(clients, rooms, period, fileName);
#include "base/values/cuPeriods.h"

#include <QList>
#include <QString>

class TCustomPersonsTable;

// The module of the online arrival notices.
constexpr int ModuleXMLForFMS = 256;
// Registers the module with its description (once; RegisterBookingTables
// runs it).
void RegisterXMLForFMSModule();

// The base of the namespaces of the service's exchange schema (the scheme and
// host under which the service publishes its XML schemas); each namespace of
// the notice is this base followed by its path: "/replication/core",
// "/replication/hotel/form5", ... The services that take the notices
// (Контур.ФМС, Московская безопасность) read documents in these namespaces,
// so the base changes only with the service's schema.
inline constexpr char16_t XMLForFMSNamespaceBase[] = u"http://umms.fms.gov.ru";

struct TLivingAddressHousing {
    QString AddressObjectType;
    QString AddressObjectTypeValue;
    QString Value;
};

struct TRussianLivingAddress {
    QString Region, Area, City, Locality, CityArea, Street;
    QList<TLivingAddressHousing> Housing;

    // Empty: the six texts empty and every housing value empty.
    bool IsEmpty() const;
    // The house ("1202", "ДОМ"), the building ("1203", "КОРПУС") and the
    // flat ("1303", "КВАРТИРА"), each when not empty, in this order.
    void SetHousing(const QString &AHouse, const QString &ABuilding, const QString &AFlat);
};

struct TXMLForFMSData {
    bool IsForeign = false;
    QString Number;
    QString LastName, FirstName, MiddleName;
    QString Gender; // "M", "F" or empty
    QString CitizenshipCountry;
    TDateTime BirthDate = 0;
    QString BirthCountry, BirthCity;
    QString DocumentType, DocumentSeries, DocumentNumber, DocumentAuthorityOrgan;
    TDateTime DocumentIssuedDate = 0, DocumentValidFrom = 0, DocumentValidTo = 0;
    TRussianLivingAddress LivingAddress;
    TDateTime AddressRegDate = 0;
    TDatePeriod StayPeriod;
    TDateTime RegistrationDate = 0;
    QString MigCardSeries, MigCardNumber;
    TDatePeriod MigCardStayPeriod;
    TDateTime MigCardEntranceDate = 0;
    QString MigCardOfficialOrganCode, MigCardOfficialOrganName;
    QString RoomItem;
    QString VisitPurpose;
};

// The country of birth as the notice names it: Russia before the end of the
// Soviet Union (26.12.1991 and earlier) is "СССР".
QString FMSBirthCountryText(const QString &ACountry, TDateTime ABirthday);

// The notice as XML text (without the byte-order mark). AVisitPurposeCode
// is the code of VisitPurpose in the visit-purposes dictionary, empty when
// it is not there.
QString XMLForFMSText(const TXMLForFMSData &AData, const QString &AVisitPurposeCode);
// Writes the notice as UTF-8 with a byte-order mark, replacing the file;
// raises when it cannot be written.
void WriteXMLForFMSFile(const TXMLForFMSData &AData, const QString &AFileName);

// The notice of the guest that is the current record of AClients, staying
// in the rooms ARoomItem over AStayPeriod (cut to whole days), notified
// today. Codes come from the dictionaries (countries, document types,
// migration offices, border checkpoints); a name not in its dictionary gives
// an empty code, except the issuing office, which then keeps the code
// stored with the document. Missing data is not checked: it leaves elements
// empty or out.
TXMLForFMSData XMLForFMSDataOfCurrent(TCustomPersonsTable *AClients, const QString &ARoomItem,
                                      const TDatePeriod &AStayPeriod);
// Fills the notice of the current guest and writes it to AFileName.
void ExportXMLForFMS(TCustomPersonsTable *AClients, const QString &ARoomItem,
                     const TDatePeriod &AStayPeriod, const QString &AFileName);
