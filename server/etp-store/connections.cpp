/*
 * Shares a limited number of served places among network connections, fairly between accounts,
 * their addresses and their workstations. A connection goes through Open, Enqueue and AwaitPlace;
 * once served it alternates between Idle and Begin, and Close ends it from whatever state it is
 * in. One mutex, FLock, guards the shared state: these calls lock it, and the helpers they use
 * rely on it being held. When a place is freed or a served connection is ready to give way, Admit
 * picks the next in line; a background thread does so when that moment lies in the future.
 */
#include "connections.h"

#include <algorithm>

#include <sys/socket.h>

namespace
{

// The key of an account (ALevel 0), of an address of it (1) or of a
// workstation of that address (2). Names hold no control character.
QString PartyKey(int ALevel, const QString &AAccount, quint32 AAddress, const QString &AName)
{
    // With | for the separator, account hotel, address 5 and workstation desk give 0|hotel,
    // 1|hotel|5 and 2|hotel|5|desk. The account is part of every key, so two accounts behind one
    // address are separate parties.
    QString key = QString::number(ALevel) + u'\x1F' + AAccount;
    if (ALevel >= 1)
        key += u'\x1F' + QString::number(AAddress);
    if (ALevel >= 2)
        key += u'\x1F' + AName;
    return key;
}

} // namespace

ConnectionTable::ConnectionTable(const ConnectionLimits &ALimits) : FLimits(ALimits)
{
    // Started in the body, once all members are constructed, because RunAdmitter uses the lock at
    // once.
    FAdmitter = std::thread([this] { RunAdmitter(); });
}

ConnectionTable::~ConnectionTable()
{
    {
        // Set under the lock, so the admitter cannot test the flag, miss the notification and then
        // sleep on.
        std::lock_guard<std::mutex> lock(FLock);
        FStopping = true;
    }
    FAdmitterWake.notify_all();
    FAdmitter.join();
}

ConnectionTable::Entry *ConnectionTable::Find(quint64 AId)
{
    const auto found = FEntries.find(AId);
    return found == FEntries.end() ? nullptr : &found->second;
}

void ConnectionTable::Leave(Entry &AEntry)
{
    // Goes by the present state, so it must run before Now is changed; a second call without a
    // change would count the entry out twice.
    switch (AEntry.Now) {
    case State::Waiting:
        --FWaiting;
        break;
    case State::Queued:
        --FQueued;
        for (const Parties::iterator &party : AEntry.Levels)
            --party->second.Queued;
        break;
    case State::Served:
        --FServed;
        for (const Parties::iterator &party : AEntry.Levels)
            --party->second.Held;
        break;
    case State::Refused:
    case State::Pushed:
        break;
    }
}

void ConnectionTable::PushOut(Entry &AEntry, int AHow)
{
    Leave(AEntry);
    // The entry stays in the table until its thread calls Close, and this state tells Close that
    // the address count is already given back.
    AEntry.Now = State::Pushed;
    // Its address may open another at once.
    const auto address = FPerAddress.find(AEntry.Address);
    if (address != FPerAddress.end() && --address->second <= 0)
        FPerAddress.erase(address);
    // Wakes its thread, which closes it; the socket stays open until then.
    ::shutdown(AEntry.Socket, AHow);
}

bool ConnectionTable::PushOutOldest(quint32 AAddress, bool AAnyAddress)
{
    // Ids grow with each Open, so in id order the first match is the oldest. Connections that have
    // named an account are no longer Waiting and are passed over.
    for (auto &[id, entry] : FEntries) {
        if (entry.Now != State::Waiting || (!AAnyAddress && entry.Address != AAddress))
            continue;
        PushOut(entry, SHUT_RDWR);
        return true;
    }
    return false;
}

