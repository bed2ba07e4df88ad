#pragma once
// The database-wide settings kept as key-value pairs ("GeneralValues": one
// record per key, the key being the record identifier), the dates whose
// weekday is overridden ("Days"), and the names of the price lists.
//
//   GeneralValues()->SetValues(QStringLiteral("81"), QStringLiteral("Летний"));
//   GetPriceListName(0, QStringLiteral(" за сутки"));  // "Летний за сутки"
#include "engine/tables/unTlmTable.h"

class TTlmEnumField;
struct TTlmTableInitialValues;

// Keys of the general values used by the settings tables.
inline const TID GeneralValueModules = QStringLiteral("1007");

// Settings are read at any time: the table holds a reference of its own from
// its creation on, so a database loads it when it opens.
class TGeneralValuesTable : public TTlmTable
{
public:
    ~TGeneralValuesTable() override;
    QString ClassName() const override { return QStringLiteral("TGeneralValuesTable"); }

    TTlmStringField *Value() const { return FValue; }

    // The value under a key, empty when the key has no record.
    QString GetValues(const TID &AKey);
    // GetValues, or ADefault when that equals AEmptyValue.
    QString GetValueDef(const TID &AKey, const QString &ADefault,
                        const QString &AEmptyValue = QString());
    // Edits the key's record when its value differs, appends one for a value
    // that is not empty; a record is never deleted.
    void SetValues(const TID &AKey, const QString &AValue);

    // A new database: the enabled modules under "1007".
    void FillInitialRecords() override;

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmStringField *FValue = nullptr;
};

// Read by every tariff lookup: referenced from its creation on as well.
class TDaysTable : public TTlmTable
{
public:
    ~TDaysTable() override;
    QString ClassName() const override { return QStringLiteral("TDaysTable"); }

    TTlmDateField *Date() const { return FDate; }
    TTlmEnumField *OverrideWeekDay() const { return FOverrideWeekDay; }

    // The weekday a date counts as (1 = Monday to 7 = Sunday): its record's
    // override when it has one, otherwise the calendar's.
    int GetDayOfTheWeek(TDateTime ADate);
    int MaxRecordsPerFile() override { return 50000; }

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmDateField *FDate = nullptr;
    TTlmEnumField *FOverrideWeekDay = nullptr;
};

extern TTlmTable *GeneralValuesTable;
extern TTlmTable *DaysTable;

TGeneralValuesTable *GeneralValues();
TDaysTable *Days();

// The name of price list ANumber (0 main, 2 to 5) from the general values
// "81" to "85", or its default name, followed by ASuffix.
QString GetPriceListName(int ANumber, const QString &ASuffix);

// What the initial records of a new database take: set by the code that
// creates the database before its tables fill their initial records; the
// defaults otherwise.
const TTlmTableInitialValues &InitialRecordValues();
void SetInitialRecordValues(const TTlmTableInitialValues &AValues);

// Registers "GeneralValues", "Gen" and "Days" (once) and installs the reader
// of the user-data schemes.
void RegisterGeneralSettingsTables();
