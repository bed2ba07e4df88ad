/*
 * Keeps the dictionary of extra currencies with their dated rates and converts amounts by them.
 * Both one-sided conversions end in MoneyCustomToCustom, which goes through the main currency and
 * asks RequireRate for each side that is not the main currency. RequireRate turns a missing or
 * unusable result of FindRate into an exception, so a conversion either has real rates or stops.
 * FindRate reads the records through the fields that CreateFields sets up.
 */
#include "model/money/unMultiCurrencyTables.h"

#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCustomCashboxTable.h"
#include "engine/tables/unTableLinks.h"

#include <QDateTime>
#include <cmath>

TTlmTable *MultiCurrencyTypesTable = nullptr;
TTlmTable *MultiCurrencyRatesTable = nullptr;

void TMultiCurrencyTypesTable::Create()
{
    NeedModule(ModuleMultiCurrency);
    SetImageIndex(23);
    SetTableCaption(QStringLiteral("Виды валют"));
    SetTableDescription(QStringLiteral("Укажите все дополнительные виды валют "
                                       "(кроме основной валюты расчета)."));
    SetTableUserAccessItemName(QStringLiteral("MultiCurrency"));
    TTlmTableWithNamedPeriodRecords::Create();
}

void TMultiCurrencyRatesTable::Create()
{
    NeedModule(ModuleMultiCurrency);
    SetImageIndex(23);
    SetTableCaption(QStringLiteral("Курсы валют"));
    SetTableDescription(QStringLiteral("Курсы валют на каждый день. Введите дату, с которой "
                                       "действует новый курс, и укажите "
                                       "значение по отношению к основной валюте."));
    SetTableUserAccessItemName(QStringLiteral("MultiCurrency"));
    SetSelectRecordOnFirstShowing(srfsLastAdded);
    TTlmTable::Create();
}

void TMultiCurrencyRatesTable::CreateFields()
{
    FDateFrom = AddDateField(QStringLiteral("DateFrom"), QStringLiteral("С даты"),
                             {foRequired, foKey, foFillNewByNow, foFilter, foDateFuture}, true);
    // The currency list may be unavailable. Then a plain hidden ID field takes the place of the
    // lookup and the default sort is by date alone; FCurrencyType is assigned either way, and
    // FindRate depends on it.
    TTlmTable *types = LinkedTable(this, QStringLiteral("MultiCurrencyTypes"));
    TTlmLookupField *currency =
        types ? AddLookupField(QStringLiteral("CurrencyType"), QStringLiteral("Валюта"),
                               {foRequired, foFilter}, types)
              : nullptr;
    FCurrencyType = currency
                        ? currency->ID()
                        : AddRefField(QStringLiteral("CurrencyTypeID"), QStringLiteral("Валюта"),
                                      nullptr, {foRequired, foHidden});
    FRate = AddFloatField(QStringLiteral("Rate"), QStringLiteral("Курс к основной валюте"),
                          {foRequired, foKey});
    const auto flag = [this](const char *AName, const char *ACaption) {
        TTlmBooleanField *field =
            AddBooleanField(QString::fromLatin1(AName), QString::fromUtf8(ACaption), {foFilter});
        // A new rate starts out valid for all three ways of payment; the user narrows it by
        // clearing flags.
        field->SetNewRecordDefaultValue(TVariant(true));
        return field;
    };
    FForCash = flag("ForCash", "При наличной оплате");
    FForCard = flag("ForCard", "При оплате банковской картой");
    FForInvoice = flag("ForInvoice", "При безналичном переводе");
    TTlmFieldDynArray sort{FDateFrom};
    if (currency)
        sort.append(currency->Name());
    SetSortFieldsByDefault(sort);
}