quint64 ConnectionTable::Open(int ASocket, quint32 AAddress)
{
    std::lock_guard<std::mutex> lock(FLock);
    const auto address = FPerAddress.find(AAddress);
    // With a limit of 3 and three connections, one of them Waiting, that one goes, the count falls
    // to 2 and the new one makes it 3. With none Waiting the answer is 0 and the socket is not
    // entered.
    if (address != FPerAddress.end() && address->second >= FLimits.MaxPerAddress &&
        !PushOutOldest(AAddress, false))
        return 0;
    if (FWaiting >= FLimits.MaxWaiting)
        PushOutOldest(AAddress, true);
    // The entry, then its count: a failure to make either leaves nothing.
    const quint64 id = FNext + 1;
    Entry &entry = FEntries.try_emplace(id).first->second;
    entry.Socket = ASocket;
    entry.Address = AAddress;
    try {
        // Looked up afresh: pushing one out may have erased this address's counter and with it the
        // iterator found above.
        ++FPerAddress[AAddress];
    } catch (...) {
        FEntries.erase(id);
        throw;
    }
    FNext = id;
    ++FWaiting;
    return id;
}

bool ConnectionTable::Enqueue(quint64 AId, const QString &AAccount, const QString &AName)
{
    std::lock_guard<std::mutex> lock(FLock);
    Entry *entry = Find(AId);
    if (!entry || entry->Now != State::Waiting)
        return false;
    // Its parties first: a failure to make them leaves nothing behind.
    Parties::iterator levels[kLevels];
    int made = 0;
    try {
        for (; made < kLevels; ++made)
            levels[made] = FParties.try_emplace(PartyKey(made, AAccount, entry->Address, AName)).first;
    } catch (...) {
        // A party already in use has at least one member, so only those just made here are erased.
        for (int i = 0; i < made; ++i)
            if (levels[i]->second.Members == 0)
                FParties.erase(levels[i]);
        throw;
    }
    for (int i = 0; i < kLevels; ++i) {
        // The entry keeps these iterators, so FParties must be a container in which adding or
        // erasing other parties leaves them valid.
        entry->Levels[i] = levels[i];
        ++levels[i]->second.Members;
    }
    entry->InParties = true;
    // Named an account: never pushed out as a stranger from now on.
    Leave(*entry);
    const Party &station = levels[kLevels - 1]->second;
    if (FQueued >= FLimits.MaxQueued || station.Queued >= FLimits.PlacesPerWorkstation) {
        entry->Now = State::Refused;
        return false;
    }
    entry->Now = State::Queued;
    entry->Arrival = ++FArrivals;
    ++FQueued;
    for (const Parties::iterator &party : entry->Levels)
        ++party->second.Queued;
    // May serve this connection at once; AwaitPlace then returns Served without waiting.
    Admit(ConnectionClock::now());
    return true;
}

ConnectionTable::Place ConnectionTable::AwaitPlace(quint64 AId, ConnectionClock::time_point AWake,
                                                   ConnectionClock::time_point AGiveUp, int &AAhead)
{
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        // Looked up again each round, since waiting releases the lock. Served is tested before the
        // deadline, so a place given at the last moment is not lost.
        Entry *entry = Find(AId);
        if (entry && entry->Now == State::Served)
            return Place::Served;
        if (!entry || entry->Now != State::Queued)
            return Place::Refused;
        const ConnectionClock::time_point now = ConnectionClock::now();
        if (now >= AGiveUp) {
            Leave(*entry);
            entry->Now = State::Refused;
            return Place::Refused;
        }
        if (now >= AWake) {
            // The place in line follows Before, not arrival alone, so it can also grow between two
            // calls as parties gain or lose places.
            AAhead = 0;
            for (const auto &[id, other] : FEntries)
                if (other.Now == State::Queued && Before(other, *entry))
                    ++AAhead;
            return Place::Waiting;
        }
        // Turned lives inside the entry, so Close must not run for this id while its thread waits
        // here.
        entry->Turned.wait_until(lock, std::min(AWake, AGiveUp));
    }
}

void ConnectionTable::Idle(quint64 AId)
{
    std::lock_guard<std::mutex> lock(FLock);
    Entry *entry = Find(AId);
    if (!entry || entry->Now != State::Served)
        return;
    entry->Idle = true;
    entry->IdleSince = ConnectionClock::now();
    entry->YieldableFrom = Never;
    GivesWayFrom(GivesWayAt(*entry));
}

