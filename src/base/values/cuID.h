#pragma once
// Record identifiers: the text identifier of every record and of many other
// objects, the lists of identifiers, new identifiers, the short hash by which
// identifiers are found quickly, and identifiers at the head of file names.
// Identifiers compare exactly (case-sensitive) everywhere.
#include "base/formulas/cuVariant.h"
#include "base/knots/cuNode.h"

#include <QList>
#include <QUuid>
#include <QString>
#include <QStringList>

#include <functional>

using TID = QString;
using TIDs = QList<TID>;

// A new 22-character identifier in base 62, made from a new GUID.
TID GenerateUniqueID();
// The same from a given GUID: its four 32-bit words in base 62, least
// significant digit first, then random digits up to 22 characters.
TID GenerateUniqueIDFrom(const QUuid &AGuid);

// Hash of the first ACount UTF-16 units of S (all of S when ACount <= 0 or S is
// shorter): rotate left by 2 bits, XOR the unit. 0 for an empty text.
quint32 HashText(QStringView S, int ACount = 0);
// HashText's steps over ACount units of any width: Latin-1 bytes hash as the
// characters they stand for.
template <class Unit> quint32 HashTextUnits(const Unit *AUnits, qsizetype ACount)
{
    quint32 hash = 0;
    for (qsizetype i = 0; i < ACount; ++i)
        hash = ((hash << 2) | (hash >> 30)) ^ quint32(AUnits[i]);
    return hash;
}
// The characters of an identifier its hash takes.
constexpr int IDHashLength = 8;
// The hash of an identifier's first 8 characters.
inline quint32 GetIDHash(QStringView AID)
{
    return HashText(AID, IDHashLength);
}
// The same of an identifier held as Latin-1 bytes.
inline quint32 GetLatin1IDHash(const char *AData, qsizetype ASize)
{
    return HashTextUnits(reinterpret_cast<const uchar *>(AData),
                         qMin(ASize, qsizetype(IDHashLength)));
}

// A tree node that carries an identifier and its hash.
class TIDObject : public TNode
{
public:
    explicit TIDObject(const TID &AID) : FID(AID), FIDHash(GetIDHash(AID)) {}
    const TID &ID() const { return FID; }
    quint32 IDHash() const { return FIDHash; }

protected:
    TID FID;
    quint32 FIDHash;
};

// Index of the first TIDObject whose identifier is AID, comparing the stored
// hash first; entries that are null or not TIDObjects are skipped. For an
// empty AID, the index of the first null entry. -1 when none.
int IndexOfIDObjectBy(int ACount, const std::function<const TNode *(int)> &AItem, const TID &AID);

template <class T> int IndexOfIDObject(const QList<T *> &AList, const TID &AID)
{
    return IndexOfIDObjectBy(
        int(AList.size()), [&](int i) -> const TNode * { return AList[i]; }, AID);
}

// The same search over the objects attached to the items of a string list.
template <class Item> int StringsIndexOfIDObject(const QList<Item> &AStrings, const TID &AID)
{
    return IndexOfIDObjectBy(
        int(AStrings.size()), [&](int i) -> const TNode * { return AStrings[i].Object; }, AID);
}

TIDs IDToIDs(const TID &AID);

// Identifiers as dynamic values: Null for an empty identifier or list; a list
// becomes an array of texts in list order.
TVariant IDToVar(const TID &AID);
TVariant IDsToVar(const TIDs &AIDs);
// Empty for Null; the elements of an array; otherwise a list of the value's text.
TIDs VarToIDs(const TVariant &AValue);

// List operations, exact comparison.
int AddID(TIDs &AList, const TID &AID);
void AddIDs(TIDs &AList, const TIDs &AOther);
void AddUniqueID(TIDs &AList, const TID &AID);
void AddUniqueIDs(TIDs &AList, const TIDs &AOther);
void InsertID(TIDs &AList, int AIndex, const TID &AID);
void DeleteIDAt(TIDs &AList, int AIndex);
int RemoveID(TIDs &AList, const TID &AID);
void RemoveIDs(TIDs &AList, const TIDs &AOther);
int IndexOfID(const TIDs &AList, const TID &AID);
bool ContainsID(const TIDs &AList, const TID &AID);
bool ContainsAllIDs(const TIDs &AList, const TIDs &AOther);
TIDs IntersectIDs(const TIDs &AFirst, const TIDs &ASecond);
int CountCommonIDs(const TIDs &AFirst, const TIDs &ASecond);
bool IDsIntersect(const TIDs &AFirst, const TIDs &ASecond);
bool SameIDs(const TIDs &AFirst, const TIDs &ASecond);
bool SameIDSets(const TIDs &AFirst, const TIDs &ASecond);

// "a,b,c" without quoting; empty parts count.
QString IDsToCommaText(const TIDs &AIDs);
TIDs CommaTextToIDs(const QString &S);

// Strict delimited text: an item holding the delimiter or a double quote is
// quoted, inner quotes doubled. A single item is returned unchanged.
QString IDsToDelimitedText(const TIDs &AIDs, QChar ADelimiter);
QStringList SplitText(const QString &S, QChar ADelimiter);

// Short comma lists of keys kept in settings (machine identifiers and the
// like), compared ignoring case.
bool CommaTextContains(const QString &S, const QString &AItem);
void CommaTextAdd(QString &S, const QString &AItem);
bool CommaTextRemove(QString &S, const QString &AItem);

// Attached and stored files are named identifier + "-" + the file's own name.
bool ExtractIDPrefix(const QString &AFileName, TID &AID);
QString RemoveIDPrefix(const QString &AFileName);
