/*
 * Defines the catalogue of services and goods, the table of rules for goods coming in and going
 * out, and the warehouse table, and registers them with their modules. The catalogue describes
 * what can be sold and at what price; a warehouse row is a lot of one catalogue item with a count
 * and a state. A sale first looks up what a reference, such as an order line, already holds,
 * returns those lots to stock, picks lots anew, splits the last one if it is too large, and marks
 * the picked rows with price, date and reference. These steps work on the table's current record,
 * so their order and the update locks around them matter.
 */
#include "orders/tables/unServicesTables.h"

#include "base/process/cuLayerImageIndexes.h"
#include "base/values/cuLocalization.h"
#include "engine/services/unMarksTable.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/fields/unLookupFields.h"
#include "model/settings/unModuleDescriptors.h"
#include "engine/tables/unTableLinks.h"
#include "orders/tables/unCustomJobsTable.h"

#include <limits>

// RegisterServicesTables hands the addresses of these pointers to the module and table
// descriptors, so they must outlive both; they are null at the start.
TTlmTable *ServicesTable = nullptr;
TTlmTable *DepotInstsTable = nullptr;
TTlmTable *ServiceRulesTable = nullptr;

namespace
{

constexpr TLocalizedString sServicesMeasure{u"Measure", u"Единица измерения"};
constexpr TLocalizedString sServicesCount{u"Count", u"Количество"};
constexpr TLocalizedString sDate{u"Date", u"Дата"};
constexpr TLocalizedString sMinutes{u"min.", u"мин."};
constexpr TLocalizedString sServicesHours{u"h.", u"ч."};
constexpr TLocalizedString sServicesDays{u"d.", u"сут."};

constexpr int kSrvPartners = 32;
// The full 32-bit range, for integer fields that set no limits of their own.
constexpr qint32 kServicesMinInt = std::numeric_limits<qint32>::min();
constexpr qint32 kServicesMaxInt = std::numeric_limits<qint32>::max();

// A price as the instances keep it: Null, or money.
bool SamePrice(TTlmCurrencyField *AField, const TVariant &APrice)
{
    // Null and zero are different prices: a lot sold without a price doesn't match a sale at 0.
    // Two Nulls do match.
    if (AField->IsNull() || APrice.IsNull())
        return AField->IsNull() && APrice.IsNull();
    // Compared as money, the type the field stores, so that a price given as a floating number
    // doesn't differ by a rounding remainder.
    return AField->Value() == APrice.ToMoney();
}

// AResult := APrice × ACount; empty when either is.
void SrvSetProduct(TTlmCurrencyField *AResult, TTlmCurrencyField *APrice, TTlmFloatField *ACount)
{
    // A missing price or count leaves the sum empty and not 0, so an unknown amount can be told
    // from a free one. A price of 2.50 and a count of 3 give 7.50.
    if (APrice->IsNull() || ACount->IsNull())
        AResult->Clear();
    else
        AResult->SetValue(TMoney::FromDouble(APrice->Value().ToDouble() * ACount->Value()));
}

// The display name of the record the first set reference names.
QString SrvFirstRefName(const QList<TTlmRefField *> &ARefs)
{
    // The order of the list is the order of preference: references after the first set one are
    // ignored. If that one has no table behind it, its raw identifier is shown.
    for (TTlmRefField *ref : ARefs) {
        if (ref->IsNull() || ref->Value().isEmpty())
            continue;
        auto *table = dynamic_cast<TTlmTable *>(ref->RefTo());
        return table ? table->DisplayNameByID(ref->Value()) : ref->Value();
    }
    return QString();
}

} // namespace

// ---------------------------------------------------------------- services

namespace
{

// The adder lives in a function's static, which is built on first use, so it can be set before or
// after the other globals of the program are initialised.
TServicesTable::TColoredSignImageAdder &SrvSignImageAdder()
{
    static TServicesTable::TColoredSignImageAdder adder;
    return adder;
}

} // namespace

TServicesTable::TServicesTable()
{
    SetImageIndex(45);
    SetImageIndex40(47);
}

// Replaces the one adder that all instances of the table share. Until it is set, a service with a
// sign shows the plain image 45.
void TServicesTable::SetColoredSignImageAdder(TColoredSignImageAdder AAdder)
{
    SrvSignImageAdder() = std::move(AAdder);
}

// Module, captions and access name are set before the inherited Create runs. The template group
// needs a database, so without one that step is passed over.
void TServicesTable::Create()
{
    NeedModule(ModuleServices);
    SetTableCaption(QStringLiteral("Услуги и товары"));
    SetTableDescription(QStringLiteral("Таблица содержит перечень предлагаемых клиентам "
                                       "сопутствующих услуг/товаров и данные об их стоимости."));
    SetTableUserAccessItemName(QStringLiteral("Services"));
    if (DataBase()) {
        TTemplateGroup *group = InitTemplateGroup(QStringLiteral("Service"));
        // Added only when absent, so creating the table again doesn't double the template.
        if (!group->TemplateByName(QStringLiteral("Service.doc")))
            group->AddTemplate(QStringLiteral("Service.doc"))->NeedModule(ModuleServices);
    }
    TTlmTableWithNamedPeriodRecords::Create();
}

