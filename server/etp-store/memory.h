#pragma once
// The address space of the ETP store server (memory.cpp). Every connection
// is a thread with its stack and its buffers; under a limit of the address
// space (RLIMIT_AS) the server takes no more connections than fit beneath
// it, and a request that would need more than its connection takes anyway
// (a long listing, long arguments) asks first. So an allocation of the
// libraries it calls never finds the address space full: what does not fit
// ends its own connection ("ERROR Out of memory"), never the server.
#include <QtGlobal>

// The stack of a connection's thread.
constexpr qint64 kConnectionStack = 512 * 1024;
// What a connection takes of the address space without asking: its stack,
// its buffers (a line of a request, a chunk of a stream) and a request's
// small arguments and answer.
constexpr qint64 kConnectionBytes = kConnectionStack + 512 * 1024;
// What a request takes of its values (arguments, a listing) without asking.
constexpr qint64 kRequestFreeBytes = 64 * 1024;

// Few heaps for many threads: each heap a thread of its own would make
// reserves 64 MiB of address space. Called first thing.
void SetUpServerMemory();
// How many more connections fit beneath the limit of the address space,
// beyond a reserve for the rest of the server; -1 when there is no limit.
qint64 ConnectionsThatFit();
// Whether ABytes more fit beneath the limit now, beyond a margin (always
// when there is no limit).
bool MemoryFits(qint64 ABytes);

// The memory one request takes beyond kRequestFreeBytes, asked for before
// it is allocated: Take throws std::bad_alloc when it does not fit (the
// connection then ends). All of it is given back by Reset or when the
// object goes.
class MemoryClaim
{
public:
    MemoryClaim() = default;
    ~MemoryClaim() { Reset(); }
    MemoryClaim(const MemoryClaim &) = delete;
    MemoryClaim &operator=(const MemoryClaim &) = delete;

    void Take(qint64 ABytes);
    void Reset();

private:
    qint64 FUsed = 0;   // all the request asked for
    qint64 FTaken = 0;  // of it, what is counted against the limit
};
