/*
 * List helpers that search linearly and change the passed list in place, keeping the order of the
 * elements that stay.
 */
#include "base/values/cuArrays.h"

void AddIntegerArray(TIntegerDynArray &A, const TIntegerDynArray &AOther)
{
    A.append(AOther);
}

void AddUniqueToIntegerArray(TIntegerDynArray &A, int AValue)
{
    if (!A.contains(AValue))
        A.append(AValue);
}

void AddUniqueIntegerArray(TIntegerDynArray &A, const TIntegerDynArray &AOther)
{
    for (int value : AOther)
        AddUniqueToIntegerArray(A, value);
}

int CountIntegersFound(const TIntegerDynArray &AFirst, const TIntegerDynArray &ASecond)
{
    // Duplicates in AFirst count separately: {3, 3, 5} against {3} gives 2.
    int count = 0;
    for (int value : AFirst)
        if (ASecond.contains(value))
            ++count;
    return count;
}

int RemoveFromIntegerArray(TIntegerDynArray &A, int AValue)
{
    // Later duplicates stay; the returned index is the one before the removal.
    const int index = int(A.indexOf(AValue));
    if (index >= 0)
        A.removeAt(index);
    return index;
}

void RemoveIntegerArray(TIntegerDynArray &A, const TIntegerDynArray &AOther)
{
    // One occurrence goes for each element of AOther: {1, 1, 2} without {1} leaves {1, 2}.
    for (int value : AOther)
        RemoveFromIntegerArray(A, value);
}

void AddUniqueToStringArray(QStringList &A, const QString &AValue)
{
    if (!A.contains(AValue))
        A.append(AValue);
}

int IndexOfText(const QStringList &A, const QString &AValue)
{
    for (qsizetype i = 0; i < A.size(); ++i)
        if (A[i].compare(AValue, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}
