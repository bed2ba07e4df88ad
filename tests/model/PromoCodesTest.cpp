// Promo codes: checking an entered code, discounting a price, making codes
// from templates, and how many codes a rule makes.
#include "SettingsFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unPromoCodesTables.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace
{

constexpr TDateTime kPromoCodesToday = 45292; // 2024-01-01

// Half a day past midnight is noon, so a time of day left in a value that should be a whole date
// would show up in the comparisons.
TDateTime PromoCodesFixedClock()
{
    return kPromoCodesToday + 0.5;
}

class PromoCodesTest : public ::testing::Test
{
protected:
    ModelDataBase db;
    // These point to the global tables under their own types and stay null until SetUp has run.
    TPromoCodesTable *codes = nullptr;
    TPromoCodeTemplatesTable *templates = nullptr;
    TPromoCodeRulesTable *rules = nullptr;

    void SetUp() override
    {
        // The clock is set on a shared instance, so it holds for the whole process until TearDown
        // puts the machine's clock back.
        TDateTimeObject::Instance().SetMachineClock(&PromoCodesFixedClock);
        RegisterPromoCodesTables();
        db.Make({&PromoCodeTemplatesTable, &PromoCodeRulesTable, &PromoCodesTable},
                {ModulePromoCodes});
        // The casts read the global table pointers, so registration and db.Make have to come
        // before them.
        codes = dynamic_cast<TPromoCodesTable *>(PromoCodesTable);
        templates = dynamic_cast<TPromoCodeTemplatesTable *>(PromoCodeTemplatesTable);
        rules = dynamic_cast<TPromoCodeRulesTable *>(PromoCodeRulesTable);
        // A cast to the wrong type gives null. A fatal failure in SetUp keeps the test body from
        // running, so the tests use the three pointers without checking them.
        ASSERT_TRUE(codes && templates && rules);
    }
    void TearDown() override
    {
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }

    // A code valid from AFrom to ATo (0: open) with its rule set by ASet.
    template <class F> TID AddCode(const QString &AName, TDateTime AFrom, TDateTime ATo, F &&ASet)
    {
        // ASet runs last, inside the same record being added, and gets the rule's fields rather
        // than the code's own.
        return AddRecord(codes, [&] {
            codes->NameField()->SetValue(AName);
            codes->ActualFrom()->SetValue(AFrom);
            codes->ActualTo()->SetValue(ATo);
            ASet(codes->Promo());
        });
    }
    // The code is valid since yesterday with no end, and its rule is left at the defaults.
    TID AddCode(const QString &AName)
    {
        return AddCode(AName, kPromoCodesToday - 1, 0, [](TPromoCodeFields *) {});
    }
    // The refusal CheckPromoCode raises, empty when it accepts.
    QString Refusal(const QString &AName, int AInternal, int AExternal)
    {
        try {
            codes->CheckPromoCode(
                AName, [&](const TID &) { return AInternal; },
                [&](const TID &) { return AExternal; });
        } catch (const Exception &E) {
            return E.Message();
        }
        return QString();
    }
};

struct Discount {
    double Price;
    int Percent = 0;     // 0: none
    double Fixed = 0;    // 0: none
    int MinPercent = 0;  // 0: none
    double MinFixed = 0; // 0: none
    QString Formula = {};
    double Expected = 0;
};

} // namespace

