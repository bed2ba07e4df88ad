/*
 * Builds the loyalty programme's tables: card categories, the cards themselves and the rules that
 * turn a payment into points. A rule is chosen by LocateChargerFor, which leaves the rules table
 * standing on it, and CalcScoresByCurrent then reads that current record, so the two are called in
 * this order. A card's balance is calculated by summing the points held in the cashbox rows that
 * refer to it. Changing the rules resets the calculated balances. Tables find each other by
 * registered name, and a missing one is tolerated.
 */
#include "model/money/unLoyaltyCardsTables.h"

#include "base/process/cuLayerImageIndexes.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCustomCashboxTable.h"
#include "model/settings/unModuleDescriptors.h"
#include "engine/tables/unTableLinks.h"

#include <cmath>

// These stay null until the table system fills them through the addresses passed in
// RegisterLoyaltyCardsTables.
TTlmTable *LoyaltyCardTypesTable = nullptr;
TTlmTable *LoyaltyCardChargersTable = nullptr;
TTlmTable *LoyaltyCardsTable = nullptr;

namespace
{

// A lookup of the card categories, its key named "LoyaltyCardTypeID".
TTlmRefField *AddCardTypeLookup(TTlmTable *ATable)
{
    TTlmTable *types = LinkedTable(ATable, QStringLiteral("LoyaltyCardTypes"));
    // Without the categories table a hidden plain reference takes the lookup's place under the
    // same key name, so callers get a usable field either way and the rule matching can read it
    // without a check.
    TTlmRefField *key =
        types ? ATable
                    ->AddLookupField(QStringLiteral("LoyaltyCardType"), QStringLiteral("Категория"),
                                     {foFilter, foShowInSelectForm}, types)
                    ->ID()
              : ATable->AddRefField(QStringLiteral("LoyaltyCardTypeID"),
                                    QStringLiteral("Категория"), nullptr, {foHidden});
    key->SetMacro(QStringLiteral("TYPE"));
    return key;
}

} // namespace

void TLoyaltyCardTypesTable::Create()
{
    NeedModule(ModuleLoyaltyCards);
    SetImageIndex(43);
    SetTableCaption(QStringLiteral("Категории карт лояльности"));
    SetTableDescription(QStringLiteral("Таблица содержит список категорий карт "
                                       "лояльности. Например, Платинум."));
    SetViewNodeCaption(QStringLiteral("Категории"));
    // All three tables give the same access item name, so one user permission covers cards,
    // categories and rules together.
    SetTableUserAccessItemName(QStringLiteral("LoyaltyCards"));
    TTlmTableWithNamedPeriodRecords::Create();
}

void TLoyaltyCardsTable::Create()
{
    NeedModule(ModuleLoyaltyCards);
    SetImageIndex(198);
    SetImageIndex40(80);
    SetTableCaption(QStringLiteral("Карты лояльности"));
    SetTableDescription(QStringLiteral("Таблица содержит список всех созданных карт лояльности, "
                                       "включая уже выданные клиентам и "
                                       "подготовленные к выдаче."));
    SetTableUserAccessItemName(QStringLiteral("LoyaltyCards"));
    SetSelectRecordOnFirstShowing(srfsLastAdded);
    TTlmTable::Create();
}

