/*
 * Keeps database-wide settings as strings under identifiers, tells which weekday a date counts as,
 * and builds price list names from the settings. Registration hands the addresses of the global
 * table pointers to the table descriptors, and GeneralValues() and Days() cast those same pointers
 * on each call, so either can return null while its pointer is unset. Reads and writes locate a
 * record first and then use the field objects, which refer to the located record; that is why both
 * steps sit under one table lock.
 */
#include "model/settings/unGeneralValues.h"

#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/storage/unTlmTableStorage.h"
#include "model/settings/unGenTable.h"

#include <QDateTime>

TTlmTable *GeneralValuesTable = nullptr;
TTlmTable *DaysTable = nullptr;

namespace
{

TTlmTableInitialValues &InitialValuesStore()
{
    // Built on first use, so it is ready even for a caller that runs during static initialization.
    static TTlmTableInitialValues values;
    return values;
}

} // namespace

const TTlmTableInitialValues &InitialRecordValues()
{
    return InitialValuesStore();
}

void SetInitialRecordValues(const TTlmTableInitialValues &AValues)
{
    InitialValuesStore() = AValues;
}

TGeneralValuesTable *GeneralValues()
{
    // The cast is unchecked: it holds because the registration pairs this pointer with the creator
    // of TGeneralValuesTable. A null pointer stays null.
    return static_cast<TGeneralValuesTable *>(GeneralValuesTable);
}

TDaysTable *Days()
{
    return static_cast<TDaysTable *>(DaysTable);
}

// ---------------------------------------------------------------- general values

void TGeneralValuesTable::Create()
{
    SetTableCaption(QStringLiteral("Администрирование"));
    SetImageIndex(22);
    SetTableUserAccessItemName(QStringLiteral("GeneralValues"));
    TTlmTable::Create();
    // Paired with DecRefCount in the destructor; dropping either one unbalances the count.
    IncRefCount();
}

TGeneralValuesTable::~TGeneralValuesTable()
{
    DecRefCount();
}

void TGeneralValuesTable::CreateFields()
{
    TTlmTable::CreateFields();
    FValue = AddStringField(QStringLiteral("Value"), QStringLiteral("Значение"));
}

QString TGeneralValuesTable::GetValues(const TID &AKey)
{
    TTableReadLock lock(this);
    return Locate(AKey) ? FValue->Value() : QString();
}

QString TGeneralValuesTable::GetValueDef(const TID &AKey, const QString &ADefault,
                                         const QString &AEmptyValue)
{
    const QString value = GetValues(AKey);
    // Under the default AEmptyValue a missing key and a stored empty string both give ADefault.
    // With AEmptyValue "0", a stored "0" gives ADefault, but a missing key gives an empty string.
    return value == AEmptyValue ? ADefault : value;
}

void TGeneralValuesTable::SetValues(const TID &AKey, const QString &AValue)
{
    TTableUpdateLock lock(this, true);
    if (Locate(AKey)) {
        // An equal value leaves before Edit, so no record is opened or posted for nothing.
        if (FValue->Value() == AValue)
            return;
        Edit();
    } else {
        // A missing key already reads as empty, so a record for an empty value would add nothing.
        // An existing record, in contrast, is edited to hold the empty value.
        if (AValue.isEmpty())
            return;
        AppendWithID(AKey);
    }
    FValue->SetValue(AValue);
    Post();
}

void TGeneralValuesTable::FillInitialRecords()
{
    TTableUpdateLock lock(this, true);
    AppendWithID(GeneralValueModules);
    try {
        FValue->SetValue(InitialRecordValues().Modules);
        Post();
    } catch (...) {
        // Abandons the appended record before the exception goes on, so the table is not left in
        // the middle of an append.
        Cancel();
        throw;
    }
}

// ---------------------------------------------------------------- days

