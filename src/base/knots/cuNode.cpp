#include "base/knots/cuNode.h"

#include <QObject>

#include <atomic>
#include <cstdlib>

namespace
{

// A place read in a chain of subs: the owner, the stamp of its chain when
// the place was read, the sub and its position, and the chain's length once
// known (-1 before). Owners are compared, never read: an entry whose owner
// is gone never matches, since no chain takes a stamp twice.
struct TNodeSubPlace {
    const TNode *Owner = nullptr;
    quint64 Stamp = 0;
    TNode *Sub = nullptr;
    NativeInt Index = 0;
    NativeInt Count = -1;
};

// What one thread remembers; nothing of it is shared, so readers on several
// threads (under a table's read lock) never meet here. An owner's places lie
// in one set of two, chosen by its address: finding them costs two
// comparisons, which every change of a chain pays.
struct TNodeSubPlaces {
    static constexpr int Sets = 8;
    TNodeSubPlace Places[Sets][2];
    // Per set, the place used longest ago.
    quint8 Older[Sets] = {};
    quint64 Steps = 0;
    // The thread's block of stamps, taken from the common count.
    quint64 StampNext = 0;
    quint64 StampEnd = 0;
};

thread_local TNodeSubPlaces tNodeSubPlaces;
std::atomic<quint64> gNodeSubStamps{1};
std::atomic<bool> gNodePlainSubWalks{false};
// Whether a listener's holder has closed (the widgets layer's test).
std::atomic<TItfHolderClosedTest> NodeHolderClosedTest{nullptr};

// A walk shorter than this is not worth a place of its own.
constexpr NativeInt kNodeSubPlaceWalk = 8;

bool NodePlainSubWalks()
{
    return gNodePlainSubWalks.load(std::memory_order_relaxed);
}

int NodeSubPlaceSet(const TNode *AOwner)
{
    return int((quintptr(AOwner) >> 4) * quintptr(0x9E3779B97F4A7C15ULL) >>
               (8 * sizeof(quintptr) - 3));
}

TNodeSubPlace *NodeSubPlace(TNodeSubPlaces &places, const TNode *AOwner, quint64 AStamp)
{
    if (AStamp == 0)
        return nullptr;
    const int set = NodeSubPlaceSet(AOwner);
    for (int way = 0; way < 2; ++way) {
        TNodeSubPlace &place = places.Places[set][way];
        if (place.Owner == AOwner && place.Stamp == AStamp) {
            places.Older[set] = quint8(1 - way);
            return &place;
        }
    }
    return nullptr;
}

// A place of its own for the chain, instead of the one of its set used
// longest ago.
TNodeSubPlace *NodeNewSubPlace(const TNode *AOwner, quint64 AStamp, TNode *ASub, NativeInt AIndex)
{
    TNodeSubPlaces &places = tNodeSubPlaces;
    const int set = NodeSubPlaceSet(AOwner);
    const int way = places.Older[set];
    places.Older[set] = quint8(1 - way);
    TNodeSubPlace &place = places.Places[set][way];
    place = TNodeSubPlace{AOwner, AStamp, ASub, AIndex};
    return &place;
}

} // namespace

void SetItfHolderClosedTest(TItfHolderClosedTest ATest)
{
    NodeHolderClosedTest.store(ATest, std::memory_order_relaxed);
}

bool TItfNotifyEvent::Told(NativeInt ANotify) const
{
    if (!Held)
        return true;
    const QObject *holder = Holder.data();
    if (!holder)
        return false;
    if (ANotify != ItfNotifyChanged)
        return true;
    const TItfHolderClosedTest closed = NodeHolderClosedTest.load(std::memory_order_relaxed);
    return !closed || !closed(holder);
}

// ---------------------------------------------------------------- TItfObject

TItfObject::~TItfObject()
{
    for (const TItfNotifyEvent &listener : FListeners)
        if (listener.Registration)
            listener.Registration->FObject = nullptr;
}

