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
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/messaging/unSMSSettingsForm.h"
#include "forms/persons/unPersonForm.h"
#include "forms/pickers/unGridForm.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "model/settings/unGeneralValues.h"
#include "shell/unNotifyItems.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QLineEdit>
#include <QThread>
#include <QVBoxLayout>

#include <QFileInfo>
#include <QMediaPlayer>

namespace
{

// Base for the phone tests: each test gets a new messaging database and adds its own calls, so
// nothing carries over from one test to the next. The two fixtures below build on it, one adding
// picture saving and the other a view registry.
class PhoneForms : public ::testing::Test
{
protected:
    // Declared before the database, so it is constructed first and destroyed last.
    GlobalFixture global;
    MessagingDataBase db;

    // Adds one incoming call inside a transaction of its own and returns its id, which the dialogs
    // and handlers take. The tests vary only what decides their outcome: the recording address,
    // where an empty one means no recording, and whether the call was answered. The fixed date,
    // number and length of 125 seconds are what the caption and client checks below expect.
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

// The phone section alone: the registry of its one view and its container.
class PhoneSection : public PhoneForms
{
protected:
    TViewDescriptors registry;
    TNotifyItems notify;
    // With a single registered view, a container built from this registry holds the phone section
    // and nothing else.
    PhoneSection() { registry.Add(7900, ViewClassOf<TPhoneView>()); }
    // Keeps the order of the commands, so comparing the list also checks their order in the
    // section.
    static QStringList Captions(TViewItem *AItem)
    {
        QStringList list;
        for (const TCommand &c : AItem->Commands())
            list << c.Caption;
        return list;
    }
    // A setting is a database write, so it needs a transaction around it. The key goes through
    // Latin-1 and must therefore be plain ASCII or Latin-1 text.
    void SetValue(const char *AKey, const QString &AValue)
    {
        db.BeginTransaction(etpNormal);
        GeneralValues()->SetValues(QString::fromLatin1(AKey), AValue);
        db.EndTransaction();
    }
};

} // namespace

TEST(PhoneCallCaption, KindDateAndLength)
{
    // The length is given in seconds and shown as minutes and two-digit seconds: 125 = 2 * 60 + 5,
    // hence 2:05.
    EXPECT_EQ(TPhoneCallForm::CallCaption(true, true, QStringLiteral("05.03.2024 09:30:15"), 125),
              QStringLiteral("Входящий звонок 05.03.2024 09:30:15 продолжительность 2:05"));
    // A length of 0 drops the whole length part instead of showing 0:00, and an unanswered call
    // gets a word in front of its direction.
    EXPECT_EQ(TPhoneCallForm::CallCaption(false, false, QStringLiteral("05.03.2024 09:30"), 0),
              QStringLiteral("Неотвеченный исходящий звонок 05.03.2024 09:30"));
}

TEST_F(PhoneForms, PlayerFetchesTheRecordingOnItsFirstClick)
{
    GatewayStandIn server;
    ASSERT_TRUE(server.Ready());
    // The body is 200 one-byte characters, so the size of the saved file checked below shows that
    // the whole recording arrived.
    server.SetReplies({GatewayStandIn::Reply(QStringLiteral("/rec/"), QString(200, u'R'))});
    const TID call = AddCall(server.Https() + QStringLiteral("/rec/77.mp3"));
    auto *form = new TPhoneCallForm();
    form->Build(PhoneCalls(), call);
    TEditFormParams params(PhoneCalls(), call);
    form->ExecuteEdit(params, QStringLiteral("Звонок"));
    ASSERT_TRUE(form->MediaPlayer());
    // Opening the dialog must not reach for the network: the player exists, but it has no media
    // and the server has seen no request.
    EXPECT_FALSE(form->MediaPlayer()->HasMedia());
    EXPECT_TRUE(server.Requests().isEmpty());
    // The fetch is finished when the click handler returns, since the checks that follow do not
    // run the event loop first.
    form->MediaPlayerClick();
    EXPECT_EQ(server.Requests().size(), 1);
    EXPECT_TRUE(form->MediaPlayer()->HasMedia());
    // CurrentPhoneCallFileName takes no id and works on the table's current record, so the call
    // has to be located first.
    ASSERT_TRUE(PhoneCalls()->Locate(call));
    EXPECT_EQ(QFileInfo(PhoneCalls()->CurrentPhoneCallFileName()).size(), 200);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Входящий звонок 05.03.2024")))
        << form->windowTitle().toStdString();
    // The form was created with new and is ended through ForceClose; the test must not touch the
    // pointer after this.
    form->ForceClose();
}

TEST_F(PhoneForms, ACallWithoutRecordingHasNoPlayer)
{
    // With an empty address the dialog creates no player at all, rather than one without media.
    // The call is also unanswered, the usual reason for a missing recording.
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
            // The index counts from zero, so this is the third service. The change handler is
            // called by hand, so that the dialog's state matches the chosen service when the
            // picture is taken.
            form.cbService->SetItemIndex(2);
            form.cbServiceChange();
        }
        m_saver.SaveShown(form.Form(), mode == psfmPhone ? QStringLiteral("phone-settings")
                                                         : QStringLiteral("sms-settings"));
    }
}

