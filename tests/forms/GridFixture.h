/*
 * Gives grid tests two in-memory tables, a database that owns the setup, and helpers that turn a
 * grid's state into plain values. A test builds GridDataBase, adds rows or nodes through it, then
 * passes one of the tables to ShowGrid with its own TGridCore. GridNames reads back what the grid
 * shows as text, while GridOrderByShownValues works out the expected sort order without the grid.
 * Parents must be added before their children, because a node is linked by its parent's TID.
 */
#pragma once
// Small tables for the grid tests: a flat table with fields of the kinds the
// grid sets up differently, and a tree table; the grid core on either.
#include "../engine/TlmTableFixture.h"
#include "base/values/cuMoneyText.h"
#include "engine/services/unGridFilters.h"
#include "forms/grid/unGridCore.h"

#include <QItemSelectionModel>

#include <algorithm>
#include <numeric>
#include <vector>

class GridRowsTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr;
    TTlmIntegerField *Number = nullptr;
    TTlmIntegerField *Seconds = nullptr;
    TTlmMemoField *Text = nullptr;
    TTlmBooleanField *Flag = nullptr;
    TTlmStringField *Extra = nullptr;
    TTlmCurrencyField *Amount = nullptr;
    TTlmStringField *Tech = nullptr;

protected:
    void CreateFields() override
    {
        Name = AddNameField();
        Number = AddIntegerField(QStringLiteral("Number"), QStringLiteral("Номер"), {}, 0, 1000000);
        Seconds = AddIntegerField(QStringLiteral("Seconds"), QStringLiteral("Длительность"),
                                  {foTimeSeconds}, 0, 10000000);
        Text = AddMemoField(QStringLiteral("Text"), QStringLiteral("Текст"), {foReadOnly});
        Flag = AddBooleanField(QStringLiteral("Flag"), QStringLiteral("Флаг"));
        Extra = AddStringField(QStringLiteral("Extra"), QStringLiteral("Доп."), {foMinor});
        Amount = AddCurrencyField(QStringLiteral("Amount"), QStringLiteral("Сумма"),
                                  {foFooterSummary});
        Tech = AddStringField(QStringLiteral("Tech"), QStringLiteral("Служебное"), {foLowLevel});
    }
};

class GridTreeTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr;
    TTlmRefField *Parent = nullptr;

protected:
    void CreateFields() override
    {
        Name = AddNameField();
        // The reference points back at this same table, and the field has to exist before
        // SetTreeParentField can name it.
        Parent = AddRefField(QStringLiteral("Parent"), QStringLiteral("Родитель"), this);
        SetTreeParentField(Parent);
    }
};

struct GridDataBase {
    // Declared before the tables, because their initializers call db.Add; members are also
    // destroyed in reverse, so db is still alive while the destructor body releases its
    // references.
    FakeDataBase db;
    GridRowsTable *rows = db.Add<GridRowsTable>(QStringLiteral("Rows"), QStringLiteral("R"));
    GridTreeTable *tree = db.Add<GridTreeTable>(QStringLiteral("Tree"), QStringLiteral("E"));

    GridDataBase()
    {
        rows->IncRefCount();
        tree->IncRefCount();
    }
    ~GridDataBase()
    {
        tree->DecRefCount();
        rows->DecRefCount();
    }
    // A copy would run the destructor on the same table pointers and drop each reference twice.
    GridDataBase(const GridDataBase &) = delete;
    GridDataBase &operator=(const GridDataBase &) = delete;

    TID AddRow(const QString &AName, int ANumber = 0, bool AFlag = false)
    {
        return AddRecord(rows, [&] {
            rows->Name->SetValue(AName);
            rows->Number->SetValue(ANumber);
            rows->Flag->SetValue(AFlag);
        });
    }
    // Leaving AParent out stores an empty TID, which is how a test asks for a top-level node.
    TID AddNode(const QString &AName, const TID &AParent = {})
    {
        return AddRecord(tree, [&] {
            tree->Name->SetValue(AName);
            tree->Parent->SetValue(AParent);
        });
    }
};

// The names of the nodes in grid order (depth first), children indented.
inline QStringList GridNames(TGridCore &AGrid, TTlmField *AName)
{
    QStringList result;
    TGridModel &m = AGrid.Model();
    for (TGridNode *n : m.NodesInOrder()) {
        int depth = 0;
        // Counts ancestors below the model's root, so a top-level node has depth 0 and a
        // grandchild depth 2, shown with four leading spaces.
        for (TGridNode *p = n->Parent; p && p != m.Root(); p = p->Parent)
            ++depth;
        QString name;
        // The field reads whichever record is current, so the text is taken inside the callback.
        m.WithRecord(n->RecordIndex, [&] { name = AName->AsDisplayText(); });
        result << QString(depth * 2, QLatin1Char(' ')) + name;
    }
    return result;
}

// A grid core set up on a table and shown.
inline void ShowGrid(TGridCore &AGrid, TTlmTable *ATable, TGridFormOptions AOptions = {})
{
    AGrid.InitializeEx({}, ATable, AOptions + gfoWaitForRecordsFilled, {}, {}, {});
    AGrid.SetFormShowing(true);
}

// The order a sort by the given columns must give: the records' shown values
// compared pair by pair, equal ones kept in record order.
inline std::vector<qint32> GridOrderByShownValues(const std::vector<std::vector<TVariant>> &AShown,
                                                  const std::vector<size_t> &AColumns,
                                                  const std::vector<bool> &ADescending)
{
    std::vector<qint32> order(AShown.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qint32 A, qint32 B) {
        for (size_t i = 0; i < AColumns.size(); ++i) {
            const int r = CompareGridValues(AShown[size_t(A)][AColumns[i]],
                                            AShown[size_t(B)][AColumns[i]]);
            if (r != 0)
                return ADescending[i] ? r > 0 : r < 0;
        }
        return false;
    });
    return order;
}