int TItfObject::ListenerCount() const
{
    int count = 0;
    for (const TItfNotifyEvent &listener : FListeners)
        count += listener.Told(ItfNotifyChanged) ? 1 : 0;
    return count;
}

void TItfObject::RegisterListener(const TItfNotifyEvent &AListener)
{
    FListeners.push_back(AListener);
    FListeners.back().Registration = nullptr;
}

int TItfObject::LastIndexOfListener(const TItfNotifyEvent &AListener) const
{
    for (int i = int(FListeners.size()) - 1; i >= 0; --i)
        if (FListeners[size_t(i)].SameListener(AListener))
            return i;
    return -1;
}

void TItfObject::UnregisterListener(const TItfNotifyEvent &AListener)
{
    const int i = LastIndexOfListener(AListener);
    if (i < 0)
        return;
    if (TItfListening *registration = FListeners[size_t(i)].Registration)
        registration->FObject = nullptr;
    FListeners.erase(FListeners.begin() + i);
}

void TItfObject::Notify(NativeInt ANotify, NativeInt AParam1, NativeInt AParam2)
{
    // Walk from the latest listener to the first. After each call, find our
    // place again: the called listener may have changed the list.
    int i = int(FListeners.size()) - 1;
    bool haveConfirmed = false;
    TItfNotifyEvent confirmed;
    while (i >= 0) {
        const TItfNotifyEvent current = FListeners[size_t(i)]; // a copy: the list may change
        if (current.Call && current.Told(ANotify))
            current.Call(this, ANotify, AParam1, AParam2);
        if (i == 0)
            break;
        if (i < int(FListeners.size()) && FListeners[size_t(i)].SameListener(current)) {
            confirmed = current;
            haveConfirmed = true;
            --i;
            continue;
        }
        const int j = LastIndexOfListener(current);
        if (j >= 0) {
            i = j - 1;
        } else if (haveConfirmed) {
            const int k = LastIndexOfListener(confirmed);
            i = k < 0 ? -1 : k - 1;
        } else {
            i = int(FListeners.size()) - 1;
        }
    }
}

// ------------------------------------------------------------- TItfListening

TItfListening &TItfListening::operator=(TItfListening &&AOther) noexcept
{
    if (this != &AOther) {
        Stop();
        TakeFrom(AOther);
    }
    return *this;
}

TItfNotifyEvent *TItfListening::Entry() const
{
    if (FObject)
        for (TItfNotifyEvent &listener : FObject->FListeners)
            if (listener.Registration == this)
                return &listener;
    return nullptr;
}

void TItfListening::TakeFrom(TItfListening &AOther)
{
    if (TItfNotifyEvent *entry = AOther.Entry())
        entry->Registration = this;
    FObject = AOther.FObject;
    AOther.FObject = nullptr;
}

void TItfListening::Listen(TItfObject *AObject, const TItfNotifyEvent &AListener)
{
    Stop();
    if (!AObject)
        return;
    AObject->FListeners.push_back(AListener);
    AObject->FListeners.back().Registration = this;
    FObject = AObject;
}

void TItfListening::Stop()
{
    if (!FObject)
        return;
    auto &listeners = FObject->FListeners;
    for (auto it = listeners.begin(); it != listeners.end(); ++it)
        if (it->Registration == this) {
            listeners.erase(it);
            break;
        }
    FObject = nullptr;
}

// --------------------------------------------------------------------- TNode

TNode::~TNode()
{
    SetLocation(nullptr, nullptr);
    ClearSub();
}

void TNode::ClearSub()
{
    while (FLastSub) {
        TNode *sub = FLastSub;
        sub->SetLocation(nullptr, nullptr);
        delete sub;
    }
}

void TNode::SubsChanged()
{
    TNodeSubPlaces &places = tNodeSubPlaces;
    if (places.StampNext == places.StampEnd) {
        constexpr quint64 block = 4096;
        places.StampNext = gNodeSubStamps.fetch_add(block, std::memory_order_relaxed);
        places.StampEnd = places.StampNext + block;
    }
    FSubsStamp = places.StampNext++;
}

