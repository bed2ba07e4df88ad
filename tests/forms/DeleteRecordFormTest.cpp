// The delete dialog: what it offers by the references to the records, the
// links search and the date check.
#include "../engine/TlmTableFixture.h"
#include "../shell/ShellFixture.h"
#include "ProgressRecorder.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuProgress.h"
#include "base/values/cuPeriods.h"
#include "controls/widgets/baPlatform.h"
#include "forms/grid/unGridCore.h"
#include "forms/pickers/unDeleteRecordForm.h"
#include "shell/unFieldRows.h"

#include <gtest/gtest.h>

namespace {

// Half a day is added to the date, so the clock stands at noon on 10.05.2024.
TDateTime DelTestClock()
{
    return EncodeDate(2024, 5, 10) + 0.5;
}

// The clock, the progress window, the links display and the exception handler belong to the whole
// process; SetUp replaces them with recording ones and TearDown puts them back. Orders refer to
// clients through their Client field, and such a reference is what stops a client from being
// deleted.
struct DelTestFixture : ::testing::Test {
    GlobalFixture global;
    ClientsDataBase cdb;
    OrdersTestTable *orders =
        cdb.db.Add<OrdersTestTable>(QStringLiteral("Orders"), QStringLiteral("O"));
    ProgressRecorder progress;
    // Read while the fixture is being constructed, before SetUp installs its own handler, so it
    // holds the one to restore.
    TProgressWindowHandler *oldProgress = TProgress::WindowHandler();
    QList<int> shownLinks;
    QStringList shownNames;
    QStringList errors;
    TApplicationExceptionHandler oldHandler;

    void SetUp() override
    {
        TDateTimeObject::Instance().SetMachineClock(&DelTestClock);
        TProgress::SetWindowHandler(&progress);
        orders->IncRefCount();
        // Stands in for the links window: each call adds one count to shownLinks, so the list's
        // length tells how often links were shown, and the names are noted as table/record.
        SetDeleteRecordShowLinks([this](TRecordLinksTable *ALinks) {
            shownLinks << ALinks->RecordCount();
            ALinks->BeginRead();
            for (ALinks->First(); !ALinks->Eof(); ALinks->Next())
                shownNames << ALinks->TableDisplayName->AsDisplayText() + QLatin1Char('/') +
                                  ALinks->RecName->AsDisplayText();
            ALinks->EndRead();
        });
        // Keeps the messages of errors that the form reports through the handler instead of
        // throwing them to the test.
        oldHandler = SetApplicationExceptionHandler([this](const std::exception_ptr &E) {
            try {
                std::rethrow_exception(E);
            } catch (const Exception &X) {
                errors << X.Message();
            }
        });
    }
    void TearDown() override
    {
        SetApplicationExceptionHandler(oldHandler);
        SetDeleteRecordShowLinks({});
        orders->DecRefCount();
        TProgress::SetWindowHandler(oldProgress);
        // One test switches this mode on; left on, it would allow deletion of referenced records
        // in the tests after it.
        ApplicationSession()->SetLowLevelMode(false);
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }
    TID Client(const QString &AName)
    {
        return AddRecord(cdb.clients,
                         [&] { cdb.clients->NameField()->SetAsVariant(TVariant(AName)); });
    }
    TID Order(const QString &AKey, const TID &AClient)
    {
        return AddRecord(orders, [&] {
            orders->Key->SetAsVariant(TVariant(AKey));
            orders->Client->SetValue(AClient);
        });
    }
};

} // namespace

TEST_F(DelTestFixture, OffersDeletingOnlyWithoutReferences)
{
    const TID free = Client(QStringLiteral("Свободный"));
    const TID used = Client(QStringLiteral("Занятый"));
    Order(QStringLiteral("З-1"), used);
    {
        TDeleteRecordForm1 form(cdb.clients, {free});
        EXPECT_TRUE(form.DeleteButton()->Enabled());
        EXPECT_TRUE(form.DeleteButton()->Checked());
        // The date matters only when records are kept but marked as no longer actual, so it is
        // disabled while deletion is chosen.
        EXPECT_FALSE(form.DateEdit()->Enabled());
    }
    {
        TDeleteRecordForm1 form(cdb.clients, {used});
        EXPECT_FALSE(form.DeleteButton()->Enabled());
        EXPECT_TRUE(form.InactualButton()->Checked());
        EXPECT_TRUE(form.DateEdit()->Enabled());
        // The proposed last actual date is the day before the clock's 10.05.2024.
        EXPECT_EQ(form.DateEdit()->Value(), QStringLiteral("09.05.2024"));
    }
    {
        // Both records together: the order still refers to one of them.
        TDeleteRecordForm1 form(cdb.clients, {free, used});
        EXPECT_FALSE(form.DeleteButton()->Enabled());
    }
    // Set before the form is created; the order still refers to the client, yet deletion is now
    // offered and even preselected.
    ApplicationSession()->SetLowLevelMode(true);
    TDeleteRecordForm1 form(cdb.clients, {used});
    EXPECT_TRUE(form.DeleteButton()->Enabled());
    EXPECT_TRUE(form.DeleteButton()->Checked());
}

