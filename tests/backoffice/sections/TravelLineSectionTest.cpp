// The channel-manager section in the main window: the sheet keeps the
// account and this workstation's switch only, refreshes on a change made
// elsewhere, the timers sync only on the workstations listed, a connection
// error opens a window that does not block, the chessboard's button imports.
#include "../../channels/TLConnectStandIn.h"
#include "../../model/TestUserSession.h"
#include "../SectionWindowFixture.h"
#include "MainThreadPauses.h"
#include "Screenshots.h"

#include "base/net/cuDateTimeObject.h"
#include "base/net/cuWeb.h"
#include "base/process/cuApplicationSession.h"
#include "channels/unTravelLineSync.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/channels/unTravelLineView.h"
#include "matrix/chessboard/unMatrixSubForm.h"
#include "matrix/chessboard/unOrdersView.h"
#include "model/persons/unTravelLineTables.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrdersTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace
{

void TlsRegisterViews()
{
    RegisterOrdersView();
    RegisterTravelLineView();
}

class TravelLineSection : public SectionWindow
{
protected:
    TravelLineSection()
        : SectionWindow(SectionWindowSetup{QStringLiteral("TravelLine"), {ModuleChannelManager, ModuleServices},
                                           {}, &TlsRegisterViews})
    {
    }
    ~TravelLineSection() override
    {
        // The error window is a separate top-level window that does not close by itself. Left
        // open, it would be found by the next test's ErrorWindow().
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowTitle() == QStringLiteral("Канал-менеджер"))
                w->close();
    }
    // The keys used in these tests: 31 is the comma-separated list of workstations that sync by
    // themselves, 32 the hotel code, 33 the user name and 34 the password.
    static QString Value(const char *AKey)
    {
        return GeneralValues()->GetValues(QString::fromLatin1(AKey));
    }
    static void SetValue(const char *AKey, const QString &AValue)
    {
        GeneralValues()->SetValues(QString::fromLatin1(AKey), AValue);
    }
    // The identifier that list 31 must contain for this workstation to count as switched on.
    static QString Machine() { return ApplicationSession()->MachineID(); }
    // The view's synchroniser on the stand-in with the account of the sheet.
    TTravelLineSync *SyncOn(const TLConnectStandIn &AService)
    {
        SetValue("32", QStringLiteral("H-1"));
        SetValue("33", QStringLiteral("hotel-login"));
        SetValue("34", QStringLiteral("secret"));
        TTravelLineView *view = TTravelLineView::Running();
        // ASSERT macros return without a value and cannot be used in a function with a result. The
        // failure is recorded here, null is returned, and the caller's ASSERT_NE stops the test.
        EXPECT_NE(view, nullptr);
        if (!view)
            return nullptr;
        // ApplySyncSettings takes no arguments, so the account has to be stored before this call.
        // The host is not among the stored values and is set on the connector directly.
        view->ApplySyncSettings();
        view->Sync()->Connector()->SetHost(AService.Host());
        return view->Sync();
    }
    static QDialog *ErrorWindow()
    {
        // Visibility is part of the test because a closed dialog can stay among the top-level
        // widgets until it is deleted. The cast leaves out other widgets with the same title.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w);
                d && d->isVisible() && d->windowTitle() == QStringLiteral("Канал-менеджер"))
                return d;
        return nullptr;
    }
};

} // namespace

TEST_F(TravelLineSection, TheSectionHoldsTheSheetAndBothMappings)
{
    ASSERT_NE(TTravelLineView::Running(), nullptr);
    TViewsContainer *views = Window.ViewsContainer();
    TViewNode *node = views->FindNode(QStringLiteral("Канал-менеджер"));
    ASSERT_NE(node, nullptr);
    QList<TTlmTable *> under;
    // Only direct children of the section are walked, and their order counts: room types first,
    // then services.
    for (TNode *n = node->FirstSub(); n; n = n->NextSibling())
        under << static_cast<TViewNode *>(n)->Item()->Table();
    EXPECT_EQ(under, (QList<TTlmTable *>{TravelLineRoomTypesTable, TravelLineServicesTable}));
    // The orders record what the channel manager must hear.
    EXPECT_TRUE(Orders()->WatchLastCancelledOrders());
    EXPECT_TRUE(Orders()->WatchLastChangedLocationsAndPeriod());
}