TEST_F(PhonePictures, CallDialog)
{
    // The address only makes the dialog show its player. The test never clicks it, so nothing has
    // to answer on that port.
    const TID call = AddCall(QStringLiteral("https://127.0.0.1:1/rec.mp3"));
    auto *form = new TPhoneCallForm();
    form->Build(PhoneCalls(), call);
    TEditFormParams params(PhoneCalls(), call);
    form->ExecuteEdit(params, QStringLiteral("Звонок"));
    m_saver.Save(form, QStringLiteral("phone-call"));
    form->ForceClose();
}

TEST_F(PhoneSection, TheCallsTableWithItsCommands)
{
    // The container gets the notify items by pointer; they are a fixture member and so outlive
    // this local object.
    TViewsContainer container(nullptr, &notify);
    container.CreateViewsAndForms(registry);
    TViewNode *node = container.FindNode(QStringLiteral("Звонки"));
    ASSERT_NE(node, nullptr);
    TViewItem *item = container.FindItem(PhoneCalls());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Captions(item), (QStringList{QStringLiteral("Настройки"), QStringLiteral("Обновить"),
                                           QStringLiteral("Копировать номер"), QStringLiteral("Клиент по номеру")}));
    EXPECT_TRUE(bool(PhoneCalls()->EditFormExecute()));
}

TEST_F(PhoneSection, ClientByPhoneOpensANewClientWithTheCallsNumber)
{
    const TID call = AddCall(QString());
    // The handler is static and takes the ids of the chosen calls, so it can be tested without
    // building a container or a grid.
    TPhoneView::CallListSubFormClientByPhoneClick({call});
    // The handler does not hand back the window it opens, so the card is searched among the
    // visible top-level windows by the start of its caption.
    QWidget *card = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().startsWith(QStringLiteral("Добавление клиента")))
            card = w;
    ASSERT_NE(card, nullptr);
    bool shown = false;
    // The edit may format the number, so everything but digits is removed before comparing. For
    // example, +7 999 123-45-67 becomes 79991234567, which ends with the ten expected digits
    // whatever the country prefix is.
    for (QLineEdit *edit : card->findChildren<QLineEdit *>())
        shown = shown || edit->text().remove(QRegularExpression(QStringLiteral("\\D"))).endsWith(
                             QStringLiteral("9991234567"));
    EXPECT_TRUE(shown);
    card->close();
    // Lets the events caused by closing the card run while the database of the fixture still
    // exists.
    QApplication::processEvents();
}

