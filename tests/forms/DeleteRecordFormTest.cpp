// The delete dialog: what it offers by the references to the records, the
// links search and the date check.
#include "../engine/TlmTableFixture.h"
#include "../shell/ShellFixture.h"
#include "base/cuApplicationSession.h"
#include "base/cuExceptions.h"
#include "base/cuPeriods.h"
#include "base/cuProgress.h"
#include "controls/widgets/baPlatform.h"
#include "forms/pickers/unDeleteRecordForm.h"
#include "shell/unFieldRows.h"

#include <gtest/gtest.h>

namespace {

TDateTime DelTestClock()
{
    return EncodeDate(2024, 5, 10) + 0.5;
}

// The progress window as the test sees it; may cancel at the first pump.
class DelTestProgress : public TProgressWindowHandler
{
public:
    bool CancelOnPump = false;
    QStringList Texts;
    void ShowWindow(const TProgressData &, const QString &) override {}
    void SetBar(int, int) override {}
    void HideBar() override {}
    QString Text() const override { return Texts.isEmpty() ? QString() : Texts.last(); }
    void SetText(const QString &AText) override { Texts << AText; }
    void ProcessMessages() override
    {
        if (CancelOnPump)
            TProgress::Cancel();
    }
    void HideWindow() override {}
};

struct DelTestFixture : ::testing::Test {
    GlobalFixture global;
    ClientsDataBase cdb;
    OrdersTestTable *orders =
        cdb.db.Add<OrdersTestTable>(QStringLiteral("Orders"), QStringLiteral("O"));
    DelTestProgress progress;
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
        SetDeleteRecordShowLinks([this](TRecordLinksTable *ALinks) {
            shownLinks << ALinks->RecordCount();
            ALinks->BeginRead();
            for (ALinks->First(); !ALinks->Eof(); ALinks->Next())
                shownNames << ALinks->TableDisplayName->AsDisplayText() + QLatin1Char('/') +
                                  ALinks->RecName->AsDisplayText();
            ALinks->EndRead();
        });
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
        EXPECT_FALSE(form.DateEdit()->Enabled());
    }
    {
        TDeleteRecordForm1 form(cdb.clients, {used});
        EXPECT_FALSE(form.DeleteButton()->Enabled());
        EXPECT_TRUE(form.InactualButton()->Checked());
        EXPECT_TRUE(form.DateEdit()->Enabled());
        EXPECT_EQ(form.DateEdit()->Value(), QStringLiteral("09.05.2024"));
    }
    {
        // Both records together: the order still refers to one of them.
        TDeleteRecordForm1 form(cdb.clients, {free, used});
        EXPECT_FALSE(form.DeleteButton()->Enabled());
    }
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
    orders->SetTableCaption(QStringLiteral("Заказы"));
    TDeleteRecordForm1 form(cdb.clients, {used});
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
    form.DateEdit()->SetValue(QStringLiteral("31.02.2024"));
    form.OKClick();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_NE(form.Form()->result(), mrOk);
    errors.clear();
    form.DateEdit()->SetValue(QStringLiteral("01.05.2024"));
    form.OKClick();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(form.Form()->result(), mrOk);
    EXPECT_FALSE(form.DeleteChosen());
    EXPECT_EQ(form.LastActualDate(), EncodeDate(2024, 5, 1));
}
