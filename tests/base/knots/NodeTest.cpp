/*
 * Checks the owner tree of TNode, the listeners of TItfObject with their TItfListening holders,
 * and the list helper TBidirectionalList. The tree tests use nodes that write their hooks into one
 * shared journal, so comparing the journal shows which hooks ran and in which order. Building a
 * tree runs hooks too, so a test clears the journal after the setup and before the step it
 * examines. The traversal and listener tests work alike: callbacks append letters or digits to a
 * string, whose order is the order of the calls.
 */
#include "base/knots/cuNode.h"

#include <QObject>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

#include <memory>
#include <string>
#include <vector>

namespace {

// A node that records its hooks into a shared journal.
class TracingNode : public TNode
{
public:
    // The journal is only pointed to and must outlive the node, as hooks may still write to it
    // while a tree is being taken down.
    TracingNode(std::string name, std::vector<std::string> *journal)
        : Name(std::move(name)), Journal(journal)
    {
    }
    ~TracingNode() override
    {
        if (Destroyed)
            ++*Destroyed;
    }

    std::string Name;
    std::vector<std::string> *Journal;
    // Optional counter of destructor runs; null means the node is not counted.
    int *Destroyed = nullptr;
    // When set, ValidateSub throws, which stands for an owner that does not accept a sub.
    bool Refuse = false;

protected:
    // The cast is unchecked, so trees with a TracingNode in them must consist of TracingNodes
    // only.
    static std::string NameOf(TNode *n)
    {
        return n ? static_cast<TracingNode *>(n)->Name : "nil";
    }
    void LocationChanged() override { Journal->push_back("Loc " + Name); }
    void SubChanged(TNode *AAdded, TNode *ARemoved) override
    {
        // Written as owner, added, removed: "Sub root nil C" says that root lost C and gained
        // nothing.
        Journal->push_back("Sub " + Name + " " + NameOf(AAdded) + " " + NameOf(ARemoved));
    }
    void ValidateSub(TNode *, TNode *) override
    {
        if (Refuse)
            throw std::runtime_error("refused");
    }
};

// The journal is declared before root and so destroyed after it, which lets the hooks run by
// root's destruction still write.
struct Tree : ::testing::Test
{
    std::vector<std::string> journal;
    TracingNode root{"root", &journal};
    // The node goes to the end of the owner's chain and is freed with the owner; the returned
    // pointer is only for looking at it.
    TracingNode *Add(const std::string &name, TNode *owner)
    {
        auto *n = new TracingNode(name, &journal);
        n->SetOwner(owner);
        return n;
    }
    std::string Order(TNode *owner)
    {
        std::string s;
        for (TNode *n = owner->FirstSub(); n; n = n->NextSibling())
            s += static_cast<TracingNode *>(n)->Name;
        return s;
    }
};

} // namespace

TEST_F(Tree, MovingWithinAndBetweenOwnersRunsHooksInOrder)
{
    TracingNode *a = Add("A", &root), *b = Add("B", &root), *c = Add("C", &root);
    TracingNode other("other", &journal);
    journal.clear();

    // The position counts the other subs without A: among B and C, 1 is the place between them.
    a->SetLocationByIndex(&root, 1); // A before C
    EXPECT_EQ(Order(&root), "BAC");
    // A move within one owner is told once, with the same node as both added and removed.
    EXPECT_EQ(journal, (std::vector<std::string>{"Loc A", "Sub root A A"}));

    journal.clear();
    c->SetOwner(&root); // already last: nothing
    b->SetLocation(&root, a); // already before A: nothing
    EXPECT_TRUE(journal.empty());

    c->SetLocation(&other, nullptr);
    // A move between owners is two changes, each with its own Loc and Sub entry: first C leaves
    // root, then it joins the other owner. The null sibling in the call means the end of the
    // chain.
    EXPECT_EQ(journal, (std::vector<std::string>{"Loc C", "Sub root nil C", "Loc C",
                                                 "Sub other C nil"}));
    EXPECT_EQ(Order(&root), "BA");
    EXPECT_EQ(c->Owner(), &other);
}

TEST_F(Tree, RefusedSubLeavesTreeUnchanged)
{
    TracingNode *a = Add("A", &root);
    TracingNode other("other", &journal);
    other.Refuse = true;
    journal.clear();
    // The refusal has to come before anything is unlinked. The empty journal below proves that not
    // even the old owner was told.
    EXPECT_THROW(a->SetOwner(&other), std::runtime_error);
    EXPECT_EQ(a->Owner(), &root);
    EXPECT_EQ(Order(&root), "A");
    EXPECT_TRUE(journal.empty());
}

