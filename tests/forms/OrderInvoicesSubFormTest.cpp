// The invoices tab of an order: which invoices show, a new invoice's
// defaults, the commands by the modules and hooks.
#include "../common/ValueScope.h"
#include "../orders/OrderFormDialog.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "controls/widgets/baPlatform.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridModel.h"

#include "forms/grid/unGridSubForm.h"
#include "forms/orders/unOrderInvoicesSubForm.h"

#include <gtest/gtest.h>

namespace
{

// Installs hooks that record what the tab hands them, and puts back those
// it found at the end.
struct OisHooks {
    // As a member initializer this runs before the constructor's body, so it holds the hooks found
    // there and not the recording ones set below.
    ValueScope<TOrderInvoiceHooks> Kept{OrderInvoiceHooks()};
    TMoney PrePrice;
    QString Item;
    bool PrePriceInvoice = false;
    TIDs Orders;
    TIDs OfferedClients;
    // The lambdas capture this object's address, so it must stay in place for as long as the hooks
    // can be called.
    OisHooks()
    {
        TOrderInvoiceHooks &hooks = OrderInvoiceHooks();
        // Answers at once with the first offered client. For an empty list value(0) gives a
        // default TID instead of failing.
        hooks.SelectPayer = [this](const TIDs &, const TIDs &AClients, TID &, TID &AClient) {
            OfferedClients = AClients;
            AClient = AClients.value(0);
            return true;
        };
        // Only records its arguments and reports success, so no invoice is made. Each call
        // overwrites the values of the one before.
        hooks.AddInvoice = [this](TAddFormParams &, TTlmCustomRefField *, const TIDs &AOrders,
                                  TMoney APrePrice, const QString &AItem, bool APrePriceInvoice) {
            Orders = AOrders;
            PrePrice = APrePrice;
            Item = AItem;
            PrePriceInvoice = APrePriceInvoice;
            return true;
        };
        // Empty bodies are enough here: the tests that use them look at whether the commands
        // exist, not at a file.
        hooks.PrintFile = [](TTlmTable *) {};
        hooks.EmailFile = [](TTlmTable *) {};
    }
};

// Adds 4096 to the default modules. With the same hooks, this is what separates the database where
// EmailCommand is found from the one where it is -1.
TIntegerDynArray OisModulesWithEmail()
{
    TIntegerDynArray modules = OrderFormDataBase::DefaultModules();
    modules << 4096;
    return modules;
}

} // namespace

// The tab is given two orders, and of three invoices it must find the two that name at least one
// of them. The third names only an order outside the tab.
TEST(OrderInvoicesSubForm, InvoicesOfTheWholeChainShow)
{
    OrderFormDataBase db;
    auto *invoices = static_cast<TBookingInvoicesTable *>(InvoicesTable);
    const TID room = db.AddRoom(QStringLiteral("101"));
    const TID order = db.AddOrder({{room}});
    const TID bound = db.AddOrder({{room}, OrderFormToday + 1, OrderFormToday + 2});
    const TID other = db.AddOrder({{room}, OrderFormToday + 5, OrderFormToday + 6});
    // An order outside the tab comes first in the list, so one match at any position has to be
    // enough.
    const TID mine = db.AddIn(invoices, [&] { invoices->OrderIDs()->SetValue({other, order}); });
    const TID ofBound = db.AddIn(invoices, [&] { invoices->OrderIDs()->SetValue({bound}); });
    db.AddIn(invoices, [&] { invoices->OrderIDs()->SetValue({other}); });
    TOrderInvoicesSubForm tab;
    tab.Initialize(invoices->OrderIDs());
    tab.SetOrders({bound, order});
    TIDs found = tab.GetOrdersInvoices();
    // Both lists are sorted because the order of the found invoices is not part of the check.
    std::sort(found.begin(), found.end());
    TIDs expected{mine, ofBound};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// Follows the defaults along their whole path: the model works them out, OnAdding passes them to
// the tab, and the tab hands them to the AddInvoice hook, where they are recorded.
TEST(OrderInvoicesSubForm, APrepaymentInvoiceStartsWithTheTypedAmountKeyAndPeriod)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    const TID guest = db.AddClient(QStringLiteral("Иван"));
    OrderFormDialog d(db);
    d.OpenNew({room}, OrderFormToday, OrderFormToday + 2);
    d.AddClient(guest);
    // The amount is typed with a space between the thousands and must reach the hook as the number
    // 3000.
    d.M.PrePriceText = QStringLiteral("3 000");
    OisHooks hooks;
    auto *invoices = static_cast<TBookingInvoicesTable *>(InvoicesTable);
    TOrderInvoicesSubForm tab;
    tab.Initialize(invoices->OrderIDs());
    // The dialog has not been saved, so this is the ID the model carries before saving.
    tab.SetOrders({d.M.OrderID});
    // The handler answers through its reference parameters. It passes AIsPrePrice on to the model,
    // which is why the two AddInvoice calls below get different defaults.
    tab.OnAdding = [&](QObject *, bool AIsPrePrice, TID &AAgreement, TIDs &APartners,
                       TIDs &AClients, QString &AItem, TMoney &APrePrice) {
        const TOrderFormModel::TInvoiceDefaults defaults = d.M.InvoiceDefaults(AIsPrePrice, false);
        AAgreement = defaults.Agreement;
        APartners = defaults.Partners;
        AClients = defaults.Clients;
        AItem = defaults.PrePriceItem;
        APrePrice = defaults.PrePrice;
    };
    EXPECT_GE(tab.PrePriceCommand(), 0);
    ASSERT_TRUE(tab.AddInvoice(true));
    EXPECT_TRUE(hooks.PrePriceInvoice);
    EXPECT_EQ(hooks.PrePrice, TMoney::FromInt(3000));
    // The key is taken from the model, while the dates are fixed: a period from OrderFormToday to
    // two days later reads as 01.01.2024 to 03.01.2024.
    EXPECT_EQ(hooks.Item, QStringLiteral("Предоплата за заказ ") + d.M.Key +
                              QStringLiteral(" с 01.01.2024 12:00 по 03.01.2024 12:00"));
    EXPECT_EQ(hooks.OfferedClients, TIDs{guest});
    EXPECT_EQ(hooks.Orders, TIDs{d.M.OrderID});
    // An ordinary invoice starts with neither.
    ASSERT_TRUE(tab.AddInvoice(false));
    // The second call has overwritten the recorded values, so these checks cannot pass on what the
    // prepayment left.
    EXPECT_FALSE(hooks.PrePriceInvoice);
    EXPECT_EQ(hooks.PrePrice, TMoney());
    EXPECT_TRUE(hooks.Item.isEmpty());
}