void TDaysTable::Create()
{
    SetTableCaption(QStringLiteral("Информация по датам"));
    SetTableDescription(QStringLiteral("Таблица содержит сопутствующую информацию на даты."));
    SetImageIndex(62);
    SetSelectRecordOnFirstShowing(srfsLast);
    TTlmTable::Create();
    IncRefCount();
}

TDaysTable::~TDaysTable()
{
    DecRefCount();
}

void TDaysTable::CreateFields()
{
    TTlmTable::CreateFields();
    static constexpr TLocalizedString sDate{u"Date", u"Дата"};
    FDate = AddDateField(QStringLiteral("Date"), LoadLocalizedString(sDate),
                         {foRequired, foKey, foFilter}, true, {}, {foHideByDefault});
    FOverrideWeekDay = AddEnumField(QStringLiteral("OverrideWeekDay"),
                                    QStringLiteral("Переопределение дня недели"));
    // Runs after FDate is added, since the weekday names come from the field paired with it.
    // Without such a pair the override keeps its own enumeration.
    if (TTlmEnumField *weekDay = FDate->PairWeekDayField())
        FOverrideWeekDay->Enum().Assign(weekDay->Enum());
    SetSortFieldsByDefault({FDate});
}

int TDaysTable::GetDayOfTheWeek(TDateTime ADate)
{
    // Records are searched by whole days, so the time of day is dropped first: 15:30 finds the
    // same record as midnight.
    const TDateTime date = DateOf(ADate);
    {
        TTableReadLock lock(this);
        // An override outside 1 to 7 (a damaged record) is no override.
        if (Locate1(FDate, TVariant(date)) && FOverrideWeekDay->HasValue()) {
            const int day = FOverrideWeekDay->Value();
            if (day >= 1 && day <= 7)
                return day;
        }
    }
    // Reached with the lock released. Qt numbers weekdays from 1 for Monday, the same scale as the
    // override.
    return QDateFromDate(date).dayOfWeek();
}

// ---------------------------------------------------------------- price lists

QString GetPriceListName(int ANumber, const QString &ASuffix)
{
    // Numbers 2 to 5 map to "82" to "85", so 3 reads "83"; any other number reads "81".
    const QString key =
        ANumber >= 2 && ANumber <= 5 ? QString::number(80 + ANumber) : QStringLiteral("81");
    // An unset table and an empty setting both lead to the default name, so list 3 without a name
    // becomes "Прайс 3" plus the suffix.
    QString name = GeneralValues() ? GeneralValues()->GetValues(key) : QString();
    if (name.isEmpty())
        name = ANumber == 0 ? QStringLiteral("Основной прайс")
                            : QStringLiteral("Прайс ") + QString::number(ANumber);
    return name + ASuffix;
}

// ---------------------------------------------------------------- registration

void RegisterGeneralSettingsTables()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the work, so a repeated call cannot add the descriptors twice.
    registered = true;
    TTlmTableDescriptors &descriptors = TableDescriptors();
    descriptors.Add(&GeneralValuesTable, TableCreatorOf<TGeneralValuesTable>(),
                    etoAutoAppendByEditingTransactions, QStringLiteral("GeneralValues"),
                    QStringLiteral("G"));
    descriptors.Add(&GenTable, TableCreatorOf<TGenTable>(),
                    TTlmTableOptions(etoSingleRecordTable) | etoDoNotEncrypt | etoLoadFirst,
                    QStringLiteral("Gen"), QStringLiteral("G"));
    descriptors.Add(&DaysTable, TableCreatorOf<TDaysTable>(), etoArchiving, QStringLiteral("Days"),
                    QStringLiteral("D"));
    // The reader captures nothing and asks GeneralValues() on every call, so it can be installed
    // before the table exists and follows the pointer if it changes.
    TTlmCustomTable::SetUserDataMetaReader([](const TID &AKey) {
        return GeneralValues() ? GeneralValues()->GetValues(AKey) : QString();
    });
}