void TLoyaltyCardsTable::CreateFields()
{
    AddActualPeriodFields({}, {}, {foMinor}, {foHideByDefault});
    AddNameField()->SetDescription(
        QStringLiteral("В качестве наименования обычно используется штрихкод карты."));
    // Without a clients table the card has no owner field at all, and FOwner is not assigned here.
    if (TTlmTable *clients = LinkedTable(this, QStringLiteral("Clients"))) {
        TTlmLookupField *owner = AddLookupField(QStringLiteral("Owner"), QStringLiteral("Владелец"),
                                                {foShowInSelectForm}, clients);
        owner->NeedModule(16777216);
        FOwner = owner->ID();
    }
    FLoyaltyCardType = AddCardTypeLookup(this);
    FScores = AddFloatField(QStringLiteral("Scores"), QStringLiteral("Баллы"),
                            {foMinor, foFooterSummary});
    FScores->SetDescription(
        QStringLiteral("Это значение рассчитывается на основе правил начислений баллов."));
    FScores->SetMacro(QStringLiteral("SCORES"));
    // The balance is calculated by one pass over the whole cashbox table for each card. The
    // cashbox and its two fields are looked up by name at calculation time, and if any of them is
    // missing no value is set.
    FScores->InitCalcByEvent({}, [this] {
        TTlmTable *cashbox = ExistingTable(this, QStringLiteral("Cashbox"));
        TTlmField *card = cashbox ? cashbox->FieldByName(QStringLiteral("LoyaltyCardID")) : nullptr;
        auto *scores = cashbox ? dynamic_cast<TTlmFloatField *>(
                                     cashbox->FieldByName(QStringLiteral("LoyaltyScores")))
                               : nullptr;
        if (!card || !scores)
            return;
        // The card's key is taken before the pass starts, and each cashbox row's reference is
        // compared with it as text.
        const TID self = Cur();
        bool any = false;
        double sum = 0;
        cashbox->ForEachRead(
            [&] {
                // This return skips one cashbox row, not the whole pass. Rows without points must
                // not raise the flag below.
                if (VarToText(card->AsVariant()) != self || scores->IsNull())
                    return;
                any = true;
                sum += scores->Value();
            },
            feoNoSetWaitCursor);
        // A card with no scored rows gets no value, while one whose rows cancel out, such as 5 and
        // -5, gets a real 0.
        if (any)
            FScores->SetValue(sum);
    });
    AddNotesField();
    // ActualFrom comes from the period fields added at the top of this method, so they must exist
    // by now.
    SetSortFieldsByDefault(TTlmFieldDynArray{ActualFrom()});
}

void TLoyaltyCardChargersTable::Create()
{
    NeedModule(ModuleLoyaltyCards);
    // The cards' image with the rule mark over its top-left corner.
    SetImageIndex(ImageIndexWithOver16(198, 172, locTopLeft));
    SetTableCaption(QStringLiteral("Правила начисления баллов"));
    SetTableDescription(QStringLiteral("Таблица содержит правила автоматического "
                                       "начисления баллов на карты лояльности."));
    SetTableUserAccessItemName(QStringLiteral("LoyaltyCards"));
    TCustomTaxTable::Create();
}

void TLoyaltyCardChargersTable::CreateConditionFields()
{
    TCustomTaxTable::CreateConditionFields();
    FLoyaltyCardType = AddCardTypeLookup(this);
    // Captions are Cyrillic and go through UTF-8; reading them as Latin-1, as is done for the
    // names, would garble them.
    const auto flag = [this](const char *AName, const char *ACaption) {
        TTlmBooleanField *field =
            AddBooleanField(QString::fromLatin1(AName), QString::fromUtf8(ACaption));
        // A new rule accepts all three kinds of payment until the user unticks some.
        field->SetNewRecordDefaultValue(TVariant(true));
        return field;
    };
    FByCash = flag("ByCash", "Оплата наличными");
    FByCard = flag("ByCard", "Оплата картой");
    FByInvoice = flag("ByInvoice", "Оплата по счету");
    // Both limits are inclusive and are compared with the payment's size without its sign; an
    // empty limit does not restrict.
    FPriceReceivedMin =
        AddCurrencyField(QStringLiteral("PriceReceivedMin"), QStringLiteral("Оплачено от"));
    FPriceReceivedMin->SetDescription(
        QStringLiteral("Оплаченная сумма по заказу не меньше указанного значения."));
    FPriceReceivedMin->SetMacro(QStringLiteral("SUMMRECEIVEDMIN"));
    FPriceReceivedMax =
        AddCurrencyField(QStringLiteral("PriceReceivedMax"), QStringLiteral("Оплачено до"));
    FPriceReceivedMax->SetDescription(
        QStringLiteral("Оплаченная сумма по заказу не больше указанного значения."));
    FPriceReceivedMax->SetMacro(QStringLiteral("SUMMRECEIVEDMAX"));
}

