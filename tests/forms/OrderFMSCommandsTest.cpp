// The migration-service notices in the order dialog's clients list: arrival
// and departure always, enabled for a person and not for a company; the two
// employment notices only with their module.
#include "OrderFormWindow.h"

#include "documents/unFMSNotify.h"
#include "forms/binds/unRefsSubForm.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace
{

// Finds a command by its exact caption and returns nullptr when the menu has none. The tests rely
// on that null to tell a command that is not offered from one that is merely disabled.
QAction *OfcCommand(TOrderForm *AForm, const QString &ACaption)
{
    for (QAction *action : AForm->ClientsList()->Menu()->actions())
        if (action->text() == ACaption)
            return action;
    return nullptr;
}

// These have to match the menu's captions letter for letter. A stale caption would make the checks
// for an absent command pass for the wrong reason; the checks that expect the same command to be
// present guard against that.
const QString kOfcArrival = QStringLiteral("Уведомление о прибытии для ФМС");
const QString kOfcDeparture = QStringLiteral("Уведомление об убытии для ФМС");
const QString kOfcHire = QStringLiteral("Уведомление о заключении трудового договора для ФМС");
const QString kOfcDismiss = QStringLiteral("Уведомление о расторжении трудового договора для ФМС");

} // namespace

TEST(OrderFMSCommands, ArrivalFollowsTheClientAndDepartureFollowsArrival)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    const TID person = db.AddClient(QStringLiteral("Smith John"));
    const TID company = db.AddClient(QStringLiteral("ООО Ромашка"), 0, true);
    OrderFormWindow host = OrderFormWindow::New(okItems, room, {OrderFormToday + 0.5, OrderFormToday + 2.5});
    TRefsSubForm *list = host->ClientsList();
    list->SetValue({person, company});
    // Looked up once and used for each selection below, so the commands are expected to be the
    // same objects after UpdateCommands. The ASSERTs stop the test before a null is dereferenced.
    QAction *arrival = OfcCommand(host.Form, kOfcArrival);
    QAction *departure = OfcCommand(host.Form, kOfcDeparture);
    ASSERT_NE(arrival, nullptr);
    ASSERT_NE(departure, nullptr);
    EXPECT_EQ(OfcCommand(host.Form, kOfcHire), nullptr);
    EXPECT_EQ(OfcCommand(host.Form, kOfcDismiss), nullptr);

    // The selection goes by index, so the ID is translated first. UpdateCommands is then called
    // outright, so the enabled states are read after a refresh for this selection.
    list->SetSelectedIndexes({list->IndexByID(person)});
    list->UpdateCommands();
    EXPECT_TRUE(arrival->isEnabled());
    EXPECT_TRUE(departure->isEnabled());
    list->SetSelectedIndexes({list->IndexByID(company)});
    list->UpdateCommands();
    EXPECT_FALSE(arrival->isEnabled());
    EXPECT_FALSE(departure->isEnabled());
    // With nobody selected there is no person to notify about, so the command is disabled as it is
    // for a company.
    list->SetSelectedIndexes({});
    list->UpdateCommands();
    EXPECT_FALSE(arrival->isEnabled());
}

TEST(OrderFMSCommands, EmploymentNoticesShowWithTheirModule)
{
    // The module list goes in when the database is built, before the dialog opens and its menu is
    // looked at. The arrival notice is checked too, to show that the extra module adds commands
    // and does not replace any.
    TIntegerDynArray modules = OrderFormDataBase::DefaultModules();
    modules << ModuleFMSStaff;
    OrderFormDataBase db(modules);
    const TID room = db.AddRoom(QStringLiteral("101"));
    OrderFormWindow host = OrderFormWindow::New(okItems, room, {OrderFormToday + 0.5, OrderFormToday + 2.5});
    EXPECT_NE(OfcCommand(host.Form, kOfcHire), nullptr);
    EXPECT_NE(OfcCommand(host.Form, kOfcDismiss), nullptr);
    EXPECT_NE(OfcCommand(host.Form, kOfcArrival), nullptr);
}