// The marks of this table are kept in a table of their own, ServiceTypes. Without a database the
// inherited method decides what is made.
TTlmTable *TServicesTable::CreateMarksTable()
{
    if (!DataBase())
        return TTlmTableWithNamedPeriodRecords::CreateMarksTable();
    return DataBase()->CreateTable(nullptr, TableCreatorOf<TMarksTable>(),
                                   etoAllowImport | etoSmallDictionary,
                                   QStringLiteral("ServiceTypes"), QStringLiteral("S2"));
}

// Only the name is changed; caption and options stay as the base class prepared them.
void TServicesTable::BeforeAddMarksField(QString &AName, QString &ACaption,
                                         TTlmFieldOptions &AOptions)
{
    AName = QStringLiteral("ServiceTypeID");
}

void TServicesTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    // The tables the fields refer to come first.
    TTlmTable *orders = LinkedTableOrInMaking(this, QStringLiteral("Orders"));
    TTlmTable *partners = LinkedTable(this, QStringLiteral("Partners"));
    FImage = AddImageField(this, QStringLiteral("Image"), QStringLiteral("Изображение"), 512, 512,
                           {foHidden, foForceLogChanges});
    FMeasure = AddStringField(QStringLiteral("Measure"), LoadLocalizedString(sServicesMeasure),
                              {foWidthSmall, foAlignCenter, foShowInSelectForm});
    FMeasure->SetMacro(QStringLiteral("MEASURE"));
    FMeasure->SetDescription(
        QStringLiteral("В качестве единицы измерения можно указать произвольное значение."));
    // Suggestions and not a closed list: the field is a plain string and takes other text too. The
    // three units of time come from localized strings, so their text depends on the language in
    // use.
    for (const QString &value :
         {QStringLiteral("шт."), QStringLiteral("упак."), QStringLiteral("кг."),
          QStringLiteral("м."), QStringLiteral("л."), QStringLiteral("пара"),
          LoadLocalizedString(sMinutes), LoadLocalizedString(sServicesHours), LoadLocalizedString(sServicesDays),
          QStringLiteral("посещ."), QStringLiteral("услуга")})
        FMeasure->AddPredefinedValue(value);
    // Called here, between the measure and the remaining fields, so that the price fields are
    // created at this place in the order.
    CreatePriceFields();
    FAddToNewOrders = AddFloatField(QStringLiteral("AddToNewOrders"),
                                    QStringLiteral("Добавлять в новые заказы"), {foMinor});
    FAddToNewOrders->SetDescription(QStringLiteral(
        "Если задано, то при создании новых заказов автоматически вставлять в их расчет эту "
        "услугу/товар в указанном количестве."));
    FFastSelect = AddBooleanField(QStringLiteral("FastSelect"),
                                  QStringLiteral("Быстрый выбор в заказе"), {foMinor});
    FFastSelect->SetDescription(QStringLiteral(
        "Показывать флажок для этой услуги/товара в расчете заказа - для быстрого выбора. Можно "
        "установить для быстрого выбора до 6-ти услуг/товаров."));
    FIndepSale = AddBooleanField(QStringLiteral("IndepSale"), QStringLiteral("Независимая продажа"),
                                 {foMinor});
    FIndepSale->SetMacro(QStringLiteral("INDEPSALE"));
    FIndepSale->NeedModule(ModuleIndependentSales);
    FHidden = AddBooleanField(QStringLiteral("Hidden"), QStringLiteral("Скрыто в расчете"), {foMinor});
    FHidden->SetMacro(QStringLiteral("HIDDEN"));
    FHidden->SetDescription(QStringLiteral(
        "Скрытое нахождение этой услуги/товара в расчете заказа. При печати расчета для клиента "
        "данная позиция не будет видна. Цена должна быть пустой."));
    // The field is stored under the name MulToDays, while the code knows it as FBindMode; searches
    // by field name have to use the stored one.
    FBindMode = AddEnumField(QStringLiteral("MulToDays"),
                             QStringLiteral("Привязка к периоду заказа"), {foMinor, foRequired});
    TEnum &bind = FBindMode->Enum();
    bind.Add(sbmDefault, -1, QStringLiteral("По умолчанию"));
    bind.Add(sbmExecutionDate, -1, QStringLiteral("Указывать дату исполнения"));
    bind.Add(sbmFirstDay, -1, QStringLiteral("День начала"));
    bind.Add(sbmLastDay, -1, QStringLiteral("День завершения"));
    bind.Add(sbmEveryDay, -1, QStringLiteral("Каждый день заказа"));
    bind.Add(sbmEveryDayButFirst, -1, QStringLiteral("Каждый день кроме дня начала"));
    bind.Add(sbmEveryDayButLast, -1, QStringLiteral("Каждый день кроме дня завершения"));
    FAskNotes = AddBooleanField(QStringLiteral("AskNotes"),
                                QStringLiteral("Запрашивать комментарий"), {foMinor});
    FAskNotes->SetDescription(
        QStringLiteral("Запрашивать комментарий при добавлении этой позиции в заказ."));
    FShowInMatrix = AddBooleanField(QStringLiteral("ShowInMatrix"),
                                    QStringLiteral("Показывать в Сводке"), {foMinor});
    FShowInMatrix->SetDescription(
        QStringLiteral("Показывать этот значок в Сводке при наличии услуги/товара в заказе."));
    FBarcode = AddStringField(QStringLiteral("Barcode"), QStringLiteral("Штрихкод"),
                              {foTrimLeft, foTrimRight, foRemoveAllSpaces});
    FBarcode->SetMacro(QStringLiteral("BARCODE"));
    FBarcode->NeedModule(19);
    FBarcode->SetDescription(QStringLiteral("Штрихкод используется для быстрого выбора позиции с "
                                            "помощью сканера штрихкодов."));
    FCashRegisterDepartment =
        AddIntegerField(QStringLiteral("CashRegisterDepartment"), QStringLiteral("Отдел"),
                        {foMinor}, kServicesMinInt, kServicesMaxInt);
    FCashRegisterDepartment->SetMacro(QStringLiteral("CASHREGISTERDEPARTMENT"));
    FCashRegisterDepartment->NeedModule(17);
    FCashRegisterDepartment->SetDescription(
        QStringLiteral("Номер отдела (секция товара). Это значение передается в кассовый аппарат "
                       "при печати чека."));
    // The choices are the marks of the orders table, not those of this one. Without an orders
    // table the field is made with no table to refer to.
    const TLookupOrRef mark =
        AddLookupOrRef(this, QStringLiteral("OrdersMark"),
                       QStringLiteral("Только для заказов с меткой"), {foHideByDefault},
                       orders ? orders->MarksTable() : nullptr);
    FOrdersMark = mark.ID;
    mark.SetDescription(QStringLiteral("Разрешать добавление этой услуги/товара только для тех "
                                       "заказов, у которых выставлена указанная метка."));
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
    // A filled sign decides the image of the row: GetImageIndexEx looks at it before the warehouse
    // and hidden flags.
    FSign = AddStringField(QStringLiteral("Sign"), QStringLiteral("Значок"), {foHideByDefault});
    FSign->SetMacro(QStringLiteral("SIGN"));
    FSignColor =
        AddColorField(QStringLiteral("SignColor"), QStringLiteral("Цвет значка"), {foHideByDefault});
    FPartner = AddLookupOrRef(this, QStringLiteral("Partner"),
                              QStringLiteral("Партнер, предоставляющий услугу"), {}, partners)
                   .ID;
    FPartner->NeedModule(kSrvPartners);
    CreatePartnerFields();
}

