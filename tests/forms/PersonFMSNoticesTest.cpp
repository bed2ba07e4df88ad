// The person card's migration-service notice buttons: which show, and that
// a click stores the card and prints for its located record.
#include "../orders/MessageBoxRecorder.h"
#include "PersonFormFixture.h"

#include "controls/widgets/baUserButtons.h"
#include "documents/unFMSNotify.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/edit/unEditForm.h"
#include "forms/persons/unPersonForm.h"

#include <gtest/gtest.h>

namespace
{

// Finds the card's notice buttons by caption, clicks them and checks what would have been printed.
// The fixture replaces the global PrintFMSNotice hook with one that records the notice, the table
// and the name in the table's current record, so nothing is really printed. PfnButton returns null
// when no button has the caption, and since findChildren also returns hidden widgets, null means
// the card has no such button at all.
TUserWinButton *PfnButton(PersonCardWindow &ACard, const QString &ACaption)
{
    for (TUserWinButton *button : ACard.Window()->findChildren<TUserWinButton *>())
        if (button->Caption() == ACaption)
            return button;
    return nullptr;
}

struct PfnPrinted {
    TPersonFMSNotice Notice;
    TTlmTable *Table;
    // A copy made at the moment of printing, because the field follows the table's current record
    // and may show another one later.
    QString Name;
};

class PersonFMSNotices : public ::testing::Test
{
protected:
    GlobalFixture global;
    QList<PfnPrinted> printed;
    PersonFMSNotices()
    {
        PersonFormHooks().PrintFMSNotice = [this](TPersonFMSNotice ANotice, TTlmTable *ATable) {
            // Nothing is located here: the name is read from wherever the table stands, so a right
            // name proves that the card had moved it to its own record.
            printed.append({ANotice, ATable, ATable->NameField()->Value()});
        };
    }
    // The hook is global and its lambda holds this fixture's pointer, so it must be removed before
    // the fixture is gone.
    ~PersonFMSNotices() override { PersonFormHooks() = {}; }
};

} // namespace

TEST_F(PersonFMSNotices, AClientPrintsItsArrivalAfterTheCardIsStored)
{
    PersonFormDataBase db;
    const TID id = db.AddIn(db.clients, [&] { db.clients->NameField()->SetValue(QStringLiteral("Smith John")); });
    PersonCardWindow card = PersonCardWindow::Edit(db.clients, id);
    ASSERT_NE(PfnButton(card, QStringLiteral("Уведомление об убытии")), nullptr);
    EXPECT_EQ(PfnButton(card, QStringLiteral("Уведомление о заключении трудового договора")), nullptr);
    TUserWinButton *arrival = PfnButton(card, QStringLiteral("Уведомление о прибытии"));
    ASSERT_NE(arrival, nullptr);
    // The edit gives the card an unsaved change, which is what makes the click ask about saving.
    card.Type(db.clients->NameField(), QStringLiteral("Smith John Paul"));
    // It must exist before the click, or the question would not be answered by the recorder.
    MessageBoxRecorder boxes; // "save first?" answered yes
    arrival->Click();
    EXPECT_EQ(boxes.Texts.size(), 1);
    // An ASSERT, because the checks below index the first entry.
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].Notice, pfnArrival);
    EXPECT_EQ(printed[0].Table, static_cast<TTlmTable *>(db.clients));
    // The record as the card shows it: stored before printing.
    EXPECT_EQ(printed[0].Name, QStringLiteral("Smith John Paul"));
}

TEST_F(PersonFMSNotices, EmploymentNoticesWithTheirModuleForAnEmployee)
{
    TIntegerDynArray modules = PersonFormDataBase::DefaultModules();
    // The module is added before the database is built, since the list is handed to its
    // constructor.
    modules << ModuleFMSStaff;
    PersonFormDataBase db(modules);
    const TID id = db.AddIn(db.persons, [&] { db.persons->NameField()->SetValue(QStringLiteral("Иванов Иван")); });
    PersonCardWindow card = PersonCardWindow::Edit(db.persons, id);
    EXPECT_EQ(PfnButton(card, QStringLiteral("Уведомление о прибытии")), nullptr);
    TUserWinButton *dismiss = PfnButton(card, QStringLiteral("Уведомление о расторжении трудового договора"));
    ASSERT_NE(dismiss, nullptr);
    ASSERT_NE(PfnButton(card, QStringLiteral("Уведомление о заключении трудового договора")), nullptr);
    // Nothing was typed, so no question about saving is expected and no recorder is set up; the
    // notice prints straight away.
    dismiss->Click();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].Notice, pfnDismiss);
    EXPECT_EQ(printed[0].Table, static_cast<TTlmTable *>(db.persons));
    EXPECT_EQ(printed[0].Name, QStringLiteral("Иванов Иван"));
}