// Builds three tabs under different conditions: no hooks, hooks with the default modules, and
// hooks with the extra module. Each tab is constructed after its conditions are set, and a command
// that was not added has the index -1.
TEST(OrderInvoicesSubForm, SendingNeedsTheEmailModuleAddingTheInvoiceDialog)
{
    {
        OrderFormDataBase db;
        // No hooks, whatever an earlier test registered.
        const ValueScope<TOrderInvoiceHooks> none(OrderInvoiceHooks(), {});
        TOrderInvoicesSubForm bare;
        EXPECT_EQ(bare.PrePriceCommand(), -1);
        EXPECT_EQ(bare.PrintCommand(), -1);
        // Nested inside the emptied hooks: leaving the block puts back the empty set first, then
        // the hooks that were there before the test.
        OisHooks hooks;
        TOrderInvoicesSubForm tab;
        EXPECT_GE(tab.PrintCommand(), 0);
        EXPECT_EQ(tab.EmailCommand(), -1);
    }
    // The inner block has already destroyed the first database and its tabs when this one is made.
    OrderFormDataBase db(OisModulesWithEmail());
    OisHooks hooks;
    TOrderInvoicesSubForm tab;
    EXPECT_GE(tab.EmailCommand(), 0);
}

// "Сформировать" whose hook fails (the file exists, "Нет" opens it, and no
// program opens it here): the error is shown, and the tab stays.
TEST(OrderInvoicesSubForm, AFailingInvoiceFileCommandShowsItsError)
{
    OrderFormDataBase db;
    auto *invoices = static_cast<TBookingInvoicesTable *>(InvoicesTable);
    const TID room = db.AddRoom(QStringLiteral("101"));
    const TID order = db.AddOrder({{room}});
    const TID invoice = db.AddIn(invoices, [&] { invoices->OrderIDs()->SetValue({order}); });
    OisHooks hooks;
    int printed = 0;
    // Replaces the hook before the tab is built. The set kept by OisHooks goes back at the end, so
    // this lambda is not left behind with a reference to a local counter.
    OrderInvoiceHooks().PrintFile = [&printed](TTlmTable *) {
        ++printed;
        throw EOSError(QStringLiteral("ShellExecute error (31) to launch \"С-1.doc\""));
    };
    TOrderInvoicesSubForm tab;
    tab.Initialize(invoices->OrderIDs());
    tab.SetOrders({order});
    // No window shows this tab, so its showing state is set by hand before the fill and taken back
    // at the end.
    tab.GridSubForm()->SetFormShowing(true);
    tab.GridSubForm()->Core().Fill(false);
    ASSERT_GT(tab.GridSubForm()->Core().Model().rowCount(), 0);
    tab.GridSubForm()->Core().SetSelectedIDs({invoice});
    ASSERT_EQ(tab.GridSubForm()->Core().SelectedIDs(), TIDs{invoice});
    ASSERT_GE(tab.PrintCommand(), 0);
    // The shell's handler shows the error; this one keeps its text.
    QStringList shown;
    // The handler is global and refers to a local list. The old one is put back right after the
    // click, before an ASSERT that could leave the test early.
    const TApplicationExceptionHandler old =
        SetApplicationExceptionHandler([&shown](const std::exception_ptr &AError) {
            try {
                // An exception_ptr does not give access to its exception directly; rethrowing it
                // is the way to reach the text.
                std::rethrow_exception(AError);
            } catch (const std::exception &E) {
                shown << ExceptionText(E);
            }
        });
    const TCommand &print = tab.GridSubForm()->Core().Commands()[size_t(tab.PrintCommand())];
    // The error must reach the handler and not the caller. The counter then proves that the hook
    // really ran.
    EXPECT_NO_THROW(print.OnClick(nullptr));
    EXPECT_EQ(printed, 1);
    SetApplicationExceptionHandler(old);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("ShellExecute error (31)"))) << shown[0].toStdString();
    tab.GridSubForm()->SetFormShowing(false);
}
