#pragma once
// The links a formula may name, as a table outside any database: groups by
// their path and, under the last group, one row per link whose name is the
// text to insert ("{" + macro + "}"). The formula editor offers it in the
// record picker.
#include "engine/tables/unTlmTable.h"

class TTlmBooleanField;
class TTlmMemoField;
class TTlmRefField;

class TLinksTable : public TTlmTable
{
public:
    ~TLinksTable() override;
    QString ClassName() const override { return QStringLiteral("TLinksTable"); }

    // Creates the table outside any database and fills it from the link
    // names of a formula (macro #1 caption #1 group path, levels separated by #1).
    void CreateFromLinkNames(const QStringList &ALinkNames);

    TTlmRefField *ParentID() const { return FParentID; }
    TTlmBooleanField *IsGroup() const { return FIsGroup; }
    TTlmMemoField *Description() const { return FDescription; }

protected:
    void CreateFields() override;

private:
    TTlmRefField *FParentID = nullptr;
    TTlmBooleanField *FIsGroup = nullptr;
    TTlmMemoField *FDescription = nullptr;
    bool FReferenced = false;
};
