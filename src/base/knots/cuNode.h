#pragma once
// Owner trees and listener objects: the two small classes under most object
// structures of the system.
//
// TItfObject keeps a list of listeners and calls them back with a numeric
// notification. TNode adds an ordered owner tree: a node has at most one owner,
// owns an ordered chain of subs and frees them when it is freed. Moving a node
// runs a fixed sequence of virtual hooks that subclasses use to keep their
// caches in step.
//
// Destruction note: C++ destroys the derived part of an object before ~TNode
// runs, so while a node is being destroyed only TNode's own hooks run on it and
// on the subs being freed. The former owner is alive and whole and is told with
// its own SubChanged(nullptr, node). A subclass whose hooks must see its subs
// leave calls ClearSub() in its own destructor.
#include <QPointer>
#include <QtGlobal>

#include <array>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

using NativeInt = qintptr;

class QObject;
class TItfObject;
class TItfListening;

// The notice of a general change of the sender (code 1 by convention: a
// table's changes, the language). A held listener is not told of it once its
// holder's window has closed; other notices (parts of the sender going away)
// reach it while its holder lives.
constexpr NativeInt ItfNotifyChanged = 1;

// Whether a listener's holder no longer takes notices of changes although it
// lives: the widgets layer answers for a control whose window has closed.
// Without one installed only a freed holder counts.
using TItfHolderClosedTest = bool (*)(const QObject *AHolder);
void SetItfHolderClosedTest(TItfHolderClosedTest ATest);

// One listener: a handler and the identity (object and handler code) by which
// the same listener is found again when it unregisters.
struct TItfNotifyEvent
{
    using Handler = std::function<void(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                                       NativeInt AParam2)>;

    const void *Object = nullptr;
    std::array<unsigned char, 16> Code{};
    Handler Call;
    // The registration that holds this listener, when a TItfListening made it.
    TItfListening *Registration = nullptr;
    // What the listener lives in, when held: a listener made of a QObject's
    // method (or with a QObject as its object) is held by that object, and
    // one of another object by what it names (HeldBy). A held listener is
    // called only while its holder lives and, for notices of changes, while
    // the holder is not closed (a control of a window that has closed, whose
    // deletion or whose dialog's may be pending). It stays registered
    // meanwhile: its registration and what it holds end as before.
    QPointer<QObject> Holder;
    bool Held = false;

    bool SameListener(const TItfNotifyEvent &other) const
    {
        return Object == other.Object && Code == other.Code;
    }
    TItfNotifyEvent &HeldBy(QObject *AHolder)
    {
        Holder = AHolder;
        Held = AHolder != nullptr;
        return *this;
    }
    // Whether the listener is told of the notice now.
    bool Told(NativeInt ANotify) const;

    // A listener made of an object's method; registering the same method of
    // the same object again gives the same listener.
    template <class T>
    static TItfNotifyEvent Method(T *object,
                                  void (T::*method)(TItfObject *, NativeInt, NativeInt, NativeInt))
    {
        static_assert(sizeof(method) <= 16);
        TItfNotifyEvent e;
        e.Object = object;
        std::memcpy(e.Code.data(), &method, sizeof(method));
        e.Call = [object, method](TItfObject *s, NativeInt n, NativeInt p1, NativeInt p2) {
            (object->*method)(s, n, p1, p2);
        };
        e.HoldByObject(object);
        return e;
    }

    // A listener made of any callable; `key` tells it apart from other
    // listeners of the same object.
    template <class T> static TItfNotifyEvent Make(const T *object, quintptr key, Handler handler)
    {
        TItfNotifyEvent e;
        e.Object = object;
        std::memcpy(e.Code.data(), &key, sizeof(key));
        e.Call = std::move(handler);
        e.HoldByObject(object);
        return e;
    }

private:
    template <class T> void HoldByObject(const T *object)
    {
        if constexpr (std::is_base_of_v<QObject, T>)
            HeldBy(const_cast<QObject *>(static_cast<const QObject *>(object)));
    }
};

using TItfNotifyEvents = std::vector<TItfNotifyEvent>;

class TItfObject
{
public:
    TItfObject() = default;
    TItfObject(const TItfObject &) = delete;
    TItfObject &operator=(const TItfObject &) = delete;
    // Leaves every TItfListening still registered here empty.
    virtual ~TItfObject();

