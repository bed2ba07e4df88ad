/*
 * Pins down the byte layout of the password cipher and the hashes beside it, so that data
 * enciphered earlier stays readable. Expected bytes come from fixed vectors and from a second
 * implementation built on single AES blocks; the stream functions are held to both, and the
 * functions in memory are then held to the streams. The last test runs a child process again and
 * again to see that it ends without a crash.
 */
#include "engine/storage/unByteStream.h"
#include "engine/storage/unStreamCipher.h"

#include "TestPaths.h"

#include <QBuffer>
#include <QProcess>

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace
{

// Fixed, so that the same text and password give the same cipher bytes in every run.
const QByteArray TestIV = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

// With writeIV the 16 bytes of the IV come out before the cipher text. An empty iv asks for a
// random one, which only a written IV lets the reader know.
QByteArray Encrypt(const QByteArray &plain, const QString &password, bool writeIV,
                   const QByteArray &iv = TestIV)
{
    QByteArray src = plain, out;
    QBuffer in(&src), dest(&out);
    in.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    EncryptStreamWithPassword(in, dest, password, writeIV, iv);
    return out;
}

// Without an iv the first 16 bytes of the cipher are taken as the IV. With one, the cipher must
// start at its first enciphered byte.
QByteArray Decrypt(const QByteArray &cipher, const QString &password,
                   const QByteArray &iv = QByteArray())
{
    QByteArray src = cipher, out;
    QBuffer in(&src), dest(&out);
    in.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    DecryptStreamWithPassword(in, dest, password, iv);
    return out;
}

// The layout built from single AES block operations: CBC over the whole
// blocks, then CFB-8 over the tail from the last cipher block.
QByteArray ReferenceEncrypt(const QByteArray &plain, const QByteArray &key, QByteArray reg)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr,
                       reinterpret_cast<const unsigned char *>(key.constData()), nullptr);
    // ECB without padding turns each 16 bytes into 16 bytes independently of the calls before, so
    // the chaining is left wholly to the code below.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    auto aes = [&](const QByteArray &block) {
        QByteArray out(16, '\0');
        int len = 0;
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
                          reinterpret_cast<const unsigned char *>(block.constData()), 16);
        return out;
    };
    QByteArray out;
    // Rounds down to whole blocks: 20 bytes give 16 here and a tail of 4. With fewer than 16 it is
    // 0, and the tail starts from the IV, which reg still holds.
    const qsizetype whole = plain.size() / 16 * 16;
    for (qsizetype i = 0; i < whole; i += 16) {
        QByteArray x = plain.mid(i, 16);
        for (int k = 0; k < 16; ++k)
            x[k] = char(x[k] ^ reg[k]);
        reg = aes(x);
        out += reg;
    }
    for (qsizetype i = whole; i < plain.size(); ++i) {
        const char c = char(plain[i] ^ aes(reg)[0]);
        out += c;
        // The register drops its oldest byte and takes the new cipher byte, so it always holds the
        // last 16 bytes of IV and cipher text. Each tail byte costs one AES call, of which only
        // the first byte is used.
        reg = reg.mid(1) + c;
    }
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

