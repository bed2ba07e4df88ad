/*
 * Manages discount codes for orders: templates and rules describe how codes are generated, and the
 * codes table checks an entered code and applies its discount. Templates and codes carry the same
 * TPromoCodeFields block, so a new code takes over its discount terms by copying it.
 * CheckPromoCode finds a code by name and returns its ID; ApplyCurrentToPrice then works on
 * whatever code record is current, so the caller must position the table first. A discount formula
 * gets the order's price and the total of other orders through TPromoCodeFormula, which
 * DiscountFormulaValue fills before each calculation.
 */
#include "model/money/unPromoCodesTables.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLayerImageIndexes.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "engine/fields/unLookupFields.h"
#include "model/settings/unModuleDescriptors.h"
#include "engine/tables/unTableLinks.h"

#include <QRandomGenerator>

#include <cmath>
#include <limits>

TTlmTable *PromoCodeTemplatesTable = nullptr;
TTlmTable *PromoCodeRulesTable = nullptr;
TTlmTable *PromoCodesTable = nullptr;

namespace
{

constexpr TLocalizedString sPromoCodesTemplates{u"Templates", u"Шаблоны"};
constexpr TLocalizedString sPromoCodesRules{u"Rules", u"Правила"};
constexpr TLocalizedString sPromoCodesDays{u"d.", u"сут."};

constexpr int kPromoCodesServices = 1073741824;
constexpr int kPromoCodesClients = 16777216;
constexpr int kPromoCodesPartners = 32;

// The widest bounds a 32-bit field can have, so the integer fields below do not limit the sign or
// size of what the user enters.
constexpr qint32 kPromoCodesMinInt = std::numeric_limits<qint32>::min();
constexpr qint32 kPromoCodesMaxInt = std::numeric_limits<qint32>::max();

// The letters of generated names: none looks like a digit or a Cyrillic letter.
constexpr char16_t NameLetters[] = u"DFGLNQWZVRSJ";

// The link objects of the two extra links of the discount formula.
const char ActualOrdersSummLink = 0;
// Only the addresses of these two objects matter: GetLinkByName returns them and GetLinkValue
// compares against them. They must stay separate objects although both hold 0.
const char SummLink = 0;

// Calls ANext anew for every occurrence, so repeated macros get independent characters. Each macro
// shrinks to one character and the search resumes right after it: in "A{RND}{RND}" the first hit
// is at 1 and the next search starts at 2. Inserted text is therefore not scanned again.
QString ReplaceEach(QString AText, const QString &AMacro, const std::function<QChar()> &ANext)
{
    for (qsizetype at = AText.indexOf(AMacro); at >= 0; at = AText.indexOf(AMacro, at + 1))
        AText.replace(at, AMacro.size(), ANext());
    return AText;
}

} // namespace

// ---------------------------------------------------------------- rule fields

