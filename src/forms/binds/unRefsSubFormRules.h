#pragma once
// The window-free part of the references panel: reordering the selected lines
// and the caption of one referenced record.
#include "base/values/cuID.h"

#include <QList>
#include <QString>

#include <algorithm>

class TTlmTable;
struct TMarksStyle;

// Moves each selected line (ascending) up by one, unless it is the first or
// the line above is a selected line that stays; returns the lines' new
// indexes, ascending. Indexes outside the list are ignored.
template <class T> QList<int> RefsMoveUp(QList<T> &ALines, QList<int> ASelected)
{
    std::sort(ASelected.begin(), ASelected.end());
    QList<int> result;
    for (const int i : ASelected) {
        if (i < 0 || i >= ALines.size() || result.contains(i))
            continue;
        if (i == 0 || result.contains(i - 1)) {
            result.append(i);
        } else {
            ALines.swapItemsAt(i - 1, i);
            result.append(i - 1);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

// The mirror of RefsMoveUp from the end of the list.
template <class T> QList<int> RefsMoveDown(QList<T> &ALines, QList<int> ASelected)
{
    std::sort(ASelected.begin(), ASelected.end(), std::greater<int>());
    QList<int> result;
    for (const int i : ASelected) {
        if (i < 0 || i >= ALines.size() || result.contains(i))
            continue;
        if (i == ALines.size() - 1 || result.contains(i + 1)) {
            result.append(i);
        } else {
            ALines.swapItemsAt(i, i + 1);
            result.append(i + 1);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

// The record's display name and current image index, read under a read lock
// of ATable; "(запись не найдена)" and -1 when there is no such record. With
// AFound and AMarks: whether the record was found and the style of its marks.
QString RefsLineCaption(TTlmTable *ATable, const TID &AID, int &AImageIndex,
                        bool *AFound = nullptr, TMarksStyle *AMarks = nullptr);
