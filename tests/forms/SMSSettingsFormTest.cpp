// The gateway and telephony settings dialog on a database of the messaging
// tables: which service each mode selects and stores, which groups it shows
// and saves, and the wappi connection test against the stand-in.
#include "../messaging/GatewayStandIn.h"
#include "../messaging/MessagingFixture.h"
#include "../orders/MessageBoxRecorder.h"
#include "../shell/ShellFixture.h"

#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "forms/messaging/unSMSSettingsForm.h"
#include "model/settings/unGeneralValues.h"

namespace
{

// The tests use the settings dialog as an object: Init loads the stored values for SMS or
// telephony, the test changes controls, and OKClick writes them back. Results are read from the
// general values by their numeric keys, so the tests fix which key each control belongs to.
// Choosing another service takes two steps, setting the combo index and then calling
// cbServiceChange, which updates the visible groups. The fixture is built anew for each test, so
// stored values pass only between forms of the same test.
class SMSSettingsFormTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the database is gone before the
    // global state it was created under.
    GlobalFixture global;
    MessagingDataBase db;

    QString Value(const char *AKey) { return GeneralValues()->GetValues(QString::fromLatin1(AKey)); }
    // Stores a value as if an earlier session had saved it. It must be called before Init of the
    // form that should see it.
    void Set(const char *AKey, const QString &AValue)
    {
        db.BeginTransaction(etpNormal);
        GeneralValues()->SetValues(QString::fromLatin1(AKey), AValue);
        db.EndTransaction();
    }
    // The save runs inside a transaction opened here, so tests that store settings call this
    // helper and not OKClick directly.
    void OK(TSMSSettingsForm &AForm)
    {
        db.BeginTransaction(etpNormal);
        AForm.OKClick();
        db.EndTransaction();
    }
};

} // namespace

TEST_F(SMSSettingsFormTest, EmptySMSServiceSelectsTheOldP1SMS)
{
    TSMSSettingsForm form;
    form.Init(psfmSMS);
    // Nothing is stored under key 54 yet, and the empty value leads to item 1, not to the first
    // item of the list.
    EXPECT_EQ(form.cbService->ItemIndex(), 1);
    EXPECT_EQ(form.cbService->Items().value(1), QStringLiteral("P1SMS (старый протокол)"));
    EXPECT_TRUE(form.gbP1SMS->CustomVisible());
    EXPECT_FALSE(form.gbP1SMS2->CustomVisible());
    // The telephony controls stay out of the SMS mode.
    EXPECT_FALSE(form.pnPhonePreBottom->CustomVisible());
    EXPECT_FALSE(form.ceZCallFromPhone->CustomVisible());
    form.edPLogin->SetValue(QStringLiteral("me"));
    form.rbPDigital->SetChecked(true);
    // This field belongs to a service that is not selected, so its group is hidden. The value is
    // typed only to prove that saving skips it: key 53 stays empty.
    form.edSMSRUAPICode->SetValue(QStringLiteral("hidden"));
    OK(form);
    // The default becomes explicit on saving: the key was empty before, and now names the service
    // although the user never touched the combo box.
    EXPECT_EQ(Value("54"), QStringLiteral("P1SMS"));
    EXPECT_EQ(Value("57"), QStringLiteral("me"));
    EXPECT_EQ(Value("55"), QStringLiteral("1"));
    // A hidden group is not written.
    EXPECT_TRUE(Value("53").isEmpty());
}

TEST_F(SMSSettingsFormTest, EmptyPhoneServiceSelectsVirIzorir)
{
    TSMSSettingsForm form;
    form.Init(psfmPhone);
    // Telephony has its own default, item 0, unlike the SMS mode where an empty value gives item
    // 1.
    EXPECT_EQ(form.cbService->ItemIndex(), 0);
    EXPECT_TRUE(form.gbVirIzorir->CustomVisible());
    EXPECT_FALSE(form.gbZadarma->CustomVisible());
    EXPECT_FALSE(form.lbZadarmaSMSNote->CustomVisible());
    EXPECT_TRUE(form.pnPhonePreBottom->CustomVisible());
    form.cbDownloadPhoneCallsOnUpdate->SetChecked(true);
    OK(form);
    EXPECT_EQ(Value("70"), QStringLiteral("VirIzorir"));
    // A checked box is stored as the text "1".
    EXPECT_EQ(Value("76"), QStringLiteral("1"));
}

TEST_F(SMSSettingsFormTest, BothPhoneServicesShowAndSaveBothGroups)
{
    // Items 2 and 3 both stand for the two services together and show the same groups; they differ
    // in the order of the names stored. Both passes use one database, so the second form opens
    // with what the first saved.
    for (int item : {2, 3}) {
        SCOPED_TRACE(item);
        TSMSSettingsForm form;
        form.Init(psfmPhone);
        form.cbService->SetItemIndex(item);
        // The handler is called by hand after the index is set, and the visibility checks below
        // depend on it.
        form.cbServiceChange();
        EXPECT_TRUE(form.gbVirIzorir->CustomVisible());
        EXPECT_TRUE(form.gbZadarma->CustomVisible());
        for (TWrapContainer *group : {form.gbP1SMS, form.gbP1SMS2, form.gbSMSRU, form.gbIQSMS, form.gbWappi,
                                      form.gbGreenApi})
            EXPECT_FALSE(group->CustomVisible());
        // The item number is part of each value, so the second pass expects "login3" and cannot
        // succeed on the "login2" left by the first.
        form.edMZLogin->SetValue(QStringLiteral("login%1").arg(item));
        form.ceZKey->SetValue(QStringLiteral("key%1").arg(item));
        OK(form);
        // ServiceValues is indexed like the combo box: its element at an item's index is the text
        // stored for that item.
        EXPECT_EQ(Value("70"), TSMSSettingsForm::ServiceValues(psfmPhone).at(item));
        EXPECT_EQ(Value("51"), QStringLiteral("login%1").arg(item));
        EXPECT_EQ(Value("71"), QStringLiteral("key%1").arg(item));
    }
    // Item 3 was saved last, so its order of names is what remains.
    EXPECT_EQ(Value("70"), QStringLiteral("Zadarma,VirIzorir"));
}