// The price has three stored parts, the mode, the percentage and the amounts, and one text
// calculated from them for display. Which part counts depends on the mode; CalcPriceName makes
// that choice.
void TServicesTable::CreatePriceFields()
{
    FPriceMode = AddEnumField(QStringLiteral("PricePercentMode"), QStringLiteral("Уточнение цены"),
                              {foHideByDefault, foRequired});
    TEnum &modes = FPriceMode->Enum();
    modes.Add(spmFixed, -1, QStringLiteral("Фиксированная"));
    modes.Add(spmIndividual, -1, QStringLiteral("Рассчитывается индивидуально"));
    modes.Add(spmPercentOfMain, -1, QStringLiteral("Зависит от основной стоимости заказа"));
    modes.Add(spmPercentOfFirstDay, -1, QStringLiteral("Зависит от стоимости первых суток"));
    modes.Add(spmPercentOfLastDay, -1, QStringLiteral("Зависит от стоимости последних суток"));
    // New records start as fixed, so the required mode is never left for the user to fill first.
    FPriceMode->SetNewRecordDefaultValue(TVariant(int(spmFixed)));
    FPricePercent =
        AddPercentField(QStringLiteral("PricePercent"), QStringLiteral("Цена"), {foHideByDefault});
    FPrice = AddPricesField(this, QStringLiteral("Price"), QStringLiteral("Цена"), pfmDays,
                            {foHideByDefault, foPriceAllowNegative});
    FPriceName = AddStringField(QStringLiteral("PriceName"), QStringLiteral("Цена"),
                                {foAlignRight, foShowInSelectForm});
    FPriceName->SetMacro(QStringLiteral("PRICE"));
    FPriceName->SetDescription(QStringLiteral("Цена за одну единицу."));
    // The list names exactly the fields CalcPriceName reads. A further field read there has to be
    // added here too, or the text won't follow its changes.
    FPriceName->InitCalcByEvent({FPriceMode, FPricePercent, FPrice}, [this] { CalcPriceName(); });
}

