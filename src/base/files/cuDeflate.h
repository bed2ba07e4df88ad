#pragma once
// zlib streams made and read through libdeflate, which works on whole
// buffers and is several times faster than zlib, or made through ISA-L's
// igzip where speed matters most (ZlibFastDeflateLevel); the streams are
// ordinary zlib streams that every library reads, whatever the level.
#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// The level streams are made at unless the caller names one. libdeflate's
// level 2 makes transaction files about a sixth larger than zlib's default
// 6 in half the time (measured on a hotel's year of transactions); data
// files name their own level (unTlmDataFileLayout.h).
constexpr int ZlibDefaultDeflateLevel = 2;
constexpr int ZlibMaxDeflateLevel = 12;
// The level that makes streams through igzip's level 1 instead of
// libdeflate: on the blocks of data files (dates, sums, texts) about three
// times faster than libdeflate's level 1 for streams 1-2 % larger, which
// libdeflate inflates as fast. Its output depends only on the content (the
// same on every processor with SSE4.2, whatever the thread: igzip's streams
// are placed so that their addresses do not show, see cuDeflate.cpp).
constexpr int ZlibFastDeflateLevel = -1;
// Sets the level of the streams made from now on, in every thread (1 to 12:
// libdeflate's levels; benchmarks compare them).
void SetZlibDeflateLevel(int ALevel);
int ZlibDeflateLevel();

// Transaction files are made once and then uploaded to the shared store and
// read by every workstation: libdeflate's level 3 makes them 4-5 % smaller
// than level 2 for about the same work (100 transactions of 1,000 posted
// orders: 1.58 G instructions and 8.93 MB at level 2, 1.60 G and 8.55 MB at
// 3; level 4 1.69 G and 8.23 MB, level 5 1.94 G and 7.59 MB, level 6 2.24 G
// and 7.42 MB, level 1 0.97 G and 9.21 MB): past level 3 every per cent
// saved costs a bulk post several per cent more compression.
constexpr int TransactionDefaultDeflateLevel = 3;
void SetTransactionDeflateLevel(int ALevel);
int TransactionDeflateLevel();

// The zlib stream of the content; empty for empty content, and also when
// the compression failed (the caller raises its own error then). Without a
// level, at ZlibDeflateLevel(); a level of 0 stores the content as it is.
QByteArray ZlibDeflate(QByteArrayView AContent);
QByteArray ZlibDeflate(QByteArrayView AContent, int ALevel);
// The same into caller memory of at least ZlibDeflateBound(size) bytes (of
// the same level); gives the size of the stream (0 for empty content or a
// failure). Every level, ZlibFastDeflateLevel included, may be named.
qsizetype ZlibDeflateBound(qsizetype ASize);
qsizetype ZlibDeflateBound(qsizetype ASize, int ALevel);
qsizetype ZlibDeflateInto(QByteArrayView AContent, char *AOut, qsizetype AOutSize);
qsizetype ZlibDeflateInto(QByteArrayView AContent, char *AOut, qsizetype AOutSize, int ALevel);
// The size of the zlib stream level 0 makes of ASize bytes (more than 0):
// stored deflate blocks of at most 65,535 bytes, 5 bytes in front of each,
// with the zlib header and trailer.
qsizetype ZlibStoredSize(qsizetype ASize);
// Makes that stream, the same bytes ZlibDeflateInto gives at level 0, of the
// ASize bytes at AData where they lie: the stream starts at AData + AOffset
// (the content moves up behind its block headers), and the memory holds
// AOffset + ZlibStoredSize(ASize) bytes from AData. Gives the stream's size.
qsizetype ZlibStoreInPlace(char *AData, qsizetype ASize, qsizetype AOffset);
// The same stream made as its content comes, for content not held whole:
// given the content's size (more than 0), the stream's bytes go to ASink in
// order, the zlib header at once, each piece of content Add takes with the
// blocks' headers where they fall, and the trailer with Finish.
class TZlibStoredStream
{
public:
    using TSink = std::function<void(QByteArrayView)>;
    TZlibStoredStream(qsizetype ASize, TSink ASink);
    void Add(QByteArrayView AContent);
    // False, with no trailer written, when the content did not come to its
    // size (more than its size is false at Add).
    bool Finish();
    // Whether the pieces so far fit the size.
    bool Fits() const { return FFits; }

private:
    TSink FSink;
    qsizetype FSize;
    qsizetype FDone = 0;
    qsizetype FBlockLeft = 0; // of the block begun
    quint32 FAdler = 1;
    bool FFits = true;
};
// Inflates a zlib stream (bytes after its end are ignored); false when it is
// damaged or inflates past AMaxSize bytes.
bool ZlibInflate(QByteArrayView AStream, qsizetype AMaxSize, QByteArray &AContent);
// One attempt to inflate into caller memory of AOutSize bytes: true with the
// size made; false with AMoreRoom set when the room was too small, else the
// stream is damaged.
bool ZlibInflateInto(QByteArrayView AStream, char *AOut, qsizetype AOutSize,
                     qsizetype &AProduced, bool &AMoreRoom);