    // Appends the listener; a listener registered twice is called twice.
    void RegisterListener(const TItfNotifyEvent &AListener);
    // Removes the latest registration of the listener; nothing when absent.
    // A TItfListening that made it is left empty.
    void UnregisterListener(const TItfNotifyEvent &AListener);
    // Calls every listener, the latest registered first. Listeners may
    // register or unregister listeners while they are called.
    virtual void Notify(NativeInt ANotify, NativeInt AParam1, NativeInt AParam2);

    // The listeners told of a change now (not those held by what has
    // closed or gone).
    int ListenerCount() const;

protected:
    int LastIndexOfListener(const TItfNotifyEvent &AListener) const;

    TItfNotifyEvents FListeners;

private:
    friend class TItfListening;
};

// A listener's registration with one object, ended by whichever of the two
// goes first: the registration, when freed or stopped, unregisters the
// listener; the object, when freed, leaves the registration empty. A listener
// that may outlive what it listens to (a window whose deletion is pending, a
// bind over another table) keeps one of these rather than a bare pointer.
class TItfListening
{
public:
    TItfListening() = default;
    TItfListening(const TItfListening &) = delete;
    TItfListening &operator=(const TItfListening &) = delete;
    TItfListening(TItfListening &&AOther) noexcept { TakeFrom(AOther); }
    TItfListening &operator=(TItfListening &&AOther) noexcept;
    ~TItfListening() { Stop(); }

    // Registers AListener with AObject (nullptr: none), ending the previous
    // registration first.
    void Listen(TItfObject *AObject, const TItfNotifyEvent &AListener);
    void Stop();

    // The object listened to; nullptr once it is freed or when stopped.
    TItfObject *Object() const { return FObject; }
    template <class T> T *ObjectAs() const { return static_cast<T *>(FObject); }
    explicit operator bool() const { return FObject != nullptr; }

private:
    friend class TItfObject;
    void TakeFrom(TItfListening &AOther);
    TItfNotifyEvent *Entry() const;

    TItfObject *FObject = nullptr;
};

class TNode : public TItfObject
{
public:
    TNode() = default;
    ~TNode() override;

    TNode *Owner() const { return FOwner; }
    void SetOwner(TNode *AOwner) { SetLocation(AOwner, nullptr); }
    TNode *FirstSub() const { return FFirstSub; }
    TNode *LastSub() const { return FLastSub; }
    TNode *PreviousSibling() const { return FPreviousSibling; }
    TNode *NextSibling() const { return FNextSibling; }

    // The indexed reads of a chain of subs (IndexInOwner, SubCount, GetSub)
    // walk from the nearest of its ends and the place this thread last read
    // in it, remembered for the chain as it stands (a few chains per
    // thread): a loop over the positions in order, forward or back, walks
    // each link once, however long the chain.
    NativeInt IndexInOwner() const;
    void SetIndexInOwner(NativeInt AIndex) { SetLocationByIndex(FOwner, AIndex); }
    NativeInt SubCount() const;
    NativeInt Level() const;
    TNode *RootOwner() const;
    NativeInt AbsoluteIndex() const;
    TNode *PreviousAbsolute() const;
    TNode *NextAbsolute() const;
    TNode *LastAbsoluteSub() const;

    // Places the node under ANewOwner (nullptr: a root) before AInsertBefore
    // (nullptr: last).
    void SetLocation(TNode *ANewOwner, TNode *AInsertBefore);
    void SetLocationByIndex(TNode *ANewOwner, NativeInt AIndex);
    // Detaches and frees every sub, last first.
    void ClearSub();

    bool ProcessSelf(NativeInt AJob, NativeInt AParam1, NativeInt AParam2);
    void ProcessSub(NativeInt AJob, NativeInt AParam1, NativeInt AParam2, bool AGoForward,
                    bool ARecurse);
    void ProcessSelfAndSub(NativeInt AJob, NativeInt AParam1, NativeInt AParam2, bool AGoForward);

    // Nearest owner (or the node itself, for the second form) of class T.
    template <class T> T *FindOwnerByClassType() const
    {
        for (TNode *n = FOwner; n; n = n->FOwner)
            if (auto *t = dynamic_cast<T *>(n))
                return t;
        return nullptr;
    }
    template <class T> T *FindSelfOrOwnerByClassType()
    {
        if (auto *t = dynamic_cast<T *>(this))
            return t;
        return FindOwnerByClassType<T>();
    }