TPromoCodeFields::TPromoCodeFields(TTlmCustomFieldsContainer *AOwner) : TTlmCustomDataCell(AOwner)
{
    auto *table = dynamic_cast<TTlmCustomTable *>(Table());
    FPriceArea = AddEnumField(QStringLiteral("PriceArea"), QStringLiteral("Область действия"),
                              {foRequired});
    FPriceArea->SetMacro(QStringLiteral("PRICEAREA"));
    FPriceArea->Enum().Add(0, -1, QStringLiteral("Вся стоимость заказа"));
    FPriceArea->Enum().Add(1, -1, QStringLiteral("Основная стоимость заказа"));
    FPriceArea->SetNewRecordDefaultValue(TVariant(0));
    FPriceArea->SetDescription(QStringLiteral("Здесь определяется, на какую часть расчета в "
                                              "заказе должна действовать скидка промокода."));
    // This formula is bound to the orders table and sees the order's fields, while the discount
    // formula further down is bound to the table that owns the block. If the owner is not a
    // TTlmCustomTable, the formula is created without a table.
    FAcceptionFormula = AddFormulaField(this, QStringLiteral("AcceptionFormula"),
                                        QStringLiteral("Проверка применимости"),
                                        table ? LinkedTable(table, QStringLiteral("Orders")) : nullptr);
    FAcceptionFormula->SetMacro(QStringLiteral("ACCEPTIONFORMULA"));
    FAcceptionFormula->SetDescription(QStringLiteral(
        "Укажите формулу для проверки применимости промокода к заказу. Например, можно проверить "
        "минимальную стоимость заказа. Формула должна вернуть значение ИСТИНА или ЛОЖЬ. Если "
        "промокод не применим к заказу, то он предоставит нулевую скидку."));
    FDiscountPercent =
        AddPercentField(QStringLiteral("DiscountPercent"),
                        QStringLiteral("Предоставляемая скидка в процентах"), {foShowInSelectForm});
    FDiscountPercent->SetMacro(QStringLiteral("DISCOUNTPERCENT"));
    FDiscountFixed = AddCurrencyField(QStringLiteral("DiscountFixed"),
                                      QStringLiteral("Фиксированная предоставляемая скидка"),
                                      {foShowInSelectForm});
    FDiscountFixed->SetMacro(QStringLiteral("DISCOUNTFIXED"));
    FDiscountFormula = AddFormulaField(this, QStringLiteral("DiscountFormula"),
                                       QStringLiteral("Формула скидки"), Table(),
                                       {foShowInSelectForm});
    // DiscountFormulaValue casts the formula object to TPromoCodeFormula without checking, so this
    // factory must stay in step with that cast. It also makes the two extra links available to the
    // formula text.
    FDiscountFormula->SetFormulaClass(
        [](TTlmFormulaField *AField) { return new TPromoCodeFormula(AField); });
    FDiscountFormula->SetMacro(QStringLiteral("DISCOUNTFORMULA"));
    FDiscountFormula->SetDescription(
        QStringLiteral("Укажите формулу, по которой следует рассчитать предоставляемую скидку. "
                       "Формула должна вернуть денежное значение."));
    FMinOrderPricePercent = AddPercentField(
        QStringLiteral("MinOrderPricePercent"),
        QStringLiteral("Минимальная стоимость в процентах после предоставления скидки"),
        {foShowInSelectForm});
    FMinOrderPriceFixed = AddCurrencyField(
        QStringLiteral("MinOrderPrice"),
        QStringLiteral("Минимальная фиксированная стоимость после предоставления скидки"),
        {foShowInSelectForm});
    FMaxUseCount = AddIntegerField(QStringLiteral("MaxUseCount"),
                                   QStringLiteral("Максимальное число использований"), {}, kPromoCodesMinInt,
                                   kPromoCodesMaxInt);
    FMaxUseCount->SetMacro(QStringLiteral("MAXUSECOUNT"));
    // New records are single-use until the limit is changed. An empty value skips the limit check
    // in CheckPromoCode, whereas 0 refuses every use.
    FMaxUseCount->SetNewRecordDefaultValue(TVariant(1));
    FMaxUseCount->SetDescription(QStringLiteral("Чтобы промокод можно было использовать "
                                                "неограниченное число раз, оставьте значение "
                                                "пустым."));
}

// ---------------------------------------------------------------- discount formula

void TPromoCodeFormula::GetLinkNames(QStringList &AList)
{
    TTlmTableFormula::GetLinkNames(AList);
    // Each entry is the link name, a character with code 1, the description and a closing
    // character with code 1. GetLinkByName must recognise the same names.
    const QChar separator(1);
    AList.append(QStringLiteral("ACTUALORDERS.SUMM") + separator +
                 QStringLiteral("Общая стоимость всех заказов, где уже используется промокод.") +
                 separator);
    AList.append(QStringLiteral("SUMM") + separator + QStringLiteral("Стоимость заказа.") +
                 separator);
}

const void *TPromoCodeFormula::GetLinkByName(const QString &ALinkName)
{
    // The inherited links come first, so a name the base already resolves hides the extra link of
    // the same name. The extra names match in any letter case; null means that the name is
    // unknown.
    if (const void *link = TTlmTableFormula::GetLinkByName(ALinkName))
        return link;
    if (ALinkName.compare(QLatin1String("ACTUALORDERS.SUMM"), Qt::CaseInsensitive) == 0)
        return &ActualOrdersSummLink;
    if (ALinkName.compare(QLatin1String("SUMM"), Qt::CaseInsensitive) == 0)
        return &SummLink;
    return nullptr;
}