TEST_F(Tree, FreeingANodeTellsItsOwnerAndFreesTheSubtree)
{
    int destroyed = 0;
    TracingNode *a = Add("A", &root);
    TracingNode *a1 = Add("A1", a);
    TracingNode *a2 = Add("A2", a1);
    Add("B", &root);
    // Only A and the nodes under it are counted, so 3 means the whole subtree went, down to the
    // second level.
    for (TracingNode *n : {a, a1, a2})
        n->Destroyed = &destroyed;
    journal.clear();
    delete a;
    EXPECT_EQ(destroyed, 3);
    // The owner learns first, while the subtree is still whole; the node's own
    // overrides are gone once its destructor runs.
    ASSERT_FALSE(journal.empty());
    // Only the first entry is compared; what the nodes below A write after it is left open.
    EXPECT_EQ(journal.front(), "Sub root nil A");
    EXPECT_EQ(Order(&root), "B");
}

TEST_F(Tree, PositionsAndDepthFirstOrder)
{
    // root(A(A1, A2(A21)), B)
    TracingNode *a = Add("A", &root), *a1 = Add("A1", a), *a2 = Add("A2", a);
    TracingNode *a21 = Add("A21", a2), *b = Add("B", &root);

    // A node without an owner has no position, which reads as -1.
    EXPECT_EQ(root.IndexInOwner(), -1);
    root.SetIndexInOwner(3); // a root stays a root
    EXPECT_EQ(root.Owner(), nullptr);
    EXPECT_EQ(root.SubCount(), 2);
    // Two subs have positions 0 and 1, so 2 is the first one past the end and gives null.
    EXPECT_EQ(root.GetSub(2), nullptr);
    EXPECT_EQ(a2->IndexInOwner(), 1);
    // Counts the owners above the node: A2, A and root make 3.
    EXPECT_EQ(a21->Level(), 3);
    EXPECT_EQ(a21->RootOwner(), &root);
    // The last node of the subtree in depth-first order, however deep: B for root, but A21 for A,
    // whose last sub A2 has a sub of its own. A leaf has none and gives null.
    EXPECT_EQ(root.LastAbsoluteSub(), b);
    EXPECT_EQ(a->LastAbsoluteSub(), a21);
    EXPECT_EQ(a1->LastAbsoluteSub(), nullptr);
    EXPECT_TRUE(root.IsOwnerOf(a21));
    // A node does not count as its own owner.
    EXPECT_FALSE(a21->IsOwnerOf(a21));

    std::vector<TNode *> forward;
    // The walk goes down to the first sub, then to the next sibling, and climbs when there is
    // none: after A21 it passes A2 and A to reach B.
    for (TNode *n = &root; n; n = n->NextAbsolute())
        forward.push_back(n);
    EXPECT_EQ(forward, (std::vector<TNode *>{&root, a, a1, a2, a21, b}));
    std::vector<TNode *> backward;
    for (TNode *n = b; n; n = n->PreviousAbsolute())
        backward.push_back(n);
    EXPECT_EQ(backward, (std::vector<TNode *>{b, a21, a2, a1, a, &root}));
    // Counted from root as 0 in the order above, which puts B at 5.
    EXPECT_EQ(b->AbsoluteIndex(), 5);
    // The search starts above the node and takes the nearest match: A2, though A and root have the
    // same type.
    EXPECT_EQ(a21->FindOwnerByClassType<TracingNode>(), a2);
}

namespace {

// Leaves its letter when it is processed, so the string shows the order of the visits.
class Visitor : public TNode
{
public:
    Visitor(char c, std::string *out) : C(c), Out(out) {}
    char C;
    std::string *Out;

protected:
    bool DoProcess(NativeInt, NativeInt, NativeInt) override
    {
        *Out += C;
        return true;
    }
};

} // namespace

TEST(Node, TraversalsArePreOrderForwardAndPostOrderBackward)
{
    std::string out;
    // The tree is r(a(x), b). The string is declared before r and so outlives the nodes that write
    // to it.
    Visitor r('r', &out);
    auto *a = new Visitor('a', &out);
    a->SetOwner(&r);
    (new Visitor('x', &out))->SetOwner(a);
    (new Visitor('b', &out))->SetOwner(&r);

    // The fourth argument chooses the direction. Forward, an owner comes before its subs;
    // backward, the subs come last to first and the owner after them, so "bxar" is "raxb"
    // reversed.
    r.ProcessSelfAndSub(0, 0, 0, true);
    EXPECT_EQ(out, "raxb");
    out.clear();
    r.ProcessSelfAndSub(0, 0, 0, false);
    EXPECT_EQ(out, "bxar");
    out.clear();
    // The last argument, false, keeps the walk to the direct subs: x, one level deeper, is left
    // out, and so is r itself.
    r.ProcessSub(0, 0, 0, true, false);
    EXPECT_EQ(out, "ab");
}

