#include "engine/storage/unStreamCipher.h"

#include "engine/storage/unByteStream.h"

#include "base/net/cuOpenSSL.h"

#include <QIODevice>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace
{

constexpr qsizetype ChunkSize = 8192; // a multiple of the cipher block

[[noreturn]] void RaiseCipherError(const char *what)
{
    const unsigned long code = ERR_get_error();
    char text[256] = "no detail";
    if (code != 0)
        ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    throw ECipherError(
        QStringLiteral("%1 failed: %2").arg(QLatin1StringView(what), QString::fromLatin1(text)));
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// The algorithms, looked up in the library once: a lookup at every use
// searches its method store under a lock (the built-in ones when the lookup
// fails).
const EVP_MD *Sha256()
{
    static EVP_MD *const md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    return md ? md : EVP_sha256();
}

const EVP_CIPHER *Aes256Cbc()
{
    static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    return cipher ? cipher : EVP_aes_256_cbc();
}

const EVP_CIPHER *Aes256Cfb8()
{
    static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CFB8", nullptr);
    return cipher ? cipher : EVP_aes_256_cfb8();
}

// SHA-256 through the library's own block functions. The digest interface
// loads the library's providers and configuration at its first use, which
// takes milliseconds that the first data file of a load would wait for; the
// bytes hashed are the same. (The library marks these functions as kept only
// for older callers.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
class TSha256
{
public:
    TSha256()
    {
        if (SHA256_Init(&FContext) != 1)
            RaiseCipherError("SHA-256");
    }
    void Add(const void *AData, size_t ASize)
    {
        if (ASize > 0 && SHA256_Update(&FContext, AData, ASize) != 1)
            RaiseCipherError("SHA-256");
    }
    QByteArray Finish()
    {
        QByteArray digest(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
        if (SHA256_Final(reinterpret_cast<unsigned char *>(digest.data()), &FContext) != 1)
            RaiseCipherError("SHA-256");
        return digest;
    }

private:
    SHA256_CTX FContext;
};
#pragma GCC diagnostic pop

// A password key that is overwritten with zeros when it leaves scope, also
// when an exception passes.
struct TKeyBytes {
    unsigned char Bytes[PasswordKeySize];

    explicit TKeyBytes(const QString &password)
    {
        QByteArray utf8 = password.toUtf8();
        unsigned int length = 0;
        const int ok =
            EVP_Digest(utf8.constData(), size_t(utf8.size()), Bytes, &length, Sha256(), nullptr);
        OPENSSL_cleanse(utf8.data(), size_t(utf8.size()));
        if (ok != 1 || length != PasswordKeySize) {
            OPENSSL_cleanse(Bytes, sizeof Bytes);
            RaiseCipherError("SHA-256");
        }
    }
    ~TKeyBytes() { OPENSSL_cleanse(Bytes, sizeof Bytes); }
    TKeyBytes(const TKeyBytes &) = delete;
    TKeyBytes &operator=(const TKeyBytes &) = delete;
};

// Reads until `count` bytes arrived or the device has no more; returns how many.
qsizetype ReadUpTo(QIODevice &device, char *data, qsizetype count)
{
    qsizetype done = 0;
    while (done < count) {
        const qint64 got = device.read(data + done, count - done);
        if (got < 0)
            throw EReadError();
        if (got == 0)
            break;
        done += qsizetype(got);
    }
    return done;
}

void WriteAll(QIODevice &device, const unsigned char *data, qsizetype count)
{
    if (count > 0 && device.write(reinterpret_cast<const char *>(data), count) != count)
        throw EWriteError();
}

CipherCtx NewCipher(const EVP_CIPHER *cipher, const unsigned char *key, const unsigned char *iv,
                    bool encrypt)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1)
        RaiseCipherError("AES initialisation");
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    return ctx;
}

void Update(EVP_CIPHER_CTX *ctx, unsigned char *out, const unsigned char *in, qsizetype count)
{
    int outLength = 0;
    if (EVP_CipherUpdate(ctx, out, &outLength, in, int(count)) != 1 || outLength != count)
        RaiseCipherError("AES");
}

// Whole blocks in CBC mode, chaining from chunk to chunk; the tail of fewer
// than 16 bytes in CFB-8 mode from the last cipher block.
void Transform(QIODevice &source, QIODevice &dest, const unsigned char *key,
               const unsigned char *iv, bool encrypt)
{
    CipherCtx cbc = NewCipher(Aes256Cbc(), key, iv, encrypt);
    unsigned char lastCipherBlock[CipherBlockSize];
    std::memcpy(lastCipherBlock, iv, CipherBlockSize);

    std::unique_ptr<unsigned char[]> in(new unsigned char[ChunkSize]);
    std::unique_ptr<unsigned char[]> out(new unsigned char[ChunkSize]);
    qsizetype pending = 0; // bytes in `in` not yet transformed
    for (;;) {
        const qsizetype got =
            ReadUpTo(source, reinterpret_cast<char *>(in.get()) + pending, ChunkSize - pending);
        pending += got;
        const qsizetype whole = pending - pending % CipherBlockSize;
        if (whole > 0) {
            Update(cbc.get(), out.get(), in.get(), whole);
            const unsigned char *cipherText = encrypt ? out.get() : in.get();
            std::memcpy(lastCipherBlock, cipherText + whole - CipherBlockSize, CipherBlockSize);
            WriteAll(dest, out.get(), whole);
            std::memmove(in.get(), in.get() + whole, size_t(pending - whole));
            pending -= whole;
        }
        if (got == 0 || pending > 0)
            break; // the source is exhausted (a short read leaves at most a tail)
    }
    if (pending > 0) {
        CipherCtx cfb = NewCipher(Aes256Cfb8(), key, lastCipherBlock, encrypt);
        Update(cfb.get(), out.get(), in.get(), pending);
        WriteAll(dest, out.get(), pending);
    }
}

// The same as Transform for bytes in memory; AOut may be AIn itself.
void TransformBytes(const unsigned char *in, qsizetype size, unsigned char *out,
                    const unsigned char *key, const unsigned char *iv, bool encrypt)
{
    const qsizetype whole = size - size % CipherBlockSize;
    unsigned char lastCipherBlock[CipherBlockSize];
    std::memcpy(lastCipherBlock, iv, CipherBlockSize);
    if (whole > 0) {
        // Deciphering in place overwrites the last cipher block: kept first.
        if (!encrypt)
            std::memcpy(lastCipherBlock, in + whole - CipherBlockSize, CipherBlockSize);
        CipherCtx cbc = NewCipher(Aes256Cbc(), key, iv, encrypt);
        // OpenSSL takes an int count: long inputs go in pieces, the chain
        // running on inside the context.
        constexpr qsizetype piece = qsizetype(1) << 30;
        for (qsizetype done = 0; done < whole; done += piece)
            Update(cbc.get(), out + done, in + done, qMin(piece, whole - done));
        if (encrypt)
            std::memcpy(lastCipherBlock, out + whole - CipherBlockSize, CipherBlockSize);
    }
    if (whole < size) {
        CipherCtx cfb = NewCipher(Aes256Cfb8(), key, lastCipherBlock, encrypt);
        Update(cfb.get(), out + whole, in + whole, size - whole);
    }
}

QByteArray CheckedIV(const QByteArray &iv)
{
    if (iv.size() != CipherBlockSize)
        throw ECipherError(
            QStringLiteral("The initialisation vector must be 16 bytes, not %1").arg(iv.size()));
    return iv;
}

const unsigned char *Bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

QByteArray GetPasswordKey(const QString &password)
{
    const TKeyBytes key(password);
    return QByteArray(reinterpret_cast<const char *>(key.Bytes), PasswordKeySize);
}

void EncryptStreamWithPassword(QIODevice &source, QIODevice &dest, const QString &password,
                               bool writeIV, const QByteArray &iv)
{
    const QByteArray vector = iv.isEmpty() ? GetRandomIV() : CheckedIV(iv);
    const TKeyBytes key(password);
    if (writeIV)
        WriteAll(dest, Bytes(vector), CipherBlockSize);
    Transform(source, dest, key.Bytes, Bytes(vector), true);
}

void DecryptStreamWithPassword(QIODevice &source, QIODevice &dest, const QString &password,
                               const QByteArray &iv)
{
    QByteArray vector;
    if (iv.isEmpty()) {
        vector.resize(CipherBlockSize);
        if (ReadUpTo(source, vector.data(), CipherBlockSize) != CipherBlockSize)
            throw EReadError();
    } else {
        vector = CheckedIV(iv);
    }
    const TKeyBytes key(password);
    Transform(source, dest, key.Bytes, Bytes(vector), false);
}

namespace
{
void TransformBytesWithPassword(const char *AIn, qsizetype ASize, char *AOut,
                                const QString &APassword, const QByteArray &AIV, bool AEncrypt)
{
    const QByteArray vector = CheckedIV(AIV);
    const TKeyBytes key(APassword);
    TransformBytes(reinterpret_cast<const unsigned char *>(AIn), ASize,
                   reinterpret_cast<unsigned char *>(AOut), key.Bytes, Bytes(vector), AEncrypt);
}
} // namespace

void EncryptBytesWithPassword(const char *AIn, qsizetype ASize, char *AOut,
                              const QString &APassword, const QByteArray &AIV)
{
    TransformBytesWithPassword(AIn, ASize, AOut, APassword, AIV, true);
}

void DecryptBytesWithPassword(const char *AIn, qsizetype ASize, char *AOut,
                              const QString &APassword, const QByteArray &AIV)
{
    TransformBytesWithPassword(AIn, ASize, AOut, APassword, AIV, false);
}

void PrepareStreamCipher()
{
    static std::once_flag once;
    std::call_once(once, [] {
        InitOpenSSL();
        // One whole block (CBC) and one byte more (CFB-8) under a key.
        char bytes[CipherBlockSize + 1] = {};
        try {
            DecryptBytesWithPassword(bytes, qsizetype(sizeof bytes), bytes, QStringLiteral("-"),
                                     QByteArray(CipherBlockSize, '\0'));
        } catch (const std::exception &) {
            ERR_clear_error();
        }
    });
}

QByteArray GetStreamHash(QIODevice &stream)
{
    TSha256 sha;
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    for (;;) {
        const qsizetype got = ReadUpTo(stream, chunk.data(), ChunkSize);
        if (got == 0)
            break;
        sha.Add(chunk.constData(), size_t(got));
    }
    return sha.Finish();
}

QByteArray GetBytesHash(QByteArrayView data)
{
    TSha256 sha;
    sha.Add(data.data(), size_t(data.size()));
    return sha.Finish();
}

QByteArray GetPiecesHash(const QList<QByteArrayView> &pieces)
{
    TSha256 sha;
    for (const QByteArrayView piece : pieces)
        sha.Add(piece.data(), size_t(piece.size()));
    return sha.Finish();
}

struct TRunningHash::TState {
    TSha256 Sha;
};

TRunningHash::TRunningHash() : FState(std::make_unique<TState>()) {}

TRunningHash::~TRunningHash() = default;

void TRunningHash::Add(QByteArrayView AData)
{
    FState->Sha.Add(AData.data(), size_t(AData.size()));
}

QByteArray TRunningHash::Finish()
{
    return FState->Sha.Finish();
}

QString GetStreamHashText(QIODevice &stream)
{
    return QString::fromLatin1(GetStreamHash(stream).toHex());
}

QByteArray GetRandomIV()
{
    QByteArray iv(CipherBlockSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), CipherBlockSize) != 1) {
        ERR_clear_error();
        throw EOSError(QStringLiteral("The system random generator gave no random bytes"));
    }
    return iv;
}

QByteArray GetDefaultIV()
{
    // The first four words of the SHA-256 initial hash value, big-endian.
    static const unsigned char iv[CipherBlockSize] = {0x6a, 0x09, 0xe6, 0x67, 0xbb, 0x67,
                                                      0xae, 0x85, 0x3c, 0x6e, 0xf3, 0x72,
                                                      0xa5, 0x4f, 0xf5, 0x3a};
    return QByteArray(reinterpret_cast<const char *>(iv), CipherBlockSize);
}
