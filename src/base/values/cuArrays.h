#pragma once
// Helpers for the dynamic arrays of integers, doubles, money values, dates and
// texts. Indexes are 0-based and must be valid; "unique" compares first.
#include "base/values/cuMoney.h"

#include <QList>
#include <QStringList>

using TIntegerDynArray = QList<int>;
using TDoubleDynArray = QList<double>;
using TCurrencyDynArray = QList<TMoney>;
using TDateDynArray = QList<double>;

// Appends, returns the index.
template <class T, class V> int AddToArray(QList<T> &AArray, const V &AValue)
{
    AArray.append(AValue);
    return int(AArray.size() - 1);
}
// Removes the element at AIndex.
template <class T> void DeleteFromArray(QList<T> &AArray, int AIndex)
{
    AArray.removeAt(AIndex);
}
// Frees every object of a list of owned pointers, last first, and clears it.
template <class T> void FreeListObjects(QList<T *> &AList)
{
    while (!AList.isEmpty())
        delete AList.takeLast();
}
// The same with the objects attached to the items of a string list (items with
// a member Object).
template <class Item> void FreeStringsObjects(QList<Item> &AStrings)
{
    for (qsizetype i = AStrings.size() - 1; i >= 0; --i) {
        delete AStrings[i].Object;
        AStrings[i].Object = nullptr;
    }
    AStrings.clear();
}

inline int AddToIntegerArray(TIntegerDynArray &A, int AValue)
{
    return AddToArray(A, AValue);
}
void AddIntegerArray(TIntegerDynArray &A, const TIntegerDynArray &AOther);
void AddUniqueToIntegerArray(TIntegerDynArray &A, int AValue);
void AddUniqueIntegerArray(TIntegerDynArray &A, const TIntegerDynArray &AOther);
inline void DeleteFromIntegerArray(TIntegerDynArray &A, int AIndex)
{
    DeleteFromArray(A, AIndex);
}
inline int IndexOfInteger(const TIntegerDynArray &A, int AValue)
{
    return int(A.indexOf(AValue));
}
// The number of elements of AFirst found in ASecond.
int CountIntegersFound(const TIntegerDynArray &AFirst, const TIntegerDynArray &ASecond);
// Removes the first occurrence; its index or -1.
int RemoveFromIntegerArray(TIntegerDynArray &A, int AValue);
void RemoveIntegerArray(TIntegerDynArray &A, const TIntegerDynArray &AOther);

inline int AddToDoubleArray(TDoubleDynArray &A, double AValue)
{
    return AddToArray(A, AValue);
}
inline int AddToCurrencyArray(TCurrencyDynArray &A, TMoney AValue)
{
    return AddToArray(A, AValue);
}
inline int AddToDateArray(TDateDynArray &A, double AValue)
{
    return AddToArray(A, AValue);
}
inline void DeleteFromDateArray(TDateDynArray &A, int AIndex)
{
    DeleteFromArray(A, AIndex);
}
inline void DeleteFromDateTimeArray(TDateDynArray &A, int AIndex)
{
    DeleteFromArray(A, AIndex);
}

inline int AddToStringArray(QStringList &A, const QString &AValue)
{
    return AddToArray(A, AValue);
}
// Appends unless an equal text (case-sensitive) is present.
void AddUniqueToStringArray(QStringList &A, const QString &AValue);
inline void DeleteFromStringArray(QStringList &A, int AIndex)
{
    DeleteFromArray(A, AIndex);
}
// First index, case-sensitive; -1 when absent.
inline int IndexOfString(const QStringList &A, const QString &AValue)
{
    return int(A.indexOf(AValue));
}
// First index ignoring case; -1 when absent.
int IndexOfText(const QStringList &A, const QString &AValue);
inline bool StringArrayContains(const QStringList &A, const QString &AValue)
{
    return A.contains(AValue);
}

// Removes the element of a variant array at AIndex.
template <class Variant> void DeleteFromVariantArray(QList<Variant> &AArray, int AIndex)
{
    DeleteFromArray(AArray, AIndex);
}

// The items of a string list as a text array, in order; and back: the list
// cleared and filled with every element in order.
inline QStringList StringsToArray(const QStringList &AStrings)
{
    return AStrings;
}
inline void StringsFromArray(QStringList &AStrings, const QStringList &AArray)
{
    AStrings.clear();
    AStrings.append(AArray);
}