TEST(ItfObject, ListenersAreCalledLatestFirstAndSurviveSelfRemoval)
{
    TItfObject object;
    std::string calls;
    // All events made here share one object pointer, so the key alone tells them apart.
    auto make = [&](char c, quintptr key) {
        return TItfNotifyEvent::Make(&calls, key, [&calls, c](TItfObject *, NativeInt, NativeInt,
                                                              NativeInt) { calls += c; });
    };
    TItfNotifyEvent a = make('a', 1), b = make('b', 2);
    // Made without a callable, which is filled in next, because the lambda has to name the very
    // event it unregisters.
    TItfNotifyEvent self = TItfNotifyEvent::Make(&calls, 3, nullptr);
    self.Call = [&](TItfObject *sender, NativeInt, NativeInt, NativeInt) {
        calls += 's';
        // Changes the list of listeners while Notify is going through it; the listeners after this
        // one must still be called.
        sender->UnregisterListener(self);
    };
    object.RegisterListener(a);
    object.RegisterListener(b);
    object.RegisterListener(b); // twice: called twice
    object.RegisterListener(self);
    object.Notify(1, 0, 0);
    // Latest first: self, b twice, then a. Three registrations are left, since self removed its
    // own.
    EXPECT_EQ(calls, "sbba");
    EXPECT_EQ(object.ListenerCount(), 3);

    calls.clear();
    object.UnregisterListener(b); // the later registration goes first
    object.Notify(1, 0, 0);
    EXPECT_EQ(calls, "ba");
}

TEST(ItfObject, MethodListenersAreTheSameListenerByObjectAndMethod)
{
    struct Listener
    {
        int Count = 0;
        // Adds the notice number and does not just count, so a total of 5 shows one call with the
        // right argument.
        void OnNotify(TItfObject *, NativeInt ANotify, NativeInt, NativeInt) { Count += ANotify; }
    };
    TItfObject object;
    Listener one, two;
    object.RegisterListener(TItfNotifyEvent::Method(&one, &Listener::OnNotify));
    object.RegisterListener(TItfNotifyEvent::Method(&two, &Listener::OnNotify));
    // The event is built anew, not kept from the registration: equal object and method are enough
    // to find it. The other listener has the same method but another object and must stay.
    object.UnregisterListener(TItfNotifyEvent::Method(&one, &Listener::OnNotify));
    object.Notify(5, 0, 0);
    EXPECT_EQ(one.Count, 0);
    EXPECT_EQ(two.Count, 5);
}

// A registration ends with whichever side goes first, and follows its holder
// when moved; an object's own unregistration leaves the holder empty.
TEST(ItfListening, EndsWithWhicheverSideGoesFirst)
{
    int calls = 0;
    auto listener = [&calls](quintptr AKey) {
        return TItfNotifyEvent::Make(
            &calls, AKey, [&calls](TItfObject *, NativeInt, NativeInt, NativeInt) { ++calls; });
    };
    auto object = std::make_unique<TItfObject>();
    TItfListening first, second;
    first.Listen(object.get(), listener(1));
    {
        TItfListening gone;
        gone.Listen(object.get(), listener(2));
        // The registration passes to the second holder and the first is left empty, so leaving the
        // block ends nothing and both listeners still hear the notice.
        second = std::move(gone);
        EXPECT_FALSE(gone);
    }
    object->Notify(1, 0, 0);
    EXPECT_EQ(calls, 2);

    first.Stop();
    EXPECT_EQ(object->ListenerCount(), 1);
    // Unregistered past its holder, through the object and an equal event. The holder must notice,
    // or it would later try to end a registration that is gone.
    object->UnregisterListener(listener(2));
    EXPECT_FALSE(second);
    // An emptied or stopped holder can be used again.
    second.Listen(object.get(), listener(2));
    first.Listen(object.get(), listener(1));

    object.reset(); // before its listeners: both are left empty
    EXPECT_EQ(first.Object(), nullptr);
    EXPECT_EQ(second.Object(), nullptr);
    // Stopping an empty holder must do nothing, as the object it listened to no longer exists.
    first.Stop();
}

