/*
 * Checks how a control's client object works with the painter it draws through: measuring, mouse
 * state, change flags, state shared between two clients, and what is left when the painter is
 * destroyed. Each client is driven by direct calls. The flags of a change end up in the client's
 * Applied list, which the tests compare to tell calls that had an effect from calls that had none.
 */
#include "ControlsTestUtil.h"

#include <gtest/gtest.h>

#include <memory>

TEST(PainterClient, CalcSizeClampsAndAsksThePainterOnlyForAutomaticSides)
{
    struct Case {
        bool AutoW, AutoH;
        int Min, Max, W, H;
        int ExpectW, ExpectH;
    } cases[] = {
        {false, false, 30, 10, 5, 7, 30, 7},  // maximum below minimum: the minimum
        {false, false, 0, 40, 50, 7, 40, 7},  // capped
        {true, false, 0, 40, 50, 7, 20, 7},   // the base painter chooses 20
        {false, true, 0, 100, 50, 7, 50, 20}, // a given width is kept
        {true, true, 0, 10, 50, 7, 20, 20},   // an automatic width is not clamped
    };
    TPainter painter;
    for (const Case &c : cases) {
        TestClient client;
        client.SetPainter(&painter);
        TCanvas canvas;
        int w = c.W, h = c.H;
        client.CalcSize(canvas, c.AutoW, c.AutoH, c.Min, c.Max, w, h);
        EXPECT_EQ(w, c.ExpectW);
        EXPECT_EQ(h, c.ExpectH);
    }
}

TEST(PainterClient, LeftButtonUpCompletesAClickOnlyWhilePressedAndHot)
{
    TestClient client;
    client.MouseMove(true);
    client.LeftButtonDown();
    EXPECT_TRUE(client.LeftButtonUp());
    client.LeftButtonDown();
    client.MouseMove(false); // the pointer left the control
    EXPECT_FALSE(client.LeftButtonUp());
    // Leaving took away the hot state and the release the pressed one, so nothing is left over for
    // the next click.
    EXPECT_EQ(client.State(), TPainterClientStates());
}

TEST(PainterClient, SameValuesSendNoChangeAndStateChangesAskThePainter)
{
    // A painter that wants a repaint for every state change and a re-measure
    // for every caption change.
    struct AskingPainter : TPainter {
        void ClientChanges(TPainterClient *, bool ACaption, int, int, TPainterClientStates AOld,
                           TPainterClientStates ANew, bool &AAdjust, bool &AInvalidate) override
        {
            // A caption change asks for both a re-measure and a repaint, a state change for a
            // repaint alone. In Applied they show up as 3 and 1.
            AAdjust = ACaption;
            AInvalidate = AOld != ANew || ACaption;
        }
    } painter;
    TestClient client;
    client.SetPainter(&painter);
    // Only the calls below are to be counted, so anything recorded while the painter was attached
    // is dropped.
    client.Applied.clear();
    client.SetCaption(QStringLiteral("Ок"));
    client.SetCaption(QStringLiteral("Ок"));
    client.SetChecked(false);
    client.SetEnabled(true);
    client.SetForceState({});
    client.SetImageIndex(-1);
    // Six calls leave one entry: the second caption equals the first, and the other four set
    // values a new client already has.
    EXPECT_EQ(client.Applied, std::vector<int>({3}));
    client.SetForceState(psPressed);
    EXPECT_EQ(client.ActualState(), TPainterClientStates(psPressed));
    EXPECT_EQ(client.Applied, std::vector<int>({3, 1}));
    // The forced psPressed is still set here, yet State() does not report it; ActualState() above
    // did.
    client.SetEnabled(false);
    EXPECT_EQ(client.State(), TPainterClientStates(psDisabled));
}

TEST(PainterClient, PartnersShareTheirStateBothWays)
{
    TestClient a;
    // Held by pointer so that it can be destroyed while its partner lives on.
    auto b = std::make_unique<TestClient>();
    a.SetSyncClient(b.get());
    EXPECT_EQ(b->SyncClient(), &a);
    b->MouseMove(true);
    EXPECT_EQ(a.ActualState(), TPainterClientStates(psHot));
    EXPECT_EQ(a.Applied, std::vector<int>({1})); // the partner repaints with the shared look
    b.reset();
    EXPECT_EQ(a.SyncClient(), nullptr);
    EXPECT_EQ(a.ActualState(), TPainterClientStates());
}

TEST(Painter, FreeingAPainterDetachesItsClientsWhichThenDrawTheFallback)
{
    auto painter = std::make_unique<TPainter>();
    TestClient a, b;
    a.SetPainter(painter.get());
    b.SetPainter(painter.get());
    EXPECT_EQ(painter->Notifier()->LinkCount(), 2);
    painter.reset();
    EXPECT_EQ(a.QueryPainter(), nullptr);
    EXPECT_EQ(b.QueryPainter(), nullptr);

    QImage image = FilledImage(6, 5);
    PaintOn(image, [&](TCanvas &c) { a.Draw(c, QRect(0, 0, 6, 5)); });
    // The rectangle spans columns 0 to 5 and rows 0 to 4, so the black pixels lie on its outline
    // and the white ones just inside.
    EXPECT_EQ(Pixel(image, 0, 0), QColor(Qt::black));
    EXPECT_EQ(Pixel(image, 5, 4), QColor(Qt::black));
    EXPECT_EQ(Pixel(image, 3, 4), QColor(Qt::black));
    EXPECT_EQ(Pixel(image, 1, 1), QColor(Qt::white));
    EXPECT_EQ(Pixel(image, 4, 3), QColor(Qt::white));
}

TEST(Painter, NotifyClientsPostsNonZeroFlags)
{
    TPainter painter;
    TestClient client;
    client.SetPainter(&painter);
    painter.NotifyClients(0);
    painter.NotifyClients(cfRepaint | cfCursor);
    // Zero flags add no entry and the two combined flags arrive together as one. Applied was not
    // cleared after SetPainter, so attaching the base painter must add nothing either.
    EXPECT_EQ(client.Applied, std::vector<int>({9}));
}
