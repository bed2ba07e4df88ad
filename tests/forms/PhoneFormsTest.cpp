// The call dialog on a call of the messaging database (its caption, its
// player fetching the recording on the first click from the stand-in) and
// the pictures of the phone windows.
#include "../messaging/GatewayStandIn.h"
#include "../messaging/MessagingFixture.h"
#include "../orders/MessageBoxRecorder.h"
#include "../shell/ScreenshotSaver.h"
#include "../shell/ShellFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/messaging/unPhoneView.h"
#include "forms/messaging/unSMSSettingsForm.h"
#include "messaging/phone/unPhoneCallsTable.h"

#include <QFileInfo>
#include <QMediaPlayer>

namespace
{

class PhoneForms : public ::testing::Test
{
protected:
    GlobalFixture global;
    MessagingDataBase db;

    TID AddCall(const QString &AURL, bool AAnswered = true)
    {
        TPhoneCallsTable *calls = PhoneCalls();
        return db.InTransaction([&] {
            return AddRecord(calls, [&] {
                calls->DBCallID()->SetValue(QStringLiteral("77"));
                calls->DateTime()->SetValueLocal(EncodeDate(2024, 3, 5) + EncodeTime(9, 30, 15));
                calls->Incoming()->SetValue(true);
                calls->Answered()->SetValue(AAnswered);
                calls->UserAccount()->SetValue(QStringLiteral("+79990000001"));
                calls->SourceAbonentName()->SetValue(QStringLiteral("Иван Петров"));
                calls->Phone()->SetValue(QStringLiteral("+79991234567"));
                calls->Duration()->SetValue(125);
                calls->URL()->SetValue(AURL);
            });
        });
    }
};

class PhonePictures : public PhoneForms
{
protected:
    ScreenshotSaver m_saver;
};

} // namespace

TEST(PhoneCallCaption, KindDateAndLength)
{
    EXPECT_EQ(TPhoneCallForm::CallCaption(true, true, QStringLiteral("05.03.2024 09:30:15"), 125),
              QStringLiteral("Входящий звонок 05.03.2024 09:30:15 продолжительность 2:05"));
    EXPECT_EQ(TPhoneCallForm::CallCaption(false, false, QStringLiteral("05.03.2024 09:30"), 0),
              QStringLiteral("Неотвеченный исходящий звонок 05.03.2024 09:30"));
}

TEST_F(PhoneForms, PlayerFetchesTheRecordingOnItsFirstClick)
{
    GatewayStandIn server;
    ASSERT_TRUE(server.Ready());
    server.SetReplies({GatewayStandIn::Reply(QStringLiteral("/rec/"), QString(200, u'R'))});
    const TID call = AddCall(server.Https() + QStringLiteral("/rec/77.mp3"));
    auto *form = new TPhoneCallForm();
    form->Build(PhoneCalls(), call);
    TEditFormParams params(PhoneCalls(), call);
    form->ExecuteEdit(params, QStringLiteral("Звонок"));
    ASSERT_TRUE(form->MediaPlayer());
    EXPECT_FALSE(form->MediaPlayer()->HasMedia());
    EXPECT_TRUE(server.Requests().isEmpty());
    form->MediaPlayerClick();
    EXPECT_EQ(server.Requests().size(), 1);
    EXPECT_TRUE(form->MediaPlayer()->HasMedia());
    ASSERT_TRUE(PhoneCalls()->Locate(call));
    EXPECT_EQ(QFileInfo(PhoneCalls()->CurrentPhoneCallFileName()).size(), 200);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Входящий звонок 05.03.2024")))
        << form->windowTitle().toStdString();
    form->ForceClose();
}

TEST_F(PhoneForms, ACallWithoutRecordingHasNoPlayer)
{
    const TID call = AddCall(QString(), false);
    auto *form = new TPhoneCallForm();
    form->Build(PhoneCalls(), call);
    TEditFormParams params(PhoneCalls(), call);
    form->ExecuteEdit(params, QStringLiteral("Звонок"));
    EXPECT_FALSE(form->MediaPlayer());
    form->ForceClose();
}

TEST_F(PhonePictures, SettingsDialog)
{
    for (TSMSSettingsFormMode mode : {psfmSMS, psfmPhone}) {
        TSMSSettingsForm form;
        form.Init(mode);
        if (mode == psfmPhone) {
            form.cbService->SetItemIndex(2);
            form.cbServiceChange();
        }
        m_saver.SaveShown(form.Form(), mode == psfmPhone ? QStringLiteral("phone-settings")
                                                         : QStringLiteral("sms-settings"));
    }
}

TEST_F(PhonePictures, CallDialog)
{
    const TID call = AddCall(QStringLiteral("https://127.0.0.1:1/rec.mp3"));
    auto *form = new TPhoneCallForm();
    form->Build(PhoneCalls(), call);
    TEditFormParams params(PhoneCalls(), call);
    form->ExecuteEdit(params, QStringLiteral("Звонок"));
    m_saver.Save(form, QStringLiteral("phone-call"));
    form->ForceClose();
}