TEST_F(PromoCodesTest, ADiscountedPrice)
{
    // The percentage and the fixed sum both come off: 1000 - 100 - 50 = 850. The formula then sees
    // the price already reduced: 1000 less 10% is 900, {SUMM}/10 is 90, and 810 remains. A minimum
    // is applied at the end and counts from the full price: in the last case the formula takes all
    // 500, and 50% of 500 brings the result back to 250. 999.99 less 15% is 849.9915, rounded to
    // 849.99.
    const Discount cases[] = {
        {1000, 10, 50, 0, 0, {}, 850},
        {1000, 0, 2000, 20, 0, {}, 200},
        {1000, 0, 2000, 0, 300, {}, 300},
        {999.99, 15, 0, 0, 0, {}, 849.99},
        // A fixed discount above the price and no minimum: nothing to pay.
        {1000, 0, 2000, 0, 0, {}, 0},
        {1000, 10, 0, 0, 0, QStringLiteral("{SUMM}/10"), 810},
        // A formula that fails gives no formula discount.
        {1000, 10, 0, 0, 0, QStringLiteral("{SUMM}/0"), 900},
        {1000, 10, 0, 0, 0, QStringLiteral("{NOSUCHFIELD}+1"), 900},
        {500, 0, 0, 50, 0, QStringLiteral("{SUMM}"), 250},
    };
    int n = 0;
    for (const Discount &c : cases) {
        // The counter gives each case its own code name, since the codes of all cases stay in one
        // table.
        const TID id = AddCode(QStringLiteral("C%1").arg(++n), kPromoCodesToday, 0, [&](TPromoCodeFields *P) {
            // A zero is not written, so these cases work with a field left as the new record has
            // it and not with a stored 0.
            if (c.Percent)
                P->DiscountPercent()->SetValue(c.Percent);
            if (c.Fixed != 0)
                P->DiscountFixed()->SetValue(TMoney::FromDouble(c.Fixed));
            if (c.MinPercent)
                P->MinOrderPricePercent()->SetValue(c.MinPercent);
            if (c.MinFixed != 0)
                P->MinOrderPriceFixed()->SetValue(TMoney::FromDouble(c.MinFixed));
            P->DiscountFormula()->SetValue(c.Formula);
        });
        // ApplyCurrentToPrice works on the current record, so Locate has to come first. The lock
        // lasts for one round and is released before the next code is added.
        TTableReadLock lock(codes);
        codes->Locate(id);
        EXPECT_EQ(codes->ApplyCurrentToPrice(TID(), TVariant(TMoney::FromDouble(c.Price))),
                  TVariant(TMoney::FromDouble(c.Expected)))
            << c.Price << " " << c.Formula.toStdString();
    }
}

TEST_F(PromoCodesTest, NoPriceAndNoOrderForTheAcceptanceCheck)
{
    const TID id = AddCode(QStringLiteral("ACC"), kPromoCodesToday, 0, [](TPromoCodeFields *P) {
        P->DiscountPercent()->SetValue(10);
        P->AcceptionFormula()->SetValue(QStringLiteral("1=1"));
    });
    TTableReadLock lock(codes);
    codes->Locate(id);
    // A missing price stays null and does not become a discounted 0.
    EXPECT_TRUE(codes->ApplyCurrentToPrice(TID(), TVariant()).IsNull());
    // The formula 1=1 holds for anything, yet with an empty order ID the price stays 1000 instead
    // of falling to 900: a code with an acceptance formula gives no discount without an order.
    EXPECT_EQ(codes->ApplyCurrentToPrice(TID(), TVariant(TMoney::FromInt(1000))),
              TVariant(TMoney::FromInt(1000)));
}