void TPromoCodeFormula::GetLinkValue(const void *ALink, TVariant &AValue)
{
    // FPrice is whatever DiscountFormulaValue stored just before the calculation, so the formula
    // sees the price being discounted, not a stored field.
    if (ALink == &SummLink) {
        AValue = FPrice;
        return;
    }
    if (ALink != &ActualOrdersSummLink) {
        TTlmTableFormula::GetLinkValue(ALink, AValue);
        return;
    }
    // The total needs a walk over two tables, so it is computed only when a formula really asks
    // for it. A separate flag marks it as done because null is a valid result (no other orders)
    // and could not tell "not computed" from "nothing found".
    if (!FActualOrdersSummCalculated) {
        auto *owner = dynamic_cast<TTlmCustomTable *>(FormulaField()->Table());
        auto *codes = owner ? dynamic_cast<TPromoCodesTable *>(
                                  LinkedTable(owner, QStringLiteral("PromoCodes")))
                            : nullptr;
        FActualOrdersSumm =
            codes ? codes->CalcOtherActualOrdersSumm(FPromoCode, FExceptOrder) : TVariant();
        FActualOrdersSummCalculated = true;
    }
    AValue = FActualOrdersSumm;
}

// ---------------------------------------------------------------- templates

TPromoCodeTemplatesTable::TPromoCodeTemplatesTable()
{
    SetImageIndex(140);
}

void TPromoCodeTemplatesTable::Create()
{
    NeedModule(ModulePromoCodes);
    SetImageIndex(ImageIndexWithOver16(140, 86, locTopLeft));
    SetTableCaption(QStringLiteral("Шаблоны промокодов"));
    SetTableDescription(QStringLiteral("Таблица содержит шаблоны промокодов. Шаблон позволяет "
                                       "быстро создавать уникальное наименование промокода."));
    SetViewNodeCaption(LoadLocalizedString(sPromoCodesTemplates));
    SetTableUserAccessItemName(QStringLiteral("PromoCodes"));
    TTlmTable::Create();
}

void TPromoCodeTemplatesTable::CreateFields()
{
    TTlmTable::CreateFields();
    AddActualPeriodFields();
    TTlmStringField *name = AddNameField();
    FMacroName =
        AddStringField(QStringLiteral("MacroName"), QStringLiteral("Генерируемое наименование"));
    FMacroName->SetDescription(QStringLiteral(
        "Укажите наименование создаваемых промокодов. Поддерживаются макросы: {RND} - случайная "
        "цифра от 0 до 9. {RNDEN} - случайная буква латинского алфавита (кроме похожих на цифры "
        "и буквы кириллицы)."));
    // The same block as in the codes table; PcAppendFromTemplate copies it whole, so a field added
    // to TPromoCodeFields appears on both sides.
    FPromo = new TPromoCodeFields(this);
    FLimitDate = AddDateField(QStringLiteral("LimitDate"), QStringLiteral("Срок действия до"),
                              {foMinor}, true);
    FLimitDays = AddIntegerField(QStringLiteral("LimitDays"),
                                 QStringLiteral("Действие с момента создания"), {foMinor}, kPromoCodesMinInt,
                                 kPromoCodesMaxInt);
    FLimitDays->SetMeasure(LoadLocalizedString(sPromoCodesDays));
    AddNotesField();
    SetSortFieldsByDefault({name});
}

// ---------------------------------------------------------------- rules

TPromoCodeRulesTable::TPromoCodeRulesTable()
{
    SetImageIndex(140);
}

void TPromoCodeRulesTable::Create()
{
    NeedModule(ModulePromoCodes);
    SetImageIndex(ImageIndexWithOver16(140, 172, locTopLeft));
    SetTableCaption(QStringLiteral("Правила генерации промокодов"));
    SetTableDescription(QStringLiteral("Таблица содержит правила автоматической генерации "
                                       "промокодов по определенным событиям."));
    SetViewNodeCaption(LoadLocalizedString(sPromoCodesRules));
    SetTableUserAccessItemName(QStringLiteral("PromoCodes"));
    // The service conditions of the base refer to the catalogue.
    LinkedTable(this, QStringLiteral("Services"));
    TCustomRulesTable::Create();
}

