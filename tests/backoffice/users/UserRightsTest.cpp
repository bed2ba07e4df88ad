// The rights of the user dialog without a window: the stored texts, the
// spread of a choice through the tree, the clipboard form, the default login.
#include "backoffice/users/unUserRights.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuExceptions.h"
#include "model/rights/unAccessItems.h"

#include <gtest/gtest.h>

namespace
{

// Root
//   Orders            (read/write, restrictable)
//     Orders.Delete   (write feature)
//     Orders.Report   (read feature)
//   Gen
//     Users           (stands on its own)
//   QRCodeScanner     (read feature)
struct RightsTree {
    TAccessItems Items;
    TAccessItem *Orders, *Delete, *Report, *Gen, *Users, *Scanner;

    RightsTree()
    {
        // The two restriction options are what make the state menu offer restrictions for Orders;
        // Scanner has none of them and its menu hides that part.
        Orders = Items.Add(QStringLiteral("Orders"), QStringLiteral("Заказы"), 5,
                           aioCanRestrictByRecordOwner | aioCanRestrictByMark);
        Delete = Items.AddWriteFeature(QStringLiteral("Orders.Delete"), QStringLiteral("Удаление"), 7);
        Delete->SetOwner(Orders);
        Report = Items.AddReadFeature(QStringLiteral("Orders.Report"), QStringLiteral("Отчет"), 8);
        Report->SetOwner(Orders);
        Gen = Items.Add(QStringLiteral("Gen"), QStringLiteral("Настройки"), 9);
        // This option cuts the tie to Gen in both directions: a grant on Users does not climb to
        // Gen, and a denial of Gen does not reach Users.
        Users = Items.Add(QStringLiteral("Users"), QStringLiteral("Пользователи"), 3,
                          aioNoDependentByOwner);
        Users->SetOwner(Gen);
        Scanner = Items.AddReadFeature(QStringLiteral("QRCodeScanner"), QStringLiteral("Сканер QR-кода"), 98);
    }
};

// Counts direct children only, by walking the sibling chain, so 0 means that the restrictions knot
// holds no entry at all.
int UrtChildCount(const TKnot &AKnot)
{
    int count = 0;
    for (TKnot *k = AKnot.FirstKnot(); k; k = k->NextSiblingKnot())
        ++count;
    return count;
}

} // namespace

TEST(UserRights, TheLinesFollowTheTreeDepthFirst)
{
    RightsTree tree;
    TUserRights rights(tree.Items);
    // An assertion rather than an expectation, since indexes 1 and 4 are read straight after it.
    ASSERT_EQ(rights.Lines().size(), 6);
    EXPECT_EQ(rights.Lines()[1], tree.Delete);
    EXPECT_EQ(rights.Lines()[4], tree.Users);
    // Depth starts at 1 for a top item, so a sub-item such as Users has 2.
    EXPECT_EQ(TUserRights::Depth(tree.Orders), 1);
    EXPECT_EQ(TUserRights::Depth(tree.Users), 2);
}

TEST(UserRights, FullRightsStoreTheAdminItemInBothListsAndNoRestrictions)
{
    RightsTree tree;
    TUserRights rights(tree.Items);
    rights.SetMode(urmFull);
    // Set after the mode on purpose: a grant and a restriction lie in the tree, and full rights
    // must still store neither of them.
    tree.Orders->Read = true;
    tree.Orders->ReadAddits.OwnerOnly = true;
    const TUserRightsTexts texts = rights.ToTexts();
    EXPECT_EQ(texts.ReadItems, QStringLiteral("Root.Admin"));
    EXPECT_EQ(texts.WriteItems, QStringLiteral("Root.Admin"));
    TKnot addits;
    // The text is parsed back into a knot, so the check rests on its structure and not on its
    // exact spelling.
    addits.SetTextBuf(texts.Addits);
    EXPECT_EQ(addits.Name(), QStringLiteral("Addits"));
    EXPECT_EQ(UrtChildCount(addits), 0);

    // Opened again and switched to limited rights: nothing granted.
    RightsTree other;
    // A second tree keeps the grant left on the first one out of the check.
    TUserRights reopened(other.Items);
    reopened.FromTexts(texts);
    EXPECT_EQ(reopened.Mode(), urmFull);
    // Leaving full mode must not turn the admin entry into grants on single items, so the loop
    // expects both flags off on each line.
    reopened.SetMode(urmLimited);
    for (const TAccessItem *item : reopened.Lines())
        EXPECT_TRUE(!item->Read && !item->Write) << item->ItemName.toStdString();
}

