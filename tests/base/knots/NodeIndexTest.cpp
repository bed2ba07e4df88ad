// The indexed reads of an owner tree's chains (GetSub, SubCount,
// IndexInOwner): every loop over the positions in order walks each link a
// few times at most, however long the chain, also while it adds or removes
// subs as it goes; the reads agree with the chain through any change; and
// threads reading one tree each keep their own places.
#include "base/knots/cuNode.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// Made with an owner, a node joins that owner's chain at once. The tests keep no pointer to free
// it by, since a freed owner takes its subs with it.
class NiNode : public TNode
{
public:
    NiNode() = default;
    explicit NiNode(TNode *AOwner) { SetOwner(AOwner); }
};

// Each new node goes to the end of the chain, so the chain's order is the order of creation.
void NiFill(TNode &AOwner, int ACount)
{
    for (int i = 0; i < ACount; ++i)
        new NiNode(&AOwner);
}

} // namespace

TEST(NodeIndexedReads, EveryLoopOverThePositionsWalksEachLinkAFewTimes)
{
    // Long enough to tell the two costs apart: the bound below is 8 * 3000 = 24,000 steps, while
    // walking from an end for each read would take about 4,500,000.
    constexpr int n = 3000;
    const struct {
        const char *Loop;
        std::function<void(TNode &A, TNode &B)> Run;
    } loops[] = {
        {"forward, the count asked at every step",
         [](TNode &A, TNode &) {
             for (NativeInt i = 0; i < A.SubCount(); ++i)
                 ASSERT_NE(A.GetSub(i), nullptr);
         }},
        {"backward",
         [](TNode &A, TNode &) {
             for (NativeInt i = A.SubCount() - 1; i >= 0; --i)
                 ASSERT_NE(A.GetSub(i), nullptr);
         }},
        {"every other position, then past the end",
         [](TNode &A, TNode &) {
             for (NativeInt i = 0; i < A.SubCount(); i += 2)
                 ASSERT_NE(A.GetSub(i), nullptr);
             // Reads past the end must be cheap too. A hundred of them, each walking the whole
             // chain to find nothing, would cost 300,000 steps and break the bound.
             for (NativeInt i = n; i < n + 100; ++i)
                 ASSERT_EQ(A.GetSub(i), nullptr);
         }},
        {"each sub's position, first to last",
         [](TNode &A, TNode &) {
             NativeInt i = 0;
             // The walk by siblings gives the expected number, so IndexInOwner is compared with
             // the links themselves and not with GetSub.
             for (TNode *sub = A.FirstSub(); sub; sub = sub->NextSibling())
                 ASSERT_EQ(sub->IndexInOwner(), i++);
         }},
        {"each sub's position, last to first",
         [](TNode &A, TNode &) {
             NativeInt i = n - 1;
             for (TNode *sub = A.LastSub(); sub; sub = sub->PreviousSibling())
                 ASSERT_EQ(sub->IndexInOwner(), i--);
         }},
        {"two chains in step",
         [](TNode &A, TNode &B) {
             for (NativeInt i = 0; i < A.SubCount() && i < B.SubCount(); ++i) {
                 ASSERT_NE(A.GetSub(i), nullptr);
                 // B is read from its end while A is read from its start, so the reads alternate
                 // between two chains at unrelated positions. A single place shared by both chains
                 // would be lost at every read.
                 ASSERT_NE(B.GetSub(B.SubCount() - 1 - i), nullptr);
             }
         }},
        {"a sub added at the end at every step",
         [](TNode &A, TNode &) {
             // The bound is the fixed n. The chain grows by one sub at each step, so a loop up to
             // SubCount would never reach its end.
             for (NativeInt i = 0; i < n; ++i) {
                 ASSERT_NE(A.GetSub(i), nullptr);
                 new NiNode(&A);
             }
             ASSERT_EQ(A.SubCount(), 2 * n);
         }},
        {"a sub added first at every step",
         [](TNode &A, TNode &) {
             // Each insertion in front shifts the subs by one, so the next unread sub is two
             // positions on. After k steps there are k new subs in front, and the original sub k
             // stands at k + k = 2k.
             for (NativeInt i = 0; i < 2 * n; i += 2) {
                 TNode *read = A.GetSub(i);
                 ASSERT_NE(read, nullptr);
                 (new NiNode)->SetLocation(&A, A.FirstSub());
                 // The sub just read must now be found one position later, so a place remembered
                 // before the insertion has to follow the shift.
                 ASSERT_EQ(A.GetSub(i + 1), read);
             }
         }},
        {"every other sub freed, forward",
         [](TNode &A, TNode &) {
             // Here k counts the original subs and i is the position in the shrinking chain.
             // Freeing the sub at i brings the next one to i, so i moves on only past a sub that
             // stays.
             for (NativeInt i = 0, k = 0; i < A.SubCount(); ++k)
                 if (k % 2 == 0)
                     delete A.GetSub(i);
                 else
                     ++i;
             ASSERT_EQ(A.SubCount(), n / 2);
         }},
        {"every third sub freed, backward",
         [](TNode &A, TNode &) {
             // Going backward, a freed sub shifts only positions already visited, so i is still
             // the original position. Positions 0, 3 ... 2997 go: 1000 of 3000, leaving 2000.
             for (NativeInt i = A.SubCount() - 1; i >= 0; --i)
                 if (i % 3 == 0)
                     delete A.GetSub(i);
             ASSERT_EQ(A.SubCount(), n - n / 3);
         }},
        {"each sub moved to the other chain by position",
         [](TNode &A, TNode &B) {
             // An even i puts the sub at the end of B, an odd one just before B's last sub. Both
             // chains change at each step while their counts and positions are being read.
             for (NativeInt i = A.SubCount() - 1; i >= 0; --i)
                 A.GetSub(i)->SetLocationByIndex(&B, B.SubCount() - i % 2);
             ASSERT_EQ(B.SubCount(), 2 * n);
         }},
    };
    for (const auto &loop : loops) {
        SCOPED_TRACE(loop.Loop);
        // The loops change their chains, so each gets two fresh ones. They are filled before the
        // counter is read, which keeps the filling out of the measured steps.
        NiNode a, b;
        NiFill(a, n);
        NiFill(b, n);
        const quint64 before = TNode::SubWalkSteps();
        // A failed ASSERT inside a loop returns only from its lambda. The bound is still checked
        // and the remaining loops still run.
        loop.Run(a, b);
        // A plain list walks some n * n / 2 links here.
        EXPECT_LE(TNode::SubWalkSteps() - before, quint64(8 * n));
    }
}