TEST_F(PromoCodesTest, TheRefusalsOfAnEnteredCode)
{
    const TID summer = AddCode(QStringLiteral("SUMMER"), kPromoCodesToday - 10, kPromoCodesToday + 10,
                               [](TPromoCodeFields *) {}); // used at most once
    AddCode(QStringLiteral("OLD"), kPromoCodesToday - 10, kPromoCodesToday - 1, [](TPromoCodeFields *) {});
    AddCode(QStringLiteral("LATER"), kPromoCodesToday + 1, 0, [](TPromoCodeFields *) {});
    // Clearing MaxUseCount lifts the default limit of one use, so 1000 outside uses are accepted
    // below.
    const TID free = AddCode(QStringLiteral("FREE"), kPromoCodesToday, 0,
                             [](TPromoCodeFields *P) { P->MaxUseCount()->Clear(); });

    // An empty entry is not an error: it gives an empty ID and raises nothing.
    EXPECT_TRUE(codes->CheckPromoCode(QString(), nullptr, nullptr).isEmpty());
    // The look-up ignores case, and the two counting callbacks may be null.
    EXPECT_EQ(codes->CheckPromoCode(QStringLiteral("summer"), nullptr, nullptr), summer);
    // One use inside the order is accepted; two are refused further down.
    EXPECT_EQ(Refusal(QStringLiteral("SUMMER"), 1, 0), QString());
    EXPECT_EQ(Refusal(QStringLiteral("WINTER"), 0, 0),
              QStringLiteral("Промокод не найден. Проверьте правильность ввода промокода"));
    // 45292 - 10 is 22.12.2023 and 45292 - 1 is 31.12.2023, so this code ended the day before the
    // fixed today.
    EXPECT_EQ(Refusal(QStringLiteral("OLD"), 0, 0),
              QStringLiteral("Невозможно использовать промокод OLD. Срок действия этого "
                             "промокода с 22.12.2023 по 31.12.2023"));
    // An open end has no date to print, so the text stops after "по" and its space.
    EXPECT_EQ(Refusal(QStringLiteral("LATER"), 0, 0),
              QStringLiteral("Невозможно использовать промокод LATER. Срок действия этого "
                             "промокода с 02.01.2024 по "));
    EXPECT_EQ(Refusal(QStringLiteral("SUMMER"), 2, 0),
              QStringLiteral("Невозможно использовать промокод SUMMER. Промокод уже "
                             "используется в этом заказе"));
    EXPECT_EQ(Refusal(QStringLiteral("SUMMER"), 0, 1),
              QStringLiteral("Невозможно использовать промокод SUMMER. Промокод может "
                             "использоваться только 1 раз"));
    EXPECT_EQ(Refusal(QStringLiteral("FREE"), 0, 1000), QString());
    EXPECT_EQ(codes->CheckPromoCode(QStringLiteral("FREE"), nullptr, nullptr), free);
}

TEST_F(PromoCodesTest, TemplateNamesAreDigitsAndTheTwelveLetters)
{
    const QRegularExpression pattern(QStringLiteral("^AB[0-9]{2}[DFGLNQWZVRSJ]-[0-9]$"));
    // The names are random, so a single match would show little; 200 rounds give a wrong character
    // many chances to appear.
    for (int i = 0; i < 200; ++i) {
        const QString name = TPromoCodesTable::ExpandMacroName(QStringLiteral("AB{RND}{RND}{RNDEN}-{RND}"));
        ASSERT_TRUE(pattern.match(name).hasMatch()) << name.toStdString();
    }
    // Text in braces that only resembles a macro stays as it is.
    EXPECT_EQ(TPromoCodesTable::ExpandMacroName(QStringLiteral("{RN}{RNDE}")),
              QStringLiteral("{RN}{RNDE}"));
}