void TServicesTable::CreatePartnerFields()
{
    // One line per price field of the partner. Field points to the member that receives the
    // created field, so the loop below can fill four different members.
    struct TPartnerPrice {
        const char16_t *Name, *Caption, *ControlCaption;
        bool Percent;
        TTlmPricesField **Field;
    };
    const TPartnerPrice prices[] = {
        {u"PartnerSalaryPercent", u"Оплата партнеру процент", u"Процент", true,
         &FPartnerSalaryPercent},
        {u"PartnerSalary", u"Фиксированная оплата партнеру", u"Фиксированная", false,
         &FPartnerSalary},
        {u"PartnerComissionPercent", u"Комиссионные от партнера процент", u"Процент", true,
         &FPartnerComissionPercent},
        {u"PartnerComission", u"Комиссионные от партнера", u"Фиксированная", false,
         &FPartnerComission},
    };
    // Makes the field that limits a count, with the same module condition as the prices it belongs
    // to. All such fields share one control caption, while their own captions differ.
    const auto maxCount = [this](const char16_t *AName, const char16_t *ACaption) {
        TTlmIntegerField *field = AddIntegerField(QString::fromUtf16(AName),
                                                  QString::fromUtf16(ACaption), {foHideByDefault},
                                                  kServicesMinInt, kServicesMaxInt);
        field->NeedModule(kSrvPartners);
        field->SetControlCaption(QStringLiteral("Ограничение количества"));
        return field;
    };
    for (const TPartnerPrice &price : prices) {
        TTlmFieldOptions options{foMinor};
        if (price.Percent)
            options = options + foPriceIsPercent;
        TTlmPricesField *field = AddPricesField(this, QString::fromUtf16(price.Name),
                                                QString::fromUtf16(price.Caption), pfmDays, options);
        field->NeedModule(kSrvPartners);
        field->SetControlCaption(QString::fromUtf16(price.ControlCaption));
        *price.Field = field;
        // The address tells which line is being handled. Each fixed amount is followed at once by
        // its count limit, so the fields are created as percentage, amount, limit, first for the
        // salary and then for the commission; the percentages get no limit.
        if (price.Field == &FPartnerSalary)
            FPartnerSalaryMaxCount = maxCount(u"PartnerSalaryMaxCount",
                                              u"Оплата партнеру ограничение количества");
        else if (price.Field == &FPartnerComission)
            FPartnerComissionMaxCount = maxCount(u"PartnerComissionMaxCount",
                                                 u"Комиссионные от партнера ограничение количества");
    }
}

// Turns the price into the text shown in lists: a phrase with the percentage, the formatted
// amounts, or a fixed phrase for individual prices. It writes only FPriceName, so it doesn't set
// off its own sources.
void TServicesTable::CalcPriceName()
{
    // The %d of the format reads an int, hence the cast, which drops a fraction; a Null percentage
    // shows as 0, and %% prints one percent sign. With 15 in the field and spmPercentOfMain, the
    // text begins with "15%".
    const auto percent = [this](const char *AFormat) {
        return QString::asprintf(AFormat, int(FPricePercent->IsNull() ? 0 : FPricePercent->Value()));
    };
    // A Null mode becomes -1, which matches no case, so the default branch empties the text.
    switch (FPriceMode->IsNull() ? -1 : FPriceMode->Value()) {
    case spmPercentOfMain:
        FPriceName->SetValue(percent("%d%% от основной стоимости заказа"));
        break;
    case spmPercentOfFirstDay:
        FPriceName->SetValue(percent("%d%% от стоимости первых суток"));
        break;
    case spmPercentOfLastDay:
        FPriceName->SetValue(percent("%d%% от стоимости последних суток"));
        break;
    case spmFixed:
        FPriceName->SetValue(FPrice->ValueStr());
        break;
    case spmIndividual:
        FPriceName->SetValue(QStringLiteral("Рассчитывается индивидуально"));
        break;
    default:
        FPriceName->SetValue(QString());
    }
}

// A record that depends on the main cost but has no percentage is turned into a fixed one before
// it is stored. The text then comes from FPrice. This has to happen before the inherited call,
// which goes on with the values as they are.
void TServicesTable::BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    if (!FPriceMode->IsNull() && FPriceMode->Value() == spmPercentOfMain && FPricePercent->IsNull())
        FPriceMode->SetValue(spmFixed);
    TTlmTableWithNamedPeriodRecords::BeforePost(AInsertingIndex, AEditingIndex);
}

// Chooses the image by precedence: a sign wins over everything, then goods used in the warehouse
// get an overlay, then the hidden flag picks between 21 and 45. A hidden item of the warehouse
// therefore shows 21 with 151 on top, and a hidden item with a sign shows just the sign.
int TServicesTable::GetImageIndexEx(const QByteArray &AImage, bool AUseInDepot, TColor ASignColor,
                                    const QString &ASign, bool AHidden)
{
    Q_UNUSED(AImage);
    if (!ASign.isEmpty())
        return SrvSignImageAdder() ? SrvSignImageAdder()(ASign, ASignColor) : 45;
    if (AUseInDepot)
        return ImageIndexWithOver16(AHidden ? 21 : 45, 151, locTopLeft);
    return AHidden ? 21 : 45;
}