TEST_F(PhoneSection, TheCardsCallButtonRingsThroughTheChosenService)
{
    GatewayStandIn server;
    ASSERT_TRUE(server.Ready());
    // One reply for each service, told apart by the path, so both calls can be checked against the
    // same server.
    server.SetReplies({GatewayStandIn::Reply(QStringLiteral("/v1/request/callback/"), QStringLiteral("<answer/>")),
                       GatewayStandIn::Reply(QStringLiteral("/api/v1"), QStringLiteral("{}"))});
    // This number is not part of the request below, yet it must come back as the from parameter of
    // the first call.
    SetValue("75", QStringLiteral("+79991234567"));
    TPhoneCallRequest zadarma;
    zadarma.Service = pcsZadarma;
    zadarma.Number = QStringLiteral("+7 999 765-43-21");
    zadarma.Key = QStringLiteral("KEY123");
    zadarma.Secret = QStringLiteral("SECRET456");
    PhoneCallExecute(zadarma);
    // Service keeps its default here, and that default must lead to the other service, the one
    // with a JSON body.
    TPhoneCallRequest virIzorir;
    virIzorir.Number = QStringLiteral("8 999 123");
    virIzorir.Account = server.Account();
    virIzorir.Login = QStringLiteral("me@hotel.ru");
    virIzorir.APIKey = QStringLiteral("VKEY");
    PhoneCallExecute(virIzorir);
    const QList<GatewayRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2);
    // The dialled number is reduced to a plus and digits and the plus is escaped: +7 999 765-43-21
    // becomes %2B79997654321.
    EXPECT_EQ(requests[0].Target,
              QStringLiteral("/v1/request/callback/?format=xml&from=%2B79991234567&to=%2B79997654321"));
    EXPECT_EQ(requests[0].Header(QStringLiteral("Authorization")),
              QStringLiteral("KEY123:ZDYwYWU1NGM1OTdlM2VhMjFjNDkwODEzMTM0NGVkN2JkYmYxNGZhNg=="));
    // Unlike the first service, this one gets the number exactly as it was entered, spaces
    // included.
    EXPECT_TRUE(requests[1].Body.contains("\"action\": \"calls.make_call\", \"to\": \"8 999 123\""));
    // Without settings the user hears why.
    EXPECT_THROW(PhoneCallExecute(TPhoneCallRequest()), std::exception);
}

TEST_F(PhonePictures, Section)
{
    // This fixture derives from PhoneForms and not from PhoneSection, so the test needs a registry
    // and notify items of its own.
    TViewDescriptors registry;
    registry.Add(7900, ViewClassOf<TPhoneView>());
    TNotifyItems notify;
    RegisterGridForms();
    TPhoneCallsTable *calls = PhoneCalls();
    const struct {
        // Hours since midnight with a decimal fraction: 9.5 is 09:30, 10.25 is 10:15, 11.2 is
        // 11:12 and 14.75 is 14:45.
        double Hours;
        bool Incoming, Answered;
        const char *Phone, *Name;
        int Duration;
    } rows[] = {{9.5, true, true, "+79991234567", "Иван Петров", 125},
                {10.25, false, true, "+79167654321", "Мария Соколова", 48},
                {11, true, false, "+74951112233", "", 0},
                {11.2, true, true, "+74951112233", "", 310},
                {14.75, false, false, "+79035550101", "Отель «Берег»", 0}};
    db.BeginTransaction(etpNormal);
    int n = 0;
    for (const auto &r : rows)
        AddRecord(calls, [&] {
            calls->DBCallID()->SetValue(QString::number(++n));
            // TDateTime counts in days, so the hours are divided by 24 before they are added to
            // the date.
            calls->DateTime()->SetValueLocal(EncodeDate(2024, 3, 5) + r.Hours / 24.0);
            calls->Incoming()->SetValue(r.Incoming);
            calls->Answered()->SetValue(r.Answered);
            calls->UserAccount()->SetValue(QStringLiteral("+79990000001"));
            calls->SourceAbonentName()->SetValue(QString::fromUtf8(r.Name));
            calls->Phone()->SetValue(QString::fromLatin1(r.Phone));
            calls->Duration()->SetValue(r.Duration);
        });
    // The rows all lie on one day, so the range starts and ends on it. It runs after the rows are
    // added and before the transaction ends, so the rows and their parents are stored together.
    calls->BuildParents(EncodeDate(2024, 3, 5), EncodeDate(2024, 3, 5));
    db.EndTransaction();
    TViewsContainer container(nullptr, &notify);
    container.CreateViewsAndForms(registry);
    TViewNode *node = container.FindNode(QStringLiteral("Звонки"));
    ASSERT_NE(node, nullptr);
    // Declared after the container, so it is destroyed first and takes the grid, its child, along
    // while the container still exists.
    QWidget host;
    host.resize(1000, 380);
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *grid = node->CreateForm(&host, {});
    ASSERT_NE(grid, nullptr);
    layout->addWidget(grid);
    grid->show();
    auto *sub = qobject_cast<TGridSubForm *>(grid);
    ASSERT_NE(sub, nullptr);
    sub->SetFormShowing(true);
    // Twenty rounds with a pause of 10 ms give the grid at least 200 ms for events and timers that
    // a single pass would miss. Without this the picture could show a half-built grid.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    m_saver.Save(&host, QStringLiteral("phone-section"));
}