TEST_F(PromoCodesTest, TenCollisionsLengthenTheNameByThreeDigits)
{
    // The text holds no macro, so each new try gives the same taken name, and only added digits
    // can make it free.
    AddCode(QStringLiteral("FIX"));
    const QString name = codes->UniqueName(QStringLiteral("FIX"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^FIX[0-9]{3}$")).match(name).hasMatch())
        << name.toStdString();
    EXPECT_EQ(codes->UniqueName(QStringLiteral("NEW")), QStringLiteral("NEW"));
}

TEST_F(PromoCodesTest, ABatchFromAFixedTextMakesItOnceThenLengthensIt)
{
    const TID tpl = AddRecord(templates, [&] {
        templates->NameField()->SetValue(QStringLiteral("Постоянный"));
        templates->MacroName()->SetValue(QStringLiteral("Fix"));
    });
    // Codes are made from the template that is current, so it has to be located before the two
    // batches.
    templates->Locate(tpl);
    const TIDs first = codes->AddManyByCurrentTemplate(1);
    ASSERT_EQ(first.size(), 1);
    // The names taken are compared without case, as the look-up compares them.
    const TIDs more = codes->AddManyByCurrentTemplate(3);
    ASSERT_EQ(more.size(), 3);
    QSet<QString> names;
    TTableReadLock lock(codes);
    for (const TID &id : first + more) {
        ASSERT_TRUE(codes->Locate(id));
        names.insert(codes->NameField()->Value().toLower());
    }
    // One plain name and three with digits make four. The set holds them in lower case, so two
    // names differing only in case would lower the count.
    EXPECT_EQ(names.size(), 4);
    EXPECT_TRUE(names.contains(QStringLiteral("fix")));
    for (const QString &name : names)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^fix([0-9]{3})?$")).match(name).hasMatch())
            << name.toStdString();
}

TEST_F(PromoCodesTest, ACodeFromATemplate)
{
    struct Case {
        int LimitDays;      // 0: none
        TDateTime LimitDate; // 0: none
        TDateTime ActualTo;
    };
    // The first day counts, so 1 day ends today and 10 days would end at 45292 + 9 = 45301. With
    // both limits set the earlier end wins: the date 45295 in the second case, the day count in
    // the third. With neither, the end is 0, which means open.
    const Case cases[] = {
        {1, 0, kPromoCodesToday},
        {10, kPromoCodesToday + 3, kPromoCodesToday + 3},
        {1, kPromoCodesToday + 5, kPromoCodesToday},
        {0, kPromoCodesToday + 7, kPromoCodesToday + 7},
        {0, 0, 0},
    };
    for (const Case &c : cases) {
        const TID tpl = AddRecord(templates, [&] {
            templates->NameField()->SetValue(QStringLiteral("Шаблон"));
            templates->MacroName()->SetValue(QStringLiteral("Q{RND}{RND}{RND}{RNDEN}"));
            // A day limit of 0 is left unset while a date limit of 0 is written; both have to mean
            // no limit.
            if (c.LimitDays)
                templates->LimitDays()->SetValue(c.LimitDays);
            templates->LimitDate()->SetValue(c.LimitDate);
            templates->Promo()->DiscountPercent()->SetValue(15);
            templates->Promo()->MaxUseCount()->SetValue(3);
        });
        templates->Locate(tpl);
        const TID id = codes->AddByCurrentTemplate();
        ASSERT_FALSE(id.isEmpty());
        TTableReadLock lock(codes);
        codes->Locate(id);
        EXPECT_TRUE(codes->NameField()->Value().startsWith(u'Q'));
        // The clock stands at noon, but the code must start at the whole day.
        EXPECT_EQ(codes->ActualFrom()->Value(), kPromoCodesToday);
        EXPECT_EQ(codes->ActualTo()->Value(), c.ActualTo) << c.LimitDays;
        // The discount and the use limit were set on the template, so these two lines check that
        // its rule reaches the new code.
        EXPECT_EQ(codes->Promo()->DiscountPercent()->Value(), 15);
        EXPECT_EQ(codes->Promo()->MaxUseCount()->Value(), 3);
    }
}

TEST_F(PromoCodesTest, HowManyCodesARuleMakes)
{
    // The parameters stay as constructed, with no event data filled in. Mode 0 still makes one
    // code, while modes 4 and 7 come to none.
    TTriggerEventParams params;
    struct Case {
        int CountMode;
        int Expected;
    };
    const Case cases[] = {{0, 1}, {4, 0}, {7, 0}};
    for (const Case &c : cases) {
        const TID rule = AddRecord(rules, [&] { rules->CountMode()->SetValue(c.CountMode); });
        // The lock ends with the round, before the next rule is added.
        TTableReadLock lock(rules);
        rules->Locate(rule);
        EXPECT_EQ(rules->CalcCurrentGeneratingCount(params), c.Expected) << c.CountMode;
    }
}
