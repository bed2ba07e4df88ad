#pragma once
// Enciphering the rest of a stream under a password, and the hashes that go
// with it.
//
// The key is the SHA-256 of the password's UTF-8 bytes. The cipher is AES-256:
// the whole 16-byte blocks in CBC mode from the IV, then a last incomplete
// block, if any, in 8-bit CFB mode whose register starts as the last cipher
// block (or the IV when there is no whole block). There is no padding: the
// cipher text is exactly as long as the plain text, preceded by the IV when
// the caller asks for it. Streams are read, transformed and written in
// 8,192-byte chunks, so a stream is never held whole in memory.
#include "base/process/cuExceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>

class QIODevice;

// A failure inside the cipher library.
class ECipherError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("ECipherError"); }
};

constexpr int CipherBlockSize = 16;
constexpr int PasswordKeySize = 32;

// The 32-byte key of a password text.
QByteArray GetPasswordKey(const QString &password);

// Enciphers `source` from its position to its end and appends the result to
// `dest`, the IV first when `writeIV`. An empty `iv` means 16 fresh random
// bytes; any other size than 16 is refused.
void EncryptStreamWithPassword(QIODevice &source, QIODevice &dest, const QString &password,
                               bool writeIV, const QByteArray &iv = QByteArray());
// Deciphers `source` from its position to its end into `dest`. An empty `iv`
// means the next 16 bytes of `source` are the IV (EReadError when it ends
// inside them). A wrong password gives wrong bytes of the right length.
void DecryptStreamWithPassword(QIODevice &source, QIODevice &dest, const QString &password,
                               const QByteArray &iv = QByteArray());

// The same transformation of ASize bytes in memory, from AIn into AOut
// (room for ASize bytes; AIn itself, or not overlapping it), with a 16-byte
// IV.
void EncryptBytesWithPassword(const char *AIn, qsizetype ASize, char *AOut,
                              const QString &APassword, const QByteArray &AIV);
void DecryptBytesWithPassword(const char *AIn, qsizetype ASize, char *AOut,
                              const QString &APassword, const QByteArray &AIV);

// The cipher library's first use (its providers loaded, the key digest and
// the two cipher modes looked up: milliseconds) made now, once per process,
// so that it can run on another thread while files are read; failures are
// left for the real use to meet.
void PrepareStreamCipher();

// SHA-256 (32 bytes) of a stream from its position to its end, or of bytes.
QByteArray GetStreamHash(QIODevice &stream);
QByteArray GetBytesHash(QByteArrayView data);
// The same of bytes in pieces, as if they lay one after another.
QByteArray GetPiecesHash(const QList<QByteArrayView> &pieces);
// The SHA-256 of bytes added piece by piece, as GetPiecesHash of them.
class TRunningHash
{
public:
    TRunningHash();
    ~TRunningHash();
    TRunningHash(const TRunningHash &) = delete;
    TRunningHash &operator=(const TRunningHash &) = delete;
    void Add(QByteArrayView AData);
    QByteArray Finish();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};
// The same as 64 lower-case hexadecimal characters.
QString GetStreamHashText(QIODevice &stream);

inline int GetCipherBlockSize()
{
    return CipherBlockSize;
}
// 16 bytes of the cryptographic random generator; EOSError when it has none.
QByteArray GetRandomIV();
// The fixed IV of the two oldest save formats.
QByteArray GetDefaultIV();