void TNode::LinkInto(TNode *AOwner, TNode *AInsertBefore)
{
    // A place this thread read stays good across a sub added at either end
    // or beside it: a loop that adds as it reads stays linear. A sub added
    // before the place's (first, or right before it) moves it a position
    // on; one added after it (last, or right after it) leaves it. Anywhere
    // else the place is forgotten.
    TNodeSubPlaces &places = tNodeSubPlaces;
    TNodeSubPlace *place = NodeSubPlace(places, AOwner, AOwner->FSubsStamp);
    AOwner->SubsChanged();
    if (place) {
        const bool before = AInsertBefore && (AInsertBefore == AOwner->FFirstSub ||
                                              AInsertBefore == place->Sub);
        if (before || !AInsertBefore || AInsertBefore == place->Sub->FNextSibling) {
            place->Stamp = AOwner->FSubsStamp;
            if (before)
                ++place->Index;
            if (place->Count >= 0)
                ++place->Count;
        } else {
            *place = TNodeSubPlace();
        }
    }
    FOwner = AOwner;
    if (AInsertBefore) {
        TNode *prev = AInsertBefore->FPreviousSibling;
        FPreviousSibling = prev;
        FNextSibling = AInsertBefore;
        AInsertBefore->FPreviousSibling = this;
        if (prev)
            prev->FNextSibling = this;
        else
            AOwner->FFirstSub = this;
    } else {
        FNextSibling = nullptr;
        FPreviousSibling = AOwner->FLastSub;
        if (AOwner->FLastSub)
            AOwner->FLastSub->FNextSibling = this;
        else
            AOwner->FFirstSub = this;
        AOwner->FLastSub = this;
    }
}

void TNode::Unlink()
{
    TNode *owner = FOwner;
    // A place this thread read stays good when its own sub leaves (it moves
    // to the next, else the previous) or a sub at either end or beside it
    // does: a loop that removes as it reads stays linear.
    TNodeSubPlaces &places = tNodeSubPlaces;
    TNodeSubPlace *place = NodeSubPlace(places, owner, owner->FSubsStamp);
    owner->SubsChanged();
    if (place) {
        bool kept = true;
        if (place->Sub == this) {
            if (FNextSibling) {
                place->Sub = FNextSibling;
            } else {
                place->Sub = FPreviousSibling;
                --place->Index;
            }
            kept = place->Sub != nullptr;
        } else if (!FPreviousSibling || FNextSibling == place->Sub) {
            --place->Index; // before the place
        } else if (FNextSibling && FPreviousSibling != place->Sub) {
            kept = false; // somewhere in the middle: before the place or after it
        }
        if (kept) {
            place->Stamp = owner->FSubsStamp;
            if (place->Count >= 0)
                --place->Count;
        } else {
            *place = TNodeSubPlace();
        }
    }
    if (FPreviousSibling)
        FPreviousSibling->FNextSibling = FNextSibling;
    else
        owner->FFirstSub = FNextSibling;
    if (FNextSibling)
        FNextSibling->FPreviousSibling = FPreviousSibling;
    else
        owner->FLastSub = FPreviousSibling;
    FPreviousSibling = nullptr;
    FNextSibling = nullptr;
}

void TNode::ValidateLocation(TNode *ANewOwner, TNode *AInsertBefore)
{
    if (ANewOwner)
        ANewOwner->ValidateSub(this, AInsertBefore);
}

void TNode::SetLocation(TNode *ANewOwner, TNode *AInsertBefore)
{
    if (ANewOwner == FOwner) {
        if (AInsertBefore == FNextSibling)
            return;
        ValidateLocation(FOwner, AInsertBefore);
        if (!FOwner)
            return; // a root has no chain to move in
        TNode *owner = FOwner;
        Unlink();
        LinkInto(owner, AInsertBefore);
        LocationChanged();
        owner->SubChanged(this, this);
        return;
    }
    ValidateLocation(ANewOwner, AInsertBefore);
    if (FOwner) {
        TNode *old = FOwner;
        Unlink();
        FOwner = nullptr;
        LocationChanged();
        old->SubChanged(nullptr, this);
    }
    if (ANewOwner) {
        LinkInto(ANewOwner, AInsertBefore);
        LocationChanged();
        ANewOwner->SubChanged(this, nullptr);
    }
}

