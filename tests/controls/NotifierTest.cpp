/*
 * Checks a notifier that queues notifications, merges them while an update is open and hands each
 * batch to its links as a linked list. Outside BeginUpdate and EndUpdate a post is delivered at
 * once; inside, MergeInto decides what becomes of a new notification and a queued one, and
 * EndUpdate delivers what remains. Links are also called with a null list when the notifier is
 * destroyed, so whatever a link captures must outlive the notifier.
 */
#include "controls/widgets/baNotifier.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace
{

// A flags notification of another class: never merges with TFlagsNotify.
class OtherNotify : public TFlagsNotify
{
public:
    using TFlagsNotify::TFlagsNotify;
};

// A notification that cancels a queued one of its class.
class CancelNotify : public TNotify
{
public:
    explicit CancelNotify(TNotifier *N, int AAnswer) : TNotify(N), Answer(AAnswer) {}
    int MergeInto(TNotify *AQueued) override
    {
        return dynamic_cast<CancelNotify *>(AQueued) ? Answer : 0;
    }
    int Answer;
};

// Turns each delivery into one string: the link's name, then the flags in queue order, "n" for a
// notification without flags, or "nil" for the null list.
struct Recorder {
    QStringList Calls;
    TNRNotifyEvent Link(TNotifier &N, const QString &AName, quintptr AKey)
    {
        return TNotifier::Link(this, AKey, [this, AName](TNotifier *, TNotify *AFirst) {
            QStringList batch;
            for (TNotify *n = AFirst; n; n = n->Next()) {
                if (auto *f = dynamic_cast<TFlagsNotify *>(n))
                    batch << QString::number(f->Flags());
                else
                    batch << QStringLiteral("n");
            }
            Calls << AName + QLatin1Char(':') +
                         (AFirst ? batch.join(QLatin1Char(',')) : QStringLiteral("nil"));
        });
    }
};

} // namespace

TEST(Notifier, PostsMergeWhilePendingAndDeliverAtOnceOtherwise)
{
    Recorder r; // outlives the notifier, which calls it when destroyed
    TNotifier n;
    n.RegisterLink(r.Link(n, QStringLiteral("a"), 1));
    n.Post(1);
    n.Post(2);
    EXPECT_EQ(r.Calls, QStringList({"a:1", "a:2"}));

    r.Calls.clear();
    n.BeginUpdate();
    n.Post(1);
    n.Post(4);
    n.Post<OtherNotify>(8); // another class: stays apart
    n.Post(2);              // folds into the first one, walking back past the other class
    EXPECT_TRUE(r.Calls.isEmpty());
    n.EndUpdate();
    EXPECT_EQ(r.Calls, QStringList({"a:7,8"}));
}

TEST(Notifier, MergeAnswersSupersedeAndCancel)
{
    struct Case {
        // 2 leaves one of the two notifications, 3 leaves none, so the link is not called at all,
        // and 4 and 0 leave both.
        int Answer;
        const char *Expected;
    } cases[] = {{2, "a:n"}, {3, ""}, {4, "a:n,n"}, {0, "a:n,n"}};
    for (const Case &c : cases) {
        Recorder r;
        TNotifier n;
        n.RegisterLink(r.Link(n, QStringLiteral("a"), 1));
        n.BeginUpdate();
        (new CancelNotify(&n, 0))->Post();
        (new CancelNotify(&n, c.Answer))->Post();
        n.EndUpdate();
        EXPECT_EQ(r.Calls.join(QLatin1Char('|')), QLatin1String(c.Expected)) << c.Answer;
    }
}

TEST(Notifier, LinksAreCalledLatestFirstAndMayUnregisterThemselves)
{
    QStringList calls;
    TNRNotifyEvent a, b, c;
    TNotifier n;
    a = TNotifier::Link(&calls, 1, [&](TNotifier *, TNotify *) { calls << "a"; });
    // b is captured by reference because the lambda is built before b is assigned; a copy would
    // hold the empty link.
    b = TNotifier::Link(&calls, 2, [&](TNotifier *ASender, TNotify *) {
        calls << "b";
        ASender->UnregisterLink(b);
    });
    c = TNotifier::Link(&calls, 3, [&](TNotifier *, TNotify *) { calls << "c"; });
    n.RegisterLink(a);
    n.RegisterLink(b);
    n.RegisterLink(c);
    n.Post(1);
    EXPECT_EQ(calls, QStringList({"c", "b", "a"}));
    calls.clear();
    n.Post(1);
    EXPECT_EQ(calls, QStringList({"c", "a"}));

    // Unregistering removes the latest registration of an equal link only.
    n.RegisterLink(a);
    // With a registered twice, one removal leaves the older registration in its old place, after
    // c.
    n.UnregisterLink(a);
    n.UnregisterLink(b); // not registered: ignored
    calls.clear();
    n.Post(1);
    EXPECT_EQ(calls, QStringList({"c", "a"}));
}

TEST(Notifier, PostDuringDeliveryIsANewBatchAndDestructionTellsEveryLink)
{
    QStringList calls;
    {
        // The inner scope destroys the notifier while calls is still alive to record the null
        // call.
        TNotifier n;
        bool reposted = false;
        n.RegisterLink(TNotifier::Link(&calls, 1, [&](TNotifier *ASender, TNotify *AFirst) {
            calls << (AFirst ? QString::number(TNotifier::BatchFlags(AFirst))
                             : QStringLiteral("nil"));
            // The null test keeps the link from posting to a notifier being destroyed, and
            // reposted stops it from answering its own post forever.
            if (AFirst && !reposted) {
                reposted = true;
                ASender->Post(2);
            }
        }));
        n.Post(1);
        EXPECT_EQ(calls, QStringList({"1", "2"}));
        calls.clear();
    }
    EXPECT_EQ(calls, QStringList({"nil"}));
}

TEST(Notifier, BatchIsFreedWhenALinkRaises)
{
    // Static, because a local class cannot use the function's automatic variables.
    static int alive = 0;
    struct Counted : TFlagsNotify {
        explicit Counted(TNotifier *N) : TFlagsNotify(N) { ++alive; }
        ~Counted() override { --alive; }
    };
    TNotifier n;
    n.RegisterLink(TNotifier::Link(&n, 1, [](TNotifier *, TNotify *AFirst) {
        // The null call comes from the notifier's destructor, where an escaping exception would
        // end the program.
        if (AFirst)
            throw std::runtime_error("link failed");
    }));
    EXPECT_THROW(n.Post<Counted>(1), std::runtime_error);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(n.FirstQueued(), nullptr);
}
