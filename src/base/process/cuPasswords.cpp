#include "base/process/cuPasswords.h"

#include "base/net/cuOpenSSL.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuID.h"

#include <QByteArray>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

namespace {

const QString kLegacyPrefix = QStringLiteral("[ENCODEDPSW]:");
const QString kPrefix = QStringLiteral("[PBKDF2]:");
constexpr int kIterations = 600000;
// A stored entry asking for more is refused unchecked: it would stall the
// check (and is no form this program writes).
constexpr int kMaxIterations = 10000000;
constexpr int kSaltSize = 16;
constexpr int kKeySize = 32;

QByteArray DeriveKey(const QString &APassword, const QByteArray &ASalt, int AIterations)
{
    return DerivePasswordKey(APassword.toUtf8(), ASalt, AIterations, kKeySize);
}

QString LegacyForm(const QString &APassword)
{
    return kLegacyPrefix + QString::number(APassword.size()) + u'#' +
           QString::number(HashText(APassword));
}

bool IsStored(const QString &S)
{
    return S.startsWith(kPrefix) || S.startsWith(kLegacyPrefix);
}

// A plain password against a stored form.
bool PasswordsMatches(const QString &APlain, const QString &AStored)
{
    if (AStored.startsWith(kLegacyPrefix))
        return LegacyForm(APlain) == AStored;
    const qsizetype hash = AStored.indexOf(u'#');
    const QStringList parts = AStored.mid(hash + 1).split(u'$');
    if (hash < 0 || parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations <= 0 || iterations > kMaxIterations)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[1].toLatin1());
    const QByteArray key = QByteArray::fromBase64(parts[2].toLatin1());
    if (key.size() != kKeySize)
        return false;
    const QByteArray derived = DeriveKey(APlain, salt, iterations);
    return CRYPTO_memcmp(derived.constData(), key.constData(), size_t(kKeySize)) == 0;
}

} // namespace

// The derivation runs HMAC's two hashes per iteration straight on SHA-256's
// block function from states prepared once: through the library's PBKDF2
// every iteration copied the hash contexts and allocated and freed them,
// which took more than half of its time (some 250 ms at 600,000 iterations
// against some 100 ms here). The low-level hash calls are deprecated in the
// library's 3.x line, but remain its interface to the block function.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

constexpr int kPwBlock = 64;
constexpr int kPwDigest = 32;

// The digest of a hash state that has taken whole blocks only.
void PwStateDigest(const SHA256_CTX &AState, unsigned char *ADigest)
{
    for (int i = 0; i < 8; ++i) {
        const unsigned int word = AState.h[i];
        ADigest[4 * i] = static_cast<unsigned char>(word >> 24);
        ADigest[4 * i + 1] = static_cast<unsigned char>(word >> 16);
        ADigest[4 * i + 2] = static_cast<unsigned char>(word >> 8);
        ADigest[4 * i + 3] = static_cast<unsigned char>(word);
    }
}

} // namespace

QByteArray DerivePasswordKey(const QByteArray &APassword, const QByteArray &ASalt,
                             int AIterations, int AKeySize)
{
    if (AIterations < 1 || AKeySize < 1)
        throw Exception(QStringLiteral("PBKDF2 failed"));
    InitOpenSSL();
    // HMAC's key: the password, or its digest when longer than a block.
    unsigned char key[kPwBlock] = {};
    if (APassword.size() > kPwBlock)
        SHA256(reinterpret_cast<const unsigned char *>(APassword.constData()),
               size_t(APassword.size()), key);
    else
        std::memcpy(key, APassword.constData(), size_t(APassword.size()));
    // The states after the inner and the outer padded key.
    unsigned char pad[kPwBlock];
    SHA256_CTX inner, outer;
    for (int i = 0; i < kPwBlock; ++i)
        pad[i] = key[i] ^ 0x36;
    SHA256_Init(&inner);
    SHA256_Update(&inner, pad, kPwBlock);
    for (int i = 0; i < kPwBlock; ++i)
        pad[i] = key[i] ^ 0x5c;
    SHA256_Init(&outer);
    SHA256_Update(&outer, pad, kPwBlock);
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);

    // A digest as the one block of a message that follows the padded key:
    // the digest, the end mark and the bit length of both (96 bytes).
    unsigned char block[kPwBlock] = {};
    block[kPwDigest] = 0x80;
    block[kPwBlock - 2] = ((kPwBlock + kPwDigest) * 8) >> 8;
    block[kPwBlock - 1] = static_cast<unsigned char>((kPwBlock + kPwDigest) * 8);

    QByteArray result(AKeySize, Qt::Uninitialized);
    unsigned char u[kPwDigest], t[kPwDigest];
    for (int index = 1, done = 0; done < AKeySize; ++index) {
        // U1 = HMAC(password, salt || index), a message of any length.
        const unsigned char count[4] = {static_cast<unsigned char>(index >> 24),
                                        static_cast<unsigned char>(index >> 16),
                                        static_cast<unsigned char>(index >> 8),
                                        static_cast<unsigned char>(index)};
        SHA256_CTX state = inner;
        SHA256_Update(&state, ASalt.constData(), size_t(ASalt.size()));
        SHA256_Update(&state, count, sizeof count);
        SHA256_Final(block, &state);
        state = outer;
        SHA256_Update(&state, block, kPwDigest);
        SHA256_Final(u, &state);
        std::memcpy(t, u, kPwDigest);
        // U2 ... Un: each a block through the inner and the outer state.
        for (int i = 1; i < AIterations; ++i) {
            std::memcpy(block, u, kPwDigest);
            state = inner;
            SHA256_Transform(&state, block);
            PwStateDigest(state, block);
            state = outer;
            SHA256_Transform(&state, block);
            PwStateDigest(state, u);
            for (int k = 0; k < kPwDigest; ++k)
                t[k] ^= u[k];
        }
        const int take = std::min(kPwDigest, AKeySize - done);
        std::memcpy(result.data() + done, t, size_t(take));
        done += take;
    }
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
    return result;
}

#pragma GCC diagnostic pop

QString EncodePassword(const QString &APassword)
{
    if (IsStored(APassword))
        return APassword;
    QByteArray salt(kSaltSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltSize) != 1)
        throw Exception(QStringLiteral("No random data for the password salt"));
    const QByteArray key = DeriveKey(APassword, salt, kIterations);
    return kPrefix + QString::number(APassword.size()) + u'#' + QString::number(kIterations) +
           u'$' + QString::fromLatin1(salt.toBase64()) + u'$' + QString::fromLatin1(key.toBase64());
}

bool IsEncodedPassword(const QString &S, int &ALength)
{
    ALength = int(S.size());
    const QString prefix = S.startsWith(kPrefix)         ? kPrefix
                           : S.startsWith(kLegacyPrefix) ? kLegacyPrefix
                                                         : QString();
    if (prefix.isEmpty())
        return false;
    const qsizetype hash = S.indexOf(u'#', prefix.size());
    if (hash < 0)
        return true;
    bool ok = false;
    const int length = S.mid(prefix.size(), hash - prefix.size()).toInt(&ok);
    ALength = ok ? length : 0;
    return true;
}

bool IsLegacyEncodedPassword(const QString &S)
{
    return S.startsWith(kLegacyPrefix);
}

bool SamePasswords(const QString &A, const QString &B)
{
    const bool storedA = IsStored(A), storedB = IsStored(B);
    if (storedA && storedB)
        return A == B;
    if (storedA)
        return PasswordsMatches(B, A);
    if (storedB)
        return PasswordsMatches(A, B);
    return A == B;
}