// A random run over a dozen chains, more than one thread remembers places
// for: subs added, freed and moved by position and by sibling, each read
// compared with the chain kept beside.
TEST(NodeIndexedReads, AgreeWithTheChainThroughRandomChanges)
{
    constexpr int owners = 12;
    NiNode roots[owners];
    // The model: chains[o][k] must be the sub at position k of roots[o]. Every change below is
    // made to both sides, or the later comparisons mean nothing.
    std::vector<std::vector<TNode *>> chains(owners);
    // The fixed seed makes each run the same, so the step number in a failure message is enough to
    // find the place again.
    QRandomGenerator random(146);
    // Gives 0 to AMax - 1. Callers therefore pass size + 1 where the end of the chain is a valid
    // place, and test size first where a sub must exist.
    const auto pick = [&](int AMax) { return int(random.bounded(AMax)); };
    // A position at or past the end must read as null. The ASSERT leaves only this lambda, so the
    // calls are wrapped in ASSERT_NO_FATAL_FAILURE to stop the test itself.
    const auto check = [&](int AOwner, int AIndex) {
        const std::vector<TNode *> &chain = chains[size_t(AOwner)];
        ASSERT_EQ(roots[AOwner].GetSub(AIndex),
                  AIndex < int(chain.size()) ? chain[size_t(AIndex)] : nullptr);
    };
    for (int step = 0; step < 40000; ++step) {
        const int o = pick(owners);
        std::vector<TNode *> &chain = chains[size_t(o)];
        const int size = int(chain.size());
        // Cases 0 to 6 take one step in ten each. The default takes the other three, so single
        // reads at random positions are the commonest step.
        switch (pick(10)) {
        case 0: { // a new sub at a position
            // May equal size, which means the end: by position that is the index after the last
            // sub, by sibling it is a null sibling.
            const int at = pick(size + 1);
            auto *node = new NiNode;
            if (pick(2))
                node->SetLocationByIndex(&roots[o], at);
            else
                node->SetLocation(&roots[o], at < size ? chain[size_t(at)] : nullptr);
            chain.insert(chain.begin() + at, node);
            break;
        }
        case 1: // freed
            if (size > 0) {
                const int at = pick(size);
                // The sub is deleted directly, without telling its owner first; the node's
                // destruction must take it out of the chain.
                delete chain[size_t(at)];
                chain.erase(chain.begin() + at);
            }
            break;
        case 2: // moved to another chain, or within its own
            if (size > 0) {
                const int at = pick(size);
                TNode *node = chain[size_t(at)];
                const int to = pick(owners);
                // Erased before the target's size is read, because both may be the same chain. A
                // position within the own chain counts the subs without the moved one: moving A of
                // A B C to 1 gives B A C.
                chain.erase(chain.begin() + at);
                std::vector<TNode *> &target = chains[size_t(to)];
                const int place = pick(int(target.size()) + 1);
                node->SetLocationByIndex(&roots[to], place);
                target.insert(target.begin() + place, node);
            }
            break;
        case 3: // a sub's position
            if (size > 0) {
                const int at = pick(size);
                ASSERT_EQ(chain[size_t(at)]->IndexInOwner(), at) << step;
            }
            break;
        case 4:
            ASSERT_EQ(roots[o].SubCount(), size) << step;
            break;
        case 5: { // a run of positions, forward or back
            // The start may lie up to one past the end. A forward run goes on beyond the chain,
            // and a backward one stays at 0: from 5 with length 10 it reads 5 to 0, then 0 four
            // more times.
            const int from = pick(size + 2);
            const int length = pick(40);
            const bool back = pick(2);
            for (int k = 0; k < length; ++k)
                ASSERT_NO_FATAL_FAILURE(check(o, back ? std::max(from - k, 0) : from + k)) << step;
            break;
        }
        case 6: // emptied now and then
            // One step in 500 on average, so that chains have time to grow between clearings.
            if (pick(50) == 0) {
                roots[o].ClearSub();
                chain.clear();
            }
            break;
        default: // a position anywhere, past the end too
            ASSERT_NO_FATAL_FAILURE(check(o, pick(size + 3))) << step;
            break;
        }
    }
    // The last check follows the sibling links only, so a chain with damaged links is found even
    // if the indexed reads agreed.
    for (int o = 0; o < owners; ++o) {
        std::vector<TNode *> walked;
        for (TNode *n = roots[o].FirstSub(); n; n = n->NextSibling())
            walked.push_back(n);
        EXPECT_EQ(walked, chains[size_t(o)]);
    }
}

