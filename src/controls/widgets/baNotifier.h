#pragma once
// The notifier: a queue of notifications that merge while they wait, and the
// links (listeners) that receive each batch. Painters and stylers tell their
// clients of changes through it.
//
// Links are the owner tree's listeners (TItfNotifyEvent): a link registered
// twice is called twice, removal takes the latest registration, and a batch is
// delivered from the latest link to the first, links being free to unregister
// themselves or others meanwhile.
#include "base/knots/cuNode.h"

#include <memory>

class TNotifier;

// Change flags that painters, stylers and painter clients exchange.
constexpr int cfRepaint = 1;
constexpr int cfResize = 2;
constexpr int cfTransparency = 4;
constexpr int cfCursor = 8;
constexpr int cfAll = 15;

class TNotify
{
public:
    explicit TNotify(TNotifier *ANotifier) : FNotifier(ANotifier) {}
    TNotify(const TNotify &) = delete;
    TNotify &operator=(const TNotify &) = delete;
    virtual ~TNotify() = default;

    // How this new notification meets one already queued: 0 look further
    // back, 1 absorbed into the queued one, 2 the queued one is superseded,
    // 3 both cancel out, 4 stop looking and append.
    virtual int MergeInto(TNotify *AQueued) { return 0; }

    // Hands the notification to its notifier's queue, which owns it from then on.
    void Post();

    TNotifier *Notifier() const { return FNotifier; }
    TNotify *Next() const { return FNext; }
    TNotify *Previous() const { return FPrevious; }

private:
    friend class TNotifier;
    TNotifier *FNotifier;
    TNotify *FNext = nullptr;
    TNotify *FPrevious = nullptr;
};

class TFlagsNotify : public TNotify
{
public:
    explicit TFlagsNotify(TNotifier *ANotifier, int AFlags = 0) : TNotify(ANotifier), FFlags(AFlags)
    {
    }

    int Flags() const { return FFlags; }
    bool HasFlag(int AFlag) const { return (FFlags & AFlag) == AFlag; }
    bool HasAllFlags(int AFlags) const { return (FFlags & AFlags) == AFlags; }
    bool HasAnyOfFlags(int AFlags) const { return (FFlags & AFlags) != 0; }
    void IncludeFlags(int AFlags) { FFlags |= AFlags; }
    void ExcludeFlags(int AFlags) { FFlags &= ~AFlags; }

    // A queued notification of exactly the same class takes this one's flags.
    int MergeInto(TNotify *AQueued) override;

private:
    int FFlags;
};

// A link: (sender, first notification of the batch; nullptr while the notifier
// is being destroyed).
using TNRNotifyEvent = TItfNotifyEvent;

class TNotifier
{
public:
    TNotifier() = default;
    TNotifier(const TNotifier &) = delete;
    TNotifier &operator=(const TNotifier &) = delete;
    // Calls every link once with no notification, then frees what is queued.
    ~TNotifier();

    // A link made of an object's method; the same method of the same object
    // is the same link.
    template <class T>
    static TNRNotifyEvent Link(T *AObject, void (T::*AMethod)(TNotifier *, TNotify *))
    {
        static_assert(sizeof(AMethod) <= 16);
        TItfNotifyEvent e;
        e.Object = AObject;
        std::memcpy(e.Code.data(), &AMethod, sizeof(AMethod));
        e.Call = [AObject, AMethod](TItfObject *, NativeInt, NativeInt AFirst, NativeInt ASender) {
            (AObject->*AMethod)(reinterpret_cast<TNotifier *>(ASender),
                                reinterpret_cast<TNotify *>(AFirst));
        };
        return e;
    }
    // A link made of any callable; AKey tells it apart from other links of
    // the same object.
    static TNRNotifyEvent Link(const void *AObject, quintptr AKey,
                               std::function<void(TNotifier *, TNotify *)> AHandler);

    void RegisterLink(const TNRNotifyEvent &ALink) { FLinks.RegisterListener(ALink); }
    void UnregisterLink(const TNRNotifyEvent &ALink) { FLinks.UnregisterListener(ALink); }
    bool HasLinks() const { return FLinks.ListenerCount() > 0; }
    int LinkCount() const { return FLinks.ListenerCount(); }

    // Posts a flags notification of class N (TFlagsNotify or a descendant).
    template <class N = TFlagsNotify> void Post(int AFlags)
    {
        auto *n = new N(this);
        n->IncludeFlags(AFlags);
        Queue(n);
    }
    // Queues a notification (taking ownership), merging it with those waiting;
    // delivers at once unless an update is running.
    void Queue(TNotify *ANotify);

    void BeginUpdate() { ++FUpdateCount; }
    // Delivers what waits when the count returns to 0.
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }
    TNotify *FirstQueued() const { return FFirstNotify; }

    // The OR of the flags of every TFlagsNotify of a batch.
    static int BatchFlags(TNotify *AFirstNotify);

private:
    static const TBidirectionalList<TNotify>::Links &QueueLinks();
    void Flush();

    TItfObject FLinks;
    TNotify *FFirstNotify = nullptr;
    TNotify *FLastNotify = nullptr;
    int FUpdateCount = 0;
};

// Frees an owner's notifier while the owner still answers it, so that links
// can unregister themselves while they are told of the destruction.
inline void FreeNotifier(std::unique_ptr<TNotifier> &ANotifier)
{
    delete ANotifier.get();
    (void)ANotifier.release();
}

// Points AField at AValue (a painter or styler) and moves ALink from the old
// one's notifier to the new one's.
template <class T> void RelinkNotifier(T *&AField, T *AValue, const TNRNotifyEvent &ALink)
{
    if (AField)
        AField->Notifier()->UnregisterLink(ALink);
    AField = AValue;
    if (AField)
        AField->Notifier()->RegisterLink(ALink);
}