int TServicesTable::CurrentImageIndex()
{
    // An empty array stands in for the picture, since GetImageIndexEx doesn't use it and reading
    // it for each row would be wasted.
    return GetImageIndexEx(QByteArray(), FUseInDepot->Value(), FSignColor->ValueColor(),
                           FSign->Value(), FHidden->Value());
}

// ---------------------------------------------------------------- rules

void TServiceRulesTable::Create()
{
    NeedModule(ModuleServices);
    NeedModule(ModuleDepot);
    SetImageIndex(ImageIndexWithOver16(45, 172, locTopLeft));
    SetTableCaption(QStringLiteral("Правила прихода/расхода товара"));
    SetTableDescription(
        QStringLiteral("Таблица содержит правила для автоматического прихода/расхода товара."));
    // The same access name as the table of services, so rights given under that name cover the
    // rules as well.
    SetTableUserAccessItemName(QStringLiteral("Services"));
    TTlmTableWithPeriodRecords::Create();
}

// Takes away both hiding options, so the start of a rule's period is visible from the outset; the
// end of the period is treated alike below.
void TServiceRulesTable::BeforeAddActualFromField(QString &ACaption, TTlmFieldOptions &AOptions)
{
    ACaption = QStringLiteral("Актуально с");
    AOptions = AOptions - foHideByDefault - foHidden;
}

void TServiceRulesTable::BeforeAddActualToField(QString &ACaption, TTlmFieldOptions &AOptions)
{
    ACaption = QStringLiteral("Актуально по");
    AOptions = AOptions - foHideByDefault - foHidden;
}

void TServiceRulesTable::CreateGeneralFields()
{
    TTlmTableWithPeriodRecords::CreateGeneralFields();
    const TLookupOrRef service =
        AddLookupOrRef(this, QStringLiteral("Service"), QStringLiteral("Товар"),
                       {foReadOnly, foFixed, foFilter}, LinkedTable(this, ServicesTableName()));
    FService = service.ID;
    // The default order is by the service's name, which exists only when a lookup was made; a
    // plain reference has no name field to sort by.
    if (service.Lookup)
        SetSortFieldsByDefault({service.Lookup->Name()});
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
    // The act template belongs to a database and is added once, as for the services.
    if (DataBase()) {
        TTemplateGroup *group =
            Templates().NeedGroup(QStringLiteral("Depot"), QStringLiteral("Акт выдачи со склада"));
        if (!group->TemplateByName(QStringLiteral("Depot.doc")))
            group->AddTemplate(QStringLiteral("Depot.doc"))->NeedModule(ModuleDepot);
    }
    TTlmTable::Create();
}