TEST(StreamCipherTest, KeyIsTheSha256OfTheUtf8Password)
{
    EXPECT_EQ(GetPasswordKey(QStringLiteral("abc")).toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(GetPasswordKey(QStringLiteral("пароль")).toHex(),
              "2dbc574daca52689a24fb60e835f8c19a36400830df7350859dd32d1abaaec5d");
    EXPECT_EQ(GetPasswordKey(QString()).toHex(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Vectors computed with the openssl command line (aes-256-cbc -nopad for the
// whole blocks, aes-256-cfb8 from the last cipher block for the tail).
TEST(StreamCipherTest, MatchesFixedCbcAndCfb8Vectors)
{
    struct Case {
        const char *Plain;
        const char *Cipher;
    };
    // One case for each shape: 5 bytes are all tail, 20 are a block and a tail of 4, and 32 are
    // two blocks with no tail. The last two begin with the same 16 characters, so their first
    // cipher blocks are equal.
    const Case cases[] = {
        {"hello", "d2fcd2f8d0"},
        {"0123456789abcdefghij", "fef1a6beb9913cf5b2ab1959d512f381ff398d9b"},
        {"0123456789abcdefghijklmnopqrstuv",
         "fef1a6beb9913cf5b2ab1959d512f381ae803c81e39b3e14946d159646b60e7e"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Encrypt(c.Plain, QStringLiteral("abc"), false).toHex(), c.Cipher) << c.Plain;
        EXPECT_EQ(Encrypt(c.Plain, QStringLiteral("abc"), true),
                  TestIV + QByteArray::fromHex(c.Cipher));
    }
}

TEST(StreamCipherTest, RoundTripsEverySizeWithTheExactLayout)
{
    const QString password = QStringLiteral("База-1");
    const QByteArray key = GetPasswordKey(password);
    // Sizes on both sides of a block's edge and of 8192, which is 512 blocks: 8193 leaves a tail
    // of one byte, and 8192 + 16 + 3 is 513 blocks and a tail of 3. The largest is whole blocks
    // only.
    for (int size : {0, 1, 15, 16, 17, 20, 8191, 8192, 8193, 8192 + 16 + 3, 1000000}) {
        SCOPED_TRACE(size);
        QByteArray plain(size, Qt::Uninitialized);
        // The term i / 251 keeps the pattern from repeating every 256 bytes, so a stretch taken
        // twice or out of place would show.
        for (int i = 0; i < size; ++i)
            plain[i] = char((i * 7 + i / 251) & 0xFF);
        const QByteArray cipher = Encrypt(plain, password, true);
        // There is no padding: the cipher text is as long as the plain text, and an empty one
        // gives the IV alone. The checks below cut the result at 16, hence the assertion.
        ASSERT_EQ(cipher.size(), size + 16);
        EXPECT_EQ(cipher.left(16), TestIV);
        // Compared inside EXPECT_TRUE so that a failure doesn't print up to a million bytes.
        EXPECT_TRUE(cipher.mid(16) == ReferenceEncrypt(plain, key, TestIV));
        EXPECT_TRUE(Decrypt(cipher, password) == plain);
        EXPECT_TRUE(Decrypt(cipher.mid(16), password, TestIV) == plain);
    }
}

TEST(StreamCipherTest, EnciphersFromTheSourcePositionAndAppends)
{
    QByteArray src = "skip" + QByteArray("0123456789abcdefghij"), out = "head";
    QBuffer in(&src), dest(&out);
    in.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly | QIODevice::Append);
    // Only what follows "skip" is enciphered, and the output goes after "head", so the bytes added
    // are those of the 20-byte vector above.
    in.seek(4);
    EncryptStreamWithPassword(in, dest, QStringLiteral("abc"), false, TestIV);
    EXPECT_EQ(out, "head" + QByteArray::fromHex("fef1a6beb9913cf5b2ab1959d512f381ff398d9b"));
}

TEST(StreamCipherTest, RandomIVsDifferAndWrongPasswordsGiveOtherBytes)
{
    const QByteArray plain = "the same plain text";
    const QByteArray a = Encrypt(plain, QStringLiteral("k"), true, QByteArray());
    const QByteArray b = Encrypt(plain, QStringLiteral("k"), true, QByteArray());
    EXPECT_NE(a.left(16), b.left(16));
    EXPECT_EQ(Decrypt(a, QStringLiteral("k")), plain);
    // Nothing in the layout tells a wrong password from the right one: deciphering doesn't throw,
    // and the caller gets as many bytes, but other ones.
    const QByteArray wrong = Decrypt(a, QStringLiteral("K"));
    EXPECT_EQ(wrong.size(), plain.size());
    EXPECT_NE(wrong, plain);
    EXPECT_EQ(GetRandomIV().size(), GetCipherBlockSize());
    EXPECT_EQ(GetDefaultIV(), GetDefaultIV());
    EXPECT_EQ(GetDefaultIV().size(), 16);
}

// The forms in memory give the stream's bytes, also deciphering in place.
TEST(StreamCipherTest, BytesInMemoryMatchTheStreams)
{
    const QString password = QStringLiteral("ключ");
    for (const qsizetype size : {0, 1, 15, 16, 17, 8191, 8192, 8197}) {
        QByteArray plain(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            plain[i] = char(i * 31 + 7);
        const QByteArray cipher = Encrypt(plain, password, false);
        QByteArray bytes(size, '\0');
        // The output buffer must already have the size of the input, since the function gets a
        // bare pointer and no padding is added.
        EncryptBytesWithPassword(plain.constData(), size, bytes.data(), password, TestIV);
        EXPECT_EQ(bytes, cipher) << size;
        // Source and target are the same memory. CBC needs the previous cipher block to decipher
        // the next one, so that block has to be kept before plain text overwrites it.
        DecryptBytesWithPassword(bytes.constData(), size, bytes.data(), password, TestIV);
        EXPECT_EQ(bytes, plain) << size;
    }
}

TEST(StreamCipherTest, RefusesShortIVs)
{
    // The two errors differ: here the stream ends before its IV is complete, which is a read
    // error, while below the caller passes an IV of the wrong length.
    EXPECT_THROW(Decrypt(QByteArray(15, 'x'), QStringLiteral("k")), EReadError);
    EXPECT_THROW(Encrypt("x", QStringLiteral("k"), false, QByteArray(8, 'x')), ECipherError);
}

TEST(StreamCipherTest, HashesFromThePositionToTheEnd)
{
    QByteArray data = "xxabc";
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Skips "xx", so the hash is that of "abc" alone.
    buffer.seek(2);
    EXPECT_EQ(GetStreamHash(buffer).toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QByteArray empty;
    QBuffer none(&empty);
    none.open(QIODevice::ReadOnly);
    EXPECT_EQ(GetStreamHashText(none),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(GetBytesHash("abc"), GetPasswordKey(QStringLiteral("abc")));
}

// Threads that used the cipher and hashes may still be ending while the
// program ends; the library's state must not be freed twice then. Set up with
// the library's exit handler, the child crashed in one run in five to one in
// two on two cores, so twenty runs catch it.
TEST(StreamCipherTest, ProgramEndsCleanlyWhileItsCipherThreadsEnd)
{
    // If one run in five crashes, twenty runs all miss it with a chance of 0.8 to the 20th power,
    // about 1 in 90.
    for (int run = 1; run <= 20; ++run) {
        QProcess child;
        child.start(BuiltFile(TELLOMAR_DB_CHILD),
                    {QStringLiteral("exit"), QStringLiteral("-"), QStringLiteral("-")});
        ASSERT_TRUE(child.waitForFinished(30000)) << "run " << run;
        // Checked before the exit code, which has no meaning after a crash.
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << "run " << run;
        ASSERT_EQ(child.exitCode(), 0) << "run " << run;
    }
}

} // namespace
