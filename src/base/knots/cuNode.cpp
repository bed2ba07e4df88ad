#include "base/knots/cuNode.h"

// ---------------------------------------------------------------- TItfObject

TItfObject::~TItfObject()
{
    for (const TItfNotifyEvent &listener : FListeners)
        if (listener.Registration)
            listener.Registration->FObject = nullptr;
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
        if (current.Call)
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

void TNode::LinkInto(TNode *AOwner, TNode *AInsertBefore)
{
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

NativeInt TNode::IndexInOwner() const
{
    if (!FOwner)
        return -1;
    NativeInt index = 0;
    for (const TNode *n = FPreviousSibling; n; n = n->FPreviousSibling)
        ++index;
    return index;
}

NativeInt TNode::SubCount() const
{
    NativeInt count = 0;
    for (const TNode *n = FFirstSub; n; n = n->FNextSibling)
        ++count;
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
    if (AIndex < 0)
        return nullptr;
    TNode *n = FFirstSub;
    while (n && AIndex > 0) {
        n = n->FNextSibling;
        --AIndex;
    }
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