void TLoyaltyCardChargersTable::CreateResultFields()
{
    TCustomTaxTable::CreateResultFields();
    FCoef = AddFloatField(QStringLiteral("Coef"), QStringLiteral("Коэффициент"), {foRequired});
    FCoef->SetDescription(
        QStringLiteral("Коэффициент преобразования внесенных средств в баллы. Например, укажите "
                       "0.05, чтобы с "
                       "каждых оплаченных 100 рублей на карту начислялось 5 баллов."));
    FCoef->SetMacro(QStringLiteral("COEF"));
    FRoundMode =
        AddEnumField(QStringLiteral("RoundMode"), QStringLiteral("Округление"), {foRequired});
    FRoundMode->Enum().Add(lrmNone, -1, QStringLiteral("Не округлять"));
    FRoundMode->Enum().Add(lrmUp, -1, QStringLiteral("В большую сторону до целых"));
    FRoundMode->Enum().Add(lrmDown, -1, QStringLiteral("В меньшую сторону до целых"));
    // These limits apply after rounding and to the size of the result, before the sign is put
    // back. An empty one is ignored.
    FResultMin =
        AddFloatField(QStringLiteral("ResultMin"), QStringLiteral("Минимальное число баллов"));
    FResultMax =
        AddFloatField(QStringLiteral("ResultMax"), QStringLiteral("Максимальное число баллов"));
}

// Scans the rules for the given date, drops those whose conditions fail and makes the most
// specific remaining one current. Returns false when nothing fits; CalcScoresByCurrent should be
// used only after true.
bool TLoyaltyCardChargersTable::LocateChargerFor(const TID &ALoyaltyCardType, int ACashMode,
                                                 TMoney APriceReceived, TDateTime ADate)
{
    // The sign is dropped so that a refund of 500 meets the same limits as a payment of 500.
    const TMoney price = APriceReceived < TMoney() ? -APriceReceived : APriceReceived;
    TID best;
    int bestScore = -1;
    // Never set to true, because every rule must be seen before the best is known.
    bool stop = false;
    ForEachRead(
        [&] {
            const TID type = FLoyaltyCardType->Value();
            // A rule without a category suits every card; one with a category suits only that
            // category.
            if (!type.isEmpty() && type != ALoyaltyCardType)
                return;
            switch (ACashMode) {
            case cmCash:
                if (!FByCash->Value())
                    return;
                break;
            case cmBankTransfer:
                if (!FByInvoice->Value())
                    return;
                break;
            case cmCard:
                if (!FByCard->Value())
                    return;
                break;
            // Payment from the client's balance matches no rule, so the method returns false for
            // it.
            case cmClientBalance:
                return;
            // Other payment modes have no flag of their own and are judged by category and limits
            // alone.
            default:
                break;
            }
            if ((!FPriceReceivedMin->IsNull() && FPriceReceivedMin->Value() > price) ||
                (!FPriceReceivedMax->IsNull() && FPriceReceivedMax->Value() < price))
                return;
            // A category outweighs both limits together: a rule with only a category scores 10,
            // one with only the two limits scores 8, one with all three 18.
            const int score = (type.isEmpty() ? 0 : 10) + (FPriceReceivedMin->IsNull() ? 0 : 4) +
                              (FPriceReceivedMax->IsNull() ? 0 : 4);
            // The strict comparison keeps the first rule found among equals. Starting from -1 lets
            // a rule with no conditions, scoring 0, still win when nothing better fits.
            if (score > bestScore) {
                bestScore = score;
                best = Cur();
            }
        },
        feoNoSetWaitCursor, stop, ADate);
    return !best.isEmpty() && Locate(best);
}

