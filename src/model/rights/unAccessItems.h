#pragma once
// The tree of the rights the system knows, as the rights editor shows it:
// every view adds the access items of its tables and features; each item
// carries the editor's current choice (read, write) and the restrictions of
// both rights.
#include "base/knots/cuNode.h"
#include "base/process/cuEnum.h"

#include <QFlags>
#include <QString>

class TTlmTable;

enum TAccessMode {
    amReadWrite,  // a read and a write right
    amReadAccess, // a feature granted or refused, shown as a read right
    amWriteAccess // a feature shown as a write right
};

enum TAccessItemOption : quint32 {
    aioNoDependentByOwner = 1u << 0,
    aioCanRestrictByRecordOwner = 1u << 1,
    aioCanRestrictByRecordDate = 1u << 2,
    aioCanRestrictByExecutionPeriod = 1u << 3,
    aioCanRestrictByMark = 1u << 4,
};
Q_DECLARE_FLAGS(TAccessItemOptions, TAccessItemOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAccessItemOptions)

class TAccessItem : public TNode
{
public:
    QString ItemName;
    QString Caption;
    int ImageIndex = -1;
    TAccessMode Mode = amReadWrite;
    TAccessItemOptions Options;
    bool Read = false;
    bool Write = false;
    TAccessItemAddits ReadAddits;
    TAccessItemAddits WriteAddits;
};

class TAccessItems : public TNode
{
public:
    // The item of an active table (nullptr otherwise): named by its access
    // item name, with its view caption and image (else its own); before
    // AInsertBefore when given, else last under AOwner, else at the top.
    TAccessItem *Add(TTlmTable *ATable, TAccessItem *AOwner = nullptr,
                     TAccessItem *AInsertBefore = nullptr, TAccessItemOptions AOptions = {});
    // A new last top-level item.
    TAccessItem *Add(const QString &AItemName, const QString &ACaption, int AImageIndex,
                     TAccessItemOptions AOptions = {});
    // A new last item under AOwner (at the top without one).
    TAccessItem *AddUnder(TAccessItem *AOwner, const QString &AItemName, const QString &ACaption,
                          int AImageIndex, TAccessItemOptions AOptions = {});
    TAccessItem *AddReadFeature(const QString &AItemName, const QString &ACaption,
                                int AImageIndex, TAccessItemOptions AOptions = {});
    TAccessItem *AddWriteFeature(const QString &AItemName, const QString &ACaption,
                                 int AImageIndex, TAccessItemOptions AOptions = {});
    // The first item of that exact name, depth first; nullptr when none.
    TAccessItem *Find(const QString &AItemName) const;

private:
    TAccessItem *NewItem(TAccessMode AMode, const QString &AItemName, const QString &ACaption,
                         int AImageIndex, TAccessItemOptions AOptions, TNode *AOwner,
                         TNode *AInsertBefore);
};
