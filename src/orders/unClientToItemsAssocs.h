#pragma once
// Which client of an order sits on which place of which location. An order
// keeps one text per client: the client's entries joined with "+", an entry
// being the location's identifier followed by "#" and the place number when
// the place is not 0 ("A#2+B").
#include "base/cuID.h"

#include <QList>

struct TClientToItemAssoc {
    TID Item;
    int Place = 0; // 0: no particular place
};

struct TClientToItemsAssocs {
    QList<TClientToItemAssoc> Assocs;

    int Add(const TID &AItem, int APlace);
    void Delete(int AIndex);
    int IndexOf(const TID &AItem, int APlace) const;
    int IndexOfItem(const TID &AItem) const;

    QString AsText() const;
    // An empty text gives no entries; a place that is no number gives 0.
    void SetAsText(const QString &AText);
};