bool ConnectionTable::Begin(quint64 AId)
{
    std::lock_guard<std::mutex> lock(FLock);
    Entry *entry = Find(AId);
    // False means the place was lost while idle, so the request must not be served.
    if (!entry || entry->Now != State::Served)
        return false;
    // YieldableFrom has been Never since Idle, so a busy connection keeps its place until
    // SetYieldable. The admitter may still wake at the old idle time; it then just works out the
    // next one.
    entry->Idle = false;
    return true;
}

void ConnectionTable::SetYieldable(quint64 AId, ConnectionClock::time_point AFrom)
{
    std::lock_guard<std::mutex> lock(FLock);
    Entry *entry = Find(AId);
    if (!entry || entry->Now != State::Served || entry->Idle)
        return;
    const bool sooner = AFrom < entry->YieldableFrom;
    entry->YieldableFrom = AFrom;
    if (sooner)
        GivesWayFrom(AFrom);
}

void ConnectionTable::Close(quint64 AId)
{
    std::lock_guard<std::mutex> lock(FLock);
    const auto found = FEntries.find(AId);
    if (found == FEntries.end())
        return;
    Entry &entry = found->second;
    const bool heldPlace = entry.Now == State::Served;
    Leave(entry);
    if (entry.Now != State::Pushed) {
        const auto address = FPerAddress.find(entry.Address);
        if (address != FPerAddress.end() && --address->second <= 0)
            FPerAddress.erase(address);
    }
    // Members counts the entries holding iterators to the party, Refused and Pushed ones included.
    // Leave comes first because it reaches the counts through them.
    if (entry.InParties)
        for (const Parties::iterator &party : entry.Levels)
            if (--party->second.Members == 0)
                FParties.erase(party);
    FEntries.erase(found);
    if (heldPlace && FQueued > 0)
        Admit(ConnectionClock::now());
}

ConnectionClock::time_point ConnectionTable::GivesWayAt(const Entry &AEntry) const
{
    if (!AEntry.Idle)
        return AEntry.YieldableFrom;
    // Idle: after a moment within its turn, at once past it.
    const ConnectionClock::time_point turnOver =
        AEntry.ServedSince + std::chrono::seconds(FLimits.TurnSeconds);
    // With a turn of 30 s and a grace of 2 s, one served at 0 and idle at 10 gives way at 12, idle
    // at 29 at 30, and idle at 40 at 40.
    return std::min(AEntry.IdleSince + IdleGrace, std::max(AEntry.IdleSince, turnOver));
}

bool ConnectionTable::Before(const Entry &AWaiting, const Entry &AOther)
{
    // The party holding fewer places goes first: an account with none passes one with two, even if
    // it came later. Arrival decides only when all levels are equal.
    for (int i = 0; i < kLevels; ++i) {
        const int held = AWaiting.Levels[i]->second.Held;
        const int otherHeld = AOther.Levels[i]->second.Held;
        if (held != otherHeld)
            return held < otherHeld;
    }
    return AWaiting.Arrival < AOther.Arrival;
}

bool ConnectionTable::MayTake(const Entry &AWaiting, const Entry &AServed)
{
    // Only the first level where the two differ counts, and the served party must hold strictly
    // more: 1 against 0 yields, 2 against 2 does not.
    for (int i = 0; i < kLevels; ++i)
        if (AWaiting.Levels[i] != AServed.Levels[i])
            return AServed.Levels[i]->second.Held > AWaiting.Levels[i]->second.Held;
    return true; // its own workstation's
}