TEST_F(DelTestFixture, ProgressFromAHundredRecords)
{
    TIDs ids;
    for (int i = 0; i < 100; ++i)
        ids << Client(QStringLiteral("К%1").arg(i));
    {
        // 99 records stay just below the limit and show no progress; the full 100 show the text
        // once.
        TDeleteRecordForm1 form(cdb.clients, ids.mid(0, 99));
        EXPECT_TRUE(progress.Texts.isEmpty());
    }
    TDeleteRecordForm1 form(cdb.clients, ids);
    EXPECT_EQ(progress.Texts, QStringList{QStringLiteral("Подготовка к удалению...")});
}

TEST_F(DelTestFixture, LinksSearchListsReferringRecordsUnlessCancelled)
{
    const TID used = Client(QStringLiteral("Занятый"));
    Order(QStringLiteral("З-1"), used);
    Order(QStringLiteral("З-2"), used);
    // The caption is what appears as the table's name in the links list.
    orders->SetTableCaption(QStringLiteral("Заказы"));
    TDeleteRecordForm1 form(cdb.clients, {used});
    // A cancelled search shows nothing, not even links found so far, and leaves the choice as it
    // was. The same form can then search again in full.
    progress.CancelOnPump = true;
    form.FindLinks();
    EXPECT_TRUE(shownLinks.isEmpty());
    EXPECT_TRUE(form.InactualButton()->Checked());

    progress.CancelOnPump = false;
    form.FindLinks();
    EXPECT_EQ(shownLinks, QList<int>{2});
    EXPECT_EQ(shownNames,
              (QStringList{QStringLiteral("Заказы/З-1"), QStringLiteral("Заказы/З-2")}));
}

TEST_F(DelTestFixture, BadDateKeepsTheWindowOpen)
{
    const TID used = Client(QStringLiteral("Занятый"));
    Order(QStringLiteral("З-1"), used);
    TDeleteRecordForm1 form(cdb.clients, {used});
    form.Form()->show();
    // February has no 31st. The date is checked when OK is clicked, and the refusal goes to the
    // handler while the form keeps a result other than mrOk.
    form.DateEdit()->SetValue(QStringLiteral("31.02.2024"));
    form.OKClick();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_NE(form.Form()->result(), mrOk);
    errors.clear();
    form.DateEdit()->SetValue(QStringLiteral("01.05.2024"));
    form.OKClick();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(form.Form()->result(), mrOk);
    // The client is referred to by an order, so the form ends with the other choice and hands over
    // the entered date.
    EXPECT_FALSE(form.DeleteChosen());
    EXPECT_EQ(form.LastActualDate(), EncodeDate(2024, 5, 1));
}

TEST_F(DelTestFixture, ADoubleClickInTheLinksListOpensTheReferringRecord)
{
    const TID used = Client(QStringLiteral("Занятый"));
    const TID order = Order(QStringLiteral("З-1"), used);
    QList<TDeleteRecordLink> links;
    // Does the search without the dialog.
    ASSERT_TRUE(DeleteRecordFindLinks(cdb.clients, {used}, links));
    TRecordLinksTable linksTable;
    linksTable.CreateIndependent(etoNoDataBaseDependent);
    linksTable.IncRefCount();
    FillLinksTable(&linksTable, links);
    // CurrentLinkedTable and OpenCurrentLink work on the current record, so the cursor is first
    // put on the only link.
    linksTable.First();
    QList<QPair<TTlmFieldHostTable *, TID>> opened;
    // The opener is shared by the process and captures a local list by reference, so it has to be
    // cleared before the test ends.
    GridLinkOpeners().OpenRecord = [&](TTlmFieldHostTable *ATable, const TID &AID) {
        opened.append({ATable, AID});
    };
    EXPECT_EQ(linksTable.CurrentLinkedTable(), orders);
    EXPECT_FALSE(linksTable.OpenCurrentLink()) << "the orders have no edit window";
    // Having an edit window set is what makes the link openable; the opening itself goes through
    // the OpenRecord hook, which gets the order's table and ID.
    orders->SetEditFormExecute([](TEditFormParams &) { return true; });
    EXPECT_TRUE(linksTable.OpenCurrentLink());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].first, orders);
    EXPECT_EQ(opened[0].second, order);
    GridLinkOpeners() = {};
    linksTable.DecRefCount();
}
