#pragma once
// Small text helpers: tokens and name=value pairs, links and e-mail addresses
// in texts, version numbers, natural ordering of texts with numbers, the
// scrambling of connection settings kept in settings files.
#include <QString>
#include <QStringList>

// The text before the first ASeparator; S keeps the rest after it. Without a
// separator the whole S is returned and S becomes empty.
QString CutToken(QString &S, QStringView ASeparator);
// Splits at the first "="; a value longer than one character that begins and
// ends with a double quote loses both. Without "=": AName = S, AValue empty,
// False.
bool SplitNameValue(const QString &S, QString &AName, QString &AValue);
// Appends " + " and AText, or just AText when S is empty.
void AppendWithPlus(QString &S, const QString &AText);
// How much of AText a cut to at most ALength UTF-16 units keeps: the last
// place at or before ALength between two characters as a reader sees them
// (grapheme clusters), so a cut never splits an emoji (a surrogate pair, a
// sequence joined by U+200D, a skin tone), a flag or a letter from its
// combining marks. It stays within ALength, so it also keeps a format's
// limit: 0 when the first character is longer.
qsizetype WholeCharsLength(QStringView AText, qsizetype ALength);
// How much a cut to at most ALength units keeps by code points alone: one
// less where the cut would split a surrogate pair. A stored value's limit
// (a string field's maximum length) keeps so what fits of a joined emoji or
// of a letter's marks.
qsizetype WholeCodePointsLength(QStringView AText, qsizetype ALength);
// The first such place at or after APosition (the text's size past it).
qsizetype WholeCharsEnd(QStringView AText, qsizetype APosition);
// How much of AText (in UTF-16 units) a cut to at most AMaxBytes bytes of
// UTF-8 keeps, by whole characters as above: file names on disk are limited
// in bytes.
qsizetype Utf8WholeCharsLength(QStringView AText, qsizetype AMaxBytes);
// AText cut to at most ALength units so (see WholeCharsLength).
QString LeftWholeChars(const QString &AText, qsizetype ALength);
// The last at most ALength units of AText, starting at a place between
// whole characters (see WholeCharsLength).
QString RightWholeChars(const QString &AText, qsizetype ALength);

// "www." or a known scheme ("http", "https", "ftp", "file", "news", "nntp",
// "gopher", "telnet", "wais", "url") with ":" and "//" or "\\" after it, at
// least 4 characters longer than the scheme, at most 2056 characters.
bool IsWebLink(const QString &S);
bool IsEmailAddress(const QString &S);
// Why S cannot go to a mail server as one address (in Russian), empty when
// it can: one "@" with text before and after it, no blank or control
// character, no angle bracket and none of the quotes and separators of
// address lists (" ( ) , : ; [ ] \), at most 254 characters. An address
// that passes cannot add a command or a header line to a letter.
QString EmailAddressProblem(const QString &S);
// S with every control character (and half of a surrogate pair) written as
// "\uXXXX": a text from outside that goes into a log line or a message.
QString EscapeControlChars(const QString &S);

enum : int { flWebLinks = 1, flEmails = 2 };
enum : int { lkWebLink = 0, lkEmail = 1 };
// The first web link (AFlags & flWebLinks; kind lkWebLink) or e-mail address
// (AFlags & flEmails; kind lkEmail) among the tokens of S: its position (the
// number of characters before it) and length.
bool FindLinkInText(const QString &S, int AFlags, int &APos, int &ALength, int &AKind);

// "major.minor" or "major" (minor 0).
bool TryParseVersion(const QString &S, int &AMajor, int &AMinor);
// Version 1 is later than version 2.
bool IsNewerVersion(int AMajor1, int AMinor1, int AMajor2, int AMinor2);

// Natural order: leading number, then the middle text ignoring case, then the
// trailing number ("Room 2" before "Room 10"); -1, 0 or 1.
int CompareTextNumeric(const QString &S1, const QString &S2);
// Sorts in the order of CompareTextNumeric (stable).
void SortStringArrayNumeric(QStringList &AArray);

// A text split and case-folded once, for sorting many texts: two keys compare
// as CompareTextNumeric compares their texts.
class TTextNumericKey
{
public:
    TTextNumericKey() = default;
    explicit TTextNumericKey(const QString &S);
    const QString &Text() const { return FText; }

private:
    friend int CompareTextNumeric(const TTextNumericKey &A, const TTextNumericKey &B);

    QString FText;
    // FText with each UTF-16 unit case-folded as a case-insensitive
    // comparison folds it (FFoldable); a text with surrogates is compared as
    // it is.
    QString FFolded;
    bool FFoldable = false;
    qint64 FLeading = 0;
    qint64 FTrailing = 0;
    bool FHasLeading = false;
    qsizetype FMiddleStart = 0;
    qsizetype FMiddleLength = 0;
};
int CompareTextNumeric(const TTextNumericKey &A, const TTextNumericKey &B);

// Reversible scrambling of values kept in plain settings files: every
// character becomes four hex digits combined with the numeric key.
// Unscrambling returns a text not in that form unchanged.
QString ScrambleSettingValue(const QString &S, int AKey);
QString UnscrambleSettingValue(const QString &S, int AKey);

// "image/png", "image/gif", "image/bmp", "image/jpeg" (jpg, jpeg, jpe, jfif)
// by the extension without dot, ignoring case; empty for others.
QString GetImageMimeType(const QString &AExt);
