#pragma once
// The item model of a grid over one table, holding no copy of the table: a
// node carries the record index it shows (-1 while unbound), flat or as a
// tree; the columns are bound to fields. Texts, images and cell styles are
// computed only for the cells a view asks about, each under a read lock with
// the node's record made current. The model sorts itself: stable, by several
// columns, texts in natural order, ties in table order.
//
//   model.AddColumn(clients->NameField(), {}, true);
//   model.ResetNodes(std::move(root));    // the fill builds the nodes
//   model.SetColumnSort(column, gsoAscending, false);
#include "base/formulas/cuVariant.h"
#include "base/values/cuTextUtils.h"
#include "forms/grid/unGridColumns.h"

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <vector>

struct TTlmTableColoringAttribs;

class TTlmTable;
class TGridFilter;
class TGridFilters;

struct TGridNode;
class TGridNodeStore;

// Ends a node: one made alone is freed, one made in its tree's store only
// ends (the store's blocks go with the tree's root).
struct TGridNodeDelete {
    void operator()(TGridNode *ANode) const;
};
using TGridNodePtr = std::unique_ptr<TGridNode, TGridNodeDelete>;

// The nodes of a tree are made in blocks kept by its root, not one by one:
// a fill of many records makes a few blocks. A node stays in its tree (the
// root outlives every node it holds). A node with children holds them in a
// branch of its own; a leaf, which most nodes of a large grid are, keeps a
// pointer only (a fill of the log's 300,000 records makes that many nodes,
// each of them fresh memory).
struct TGridNode {
    qint32 RecordIndex = -1;
    int Row = 0;
    TGridNode *Parent = nullptr;
    bool Expanded = true;
    bool Stored = false; // made in a store, not alone
    // Ends the root's store (its class is the model's own).
    struct TStoreDelete {
        void operator()(TGridNodeStore *AStore) const;
    };
    struct TBranch {
        // The root's store (declared before the children, which end first).
        std::unique_ptr<TGridNodeStore, TStoreDelete> Store;
        std::vector<TGridNodePtr> Children;
    };
    std::unique_ptr<TBranch> Branch;

    // Made in place by the thousand: the members' own initialisers only.
    TGridNode() = default;
    ~TGridNode() = default;
    TGridNode(const TGridNode &) = delete;
    TGridNode &operator=(const TGridNode &) = delete;

    bool HasChildren() const { return Branch && !Branch->Children.empty(); }
    // The children, in their order (none for a leaf).
    const std::vector<TGridNodePtr> &Children() const
    {
        return Branch ? Branch->Children : NoChildren();
    }
    // The children to change: the branch is made with the first.
    std::vector<TGridNodePtr> &OwnChildren() { return OwnBranch().Children; }
    TBranch &OwnBranch()
    {
        if (!Branch)
            Branch = std::make_unique<TBranch>();
        return *Branch;
    }
    // A new last child, made in the root's store.
    TGridNode *AddChild(qint32 ARecordIndex);
    // New last children for the records in turn, made in the root's store
    // at once (a fill of many records).
    void AddChildren(const std::vector<qint32> &ARecordIndexes);
    // The same for the records AFirst, AFirst + 1, … (ACount of them).
    void AddChildrenForRecords(qint32 AFirst, qint32 ACount);
    // Room for this many nodes more in the root's store, in one block.
    void ReserveNodes(size_t ACount);

private:
    static const std::vector<TGridNodePtr> &NoChildren();
};

// The cell styles of the program, by their meaning; the widgets map them to
// colours.
enum TGridCellStyle { gcsContent, gcsReadOnly, gcsBack, gcsImportant, gcsDeleted };

enum TGridSortOrder { gsoNone, gsoAscending, gsoDescending };

// Holds the table's read lock for its lifetime.
class TGridReadLock
{
public:
    explicit TGridReadLock(TTlmTable *ATable);
    ~TGridReadLock();
    TGridReadLock(const TGridReadLock &) = delete;
    TGridReadLock &operator=(const TGridReadLock &) = delete;

private:
    TTlmTable *FTable;
};

