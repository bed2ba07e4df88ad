#pragma once
// The bases of every table whose records are people or companies (clients,
// employees, partners, own companies, payers). TCustomPersonsTable declares
// the person fields once: the full name and the parts derived from it, their
// transliterations, phones and e-mails, gender, birthday and age, the
// registration, actual and birth addresses, the identity document, the tax
// numbers, the document watch, the documents of a foreign visitor and the
// relations to other records. TCustomExtPersonsTable adds the company flag and
// the requisites of a company. The derived tables add their own fields in
// CreateMainFields, between the relations and the notes.
//
// The unit also holds the routines on person names the cards and documents
// use: splitting a full name and a document number, the Russian-to-Latin
// transliteration and the gender guess from first names.
#include "base/values/cuID.h"
#include "engine/tables/unAddFormParams.h"
#include "engine/tables/unTlmPeriodTables.h"

class TTlmAddressFields;
class TTlmEnumField;
class TTlmBooleanField;
class TTlmDateField;
class TTlmImageField;
class TTlmIntegerField;
class TTlmPhoneField;
class TTlmRefsField;
class TTlmStringField;

// Values of Gender.
enum : int { GenderMale = 1, GenderFemale = 2 };

// The module that watches the expiry of person documents.
constexpr int ModuleDocumentLimitsWatch = 21;

// The record windows of a person table's records (the person card's
// executors), installed at start by the card's unit. A person table takes,
// when it is made, those of the first entry whose class it is of.
struct TPersonTableExecutors {
    TTlmTableClass TableClass = nullptr;
    TAddFormExecute Add;
    TEditFormExecute Edit;
};
QList<TPersonTableExecutors> &PersonTableExecutors();

// Registers the module the person tables bring, the document watch (once;
// each person table's registration calls it).
void RegisterCustomPersonsModules();

// The Latin form of a Russian text: each Cyrillic letter by its Latin
// spelling (upper case for an upper-case letter: Щ gives SHCH), every other
// character as it is.
QString TransliterateName(const QString &AText);
// The gender of a full name by the first-name lists: the words from the last
// to the first, the first known male or female first name decides. False
// when no word is known.
bool DetectGenderByName(const QString &AName, bool &AIsMale, bool &AIsFemale);
// Whole calendar years from the earlier to the later date; a year is complete
// on the birthday itself (29 February in a common year: on 28 February).
int CalendarYearsBetween(TDateTime AFrom, TDateTime ATo);

class TCustomPersonsTable : public TTlmTable
{
public:
    TCustomPersonsTable();
    QString ClassName() const override { return QStringLiteral("TCustomPersonsTable"); }

