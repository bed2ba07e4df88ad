// The database settings' rules without a window: how the general values the
// dialog edits show and store, the per-computer switches, masked passwords,
// the module list, the plan limit, and the file cells dialog.
#include "base/process/cuExceptions.h"
#include "base/process/cuPasswords.h"
#include "controls/widgets/baComEdit.h"
#include "forms/setup/unFileCellsMetaForm.h"
#include "forms/setup/unGenFormRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

// Checks how stored setting strings turn into what the dialog shows and back again, and how the
// file cells dialog does the same for its cells. Most tests call a conversion with literal texts
// and compare its result, so they need no window. The last two use widgets: one reads and changes
// the edits of a form and collects its cells, the other runs the dialog modally and cancels it.
// Empty and unreadable texts appear throughout, because settings may be absent and users may type
// anything.
TEST(GenFormRules, KeepCalcItemsAndThePriceOfNewOrders)
{
    // "43" absent: the box is checked and stores "0".
    EXPECT_TRUE(GenKeepCalcItemsChecked(QString()));
    // The stored flag is the inverse of the check box, so an absent value comes back as an
    // explicit "0" and not as an empty string.
    EXPECT_EQ(GenKeepCalcItemsStored(GenKeepCalcItemsChecked(QString())), QStringLiteral("0"));
    EXPECT_FALSE(GenKeepCalcItemsChecked(QStringLiteral("1")));
    EXPECT_EQ(GenKeepCalcItemsStored(false), QStringLiteral("1"));
    EXPECT_EQ(GenPriceNumberShown(QString()), 0);
    // Unreadable text counts as 0, the same as an absent value, while a negative number is kept.
    EXPECT_EQ(GenPriceNumberShown(QStringLiteral("x")), 0);
    EXPECT_EQ(GenPriceNumberShown(QStringLiteral("-1")), -1);
    // Zero is stored as an empty string, so an absent value that was shown as 0 stays absent after
    // saving.
    EXPECT_EQ(GenPriceNumberStored(0), QString());
    EXPECT_EQ(GenPriceNumberStored(3), QStringLiteral("3"));
    // The key is 81 plus the price number: 0 gives "81" and 4 gives "85".
    EXPECT_EQ(GenPriceNameKey(0), QStringLiteral("81"));
    EXPECT_EQ(GenPriceNameKey(4), QStringLiteral("85"));
}

TEST(GenFormRules, DiscountThresholdsInDaysOrHours)
{
    // Thresholds are stored in hours. 48 divides by 24 and shows as 2 days; 36 does not and stays
    // in hours. Unreadable text is shown unchanged as hours, and an empty value selects days.
    const struct {
        const char *Stored;
        const char *Text;
        bool Days;
    } shown[] = {{"", "", true}, {"48", "2", true}, {"36", "36", false}, {"abc", "abc", false}};
    for (const auto &c : shown) {
        const TGenDiscountRule rule = GenDiscountRuleShown(QString::fromUtf8(c.Stored));
        EXPECT_EQ(rule.Text, QString::fromUtf8(c.Text)) << c.Stored;
        EXPECT_EQ(rule.Days, c.Days) << c.Stored;
    }
    // Days are turned back into hours: 3 * 24 = 72.
    EXPECT_EQ(GenDiscountRuleStored(QStringLiteral("3"), true), QStringLiteral("72"));
    EXPECT_EQ(GenDiscountRuleStored(QStringLiteral("36"), false), QStringLiteral("36"));
    // The group separator is dropped before storing, so a number shown with grouping can be read
    // back.
    EXPECT_EQ(GenDiscountRuleStored(QStringLiteral("1 000"), false), QStringLiteral("1000"));
    EXPECT_EQ(GenDiscountRuleStored(QString(), true), QString());
    // Text that is no number is stored as empty, unlike on showing, where it is kept.
    EXPECT_EQ(GenDiscountRuleStored(QStringLiteral("много"), true), QString());
    EXPECT_EQ(GenIntegerOrEmpty(QStringLiteral("15")), QStringLiteral("15"));
    EXPECT_EQ(GenIntegerOrEmpty(QStringLiteral("пять")), QString());
}

TEST(GenFormRules, TimesWatchDaysAndTheirChecks)
{
    EXPECT_EQ(GenTimeStored(QStringLiteral("14:30")), QStringLiteral("14:30"));
    // The blank in front is trimmed, but the hour gets no leading zero.
    EXPECT_EQ(GenTimeStored(QStringLiteral(" 9:05")), QStringLiteral("9:05"));
    EXPECT_EQ(GenTimeStored(QStringLiteral("25:00")), QString());
    // An edit holding only the colon and blanks counts as no time at all.
    EXPECT_EQ(GenTimeStored(QStringLiteral("  :  ")), QString());
    // An empty watch period shows "7" (and saving then stores "7").
    EXPECT_EQ(GenWatchDaysShown(QString()), QStringLiteral("7"));
    EXPECT_EQ(GenWatchDaysShown(QStringLiteral("30")), QStringLiteral("30"));
    EXPECT_NO_THROW(GenCheckWatchDays(QString()));
    // The check accepts an empty text and a grouped number, and throws for words.
    EXPECT_NO_THROW(GenCheckWatchDays(QStringLiteral("1 000")));
    try {
        GenCheckWatchDays(QStringLiteral("неделя"));
        // Without this line a call that throws nothing would pass the test unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(),
                  QStringLiteral("Не удается преобразовать текст \"неделя\" в целое число"));
    }
}