TEST_F(TravelLineSection, TheSheetKeepsTheAccountAndOnlyThisWorkstationsSwitch)
{
    // Two other workstations are already listed, so the clicks below show that their entries
    // survive.
    SetValue("31", QStringLiteral("AAA,BBB"));
    SetValue("34", QStringLiteral("secret"));
    TTravelLineSubForm sheet;
    sheet.SetFormShowing(true);
    // The stored password is never put in the field: a fixed mask stands there, and the field
    // cannot be typed in.
    EXPECT_EQ(sheet.edPassword->text(), QStringLiteral("******"));
    EXPECT_TRUE(sheet.edPassword->isReadOnly());
    EXPECT_FALSE(sheet.cbEnabled->isChecked());
    // Switching on appends this machine, "AAA,BBB" becoming "AAA,BBB," plus its identifier.
    // Switching off takes out that entry together with its comma and gives "AAA,BBB" back.
    sheet.cbEnabled->click();
    EXPECT_EQ(Value("31"), QStringLiteral("AAA,BBB,") + Machine());
    sheet.cbEnabled->click();
    EXPECT_EQ(Value("31"), QStringLiteral("AAA,BBB"));

    sheet.edHotelCode->setText(QStringLiteral("H-9"));
    // setText() does not count as finished editing in Qt, so the exit handler is called by hand.
    // It stores the code and also passes it to the running synchroniser, with no separate apply
    // step.
    sheet.edHotelCodeExit();
    EXPECT_EQ(Value("32"), QStringLiteral("H-9"));
    EXPECT_EQ(TTravelLineView::Running()->Sync()->HotelCode(), QStringLiteral("H-9"));

    // A change arriving from another workstation shows at once.
    SetValue("33", QStringLiteral("other-login"));
    // Nothing reloads the sheet between the two lines: the open sheet has to follow the stored
    // value by itself.
    EXPECT_EQ(sheet.edUserName->text(), QStringLiteral("other-login"));
    // The check box is derived from the list, so a list that now names this machine ticks it
    // without a click.
    SetValue("31", QStringLiteral("AAA,") + Machine());
    EXPECT_TRUE(sheet.cbEnabled->isChecked());

    // Hiding and showing again changes nothing.
    sheet.SetFormShowing(false);
    // Hiding must not write old field contents back, nor showing replace stored values with
    // defaults; the two keys are read again to prove it.
    sheet.SetFormShowing(true);
    EXPECT_EQ(Value("32"), QStringLiteral("H-9"));
    EXPECT_EQ(Value("33"), QStringLiteral("other-login"));

    // The resync button needs at least one kind of data chosen: with all three boxes clear it is
    // disabled, and a single tick enables it.
    for (QCheckBox *box : {sheet.cbRoomTypePrices, sheet.cbServicePrices, sheet.cbLivingParts})
        box->setChecked(false);
    EXPECT_FALSE(sheet.btResync->isEnabled());
    sheet.cbServicePrices->setChecked(true);
    EXPECT_TRUE(sheet.btResync->isEnabled());
    sheet.SetFormShowing(false);
}

TEST_F(TravelLineSection, AUserWithoutTheWriteRightSeesTheValuesButCannotChangeThem)
{
    SetValue("31", QStringLiteral("AAA"));
    SetValue("32", QStringLiteral("H-1"));
    // The session in force is remembered because the test replaces it; it is put back once the
    // block has ended, before the stored values are checked.
    ITlmUserSession *previous = TableUserSession();
    {
        TestUserSession reader;
        reader.DeniedWrite << QStringLiteral("TravelLine");
        // Declared after the reader, so the sheet is destroyed first and never outlives the
        // session it was opened under.
        TTravelLineSubForm sheet;
        sheet.SetFormShowing(true);
        EXPECT_EQ(sheet.edHotelCode->text(), QStringLiteral("H-1"));
        EXPECT_TRUE(sheet.edHotelCode->isReadOnly());
        EXPECT_TRUE(sheet.edUserName->isReadOnly());
        EXPECT_FALSE(sheet.cbEnabled->isEnabled());
        EXPECT_FALSE(sheet.btSetPassword->isEnabled());
        // Read-only and disabled widgets stop the user but not setText() or setChecked(). Changing
        // them from code and calling the handlers directly shows that the handlers themselves
        // refuse to store anything.
        sheet.edHotelCode->setText(QStringLiteral("X"));
        sheet.edHotelCodeExit();
        sheet.cbEnabled->setChecked(true);
        sheet.cbEnabledClick();
        sheet.SetFormShowing(false);
    }
    SetTableUserSession(previous);
    EXPECT_EQ(Value("32"), QStringLiteral("H-1"));
    EXPECT_EQ(Value("31"), QStringLiteral("AAA"));
}

