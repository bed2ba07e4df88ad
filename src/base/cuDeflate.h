#pragma once
// zlib streams made and read through libdeflate, which works on whole
// buffers and is several times faster than zlib; the streams are ordinary
// zlib streams (level 6, zlib's default) that either library reads.
#include <QByteArray>
#include <QByteArrayView>

// The zlib stream of the content; empty for empty content, and also when
// the compression failed (the caller raises its own error then).
QByteArray ZlibDeflate(QByteArrayView AContent);
// Inflates a zlib stream (bytes after its end are ignored); false when it is
// damaged or inflates past AMaxSize bytes.
bool ZlibInflate(QByteArrayView AStream, qsizetype AMaxSize, QByteArray &AContent);