TEST(UserRights, AViewOnASubItemGrantsItsOwnersUnlessAnItemStandsAlone)
{
    RightsTree tree;
    // Report is a read feature, so access to it means Read, and its owner gains just that much:
    // Orders becomes readable but not writable.
    TUserRights::SetState(tree.Report, urcAccess);
    EXPECT_TRUE(tree.Report->Read);
    EXPECT_TRUE(tree.Orders->Read);
    EXPECT_FALSE(tree.Orders->Write);

    TUserRights::SetState(tree.Users, urcWrite);
    EXPECT_TRUE(tree.Users->Read && tree.Users->Write);
    EXPECT_FALSE(tree.Gen->Read || tree.Gen->Write);
}

TEST(UserRights, DenyingAnOwnerDeniesItsDependentSubsAndAWriteOnlySubLosesItsView)
{
    RightsTree tree;
    // Orders gets write first, so that both subs start from an owner that permits them; the steps
    // below then narrow it from write to view to nothing.
    TUserRights::SetState(tree.Orders, urcWrite);
    TUserRights::SetState(tree.Delete, urcAccess);
    TUserRights::SetState(tree.Report, urcAccess);
    // A write feature granted through SetState holds both flags. Without this starting point the
    // two checks after the narrowing would prove nothing.
    ASSERT_TRUE(tree.Delete->Read && tree.Delete->Write);

    // View only on the owner: the write-only sub loses its write and so its view.
    TUserRights::SetState(tree.Orders, urcRead);
    EXPECT_FALSE(tree.Delete->Write);
    EXPECT_FALSE(tree.Delete->Read);
    // Report needs only the view that Orders still has, so it outlives the step that took Delete
    // away.
    EXPECT_TRUE(tree.Report->Read);

    TUserRights::SetState(tree.Orders, urcNone);
    EXPECT_FALSE(tree.Report->Read);
    // The settings item does not take the users item with it.
    TUserRights::SetState(tree.Users, urcWrite);
    TUserRights::SetState(tree.Gen, urcNone);
    EXPECT_TRUE(tree.Users->Write);
}

TEST(UserRights, AGrantedWriteFeatureGoesToBothListsAndIsReadBackFromTheWriteList)
{
    RightsTree tree;
    TUserRights rights(tree.Items);
    rights.SetMode(urmLimited);
    // Only Delete is set here. Its write climbs to Orders, which is why both lists name the two
    // items, owner first, parted by a line break.
    TUserRights::SetState(tree.Delete, urcAccess);
    const TUserRightsTexts texts = rights.ToTexts();
    EXPECT_EQ(texts.ReadItems, QStringLiteral("Orders\r\nOrders.Delete"));
    EXPECT_EQ(texts.WriteItems, QStringLiteral("Orders\r\nOrders.Delete"));

    RightsTree other;
    TUserRights back(other.Items);
    // Texts put together by hand, with Delete in the write list alone. Loading sets just the flags
    // the lists name and spreads nothing: Delete stays without Read, and Orders does not gain
    // Write from its sub.
    back.FromTexts({QStringLiteral("Orders"), QStringLiteral("Orders.Delete"), QString()});
    EXPECT_EQ(back.Mode(), urmLimited);
    EXPECT_TRUE(other.Delete->Write);
    EXPECT_FALSE(other.Delete->Read);
    EXPECT_TRUE(other.Orders->Read);
    EXPECT_FALSE(other.Orders->Write);
    // The line of a write feature is shown as granted by its Write flag, even though Read is off.
    EXPECT_EQ(UserRightsLineLook(*other.Delete).Text, QStringLiteral("Доступно"));
}

TEST(UserRights, OnlyNoneAndTheWholeCommandsClearRestrictions)
{
    RightsTree tree;
    TUserRights rights(tree.Items);
    TUserRights::SetState(tree.Orders, urcWrite);
    tree.Orders->WriteAddits.OwnerOnly = true;
    // Narrowing to view takes the write right but leaves its restriction in place; the step to
    // none is what empties it.
    TUserRights::SetState(tree.Orders, urcRead);
    EXPECT_TRUE(tree.Orders->WriteAddits.OwnerOnly);
    TUserRights::SetState(tree.Orders, urcNone);
    EXPECT_FALSE(tree.Orders->WriteAddits.OwnerOnly);

    tree.Orders->ReadAddits.OwnerOnly = true;
    rights.AllowAll();
    EXPECT_TRUE(tree.Orders->ReadAddits.IsEmpty());
    // AllowAll gives a feature only its own flag: Scanner gets Read alone and Delete gets Write
    // alone, unlike SetState, which gives Delete both.
    EXPECT_TRUE(tree.Scanner->Read && !tree.Scanner->Write);
    EXPECT_TRUE(tree.Delete->Write && !tree.Delete->Read);
    // Set anew because AllowAll has just emptied it; otherwise the check after DenyAll would pass
    // by itself.
    tree.Orders->ReadAddits.OwnerOnly = true;
    rights.DenyAll();
    EXPECT_TRUE(tree.Orders->ReadAddits.IsEmpty());
    EXPECT_FALSE(tree.Orders->Read);
}