TEST_F(SMSSettingsFormTest, SMSAndTelephonyZadarmaKeysStayApart)
{
    // Telephony keeps its Zadarma key and secret under 71 and 72, SMS under 73 and 74, although
    // one pair of controls edits both.
    Set("71", QStringLiteral("PHONEKEY"));
    Set("72", QStringLiteral("PHONESECRET"));
    Set("54", QStringLiteral("Zadarma"));
    {
        TSMSSettingsForm form;
        form.Init(psfmSMS);
        EXPECT_EQ(form.cbService->ItemIndex(), 4);
        // The telephony key is already stored, yet the field is empty in the SMS mode: Init reads
        // only the keys of its own mode.
        EXPECT_TRUE(form.ceZKey->Value().isEmpty());
        form.ceZKey->SetValue(QStringLiteral("SMSKEY"));
        form.ceZSecret->SetValue(QStringLiteral("SMSSECRET"));
        OK(form);
    }
    EXPECT_EQ(Value("73"), QStringLiteral("SMSKEY"));
    EXPECT_EQ(Value("74"), QStringLiteral("SMSSECRET"));
    // Saving in one mode must leave the other's key alone. The second half of the test checks the
    // same in the opposite direction.
    EXPECT_EQ(Value("71"), QStringLiteral("PHONEKEY"));
    Set("70", QStringLiteral("Zadarma"));
    TSMSSettingsForm form;
    form.Init(psfmPhone);
    EXPECT_EQ(form.cbService->ItemIndex(), 1);
    EXPECT_EQ(form.ceZKey->Value(), QStringLiteral("PHONEKEY"));
    form.ceZKey->SetValue(QStringLiteral("PHONEKEY2"));
    OK(form);
    EXPECT_EQ(Value("71"), QStringLiteral("PHONEKEY2"));
    EXPECT_EQ(Value("73"), QStringLiteral("SMSKEY"));
}

TEST_F(SMSSettingsFormTest, EverySMSItemShowsItsOwnGroup)
{
    TSMSSettingsForm form;
    form.Init(psfmSMS);
    // The order of this list is the order of the combo items, so a group's index is also its
    // item's number: gbP1SMS is 1 and gbZadarma 4, as in the tests above. A new service has to be
    // inserted at the same place in both.
    const QList<TWrapContainer *> groups{form.gbSMSRU, form.gbP1SMS, form.gbP1SMS2, form.gbVirIzorir,
                                         form.gbZadarma, form.gbIQSMS, form.gbWappi, form.gbGreenApi};
    for (int item = 0; item < groups.size(); ++item) {
        form.cbService->SetItemIndex(item);
        form.cbServiceChange();
        // Every group is checked for every item, so a group left visible from the previous item is
        // caught too.
        for (int g = 0; g < groups.size(); ++g)
            EXPECT_EQ(groups[g]->CustomVisible(), g == item) << item << " " << g;
    }
}

TEST_F(SMSSettingsFormTest, WappiTestAnswersSuccess)
{
    GatewayStandIn server;
    ASSERT_TRUE(server.Ready());
    // The reply has to be ready before the button is pressed, as the request is sent during the
    // click.
    server.SetReplies({GatewayStandIn::Reply(QStringLiteral("/api/sync/contact/check"),
                                             QStringLiteral("{\"status\": \"done\", \"on_whatsapp\": true}"))});
    // Must exist before the click, so that the message is collected in place of waiting for a
    // user.
    MessageBoxRecorder boxes;
    TSMSSettingsForm form;
    form.Init(psfmSMS);
    // The service is not switched to wappi: the connection test works from these two fields,
    // whatever item is selected.
    form.ceWappiProfile->SetValue(QStringLiteral("p1"));
    form.ceWappiAPIToken->SetValue(QStringLiteral("tok"));
    form.btTestClick();
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith(QStringLiteral("Успешно"))) << boxes.Texts[0].toStdString();
    // Only the icon bit is compared, so other flags of the box may vary. value(0) gives 0 for an
    // empty list and does not fail.
    EXPECT_EQ(boxes.Flags.value(0) & MB_ICONINFORMATION, MB_ICONINFORMATION);
    ASSERT_EQ(server.Requests().size(), 1);
    // The token is sent as typed, with no scheme word such as "Bearer" before it.
    EXPECT_EQ(server.Requests()[0].Header(QStringLiteral("Authorization")), QStringLiteral("tok"));
    // Nothing stored by the test.
    EXPECT_TRUE(Value("79").isEmpty());
}