void TNode::SetLocationByIndex(TNode *ANewOwner, NativeInt AIndex)
{
    if (!ANewOwner)
        return;
    if (ANewOwner == FOwner) {
        const NativeInt current = IndexInOwner();
        if (AIndex == current)
            return;
        if (current < AIndex)
            ++AIndex;
    }
    SetLocation(ANewOwner, ANewOwner->GetSub(AIndex));
}

quint64 TNode::SubWalkSteps()
{
    return tNodeSubPlaces.Steps;
}

void TNode::SetPlainSubWalks(bool AValue)
{
    gNodePlainSubWalks.store(AValue, std::memory_order_relaxed);
}

NativeInt TNode::IndexInOwner() const
{
    if (!FOwner)
        return -1;
    quint64 &steps = tNodeSubPlaces.Steps;
    TNodeSubPlace *place =
        NodePlainSubWalks() ? nullptr : NodeSubPlace(tNodeSubPlaces, FOwner, FOwner->FSubsStamp);
    NativeInt index = 0;
    if (!place) {
        for (const TNode *n = FPreviousSibling; n; n = n->FPreviousSibling)
            ++index;
        steps += quint64(index);
        if (index < kNodeSubPlaceWalk || NodePlainSubWalks())
            return index;
        place = NodeNewSubPlace(FOwner, FOwner->FSubsStamp, nullptr, 0);
    } else if (place->Sub == this) {
        return place->Index;
    } else {
        // Back to the first sub or to the place, forward to the place or the
        // last sub, a step each way in turn: whichever is met first tells.
        const TNode *back = this;
        const TNode *forward = this;
        for (NativeInt k = 1;; ++k) {
            if (back) {
                back = back->FPreviousSibling;
                ++steps;
                if (!back) {
                    index = k - 1;
                    break;
                }
                if (back == place->Sub) {
                    index = place->Index + k;
                    break;
                }
            }
            if (forward) {
                forward = forward->FNextSibling;
                ++steps;
                if (forward == place->Sub) {
                    index = place->Index - k;
                    break;
                }
                if (!forward && place->Count >= 0) {
                    index = place->Count - k;
                    break;
                }
            }
        }
    }
    place->Sub = const_cast<TNode *>(this);
    place->Index = index;
    return index;
}

NativeInt TNode::SubCount() const
{
    if (!FFirstSub)
        return 0;
    TNodeSubPlace *place =
        NodePlainSubWalks() ? nullptr : NodeSubPlace(tNodeSubPlaces, this, FSubsStamp);
    if (place && place->Count >= 0)
        return place->Count;
    NativeInt count = 0;
    for (const TNode *n = FFirstSub; n; n = n->FNextSibling)
        ++count;
    tNodeSubPlaces.Steps += quint64(count);
    if (NodePlainSubWalks() || (!place && count < kNodeSubPlaceWalk))
        return count;
    if (!place)
        place = NodeNewSubPlace(this, FSubsStamp, FFirstSub, 0);
    place->Count = count;
    return count;
}

NativeInt TNode::Level() const
{
    NativeInt level = 0;
    for (const TNode *n = FOwner; n; n = n->FOwner)
        ++level;
    return level;
}

TNode *TNode::RootOwner() const
{
    const TNode *n = this;
    while (n->FOwner)
        n = n->FOwner;
    return const_cast<TNode *>(n);
}

TNode *TNode::NextAbsolute() const
{
    if (FFirstSub)
        return FFirstSub;
    for (const TNode *n = this; n; n = n->FOwner)
        if (n->FNextSibling)
            return n->FNextSibling;
    return nullptr;
}

TNode *TNode::PreviousAbsolute() const
{
    if (!FPreviousSibling)
        return FOwner;
    TNode *n = FPreviousSibling;
    while (n->FLastSub)
        n = n->FLastSub;
    return n;
}