bool TMultiCurrencyRatesTable::FindRate(TDateTime ADate, const TID &ACurrencyType, int ACashMode,
                                        double &ARate)
{
    // The personal account and the loyalty card have no flag of their own, so for them even a rate
    // with all flags cleared counts.
    TTlmBooleanField *flag = ACashMode == cmCash           ? FForCash
                             : ACashMode == cmCard         ? FForCard
                             : ACashMode == cmBankTransfer ? FForInvoice
                                                           : nullptr;
    bool found = false;
    TDateTime foundDate = 0;
    ForEachRead(
        [&] {
            // ARate is written only on a match, so the caller's value survives a failed search.
            // Records without a date are passed over, and a rate dated exactly ADate is already in
            // force.
            if (FCurrencyType->Value() != ACurrencyType || (flag && !flag->Value()) ||
                FDateFrom->IsNull() || FDateFrom->Value() > ADate)
                return;
            // The result does not depend on the walk being in date order. With 90 from 1 March and
            // 95 from 10 March, a payment on 5 March gets 90 and one on 12 March gets 95.
            if (!found || FDateFrom->Value() >= foundDate) {
                found = true;
                foundDate = FDateFrom->Value();
                ARate = FRate->Value();
            }
        },
        feoNoSetWaitCursor);
    return found;
}

double TMultiCurrencyRatesTable::RequireRate(TDateTime ADate, const TID &ACurrencyType,
                                             int ACashMode)
{
    double rate = 0;
    // The rate may become a divisor in MoneyCustomToCustom, so zero, NaN and infinity count as no
    // rate. The message drops the time part of the date: 45000.5 is shown as 15.03.2023.
    if (!FindRate(ADate, ACurrencyType, ACashMode, rate) || rate == 0 || !std::isfinite(rate))
        throw Exception(QStringLiteral("Не указан курс валюты на дату %1")
                            .arg(QDate(1899, 12, 30)
                                     .addDays(qint64(ADate))
                                     .toString(QStringLiteral("dd.MM.yyyy"))));
    return rate;
}

TMoney TMultiCurrencyRatesTable::MoneyCustomToDef(TDateTime ADate, TMoney AMoney,
                                                  const TID &ACurrencyType, int ACashMode)
{
    // The empty ID is the main currency, so only the source rate is needed: 10 units at 90 give
    // 900.
    return MoneyCustomToCustom(ADate, AMoney, ACurrencyType, TID(), ACashMode);
}

TMoney TMultiCurrencyRatesTable::MoneyDefToCustom(TDateTime ADate, TMoney AMoney,
                                                  const TID &ACurrencyType, int ACashMode)
{
    // The reverse direction divides: 900 at a rate of 90 gives 10 units.
    return MoneyCustomToCustom(ADate, AMoney, TID(), ACurrencyType, ACashMode);
}

TMoney TMultiCurrencyRatesTable::MoneyCustomToCustom(TDateTime ADate, TMoney AMoney,
                                                     const TID &AFromCurrencyType,
                                                     const TID &AToCurrencyType, int ACashMode)
{
    // Returning before any lookup keeps the amount exact and lets a currency without a rate pass
    // when nothing has to be converted.
    if (AFromCurrencyType == AToCurrencyType)
        return AMoney;
    // Through the main currency, rounded once at the end.
    double units = AMoney.ToDouble();
    // 100 units at 90 make 9000 in the main currency; into a currency at 120 that is 75. Both
    // rates are taken for the same date and way of payment.
    if (!AFromCurrencyType.isEmpty())
        units *= RequireRate(ADate, AFromCurrencyType, ACashMode);
    if (!AToCurrencyType.isEmpty())
        units /= RequireRate(ADate, AToCurrencyType, ACashMode);
    return TMoney::FromDouble(units);
}

void RegisterMultiCurrencyTables()
{
    // A repeated call must not add the same descriptors twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TableDescriptors().Add(&MultiCurrencyTypesTable, TableCreatorOf<TMultiCurrencyTypesTable>(),
                           etoAllowImport | etoSmallDictionary,
                           QStringLiteral("MultiCurrencyTypes"), QStringLiteral("M1"));
    // Nothing reads the rates by the variable: made by its name or a walk.
    TableDescriptors()
        .Add(&MultiCurrencyRatesTable, TableCreatorOf<TMultiCurrencyRatesTable>(),
             etoArchiving | etoAllowImport, QStringLiteral("MultiCurrencyRates"),
             QStringLiteral("M2"))
        ->SetMadeOnFirstNeed()
        ->NeedModule(ModuleMultiCurrency);
}