TEST_F(TravelLineSection, OnlyListedWorkstationsSyncByThemselves)
{
    TLConnectStandIn service(QStringLiteral("hotel-login"), QStringLiteral("secret"));
    ASSERT_TRUE(service.Ready());
    ASSERT_NE(SyncOn(service), nullptr);
    // The account and host are in order and only the workstation list differs, so the silence of
    // both timers can come from the list alone.
    SetValue("31", QStringLiteral("AAA"));
    TTravelLineView::Running()->FirstTimer();
    TTravelLineView::Running()->SeldomTimer();
    EXPECT_TRUE(service.Calls().isEmpty());
    // The same timer now finds this machine in the list and starts a run; the calls are read only
    // after the synchroniser is idle.
    SetValue("31", QStringLiteral("AAA,") + Machine());
    TTravelLineView::Running()->SeldomTimer();
    ASSERT_TRUE(TTravelLineView::Running()->Sync()->WaitIdle(20000));
    EXPECT_FALSE(service.Calls().isEmpty());
    EXPECT_EQ(ErrorWindow(), nullptr);
}

TEST_F(TravelLineSection, AConnectionErrorOpensAWindowThatDoesNotBlock)
{
    TLConnectStandIn service(QStringLiteral("hotel-login"), QStringLiteral("secret"));
    ASSERT_TRUE(service.Ready());
    ASSERT_NE(SyncOn(service), nullptr);
    service.SetReplies(QJsonArray{
        TLConnectStandIn::Reply(u"HotelReadReservationRQ", {{QStringLiteral("close"), true}})});
    TTravelLineView::Running()->ChannelManagerSync();
    ASSERT_TRUE(TTravelLineView::Running()->Sync()->WaitIdle(20000));
    QDialog *window = ErrorWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isModal());
    bool found = false;
    // The text is read through the Qt property, so the check does not depend on which widget class
    // shows the message. Widgets without that property give an empty string.
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->property("text").toString().startsWith(QStringLiteral("Не удалось обратиться к серверу TravelLine.")))
            found = true;
    EXPECT_TRUE(found);
    SaveScreenshot(window, QStringLiteral("travelline-error"), QStringLiteral("screenshots"));
}

TEST_F(TravelLineSection, TheChessboardButtonImportsTheReservations)
{
    TLConnectStandIn service(QStringLiteral("hotel-login"), QStringLiteral("secret"));
    ASSERT_TRUE(service.Ready());
    ASSERT_NE(SyncOn(service), nullptr);
    // The type comes first because the room and the mapping both store its identifier.
    const TID type = InTransaction([&] {
        return AppendPosted(RoomTypes(), [&] { RoomTypes()->NameField()->SetValue(QStringLiteral("Стандарт")); });
    });
    InTransaction([&] {
        return AppendPosted(Rooms(), [&] {
            Rooms()->NameField()->SetValue(QStringLiteral("101"));
            Rooms()->RoomType()->ID()->SetValue(type);
        });
    });
    // This row ties the service's code 7 to the local room type. The reservation below names only
    // that code, so without the row nothing would link it to a room type here.
    auto *map = static_cast<TTravelLineRoomTypesTable *>(TravelLineRoomTypesTable);
    InTransaction([&] {
        return AppendPosted(map, [&] {
            map->RoomType()->SetValue(type);
            map->TravelLineIdentifier()->SetValue(QStringLiteral("7"));
            map->TravelLinePriceIdentifier()->SetValue(QStringLiteral("BAR"));
        });
    });
    // The stay begins ten days from now and ends two days later, so it lies in the future whatever
    // day the test runs.
    const TDateTime from = TDateTimeObject::Instance().LocalDate() + 10;
    service.SetReplies(QJsonArray{TLConnectStandIn::Reply(
        u"HotelReadReservationRQ",
        {{QStringLiteral("ota_body"),
          QStringLiteral("<Success/><ReservationsList><HotelReservation ResStatus=\"Reserved\">"
                         "<UniqueID Type=\"14\" ID=\"CB-1\"/><RoomStays><RoomStay><RoomTypes>"
                         "<RoomType RoomTypeCode=\"7\" Quantity=\"1\"/></RoomTypes>"
                         "<TimeSpan Start=\"%1\" End=\"%2\"/>"
                         "<Total AmountAfterTax=\"5000\" CurrencyCode=\"RUB\"/></RoomStay></RoomStays>"
                         "<ResGlobalInfo><Total AmountAfterTax=\"5000\" CurrencyCode=\"RUB\"/>"
                         "</ResGlobalInfo></HotelReservation></ReservationsList>")
              .arg(DateToServiceStr(from), DateToServiceStr(from + 2))},
         {QStringLiteral("times"), 1}})});
    // The button's action is taken from the table of command bodies by its index. An empty entry
    // could not be called, hence the check before the call.
    const TChessboardCommandBody &body = ChessboardCommandBodies()[cbcChannelManagerSync];
    ASSERT_TRUE(bool(body));
    body(nullptr);
    ASSERT_TRUE(TTravelLineView::Running()->Sync()->WaitIdle(20000));
    TOrdersTable *orders = Orders();
    // Locate1 moves the current record of a shared table, so the search is made under a read lock.
    TTableReadLock lock(orders);
    EXPECT_TRUE(orders->Locate1(orders->ExternalSystemID(), TVariant(QStringLiteral("CB-1"))));
    EXPECT_EQ(ErrorWindow(), nullptr);
}