// Raises a lock counter for its lifetime.
class TGridCounterLock
{
public:
    explicit TGridCounterLock(int &ACounter) : FCounter(ACounter) { ++FCounter; }
    ~TGridCounterLock() { --FCounter; }
    TGridCounterLock(const TGridCounterLock &) = delete;
    TGridCounterLock &operator=(const TGridCounterLock &) = delete;

private:
    int &FCounter;
};

// The order of two cell values: nulls first, texts in natural order,
// numbers by value, anything else by its text.
int CompareGridValues(const TVariant &A, const TVariant &B);

// The cell values of a sort, prepared once for its many comparisons: two
// compare as CompareGridValues compares the values. Each value is a cell of
// 16 bytes (a number, or the place of its text split and case-folded once,
// or of a value kept whole), so that a sort of many rows by several columns
// walks a small array; the texts and the values kept whole lie apart.
class TGridSortValues
{
public:
    void Reserve(size_t ACount) { FCells.reserve(ACount); }
    // Appends a value; its place is the count of those appended before it.
    void Append(const TVariant &AValue);
    size_t Count() const { return FCells.size(); }
    // As CompareGridValues on the values at these places.
    int Compare(size_t A, size_t B) const;
    // The value at a place (for a text, the text).
    TVariant Value(size_t AIndex) const;

private:
    struct TCell {
        double Number = 0;
        // For texts, lists and the numbers a double does not hold exactly,
        // the place in FTexts or FWhole.
        quint32 Index = 0;
        TVarType Type = TVarType::Null;
    };
    std::vector<TCell> FCells;
    std::vector<TTextNumericKey> FTexts;
    std::vector<TVariant> FWhole;
};

class TGridModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Roles {
        RecordIndexRole = Qt::UserRole + 1,
        ImageIndexRole, // the node's image in column 0 (-1 none)
        CellStyleRole,  // a TGridCellStyle
        CellNotesRole,  // notes drawn after the text
        ColumnRole,     // the TGridColumn * of the cell
    };

    explicit TGridModel(QObject *AParent = nullptr);
    ~TGridModel() override;

    TTlmTable *Table() const { return FTable; }
    void SetTable(TTlmTable *ATable);
    // The filters the table sees while cells are read (calculated fields may
    // depend on them).
    void SetFilters(TGridFilters *AFilters, TGridFilter *const *APeriodFilter);

    // ---- columns (all of them, hidden ones too; the view hides them)
    int ColumnCount() const { return int(FColumns.size()); }
    TGridColumn *Columns(int AIndex) const { return FColumns[size_t(AIndex)].get(); }
    int ColumnIndex(const TGridColumn *AColumn) const;
    // The first column of the field, visible or not; nullptr when none.
    TGridColumn *FieldToColumn(const TTlmField *AField) const;
    TGridColumn *AddColumn(TTlmField *AField, const TID &ATunedField, bool AVisible);
    void DeleteColumn(int AIndex);
    void MoveColumn(int AFrom, int ATo);
    // The header texts, visibility or widths changed.
    void ColumnsChanged();

    // ---- nodes
    TGridNode *Root() const { return FRoot.get(); }
    TGridNode *NodeOf(const QModelIndex &AIndex) const
    {
        if (!AIndex.isValid() || AIndex.model() != this)
            return nullptr;
        return static_cast<TGridNode *>(AIndex.internalPointer());
    }
    QModelIndex IndexOf(const TGridNode *ANode, int AColumn = 0) const;
    // Replaces every node (one reset); the sort is applied.
    void ResetNodes(std::unique_ptr<TGridNode> ARoot);
    // All nodes, depth first.
    QList<TGridNode *> NodesInOrder() const;
    int NodeCount() const { return FNodeCount; }
    // Whether every node is a row of the root (no row has rows under it):
    // the count of nodes is the root's own.
    bool FlatRows() const { return FNodeCount == qsizetype(FRoot->Children().size()); }
    // The node of a record, nullptr when none shows it.
    TGridNode *NodeByRecord(qint32 ARecordIndex) const
    {
        return ARecordIndex >= 0 && size_t(ARecordIndex) < FByRecord.size()
                   ? FByRecord[size_t(ARecordIndex)]
                   : nullptr;
    }
    bool IsValidNode(const TGridNode *ANode) const;
    // The row's cells changed.
    void NodeChanged(TGridNode *ANode);
    void RemoveNode(TGridNode *ANode);
    // A new top-level node for the record at its place in the sort.
    TGridNode *InsertRecord(qint32 ARecordIndex);
    // Moves a node whose sort values may have changed to its place.
    void RepositionNode(TGridNode *ANode);

    // ---- sort
    // The sorted columns by their place in the sort.
    QList<TGridColumn *> SortColumns() const;
    // ANone drops the column from the sort; without AKeepOthers it becomes
    // the only sorted column.
    void SetColumnSort(TGridColumn *AColumn, TGridSortOrder AOrder, bool AKeepOthers);
    void ClearSort();
    // Sorts the nodes again (the sort columns' values changed).
    void ApplySort();

    // ---- what the grid adds
    // The style and notes of a cell of a valid node (the record is current).
    std::function<TGridCellStyle(TGridColumn *AColumn, QString &ANotes)> OnCellOptions;
    // The image of a valid node (the record is current).
    std::function<int()> OnNodeImage;
    // The font colour and styles of a cell of a valid node (the record is
    // current); they give the cell's foreground and font.
    std::function<TTlmTableColoringAttribs(TGridColumn *AColumn)> OnFontAttribs;
    // The icon of an image index (set by the widgets).
    std::function<QVariant(int AImageIndex)> OnImage;
    // Writes an edited value; false when refused.
    std::function<bool(TGridNode *ANode, TGridColumn *AColumn, const QVariant &AValue)> OnSetValue;
    // Whether a cell may be edited in place now.
    std::function<bool(TGridNode *ANode, TGridColumn *AColumn)> OnCanEdit;
    // Whether OnCanEdit may answer true for any cell (false: the grid is not
    // in its editing mode, and no cell is asked).
    void SetCellsEditable(bool AEditable) { FCellsEditable = AEditable; }

    // Calls AProc with the node's record current, under a read lock and with
    // the grid's filters visible to the table.
    void WithRecord(qint32 ARecordIndex, const std::function<void()> &AProc) const;
    // The text of a cell as the view shows it.
    QString CellText(const TGridNode *ANode, const TGridColumn *AColumn) const;

    // ---- QAbstractItemModel
    QModelIndex index(int ARow, int AColumn, const QModelIndex &AParent = {}) const override;
    QModelIndex parent(const QModelIndex &AChild) const override;
    int rowCount(const QModelIndex &AParent = {}) const override;
    int columnCount(const QModelIndex &AParent = {}) const override;
    bool hasChildren(const QModelIndex &AParent = {}) const override;
    QVariant data(const QModelIndex &AIndex, int ARole = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &AIndex, const QVariant &AValue, int ARole = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &AIndex) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation,
                        int ARole = Qt::DisplayRole) const override;

private:
    struct TSortKeys;
    void Renumber(TGridNode *AParent, int AFrom);
    // The sort values of the columns whose fields read them by row, a list
    // per column with a value per node (null for a node without a record);
    // the list of a column whose field declines stays empty.
    void SortChildren(TGridNode *AParent, const QList<TGridColumn *> &AColumns);
    void BindNodes(TGridNode *AParent, int &ACount);
    void SetNodeByRecord(qint32 ARecordIndex, TGridNode *ANode);
    bool NodeLess(const TGridNode *A, const TGridNode *B, const TSortKeys &AKeys) const;
    int SortedRowFor(TGridNode *AParent, TGridNode *ANode, const TSortKeys &AKeys) const;
    // The flags of a node's cell asked of the node (a branch or a leaf) and,
    // in the editing mode, of the cell.
    Qt::ItemFlags NodeFlags(TGridNode *ANode, int AColumn) const;

    TTlmTable *FTable = nullptr;
    TGridFilters *FFilters = nullptr;
    TGridFilter *const *FPeriodFilter = nullptr;
    std::vector<std::unique_ptr<TGridColumn>> FColumns;
    std::unique_ptr<TGridNode> FRoot;
    int FNodeCount = 0;
    bool FCellsEditable = true;
    // The node of each record (by its index; null where none).
    std::vector<TGridNode *> FByRecord;
};
