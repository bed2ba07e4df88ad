/*
 * Defines the catalogue of services and goods and the warehouse lots of those goods, and registers
 * both with their modules. A sale ties lots to the record that uses them through a reference field
 * chosen by the caller. SetSoldByCount and SetSoldByInsts first ask SoldTo what is already tied;
 * if that matches the request they change nothing, otherwise they cancel the old sale and mark
 * lots anew. When only a count is given, ExtractForSale picks the lots and ExtractCount splits the
 * last one if it holds too much. The lot's state decides what can be picked.
 */
#include "orders/unServicesTables.h"

#include "base/cuLocalization.h"
#include "engine/services/unMarksTable.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/settings/unTableLinks.h"
#include "orders/unCustomJobsTable.h"

#include <limits>

TTlmTable *ServicesTable = nullptr;
TTlmTable *DepotInstsTable = nullptr;

namespace
{

constexpr TLocalizedString sServicesMeasure{u"Measure", u"Единица измерения"};
constexpr TLocalizedString sServicesCount{u"Count", u"Количество"};
constexpr TLocalizedString sDate{u"Date", u"Дата"};
constexpr TLocalizedString sMinutes{u"min.", u"мин."};
constexpr TLocalizedString sServicesHours{u"h.", u"ч."};
constexpr TLocalizedString sServicesDays{u"d.", u"сут."};

constexpr qint32 kServicesMinInt = std::numeric_limits<qint32>::min();
constexpr qint32 kServicesMaxInt = std::numeric_limits<qint32>::max();

// A price as the instances keep it: Null, or money.
bool SamePrice(TTlmCurrencyField *AField, const TVariant &APrice)
{
    // Null matches only Null, so a lot without a price differs from one sold at 0.
    if (AField->IsNull() || APrice.IsNull())
        return AField->IsNull() && APrice.IsNull();
    return AField->Value() == APrice.ToMoney();
}

} // namespace

// ---------------------------------------------------------------- services

TServicesTable::TServicesTable()
{
    SetImageIndex(45);
    SetImageIndex40(47);
}

void TServicesTable::Create()
{
    NeedModule(ModuleServices);
    SetTableCaption(QStringLiteral("Услуги и товары"));
    SetTableDescription(QStringLiteral("Таблица содержит перечень предлагаемых клиентам "
                                       "сопутствующих услуг/товаров и данные об их стоимости."));
    SetTableUserAccessItemName(QStringLiteral("Services"));
    TTlmTableWithNamedPeriodRecords::Create();
}

TTlmTable *TServicesTable::CreateMarksTable()
{
    // Without a database the base class supplies the marks table; with one, the marks of services
    // live in a table of their own, "ServiceTypes".
    if (!DataBase())
        return TTlmTableWithNamedPeriodRecords::CreateMarksTable();
    return DataBase()->CreateTable(nullptr, TableCreatorOf<TMarksTable>(),
                                   etoAllowImport | etoSmallDictionary,
                                   QStringLiteral("ServiceTypes"), QStringLiteral("S2"));
}

void TServicesTable::BeforeAddMarksField(QString &AName, QString &ACaption,
                                         TTlmFieldOptions &AOptions)
{
    // Only the stored name changes; the caption and the options stay as the base class set them.
    // The name goes with the "ServiceTypes" table made in CreateMarksTable.
    AName = QStringLiteral("ServiceTypeID");
}

void TServicesTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    FMeasure = AddStringField(QStringLiteral("Measure"), LoadLocalizedString(sServicesMeasure),
                              {foWidthSmall, foAlignCenter, foShowInSelectForm});
    FMeasure->SetMacro(QStringLiteral("MEASURE"));
    FMeasure->SetDescription(
        QStringLiteral("В качестве единицы измерения можно указать произвольное значение."));
    // These are suggestions, and the user may type another unit. Minutes, hours and days come from
    // localized strings, so the offered texts depend on the language.
    for (const QString &value :
         {QStringLiteral("шт."), QStringLiteral("упак."), QStringLiteral("кг."),
          QStringLiteral("м."), QStringLiteral("л."), QStringLiteral("пара"),
          LoadLocalizedString(sMinutes), LoadLocalizedString(sServicesHours), LoadLocalizedString(sServicesDays),
          QStringLiteral("посещ."), QStringLiteral("услуга")})
        FMeasure->AddPredefinedValue(value);
    FIndepSale = AddBooleanField(QStringLiteral("IndepSale"), QStringLiteral("Независимая продажа"),
                                 {foMinor});
    FIndepSale->SetMacro(QStringLiteral("INDEPSALE"));
    FIndepSale->NeedModule(ModuleIndependentSales);
    FHidden = AddBooleanField(QStringLiteral("Hidden"), QStringLiteral("Скрыто в расчете"), {foMinor});
    FHidden->SetMacro(QStringLiteral("HIDDEN"));
    FHidden->SetDescription(QStringLiteral(
        "Скрытое нахождение этой услуги/товара в расчете заказа. При печати расчета для клиента "
        "данная позиция не будет видна. Цена должна быть пустой."));
    FCashRegisterDepartment =
        AddIntegerField(QStringLiteral("CashRegisterDepartment"), QStringLiteral("Отдел"),
                        {foMinor}, kServicesMinInt, kServicesMaxInt);
    FCashRegisterDepartment->SetMacro(QStringLiteral("CASHREGISTERDEPARTMENT"));
    FCashRegisterDepartment->NeedModule(17);
    FCashRegisterDepartment->SetDescription(
        QStringLiteral("Номер отдела (секция товара). Это значение передается в кассовый аппарат "
                       "при печати чека."));
    FUseInDepot = AddBooleanField(QStringLiteral("UseInDepot"),
                                  QStringLiteral("Использовать в складе"), {foMinor});
    FUseInDepot->NeedModule(ModuleDepot);
    FDepotInstances = AddBooleanField(QStringLiteral("DepotInstances"),
                                      QStringLiteral("Указывать экземпляры"), {foMinor});
    FDepotInstances->NeedModule(ModuleDepot);
    FDepotInstances->SetDescription(QStringLiteral(
        "Если включено, то при использовании данного товара нужно будет выбирать конкретные "
        "экземпляры из заведенных на складе. Если выключено, то потребуется только вводить "
        "количество."));
}

// ---------------------------------------------------------------- warehouse

TDepotInstsTable::TDepotInstsTable()
{
    SetImageIndex(45);
}

void TDepotInstsTable::Create()
{
    NeedModule(ModuleDepot);
    SetTableCaption(QStringLiteral("Товары на складе"));
    SetTableUserAccessItemName(QStringLiteral("Depot"));
    TTlmTable::Create();
}

