#pragma once
// Promo codes: a code the guest types in gives a discount on an order. A
// code has a validity period, an optional owner (client or partner), a limit
// on the orders that may use it and a discount rule (acceptance formula,
// discount formula, percent, fixed amount, minimum remaining price).
// Templates make codes with random unique names; rules decide how many codes
// an event makes. The order calculation checks an entered code with
// CheckPromoCode and discounts each price with ApplyCurrentToPrice.
//
// The promo-code lines of orders ("OrderPromoCodes") live with the order
// lines; this unit reaches them and the orders by name.
#include "base/values/cuMoney.h"
#include "engine/services/unCustomRulesTable.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/tables/unTlmTable.h"

#include <QSet>

#include <functional>

class TTlmCurrencyField;
class TTlmEnumField;
class TTlmIntegerField;
class TTlmPercentField;

constexpr int ModulePromoCodes = 33;

// The discount rule shared by templates and codes.
class TPromoCodeFields : public TTlmCustomDataCell
{
public:
    explicit TPromoCodeFields(TTlmCustomFieldsContainer *AOwner);
    QString ClassName() const override { return QStringLiteral("TPromoCodeFields"); }

    TTlmEnumField *PriceArea() const { return FPriceArea; }
    TTlmFormulaField *AcceptionFormula() const { return FAcceptionFormula; }
    TTlmPercentField *DiscountPercent() const { return FDiscountPercent; }
    TTlmCurrencyField *DiscountFixed() const { return FDiscountFixed; }
    TTlmFormulaField *DiscountFormula() const { return FDiscountFormula; }
    TTlmPercentField *MinOrderPricePercent() const { return FMinOrderPricePercent; }
    TTlmCurrencyField *MinOrderPriceFixed() const { return FMinOrderPriceFixed; }
    TTlmIntegerField *MaxUseCount() const { return FMaxUseCount; }

private:
    TTlmEnumField *FPriceArea = nullptr;
    TTlmFormulaField *FAcceptionFormula = nullptr;
    TTlmPercentField *FDiscountPercent = nullptr;
    TTlmCurrencyField *FDiscountFixed = nullptr;
    TTlmFormulaField *FDiscountFormula = nullptr;
    TTlmPercentField *FMinOrderPricePercent = nullptr;
    TTlmCurrencyField *FMinOrderPriceFixed = nullptr;
    TTlmIntegerField *FMaxUseCount = nullptr;
};

// The discount formula: the fields of its table, then "SUMM" (the order's
// price) and "ACTUALORDERS.SUMM" (the total price of the other orders that
// use the code, computed at its first use).
class TPromoCodeFormula : public TTlmTableFormula
{
public:
    explicit TPromoCodeFormula(TTlmFormulaField *AOwner) : TTlmTableFormula(AOwner) {}

    TID FPromoCode;
    TID FExceptOrder;
    TVariant FPrice;
    bool FActualOrdersSummCalculated = false;
    TVariant FActualOrdersSumm;

    void GetLinkNames(QStringList &AList) override;
    const void *GetLinkByName(const QString &ALinkName) override;
    void GetLinkValue(const void *ALink, TVariant &AValue) override;
};

class TPromoCodeTemplatesTable : public TTlmTable
{
public:
    TPromoCodeTemplatesTable();
    QString ClassName() const override { return QStringLiteral("TPromoCodeTemplatesTable"); }

    TTlmStringField *MacroName() const { return FMacroName; }
    TPromoCodeFields *Promo() const { return FPromo; }
    TTlmDateField *LimitDate() const { return FLimitDate; }
    TTlmIntegerField *LimitDays() const { return FLimitDays; }

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmStringField *FMacroName = nullptr;
    TPromoCodeFields *FPromo = nullptr;
    TTlmDateField *FLimitDate = nullptr;
    TTlmIntegerField *FLimitDays = nullptr;
};

class TPromoCodeRulesTable : public TCustomRulesTable
{
public:
    TPromoCodeRulesTable();
    QString ClassName() const override { return QStringLiteral("TPromoCodeRulesTable"); }

