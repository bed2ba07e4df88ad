/*
 * Collects notifications in a linked queue and hands them to the links in batches. Queue() merges
 * a new item with those waiting, and outside an update calls Flush(), which empties the queue
 * before it calls the links. Between BeginUpdate() and the matching EndUpdate() items only gather
 * and merge. An item belongs to the notifier once queued, so a pointer to it must not be kept
 * after posting or after a link returns.
 */
#include "controls/widgets/baNotifier.h"

#include <typeinfo>

const TBidirectionalList<TNotify>::Links &TNotifier::QueueLinks()
{
    static const TBidirectionalList<TNotify>::Links links{
        [](TNotify *n) { return n->FNext; },
        [](TNotify *n) { return n->FPrevious; },
        [](TNotify *n, TNotify *v) { n->FNext = v; },
        [](TNotify *n, TNotify *v) { n->FPrevious = v; },
    };
    return links;
}

void TNotify::Post()
{
    FNotifier->Queue(this);
}

int TFlagsNotify::MergeInto(TNotify *AQueued)
{
    // The exact class is compared, since a descendant may carry more than flags. With 1 waiting, a
    // new 4 of the same class leaves one item holding 5.
    if (typeid(*AQueued) != typeid(*this))
        return 0;
    static_cast<TFlagsNotify *>(AQueued)->IncludeFlags(FFlags);
    return 1;
}

TNRNotifyEvent TNotifier::Link(const void *AObject, quintptr AKey,
                               std::function<void(TNotifier *, TNotify *)> AHandler)
{
    return TItfNotifyEvent::Make(AObject, AKey,
                                 [handler = std::move(AHandler)](
                                     TItfObject *, NativeInt, NativeInt AFirst, NativeInt ASender) {
                                     handler(reinterpret_cast<TNotifier *>(ASender),
                                             reinterpret_cast<TNotify *>(AFirst));
                                 });
}

TNotifier::~TNotifier()
{
    FLinks.Notify(0, 0, NativeInt(this));
    TBidirectionalList<TNotify>::FreeItems(QueueLinks(), FFirstNotify, FLastNotify);
}

void TNotifier::Queue(TNotify *ANotify)
{
    const auto &links = QueueLinks();
    bool append = true;
    TNotify *queued = FLastNotify;
    while (queued) {
        // Read before the merge, because answers 2 and 3 delete the queued item.
        TNotify *previous = queued->FPrevious;
        const int answer = ANotify->MergeInto(queued);
        if (answer == 1) {
            delete ANotify;
            append = false;
            break;
        }
        if (answer == 2) {
            TBidirectionalList<TNotify>::Remove(links, FFirstNotify, FLastNotify, queued);
            delete queued;
        } else if (answer == 3) {
            TBidirectionalList<TNotify>::Remove(links, FFirstNotify, FLastNotify, queued);
            delete queued;
            delete ANotify;
            append = false;
            break;
        } else if (answer == 4) {
            break;
        }
        queued = previous;
    }
    if (append)
        TBidirectionalList<TNotify>::Insert(links, FFirstNotify, FLastNotify, ANotify, nullptr);
    if (FUpdateCount == 0)
        Flush();
}

void TNotifier::EndUpdate()
{
    // A call without a matching BeginUpdate() leaves the count at 0 and delivers nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FFirstNotify)
        Flush();
}

void TNotifier::Flush()
{
    // The batch leaves the queue first: what is posted during delivery forms
    // a new batch and is delivered at once.
    struct Batch {
        TNotify *First = nullptr;
        TNotify *Last = nullptr;
        // Frees the batch even when a link throws.
        ~Batch() { TBidirectionalList<TNotify>::FreeItems(QueueLinks(), First, Last); }
    } batch{FFirstNotify, FLastNotify};
    FFirstNotify = nullptr;
    FLastNotify = nullptr;
    // Answer 3 can leave the queue empty; links must not be called then, as a null first
    // notification tells them of destruction.
    if (batch.First)
        FLinks.Notify(0, NativeInt(batch.First), NativeInt(this));
}

int TNotifier::BatchFlags(TNotify *AFirstNotify)
{
    int flags = 0;
    for (TNotify *n = AFirstNotify; n; n = n->Next())
        if (auto *f = dynamic_cast<TFlagsNotify *>(n))
            flags |= f->Flags();
    return flags;
}