// Turns a sum into points by the current rule: multiply, round, clamp, restore the sign. With a
// coefficient of 0.05 and a sum of 150 the product is 7.5, giving 7.5 unrounded, 8 rounded up or 7
// rounded down.
TMoney TLoyaltyCardChargersTable::CalcScoresByCurrent(TMoney APrice)
{
    const TMoney scaled = TMoney::FromDouble(FCoef->Value() * APrice.ToDouble());
    // Rounding and limits work on the magnitude, so a refund takes back as many points as the same
    // payment earned: -150 rounded up gives -8, not -7.
    const TMoney absolute = scaled < TMoney() ? -scaled : scaled;
    double result = 0;
    switch (FRoundMode->Value()) {
    case lrmNone:
        result = absolute.RoundToCents().ToDouble();
        break;
    case lrmUp:
        // Any remainder below a whole unit adds one; an exact whole number stays as it is.
        result = double(absolute.Trunc() + (absolute.Raw() % TMoney::Scale != 0 ? 1 : 0));
        break;
    case lrmDown:
        result = double(absolute.Trunc());
        break;
    default:
        result = absolute.ToDouble();
        break;
    }
    if (!FResultMin->IsNull() && result < FResultMin->Value())
        result = FResultMin->Value();
    // Checked last, so the maximum wins if the two limits contradict each other.
    if (!FResultMax->IsNull() && result > FResultMax->Value())
        result = FResultMax->Value();
    const TMoney scores = TMoney::FromDouble(result);
    return APrice < TMoney() ? -scores : scores;
}

void TLoyaltyCardChargersTable::DataChanged()
{
    TCustomTaxTable::DataChanged();
    // The cards table may not exist yet; the cast then yields null and there is nothing to reset.
    if (auto *cards =
            dynamic_cast<TLoyaltyCardsTable *>(ExistingTable(this, QStringLiteral("LoyaltyCards"))))
        cards->Scores()->ResetAllValuesCalculated();
}

void RegisterLoyaltyCardsTables()
{
    // Repeated calls do nothing, so the module and its tables are registered once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ModuleDescriptors()
        .Add(0, ModuleLoyaltyCards, 890, 198, QStringLiteral("Карты лояльности"),
             QStringLiteral("Программа лояльности: ведение списка карт лояльности. На эти карты "
                            "начисляются баллы при платежах. Затем накопленные баллы можно "
                            "списывать в счет оплаты заказов. Рекомендуется также использовать "
                            "модуль \"Сканер штрихкода\" для быстрого указания карты лояльности."),
             QStringLiteral("loyaltycards"), {}, &LoyaltyCardsTable)
        ->NeedModule(ModuleCashbox);
    TTlmTableDescriptors &descriptors = TableDescriptors();
    // The names registered here must match the strings used in the lookups above, such as
    // "LoyaltyCardTypes" for the category field and "LoyaltyCards" for the balance reset.
    descriptors.Add(&LoyaltyCardTypesTable, TableCreatorOf<TLoyaltyCardTypesTable>(),
                    etoAllowImport | etoSmallDictionary | etoEditByUniForm,
                    QStringLiteral("LoyaltyCardTypes"), QStringLiteral("B1"));
    descriptors.Add(&LoyaltyCardChargersTable, TableCreatorOf<TLoyaltyCardChargersTable>(),
                    etoAllowImport, QStringLiteral("LoyaltyCardChargers"), QStringLiteral("B1"));
    descriptors.Add(&LoyaltyCardsTable, TableCreatorOf<TLoyaltyCardsTable>(),
                    etoUseMarksTable | etoAllowImport, QStringLiteral("LoyaltyCards"),
                    QStringLiteral("B0"));
}
