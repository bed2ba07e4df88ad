// The order dialog on a database on disk whose folder cannot be written at
// OK: the save stands (the transaction waits to be written), the dialog says
// so and takes its payment as saved, so that OK again cannot record it
// twice. Reopened later, the database holds one payment and one received sum.
#include "../model/TestUserSession.h"
#include "../orders/MessageBoxRecorder.h"
#include "../engine/TlmTableFixture.h"
#include "OrderFormWindow.h"
#include "TestFolder.h"

#include "engine/storage/unTlmDataBase.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unCustomInvoiceItemsTable.h"

#include <gtest/gtest.h>

#include <QDir>

namespace
{

// A database on disk with every table referenced (loaded) while it lives.
struct OusDataBase {
    std::unique_ptr<TTlmDataBase> Db;
    QList<TTlmTable *> Used;
    explicit OusDataBase(const QString &AFolder)
    {
        Db = std::make_unique<TTlmDataBase>(AFolder, QStringLiteral("Data"), nullptr);
        Db->SetDataBaseID(QStringLiteral("ORDUNWRITTEN"));
        Db->SetBackupTransactions(false);
        Db->SetBackupDataFiles(false);
        Db->SetEnabledModules(OrderFormDataBase::DefaultModules());
        SetActiveDataBase(Db.get());
        for (int i = 0; i < Db->TableCount(); ++i) {
            Db->Tables(i)->IncRefCount();
            Used << Db->Tables(i);
        }
    }
    ~OusDataBase()
    {
        SetActiveDataBase(nullptr);
        for (TTlmTable *table : Used)
            table->DecRefCount();
        Db.reset();
    }
    // The payments of the order and its received sum.
    std::pair<int, TMoney> Paid(const TID &AOrder)
    {
        auto *cashbox = static_cast<TCashboxTable *>(CashboxTable);
        int payments = 0;
        for (const TID &id : cashbox->CollectAll()) {
            cashbox->Locate(id);
            if (cashbox->Order()->Value() == AOrder)
                ++payments;
        }
        TOrdersTable *orders = Orders();
        orders->Locate(AOrder);
        return {payments, MoneyOrZero(orders->PriceReceived())};
    }
};

} // namespace

TEST(OrderFormUnwrittenSave, AFolderThatCannotBeWrittenAtOKLeavesOnePayment)
{
    OrderFormDataBase::RegisterTables();
    TestFolder folder;
    TestUserSession session;
    MessageBoxRecorder boxes;
    TID order;
    {
        OusDataBase store(folder.path());
        TOrdersTable *orders = Orders();
        ASSERT_NE(orders, nullptr);
        store.Db->BeginTransaction(etpNormal);
        order = AddRecord(orders, [&] {
            orders->State()->SetValue(osReserved);
            orders->DateFrom()->SetValue(OrderFormToday);
            orders->DateTo()->SetValue(OrderFormToday + 2);
            orders->Key()->SetValue(orders->GenerateNextOrderKey());
            orders->PriceNumber()->SetValue(0);
        });
        store.Db->EndTransaction();

        OrderFormWindow dialog = OrderFormWindow::Edit(order);
        ASSERT_NE(dialog.Form, nullptr);
        TMoneyTransaction payment = TMoneyTransaction::Create();
        payment.CashMode = cmCash;
        payment.Money = TMoney::FromInt(500);
        dialog.Model().AddPayment(payment);

        // The folder is gone at OK (a network share dropped, a disk away).
        const QString data = folder.path() + QStringLiteral("/Data");
        const QString away = folder.path() + QStringLiteral("/Data.away");
        ASSERT_TRUE(QDir().rename(data, away));
        boxes.Texts.clear();
        bool failed = false;
        try {
            dialog.Save();
        } catch (...) {
            failed = true;
        }
        ASSERT_TRUE(QDir().rename(away, data));
        EXPECT_FALSE(failed) << "the save stands: the tables hold it and its file waits";
        ASSERT_EQ(boxes.Texts.size(), 1);
        EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral("не удалось записать")))
            << boxes.Texts[0].toStdString();
        EXPECT_TRUE(dialog.Model().MoneyTransactions.isEmpty());
        EXPECT_EQ(store.Paid(order), std::make_pair(1, TMoney::FromInt(500)));
        // The user presses OK once more, now that the folder is back.
        if (dialog.Form)
            dialog.Save();
        EXPECT_EQ(store.Paid(order), std::make_pair(1, TMoney::FromInt(500)));
    }
    // Reopened from its files.
    OusDataBase reopened(folder.path());
    EXPECT_EQ(reopened.Paid(order), std::make_pair(1, TMoney::FromInt(500)));
}
