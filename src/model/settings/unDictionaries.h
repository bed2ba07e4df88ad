#pragma once
// Read-only reference lists carried inside the program: countries, regions and
// cities of Russia, identity document types, migration offices, border
// checkpoints, visit purposes and Russian first names and patronymics. Each is
// an in-memory table (belonging to no database), filled once from its
// resource on first use and kept until the program ends; lookups use the
// ordinary table search.
//
//   QString name;
//   if (CountryDict()->GetNameByCode("RUS", name)) …
//
// Resources are found by name without regard to case. The document types,
// cities, migration offices and checkpoints are read instead from a file of
// the same name and format in the dictionaries folder of the work folder when
// one is there, so full lists can be dropped in.
#include "engine/tables/unTlmTable.h"

#include <QStringList>

class TCSVRecord;
class TTlmStringField;

class TDict : public TTlmTable
{
public:
    ~TDict() override;
    // Creates the table outside any database, then adds one record per
    // ";"-separated line of the resource (UTF-8) under one update lock.
    void CreateFromResourceCSV(const QString &AResourceName);
    // The same with one record per line (Windows-1251 without a byte-order mark).
    void CreateFromResourceText(const QString &AResourceName, int AUnused = 0);

protected:
    void CreateFields() override;
    virtual void AddFromCSVRecord(TCSVRecord *ARecord);
    virtual void AddFromTextLine(const QString &ALine);
    virtual void FillFromCSVRecord(TCSVRecord *ARecord) {}
    virtual void FillFromTextLine(const QString &ALine) {}

private:
    void CreateTable();
    bool FReferenced = false;
};

class TNameDict : public TDict
{
protected:
    void CreateFields() override;
    void FillFromCSVRecord(TCSVRecord *ARecord) override;
    void FillFromTextLine(const QString &ALine) override;
};

class TPersonNameDict : public TNameDict
{
public:
    // The name capitalised (first letter upper, the rest lower); failing
    // that, with "Ё" and "ё" read as "Е" and "е".
    bool HasName(const QString &AName);
    // Every name starting with AText (any case), in table order; all when
    // AText is empty.
    void GetStartedFrom(const QString &AText, QStringList &AList);
};

class TCodeNameDict : public TNameDict
{
public:
    TTlmStringField *Code() const { return FCode; }
    bool GetCodeByName(const QString &AName, QString &ACode);
    bool GetNameByCode(const QString &ACode, QString &AName);

protected:
    void CreateFields() override;
    void FillFromCSVRecord(TCSVRecord *ARecord) override;
    // The value of AResult in the first record whose AField is AValue.
    bool Find(TTlmField *AField, const QString &AValue, TTlmStringField *AResult,
              QString &AResultValue);

private:
    TTlmStringField *FCode = nullptr;
};

class TCountryDict : public TCodeNameDict
{
};

class TRegionDict : public TCodeNameDict
{
};

class TCityByRegionDict : public TNameDict
{
public:
    // Only the rows of the region (every row when it is empty).
    void CreateFromResourceCSV(const QString &AResourceName, const QString &ARegionCode);

protected:
    void AddFromCSVRecord(TCSVRecord *ARecord) override;
    void FillFromCSVRecord(TCSVRecord *ARecord) override;

private:
    QString FRegionCode;
};

class TAllCitiesDict : public TNameDict
{
public:
    TTlmStringField *Region() const { return FRegion; }

protected:
    void CreateFields() override;
    void FillFromCSVRecord(TCSVRecord *ARecord) override;

private:
    TTlmStringField *FRegion = nullptr;
};

class TOfficialOrganFMSDict : public TCodeNameDict
{
public:
    TTlmStringField *FMSCode() const { return FFMSCode; }
    bool GetFMSCodeByName(const QString &AName, QString &AFMSCode);
    bool GetNameByFMSCode(const QString &AFMSCode, QString &AName);

protected:
    void CreateFields() override;
    void FillFromCSVRecord(TCSVRecord *ARecord) override;

private:
    TTlmStringField *FFMSCode = nullptr;
};

class TOfficialOrganKPPDict : public TCodeNameDict
{
public:
    TTlmStringField *KPPCode() const { return FKPPCode; }
    bool GetKPPCodeByName(const QString &AName, QString &AKPPCode);

protected:
    void CreateFields() override;
    void FillFromCSVRecord(TCSVRecord *ARecord) override;

private:
    TTlmStringField *FKPPCode = nullptr;
};

// The shared dictionaries, made on the first call. A missing resource raises,
// and the next call tries again.
TPersonNameDict *RusMaleNamesDict();
TPersonNameDict *RusFemaleNamesDict();
TPersonNameDict *RusMalePatroNamesDict();
TPersonNameDict *RusFemalePatroNamesDict();
TCountryDict *CountryDict();
// Per country code (compared with case): "RUS" and "" have the Russian
// regions, each its own object; any other code an empty dictionary.
TRegionDict *RegionDict(const QString &ACountryCode);
// Per country and region code, the same way.
TCityByRegionDict *CityByRegionDict(const QString &ACountryCode, const QString &ARegionCode);
TAllCitiesDict *AllCitiesDict();
TCodeNameDict *DocumentTypeDict();
TOfficialOrganFMSDict *OfficialOrganFMSDict();
TOfficialOrganKPPDict *OfficialOrganKPPDict();
TCodeNameDict *VisitPurposeDict();
// Frees every shared dictionary (at the end of the run).
void FreeDictionaries();

// The folder whose files replace the embedded document types, cities,
// migration offices and checkpoints (the shell sets the work folder's
// "Dictionaries/"); empty: none.
void SetDictionariesFolder(const QString &AFolder);
QString DictionariesFolder();
// The bytes of a dictionary resource (or of its replacing file); raises when
// there is none.
QByteArray ReadDictionaryResource(const QString &AResourceName);