void TPromoCodeRulesTable::CreateMainFields()
{
    TCustomRulesTable::CreateMainFields();
    TTlmTable *templates = LinkedTable(this, QStringLiteral("PromoCodeTemplates"));
    // The field that stores the template IDs is hidden; the user sees the lookup of their names
    // below, which is added only when the templates table is available and has a name field.
    FTemplates = AddRefsField(QStringLiteral("Templates"), QStringLiteral("Шаблон"), templates,
                              {foHidden});
    FTemplates->SetDescription(
        QStringLiteral("Если шаблон не указан или указано более одного шаблона, то при "
                       "возникновении события будет предложен выбор шаблона."));
    if (templates && templates->NameField())
        AddLookupStringField(QStringLiteral("TemplateNames"), QStringLiteral("Шаблон"),
                             {foWidthLong}, FTemplates, templates->NameField());
    FCountMode = AddEnumField(QStringLiteral("CountMode"),
                              QStringLiteral("Генерируемое количество промокодов"),
                              {foMinor, foRequired});
    FCountMode->Enum().Add(0, -1, QStringLiteral("Один"));
    FCountMode->Enum()
        .Add(4, -1, QStringLiteral("По числу указанных услуг или товаров"))
        .NeedModule(kPromoCodesServices);
}

// Answers for the current rule how many codes an event should produce. Mode 0 gives one; mode 4
// gives the quantity of the rule's services found in the event's parameters; an unknown mode gives
// none.
int TPromoCodeRulesTable::CalcCurrentGeneratingCount(TTriggerEventParams &AParams)
{
    const int mode = FCountMode->Value();
    if (mode == 0)
        return 1;
    if (mode != 4)
        return 0;
    // The services are the one named directly plus those of the catalogue that carry any of the
    // rule's marks. Each ID is added once, so a service that is both named and marked is passed on
    // once. The catalogue is reached through the service field, hence marks are used only when
    // that field exists.
    TIDs services;
    if (HasService() && !HasService()->ID()->Value().isEmpty())
        services.append(HasService()->ID()->Value());
    if (HasService() && HasServiceMarks() && !HasServiceMarks()->Value().isEmpty())
        if (auto *catalogue = dynamic_cast<TTlmTable *>(HasService()->ID()->RefTo()))
            for (const TID &id : catalogue->CollectWithAnyOfMarks(HasServiceMarks()->Value()))
                if (!services.contains(id))
                    services.append(id);
    // Mode 4 without any service to count generates nothing.
    if (services.isEmpty())
        return 0;
    // Quantities may be fractional. In the default rounding mode halves go to the even number, so
    // 2.5 gives 2 codes and 3.5 gives 4.
    return int(std::nearbyint(FindServiceCountInParams(AParams, services, false)));
}

// ---------------------------------------------------------------- codes

TPromoCodesTable::TPromoCodesTable()
{
    SetImageIndex(140);
    SetImageIndex40(7);
    SetSelectRecordOnFirstShowing(srfsLast);
}

void TPromoCodesTable::Create()
{
    NeedModule(ModulePromoCodes);
    SetTableCaption(QStringLiteral("Промокоды"));
    SetTableDescription(QStringLiteral("Таблица содержит список всех созданных промокодов, "
                                       "предоставляющих скидки на заказы."));
    SetTableUserAccessItemName(QStringLiteral("PromoCodes"));
    TTlmTable::Create();
}

void TPromoCodesTable::CreateFields()
{
    TTlmTable::CreateFields();
    AddActualPeriodFields(QStringLiteral("Срок действия с"), QStringLiteral("Срок действия по"),
                          {foShowInSelectForm}, {foHideByDefault});
    ActualFrom()->SetOptions(ActualFrom()->Options() + foFilter);
    // The name is declared case-insensitive; the batch version of UniqueName folds case in its set
    // to agree with this.
    AddNameField({}, {foNoCaseSensitive}, {foFixed});
    FPromo = new TPromoCodeFields(this);
    const TLookupOrRef client =
        AddLookupOrRef(this, QStringLiteral("OwnerClient"), QStringLiteral("Владелец клиент"),
                       {foFilter, foShowInSelectForm}, LinkedTable(this, QStringLiteral("Clients")));
    FOwnerClient = client.ID;
    FOwnerClient->SetGroupingCaption(QStringLiteral("Владелец"));
    client.Cell->NeedModule(kPromoCodesClients);
    const TLookupOrRef partner =
        AddLookupOrRef(this, QStringLiteral("OwnerPartner"), QStringLiteral("Владелец партнер"),
                       {foFilter, foShowInSelectForm}, LinkedTable(this, QStringLiteral("Partners")));
    FOwnerPartner = partner.ID;
    FOwnerPartner->SetGroupingCaption(QStringLiteral("Владелец"));
    partner.Cell->NeedModule(kPromoCodesPartners);
    AddNotesField();
    SetSortFieldsByDefault({ActualFrom()});
}

