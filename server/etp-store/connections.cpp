#include "connections.h"

#include <algorithm>

#include <sys/socket.h>

void ConnectionTable::Leave(Entry &AEntry)
{
    switch (AEntry.Now) {
    case State::Waiting:
        --FWaiting;
        break;
    case State::Served:
        --FServed;
        FPlaceFreed.notify_all();
        break;
    case State::Claiming:
    case State::Refused:
        break;
    case State::Pushed:
        return; // left when it was pushed out
    }
    if (--FPerAddress[AEntry.Address] <= 0)
        FPerAddress.remove(AEntry.Address);
}

bool ConnectionTable::PushOutOldest(quint32 AAddress, bool AAnyAddress)
{
    for (auto &[id, entry] : FEntries) {
        if (entry.Now != State::Waiting || (!AAnyAddress && entry.Address != AAddress))
            continue;
        Leave(entry);
        entry.Now = State::Pushed;
        // Wakes its thread, which closes it; the socket stays open until then.
        ::shutdown(entry.Socket, SHUT_RDWR);
        return true;
    }
    return false;
}

bool ConnectionTable::PushOutYieldable(ConnectionClock::time_point ANow,
                                       ConnectionClock::time_point &ANext)
{
    Entry *victim = nullptr;
    for (auto &[id, entry] : FEntries) {
        if (entry.Now != State::Served)
            continue;
        if (entry.YieldableFrom > ANow)
            ANext = std::min(ANext, entry.YieldableFrom);
        else if (!victim || entry.YieldableFrom < victim->YieldableFrom)
            victim = &entry;
    }
    if (!victim)
        return false;
    Leave(*victim);
    victim->Now = State::Pushed;
    ::shutdown(victim->Socket, SHUT_RDWR);
    return true;
}

quint64 ConnectionTable::Open(int ASocket, quint32 AAddress)
{
    std::lock_guard<std::mutex> lock(FLock);
    if (FPerAddress.value(AAddress) >= FLimits.MaxPerAddress && !PushOutOldest(AAddress, false))
        return 0;
    if (FWaiting >= FLimits.MaxWaiting)
        PushOutOldest(AAddress, true);
    // The entry, then its counts: a failure to make it leaves nothing.
    const quint64 id = FNext + 1;
    FEntries.emplace(id, Entry{ASocket, AAddress, State::Waiting});
    try {
        ++FPerAddress[AAddress];
    } catch (...) {
        FEntries.erase(id);
        throw;
    }
    FNext = id;
    ++FWaiting;
    return id;
}

bool ConnectionTable::Serve(quint64 AId)
{
    std::unique_lock<std::mutex> lock(FLock);
    const auto found = FEntries.find(AId);
    if (found == FEntries.end())
        return false;
    Entry &entry = found->second;
    if (entry.Now == State::Served)
        return true;
    if (entry.Now != State::Waiting)
        return false;
    // Named an account: never pushed out as a stranger from now on.
    --FWaiting;
    entry.Now = State::Claiming;
    const ConnectionClock::time_point busy =
        ConnectionClock::now() + std::chrono::seconds(FLimits.BusySeconds);
    for (;;) {
        if (FServed < FLimits.MaxServed) {
            ++FServed;
            entry.Now = State::Served;
            entry.YieldableFrom = Never;
            return true;
        }
        const ConnectionClock::time_point now = ConnectionClock::now();
        ConnectionClock::time_point next = busy;
        if (PushOutYieldable(now, next))
            continue;
        if (now >= busy) {
            entry.Now = State::Refused;
            return false;
        }
        FPlaceFreed.wait_until(lock, next);
    }
}

void ConnectionTable::SetYieldable(quint64 AId, ConnectionClock::time_point AFrom)
{
    std::lock_guard<std::mutex> lock(FLock);
    const auto found = FEntries.find(AId);
    if (found == FEntries.end() || found->second.Now != State::Served)
        return;
    const bool sooner = AFrom < found->second.YieldableFrom;
    found->second.YieldableFrom = AFrom;
    // Clients waiting for a place wait for this moment now.
    if (sooner)
        FPlaceFreed.notify_all();
}

void ConnectionTable::Close(quint64 AId)
{
    std::lock_guard<std::mutex> lock(FLock);
    const auto found = FEntries.find(AId);
    if (found == FEntries.end())
        return;
    Leave(found->second);
    FEntries.erase(found);
}