void TDepotInstsTable::CreateFields()
{
    TTlmTable::CreateFields();
    TTlmTable *services = LinkedTable(this, ServicesTableName());
    TTlmTable *persons = LinkedTable(this, QStringLiteral("Persons"));
    TTlmTable *partners = LinkedTable(this, QStringLiteral("Partners"));
    // Stays null when the services table is missing or has no display name. FService is then a
    // hidden plain reference, the full name uses its identifier, and no default order is set.
    TTlmStringField *serviceName = nullptr;
    if (services && services->DisplayNameField()) {
        TTlmLookupField *lookup = AddLookupField(QStringLiteral("Service"), QStringLiteral("Товар"),
                                                 {foRequired, foKey, foFixed}, services);
        FService = lookup->ID();
        serviceName = lookup->Name();
    } else {
        FService = AddRefField(QStringLiteral("ServiceID"), QStringLiteral("Товар"), services,
                               {foRequired, foKey, foFixed, foHidden});
    }
    // Each state carries its own image, which GetImageIndexEx later reads from the item. New lots
    // start in stock, the one state from which lots are picked for a sale.
    FState = AddEnumField(QStringLiteral("State"), QStringLiteral("Статус"),
                          {foHideByDefault, foRequired, foFilter});
    FState->Enum().Add(disInStock, 45, QStringLiteral("В наличии"));
    FState->Enum().Add(disSold, 37, QStringLiteral("Реализовано"), cioSeparatorBefore);
    FState->Enum().Add(disWrittenOff, 7, QStringLiteral("Списано"));
    FState->Enum().Add(disReturned, 7, QStringLiteral("Возврат"));
    FState->SetNewRecordDefaultValue(TVariant(int(disInStock)));
    FNumName = AddStringField(QStringLiteral("NumName"), QStringLiteral("Уникальный номер"),
                              {foKey, foShowInSelectForm, foTrimLeft, foTrimRight});
    // The size of the lot as a fraction, not always 1: one row can stand for 2.5 kg of goods.
    // Splitting a lot changes this field, and both sums below follow it.
    FCount = AddFloatField(QStringLiteral("Count"), LoadLocalizedString(sServicesCount),
                           {foFooterSummary, foPositiveNegativeColoring});
    FEmployee = AddLookupOrRef(this, QStringLiteral("Employee"), QStringLiteral("Сотрудник"),
                               {foFilter, foShowInSelectForm}, persons)
                    .ID;
    FEmployeeDeliveryDate = AddDateField(QStringLiteral("EmployeeDeliveryDate"),
                                         QStringLiteral("Дата выдачи"), {foMinor, foFilter}, true);
    FSourcePartner = AddLookupOrRef(this, QStringLiteral("SourcePartner"),
                                    QStringLiteral("Поставщик"), {foMinor, foFilter}, partners)
                         .ID;
    FSourcePartner->NeedModule(kSrvPartners);
    FSourceDate = AddDateField(QStringLiteral("SourceDate"), QStringLiteral("Дата поставки"),
                               {foMinor, foFilter}, true);
    FSourcePrice =
        AddCurrencyField(QStringLiteral("SourcePrice"), QStringLiteral("Цена закупки"), {foMinor});
    FSourceSumm = AddCurrencyField(QStringLiteral("SourceSumm"), QStringLiteral("Сумма закупки"),
                                   {foMinor, foFooterSummary});
    FSourceSumm->InitCalcByEvent({FSourcePrice, FCount}, [this] {
        SrvSetProduct(FSourceSumm, FSourcePrice, FCount);
    });
    // Stored as SaleDate and SalePrice, but known in the code as process date and price.
    // CurrentMarkSold fills both and CurrentCancelSale empties them.
    FProcessDate =
        AddDateField(QStringLiteral("SaleDate"), LoadLocalizedString(sDate), {foFilter}, true);
    FProcessPrice = AddCurrencyField(QStringLiteral("SalePrice"), QStringLiteral("Цена"));
    FProcessSumm =
        AddCurrencyField(QStringLiteral("ProcessSumm"), QStringLiteral("Сумма"), {foFooterSummary});
    FProcessSumm->InitCalcByEvent({FProcessPrice, FCount}, [this] {
        SrvSetProduct(FProcessSumm, FProcessPrice, FCount);
    });
    FSaleEmployeeID = AddRefField(QStringLiteral("SaleEmployeeID"),
                                  QStringLiteral("Реализатор сотрудник"), persons,
                                  {foHidden, foFilter});
    FSaleEmployeeID->SetGroupingCaption(QStringLiteral("Реализатор"));
    FSalePartnerID = AddRefField(QStringLiteral("SalePartnerID"),
                                 QStringLiteral("Реализатор партнер"), partners,
                                 {foHidden, foFilter});
    FSalePartnerID->SetGroupingCaption(QStringLiteral("Реализатор"));
    FSalePartnerID->NeedModule(kSrvPartners);
    FSaleName = AddStringField(QStringLiteral("SaleName"), QStringLiteral("Реализатор"),
                               {foReadOnly});
    // The employee stands first, so the partner's name shows only when no employee is set.
    FSaleName->InitCalcByEvent({FSaleEmployeeID, FSalePartnerID}, [this] {
        FSaleName->SetValue(SrvFirstRefName({FSaleEmployeeID, FSalePartnerID}));
    });
    CreateOrderFields();
    // The sources are copied from FServicesUsingRefs now, so its references must be there by this
    // point. One added later would be seen when the text is calculated, but its changes wouldn't
    // start a calculation.
    TTlmFieldDynArray usingSources;
    for (TTlmRefField *ref : FServicesUsingRefs)
        usingSources.append(ref);
    FServicesUsing = AddStringField(QStringLiteral("ServicesUsing"), QStringLiteral("Подробности"),
                                    {foReadOnly});
    FServicesUsing->InitCalcByEvent(usingSources, [this] {
        FServicesUsing->SetValue(SrvFirstRefName(FServicesUsingRefs));
    });
    FFullName = AddStringField(QStringLiteral("FullName"), QString(), {foHideByDefault});
    // Joins the item's name and its number with a space; trimming removes that space when one of
    // the two is empty. The result serves as the display name wherever a lot is referred to.
    FFullName->InitCalcByEvent({FService, FNumName}, [this, serviceName] {
        const QString name = serviceName ? serviceName->Value() : FService->Value();
        FFullName->SetValue(QString(name + QLatin1Char(' ') + FNumName->Value()).trimmed());
    });
    SetDisplayNameField(FFullName);
    AddNotesField();
    if (serviceName)
        SetSortFieldsByDefault({serviceName, FNumName, FSourceDate});
}

TTlmTableColoring TDepotInstsTable::CurrentColoring(TTlmField *AField)
{
    // Lots that have left the stock, and those without a state, are put in the background; only
    // lots in stock get the inherited colouring.
    if (FState->IsNull() || FState->Value() != disInStock)
        return tclBack;
    return TTlmTable::CurrentColoring(AField);
}

int TDepotInstsTable::GetImageIndexEx(int AState)
{
    // A state that isn't in the enumeration falls back to the image of the table.
    const TEnumItem *item = FState->Enum().ItemByID(AState);
    return item ? item->ImageIndex() : ImageIndex();
}

int TDepotInstsTable::CurrentImageIndex()
{
    // A row whose state isn't filled yet shows the image of a lot in stock, the default for new
    // rows.
    return GetImageIndexEx(FState->IsNull() ? disInStock : FState->Value());
}