// Returns the ID of a usable code and raises an exception with a message for the user when the
// code is refused. An empty name is not an error and gives an empty ID. The callbacks receive the
// ID and report uses inside the current order and outside it; a missing callback counts as no
// uses.
TID TPromoCodesTable::CheckPromoCode(const QString &APromoCodeName,
                                     const TPromoCodesGetUsingProc &AGetInternalUsing,
                                     const TPromoCodesGetUsingProc &AGetExternalUsing)
{
    if (APromoCodeName.isEmpty())
        return TID();
    LogInfo(QStringLiteral("CheckPromoCode.Begin ") + APromoCodeName);
    // Everything below reads fields of the located record, so the lock is held until the method
    // ends, also while the two callbacks run.
    TTableReadLock lock(this);
    if (!Locate1(NameField(), TVariant(APromoCodeName)))
        throw Exception(
            QStringLiteral("Промокод не найден. Проверьте правильность ввода промокода"));
    const TID id = Cur();
    LogInfo(QStringLiteral("PromoCode ") + id + QLatin1Char(' ') +
            DateToText(ActualFrom()->Value()) + QLatin1Char(' ') + DateToText(ActualTo()->Value()));
    if (!CurrentIsActualOnDate(false, LocalDateToday()))
        throw Exception(QStringLiteral("Невозможно использовать промокод %1. Срок действия этого "
                                       "промокода с %2 по %3")
                            .arg(APromoCodeName, ActualFrom()->AsDisplayText(),
                                 ActualTo()->AsDisplayText()));
    // One use within the order passes, just as none does; the exception comes from the second on.
    const int internalUses = AGetInternalUsing ? AGetInternalUsing(id) : 0;
    if (internalUses > 1)
        throw Exception(QStringLiteral("Невозможно использовать промокод %1. Промокод уже "
                                       "используется в этом заказе")
                            .arg(APromoCodeName));
    // Uses outside the order are asked for only when the code has a limit. With a limit of 3, two
    // outside uses still pass and three are refused.
    if (FPromo->MaxUseCount()->HasValue()) {
        const int externalUses = AGetExternalUsing ? AGetExternalUsing(id) : 0;
        const int maxUses = FPromo->MaxUseCount()->Value();
        if (externalUses >= maxUses)
            throw Exception(QStringLiteral("Невозможно использовать промокод %1. Промокод может "
                                           "использоваться только %2")
                                .arg(APromoCodeName,
                                     PluralCountText(maxUses, QStringLiteral("раз"),
                                                     QStringLiteral("раза"), QStringLiteral("раз"))));
    }
    LogInfo(QStringLiteral("CheckPromoCode.End ") + id);
    return id;
}

// Runs the current code's acceptance formula against an order. No formula means that every order
// is accepted, even an empty ID. Once there is a formula, anything that prevents a result (no
// order, no orders table, order not found, formula error) means not accepted, and
// ApplyCurrentToPrice then leaves the price unchanged.
bool TPromoCodesTable::CurrentAccepts(const TID &AOrder)
{
    TTlmFormulaField *acception = FPromo->AcceptionFormula();
    if (acception->Value().isEmpty())
        return true;
    if (AOrder.isEmpty())
        return false;
    TTlmTable *orders = LinkedTable(this, QStringLiteral("Orders"));
    if (!orders)
        return false;
    // The formula reads the fields of the order on which the table stands, so the lock has to
    // cover the Locate as well as the calculation.
    TTableReadLock lock(orders);
    if (!orders->Locate(AOrder)) {
        LogWarning(QStringLiteral("PromoCodes.AcceptOrderNotFound ") + AOrder);
        return false;
    }
    TTlmTableFormula *formula = acception->GetFormulaObject(orders);
    if (!formula->Error().isEmpty()) {
        LogError(QStringLiteral("PromoCodes.AcceptOrder ") + formula->Error());
        return false;
    }
    // Only formula errors turn into a refusal; other exceptions go on to the caller.
    try {
        return FaVarToBool(formula->CalcValue());
    } catch (const EFormula &E) {
        LogError(QStringLiteral("PromoCodes.AcceptOrder ") + E.Message());
        return false;
    }
}

