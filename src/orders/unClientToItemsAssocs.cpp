/*
 * Keeps the entries of one client as a list and converts them to and from one text. Indexes
 * returned by Add and the searches shift when Delete removes an earlier entry.
 */
#include "orders/unClientToItemsAssocs.h"

#include <QStringList>

int TClientToItemsAssocs::Add(const TID &AItem, int APlace)
{
    Assocs.append({AItem, APlace});
    return int(Assocs.size()) - 1;
}

void TClientToItemsAssocs::Delete(int AIndex)
{
    // An index outside the list, such as the -1 of a failed search, is ignored.
    if (AIndex >= 0 && AIndex < Assocs.size())
        Assocs.removeAt(AIndex);
}

int TClientToItemsAssocs::IndexOf(const TID &AItem, int APlace) const
{
    for (int i = 0; i < Assocs.size(); ++i)
        if (Assocs[i].Item == AItem && Assocs[i].Place == APlace)
            return i;
    return -1;
}

int TClientToItemsAssocs::IndexOfItem(const TID &AItem) const
{
    for (int i = 0; i < Assocs.size(); ++i)
        if (Assocs[i].Item == AItem)
            return i;
    return -1;
}

QString TClientToItemsAssocs::AsText() const
{
    QStringList parts;
    // An empty list gives an empty text, which SetAsText reads back as no entries.
    for (const TClientToItemAssoc &assoc : Assocs)
        parts << (assoc.Place == 0 ? assoc.Item
                                   : assoc.Item + QLatin1Char('#') + QString::number(assoc.Place));
    return parts.join(QLatin1Char('+'));
}

void TClientToItemsAssocs::SetAsText(const QString &AText)
{
    Assocs.clear();
    if (AText.isEmpty())
        return;
    for (const QString &part : AText.split(QLatin1Char('+'))) {
        // The first "#" splits the part: "A#2+B" gives {A, 2} and {B, 0}.
        const qsizetype hash = part.indexOf(QLatin1Char('#'));
        if (hash < 0) {
            Assocs.append({part, 0});
            continue;
        }
        bool ok = false;
        const int place = part.mid(hash + 1).toInt(&ok);
        Assocs.append({part.left(hash), ok ? place : 0});
    }
}
