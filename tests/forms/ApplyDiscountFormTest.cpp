// The discount question: its starting texts, its reading and its answers.
#include "base/values/cuMoneyText.h"
#include "forms/prices/unApplyDiscountForm.h"

#include <gtest/gtest.h>

// A zero stands for "nothing entered yet", so both text functions give an empty string instead of
// "0", and the dialog opens with blank fields.
TEST(ApplyDiscountForm, AZeroAmountOrPercentShowsAnEmptyField)
{
    EXPECT_EQ(ApplyDiscountSummText(TMoney()), QString());
    // Thousands are grouped with a no-break space (U+00A0); an ordinary space in the expected text
    // would not match.
    EXPECT_EQ(ApplyDiscountSummText(TMoney::FromInt(1500)), QStringLiteral("1\u00A0500"));
    EXPECT_EQ(ApplyDiscountPercentText(0), QString());
    EXPECT_EQ(ApplyDiscountPercentText(15), QStringLiteral("15"));

    // Opens in fixed mode with zero values, so the amount can be typed while the percent and the
    // mode are closed; choosing the percent button below must flip that at once.
    TApplyDiscountForm form({true, TMoney(), 0, 0, 0});
    EXPECT_TRUE(form.FixedButton()->Checked());
    EXPECT_EQ(form.SummEdit()->Value(), QString());
    EXPECT_TRUE(form.SummEdit()->Enabled());
    EXPECT_FALSE(form.PercentEdit()->Enabled());
    EXPECT_FALSE(form.ModeGroup()->Enabled());
    form.PercentButton()->SetChecked(true);
    EXPECT_FALSE(form.SummEdit()->Enabled());
    EXPECT_TRUE(form.PercentEdit()->Enabled());
    EXPECT_TRUE(form.ScopeGroup()->Enabled());
}

TEST(ApplyDiscountForm, AnEmptyPercentIsNotAnInteger)
{
    // Percent 7 and Mode 1 differ from the empty text and the 0 passed below, so a read that
    // stored part of its answer before raising would show in the last two checks.
    TApplyDiscountValues values{false, TMoney(), 7, 1, 1};
    try {
        ApplyDiscountRead(false, QString(), QString(), 0, 0, values);
        FAIL() << "an empty percent accepted";
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"\"")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("целое")) ||
                    e.Message().contains(QStringLiteral("integer")));
    }
    EXPECT_EQ(values.Percent, 7);
    EXPECT_EQ(values.Mode, 1);
}

TEST(ApplyDiscountForm, ModeAndScopeComeBackOnlyForAPercent)
{
    TApplyDiscountValues values{true, TMoney(), 0, 1, 1};
    // The passed percent 30, mode 0 and scope 0 differ from the held 0, 1 and 1, so the checks
    // prove that a fixed read leaves those three as they were.
    ApplyDiscountRead(true, QStringLiteral("250,50"), QStringLiteral("30"), 0, 0, values);
    EXPECT_TRUE(values.Fixed);
    EXPECT_EQ(values.Summ, TMoney::FromDouble(250.5));
    EXPECT_EQ(values.Mode, 1);
    EXPECT_EQ(values.Scope, 1);
    EXPECT_EQ(values.Percent, 0);

    // With a percent the empty amount text raises nothing, and the scope passed now replaces the
    // held one: 1 becomes 0.
    ApplyDiscountRead(false, QString(), QStringLiteral("30"), 1, 0, values);
    EXPECT_FALSE(values.Fixed);
    EXPECT_EQ(values.Percent, 30);
    EXPECT_EQ(values.Mode, 1);
    EXPECT_EQ(values.Scope, 0);

    // Through the dialog: OK with a fixed amount keeps the caller's mode and scope.
    TApplyDiscountForm form({true, TMoney::FromInt(100), 0, 1, 1});
    EXPECT_EQ(form.SummEdit()->Value(), QStringLiteral("100"));
    form.SummEdit()->SetValue(QStringLiteral("120"));
    form.OKClick();
    EXPECT_EQ(form.Values().Summ, TMoney::FromInt(120));
    EXPECT_EQ(form.Values().Mode, 1);
}