    bool IsOwnerOf(const TNode *ANode) const;
    TNode *GetSub(NativeInt AIndex) const;

    // The links this thread's indexed reads have followed so far.
    static quint64 SubWalkSteps();
    // Benchmarks: every indexed read walks from the first sub (from the node
    // back to it for IndexInOwner) and remembers nothing, as a plain list
    // does.
    static void SetPlainSubWalks(bool AValue);

protected:
    virtual bool DoProcess(NativeInt AJob, NativeInt AParam1, NativeInt AParam2);
    virtual void LocationChanged() {}
    virtual void SubChanged(TNode *AAdded, TNode *ARemoved) {}
    virtual void ValidateSub(TNode *ANode, TNode *AInsertBefore) {}
    virtual void ValidateLocation(TNode *ANewOwner, TNode *AInsertBefore);

private:
    void LinkInto(TNode *AOwner, TNode *AInsertBefore);
    void Unlink();
    // A new stamp of the chain of subs: no chain of any node has had it.
    void SubsChanged();

    TNode *FFirstSub = nullptr;
    TNode *FLastSub = nullptr;
    TNode *FPreviousSibling = nullptr;
    TNode *FNextSibling = nullptr;
    TNode *FOwner = nullptr;
    // Changes with every change of the chain of subs; 0 while no sub has
    // joined. The places remembered for the chain are kept with it.
    quint64 FSubsStamp = 0;
};

// Linked-list algorithms over any item type, through link accessors.
template <class T> struct TDirectionalList
{
    using GetItem = std::function<T *(T *)>;

    static T *FindByIndex(const GetItem &AGetItemNext, T *AFirst, NativeInt AIndex)
    {
        T *item = AFirst;
        while (item && AIndex > 0) {
            item = AGetItemNext(item);
            --AIndex;
        }
        return item;
    }

    static NativeInt IndexOf(const GetItem &AGetItemNext, T *AFirst, const T *AItem,
                             NativeInt AFirstIndex)
    {
        NativeInt index = AFirstIndex;
        for (T *item = AFirst; item; item = AGetItemNext(item), ++index)
            if (item == AItem)
                return index;
        return -1;
    }
};

template <class T> struct TBidirectionalList
{
    using GetItem = std::function<T *(T *)>;
    using SetItem = std::function<void(T *, T *)>;

    struct Links
    {
        GetItem Next, Previous;
        SetItem SetNext, SetPrevious;
    };

    static void Insert(const Links &L, T *&AFirst, T *&ALast, T *AItem, T *AInsertBefore)
    {
        if (AInsertBefore) {
            T *prev = L.Previous(AInsertBefore);
            L.SetPrevious(AItem, prev);
            L.SetNext(AItem, AInsertBefore);
            L.SetPrevious(AInsertBefore, AItem);
            if (prev)
                L.SetNext(prev, AItem);
            else
                AFirst = AItem;
        } else {
            L.SetNext(AItem, nullptr);
            L.SetPrevious(AItem, ALast);
            if (ALast)
                L.SetNext(ALast, AItem);
            else
                AFirst = AItem;
            ALast = AItem;
        }
    }

    static void Remove(const Links &L, T *&AFirst, T *&ALast, T *AItem)
    {
        if (AFirst == ALast) {
            AFirst = nullptr;
            ALast = nullptr;
            return;
        }
        T *prev = L.Previous(AItem);
        T *next = L.Next(AItem);
        if (prev)
            L.SetNext(prev, next);
        if (next)
            L.SetPrevious(next, prev);
        if (AFirst == AItem)
            AFirst = next;
        if (ALast == AItem)
            ALast = prev;
        L.SetNext(AItem, nullptr);
        L.SetPrevious(AItem, nullptr);
    }

    static void Move(const Links &L, T *&AFirst, T *&ALast, T *AItem, T *AInsertBefore)
    {
        Remove(L, AFirst, ALast, AItem);
        Insert(L, AFirst, ALast, AItem, AInsertBefore);
    }

    static void FreeItems(const Links &L, T *&AFirst, T *&ALast)
    {
        while (AFirst) {
            T *item = AFirst;
            Remove(L, AFirst, ALast, item);
            delete item;
        }
    }
};
