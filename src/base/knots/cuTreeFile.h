#pragma once
// Tree files: one knot document on disk, either compressed behind a 4-byte
// marker (the form that is written) or as plain UTF-8 text (read only).
//
// Compressed form: the marker as a 32-bit little-endian number, 1000000000
// (1000000001 in older files, which sets the united-records flag), then a
// zlib stream of the knot text in UTF-8 with its byte-order mark.
#include "base/process/cuExceptions.h"

#include <QString>

class TKnot;

// Raised for a tree file that cannot be read.
class EReadProtectedFile : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EReadProtectedFile"); }
};

// How far a tree file may inflate before it counts as damaged (or hostile):
// an absolute bound on the text and a bound on its ratio to the compressed
// stream (0: none) above a small slack.
struct TTreeFileLimits {
    qint64 MaxInflatedSize = qint64(1) << 30;
    qint64 MaxRatio = 0;
    qint64 RatioSlack = qint64(1) << 20;
};

// Loads the file into AKnot and reports its united-records flag. Failures
// raise EReadProtectedFile naming the file and its size ("-1" when it could
// not be read); in a silent session they are logged instead, and for file
// names containing "{}" they are dropped. The knot then keeps what was read.
void ReadTreeFile(TKnot *AKnot, const QString &AFileName, bool &AUnitedRecords,
                  const TTreeFileLimits &ALimits = {});

// The bytes of AKnot as a compressed tree file: the marker and the stream.
// With AClearSelf the knot is emptied as soon as its text is made.
// ALevel 0: the level set (ZlibDeflateLevel), otherwise libdeflate's level.
QByteArray TreeFileBytes(TKnot *AKnot, bool AClearSelf = false, int ALevel = 0);
// The same for a knot's text already written (UTF-8 with a byte-order mark,
// as the knot's writer gives it).
QByteArray TreeFileBytesOfText(const QString &AText, int ALevel = 0);
// The knot text of a compressed tree file's bytes, inflated within the
// limits (and "LargeFile" logged as a read logs it) into AText, whose memory
// is reused when it has room enough; False for a file in the
// plain form or one that cannot be inflated: a caller then reads the file
// with ReadTreeFile, which reports what is wrong.
bool TryInflateTreeFileText(QByteArrayView AFileBytes, const QString &AFileName,
                            const TTreeFileLimits &ALimits, QByteArray &AText,
                            bool &AUnitedRecords);
// Writes AKnot as a compressed tree file (atomically: a failed write leaves
// the old file whole) with the mode of new files of its folder. With AClearSelf the knot is
// emptied as soon as its text is made. Returns the file size in bytes.
// Raises EFileError when the file cannot be written.
qint64 WriteTreeFile(TKnot *AKnot, const QString &AFileName, bool AClearSelf);
// Writes AKnot as a new compressed tree file that never replaces a file of
// that name: False when the name is taken. Raises EFileError when the file
// cannot be written.
bool CreateTreeFile(TKnot *AKnot, const QString &AFileName);

// Gives the file the mode of new files of its folder (SharedFileMode: 0660 in
// a group-shared folder, else 0666 less the umask), on the open file, never
// through a symbolic link; failures are only logged (after one retry 550 ms
// later).
void GrantEveryoneFileAccess(const QString &AFileName);