TEST(UserRights, DaysAroundThePeriodAloneAreNoRestriction)
{
    RightsTree tree;
    TUserRights rights(tree.Items);
    rights.SetMode(urmLimited);
    // The view is granted first, so the missing restriction cannot be put down to an item without
    // rights.
    TUserRights::SetState(tree.Orders, urcRead);
    // The 3 and 2 days only widen a period, and none is set here. They must therefore neither be
    // stored nor mark the line as restricted.
    tree.Orders->ReadAddits.ExecutionDaysBefore = 3;
    tree.Orders->ReadAddits.ExecutionDaysAfter = 2;
    TKnot addits;
    addits.SetTextBuf(rights.ToTexts().Addits);
    EXPECT_EQ(UrtChildCount(addits), 0);
    EXPECT_FALSE(UserRightsLineLook(*tree.Orders).Restricted);
}

TEST(UserRights, CopyAndPasteKeepTheRightsAndTheirRestrictions)
{
    RightsTree tree;
    TUserRights rights(tree.Items);
    rights.SetMode(urmLimited);
    TUserRights::SetState(tree.Orders, urcWrite);
    TUserRights::SetState(tree.Scanner, urcAccess);
    // The four fields cover a flag, a number, a single text and a list, on both the read and the
    // write side.
    tree.Orders->ReadAddits.OwnerOnly = true;
    tree.Orders->ReadAddits.CreateDateOnly = 1;
    tree.Orders->WriteAddits.MarkOnly = QStringLiteral("M1");
    tree.Orders->WriteAddits.OrMarks = {QStringLiteral("M2"), QStringLiteral("M3")};
    const TUserRightsTexts texts = rights.ToTexts();
    const QString clip = UserRightsToClipboardText(texts);

    RightsTree other;
    TUserRights pasted(other.Items);
    pasted.FromTexts(UserRightsFromClipboardText(clip));
    EXPECT_EQ(pasted.Mode(), urmLimited);
    const TUserRightsTexts again = pasted.ToTexts();
    // Equal texts alone would not reveal a field that ToTexts drops on both sides, so the
    // restrictions are also checked one by one in the second tree.
    EXPECT_EQ(again.ReadItems, texts.ReadItems);
    EXPECT_EQ(again.WriteItems, texts.WriteItems);
    EXPECT_EQ(again.Addits, texts.Addits);
    EXPECT_TRUE(other.Orders->ReadAddits.OwnerOnly);
    EXPECT_EQ(other.Orders->ReadAddits.CreateDateOnly, 1);
    EXPECT_EQ(other.Orders->WriteAddits.MarkOnly, QStringLiteral("M1"));
    EXPECT_EQ(other.Orders->WriteAddits.OrMarks, (TIDs{QStringLiteral("M2"), QStringLiteral("M3")}));
    EXPECT_TRUE(other.Scanner->Read);
}

TEST(UserRights, AForeignClipboardTextIsRefused)
{
    for (const QString &text : {QStringLiteral("просто текст"), QStringLiteral("Prices\r\n"), QString()}) {
        // Caught by hand because the message matters as well as the type; the line after the call
        // is reached only when nothing was thrown, and names the text let through.
        try {
            UserRightsFromClipboardText(text);
            ADD_FAILURE() << text.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Буфер обмена не содержит данных в требуемом формате"));
        }
    }
}

TEST(UserRights, TheStateMenuFollowsTheItemsModeAndOptions)
{
    RightsTree tree;
    TUserRights::SetState(tree.Orders, urcRead);
    // With view only, write is still offered as a state, but the write restrictions stay disabled
    // until write is granted.
    const TUserRightsMenu orders = UserRightsMenu(*tree.Orders);
    EXPECT_TRUE(orders.ReadVisible && orders.WriteVisible && !orders.AccessVisible);
    EXPECT_TRUE(orders.AdditsVisible && orders.ReadAdditsEnabled && !orders.WriteAdditsEnabled);
    // A feature has one yes-or-no choice, so access takes the place of the read and write entries.
    const TUserRightsMenu scanner = UserRightsMenu(*tree.Scanner);
    EXPECT_TRUE(!scanner.ReadVisible && !scanner.WriteVisible && scanner.AccessVisible);
    EXPECT_FALSE(scanner.AdditsVisible);
}

TEST(UserRights, TheDefaultLoginIsTheFirstName)
{
    // The second word of the name becomes the login. A single word is used as it is, and extra
    // blanks before, between or after words do not count as words.
    const struct {
        const char16_t *Name;
        const char16_t *Login;
    } cases[] = {{u"Иванов Петр Сергеевич", u"Петр"}, {u"Иванов", u"Иванов"},
                 {u"  Смирнова   Анна ", u"Анна"}, {u"", u""}};
    for (const auto &c : cases)
        EXPECT_EQ(DefaultUserLogin(QString::fromUtf16(c.Name)), QString::fromUtf16(c.Login));
}
