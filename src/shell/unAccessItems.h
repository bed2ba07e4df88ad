#pragma once
// The tree of the rights the system knows: access items named as the user's
// rights are (a table's access item name, or names such as "All.Analytics"),
// each with its caption and image. Every view adds its rights; the users
// section's rights editor shows the tree and writes the user's lists.
#include "base/cuEnum.h"
#include "base/cuNode.h"

#include <QFlags>
#include <QString>

class TTlmTable;

enum TAccessMode {
    amReadWrite,   // a read and a write right
    amReadAccess,  // a feature granted or refused, shown as a read right
    amWriteAccess, // a feature shown as a write right
};

enum TAccessItemOption : unsigned {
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
    // The editor's current choice.
    bool Read = false;
    bool Write = false;
    TAccessItemAddits ReadAddits;
    TAccessItemAddits WriteAddits;
};

class TAccessItems : public TNode
{
public:
    // For an active table only (nullptr otherwise): named by its access item
    // name, with its section caption and image; placed before AInsertBefore
    // (under that item's owner), else last under AOwner, else at the top.
    TAccessItem *Add(TTlmTable *ATable, TAccessItem *AOwner = nullptr,
                     TAccessItem *AInsertBefore = nullptr, TAccessItemOptions AOptions = {});
    // A new last top-level item; the caller may move it under another one.
    TAccessItem *Add(const QString &AItemName, const QString &ACaption, int AImageIndex,
                     TAccessItemOptions AOptions = {});
    TAccessItem *AddReadFeature(const QString &AItemName, const QString &ACaption,
                                int AImageIndex, TAccessItemOptions AOptions = {});
    TAccessItem *AddWriteFeature(const QString &AItemName, const QString &ACaption,
                                 int AImageIndex, TAccessItemOptions AOptions = {});
    // The first item, depth-first, named exactly so; nullptr when none.
    TAccessItem *Find(const QString &AItemName) const;
};