void TDepotInstsTable::CreateFields()
{
    TTlmTable::CreateFields();
    TTlmTable *services = LinkedTable(this, ServicesTableName());
    TTlmStringField *serviceName = nullptr;
    // The lookup field yields both the reference and the name of the goods. Without a linked table
    // that has a display name, only a hidden reference is made and serviceName stays null, which
    // the FullName calculation below allows for.
    if (services && services->DisplayNameField()) {
        TTlmLookupField *lookup = AddLookupField(QStringLiteral("Service"), QStringLiteral("Товар"),
                                                 {foRequired, foKey, foFixed}, services);
        FService = lookup->ID();
        serviceName = lookup->Name();
    } else {
        FService = AddRefField(QStringLiteral("ServiceID"), QStringLiteral("Товар"), services,
                               {foRequired, foKey, foFixed, foHidden});
    }
    FState = AddEnumField(QStringLiteral("State"), QStringLiteral("Статус"),
                          {foHideByDefault, foRequired, foFilter});
    FState->Enum().Add(disInStock, 45, QStringLiteral("В наличии"));
    FState->Enum().Add(disSold, 37, QStringLiteral("Реализовано"));
    FState->Enum().Add(disWrittenOff, 7, QStringLiteral("Списано"));
    FState->Enum().Add(disReturned, 7, QStringLiteral("Возврат"));
    // A new lot is in stock from the start, so it counts at once in CanExtractForSale and can be
    // picked by ExtractForSale.
    FState->SetNewRecordDefaultValue(TVariant(int(disInStock)));
    FNumName = AddStringField(QStringLiteral("NumName"), QStringLiteral("Уникальный номер"),
                              {foKey, foShowInSelectForm, foTrimLeft, foTrimRight});
    FCount = AddFloatField(QStringLiteral("Count"), LoadLocalizedString(sServicesCount),
                           {foFooterSummary, foPositiveNegativeColoring});
    FSourceDate = AddDateField(QStringLiteral("SourceDate"), QStringLiteral("Дата поставки"),
                               {foMinor, foFilter}, true);
    FSourcePrice =
        AddCurrencyField(QStringLiteral("SourcePrice"), QStringLiteral("Цена закупки"), {foMinor});
    // The date and the price of the sale are stored as "SaleDate" and "SalePrice". CurrentMarkSold
    // fills them and CurrentCancelSale clears them.
    FProcessDate =
        AddDateField(QStringLiteral("SaleDate"), LoadLocalizedString(sDate), {foFilter}, true);
    FProcessPrice = AddCurrencyField(QStringLiteral("SalePrice"), QStringLiteral("Цена"));
    CreateOrderFields();
    FFullName = AddStringField(QStringLiteral("FullName"), QString(), {foHideByDefault});
    // Goods "Towel" with number "17" give "Towel 17"; without a number the trim removes the
    // trailing space. serviceName is captured by value because the local pointer is gone by the
    // time the calculation runs. When it is null, the record's ID stands in for the name.
    FFullName->InitCalcByEvent({FService, FNumName}, [this, serviceName] {
        const QString name = serviceName ? serviceName->Value() : FService->Value();
        FFullName->SetValue(QString(name + QLatin1Char(' ') + FNumName->Value()).trimmed());
    });
    SetDisplayNameField(FFullName);
    AddNotesField();
}

// Adds up the counts of all lots of the item that are in stock. Nothing sets stop, so the whole
// table is read, and a negative count lowers the total.
double TDepotInstsTable::CanExtractForSale(const TID &AItem)
{
    double total = 0;
    bool stop = false;
    ForEachRead(
        [&] {
            if (FService->Value() == AItem && FState->Value() == disInStock)
                total += FCount->Value();
        },
        feoNoSetWaitCursor, stop);
    return total;
}

// Picks lots in two passes and leaves their state alone; marking them sold is up to the caller.
// With lots of 2, 3 and 5, a need of 5 takes the third lot whole, while a need of 4 takes the
// first two and splits the second. If the stock is too small, all lots found are returned and
// AFoundCount is below ANeedCount, so the caller must check it.
TIDs TDepotInstsTable::ExtractForSale(const TID &AItem, double ANeedCount, double &AFoundCount)
{
    AFoundCount = 0;
    if (ANeedCount <= 0)
        return {};
    auto inStock = [&] { return FService->Value() == AItem && FState->Value() == disInStock; };
    TIDs result;
    bool stop = false;
    // A lot of exactly the needed size is looked for first, since it can be sold whole without a
    // split or a second lot.
    ForEachRead(
        [&] {
            if (inStock() && FCount->Value() == ANeedCount) {
                result = {Cur()};
                stop = true;
            }
        },
        feoNoSetWaitCursor, stop);
    if (!result.isEmpty()) {
        AFoundCount = ANeedCount;
        return result;
    }
    double sum = 0;
    ForEachRead(
        [&] {
            if (!inStock())
                return;
            result.append(Cur());
            sum += FCount->Value();
            // Reading stops at the lot that reaches the need. The sum before it was still below
            // the need, so the excess is smaller than this lot, and splitting this one alone is
            // enough.
            stop = sum >= ANeedCount;
        },
        feoNoSetWaitCursor, stop);
    if (!result.isEmpty() && sum > ANeedCount) {
        AFoundCount = ANeedCount;
        return ExtractCount(result, ANeedCount, sum);
    }
    AFoundCount = sum;
    return result;
}