    TTlmImageField *Image() const { return FImage; }
    TTlmIntegerField *ImageSize() const { return FImageSize; }
    // Last name, first name, patronymic, last name with initials.
    TTlmStringField *Name1() const { return FName1; }
    TTlmStringField *Name2() const { return FName2; }
    TTlmStringField *Name3() const { return FName3; }
    TTlmStringField *NameF() const { return FNameF; }
    // Stored as "NameLatin".
    TTlmStringField *NameTranslit() const { return FNameTranslit; }
    TTlmStringField *Name1Translit() const { return FName1Translit; }
    TTlmStringField *Name2Translit() const { return FName2Translit; }
    TTlmStringField *Name3Translit() const { return FName3Translit; }
    TTlmPhoneField *Phone() const { return FPhone; }
    TTlmBooleanField *FullPhoneSpecified() const { return FFullPhoneSpecified; }
    TTlmStringField *AdditPhones() const { return FAdditPhones; }
    TTlmStringField *Email() const { return FEmail; }
    TTlmStringField *AdditEmails() const { return FAdditEmails; }
    // 1 male, 2 female; empty when unknown.
    TTlmEnumField *Gender() const { return FGender; }
    TTlmStringField *Gender1() const { return FGender1; }
    TTlmStringField *Gender2() const { return FGender2; }
    TTlmStringField *IsMale() const { return FIsMale; }
    TTlmStringField *IsFemale() const { return FIsFemale; }
    TTlmDateField *Birthday() const { return FBirthday; }
    TTlmIntegerField *Age() const { return FAge; }
    // The registration address ("YCountry", "YCity", ...).
    TTlmAddressFields *YAddr() const { return FYAddr; }
    TTlmDateField *YAddrDate() const { return FYAddrDate; }
    // The actual address (its fields carry no name prefix: "Country",
    // "Region", "City", "Address", ...).
    TTlmAddressFields *LAddr() const { return FLAddr; }
    TTlmStringField *Nationality() const { return FNationality; }
    // The identity document: its kind, "series number", the issuing office
    // and its code, the dates.
    TTlmStringField *PassportKind() const { return FPassportKind; }
    TTlmStringField *PassportKindShort() const { return FPassportKindShort; }
    TTlmStringField *PassportNumber() const { return FPassportNumber; }
    TTlmStringField *PassportNumberSer() const { return FPassportNumberSer; }
    TTlmStringField *PassportNumberNum() const { return FPassportNumberNum; }
    TTlmStringField *PassportGivenBy() const { return FPassportGivenBy; }
    TTlmStringField *PassportGivenByCode() const { return FPassportGivenByCode; }
    TTlmDateField *PassportFrom() const { return FPassportFrom; }
    TTlmDateField *PassportTo() const { return FPassportTo; }
    // The place of birth: country, region and city ("BirthCountry", ...).
    TTlmAddressFields *BirthAddr() const { return FBirthAddr; }
    TTlmStringField *INN() const { return FINN; }
    TTlmStringField *SNILS() const { return FSNILS; }
    // The document watch (module 21): checks are skipped until the delay.
    TTlmDateField *DocumentLimitsDelay() const { return FDocumentLimitsDelay; }
    TTlmStringField *DocumentLimitsDocs() const { return FDocumentLimitsDocs; }
    TTlmDateField *DocumentLimitsNearDate() const { return FDocumentLimitsNearDate; }
    // A foreign visitor (module "foreign"): the document of the stay, the
    // purpose of the visit, the dates of entry and of the permitted stay,
    // the migration card ("series number"), the border checkpoint of entry,
    // the work patent and the previous stay in the country.
    TTlmBooleanField *IsForeign() const { return FIsForeign; }
    TTlmStringField *NameEng() const { return FNameEng; }
    TTlmStringField *VisitDocType() const { return FVisitDocType; }
    TTlmStringField *VisitDocNumber() const { return FVisitDocNumber; }
    TTlmDateField *VisitDocFrom() const { return FVisitDocFrom; }
    TTlmDateField *VisitDocTo() const { return FVisitDocTo; }
    TTlmStringField *VisitTarget() const { return FVisitTarget; }
    TTlmStringField *Profession() const { return FProfession; }
    TTlmDateField *VisitFrom() const { return FVisitFrom; }
    TTlmDateField *VisitTo() const { return FVisitTo; }
    TTlmStringField *MigCard() const { return FMigCard; }
    TTlmStringField *VisitKPPName() const { return FVisitKPPName; }
    TTlmStringField *VisitKPPCode() const { return FVisitKPPCode; }
    TTlmStringField *Patent() const { return FPatent; }
    TTlmStringField *PatentBy() const { return FPatentBy; }
    TTlmDateField *PatentFrom() const { return FPatentFrom; }
    TTlmDateField *PatentTo() const { return FPatentTo; }
    TTlmAddressFields *PrevLivingAddr() const { return FPrevLivingAddr; }
    // Other records of this table related to the record.
    TTlmRefsField *Relations() const { return FRelations; }
    // The field or address group of that name ("BirthAddr"); nullptr when none.
    TTlmCustomDataCell *PersonCellByName(const QString &AName);
    // Whether the current record is a company; false here.
    virtual bool CurrentIsCompany() { return false; }

    // A full name split at blanks (any run of blanks is one separator): the
    // last name, the first name and the patronymic; further words are left
    // out.
    static void ExtractFIO(const QString &AName, QString &ALastName, QString &AFirstName,
                           QString &AMiddleName);
    // The last name and all the other words.
    static void ExtractFIO(const QString &AName, QString &ALastName, QString &ANames);
    // A document number split at its last blank into series and number;
    // without a blank the series is empty.
    static void ExtractPassportNumber(const QString &AText, QString &ASeries, QString &ANumber);
    // "Иванов И.П." of the name parts; the last name alone without a first
    // name.
    static QString NameWithInitials(const QString &ALastName, const QString &AFirstName,
                                    const QString &AMiddleName);

    void CurrentFillMacros(TMacros *AMacros) override;

protected:
    // The table, then the card's executors of its class.
    void Create() override;
    // The validity dates, the name, the person fields, CreateMainFields, the
    // notes; sorted by name.
    void CreateFields() override;
    // Where derived tables add their own fields; empty here.
    virtual void CreateMainFields() {}
    void BeforeAddMarksField(QString &AName, QString &ACaption,
                             TTlmFieldOptions &AOptions) override;
    void BeforeAddNameField(QString &ACaption, TTlmFieldOptions &AOptions) override;
    void CurrentFillTriggerParams(TTriggerEventParams &AParams) override;
    // The person groups: a marks table of the given name and char name
    // (options etoAllowImport, etoSmallDictionary); nullptr outside a
    // database.
    TTlmTable *CreateGroupsTable(const QString &ATableName, const QString &ACharName);
    // Switches the named fields off (custom-inactive: neither shown nor
    // used); the name of an address group ("BirthAddr", "LAddr") switches
    // off the group with its member fields. Names the table does not have
    // are skipped.
    void SwitchOffFields(const QStringList &ANames);

private:
    void CreateNameFields();
    void CreateContactFields();
    void CreateDocumentFields();
    void CreateForeignFields();