// Adds up the lots of the item that are in stock. It changes nothing, and stop stays false because
// the total needs the whole table.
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

// Tells whether ANeedCount can be met without selling anything, and if not, how much is missing.
// What the reference already holds counts as available, because SetSoldByCount returns it to stock
// first. With 5 needed, 2 held and 1 in stock, 3 are available and ALostCount is 2.
bool TDepotInstsTable::CanSoldByCount(TTlmRefField *AUsingRefField, const TID &AUsingRef,
                                      double &ALostCount, double ANeedCount, const TID &AItem)
{
    ALostCount = 0;
    double sold = 0;
    bool priceDiffers = false;
    // Only the count matters here; the empty price just fills the argument, and the flag it yields
    // isn't read.
    SoldTo(AUsingRefField, AUsingRef, TVariant(), sold, priceDiffers);
    if (sold >= ANeedCount)
        return true;
    const double available = CanExtractForSale(AItem) + sold;
    if (ANeedCount <= available)
        return true;
    ALostCount = ANeedCount - available;
    return false;
}

// Picks lots for a sale in up to two passes: first a single lot of exactly the right size, then
// lots in table order until the need is reached. AFoundCount says how much was found and may be
// less than asked. The lots aren't marked as sold here, but one may be split, so the table can
// change.
TIDs TDepotInstsTable::ExtractForSale(const TID &AItem, double ANeedCount, double &AFoundCount)
{
    AFoundCount = 0;
    if (ANeedCount <= 0)
        return {};
    // A lot of 0 or less is never sold.
    auto inStock = [&] {
        return FService->Value() == AItem && FState->Value() == disInStock &&
               !FCount->IsNull() && FCount->Value() > 0;
    };
    TIDs result;
    bool stop = false;
    ForEachRead(
        [&] {
            // An exact lot is preferred because it needs no splitting. With lots of 2, 4 and 5 and
            // a need of 4, the second alone is taken, where the pass below would take the first
            // two.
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
            // Stops at the lot that reaches the need, so only the last one picked can be too
            // large.
            stop = sum >= ANeedCount;
        },
        feoNoSetWaitCursor, stop);
    if (!result.isEmpty() && sum > ANeedCount) {
        AFoundCount = ANeedCount;
        return ExtractCount(result, ANeedCount, sum);
    }
    // Here the sum either meets the need exactly or falls short; both are reported as found.
    AFoundCount = sum;
    return result;
}

// Cuts the last needed lot in two so that the result adds up to ANeedCount. For lots of 2 and 4
// and a need of 3, the running total is 6 and the excess 3: the second row keeps 3, a new row gets
// 1, and the result is the first row and the new one.
TIDs TDepotInstsTable::ExtractCount(const TIDs &AInsts, double ANeedCount, double ATotalCount)
{
    if (AInsts.isEmpty() || ATotalCount <= ANeedCount)
        return AInsts;
    TTableUpdateLock lock(this, true);
    // The lots that count, up to the one at which the running total first
    // reaches the need; the caller's total is not trusted for the split.
    TIDs result;
    double running = 0;
    for (const TID &id : AInsts) {
        // Rows that are gone or have no positive count are passed over, so the result can be
        // shorter than AInsts.
        if (!Locate(id) || FCount->IsNull() || FCount->Value() <= 0)
            continue;
        result.append(id);
        running += FCount->Value();
        if (running >= ANeedCount)
            break;
    }
    // Nothing is left over to split off, whatever total the caller gave.
    if (result.isEmpty() || running <= ANeedCount)
        return result;
    const double excess = running - ANeedCount;
    Locate(result.last());
    // The values are read before Append, which leaves the old record for a new one. FNumName isn't
    // among them, so the unique number stays with the old row; the date, price and references of a
    // sale aren't copied either.
    const TTlmFieldDynArray copied{FService,        FState,      FEmployee,
                                   FEmployeeDeliveryDate, FSourcePartner, FSourceDate,
                                   FSourcePrice,    Notes()};
    QList<TVariant> values;
    for (TTlmField *field : copied)
        values.append(field->AsVariant());
    // Read before the field is overwritten, since the new row needs the original size. The two
    // counts, excess and lotCount - excess, add up to it, so the split creates and loses nothing.
    const double lotCount = FCount->Value();
    Edit();
    FCount->SetValue(excess);
    Post();
    Append();
    for (int i = 0; i < copied.size(); ++i)
        copied[i]->SetAsVariant(values[i]);
    FCount->SetValue(lotCount - excess);
    Post();
    // The new row holds the part to be sold. Leaving the old identifier here would make the caller
    // sell the remainder instead.
    result.last() = Cur();
    return result;
}