// A service that stalls or trickles its reply holds up no one: the main
// thread's timer keeps its pace while the synchroniser waits, and the error
// arrives in its window afterwards.
TEST_F(TravelLineSection, TheDeskKeepsTurningWhileTheServiceStallsOrTrickles)
{
    TLConnectStandIn service(QStringLiteral("hotel-login"), QStringLiteral("secret"));
    ASSERT_TRUE(service.Ready());
    ASSERT_NE(SyncOn(service), nullptr);
    // Both cases carry the same successful body and differ only in how it is delivered, so the
    // error can come only from the delivery.
    const struct {
        const char *Name;
        QJsonObject Reply;
    } cases[] = {
        {"stalled", {{QStringLiteral("ota_body"), QStringLiteral("<Success/>")},
                     {QStringLiteral("stall"), true}}},
        {"trickling", {{QStringLiteral("ota_body"), QStringLiteral("<Success/>")},
                       {QStringLiteral("trickle"), 0.05}}},
    };
    // A freeze would last the whole read time-out or deadline: 3 s.
    TWeb::SetReadTimeout(3000);
    TWeb::SetDeadline(3000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        service.SetReplies({TLConnectStandIn::Reply(u"HotelReadReservationRQ", c.Reply)});
        MainThreadPauses pauses;
        // LongestWhile gets the action to start, the condition that ends the measurement and an
        // upper limit. With limits of 3 s in the connection, the error window should appear long
        // before the 60 s are up.
        const qint64 longest =
            pauses.LongestWhile([] { TTravelLineView::Running()->ChannelManagerSync(); },
                                [this] { return ErrorWindow() != nullptr; }, 60000);
        ASSERT_NE(ErrorWindow(), nullptr);
        EXPECT_LT(longest, MainThreadPauses::Responsive)
            << "the desk stood still for " << longest << " ms";
        // Without this the second case would find the first one's window at once and end its
        // measurement before the reply had trickled at all.
        ErrorWindow()->close();
        QApplication::processEvents();
    }
    // The deadline is set through a static function and would otherwise stay in force for the
    // tests that follow.
    TWeb::SetDeadline(0);
}