// Calculates the current code's discount formula and returns the discount rounded to cents. Null
// means that the formula failed and the reason was logged, which the caller treats as no formula
// discount rather than as zero price.
TVariant TPromoCodesTable::DiscountFormulaValue(const TID &AOrder, const TVariant &APrice)
{
    auto *formula = static_cast<TPromoCodeFormula *>(FPromo->DiscountFormula()->GetFormulaObject());
    // The other orders' total is kept only for the same code and order.
    if (formula->FPromoCode != Cur() || formula->FExceptOrder != AOrder)
        formula->FActualOrdersSummCalculated = false;
    // These must be set before CalcValue, because GetLinkValue reads them during the calculation.
    // The price is not compared above, since the other orders' total does not depend on it.
    formula->FPromoCode = Cur();
    formula->FExceptOrder = AOrder;
    formula->FPrice = APrice;
    if (!formula->Error().isEmpty()) {
        LogError(QStringLiteral("PromoCodesTable.ApplyCurrentToPrice ") + formula->Error());
        return TVariant();
    }
    try {
        // A result that cannot be turned into a number ends in the EConvertError branch and is
        // handled like a formula error.
        const double value = FaVarToFloat(formula->CalcValue());
        return TVariant(TMoney::FromDouble(value).RoundToCents());
    } catch (const EFormula &E) {
        LogError(QStringLiteral("PromoCodesTable.ApplyCurrentToPrice ") + E.Message());
        return TVariant();
    } catch (const EConvertError &E) {
        LogError(QStringLiteral("PromoCodesTable.ApplyCurrentToPrice ") + E.Message());
        return TVariant();
    }
}

// Applies the current code to a price in a fixed order: formula, percent, fixed amount, then the
// minimums. With 1000, 10 percent, a fixed 50 and a minimum of 90 percent, the price goes 1000,
// 900, 850 and back up to 900. A null price stays null, and a code that does not accept the order
// returns the price as given.
TVariant TPromoCodesTable::ApplyCurrentToPrice(const TID &AOrder, const TVariant &APrice)
{
    if (APrice.IsNull())
        return TVariant();
    if (!CurrentAccepts(AOrder))
        return APrice;
    const TMoney price = APrice.ToMoney();
    TMoney result = price;
    if (!FPromo->DiscountFormula()->Value().isEmpty()) {
        // A formula that fails gives no formula discount.
        const TVariant discount = DiscountFormulaValue(AOrder, APrice);
        if (!discount.IsNull())
            result = price - discount.AsMoney();
    }
    // The percent is taken from what the formula left, not from the original price: 1000 with a
    // formula discount of 200 and 10 percent gives 800 - 80 = 720, not 700. Changing the order of
    // steps changes the totals.
    if (FPromo->DiscountPercent()->HasValue())
        result -= MoneyMulDivToCents(result, FPromo->DiscountPercent()->Value(), 100);
    result -= MoneyOrZero(FPromo->DiscountFixed());
    if (FPromo->MinOrderPricePercent()->HasValue()) {
        // This floor is a share of the original price, so it does not shrink with the discounts
        // already taken.
        const TMoney minimum =
            MoneyMulDivToCents(price, FPromo->MinOrderPricePercent()->Value(), 100);
        if (minimum >= result)
            result = minimum;
    }
    if (FPromo->MinOrderPriceFixed()->HasValue() && FPromo->MinOrderPriceFixed()->Value() >= result)
        result = FPromo->MinOrderPriceFixed()->Value();
    // A discount larger than the price stops at zero: 100 less a fixed 150 gives 0, not -50. A
    // price that was negative from the start keeps its negative result.
    if (price >= TMoney() && result < TMoney())
        result = TMoney();
    return TVariant(result);
}

