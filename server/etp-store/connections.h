#pragma once
// The open connections of the ETP store server and how its places are
// shared (connections.cpp). A connection waits until a request of it names
// an account; then it joins the line for a place, and is served once it has
// one, until it closes or gives its place away.
//
// Strangers:
// - At most MaxWaiting connections that have named no account wait at once,
//   and at most MaxPerAddress are open from one address. A new connection
//   past either limit pushes out the oldest stranger (of its address, or of
//   all): that one has had the longest time to name an account. From an
//   address whose connections all hold or wait for a place, a new one past
//   the limit is answered "BUSY".
//
// Places (at most MaxServed at once) go to workstations. A workstation is
// the account, the address and the name its client gives (its first request
// "hello"); the connections that give no name count as one workstation of
// their account and address.
// - A workstation holds at most PlacesPerWorkstation places, and as many of
//   its connections may wait in line for one; past that it is answered
//   "BUSY". At most MaxQueued wait in all.
// - The line is served in the order of arrival, except that a client whose
//   account holds fewer places goes first; with the account's equal, the
//   one whose address (within the account) holds fewer, then whose
//   workstation does.
// - The first in line takes a free place, or the place of a served
//   connection that gives way: one idle between requests for IdleGrace, or
//   at once when it has held its place for TurnSeconds, or one whose request
//   or stream is slow (its thread tells from when: SetYieldable). A place is
//   taken only from a connection of its own workstation, or of one that
//   holds more places than the newcomer's at the first of account, address
//   and workstation where the two differ; of those, from the one whose
//   account, address and workstation hold the most, and that gave way
//   first. An idle connection whose place is taken is told "BUSY" and
//   closed (its client asks again on a new connection); a slow one is shut.
// - A client that gave its name waits WaitSeconds at most and is told its
//   place in line meanwhile ("WAIT <n>"); one that gave none BusySeconds
//   (what an older program waits for an answer). Then it is answered "BUSY".
// So a client that names itself many times gains at the levels of account
// and address nothing against other accounts and addresses: there it is one
// party, that waits last and gives first; and none of its names keeps a
// place idle or past its turn while another client waits for one.
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

struct ConnectionLimits {
    int MaxServed = 64;
    int MaxWaiting = 512;
    int MaxQueued = 512;
    int MaxPerAddress = 128;
    int PlacesPerWorkstation = 4;
    int BusySeconds = 3;
    int WaitSeconds = 60;
    int TurnSeconds = 10;
};

using ConnectionClock = std::chrono::steady_clock;

class ConnectionTable
{
public:
    // A served connection that never gives its place away.
    static constexpr ConnectionClock::time_point Never = ConnectionClock::time_point::max();
    // How long a connection idle between requests keeps its place within
    // its turn while another waits for one.
    static constexpr std::chrono::seconds IdleGrace{1};

    explicit ConnectionTable(const ConnectionLimits &ALimits);
    ~ConnectionTable();
    ConnectionTable(const ConnectionTable &) = delete;
    ConnectionTable &operator=(const ConnectionTable &) = delete;
    const ConnectionLimits &Limits() const { return FLimits; }

    // A new connection from AAddress on ASocket: its number, or 0 when it
    // is to be answered "BUSY". A connection pushed out to make room has its
    // socket shut down (its own thread then ends it).
    quint64 Open(int ASocket, quint32 AAddress);
    // A request of the connection named AAccount, and the workstation AName
    // (empty: none given): it joins the line. False when there is no room
    // in it (the connection is to be answered "BUSY"). Throws std::bad_alloc
    // with nothing changed.
    bool Enqueue(quint64 AId, const QString &AAccount, const QString &AName);
    enum class Place { Served, Waiting, Refused };
    // Waits in line until the connection is served, until AWake (Waiting,
    // AAhead set to the number of those before it in line) or until AGiveUp
    // (Refused: it left the line; so does one pushed out).
    Place AwaitPlace(quint64 AId, ConnectionClock::time_point AWake,
                     ConnectionClock::time_point AGiveUp, int &AAhead);
    // The served connection is idle between requests from now.
    void Idle(quint64 AId);
    // A request of the idle connection begins; false when its place was
    // given away meanwhile (it is to be answered "BUSY").
    bool Begin(quint64 AId);
    // From AFrom on the served connection AId, at work on a request, may be
    // shut down to give its place away (Never: it keeps its place).
    void SetYieldable(quint64 AId, ConnectionClock::time_point AFrom);
    // The connection ends; called before its socket is closed.
    void Close(quint64 AId);

private:
    enum class State { Waiting, Queued, Served, Refused, Pushed };
    // An account, an address of an account, or a workstation: what its
    // connections hold and wait for.
    struct Party {
        int Held = 0;
        int Queued = 0;
        int Members = 0; // entries that name it
    };
    using Parties = std::map<QString, Party>;
    static constexpr int kLevels = 3; // account, address, workstation
    struct Entry {
        int Socket = -1;
        quint32 Address = 0;
        State Now = State::Waiting;
        bool InParties = false; // Levels set (once it named an account)
        Parties::iterator Levels[kLevels];
        quint64 Arrival = 0; // its place in line
        ConnectionClock::time_point ServedSince;
        bool Idle = false;
        ConnectionClock::time_point IdleSince;
        ConnectionClock::time_point YieldableFrom = Never;
        std::condition_variable Turned; // it was served or left the line
    };

    Entry *Find(quint64 AId);
    // Leaves the entry's place (waiting, queued or served), keeping it.
    void Leave(Entry &AEntry);
    // Leaves the entry's place and shuts its socket (AHow) down: its own
    // thread then ends it.
    void PushOut(Entry &AEntry, int AHow);
    // Shuts the oldest waiting connection down (of AAddress only, unless
    // AAnyAddress); false when none waits.
    bool PushOutOldest(quint32 AAddress, bool AAnyAddress);
    // When the served entry gives way.
    ConnectionClock::time_point GivesWayAt(const Entry &AEntry) const;
    // Whether AWaiting goes before AOther in line.
    static bool Before(const Entry &AWaiting, const Entry &AOther);
    // Whether AWaiting may take the place of AServed (once it gives way).
    static bool MayTake(const Entry &AWaiting, const Entry &AServed);
    // The connection whose place AWaiting takes as of ANow, or null.
    Entry *VictimFor(const Entry &AWaiting, ConnectionClock::time_point ANow);
    // Gives places to those in line as long as any can be given; FNextAdmit
    // is the moment a served connection gives way next.
    void Admit(ConnectionClock::time_point ANow);
    void AdmitNow(ConnectionClock::time_point ANow);
    // A served connection gives way from AAt (perhaps sooner than the
    // admitter waits for): those in line are given its place at once, or
    // the admitter wakes for it.
    void GivesWayFrom(ConnectionClock::time_point AAt);
    void RunAdmitter();

    ConnectionLimits FLimits;
    std::mutex FLock;
    std::map<quint64, Entry> FEntries; // by number: the oldest first
    std::map<quint32, int> FPerAddress; // open connections waiting, queued or served
    Parties FParties;
    quint64 FNext = 0;
    quint64 FArrivals = 0;
    int FWaiting = 0;
    int FQueued = 0;
    int FServed = 0;
    ConnectionClock::time_point FNextAdmit = Never;
    std::condition_variable FAdmitterWake;
    bool FStopping = false;
    std::thread FAdmitter;
};