TIDs TDepotInstsTable::SoldTo(TTlmRefField *AUsingRefField, const TID &AUsingRef,
                              const TVariant &APrice, double &ACount, bool &APriceDiffers)
{
    TIDs result;
    ACount = 0;
    APriceDiffers = false;
    // Unsold lots have an empty reference, so a search for an empty one would take them all for
    // sold.
    if (AUsingRef.isEmpty())
        return result;
    bool stop = false;
    ForEachRead(
        [&] {
            if (AUsingRefField->Value() != AUsingRef)
                return;
            // Rows are matched by the reference alone. One row with another price is enough to set
            // APriceDiffers.
            result.append(Cur());
            ACount += FCount->Value();
            if (!SamePrice(FProcessPrice, APrice))
                APriceDiffers = true;
        },
        feoNoSetWaitCursor, stop);
    return result;
}

// Turns the current record into a sold one. The caller must have positioned the table, as ForEach
// does for the callers below; CurrentCancelSale undoes what is set here.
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

// Brings what the reference holds to ACount at APrice and returns the rows it holds afterwards. If
// stock runs short, fewer are sold and AFoundCount tells how many.
TIDs TDepotInstsTable::SetSoldByCount(TTlmRefField *AUsingRefField, const TID &AUsingRef,
                                      const TID &AItem, double ACount, const TVariant &APrice,
                                      TDateTime ASaleDate, double &AFoundCount)
{
    double soldCount = 0;
    bool priceDiffers = false;
    const TIDs sold = SoldTo(AUsingRefField, AUsingRef, APrice, soldCount, priceDiffers);
    // Nothing is written when count and price already agree. The date isn't compared, so the rows
    // keep their earlier sale date.
    if (!priceDiffers && soldCount == ACount) {
        AFoundCount = ACount;
        return sold;
    }
    TTableUpdateLock lock(this, true);
    // The old lots go back first so that they can be picked again: an order that held 2 and now
    // wants 3, with 1 more in stock, finds all 3. The lock is taken before this, so it spans both
    // the return and the new sale.
    CancelSale(sold);
    AFoundCount = 0;
    // A count of 0 means only taking the sale back.
    if (ACount == 0)
        return {};
    const TIDs picked = ExtractForSale(AItem, ACount, AFoundCount);
    ForEach(picked, [&] { CurrentMarkSold(AUsingRefField, AUsingRef, APrice, ASaleDate); });
    return picked;
}

// Sells exactly the given lots, with no search and no splitting. An empty AInsts takes back what
// the reference held.
TIDs TDepotInstsTable::SetSoldByInsts(TTlmRefField *AUsingRefField, const TID &AUsingRef,
                                      const TIDs &AInsts, const TVariant &APrice,
                                      TDateTime ASaleDate)
{
    double soldCount = 0;
    bool priceDiffers = false;
    const TIDs sold = SoldTo(AUsingRefField, AUsingRef, APrice, soldCount, priceDiffers);
    // The order of the lists doesn't matter: the same lots at the same price leave the table
    // untouched.
    bool same = !priceDiffers && AInsts.size() == sold.size();
    for (const TID &id : AInsts)
        same = same && sold.contains(id);
    if (same)
        return sold;
    TTableUpdateLock lock(this, true);
    // Must come before the marking: a lot in both lists is cleared here and sold again next, while
    // the other way round it would end up in stock.
    CancelSale(sold);
    ForEach(AInsts, [&] { CurrentMarkSold(AUsingRefField, AUsingRef, APrice, ASaleDate); });
    return AInsts;
}

void TDepotInstsTable::CancelSale(const TIDs &AInsts)
{
    ForEach(AInsts, [this] { CurrentCancelSale(); });
}

// Returns the current lot to stock. A lot that was split for the sale isn't joined again, so its
// parts remain as separate rows in stock.
void TDepotInstsTable::CurrentCancelSale()
{
    Edit();
    FState->SetValue(disInStock);
    FProcessDate->Clear();
    FProcessPrice->Clear();
    // All references are cleared, not just the one the sale was made through, so the lot is tied
    // to no user of any kind.
    for (TTlmRefField *ref : FServicesUsingRefs)
        ref->Clear();
    Post();
}

// ---------------------------------------------------------------- registration

void RegisterServicesTables()
{
    // Lets repeated calls pass without adding the modules and tables twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TModuleDescriptors &modules = ModuleDescriptors();
    modules.Add(0, ModuleServices, 280, 45, QStringLiteral("Услуги и товары"),
                QStringLiteral("Добавление различных услуг и товаров в заказы. Отчеты по "
                               "использованию услуг и товаров."),
                QStringLiteral("services"), moRecommended, &ServicesTable);
    // The warehouse is placed under the services module and also requires it, as its rows refer to
    // services.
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
    descriptors.Add(&ServiceRulesTable, TableCreatorOf<TServiceRulesTable>(), etoAllowImport,
                    QStringLiteral("ServiceRules"), QStringLiteral("D2"));
    descriptors.Add(&DepotInstsTable, TableCreatorOf<TDepotInstsTable>(), etoArchiving,
                    QStringLiteral("DepotInsts"), QStringLiteral("D"));
    // The warehouse images, composed once.
    ImageIndexWithOver16(45, 151, locTopLeft);
    // These are the two overlays GetImageIndexEx asks for, for visible and for hidden goods of the
    // warehouse.
    ImageIndexWithOver16(21, 151, locTopLeft);
}