    TTlmRefsField *Templates() const { return FTemplates; }
    TTlmEnumField *CountMode() const { return FCountMode; }

    // How many codes the current rule makes for an event: CountMode 0 one,
    // 4 the count of the services of its conditions found in the event's
    // source, anything else none.
    virtual int CalcCurrentGeneratingCount(TTriggerEventParams &AParams);
    // The count of the listed services in the event's source (with
    // AAnyCount, of the first line found); 0 here.
    virtual double FindServiceCountInParams(TTriggerEventParams &AParams, const TIDs &AServices,
                                            bool AAnyCount)
    {
        return 0;
    }

protected:
    void Create() override;
    void CreateMainFields() override;

private:
    TTlmRefsField *FTemplates = nullptr;
    TTlmEnumField *FCountMode = nullptr;
};

// The number of uses of a promo code.
using TPromoCodesGetUsingProc = std::function<int(const TID &APromoCode)>;

class TPromoCodesTable : public TTlmTable
{
public:
    TPromoCodesTable();
    QString ClassName() const override { return QStringLiteral("TPromoCodesTable"); }

    TPromoCodeFields *Promo() const { return FPromo; }
    TTlmRefField *OwnerClient() const { return FOwnerClient; }
    TTlmRefField *OwnerPartner() const { return FOwnerPartner; }

    // The code of that name (case aside) when it may be used now; an empty
    // name gives an empty identifier. Raises the refusal the order form
    // shows: not found, not actual today, already in this order (more than
    // one internal use), used up (external uses reach MaxUseCount).
    TID CheckPromoCode(const QString &APromoCodeName, const TPromoCodesGetUsingProc &AGetInternalUsing,
                       const TPromoCodesGetUsingProc &AGetExternalUsing);
    // The price after the current code's discount; Null for a Null price.
    // A code whose acceptance fails leaves the price as it is; a failing
    // discount formula counts as no formula discount (it is logged). A price
    // that is not negative never comes out below 0.
    TVariant ApplyCurrentToPrice(const TID &AOrder, const TVariant &APrice);
    // The total Price of the orders (not cancelled) other than AExceptOrder
    // whose promo-code lines name the code; Null when there is none.
    TVariant CalcOtherActualOrdersSumm(const TID &APromoCode, const TID &AExceptOrder);
    // Appends a code made from the template the templates table stands on:
    // a unique random name, the validity limits, the discount rule.
    TID AddByCurrentTemplate();
    // Appends ACount such codes in one update of the table; their
    // identifiers in the order made. The names taken are gathered once into
    // a set, so a batch costs one pass over the table however long it is.
    TIDs AddManyByCurrentTemplate(int ACount);

    // The name a template text gives: every "{RND}" a random digit, then
    // every "{RNDEN}" one of the twelve letters that resemble neither digits
    // nor Cyrillic letters.
    static QString ExpandMacroName(const QString &AMacroName);
    // A name of the text no code has yet: ten tries, then three more digits
    // and again.
    QString UniqueName(const QString &AMacroName);
    // The same against a set of names taken (case-folded); the name found
    // joins the set.
    static QString UniqueName(const QString &AMacroName, QSet<QString> &ATaken);

protected:
    void Create() override;
    void CreateFields() override;

private:
    bool CurrentAccepts(const TID &AOrder);
    // The discount formula's value rounded to cents; Null when it fails.
    TVariant DiscountFormulaValue(const TID &AOrder, const TVariant &APrice);

    TPromoCodeFields *FPromo = nullptr;
    TTlmRefField *FOwnerClient = nullptr;
    TTlmRefField *FOwnerPartner = nullptr;
};

extern TTlmTable *PromoCodeTemplatesTable;
extern TTlmTable *PromoCodeRulesTable;
extern TTlmTable *PromoCodesTable;
// Registers module 33 and the three promo-code tables (once).
void RegisterPromoCodesTables();
