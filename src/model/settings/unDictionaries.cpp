/*
 * Loads the embedded reference lists into in-memory tables on demand and answers lookups between
 * names and codes. An accessor such as CountryDict() builds its object on the first call: the load
 * creates the table, reads the bytes through ReadDictionaryResource, splits them into lines and
 * passes each one to virtual Add and Fill methods that subclasses override. SetDictionariesFolder
 * has to run before the first use of a replaceable list. Loaded objects stay in Shared() until
 * FreeDictionaries, which invalidates the pointers handed out earlier.
 */
#include "model/settings/unDictionaries.h"

#include "base/files/cuCSVTable.h"
#include "base/files/cuCodePage.h"
#include "base/files/cuGuardedFile.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <memory>

// Q_INIT_RESOURCE must be expanded outside any namespace, so this wrapper stands at global scope,
// apart from the helpers below.
static void InitDictionaryResources()
{
    Q_INIT_RESOURCE(dictionaries);
}

namespace
{

constexpr TLocalizedString sResourceNotFound{u"Resource %1 not found",
                                             u"Не найден ресурс %1"};
constexpr TLocalizedString sDictionariesName{u"Name", u"Наименование"};
constexpr TLocalizedString sRegion{u"Region", u"Регион"};
constexpr TLocalizedString sFMSCode{u"FMS code", u"Код подразделения"};
constexpr TLocalizedString sKPPCode{u"KPP code", u"Код подразделения"};

const QString kResourceFolder = QStringLiteral(":/dictionaries/");

QString gDictionariesFolder;
// The full list of Russia's cities is a few megabytes.
constexpr qint64 MaxDictionaryFileSize = qint64(64) << 20;

// The lists a file of the dictionaries folder may replace.
bool Replaceable(const QString &AName)
{
    // These are whole file names without an extension: a file called dict_city.csv does not
    // replace dict_city, because FindIgnoringCase compares the full entry name.
    static const QStringList names{"dict_documenttype", "dict_city", "dict_officialorgan_fms",
                                   "dict_officialorgan_kpp"};
    return names.contains(AName, Qt::CaseInsensitive);
}

// The entry of AFolder named AName without regard to case; empty when none.
QString FindIgnoringCase(const QString &AFolder, const QString &AName)
{
    const QDir dir(AFolder);
    if (!dir.exists())
        return QString();
    // The folder is listed because resource paths are case-sensitive, as file names are on some
    // systems. The returned path keeps the spelling that was found.
    for (const QString &entry : dir.entryList(QDir::Files))
        if (entry.compare(AName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return QString();
}

} // namespace

// Affects later reads only: a dictionary that is already loaded keeps its records until
// FreeDictionaries drops it.
void SetDictionariesFolder(const QString &AFolder)
{
    gDictionariesFolder = AFolder;
}

QString DictionariesFolder()
{
    return gDictionariesFolder;
}

QByteArray ReadDictionaryResource(const QString &AResourceName)
{
    // The static initialiser registers the resources once, before the first search of the resource
    // folder.
    static const bool initialised = [] {
        InitDictionaryResources();
        return true;
    }();
    Q_UNUSED(initialised);
    // Once a replacing file is found it is used outright, and the embedded list is not tried even
    // if the reading fails. A missing folder or file gives an empty path and falls through to the
    // resource.
    if (!gDictionariesFolder.isEmpty() && Replaceable(AResourceName)) {
        const QString file = FindIgnoringCase(gDictionariesFolder, AResourceName);
        // Read guarded: the work folder is no place for a pipe to wait on.
        if (!file.isEmpty())
            return ReadGuardedFile(file, MaxDictionaryFileSize);
    }
    const QString resource = FindIgnoringCase(kResourceFolder, AResourceName);
    if (resource.isEmpty())
        throw Exception(FormatLocalizedString(sResourceNotFound, {AResourceName}));
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(FormatLocalizedString(sResourceNotFound, {AResourceName}));
    return f.readAll();
}

// ---------------------------------------------------------------- TDict

TDict::~TDict()
{
    // The empty dictionaries of other countries never go through CreateTable, and CreateTable may
    // raise before it takes the reference, so the count is lowered only when it was raised.
    if (FReferenced)
        DecRefCount();
}

// Both loaders call this before they read the resource. A missing resource therefore raises with
// the table already created, and the destructor gives the reference back.
void TDict::CreateTable()
{
    CreateIndependent(etoNoDataBaseDependent);
    SetImageIndex(4);
    IncRefCount();
    FReferenced = true;
}

void TDict::CreateFields() {}

void TDict::CreateFromResourceCSV(const QString &AResourceName)
{
    CreateTable();
    TWaitCursor wait;
    QStringList lines = SplitTextLines(DecodeTextWithBom(ReadDictionaryResource(AResourceName)));
    TCSVTable csv;
    csv.LoadFromStrings(lines, u';', 0);
    TTableUpdateLock lock(this, true);
    // Rows go through the virtual AddFromCSVRecord, so a subclass can drop one before anything is
    // appended, as TCityByRegionDict does.
    for (TCSVRecord *r = csv.FirstRecord(); r; r = r->NextRecord())
        AddFromCSVRecord(r);
}

void TDict::CreateFromResourceText(const QString &AResourceName, int)
{
    CreateTable();
    TWaitCursor wait;
    const QByteArray bytes = ReadDictionaryResource(AResourceName);
    // A UTF-8 or UTF-16 byte-order mark selects the Unicode decoder. A UTF-8 list saved without
    // its mark would be read as Windows-1251 and load garbled names.
    const QString text = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
                                 bytes.startsWith("\xFE\xFF")
                             ? DecodeTextWithBom(bytes)
                             : DecodeWindows1251(bytes);
    for (const QString &line : SplitTextLines(text))
        AddFromTextLine(line);
}

// Append and Post bracket the Fill call, so an override of FillFromCSVRecord only sets field
// values and must not post.
void TDict::AddFromCSVRecord(TCSVRecord *ARecord)
{
    Append();
    FillFromCSVRecord(ARecord);
    Post();
}

void TDict::AddFromTextLine(const QString &ALine)
{
    Append();
    FillFromTextLine(ALine);
    Post();
}

// ---------------------------------------------------------------- names

void TNameDict::CreateFields()
{
    TDict::CreateFields();
    AddNameField(LoadLocalizedString(sDictionariesName), {foRequired, foWidthLonger, foShowInSelectForm});
}

void TNameDict::FillFromCSVRecord(TCSVRecord *ARecord)
{
    NameField()->SetValue(ARecord->Values(0));
}

void TNameDict::FillFromTextLine(const QString &ALine)
{
    NameField()->SetValue(ALine);
}

bool TPersonNameDict::HasName(const QString &AName)
{
    if (AName.isEmpty())
        return false;
    // "аЛЁНА" becomes "Алёна". Only the very first letter is raised, so "анна-мария" is looked up
    // as "Анна-мария".
    const QString form = AName.left(1).toUpper() + AName.mid(1).toLower();
    TTableReadLock lock(this);
    if (Locate1(NameField(), TVariant(form)))
        return true;
    if (!form.contains(u'ё') && !form.contains(u'Ё'))
        return false;
    // Only the requested name is changed: "Алёна" also finds a stored "Алена", but "Алена" does
    // not find a stored "Алёна".
    QString plain = form;
    plain.replace(u'ё', u'е');
    plain.replace(u'Ё', u'Е');
    return Locate1(NameField(), TVariant(plain));
}

void TPersonNameDict::GetStartedFrom(const QString &AText, QStringList &AList)
{
    TTableReadLock lock(this);
    // Nothing sets stop, so the walk covers the whole table. Matches are added after whatever
    // AList already holds.
    bool stop = false;
    ForEachRead(
        [&] {
            const QString name = NameField()->Value();
            if (name.startsWith(AText, Qt::CaseInsensitive))
                AList.append(name);
        },
        feoNoSetWaitCursor, stop);
}

// ---------------------------------------------------------------- codes

void TCodeNameDict::CreateFields()
{
    TNameDict::CreateFields();
    FCode = AddStringField(QStringLiteral("Code"), QString(), {foHideByDefault});
}

// Here column 0 is the code and column 1 the name, so the inherited method, which takes the name
// from column 0, is not called.
void TCodeNameDict::FillFromCSVRecord(TCSVRecord *ARecord)
{
    NameField()->SetValue(ARecord->Values(1));
    FCode->SetValue(ARecord->Values(0));
}

bool TCodeNameDict::Find(TTlmField *AField, const QString &AValue, TTlmStringField *AResult,
                         QString &AResultValue)
{
    // Cleared first, so a failed lookup never leaves an old value behind. The caller must not pass
    // one variable as both AValue and AResultValue, since the search value would be emptied too.
    AResultValue.clear();
    if (AValue.isEmpty())
        return false;
    TTableReadLock lock(this);
    // Locate1 moves the table to the found record and AResult reads from there, so one read lock
    // covers both steps.
    if (!Locate1(AField, TVariant(AValue)))
        return false;
    AResultValue = AResult->Value();
    return true;
}

bool TCodeNameDict::GetCodeByName(const QString &AName, QString &ACode)
{
    return Find(NameField(), AName, FCode, ACode);
}

bool TCodeNameDict::GetNameByCode(const QString &ACode, QString &AName)
{
    return Find(FCode, ACode, NameField(), AName);
}

// ---------------------------------------------------------------- cities

void TCityByRegionDict::CreateFromResourceCSV(const QString &AResourceName,
                                              const QString &ARegionCode)
{
    // Must be set before the load, because AddFromCSVRecord compares each row with it while
    // loading.
    FRegionCode = ARegionCode;
    TDict::CreateFromResourceCSV(AResourceName);
}

void TCityByRegionDict::AddFromCSVRecord(TCSVRecord *ARecord)
{
    // The codes are compared as text: with region "01", a row whose column 0 holds "1" is dropped.
    if (FRegionCode.isEmpty() || ARecord->Values(0) == FRegionCode)
        TNameDict::AddFromCSVRecord(ARecord);
}

void TCityByRegionDict::FillFromCSVRecord(TCSVRecord *ARecord)
{
    NameField()->SetValue(ARecord->Values(1));
}

void TAllCitiesDict::CreateFields()
{
    TNameDict::CreateFields();
    FRegion = AddStringField(QStringLiteral("Region"), LoadLocalizedString(sRegion),
                             {foNoSearchInVisibleField, foShowInSelectForm});
}

void TAllCitiesDict::FillFromCSVRecord(TCSVRecord *ARecord)
{
    QString region;
    // The first row loads the Russian regions if they are not loaded yet, and later rows reuse
    // them. An unknown code leaves the region empty, and the city is still added.
    RegionDict(QStringLiteral("RUS"))->GetNameByCode(ARecord->Values(0), region);
    FRegion->SetValue(region);
    NameField()->SetValue(ARecord->Values(1));
}

// ---------------------------------------------------------------- offices

void TOfficialOrganFMSDict::CreateFields()
{
    // Added before the inherited fields, so this code precedes the name and the general code in
    // the field order.
    FFMSCode = AddStringField(QStringLiteral("FMSCode"), LoadLocalizedString(sFMSCode),
                              {foWidthShort, foShowInSelectForm});
    TCodeNameDict::CreateFields();
}

void TOfficialOrganFMSDict::FillFromCSVRecord(TCSVRecord *ARecord)
{
    TCodeNameDict::FillFromCSVRecord(ARecord);
    FFMSCode->SetValue(ARecord->Values(2));
}

bool TOfficialOrganFMSDict::GetFMSCodeByName(const QString &AName, QString &AFMSCode)
{
    return Find(NameField(), AName, FFMSCode, AFMSCode);
}

bool TOfficialOrganFMSDict::GetNameByFMSCode(const QString &AFMSCode, QString &AName)
{
    return Find(FFMSCode, AFMSCode, NameField(), AName);
}

void TOfficialOrganKPPDict::CreateFields()
{
    FKPPCode = AddStringField(QStringLiteral("KPPCode"), LoadLocalizedString(sKPPCode),
                              {foWidthShort, foShowInSelectForm});
    TCodeNameDict::CreateFields();
}

void TOfficialOrganKPPDict::FillFromCSVRecord(TCSVRecord *ARecord)
{
    TCodeNameDict::FillFromCSVRecord(ARecord);
    FKPPCode->SetValue(ARecord->Values(2));
}

bool TOfficialOrganKPPDict::GetKPPCodeByName(const QString &AName, QString &AKPPCode)
{
    return Find(NameField(), AName, FKPPCode, AKPPCode);
}

// ---------------------------------------------------------------- shared

namespace
{

// Owns the shared dictionaries. The maps hold shared_ptr because QMap needs copyable values, which
// unique_ptr is not.
struct TSharedDictionaries {
    std::unique_ptr<TPersonNameDict> MaleNames, FemaleNames, MalePatroNames, FemalePatroNames;
    std::unique_ptr<TCountryDict> Country;
    std::unique_ptr<TAllCitiesDict> AllCities;
    std::unique_ptr<TCodeNameDict> DocumentType, VisitPurpose;
    std::unique_ptr<TOfficialOrganFMSDict> FMS;
    std::unique_ptr<TOfficialOrganKPPDict> KPP;
    QMap<QString, std::shared_ptr<TRegionDict>> Regions;
    QMap<QString, std::shared_ptr<TCityByRegionDict>> Cities;
};

TSharedDictionaries &Shared()
{
    static TSharedDictionaries shared;
    return shared;
}

// Made and loaded on the first call; a failed load leaves the variable unset.
template <class T, class Load> T *Ensure(std::unique_ptr<T> &AVariable, Load &&ALoad)
{
    if (!AVariable) {
        // The load works on a local object that is moved into place only when complete. If it
        // raises, unwinding destroys the half-filled table.
        auto dict = std::make_unique<T>();
        ALoad(*dict);
        AVariable = std::move(dict);
    }
    return AVariable.get();
}

bool IsRussia(const QString &ACountryCode)
{
    return ACountryCode.isEmpty() || ACountryCode == u"RUS";
}

TPersonNameDict *NamesDict(std::unique_ptr<TPersonNameDict> &AVariable, const char *AResource)
{
    return Ensure(AVariable, [&](TPersonNameDict &d) {
        d.CreateFromResourceText(QString::fromLatin1(AResource));
    });
}

} // namespace

TPersonNameDict *RusMaleNamesDict()
{
    return NamesDict(Shared().MaleNames, "RusMaleNames");
}

TPersonNameDict *RusFemaleNamesDict()
{
    return NamesDict(Shared().FemaleNames, "RusFemaleNames");
}

TPersonNameDict *RusMalePatroNamesDict()
{
    return NamesDict(Shared().MalePatroNames, "RusMalePatroNames");
}

TPersonNameDict *RusFemalePatroNamesDict()
{
    return NamesDict(Shared().FemalePatroNames, "RusFemalePatroNames");
}

TCountryDict *CountryDict()
{
    return Ensure(Shared().Country,
                  [](TCountryDict &d) { d.CreateFromResourceCSV(QStringLiteral("dict_country")); });
}

TRegionDict *RegionDict(const QString &ACountryCode)
{
    auto &regions = Shared().Regions;
    if (auto it = regions.find(ACountryCode); it != regions.end())
        return it->get();
    auto dict = std::make_shared<TRegionDict>();
    // Another country gets a table without records, so lookups in it simply find nothing. Either
    // kind is stored only after it has been created, so a load that raises leaves no entry in the
    // map.
    if (IsRussia(ACountryCode))
        dict->CreateFromResourceCSV(QStringLiteral("dict_region"));
    else
        dict->CreateIndependent(etoNoDataBaseDependent);
    regions.insert(ACountryCode, dict);
    return dict.get();
}

TCityByRegionDict *CityByRegionDict(const QString &ACountryCode, const QString &ARegionCode)
{
    auto &cities = Shared().Cities;
    // Country "RUS" with region "77" gives the key "RUS-77". An empty region gives "RUS-", whose
    // dictionary holds the cities of all regions.
    const QString key = ACountryCode + u'-' + ARegionCode;
    if (auto it = cities.find(key); it != cities.end())
        return it->get();
    auto dict = std::make_shared<TCityByRegionDict>();
    if (IsRussia(ACountryCode))
        dict->CreateFromResourceCSV(QStringLiteral("dict_city"), ARegionCode);
    else
        dict->CreateIndependent(etoNoDataBaseDependent);
    cities.insert(key, dict);
    return dict.get();
}

TAllCitiesDict *AllCitiesDict()
{
    return Ensure(Shared().AllCities,
                  [](TAllCitiesDict &d) { d.CreateFromResourceCSV(QStringLiteral("dict_city")); });
}

TCodeNameDict *DocumentTypeDict()
{
    return Ensure(Shared().DocumentType, [](TCodeNameDict &d) {
        d.CreateFromResourceCSV(QStringLiteral("dict_documenttype"));
    });
}

TOfficialOrganFMSDict *OfficialOrganFMSDict()
{
    return Ensure(Shared().FMS, [](TOfficialOrganFMSDict &d) {
        d.CreateFromResourceCSV(QStringLiteral("dict_officialorgan_fms"));
    });
}

TOfficialOrganKPPDict *OfficialOrganKPPDict()
{
    return Ensure(Shared().KPP, [](TOfficialOrganKPPDict &d) {
        d.CreateFromResourceCSV(QStringLiteral("dict_officialorgan_kpp"));
    });
}

TCodeNameDict *VisitPurposeDict()
{
    return Ensure(Shared().VisitPurpose, [](TCodeNameDict &d) {
        d.CreateFromResourceCSV(QStringLiteral("dict_visitpurpose"));
    });
}

void FreeDictionaries()
{
    // Replacing the whole struct destroys the dictionaries at once. A later accessor call would
    // load its list again.
    Shared() = TSharedDictionaries();
}
