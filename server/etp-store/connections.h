#pragma once
// The open connections of the ETP store server and their limits
// (connections.cpp). A connection waits until a request of it names an
// account; from then on it is served until it closes.
// - At most MaxServed connections are served at once. One whose request
//   names an account and finds no place within BusySeconds is answered
//   "BUSY" (the program asks again a moment later).
// - At most MaxWaiting connections wait at once, and at most MaxPerAddress
//   are open from one address. A new connection past either limit pushes
//   out the oldest waiting one (of its address, or of all): that one has had
//   the longest time to name an account. From an address whose connections
//   are all served, a new one past the limit is answered "BUSY".
// - A served connection whose request or stream is slow to come (its
//   thread tells from when: SetYieldable) gives its place to a client with
//   an account that finds none free: it is shut down and the newcomer is
//   served at once. A connection working on a request, or idle between
//   requests, keeps its place.
// So strangers that connect and never finish a request hold no place a
// client with an account needs, however fast they come back, and clients
// with an account that drip their requests or streams hold theirs only
// while nobody else wants one.
#include <QHash>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

struct ConnectionLimits {
    int MaxServed = 64;
    int MaxWaiting = 512;
    int MaxPerAddress = 128;
    int BusySeconds = 3;
};

using ConnectionClock = std::chrono::steady_clock;

class ConnectionTable
{
public:
    // A served connection that never gives its place away.
    static constexpr ConnectionClock::time_point Never = ConnectionClock::time_point::max();

    explicit ConnectionTable(const ConnectionLimits &ALimits) : FLimits(ALimits) {}
    const ConnectionLimits &Limits() const { return FLimits; }

    // A new connection from AAddress on ASocket: its number, or 0 when it
    // is to be answered "BUSY". A connection pushed out to make room has its
    // socket shut down (its own thread then ends it).
    quint64 Open(int ASocket, quint32 AAddress);
    // A request of the connection named an account: true once it is served
    // (at once, in the place of a yieldable connection, or when a place
    // frees within BusySeconds); false when it is to be answered "BUSY" (or
    // was pushed out meanwhile).
    bool Serve(quint64 AId);
    // From AFrom on the served connection AId may be shut down to give its
    // place to a client that finds none free (Never: it keeps its place).
    void SetYieldable(quint64 AId, ConnectionClock::time_point AFrom);
    // The connection ends; called before its socket is closed.
    void Close(quint64 AId);

private:
    enum class State { Waiting, Claiming, Served, Refused, Pushed };
    struct Entry {
        int Socket = -1;
        quint32 Address = 0;
        State Now = State::Waiting;
        ConnectionClock::time_point YieldableFrom = Never;
    };
    // Leaves the entry's place (waiting or served), keeping the entry.
    void Leave(Entry &AEntry);
    // Shuts the oldest waiting connection down (of AAddress only, unless
    // AAnyAddress); false when none waits.
    bool PushOutOldest(quint32 AAddress, bool AAnyAddress);
    // Shuts down the served connection that has been yieldable longest, as
    // of ANow; false when none is, ANext then lowered to the moment the
    // next one becomes yieldable.
    bool PushOutYieldable(ConnectionClock::time_point ANow, ConnectionClock::time_point &ANext);

    ConnectionLimits FLimits;
    std::mutex FLock;
    std::condition_variable FPlaceFreed;
    std::map<quint64, Entry> FEntries; // by number: the oldest first
    QHash<quint32, int> FPerAddress;   // open connections holding a place
    quint64 FNext = 0;
    int FWaiting = 0;
    int FServed = 0;
};