// Splits the last lot so that the returned lots hold exactly ANeedCount. ATotalCount must be the
// sum of their counts. For lots of 4 and 6 and a need of 7 the excess is 3: the second lot keeps
// 3, a new record gets the other 3, and the result holds 4 + 3 = 7.
TIDs TDepotInstsTable::ExtractCount(const TIDs &AInsts, double ANeedCount, double ATotalCount)
{
    if (AInsts.isEmpty() || ATotalCount <= ANeedCount)
        return AInsts;
    TTableUpdateLock lock(this, true);
    const double excess = ATotalCount - ANeedCount;
    if (!Locate(AInsts.last()))
        return AInsts;
    // The values are read before Append, which moves the table to a new record. FNumName is not in
    // the list, so the unique number stays with the original lot and is not duplicated.
    const TTlmFieldDynArray copied{FService, FState, FSourceDate, FSourcePrice, Notes()};
    QList<TVariant> values;
    for (TTlmField *field : copied)
        values.append(field->AsVariant());
    const double lotCount = FCount->Value();
    Edit();
    // The original record keeps the part that stays in stock; the new record below takes the part
    // to be sold.
    FCount->SetValue(excess);
    Post();
    Append();
    for (int i = 0; i < copied.size(); ++i)
        copied[i]->SetAsVariant(values[i]);
    FCount->SetValue(lotCount - excess);
    Post();
    TIDs result = AInsts;
    // Cur() is now the new record. It replaces the original in the list, otherwise the caller
    // would mark the remainder as sold.
    result.last() = Cur();
    return result;
}

// Finds the lots tied to AUsingRef and sums their counts. Only the reference decides, not the
// state. APriceDiffers becomes true as soon as one lot has another price than APrice.
TIDs TDepotInstsTable::SoldTo(TTlmRefField *AUsingRefField, const TID &AUsingRef,
                              const TVariant &APrice, double &ACount, bool &APriceDiffers)
{
    TIDs result;
    ACount = 0;
    APriceDiffers = false;
    // An empty reference names no sale; searching for it could match lots that are not tied to
    // anything.
    if (AUsingRef.isEmpty())
        return result;
    bool stop = false;
    ForEachRead(
        [&] {
            if (AUsingRefField->Value() != AUsingRef)
                return;
            result.append(Cur());
            ACount += FCount->Value();
            if (!SamePrice(FProcessPrice, APrice))
                APriceDiffers = true;
        },
        feoNoSetWaitCursor, stop);
    return result;
}

// Works on the current record, so the caller must stand on the lot, as the ForEach loops do. A
// Null price is written as a variant and stays Null, which lets SamePrice recognise it on the next
// call.
void TDepotInstsTable::CurrentMarkSold(TTlmRefField *AUsingRefField, const TID &AUsingRef,
                                       const TVariant &APrice, TDateTime ASaleDate)
{
    Edit();
    FState->SetValue(disSold);
    FProcessPrice->SetAsVariant(APrice);
    FProcessDate->SetValue(ASaleDate);
    AUsingRefField->SetValue(AUsingRef);
    Post();
}

// Makes the sale tied to AUsingRef hold ACount of the item at APrice. Repeating a call with the
// same count and price writes nothing, and a new sale date alone does not rewrite the lots.
TIDs TDepotInstsTable::SetSoldByCount(TTlmRefField *AUsingRefField, const TID &AUsingRef,
                                      const TID &AItem, double ACount, const TVariant &APrice,
                                      TDateTime ASaleDate, double &AFoundCount)
{
    double soldCount = 0;
    bool priceDiffers = false;
    const TIDs sold = SoldTo(AUsingRefField, AUsingRef, APrice, soldCount, priceDiffers);
    if (!priceDiffers && soldCount == ACount) {
        AFoundCount = ACount;
        return sold;
    }
    TTableUpdateLock lock(this, true);
    // The old lots must return to stock before new ones are picked, so that they can be used
    // again. If 3 are sold, 1 is in stock and 4 are now needed, picking first would find only 1.
    CancelSale(sold);
    AFoundCount = 0;
    // A count of zero is a plain cancellation: the old lots are already back in stock and no new
    // ones are picked.
    if (ACount == 0)
        return {};
    const TIDs picked = ExtractForSale(AItem, ACount, AFoundCount);
    // On a shortage the lots found are still marked sold, and AFoundCount tells the caller how
    // much was covered.
    ForEach(picked, [&] { CurrentMarkSold(AUsingRefField, AUsingRef, APrice, ASaleDate); });
    return picked;
}

