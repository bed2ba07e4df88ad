#include "connections.h"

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
    // Named an account: never pushed out from now on.
    --FWaiting;
    entry.Now = State::Claiming;
    const bool placed = FPlaceFreed.wait_for(lock, std::chrono::seconds(FLimits.BusySeconds),
                                             [this] { return FServed < FLimits.MaxServed; });
    if (!placed) {
        entry.Now = State::Refused;
        return false;
    }
    ++FServed;
    entry.Now = State::Served;
    return true;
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
