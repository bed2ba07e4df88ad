/*
 * Builds and checks the stored forms of passwords. EncodePassword draws a random salt, derives a
 * key and joins both with the iteration count into one text; SamePasswords takes such a text apart
 * again, repeats the derivation with the recorded salt and count, and compares the keys. The
 * prefix alone decides whether a text counts as stored and which form it has.
 */
#include "base/process/cuPasswords.h"

#include "base/net/cuOpenSSL.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuID.h"

#include <QByteArray>

#include <nettle/pbkdf2.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace {

const QString kLegacyPrefix = QStringLiteral("[ENCODEDPSW]:");
const QString kPrefix = QStringLiteral("[PBKDF2]:");
// Each entry records its own count, so changing this one leaves existing entries valid as long as
// they stay within kMaxIterations.
constexpr int kIterations = 600000;
// A stored entry asking for more is refused unchecked: it would stall the
// check (and is no form this program writes).
constexpr int kMaxIterations = 10000000;
constexpr int kSaltSize = 16;
// Entries with a key of another size are refused by PasswordsMatches, so changing this would
// invalidate the stored ones; the salt's size may change, as it is read at whatever length it has.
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
    // The old form has no salt, so it is rebuilt from the plain password and compared as a whole,
    // length and hash together.
    if (AStored.startsWith(kLegacyPrefix))
        return LegacyForm(APlain) == AStored;
    const qsizetype hash = AStored.indexOf(u'#');
    // After "#" come the iterations, salt and key, as in "600000$salt$key". Base64 uses neither
    // "#" nor "$", so the split is unambiguous.
    const QStringList parts = AStored.mid(hash + 1).split(u'$');
    if (hash < 0 || parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations <= 0 || iterations > kMaxIterations)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[1].toLatin1());
    const QByteArray key = QByteArray::fromBase64(parts[2].toLatin1());
    // Checked before the comparison, which reads kKeySize bytes from both buffers and would run
    // past a shorter key.
    if (key.size() != kKeySize)
        return false;
    const QByteArray derived = DeriveKey(APlain, salt, iterations);
    // Takes the same time wherever the first difference lies, unlike a plain memcmp.
    return CRYPTO_memcmp(derived.constData(), key.constData(), size_t(kKeySize)) == 0;
}

} // namespace

// PBKDF2 of nettle: its HMAC keeps the padded keys' hash states and copies
// them per iteration, where the PBKDF2 of OpenSSL 3 allocates, copies and
// frees its hash contexts every iteration (some 90 ms at 600,000 iterations
// against some 200 ms, which the check at login waits for).
QByteArray DerivePasswordKey(const QByteArray &APassword, const QByteArray &ASalt,
                             int AIterations, int AKeySize)
{
    // The nettle call returns no status, so unusable values have to be refused before it.
    if (AIterations < 1 || AKeySize < 1)
        throw Exception(QStringLiteral("PBKDF2 failed"));
    QByteArray result(AKeySize, Qt::Uninitialized);
    pbkdf2_hmac_sha256(size_t(APassword.size()),
                       reinterpret_cast<const uint8_t *>(APassword.constData()),
                       unsigned(AIterations), size_t(ASalt.size()),
                       reinterpret_cast<const uint8_t *>(ASalt.constData()), size_t(AKeySize),
                       reinterpret_cast<uint8_t *>(result.data()));
    return result;
}

QString EncodePassword(const QString &APassword)
{
    if (IsStored(APassword))
        return APassword;
    InitOpenSSL();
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
    // For "[PBKDF2]:8#600000$..." the text between prefix and "#" is "8", so ALength becomes 8.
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
    // Two stored forms match only as identical text: encoding one password twice gives different
    // salts and so different texts.
    if (storedA && storedB)
        return A == B;
    if (storedA)
        return PasswordsMatches(B, A);
    if (storedB)
        return PasswordsMatches(A, B);
    return A == B;
}