// Ties exactly the lots the caller names. Unlike SetSoldByCount it neither searches the stock nor
// splits a lot, so each one is sold with its full count.
TIDs TDepotInstsTable::SetSoldByInsts(TTlmRefField *AUsingRefField, const TID &AUsingRef,
                                      const TIDs &AInsts, const TVariant &APrice,
                                      TDateTime ASaleDate)
{
    double soldCount = 0;
    bool priceDiffers = false;
    const TIDs sold = SoldTo(AUsingRefField, AUsingRef, APrice, soldCount, priceDiffers);
    // The lists are compared as sets: with lots A and B sold, a request for B and A is the same
    // sale. This holds for lists without repeats.
    bool same = !priceDiffers && AInsts.size() == sold.size();
    for (const TID &id : AInsts)
        same = same && sold.contains(id);
    if (same)
        return sold;
    TTableUpdateLock lock(this, true);
    // Cancelling first frees the lots that are no longer in the list. Done after the marking, it
    // would also undo the lots that stay in the sale.
    CancelSale(sold);
    ForEach(AInsts, [&] { CurrentMarkSold(AUsingRefField, AUsingRef, APrice, ASaleDate); });
    return AInsts;
}

void TDepotInstsTable::CancelSale(const TIDs &AInsts)
{
    ForEach(AInsts, [this] { CurrentCancelSale(); });
}

// Puts the current lot back in stock without touching its count, so a lot that was split for a
// sale stays two records.
void TDepotInstsTable::CurrentCancelSale()
{
    Edit();
    FState->SetValue(disInStock);
    FProcessDate->Clear();
    FProcessPrice->Clear();
    // The lot does not know which field tied it, so all of them are cleared; a reference left
    // behind would make SoldTo count the lot again.
    for (TTlmRefField *ref : FServicesUsingRefs)
        ref->Clear();
    Post();
}

// ---------------------------------------------------------------- registration

void RegisterServicesTables()
{
    // Guards against adding the modules and the tables twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TModuleDescriptors &modules = ModuleDescriptors();
    // The modules get the addresses of the global table pointers, so the tables need not exist yet
    // at this point.
    modules.Add(0, ModuleServices, 280, 45, QStringLiteral("Услуги и товары"),
                QStringLiteral("Добавление различных услуг и товаров в заказы. Отчеты по "
                               "использованию услуг и товаров."),
                QStringLiteral("services"), moRecommended, &ServicesTable);
    // The warehouse sits under the services module and also requires it, since a lot refers to an
    // item of the services table.
    modules
        .Add(ModuleServices, ModuleDepot, 290, 130, QStringLiteral("Склад"),
             QStringLiteral("Учет расхода/прихода товара, расчет остатков товара на складе."),
             QStringLiteral("depot"), {}, &DepotInstsTable)
        ->NeedModule(ModuleServices);
    TTlmTableDescriptors &descriptors = TableDescriptors();
    descriptors.Add(&ServicesTable, TableCreatorOf<TServicesTable>(),
                    TTlmTableOptions(etoAllowTune) | etoUseMarksTable | etoAllowImport |
                        etoAttachedFiles | etoUseInFacadeSearch | etoSmallDictionary |
                        etoUseAccessCanRestrictBy,
                    ServicesTableName(), QStringLiteral("S"));
    descriptors.Add(&DepotInstsTable, TableCreatorOf<TDepotInstsTable>(), etoArchiving,
                    QStringLiteral("DepotInsts"), QStringLiteral("D"));
}
