#pragma once
// Stored user passwords. New passwords are stored salted and stretched:
//   "[PBKDF2]:" length "#" iterations "$" salt "$" key
// (PBKDF2-HMAC-SHA256, base64 salt and key). The older form
//   "[ENCODEDPSW]:" length "#" a 32-bit text hash
// is still accepted when a password is checked; setting a password always
// writes the new form, which replaces the old one.
#include <QByteArray>
#include <QString>

// The stored form of a plain password; a text already in a stored form is
// returned unchanged.
QString EncodePassword(const QString &APassword);
// True for a text in a stored form; ALength is the recorded length of the
// password (0 when not a number, the text's length without "#"), otherwise
// the text's own length.
bool IsEncodedPassword(const QString &S, int &ALength);
// The older form, which should be replaced when the password is next set.
bool IsLegacyEncodedPassword(const QString &S);
// PBKDF2-HMAC-SHA256 of a password's bytes: AKeySize bytes derived with
// AIterations iterations (both from 1; Exception otherwise).
QByteArray DerivePasswordKey(const QByteArray &APassword, const QByteArray &ASalt,
                             int AIterations, int AKeySize);
// A and B stand for the same password: two stored forms are equal, a plain
// password matches its stored form, two plain passwords are equal.
bool SamePasswords(const QString &A, const QString &B);