TNode *TNode::LastAbsoluteSub() const
{
    TNode *n = FLastSub;
    while (n && n->FLastSub)
        n = n->FLastSub;
    return n;
}

NativeInt TNode::AbsoluteIndex() const
{
    NativeInt index = 0;
    for (const TNode *n = PreviousAbsolute(); n; n = n->PreviousAbsolute())
        ++index;
    return index;
}

bool TNode::IsOwnerOf(const TNode *ANode) const
{
    for (const TNode *n = ANode ? ANode->FOwner : nullptr; n; n = n->FOwner)
        if (n == this)
            return true;
    return false;
}

TNode *TNode::GetSub(NativeInt AIndex) const
{
    if (AIndex < 0 || !FFirstSub)
        return nullptr;
    quint64 &steps = tNodeSubPlaces.Steps;
    if (NodePlainSubWalks()) {
        TNode *n = FFirstSub;
        for (; n && AIndex > 0; --AIndex, ++steps)
            n = n->FNextSibling;
        return n;
    }
    TNodeSubPlace *place = NodeSubPlace(tNodeSubPlaces, this, FSubsStamp);
    // The nearest start of the walk: the first sub, the place, the last sub.
    TNode *n = FFirstSub;
    NativeInt at = 0;
    if (place) {
        if (place->Count >= 0 && AIndex >= place->Count)
            return nullptr;
        if (std::abs(AIndex - place->Index) < AIndex - at) {
            n = place->Sub;
            at = place->Index;
        }
        if (place->Count >= 0 && place->Count - 1 - AIndex < std::abs(AIndex - at)) {
            n = FLastSub;
            at = place->Count - 1;
        }
    }
    const NativeInt walk = std::abs(AIndex - at);
    for (; n && at < AIndex; ++at, ++steps)
        n = n->FNextSibling;
    for (; n && at > AIndex; --at, ++steps)
        n = n->FPreviousSibling;
    if (!n) {
        // Beyond the last sub: the chain's length is known now.
        if (place || walk >= kNodeSubPlaceWalk) {
            if (!place)
                place = NodeNewSubPlace(this, FSubsStamp, FFirstSub, 0);
            place->Count = at;
        }
        return nullptr;
    }
    if (!place) {
        if (walk < kNodeSubPlaceWalk)
            return n;
        place = NodeNewSubPlace(this, FSubsStamp, nullptr, 0);
    }
    place->Sub = n;
    place->Index = AIndex;
    return n;
}

bool TNode::DoProcess(NativeInt, NativeInt, NativeInt)
{
    return false;
}

bool TNode::ProcessSelf(NativeInt AJob, NativeInt AParam1, NativeInt AParam2)
{
    return DoProcess(AJob, AParam1, AParam2);
}

void TNode::ProcessSub(NativeInt AJob, NativeInt AParam1, NativeInt AParam2, bool AGoForward,
                       bool ARecurse)
{
    TNode *sub = AGoForward ? FFirstSub : FLastSub;
    while (sub) {
        if (AGoForward) {
            sub->ProcessSelf(AJob, AParam1, AParam2);
            if (ARecurse)
                sub->ProcessSub(AJob, AParam1, AParam2, AGoForward, ARecurse);
            sub = sub->FNextSibling;
        } else {
            if (ARecurse)
                sub->ProcessSub(AJob, AParam1, AParam2, AGoForward, ARecurse);
            sub->ProcessSelf(AJob, AParam1, AParam2);
            sub = sub->FPreviousSibling;
        }
    }
}

void TNode::ProcessSelfAndSub(NativeInt AJob, NativeInt AParam1, NativeInt AParam2,
                              bool AGoForward)
{
    if (AGoForward) {
        ProcessSelf(AJob, AParam1, AParam2);
        ProcessSub(AJob, AParam1, AParam2, true, true);
    } else {
        ProcessSub(AJob, AParam1, AParam2, false, true);
        ProcessSelf(AJob, AParam1, AParam2);
    }
}