TEST(GenFormRules, OneComputersSwitchLeavesTheOthers)
{
    const QString list = QStringLiteral("A1F,B02,C3D");
    EXPECT_TRUE(GenMachineListContains(list, QStringLiteral("B02")));
    EXPECT_EQ(GenMachineListChanged(list, QStringLiteral("B02"), false),
              QStringLiteral("A1F,C3D"));
    // Switching on a computer already in the list adds no duplicate and keeps the order.
    EXPECT_EQ(GenMachineListChanged(list, QStringLiteral("B02"), true), list);
    EXPECT_EQ(GenMachineListChanged(QString(), QStringLiteral("B02"), true), QStringLiteral("B02"));
    // Removing the only entry leaves an empty string with no stray comma.
    EXPECT_EQ(GenMachineListChanged(QStringLiteral("B02"), QStringLiteral("B02"), false), QString());
}

TEST(GenFormRules, PasswordsShowMasked)
{
    EXPECT_EQ(GenPasswordMask(QString()), QString());
    EXPECT_EQ(GenPasswordMask(QStringLiteral("secret")), QStringLiteral("******"));
    // An encoded password is decoded before it is counted: the mask has three stars for "abc",
    // whatever the length of the encoded text.
    EXPECT_EQ(GenPasswordMask(EncodePassword(QStringLiteral("abc"))), QStringLiteral("***"));
}

TEST(GenFormRules, AnUnchangedModuleListIsNoChange)
{
    // The order of the modules does not matter: 40, 16 equals the stored "16,40".
    EXPECT_FALSE(GenModulesChanged(QStringLiteral("16,40"), {40, 16}));
    EXPECT_TRUE(GenModulesChanged(QStringLiteral("16,40"), {16}));
    EXPECT_EQ(GenModulesStored({16, 40}), QStringLiteral("16,40"));
    // The recommended set chosen again is no change either.
    EXPECT_FALSE(GenModulesChanged(QStringLiteral("Recommended"),
                                   GenModulesShown(QStringLiteral("Recommended"))));
}

TEST(GenFormRules, ThePlanMeasuresAgainstTheNextLimit)
{
    // The result is the first limit above the position: 15 is past 10, so 20 is next. Past the
    // last limit that limit stays, and a limit of zero counts as not set: 25 with limits 10, 20, 0
    // gives 20.
    const struct {
        double Position, L1, L2, L3, Next;
    } cases[] = {{5, 10, 20, 30, 10},  {15, 10, 20, 30, 20}, {25, 10, 20, 30, 30},
                 {35, 10, 20, 30, 30}, {25, 10, 20, 0, 20},  {0, 0, 0, 0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(NextPlanLimit(c.Position, c.L1, c.L2, c.L3), c.Next) << c.Position;
}

TEST(FileCellsMetaForm, CellsShowTheirNamesAndCountsAndStoreWhatTheyShow)
{
    TTlmFileCellsMeta meta;
    meta.Items[0] = {true, QStringLiteral("Паспорт"), 2};
    meta.Items[1] = {true, QString(), 1500};
    TFileCellsMetaForm form(QStringLiteral("Рекомендуемые файлы в заказах"), meta);
    EXPECT_EQ(form.Caption(0)->Value(), QStringLiteral("Паспорт"));
    // A cell without a caption shows a default one numbered from 1, so index 6 becomes 7.
    EXPECT_EQ(form.Caption(6)->Value(), QStringLiteral("Файл 7"));
    EXPECT_EQ(form.MaxCount(1)->Value(), QStringLiteral("1 500"));
    // A cell left at its defaults shows an empty count, not a zero.
    EXPECT_EQ(form.MaxCount(2)->Value(), QString());
    // The edits of a switched-off cell are disabled.
    EXPECT_FALSE(form.Caption(6)->Enabled());
    // Ticking the box must enable the edits at once, without the form being rebuilt.
    form.Enabled(6)->SetChecked(true);
    EXPECT_TRUE(form.Caption(6)->Enabled());
    form.MaxCount(6)->SetValue(QStringLiteral("1 500"));
    form.MaxCount(0)->SetValue(QStringLiteral("много"));

    // The cells are read back from the edits, so the default caption is stored as if it had been
    // typed.
    const TTlmFileCellsMeta stored = form.Meta();
    EXPECT_TRUE(stored.Items[6].Enabled);
    EXPECT_EQ(stored.Items[6].Caption, QStringLiteral("Файл 7"));
    EXPECT_EQ(stored.Items[6].MaxCount, 1500);
    // Unreadable text gives 0; the former count of 2 is not kept.
    EXPECT_EQ(stored.Items[0].MaxCount, 0);
    EXPECT_EQ(stored.Items[1].MaxCount, 1500);
}

TEST(FileCellsMetaForm, CancelLeavesTheCellsAsTheyWere)
{
    TTlmFileCellsMeta meta;
    meta.Items[3] = {true, QStringLiteral("Договор"), 1};
    const QString before = meta.GetAsText();
    bool changed = false;
    // The call below blocks in the dialog's own event loop, so the timer has to be set first. It
    // fires inside that loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Every box is flipped so that there is a change to lose; without one, the comparison at
        // the end would prove nothing.
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
            box->setChecked(!box->isChecked());
            changed = true;
        }
        // Rejecting ends the modal loop, and the blocked call returns false.
        dialog->reject();
    });
    EXPECT_FALSE(FileCellsMetaFormExecute(QStringLiteral("Файлы"), meta));
    EXPECT_TRUE(changed);
    EXPECT_EQ(meta.GetAsText(), before);
}
