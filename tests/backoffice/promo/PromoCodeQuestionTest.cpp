// The order dialog's promo-code question: the command shows, a refused code
// shows its reason and the question comes again until a usable code.
#include "../../forms/OrderFormWindow.h"
#include "../../orders/MessageBoxRecorder.h"
#include "backoffice/promo/unPromoCodesView.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "engine/tables/unTlmTableLocks.h"
#include "orders/pricing/unOrderCalcTable.h"
#include "model/money/unPromoCodesTables.h"
#include "shell/unInputQueries.h"

#include <gtest/gtest.h>

// Runs the promo-code command of an order dialog with scripted answers in place of the input box
// and a recorder in place of message boxes. The order is for today, so the code that ended
// yesterday is refused and the one valid around today is accepted. The answers also differ from
// the stored names, "summer" in case and "WINTER " by a trailing space, so the lookup has to allow
// for both. Each question records the text it opens with, which shows that the refused code is
// offered again for correction. At the end the accepted code must be found in the order's
// calculation table. The order form hook is global, so its former value is saved before the
// section's question is installed and put back afterwards.
TEST(PromoCodeQuestion, TheOrderDialogShowsARefusalAndAsksAgain)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    auto addCode = [&](const QString &AName, TDateTime AFrom, TDateTime ATo) {
        return db.AddIn(PromoCodesTable, [&] {
            PromoCodesTable->NameField()->SetValue(AName);
            PromoCodesTable->ActualFrom()->SetValue(AFrom);
            PromoCodesTable->ActualTo()->SetValue(ATo);
        });
    };
    addCode(QStringLiteral("SUMMER"), OrderFormToday - 60, OrderFormToday - 1);
    const TID winter = addCode(QStringLiteral("WINTER"), OrderFormToday - 1, OrderFormToday + 60);
    const auto saved = OrderFormHooks().SelectPromoCode;
    InstallSelectPromoCode();
    OrderFormWindow host = OrderFormWindow::New(okItems, room, {OrderFormToday + 0.5, OrderFormToday + 1.5});
    QStringList captions;
    for (const TCommand &c : host->CalcGrid()->Core().Commands())
        captions << c.Caption;
    EXPECT_TRUE(captions.contains(QStringLiteral("Применить промокод...")));

    MessageBoxRecorder boxes;
    QStringList typed{QStringLiteral("summer"), QStringLiteral("WINTER ")};
    QStringList offered;
    SetInputQueryDialog([&](const QString &, const QString &, QString &AText) {
        offered << AText;
        if (typed.isEmpty())
            return false;
        AText = typed.takeFirst();
        return true;
    });
    host->AddPromoCodeClicked();
    SetInputQueryDialog({});
    OrderFormHooks().SelectPromoCode = saved;

    ASSERT_EQ(boxes.Texts.size(), 1) << boxes.Texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.Texts.first().startsWith(
        QStringLiteral("Невозможно использовать промокод summer. Срок действия этого промокода с")));
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[1], QStringLiteral("summer"));
    TOrderCalcFormTable *calc = host.Model().Calc();
    TTableReadLock lock(calc);
    EXPECT_TRUE(calc->Locate1(calc->PromoCodeID(), TVariant(winter)));
}