// Failed runs show their errors in one window, brought up and updated; no
// timer starts a run while one is under way or a box waits for an answer.
TEST_F(TravelLineSection, OneErrorWindowAndNoRunBehindAnotherOrABox)
{
    TLConnectStandIn service(QStringLiteral("hotel-login"), QStringLiteral("secret"));
    ASSERT_TRUE(service.Ready());
    ASSERT_NE(SyncOn(service), nullptr);
    // This workstation has to be listed, or SeldomTimer would start nothing and the checks for a
    // missing second run would hold for the wrong reason.
    SetValue("31", Machine());
    TTravelLineView *view = TTravelLineView::Running();
    // Counts every visible window with the title, whereas ErrorWindow() stops at the first and
    // could not reveal a second.
    const auto windows = [] {
        int count = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("Канал-менеджер"))
                ++count;
        return count;
    };
    // Both properties are gathered because labels hold "text" and multi-line boxes "plainText". An
    // error window must be open when this is called, so the window count is asserted first.
    const auto shownText = [this] {
        QStringList texts;
        for (QWidget *w : ErrorWindow()->findChildren<QWidget *>())
            texts << w->property("text").toString() << w->property("plainText").toString();
        return texts.join(u'\n');
    };
    service.SetReplies({TLConnectStandIn::Reply(u"HotelReadReservationRQ",
                                                {{QStringLiteral("close"), true}})});
    view->SeldomTimer();
    ASSERT_TRUE(view->Sync()->WaitIdle(20000));
    ASSERT_EQ(windows(), 1);
    EXPECT_TRUE(shownText().contains(u"Не удалось обратиться к серверу TravelLine."));

    // The second failure is of another kind: the service answers, but with an error element. Its
    // differing text shows that the window's contents were replaced.
    service.SetReplies({TLConnectStandIn::Reply(
        u"HotelReadReservationRQ",
        {{QStringLiteral("ota_body"),
          QStringLiteral("<Errors><Error Type=\"6\" Code=\"450\">Denied</Error></Errors>")}})});
    // The first error window is still open here. It is not modal, so it does not hold the timer
    // back and the second run starts.
    view->SeldomTimer();
    ASSERT_TRUE(view->Sync()->WaitIdle(20000));
    EXPECT_EQ(windows(), 1) << "the window is updated, not joined by another";
    EXPECT_TRUE(shownText().contains(u"Обнаружены ошибки или предупреждения")) << shownText().toStdString();
    EXPECT_TRUE(shownText().contains(u"Authorization: Denied")) << shownText().toStdString();
    ErrorWindow()->close();
    QApplication::processEvents();

    // A run under way: the timer starts no second one.
    service.SetReplies({TLConnectStandIn::Reply(
        u"HotelReadReservationRQ", {{QStringLiteral("ota_body"), QStringLiteral("<Success/>")},
                                    {QStringLiteral("trickle"), 0.01}})});
    service.ClearRequests();
    // The slow reply keeps this run busy while the two ticks come; a tick that ignored it would
    // add a second fetch.
    view->ChannelManagerSync();
    view->SeldomTimer();
    view->SeldomTimer();
    ASSERT_TRUE(view->Sync()->WaitIdle(30000));
    int fetches = 0;
    // A run may send requests of other kinds, so only those whose SOAPAction names the reservation
    // fetch are counted.
    for (const StandInRequest &r : service.Calls())
        fetches += r.Header(QStringLiteral("SOAPAction")).contains(u"HotelReadReservationRQ") ? 1 : 0;
    EXPECT_EQ(fetches, 1);

    // A box waiting for an answer: the timer waits for the next tick.
    service.ClearRequests();
    QDialog box;
    box.setModal(true);
    // show() returns at once, unlike exec(), so the test can go on while the modal box is open.
    // The next line makes sure that Qt really treats it as the active one.
    box.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &box);
    view->SeldomTimer();
    // Checked while the box is still open and right after the tick: had a run been started, the
    // synchroniser would be busy now.
    EXPECT_FALSE(view->Sync()->Busy());
    box.close();
    EXPECT_TRUE(service.Calls().isEmpty());
}

TEST_F(TravelLineSection, Pictures)
{
    // Sample values, so that the picture shows a filled-in sheet; no run is started with them.
    SetValue("32", QStringLiteral("512"));
    SetValue("33", QStringLiteral("hotel@example.ru"));
    SetValue("34", QStringLiteral("secret"));
    Window.resize(1200, 800);
    TViewNode *node = Window.ViewsContainer()->FindNode(QStringLiteral("Канал-менеджер"));
    ASSERT_NE(node, nullptr);
    Window.NavigateToItem(true, false, {}, {}, node->Item(), false);
    // Pending events are handled after navigating, so the new page is laid out before it is drawn.
    QApplication::processEvents();
    SaveScreenshot(&Window, QStringLiteral("travelline-sheet"), QStringLiteral("screenshots"));
    Window.show();
    for (TTlmTable *table : {TravelLineRoomTypesTable, TravelLineServicesTable}) {
        // The mappings are found by their tables, not by caption as the section's own node is, so
        // renaming them does not affect this loop.
        TViewItem *item = Window.ViewsContainer()->FindItem(table);
        ASSERT_NE(item, nullptr);
        Window.NavigateToItem(true, false, {}, {}, item, false);
        QApplication::processEvents();
        SaveScreenshot(&Window,
                       table == TravelLineRoomTypesTable ? QStringLiteral("travelline-room-types")
                                                         : QStringLiteral("travelline-services"),
                       QStringLiteral("screenshots"));
        Window.show();
    }
}