    TTlmImageField *FImage = nullptr;
    TTlmIntegerField *FImageSize = nullptr;
    TTlmStringField *FName1 = nullptr;
    TTlmStringField *FName2 = nullptr;
    TTlmStringField *FName3 = nullptr;
    TTlmStringField *FNameF = nullptr;
    TTlmStringField *FNameTranslit = nullptr;
    TTlmStringField *FName1Translit = nullptr;
    TTlmStringField *FName2Translit = nullptr;
    TTlmStringField *FName3Translit = nullptr;
    TTlmPhoneField *FPhone = nullptr;
    TTlmBooleanField *FFullPhoneSpecified = nullptr;
    TTlmStringField *FAdditPhones = nullptr;
    TTlmStringField *FEmail = nullptr;
    TTlmStringField *FAdditEmails = nullptr;
    TTlmEnumField *FGender = nullptr;
    TTlmStringField *FGender1 = nullptr;
    TTlmStringField *FGender2 = nullptr;
    TTlmStringField *FIsMale = nullptr;
    TTlmStringField *FIsFemale = nullptr;
    TTlmDateField *FBirthday = nullptr;
    TTlmIntegerField *FAge = nullptr;
    TTlmAddressFields *FYAddr = nullptr;
    TTlmDateField *FYAddrDate = nullptr;
    TTlmAddressFields *FLAddr = nullptr;
    TTlmStringField *FNationality = nullptr;
    TTlmStringField *FPassportKind = nullptr;
    TTlmStringField *FPassportKindShort = nullptr;
    TTlmStringField *FPassportNumber = nullptr;
    TTlmStringField *FPassportNumberSer = nullptr;
    TTlmStringField *FPassportNumberNum = nullptr;
    TTlmStringField *FPassportGivenBy = nullptr;
    TTlmStringField *FPassportGivenByCode = nullptr;
    TTlmDateField *FPassportFrom = nullptr;
    TTlmDateField *FPassportTo = nullptr;
    TTlmAddressFields *FBirthAddr = nullptr;
    TTlmStringField *FINN = nullptr;
    TTlmStringField *FSNILS = nullptr;
    TTlmDateField *FDocumentLimitsDelay = nullptr;
    TTlmStringField *FDocumentLimitsDocs = nullptr;
    TTlmDateField *FDocumentLimitsNearDate = nullptr;
    TTlmBooleanField *FIsForeign = nullptr;
    TTlmStringField *FNameEng = nullptr;
    TTlmStringField *FVisitDocType = nullptr;
    TTlmStringField *FVisitDocNumber = nullptr;
    TTlmDateField *FVisitDocFrom = nullptr;
    TTlmDateField *FVisitDocTo = nullptr;
    TTlmStringField *FVisitTarget = nullptr;
    TTlmStringField *FProfession = nullptr;
    TTlmDateField *FVisitFrom = nullptr;
    TTlmDateField *FVisitTo = nullptr;
    TTlmStringField *FMigCard = nullptr;
    TTlmStringField *FVisitKPPName = nullptr;
    TTlmStringField *FVisitKPPCode = nullptr;
    TTlmStringField *FPatent = nullptr;
    TTlmStringField *FPatentBy = nullptr;
    TTlmDateField *FPatentFrom = nullptr;
    TTlmDateField *FPatentTo = nullptr;
    TTlmAddressFields *FPrevLivingAddr = nullptr;
    TTlmRefsField *FRelations = nullptr;
};

// DirectorPostRP of a post: "директора", "генерального директора",
// "руководителя" for the three usual posts (compared exactly); empty for
// any other, which the user types.
QString DirectorPostGenitive(const QString &APost);