TEST(NodeIndexedReads, ThreadsReadingOneTreeEachKeepTheirOwnPlaces)
{
    constexpr int n = 2000;
    NiNode lists[3];
    std::vector<std::vector<TNode *>> chains(3);
    // The lengths differ (2000, 2100 and 2200), so a place carried over from one list to another
    // would not fit. The expected chains are finished before a thread starts and are only read
    // afterwards.
    for (int l = 0; l < 3; ++l) {
        NiFill(lists[l], n + 100 * l);
        for (TNode *sub = lists[l].FirstSub(); sub; sub = sub->NextSibling())
            chains[size_t(l)].push_back(sub);
    }
    // One slot for each thread, sized beforehand: no two threads write the same element, and the
    // results are read only after the joins.
    std::vector<int> wrong(4, 0);
    std::vector<quint64> steps(4, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            // Both counter readings are taken on the reading thread, around its own reads.
            const quint64 before = TNode::SubWalkSteps();
            for (int round = 0; round < 5; ++round)
                for (int l = 0; l < 3; ++l) {
                    const std::vector<TNode *> &chain = chains[size_t(l)];
                    const NativeInt count = lists[l].SubCount();
                    // Threads 0 and 2 go forward, 1 and 3 backward. Mismatches are added up here
                    // and checked on the main thread, so a broken read does not print thousands of
                    // failures.
                    for (NativeInt i = 0; i < count; ++i) {
                        // The threads go different ways along the chain.
                        const NativeInt at = t % 2 ? count - 1 - i : i;
                        wrong[size_t(t)] += lists[l].GetSub(at) != chain[size_t(at)];
                        wrong[size_t(t)] += chain[size_t(at)]->IndexInOwner() != at;
                    }
                }
            steps[size_t(t)] = TNode::SubWalkSteps() - before;
        });
    for (std::thread &reader : readers)
        reader.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(wrong[size_t(t)], 0) << t;
        // Five rounds, three lists and four steps for each link of the longest list: 5 * 3 * 4 *
        // 2200 = 132,000. Walking from an end for each read would take tens of millions.
        EXPECT_LE(steps[size_t(t)], quint64(5 * 3 * 4 * (n + 200))) << t;
    }
}