ConnectionTable::Entry *ConnectionTable::VictimFor(const Entry &AWaiting,
                                                   ConnectionClock::time_point ANow)
{
    // A workstation at its most takes only its own places.
    const Parties::iterator station = AWaiting.Levels[kLevels - 1];
    const bool ownOnly = station->second.Held >= FLimits.PlacesPerWorkstation;
    Entry *victim = nullptr;
    ConnectionClock::time_point victimAt;
    for (auto &[id, served] : FEntries) {
        if (served.Now != State::Served)
            continue;
        const ConnectionClock::time_point at = GivesWayAt(served);
        if (at > ANow)
            continue;
        if (ownOnly ? served.Levels[kLevels - 1] != station : !MayTake(AWaiting, served))
            continue;
        // The heaviest party's, then the one that gave way first.
        bool heavier = !victim;
        if (victim) {
            int i = 0;
            while (i < kLevels &&
                   served.Levels[i]->second.Held == victim->Levels[i]->second.Held)
                ++i;
            heavier = i < kLevels
                          ? served.Levels[i]->second.Held > victim->Levels[i]->second.Held
                          : at < victimAt;
        }
        if (heavier) {
            victim = &served;
            victimAt = at;
        }
    }
    return victim;
}

void ConnectionTable::Admit(ConnectionClock::time_point ANow)
{
    AdmitNow(ANow);
    // The admitter wakes when the next one gives way.
    if (FNextAdmit != Never)
        FAdmitterWake.notify_one();
}

void ConnectionTable::AdmitNow(ConnectionClock::time_point ANow)
{
    // Stays Never with an empty queue, so the admitter sleeps until it is notified.
    FNextAdmit = Never;
    while (FQueued > 0) {
        const bool free = FServed < FLimits.MaxServed;
        bool givesWay = false;
        ConnectionClock::time_point next = Never;
        // Only future times go into next. One already due that nobody in line may take would
        // otherwise wake the admitter over and over.
        for (const auto &[id, entry] : FEntries) {
            if (entry.Now != State::Served)
                continue;
            const ConnectionClock::time_point at = GivesWayAt(entry);
            if (at <= ANow)
                givesWay = true;
            else
                next = std::min(next, at);
        }
        FNextAdmit = next;
        if (!free && !givesWay)
            return;
        // The first in line that a place can be given to.
        Entry *first = nullptr;
        Entry *victim = nullptr;
        for (auto &[id, entry] : FEntries) {
            if (entry.Now != State::Queued || (first && !Before(entry, *first)))
                continue;
            Entry *taken = nullptr;
            // A workstation at its limit must swap one of its own places even when others are
            // free.
            const bool atMost =
                entry.Levels[kLevels - 1]->second.Held >= FLimits.PlacesPerWorkstation;
            if (!free || atMost) {
                taken = givesWay ? VictimFor(entry, ANow) : nullptr;
                if (!taken)
                    continue;
            }
            first = &entry;
            victim = taken;
        }
        if (!first)
            return;
        if (victim) {
            // An idle one is told why by its own thread; a slow one is cut.
            PushOut(*victim, victim->Idle ? SHUT_RD : SHUT_RDWR);
        }
        // The victim has left the counts by now, so FServed does not pass MaxServed. Held changes
        // here, which is why each round picks afresh.
        Leave(*first);
        first->Now = State::Served;
        ++FServed;
        for (const Parties::iterator &party : first->Levels)
            ++party->second.Held;
        first->ServedSince = ANow;
        first->Idle = false;
        first->YieldableFrom = Never;
        first->Turned.notify_one();
    }
}

void ConnectionTable::GivesWayFrom(ConnectionClock::time_point AAt)
{
    // Nothing to arrange without a queue: Enqueue calls Admit, which works out the times itself.
    if (FQueued == 0)
        return;
    const ConnectionClock::time_point now = ConnectionClock::now();
    if (AAt <= now) {
        Admit(now);
    } else if (AAt < FNextAdmit) {
        FNextAdmit = AAt;
        FAdmitterWake.notify_one();
    }
}

void ConnectionTable::RunAdmitter()
{
    std::unique_lock<std::mutex> lock(FLock);
    while (!FStopping) {
        if (FNextAdmit == Never)
            FAdmitterWake.wait(lock);
        else
            FAdmitterWake.wait_until(lock, FNextAdmit);
        // The wait can end early or FNextAdmit can move meanwhile, so the time is tested again
        // before admitting.
        if (!FStopping && FNextAdmit != Never && ConnectionClock::now() >= FNextAdmit)
            Admit(ConnectionClock::now());
    }
}