// Adds up the prices of the orders that use the code, apart from AExceptOrder and orders in state
// 3. The result is null, not zero, when no order qualifies or when a table or field is
// unavailable.
TVariant TPromoCodesTable::CalcOtherActualOrdersSumm(const TID &APromoCode,
                                                     const TID &AExceptOrder)
{
    TTlmTable *lines = LinkedTable(this, QStringLiteral("OrderPromoCodes"));
    TTlmTable *orders = LinkedTable(this, QStringLiteral("Orders"));
    if (!lines || !orders)
        return TVariant();
    // The fields are found by name and type at run time, so renaming one of them or changing its
    // type turns the total into null with only a warning in the log.
    auto *lineCode = dynamic_cast<TTlmRefField *>(lines->FieldByName(QStringLiteral("PromoCodeID")));
    auto *lineOrder = dynamic_cast<TTlmRefField *>(lines->FieldByName(QStringLiteral("OrderID")));
    TTlmField *price = orders->FieldByName(QStringLiteral("Price"));
    auto *state = dynamic_cast<TTlmEnumField *>(orders->FieldByName(QStringLiteral("State")));
    if (!lineCode || !lineOrder || !price || !state) {
        LogWarning(QStringLiteral("PromoCodes.CalcOtherActualOrdersSumm ") + APromoCode);
        return TVariant();
    }
    TIDs orderIDs;
    bool stop = false;
    lines->ForEachRead(
        [&] {
            // An order can hold several lines with the code; keeping each order ID once stops its
            // price from being added twice.
            const TID order = lineOrder->Value();
            if (lineCode->Value() == APromoCode && order != AExceptOrder &&
                !orderIDs.contains(order))
                orderIDs.append(order);
        },
        feoNoSetWaitCursor, stop);
    TVariant total;
    orders->ForEachRead(
        orderIDs,
        [&] {
            if (state->Value() != 3)
                total = NullableAdd(total, price->AsVariant());
        },
        stop, feoNoSetWaitCursor);
    return total;
}

// Digits are filled in first, then letters. The closing brace keeps {RND} from matching inside
// {RNDEN}, so the first pass leaves the letter macros whole. "SALE-{RND}{RNDEN}" may become
// "SALE-7Q".
QString TPromoCodesTable::ExpandMacroName(const QString &AMacroName)
{
    QRandomGenerator *random = QRandomGenerator::system();
    QString name = ReplaceEach(AMacroName, QStringLiteral("{RND}"),
                               [&] { return QChar(u'0' + random->bounded(10)); });
    // The bound is the number of letters in NameLetters without its terminating zero; change both
    // together.
    return ReplaceEach(name, QStringLiteral("{RNDEN}"),
                       [&] { return QChar(NameLetters[random->bounded(12)]); });
}

// Tries ten expansions and then lengthens the pattern by three random digits, so the search goes
// on even when the pattern has no macros or its variants are used up. "SUMMER", if taken, yields
// the same text ten times and then something like "SUMMER482". An empty pattern ends up as digits
// alone.
QString TPromoCodesTable::UniqueName(const QString &AMacroName)
{
    QString text = AMacroName;
    for (;;) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const QString name = ExpandMacroName(text);
            TTableReadLock lock(this);
            if (!name.isEmpty() && !Locate1(NameField(), TVariant(name)))
                return name;
        }
        text += QStringLiteral("{RND}{RND}{RND}");
    }
}

// The batch variant checks only ATaken and does not look into the table, so the caller must first
// fill the set with the case-folded names already stored. Each name given out joins the set at
// once, which keeps the names of one batch distinct before they are posted.
QString TPromoCodesTable::UniqueName(const QString &AMacroName, QSet<QString> &ATaken)
{
    QString text = AMacroName;
    for (;;) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const QString name = ExpandMacroName(text);
            if (name.isEmpty())
                continue;
            const QString folded = name.toCaseFolded();
            if (!ATaken.contains(folded)) {
                ATaken.insert(folded);
                return name;
            }
        }
        text += QStringLiteral("{RND}{RND}{RND}");
    }
}