// Persons that may be companies: the company flag and the requisites of a
// company (registration numbers, fax, website, the director and his post in
// the nominative and genitive, the document he acts on, the bank account).
// Unless the table is an own-company table, these fields need the
// company-persons module.
class TCustomExtPersonsTable : public TCustomPersonsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomExtPersonsTable"); }

    TTlmBooleanField *IsCompany() const { return FIsCompany; }
    TTlmStringField *OGRN() const { return FOGRN; }
    TTlmStringField *KPP() const { return FKPP; }
    TTlmStringField *OKPO() const { return FOKPO; }
    TTlmPhoneField *Fax() const { return FFax; }
    TTlmBooleanField *FullFaxSpecified() const { return FFullFaxSpecified; }
    TTlmStringField *Website() const { return FWebsite; }
    TTlmStringField *Director() const { return FDirector; }
    TTlmStringField *Director1() const { return FDirector1; }
    TTlmStringField *Director2() const { return FDirector2; }
    TTlmStringField *Director3() const { return FDirector3; }
    TTlmStringField *DirectorF() const { return FDirectorF; }
    TTlmStringField *DirectorRP() const { return FDirectorRP; }
    TTlmStringField *DirectorPost() const { return FDirectorPost; }
    TTlmStringField *DirectorPostRP() const { return FDirectorPostRP; }
    TTlmStringField *DirectorByDoc() const { return FDirectorByDoc; }
    TTlmStringField *RS() const { return FRS; }
    TTlmStringField *Bank() const { return FBank; }
    TTlmStringField *BIK() const { return FBIK; }
    TTlmStringField *KS() const { return FKS; }

    bool CurrentIsCompany() override;
    // The own-company tables set it in their constructors, before their
    // fields are made: their company fields then need no module.
    void SetIsOwnCompany(bool AValue) { FIsOwnCompany = AValue; }
    bool IsOwnCompany() const { return FIsOwnCompany; }

    // Makes the current record a company in one edit: IsCompany set, the
    // gender, nationality, identity document, birthday and birth place
    // cleared. There is no way back. The caller holds the table's update.
    void ConvertCurrentToCompany();
    // Removes from AIDs the records whose IsCompany differs from AIsCompany;
    // identifiers not found stay.
    void FilterByIsCompany(TIDs &AIDs, bool AIsCompany);

protected:
    void CreateMainFields() override;
    // A known director's post gives its genitive.
    void BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex) override;

private:
    TTlmBooleanField *FIsCompany = nullptr;
    TTlmStringField *FOGRN = nullptr;
    TTlmStringField *FKPP = nullptr;
    TTlmStringField *FOKPO = nullptr;
    TTlmPhoneField *FFax = nullptr;
    TTlmBooleanField *FFullFaxSpecified = nullptr;
    TTlmStringField *FWebsite = nullptr;
    TTlmStringField *FDirector = nullptr;
    TTlmStringField *FDirector1 = nullptr;
    TTlmStringField *FDirector2 = nullptr;
    TTlmStringField *FDirector3 = nullptr;
    TTlmStringField *FDirectorF = nullptr;
    TTlmStringField *FDirectorRP = nullptr;
    TTlmStringField *FDirectorPost = nullptr;
    TTlmStringField *FDirectorPostRP = nullptr;
    TTlmStringField *FDirectorByDoc = nullptr;
    TTlmStringField *FRS = nullptr;
    TTlmStringField *FBank = nullptr;
    TTlmStringField *FBIK = nullptr;
    TTlmStringField *FKS = nullptr;
    bool FIsOwnCompany = false;
};

class TTlmRefField;

// The base of the tables whose records are roles of one person (an agent, an
// online account, a user): each record points to an employee, a client or a
// partner, and shows the name of whichever it points to.
class TCustomPersonRolesTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomPersonRolesTable"); }

    // Stored as "EmployeeID" in "Users", as "PersonID" in every other role
    // table.
    TTlmRefField *EmployeeID() const { return FEmployeeID; }
    TTlmRefField *ClientID() const { return FClientID; }
    TTlmRefField *PartnerID() const { return FPartnerID; }
    // The name of the first filled of the references.
    TTlmStringField *Name() const { return FName; }

    // The caption of the role ("Агент").
    virtual QString RoleCaption() = 0;
    // Whether the role applies to the records of the person table.
    virtual bool IsRoleAccessibleForTable(TTlmTable *APersons) = 0;

protected:
    void CreateFields() override;
    void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    void BeforeDelete() override;
    void CurrentFillTriggerParams(TTriggerEventParams &AParams) override;

    // After a new record with a client was posted (not while loading,
    // duplicating or importing); empty here.
    virtual void ClientRoleAdded() {}
    // Before such a record is deleted; empty here.
    virtual void ClientRoleDeleting() {}
    // The three references.
    virtual void CreatePersonFields();
    // The reference fields and the name fields of their tables, in pairs
    // (a reference whose table is missing has no name field: nullptr).
    virtual void GetPersonFields(QList<TTlmRefField *> &ARefFields,
                                 QList<TTlmField *> &ANameFields);

    TTlmRefField *FEmployeeID = nullptr;
    TTlmRefField *FClientID = nullptr;
    TTlmRefField *FPartnerID = nullptr;
    TTlmStringField *FName = nullptr;

private:
    bool ConsidersClientRole() const;
};