// A listener held by a QObject is called while its holder lives; once the
// holder is closed (as the widgets layer tells) it hears of no change but
// still of other notices, and it stays registered with what it holds.
TEST(ItfObject, HeldListenersFollowTheirHolder)
{
    // Static, so that the lambda below can reach it without a capture.
    static QSet<const QObject *> closed;
    SetItfHolderClosedTest([](const QObject *AHolder) { return closed.contains(AHolder); });
    struct Holder : QObject {
        std::string Calls;
        void OnNotify(TItfObject *, NativeInt ANotify, NativeInt, NativeInt)
        {
            // Gives one digit for each notice, which works for numbers 0 to 9.
            Calls += char('0' + ANotify);
        }
    };
    TItfObject object;
    auto method = std::make_unique<Holder>();
    auto maker = std::make_unique<Holder>();
    QObject control;
    std::string other;
    TItfListening held;
    held.Listen(&object, TItfNotifyEvent::Method(method.get(), &Holder::OnNotify));
    object.RegisterListener(TItfNotifyEvent::Make(
        maker.get(), 1, [&maker](TItfObject *, NativeInt ANotify, NativeInt, NativeInt) {
            // Follows the pointer at call time. Once the maker is freed this must not run again,
            // and only the end of its holder keeps it from being called.
            maker->Calls += char('0' + ANotify);
        }));
    // A string is no QObject and cannot act as a holder, so this listener gets one by name through
    // HeldBy.
    object.RegisterListener(TItfNotifyEvent::Make(&other, 1, [&other](TItfObject *, NativeInt ANotify,
                                                                       NativeInt, NativeInt) {
                                other += char('0' + ANotify);
                            }).HeldBy(&control));
    // The steps build on each other and must stay in this order: in the last row the named holder
    // is still closed, so one of the three listeners counts. A null text means that the holder is
    // gone and there is nothing to compare.
    const struct {
        const char *Name;
        std::function<void()> Step;
        int Told; // ListenerCount afterwards
        const char *Method, *Maker, *Other; // what a change (1) and a notice 4 reach
    } steps[] = {
        {"all live", [] {}, 3, "14", "14", "14"},
        {"the method's holder closed", [&] { closed.insert(method.get()); }, 2, "4", "14", "14"},
        {"shown again", [&] { closed.remove(method.get()); }, 3, "14", "14", "14"},
        {"the named holder closed", [&] { closed.insert(&control); }, 2, "14", "14", "4"},
        {"the maker's holder freed", [&] { maker.reset(); }, 1, "14", nullptr, "4"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.Name);
        step.Step();
        if (method)
            method->Calls.clear();
        if (maker)
            maker->Calls.clear();
        other.clear();
        // The count leaves out a listener whose holder is closed, though it stays registered: 3
        // falls to 2 and returns to 3 when the holder is shown again.
        EXPECT_EQ(object.ListenerCount(), step.Told);
        object.Notify(ItfNotifyChanged, 0, 0);
        object.Notify(4, 0, 0);
        EXPECT_EQ(method->Calls, step.Method);
        if (step.Maker) {
            EXPECT_EQ(maker->Calls, step.Maker);
        }
        EXPECT_EQ(other, step.Other);
    }
    // Still registered: the registration ends as before.
    EXPECT_TRUE(held);
    held.Stop();
    EXPECT_FALSE(held);
    // The closed test is not tied to this test's objects, so it is taken away here, before other
    // tests run.
    SetItfHolderClosedTest(nullptr);
}

TEST(BidirectionalList, RemovingTheOnlyItemClearsBothAnchors)
{
    struct Item
    {
        Item *Next = nullptr, *Prev = nullptr;
    };
    using L = TBidirectionalList<Item>;
    // The helper reaches the links through these four functions, given by position: read next,
    // read previous, set next, set previous. The two anchors belong to the caller and are updated
    // by each call.
    L::Links links{[](Item *i) { return i->Next; }, [](Item *i) { return i->Prev; },
                   [](Item *i, Item *p) { i->Next = p; }, [](Item *i, Item *p) { i->Prev = p; }};
    Item x, y, z;
    Item *first = nullptr, *last = nullptr;
    L::Insert(links, first, last, &x, nullptr);
    L::Insert(links, first, last, &z, nullptr);
    // Inserted before z, while a null place means the end, so the order is x y z and z stands at
    // 2.
    L::Insert(links, first, last, &y, &z);
    EXPECT_EQ(TDirectionalList<Item>::IndexOf(links.Next, first, &z, 0), 2);
    L::Move(links, first, last, &x, nullptr); // y z x
    EXPECT_EQ(first, &y);
    EXPECT_EQ(last, &x);
    L::Remove(links, first, last, &y);
    L::Remove(links, first, last, &z);
    // The last item is both first and last, so its removal has to clear both anchors; one left
    // behind would point to an item no longer in the list.
    L::Remove(links, first, last, &x);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(last, nullptr);
}