namespace
{

// Appends and posts the code AName of the template.
TID PcAppendFromTemplate(TPromoCodesTable *ACodes, TPromoCodeTemplatesTable *ATemplates, const QString &AName)
{
    // From here on the record is being edited: it must end in Post, or in Cancel when anything
    // below raises, before the exception goes on to the caller.
    ACodes->Append();
    try {
        ACodes->NameField()->SetValue(AName);
        // The start date is needed below to count the days of validity, so it is settled before
        // the limit.
        if (ACodes->ActualFrom()->IsNull())
            ACodes->ActualFrom()->SetValue(LocalDateToday());
        TDateTime limit = ATemplates->LimitDate()->HasValue() ? ATemplates->LimitDate()->Value() : 0;
        // The first day counts, hence the minus one: 10 days from 1 March end on 10 March. If the
        // template also has a fixed end date, the earlier one wins, so an end date of 5 March
        // gives 5 March. With neither set, limit stays 0 and the end date is not touched.
        if (ATemplates->LimitDays()->HasValue()) {
            const TDateTime until = ACodes->ActualFrom()->Value() + ATemplates->LimitDays()->Value() - 1;
            limit = limit != 0 ? std::min(limit, until) : until;
        }
        if (limit != 0)
            ACodes->ActualTo()->SetValue(limit);
        ACodes->Promo()->Copy(ATemplates->Promo());
        ACodes->Post();
    } catch (...) {
        ACodes->Cancel();
        throw;
    }
    return ACodes->Cur();
}

// The templates table when it stands on a template.
TPromoCodeTemplatesTable *PcCurrentTemplates(TPromoCodesTable *ACodes)
{
    auto *templates =
        dynamic_cast<TPromoCodeTemplatesTable *>(LinkedTable(ACodes, QStringLiteral("PromoCodeTemplates")));
    return templates && !templates->Cur().isEmpty() ? templates : nullptr;
}

} // namespace

// Creates one code from the template on which the templates table stands and returns its ID, or an
// empty ID when there is no current template. The name is checked against the table by the first
// UniqueName.
TID TPromoCodesTable::AddByCurrentTemplate()
{
    TPromoCodeTemplatesTable *templates = PcCurrentTemplates(this);
    if (!templates)
        return TID();
    const QString name = UniqueName(templates->MacroName()->Value());
    TTableUpdateLock lock(this, false);
    return PcAppendFromTemplate(this, templates, name);
}

// Creates ACount codes in one go and returns their IDs in order of creation; without a current
// template or with a count of zero or less the list is empty.
TIDs TPromoCodesTable::AddManyByCurrentTemplate(int ACount)
{
    TPromoCodeTemplatesTable *templates = PcCurrentTemplates(this);
    TIDs result;
    if (!templates || ACount <= 0)
        return result;
    const QString pattern = templates->MacroName()->Value();
    result.reserve(ACount);
    // One update lock spans the whole batch, and the existing names are gathered under it. A
    // single walk over the names replaces a table lookup for each candidate.
    TTableUpdateLock lock(this, false);
    QSet<QString> taken;
    taken.reserve(RecordCount() + ACount);
    NameField()->ForEachStoredText([&](const QString &AName) { taken.insert(AName.toCaseFolded()); });
    for (int n = 0; n < ACount; ++n)
        result.append(PcAppendFromTemplate(this, templates, UniqueName(pattern, taken)));
    return result;
}

// ---------------------------------------------------------------- registration

void RegisterPromoCodesTables()
{
    // Guards the module entry and the three table descriptors against being added again by a
    // second call.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ModuleDescriptors().Add(0, ModulePromoCodes, 880, 140, QStringLiteral("Промокоды"),
                            QStringLiteral("Ведение списка промокодов, которые предоставляют "
                                           "скидки на заказы. Автоматическая генерация "
                                           "промокодов по заданным правилам."),
                            QStringLiteral("promocodes"), {}, &PromoCodesTable);
    TTlmTableDescriptors &descriptors = TableDescriptors();
    descriptors.Add(&PromoCodeTemplatesTable, TableCreatorOf<TPromoCodeTemplatesTable>(),
                    etoAllowImport | etoSmallDictionary, QStringLiteral("PromoCodeTemplates"),
                    QStringLiteral("P6"));
    descriptors.Add(&PromoCodeRulesTable, TableCreatorOf<TPromoCodeRulesTable>(), etoAllowImport,
                    QStringLiteral("PromoCodeRules"), QStringLiteral("P7"));
    descriptors.Add(&PromoCodesTable, TableCreatorOf<TPromoCodesTable>(),
                    TTlmTableOptions(etoAllowTune) | etoArchiving | etoAllowImport,
                    QStringLiteral("PromoCodes"), QStringLiteral("P5"));
}
