#include "forms/grid/unGridModel.h"

#include "base/formulas/cuVariant.h"
#include "base/values/cuTextUtils.h"
#include "controls/paint/baColors.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/storage/unBigArray.h"
#include "engine/storage/unParallel.h"
#include "engine/storage/unTable.h"
#include "engine/tables/unTlmTable.h"

#include <QFont>

#include <unordered_map>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <iterator>
#include <numeric>
#include <tuple>
#include <utility>

namespace {

bool GridModelIsNumber(TVarType AType)
{
    switch (AType) {
    case TVarType::Boolean:
    case TVarType::Integer:
    case TVarType::Int64:
    case TVarType::Float:
    case TVarType::Money:
        return true;
    default:
        return false;
    }
}

double GridModelNumber(const TVariant &AValue)
{
    switch (AValue.Type()) {
    case TVarType::Boolean:
        return AValue.AsBoolean() ? 1 : 0;
    case TVarType::Integer:
        return AValue.AsInteger();
    case TVarType::Int64:
        return double(AValue.AsInt64());
    case TVarType::Float:
        return AValue.AsFloat();
    case TVarType::Money:
        return AValue.AsMoney().ToDouble();
    default:
        return 0;
    }
}

} // namespace

TGridReadLock::TGridReadLock(TTlmTable *ATable) : FTable(ATable)
{
    FTable->BeginRead();
}

TGridReadLock::~TGridReadLock()
{
    FTable->EndRead();
}

// Blocks of raw room for nodes, each node made in place; a block is freed
// whole with the store (every node in it has ended by then). A block of a
// large fill (tens of thousands of records: a few MiB) is a mapping marked
// for huge pages: on the heap its 4 KiB pages were all fresh, each faulting
// on first touch (on a virtual machine tens of microseconds apiece, more
// than the fill's own work), where nodes made one by one had reused the
// heap's free pieces. A small block stays on the heap.
class TGridNodeStore
{
public:
    TGridNodeStore() = default;
    TGridNodeStore(const TGridNodeStore &) = delete;
    TGridNodeStore &operator=(const TGridNodeStore &) = delete;
    ~TGridNodeStore()
    {
        for (const TBlock &block : FBlocks)
            BigMemory::Free(block.Data, block.Capacity, block.Mapped);
    }
    TGridNode *Make()
    {
        if (FUsed == FSize)
            Grow(std::min<size_t>(std::max<size_t>(FSize * 2, 64), 65536));
        auto *node = ::new (Room(1)) TGridNode;
        node->Stored = true;
        return node;
    }
    // Raw room for ACount nodes side by side, each to be made in place;
    // Reserve(ACount) made it.
    unsigned char *Room(size_t ACount)
    {
        unsigned char *place =
            static_cast<unsigned char *>(FBlocks.back().Data) + FUsed * sizeof(TGridNode);
        FUsed += ACount;
        return place;
    }
    void Reserve(size_t ACount)
    {
        if (FSize - FUsed < ACount)
            Grow(ACount);
    }

private:
    struct TBlock {
        void *Data = nullptr;
        size_t Capacity = 0;
        bool Mapped = false;
    };

    void Grow(size_t ASize)
    {
        // Heap blocks come from malloc, mappings start on a page: both are
        // aligned for any object that fits.
        static_assert(alignof(TGridNode) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        TBlock block;
        FBlocks.reserve(FBlocks.size() + 1);
        block.Data = BigMemory::Allocate(ASize * sizeof(TGridNode),
                                         {BigMemory::MapFrom, true, false}, block.Capacity,
                                         block.Mapped);
        FBlocks.push_back(block);
        FSize = ASize;
        FUsed = 0;
    }

    std::vector<TBlock> FBlocks;
    size_t FSize = 0; // the last block's room, in nodes
    size_t FUsed = 0;
};

void TGridNodeDelete::operator()(TGridNode *ANode) const
{
    if (ANode->Stored)
        std::destroy_at(ANode);
    else
        delete ANode;
}

void TGridNode::TStoreDelete::operator()(TGridNodeStore *AStore) const
{
    delete AStore;
}

// A fill of the log makes a node for each of its 300,000 records, each of
// them fresh memory: a leaf holds its place and a pointer, nothing more.
static_assert(sizeof(TGridNode) <= 32);

const std::vector<TGridNodePtr> &TGridNode::NoChildren()
{
    static const std::vector<TGridNodePtr> none;
    return none;
}

namespace {

TGridNode *GridModelRootOf(TGridNode *ANode)
{
    while (ANode->Parent)
        ANode = ANode->Parent;
    return ANode;
}

TGridNodeStore &GridModelStoreOf(TGridNode *ANode)
{
    TGridNode *root = GridModelRootOf(ANode);
    TGridNode::TBranch &branch = root->OwnBranch();
    if (!branch.Store)
        branch.Store.reset(new TGridNodeStore);
    return *branch.Store;
}

// The nodes of a run made side by side, as the pointers a node's children
// hold: a list of children is made from a whole run at once (appended one
// by one, each append is a call of its own).
class TGridNodeRun
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = TGridNode *;
    using difference_type = std::ptrdiff_t;
    using pointer = TGridNode **;
    using reference = TGridNode *;

    explicit TGridNodeRun(TGridNode *ANode) : FNode(ANode) {}
    TGridNode *operator*() const { return FNode; }
    TGridNodeRun &operator++()
    {
        ++FNode;
        return *this;
    }
    TGridNodeRun &operator--()
    {
        --FNode;
        return *this;
    }
    TGridNodeRun &operator+=(difference_type AOffset)
    {
        FNode += AOffset;
        return *this;
    }
    difference_type operator-(const TGridNodeRun &AOther) const { return FNode - AOther.FNode; }
    bool operator==(const TGridNodeRun &) const = default;

private:
    TGridNode *FNode;
};

// The list holding the nodes of a run made side by side.
std::vector<TGridNodePtr> GridModelTakeRun(TGridNode *ARun, size_t ACount)
{
    try {
        return std::vector<TGridNodePtr>(TGridNodeRun(ARun), TGridNodeRun(ARun + ACount));
    } catch (...) {
        // No list holds them: they end here (their room stays unused).
        std::destroy(ARun, ARun + ACount);
        throw;
    }
}

// New last children of AParent for ACount records (ARecordOf(i) the i-th),
// made side by side in the root's store in one go.
template <class F> void GridModelAddChildren(TGridNode *AParent, size_t ACount, F ARecordOf)
{
    if (ACount == 0)
        return;
    TGridNodeStore &store = GridModelStoreOf(AParent);
    store.Reserve(ACount);
    auto *run = reinterpret_cast<TGridNode *>(store.Room(ACount));
    const int row = int(AParent->Children().size());
    for (size_t i = 0; i < ACount; ++i) {
        auto *node = ::new (static_cast<void *>(run + i)) TGridNode;
        node->Stored = true;
        node->RecordIndex = ARecordOf(i);
        node->Parent = AParent;
        node->Row = row + int(i);
    }
    std::vector<TGridNodePtr> taken = GridModelTakeRun(run, ACount);
    std::vector<TGridNodePtr> &children = AParent->OwnChildren();
    if (children.empty()) {
        children = std::move(taken);
        return;
    }
    children.reserve(children.size() + ACount);
    for (TGridNodePtr &node : taken)
        children.push_back(std::move(node));
}

} // namespace

TGridNode *TGridNode::AddChild(qint32 ARecordIndex)
{
    TGridNode *node = GridModelStoreOf(this).Make();
    node->RecordIndex = ARecordIndex;
    node->Parent = this;
    std::vector<TGridNodePtr> &children = OwnChildren();
    node->Row = int(children.size());
    children.emplace_back(node);
    return node;
}

void TGridNode::AddChildren(const std::vector<qint32> &ARecordIndexes)
{
    const qint32 *records = ARecordIndexes.data();
    GridModelAddChildren(this, ARecordIndexes.size(), [records](size_t i) { return records[i]; });
}

void TGridNode::AddChildrenForRecords(qint32 AFirst, qint32 ACount)
{
    GridModelAddChildren(this, size_t(std::max(ACount, 0)),
                         [AFirst](size_t i) { return AFirst + qint32(i); });
}

void TGridNode::ReserveNodes(size_t ACount)
{
    GridModelStoreOf(this).Reserve(ACount);
}

int CompareGridValues(const TVariant &A, const TVariant &B)
{
    if (A.IsNull() || B.IsNull())
        return A.IsNull() ? (B.IsNull() ? 0 : -1) : 1;
    if (A.Type() == TVarType::Text && B.Type() == TVarType::Text)
        return CompareTextNumeric(A.AsText(), B.AsText());
    if (GridModelIsNumber(A.Type()) && GridModelIsNumber(B.Type())) {
        const double a = GridModelNumber(A), b = GridModelNumber(B);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    return QString::compare(VarToText(A), VarToText(B), Qt::CaseInsensitive);
}

void TGridSortValues::Append(const TVariant &AValue)
{
    TCell cell;
    cell.Type = AValue.Type();
    switch (cell.Type) {
    case TVarType::Null:
        break;
    case TVarType::Text:
        cell.Index = quint32(FTexts.size());
        FTexts.emplace_back(AValue.AsText());
        break;
    case TVarType::Boolean:
    case TVarType::Integer:
    case TVarType::Float:
        // The double holds these exactly: the value is made again from it.
        cell.Number = GridModelNumber(AValue);
        break;
    default:
        cell.Number = GridModelNumber(AValue);
        cell.Index = quint32(FWhole.size());
        FWhole.push_back(AValue);
        break;
    }
    FCells.push_back(cell);
}

TVariant TGridSortValues::Value(size_t AIndex) const
{
    const TCell &cell = FCells[AIndex];
    switch (cell.Type) {
    case TVarType::Null:
        return {};
    case TVarType::Text:
        return FTexts[cell.Index].Text();
    case TVarType::Boolean:
        return cell.Number != 0;
    case TVarType::Integer:
        return int(cell.Number);
    case TVarType::Float:
        return cell.Number;
    default:
        return FWhole[cell.Index];
    }
}

int TGridSortValues::Compare(size_t A, size_t B) const
{
    const TCell &a = FCells[A], &b = FCells[B];
    if (a.Type == TVarType::Null || b.Type == TVarType::Null)
        return a.Type == TVarType::Null ? (b.Type == TVarType::Null ? 0 : -1) : 1;
    if (a.Type == TVarType::Text && b.Type == TVarType::Text)
        return CompareTextNumeric(FTexts[a.Index], FTexts[b.Index]);
    if (GridModelIsNumber(a.Type) && GridModelIsNumber(b.Type))
        return a.Number < b.Number ? -1 : (a.Number > b.Number ? 1 : 0);
    return QString::compare(VarToText(Value(A)), VarToText(Value(B)), Qt::CaseInsensitive);
}

// The sort values of the records, read on first use under the caller's read
// lock.
struct TGridModel::TSortKeys {
    const TGridModel *Model = nullptr;
    QList<TGridColumn *> Columns;
    // Elements keep their place when the map grows.
    mutable std::unordered_map<qint32, std::vector<TVariant>> Values;

    const std::vector<TVariant> &Get(qint32 ARecordIndex) const
    {
        auto it = Values.find(ARecordIndex);
        if (it != Values.end())
            return it->second;
        std::vector<TVariant> values;
        values.reserve(size_t(Columns.size()));
        TTlmTable *table = Model->FTable;
        if (ARecordIndex >= 0 && ARecordIndex < table->DataTable()->RecordCount()) {
            table->SetCurrentRecordIndex(ARecordIndex);
            for (TGridColumn *c : Columns)
                values.push_back(c->Data.Field->AsDisplayVariant());
        } else {
            values.resize(size_t(Columns.size()));
        }
        return Values.emplace(ARecordIndex, std::move(values)).first->second;
    }
};

TGridModel::TGridModel(QObject *AParent) : QAbstractItemModel(AParent)
{
    FRoot = std::make_unique<TGridNode>();
}

TGridModel::~TGridModel() = default;

void TGridModel::SetTable(TTlmTable *ATable)
{
    beginResetModel();
    FTable = ATable;
    FRoot = std::make_unique<TGridNode>();
    FNodeCount = 0;
    FByRecord.clear();
    endResetModel();
}

void TGridModel::SetFilters(TGridFilters *AFilters, TGridFilter *const *APeriodFilter)
{
    FFilters = AFilters;
    FPeriodFilter = APeriodFilter;
}

// ---- columns

int TGridModel::ColumnIndex(const TGridColumn *AColumn) const
{
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].get() == AColumn)
            return int(i);
    return -1;
}

TGridColumn *TGridModel::FieldToColumn(const TTlmField *AField) const
{
    for (const auto &c : FColumns)
        if (c->Data.Field == AField)
            return c.get();
    return nullptr;
}

TGridColumn *TGridModel::AddColumn(TTlmField *AField, const TID &ATunedField, bool AVisible)
{
    const int at = ColumnCount();
    beginInsertColumns({}, at, at);
    auto column = std::make_unique<TGridColumn>();
    column->Data.Field = AField;
    column->Data.TunedField = ATunedField;
    column->Visible = AVisible;
    FColumns.push_back(std::move(column));
    endInsertColumns();
    return FColumns.back().get();
}

void TGridModel::DeleteColumn(int AIndex)
{
    beginRemoveColumns({}, AIndex, AIndex);
    TGridColumn *gone = FColumns[size_t(AIndex)].get();
    for (const auto &c : FColumns)
        if (c->CurrencyNameColumn == gone)
            c->CurrencyNameColumn = nullptr;
    FColumns.erase(FColumns.begin() + AIndex);
    endRemoveColumns();
}

void TGridModel::MoveColumn(int AFrom, int ATo)
{
    if (AFrom == ATo)
        return;
    beginMoveColumns({}, AFrom, AFrom, {}, ATo > AFrom ? ATo + 1 : ATo);
    auto column = std::move(FColumns[size_t(AFrom)]);
    FColumns.erase(FColumns.begin() + AFrom);
    FColumns.insert(FColumns.begin() + ATo, std::move(column));
    endMoveColumns();
}

void TGridModel::ColumnsChanged()
{
    if (ColumnCount() > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
}

// ---- nodes

QModelIndex TGridModel::IndexOf(const TGridNode *ANode, int AColumn) const
{
    if (!ANode || ANode == FRoot.get())
        return {};
    return createIndex(ANode->Row, AColumn, const_cast<TGridNode *>(ANode));
}

void TGridModel::SetNodeByRecord(qint32 ARecordIndex, TGridNode *ANode)
{
    if (ARecordIndex < 0)
        return;
    if (size_t(ARecordIndex) >= FByRecord.size())
        FByRecord.resize(size_t(ARecordIndex) + 1);
    FByRecord[size_t(ARecordIndex)] = ANode;
}

// Binds each node to its parent and place, counting them; a record's first
// node in depth-first order is its node.
void TGridModel::BindNodes(TGridNode *AParent, int &ACount)
{
    const TGridNodePtr *c = AParent->Children().data();
    const size_t count = AParent->Children().size();
    ACount += int(count);
    // The places by record in locals: a node's fields are written between
    // their reads (the list grows only for a record beyond it).
    TGridNode **places = FByRecord.data();
    size_t placeCount = FByRecord.size();
    for (size_t i = 0; i < count; ++i) {
        TGridNode *n = c[i].get();
        n->Parent = AParent;
        n->Row = int(i);
        // In place where the record has its place already (ResetNodes
        // makes one for every record).
        if (const qint32 record = n->RecordIndex; record >= 0 && size_t(record) < placeCount) {
            TGridNode *&node = places[record];
            if (!node)
                node = n;
        } else if (!NodeByRecord(record)) {
            SetNodeByRecord(record, n);
            places = FByRecord.data();
            placeCount = FByRecord.size();
        }
        if (n->HasChildren()) {
            BindNodes(n, ACount);
            places = FByRecord.data();
            placeCount = FByRecord.size();
        }
    }
}

void TGridModel::ResetNodes(std::unique_ptr<TGridNode> ARoot)
{
    beginResetModel();
    FRoot = std::move(ARoot);
    int count = 0;
    // A place for every record at once (growing by one per node costs a
    // call apiece).
    FByRecord.clear();
    if (FTable)
        FByRecord.resize(size_t(FTable->DataTable()->RecordCount()));
    BindNodes(FRoot.get(), count);
    FNodeCount = count;
    if (FTable && !SortColumns().isEmpty()) {
        TGridReadLock lock(FTable);
        SortChildren(FRoot.get(), SortColumns());
    }
    endResetModel();
}

namespace {

size_t GridModelCountNodes(const TGridNode *AParent)
{
    size_t count = AParent->Children().size();
    for (const auto &c : AParent->Children())
        if (c->HasChildren())
            count += GridModelCountNodes(c.get());
    return count;
}

TGridNode **GridModelPutInOrder(const TGridNode *AParent, TGridNode **AOut)
{
    for (const auto &c : AParent->Children()) {
        *AOut++ = c.get();
        if (c->HasChildren())
            AOut = GridModelPutInOrder(c.get(), AOut);
    }
    return AOut;
}

} // namespace

QList<TGridNode *> TGridModel::NodesInOrder() const
{
    // A plain walk into a list made at its size (a footer and a refill
    // walk every node).
    QList<TGridNode *> result(qsizetype(GridModelCountNodes(FRoot.get())));
    GridModelPutInOrder(FRoot.get(), result.data());
    return result;
}

bool TGridModel::IsValidNode(const TGridNode *ANode) const
{
    return ANode && FTable && ANode->RecordIndex >= 0 &&
           ANode->RecordIndex < FTable->DataTable()->RecordCount();
}

void TGridModel::NodeChanged(TGridNode *ANode)
{
    if (ColumnCount() == 0)
        return;
    Q_EMIT dataChanged(IndexOf(ANode, 0), IndexOf(ANode, ColumnCount() - 1));
}

void TGridModel::Renumber(TGridNode *AParent, int AFrom)
{
    for (size_t i = size_t(AFrom); i < AParent->Children().size(); ++i)
        AParent->Children()[i]->Row = int(i);
}

void TGridModel::RemoveNode(TGridNode *ANode)
{
    TGridNode *parent = ANode->Parent;
    const int row = ANode->Row;
    beginRemoveRows(IndexOf(parent), row, row);
    int removed = 0;
    std::function<void(TGridNode *)> count = [&](TGridNode *N) {
        ++removed;
        if (N->RecordIndex >= 0 && NodeByRecord(N->RecordIndex) == N)
            FByRecord[size_t(N->RecordIndex)] = nullptr;
        for (const auto &c : N->Children())
            count(c.get());
    };
    count(ANode);
    parent->OwnChildren().erase(parent->OwnChildren().begin() + row);
    Renumber(parent, row);
    FNodeCount -= removed;
    endRemoveRows();
}

int TGridModel::SortedRowFor(TGridNode *AParent, TGridNode *ANode, const TSortKeys &AKeys) const
{
    // The first sibling that should follow the node.
    auto &c = AParent->Children();
    auto it = std::upper_bound(c.begin(), c.end(), ANode,
                               [&](TGridNode *A, const TGridNodePtr &B) {
                                   return NodeLess(A, B.get(), AKeys);
                               });
    return int(it - c.begin());
}

TGridNode *TGridModel::InsertRecord(qint32 ARecordIndex)
{
    TGridNodePtr node(new TGridNode());
    node->RecordIndex = ARecordIndex;
    node->Parent = FRoot.get();
    int row;
    {
        TGridReadLock lock(FTable);
        auto keys = std::make_unique<TSortKeys>();
        keys->Model = this;
        keys->Columns = SortColumns();
        row = SortedRowFor(FRoot.get(), node.get(), *keys);
    }
    beginInsertRows({}, row, row);
    TGridNode *result = node.get();
    FRoot->OwnChildren().insert(FRoot->OwnChildren().begin() + row, std::move(node));
    Renumber(FRoot.get(), row);
    ++FNodeCount;
    if (ARecordIndex >= 0 && !NodeByRecord(ARecordIndex))
        SetNodeByRecord(ARecordIndex, result);
    endInsertRows();
    return result;
}

void TGridModel::RepositionNode(TGridNode *ANode)
{
    const QList<TGridColumn *> columns = SortColumns();
    TGridNode *parent = ANode->Parent;
    if (columns.isEmpty() || !parent)
        return;
    int target;
    {
        TGridReadLock lock(FTable);
        auto keys = std::make_unique<TSortKeys>();
        keys->Model = this;
        keys->Columns = columns;
        // The place among the siblings without the node itself.
        auto &c = parent->OwnChildren();
        const int from = ANode->Row;
        TGridNodePtr self = std::move(c[size_t(from)]);
        c.erase(c.begin() + from);
        target = SortedRowFor(parent, ANode, *keys);
        c.insert(c.begin() + from, std::move(self));
    }
    const int from = ANode->Row;
    if (target == from)
        return;
    // Qt counts the destination before the move.
    const QModelIndex parentIndex = IndexOf(parent);
    beginMoveRows(parentIndex, from, from, parentIndex, target > from ? target + 1 : target);
    auto &c = parent->OwnChildren();
    TGridNodePtr self = std::move(c[size_t(from)]);
    c.erase(c.begin() + from);
    c.insert(c.begin() + target, std::move(self));
    Renumber(parent, std::min(from, target));
    endMoveRows();
}

// ---- sort

QList<TGridColumn *> TGridModel::SortColumns() const
{
    QList<TGridColumn *> result;
    for (const auto &c : FColumns)
        if (c->Sorted())
            result.append(c.get());
    std::stable_sort(result.begin(), result.end(),
                     [](TGridColumn *A, TGridColumn *B) { return A->SortIndex < B->SortIndex; });
    return result;
}

void TGridModel::SetColumnSort(TGridColumn *AColumn, TGridSortOrder AOrder, bool AKeepOthers)
{
    QList<TGridColumn *> sorted = SortColumns();
    if (!AKeepOthers) {
        for (TGridColumn *c : sorted)
            if (c != AColumn)
                c->SortIndex = -1;
        sorted.clear();
        if (AColumn->Sorted())
            sorted.append(AColumn);
    }
    if (AOrder == gsoNone) {
        sorted.removeAll(AColumn);
        AColumn->SortIndex = -1;
    } else {
        if (!sorted.contains(AColumn))
            sorted.append(AColumn);
        AColumn->SortDescending = AOrder == gsoDescending;
    }
    for (int i = 0; i < sorted.size(); ++i)
        sorted[i]->SortIndex = i;
    ApplySort();
    ColumnsChanged();
}

void TGridModel::ClearSort()
{
    for (const auto &c : FColumns)
        c->SortIndex = -1;
    ColumnsChanged();
}

bool TGridModel::NodeLess(const TGridNode *A, const TGridNode *B, const TSortKeys &AKeys) const
{
    const std::vector<TVariant> &a = AKeys.Get(A->RecordIndex);
    const std::vector<TVariant> &b = AKeys.Get(B->RecordIndex);
    for (int i = 0; i < AKeys.Columns.size(); ++i) {
        int r = CompareGridValues(a[size_t(i)], b[size_t(i)]);
        if (r != 0)
            return AKeys.Columns[i]->SortDescending ? r > 0 : r < 0;
    }
    // Equal values keep the table's order.
    return A->RecordIndex < B->RecordIndex;
}

namespace {

// A number's key as an unsigned integer whose order is the sort's (nulls
// below every number, numbers by value; all reversed when descending);
// false for a number that is not one (NaN), whose comparisons no key gives.
bool GridModelNumberKey(bool ANull, double AValue, bool ADescending, quint64 &AKey)
{
    quint64 key = 0;
    if (!ANull) {
        if (AValue != AValue)
            return false;
        if (AValue == 0)
            AValue = 0; // -0 equals 0
        const quint64 bits = std::bit_cast<quint64>(AValue);
        const quint64 sign = quint64(1) << 63;
        // Negative numbers below positive ones, each in the order of its
        // value; never 0, the null's key.
        key = (bits & sign) ? ~bits : (bits | sign);
    }
    AKey = ADescending ? ~key : key;
    return true;
}

// One sort column's values for the nodes of a level, by the node's place:
// when every value is a number or null, plain numbers and null marks, which
// compare as CompareGridValues compares such values (nulls first, numbers
// by value); otherwise the values prepared for comparing.
class GridModelSortColumn
{
public:
    GridModelSortColumn() = default;
    GridModelSortColumn(const GridModelSortColumn &) = delete;
    GridModelSortColumn &operator=(const GridModelSortColumn &) = delete;

    // AValues holds the values of the nodes at APlaces (in order); the
    // other nodes of the ACount have none (null).
    void Fill(const std::vector<TVariant> &AValues, const std::vector<size_t> &APlaces,
              size_t ACount, bool ADescending)
    {
        Descending = ADescending;
        const TVariant *values = AValues.data();
        const size_t *places = APlaces.data();
        const size_t count = AValues.size();
        const bool numeric = std::all_of(values, values + count, [](const TVariant &V) {
            return V.IsNull() || GridModelIsNumber(V.Type());
        });
        if (numeric) {
            FNumbers.assign(ACount, 0);
            FNulls.assign(ACount, 1);
            double *numbers = FNumbers.data();
            char *nulls = FNulls.data();
            for (size_t j = 0; j < count; ++j)
                if (!values[j].IsNull()) {
                    numbers[places[j]] = GridModelNumber(values[j]);
                    nulls[places[j]] = 0;
                }
            Numbers = numbers;
            Nulls = nulls;
            return;
        }
        FValues.Reserve(ACount);
        size_t j = 0;
        for (size_t i = 0; i < ACount; ++i)
            if (j < count && places[j] == i)
                FValues.Append(values[j++]);
            else
                FValues.Append(TVariant());
    }

    // The same from numbers and null marks by place.
    void FillNumbers(const std::vector<double> &ANumbers, const std::vector<char> &ANulls,
                     const std::vector<size_t> &APlaces, size_t ACount, bool ADescending)
    {
        Descending = ADescending;
        FNumbers.assign(ACount, 0);
        FNulls.assign(ACount, 1);
        double *numbers = FNumbers.data();
        char *nulls = FNulls.data();
        const size_t *places = APlaces.data();
        for (size_t j = 0; j < ANumbers.size(); ++j)
            if (!ANulls[j]) {
                numbers[places[j]] = ANumbers[j];
                nulls[places[j]] = 0;
            }
        Numbers = numbers;
        Nulls = nulls;
    }

    // Whether the column holds plain numbers and null marks (no value kept
    // whole).
    bool IsNumeric() const { return Numbers != nullptr; }
    // The key of the value at a place (see GridModelNumberKey).
    bool Key(size_t APlace, quint64 &AKey) const
    {
        return GridModelNumberKey(Nulls[APlace] != 0, Numbers[APlace], Descending, AKey);
    }

    int Compare(size_t A, size_t B) const
    {
        if (!Numbers)
            return FValues.Compare(A, B);
        if (Nulls[A] | Nulls[B])
            return Nulls[A] ? (Nulls[B] ? 0 : -1) : 1;
        const double a = Numbers[A], b = Numbers[B];
        return a < b ? -1 : (a > b ? 1 : 0);
    }

    bool Descending = false;

private:
    // The numbers and null marks of a column of numbers, else null.
    const double *Numbers = nullptr;
    const char *Nulls = nullptr;
    std::vector<double> FNumbers;
    std::vector<char> FNulls;
    TGridSortValues FValues;
};

// A level sorted by columns of plain numbers: each node's keys packed beside
// its record and place, sorted whole (no column is looked up in a
// comparison). The record and then the place break ties, so the order is
// the one a stable sort by the columns and the record gives. The keys are
// set column by column; a column whose keys cannot be made (a NaN) leaves
// the level to the sort by comparisons.
// The size of a level from which GridModelKeyedLevel sorts by buckets first.
constexpr size_t GridModelBucketsFrom = 4096;

template <size_t W> class GridModelKeyedLevel
{
public:
    explicit GridModelKeyedLevel(const std::vector<TGridNodePtr> &ANodes) : FNodes(ANodes) {}

    // The keys of column AColumn from the numbers and null marks of the
    // nodes at APlaces (in order); the other nodes' values are null.
    bool SetColumn(size_t AColumn, const double *ANumbers, const char *ANulls,
                   const std::vector<size_t> &APlaces, bool ADescending)
    {
        Prepare();
        quint64 null = 0;
        GridModelNumberKey(true, 0, ADescending, null);
        TEntry *entries = FEntries.data();
        const size_t *places = APlaces.data();
        const size_t count = APlaces.size();
        if (count < FEntries.size())
            for (size_t i = 0; i < FEntries.size(); ++i)
                entries[i].Keys.data()[AColumn] = null;
        for (size_t j = 0; j < count; ++j)
            if (!GridModelNumberKey(ANulls[j] != 0, ANumbers[j], ADescending,
                                    entries[places[j]].Keys.data()[AColumn]))
                return false;
        return true;
    }

    // The keys of column AColumn from a column of plain numbers by place.
    bool SetColumn(size_t AColumn, const GridModelSortColumn &AValues)
    {
        Prepare();
        for (size_t i = 0; i < FEntries.size(); ++i)
            if (!AValues.Key(i, FEntries[i].Keys[AColumn]))
                return false;
        return true;
    }

    // Puts the nodes in the order of their keys.
    void Sort(std::vector<TGridNodePtr> &ANodes)
    {
        auto less = [](const TEntry &A, const TEntry &B) {
            for (size_t k = 0; k < W; ++k)
                if (A.Keys[k] != B.Keys[k])
                    return A.Keys[k] < B.Keys[k];
            if (A.Record != B.Record)
                return A.Record < B.Record;
            return A.Place < B.Place;
        };
        if (std::is_sorted(FEntries.begin(), FEntries.end(), less))
            return;
        std::vector<TGridNodePtr> sorted;
        sorted.reserve(ANodes.size());
        std::vector<quint32> order;
        if (FEntries.size() >= GridModelBucketsFrom && SortByBuckets(less, order)) {
            for (const quint32 entry : order)
                sorted.push_back(std::move(ANodes[FEntries[entry].Place]));
        } else {
            std::sort(FEntries.begin(), FEntries.end(), less);
            for (const TEntry &e : FEntries)
                sorted.push_back(std::move(ANodes[e.Place]));
        }
        ANodes = std::move(sorted);
    }

private:
    struct TEntry {
        std::array<quint64, W> Keys;
        quint32 Record; // the record index with its sign flipped: -1 first
        quint32 Place;
    };

    // The entries' indexes in the order of ALess into AOrder: first by the
    // leading bits of their first key (a bucket's keys all below the next
    // one's; the nulls' keys in buckets of their own at either end), each
    // bucket keeping the entries' order, then each bucket sorted unless it
    // stands in order already. A large level is mostly of records made in
    // the order of their later keys (the orders of one arrival day by their
    // sale), so most buckets only need looking at. False (AOrder empty)
    // when the first keys do not spread over buckets.
    template <class TLess> bool SortByBuckets(TLess ALess, std::vector<quint32> &AOrder)
    {
        const size_t count = FEntries.size();
        const TEntry *entries = FEntries.data();
        // The keys of nulls, ascending and descending: never a number's.
        constexpr quint64 Lowest = 0, Highest = ~quint64(0);
        quint64 low = Highest, high = Lowest;
        for (size_t i = 0; i < count; ++i) {
            const quint64 key = entries[i].Keys[0];
            if (key != Lowest && key != Highest) {
                low = std::min(low, key);
                high = std::max(high, key);
            }
        }
        if (low >= high)
            return false;
        // As many buckets as about an eighth of the entries, within limits.
        const int bucketBits = std::clamp(int(std::bit_width(count)) - 3, 8, 16);
        const int spanBits = int(std::bit_width(high - low));
        const int shift = std::max(0, spanBits - bucketBits);
        const size_t buckets = size_t((high - low) >> shift) + 3;
        const auto bucketOf = [&](quint64 AKey) -> size_t {
            if (AKey == Lowest)
                return 0;
            if (AKey == Highest)
                return buckets - 1;
            return size_t((AKey - low) >> shift) + 1;
        };
        // Each bucket's start, the entries spread in their order.
        std::vector<quint32> starts(buckets + 1, 0);
        for (size_t i = 0; i < count; ++i)
            ++starts[bucketOf(entries[i].Keys[0]) + 1];
        if (*std::max_element(starts.begin(), starts.end()) == count)
            return false; // (one bucket holds them all)
        std::partial_sum(starts.begin(), starts.end(), starts.begin());
        AOrder.resize(count);
        {
            std::vector<quint32> next(starts.begin(), starts.end() - 1);
            for (size_t i = 0; i < count; ++i)
                AOrder[next[bucketOf(entries[i].Keys[0])]++] = quint32(i);
        }
        const auto less = [&](quint32 A, quint32 B) { return ALess(entries[A], entries[B]); };
        for (size_t b = 0; b < buckets; ++b) {
            quint32 *first = AOrder.data() + starts[b], *last = AOrder.data() + starts[b + 1];
            if (last - first > 1 && !std::is_sorted(first, last, less))
                std::sort(first, last, less);
        }
        return true;
    }

    // The entries, made on the first column set.
    void Prepare()
    {
        if (!FEntries.empty())
            return;
        const size_t count = FNodes.size();
        FEntries.resize(count);
        for (size_t i = 0; i < count; ++i) {
            FEntries[i].Record = quint32(FNodes[i]->RecordIndex) ^ (quint32(1) << 31);
            FEntries[i].Place = quint32(i);
        }
    }

    const std::vector<TGridNodePtr> &FNodes;
    std::vector<TEntry> FEntries;
};

// Reads the sort values of the columns at AWhich into AOut (by the nodes'
// places): by row where the field can, otherwise with each record made
// current once for all of them.
void GridModelReadColumns(TTlmTable *ATable, const QList<TGridColumn *> &AColumns,
                          const std::vector<size_t> &AWhich, const std::vector<size_t> &APlaces,
                          const std::vector<qint32> &ARows, size_t ACount,
                          std::vector<GridModelSortColumn> &AOut)
{
    std::vector<size_t> byRecord;
    {
        // The fields that read their values by row (dates and times kept
        // as stored) do so without a current record per row.
        std::vector<TVariant> read;
        std::vector<double> numbers;
        std::vector<char> nulls;
        for (const size_t k : AWhich) {
            TTlmField *field = AColumns[qsizetype(k)]->Data.Field;
            const bool descending = AColumns[qsizetype(k)]->SortDescending;
            if (field->DisplayNumbersByRow(ARows, numbers, nulls))
                AOut[k].FillNumbers(numbers, nulls, APlaces, ACount, descending);
            else if (field->DisplayVariantsByRow(ARows, read))
                AOut[k].Fill(read, APlaces, ACount, descending);
            else
                byRecord.push_back(k);
        }
    }
    if (byRecord.empty())
        return;
    std::vector<std::vector<TVariant>> values(byRecord.size());
    for (auto &v : values)
        v.reserve(ARows.size());
    for (const qint32 record : ARows) {
        ATable->SetCurrentRecordIndex(record);
        for (size_t n = 0; n < byRecord.size(); ++n)
            values[n].push_back(AColumns[qsizetype(byRecord[n])]->Data.Field->AsDisplayVariant());
    }
    for (size_t n = 0; n < byRecord.size(); ++n) {
        AOut[byRecord[n]].Fill(values[n], APlaces, ACount,
                               AColumns[qsizetype(byRecord[n])]->SortDescending);
        std::vector<TVariant>().swap(values[n]);
    }
}

// The columns of a date and of a time (by their places) of which one is
// column AColumn and neither set yet, the date first; {W, W} when
// there are none. Whether they are one moment's date and time the date
// field tells as it reads them.
template <size_t W>
std::pair<size_t, size_t> GridModelMomentColumns(const QList<TGridColumn *> &AColumns,
                                                 size_t AColumn, const std::array<bool, W> &ASet)
{
    TTlmField *field = AColumns[qsizetype(AColumn)]->Data.Field;
    const bool isDate = dynamic_cast<TTlmDateField *>(field) != nullptr;
    if (!isDate && !dynamic_cast<TTlmTimeField *>(field))
        return {W, W};
    for (size_t k = 0; k < W; ++k) {
        if (k == AColumn || ASet[k])
            continue;
        TTlmField *other = AColumns[qsizetype(k)]->Data.Field;
        if (isDate ? dynamic_cast<TTlmTimeField *>(other) != nullptr
                   : dynamic_cast<TTlmDateField *>(other) != nullptr)
            return isDate ? std::pair{AColumn, k} : std::pair{k, AColumn};
    }
    return {W, W};
}

// Whether the rows AFrom to ACount - 1, each against the one before it (the
// first row against none), stand in the order of the keys of their
// columns' numbers and null marks (the record breaks ties): the order
// GridModelKeyedLevel::Sort would give them. The values compare as their
// keys do (nulls first, -0 equal to 0, all reversed when descending)
// without the keys being made. False also for a NaN, whose key none is.
template <size_t W>
bool GridModelRowsInOrder(size_t AFrom, size_t ACount, const qint32 *ARecords,
                          const std::array<const double *, W> &ANumbers,
                          const std::array<const char *, W> &ANulls,
                          const std::array<bool, W> &ADescending)
{
    const std::array<const double *, W> numbers = ANumbers;
    const std::array<const char *, W> nulls = ANulls;
    const std::array<bool, W> descending = ADescending;
    // Column k of row i against the row before it: below it (1), above it
    // (-1, a descent) or equal (0).
    auto compare = [&](size_t k, size_t i) {
        const bool null = nulls[k][i] != 0, lastNull = nulls[k][i - 1] != 0;
        const double value = numbers[k][i], last = numbers[k][i - 1];
        int r = 0;
        if (null || lastNull)
            r = null ? (lastNull ? 0 : -1) : 1;
        else
            r = value < last ? -1 : (value > last ? 1 : 0);
        return descending[k] ? -r : r;
    };
    for (size_t i = AFrom; i < ACount; ++i) {
        bool nan = false;
        [&]<size_t... K>(std::index_sequence<K...>) {
            nan = ((!nulls[K][i] && numbers[K][i] != numbers[K][i]) || ...);
        }(std::make_index_sequence<W>());
        if (nan)
            return false;
        if (i == 0)
            continue;
        int r = 0;
        [&]<size_t... K>(std::index_sequence<K...>) {
            (void)(((r = compare(K, i)) != 0) || ...);
        }(std::make_index_sequence<W>());
        if (r < 0 || (r == 0 && ARecords[i] < ARecords[i - 1]))
            return false;
    }
    return true;
}

// GridModelRowsInOrder of a whole level of nodes with the records ARows
// (one each).
template <size_t W>
bool GridModelKeysInOrder(const std::vector<qint32> &ARows,
                          const std::array<std::vector<double>, W> &ANumbers,
                          const std::array<std::vector<char>, W> &ANulls,
                          const std::array<bool, W> &ADescending)
{
    const size_t count = ARows.size();
    std::array<const double *, W> numbers{};
    std::array<const char *, W> nulls{};
    for (size_t k = 0; k < W; ++k) {
        if (ANumbers[k].size() != count || ANulls[k].size() != count)
            return false;
        numbers[k] = ANumbers[k].data();
        nulls[k] = ANulls[k].data();
    }
    return GridModelRowsInOrder<W>(0, count, ARows.data(), numbers, nulls, ADescending);
}

// A row of a level sorted by a date and its time: its record and its shown
// moment, as GridModelRowsInOrder compares them.
struct GridModelMomentRow {
    qint32 Record = 0;
    double Date = 0, Time = 0;
    char DateNull = 0, TimeNull = 0;
};

// The reading of a level sorted by a date and its own time: the fields, the
// columns' places and directions.
struct GridModelMoments {
    TTlmDateField *DateField = nullptr;
    TTlmTimeField *TimeField = nullptr;
    size_t Date = 0, Time = 0; // the columns' places
    std::array<bool, 2> Descending{};

    // GridModelRowsInOrder of the rows in the arrays (the shown moments at
    // their places) from AFrom on.
    bool InOrder(size_t AFrom, size_t ACount, const qint32 *ARecords, const double *ADates,
                 const char *ADateNulls, const double *ATimes, const char *ATimeNulls) const
    {
        std::array<const double *, 2> numbers{};
        std::array<const char *, 2> nulls{};
        numbers[Date] = ADates;
        numbers[Time] = ATimes;
        nulls[Date] = ADateNulls;
        nulls[Time] = ATimeNulls;
        return GridModelRowsInOrder<2>(AFrom, ACount, ARecords, numbers, nulls, Descending);
    }
};

// Whether the nodes AFrom to ATo - 1 stand in the order of their moments, read
// a block at a time up to the first row out of order (or until AStop is
// set); their first and last rows into AFirst and ALast. False when a node
// has no record of the ARecords.
bool GridModelMomentsPartInOrder(const GridModelMoments &AMoments, qint32 ARecords,
                                 const TGridNodePtr *ANodes, size_t AFrom, size_t ATo,
                                 const std::atomic<bool> &AStop, GridModelMomentRow &AFirst,
                                 GridModelMomentRow &ALast)
{
    // Each block's rows from 1 on, the last row of the block before at 0.
    constexpr size_t Block = 512;
    std::array<qint32, Block + 1> rows;
    std::array<double, Block + 1> dates, times;
    std::array<char, Block + 1> dateNulls, timeNulls;
    rows[0] = 0;
    dates[0] = times[0] = 0;
    dateNulls[0] = timeNulls[0] = 0;
    auto rowAt = [&](size_t AIndex) {
        return GridModelMomentRow{rows[AIndex], dates[AIndex], times[AIndex], dateNulls[AIndex],
                                  timeNulls[AIndex]};
    };
    TUTCOffsetsAt offsets;
    for (size_t from = AFrom; from < ATo; from += Block) {
        if (AStop.load(std::memory_order_relaxed))
            return false;
        const size_t n = std::min(Block, ATo - from);
        for (size_t j = 0; j < n; ++j) {
            const qint32 record = ANodes[from + j]->RecordIndex;
            if (record < 0 || record >= ARecords)
                return false;
            rows[j + 1] = record;
        }
        AMoments.DateField->ShownMomentsByRow(*AMoments.TimeField, rows.data() + 1, n, offsets,
                                              dates.data() + 1, dateNulls.data() + 1,
                                              times.data() + 1, timeNulls.data() + 1);
        // The part's first row has none before it here.
        const size_t skip = from == AFrom ? 1 : 0;
        if (skip)
            AFirst = rowAt(1);
        if (!AMoments.InOrder(1 - skip, n + 1 - skip, rows.data() + skip, dates.data() + skip,
                              dateNulls.data() + skip, times.data() + skip,
                              timeNulls.data() + skip))
            return false;
        rows[0] = rows[n];
        dates[0] = dates[n];
        times[0] = times[n];
        dateNulls[0] = dateNulls[n];
        timeNulls[0] = timeNulls[n];
    }
    ALast = rowAt(0);
    return true;
}

// Whether a level sorted by a date and its own time alone (the log's by its
// moments) stands in their order already, as GridModelKeysInOrder would
// find it, without the level's lists: a large level is read in parts side by
// side (the readers only read, the nodes stay as they are meanwhile), each
// up to its first row out of order, then each part's first row is compared
// with the last row of the part before. False also when the columns are no
// such pair or a node has no record of the ARecords: the full sort then
// decides.
bool GridModelMomentsInOrder(qint32 ARecords, const std::vector<TGridNodePtr> &ANodes,
                             const QList<TGridColumn *> &AColumns)
{
    if (AColumns.size() != 2)
        return false;
    GridModelMoments moments;
    std::tie(moments.Date, moments.Time) = GridModelMomentColumns<2>(AColumns, 0, {});
    if (moments.Date == 2)
        return false;
    moments.DateField = static_cast<TTlmDateField *>(AColumns[qsizetype(moments.Date)]->Data.Field);
    moments.TimeField = static_cast<TTlmTimeField *>(AColumns[qsizetype(moments.Time)]->Data.Field);
    if (!moments.DateField->ShowsMomentsByRowWith(moments.TimeField))
        return false;
    moments.Descending = {AColumns[0]->SortDescending, AColumns[1]->SortDescending};
    const size_t count = ANodes.size();
    // Parts of some thousands of rows at least, more than threads, so that a
    // thread done early takes another.
    constexpr size_t PartsAtMost = 8, RowsAtLeast = 2048;
    const size_t parts = std::clamp<size_t>(count / RowsAtLeast, 1, PartsAtMost);
    std::vector<GridModelMomentRow> firsts(parts), lasts(parts);
    std::atomic<bool> stop{false};
    RunParallel(int(parts), [&](int APart) {
        const size_t part = size_t(APart);
        if (!GridModelMomentsPartInOrder(moments, ARecords, ANodes.data(), count * part / parts,
                                         count * (part + 1) / parts, stop, firsts[part],
                                         lasts[part]))
            stop.store(true, std::memory_order_relaxed);
    });
    if (stop.load(std::memory_order_relaxed))
        return false;
    for (size_t part = 1; part < parts; ++part) {
        const GridModelMomentRow &a = lasts[part - 1], &b = firsts[part];
        const std::array<qint32, 2> records{a.Record, b.Record};
        const std::array<double, 2> dates{a.Date, b.Date}, times{a.Time, b.Time};
        const std::array<char, 2> dateNulls{a.DateNull, b.DateNull},
            timeNulls{a.TimeNull, b.TimeNull};
        if (!moments.InOrder(1, 2, records.data(), dates.data(), dateNulls.data(), times.data(),
                             timeNulls.data()))
            return false;
    }
    return true;
}

// Sorts a level whose sort values are all numbers by their keys: the
// columns read as numbers by row give their keys straight away, the others
// are read into AColumns (marked in ARead) first. False (the level as it
// was) when a column holds other values or a NaN. A level of records whose
// keys are in order already (the log's, by its moments) stays without its
// keys being made.
template <size_t W>
bool GridModelSortByKeys(TTlmTable *ATable, std::vector<TGridNodePtr> &ANodes,
                         const std::vector<size_t> &APlaces, const std::vector<qint32> &ARows,
                         const QList<TGridColumn *> &AColumns,
                         std::vector<GridModelSortColumn> &AValues, std::vector<char> &ARead)
{
    std::vector<size_t> others;
    // The numbers and null marks of the columns read by row, by the
    // records' order in ARows.
    std::array<std::vector<double>, W> numbers;
    std::array<std::vector<char>, W> nulls;
    std::array<bool, W> byRow{}, descending{};
    {
        std::array<bool, W> set{};
        for (size_t k = 0; k < W; ++k) {
            descending[k] = AColumns[qsizetype(k)]->SortDescending;
            if (set[k])
                continue;
            const TGridColumn *column = AColumns[qsizetype(k)];
            // A date sorted with its own time (the log's date and time):
            // both read in one pass.
            if (const auto [date, time] = GridModelMomentColumns(AColumns, k, set);
                date != W &&
                static_cast<TTlmDateField *>(AColumns[qsizetype(date)]->Data.Field)
                    ->DisplayNumbersByRowWithTime(
                        static_cast<TTlmTimeField *>(AColumns[qsizetype(time)]->Data.Field), ARows,
                        numbers[date], nulls[date], numbers[time], nulls[time])) {
                set[date] = set[time] = true;
                byRow[date] = byRow[time] = true;
                continue;
            }
            if (column->Data.Field->DisplayNumbersByRow(ARows, numbers[k], nulls[k]))
                byRow[k] = true;
            else
                others.push_back(k);
            set[k] = true;
        }
    }
    // With every node's record in ARows, those are the nodes' records.
    if (others.empty() && APlaces.size() == ANodes.size() &&
        GridModelKeysInOrder<W>(ARows, numbers, nulls, descending))
        return true;
    GridModelKeyedLevel<W> level(ANodes);
    for (size_t k = 0; k < W; ++k)
        if (byRow[k] &&
            !level.SetColumn(k, numbers[k].data(), nulls[k].data(), APlaces, descending[k]))
            return false;
    if (!others.empty()) {
        GridModelReadColumns(ATable, AColumns, others, APlaces, ARows, ANodes.size(), AValues);
        for (const size_t k : others)
            ARead[k] = 1;
        for (const size_t k : others)
            if (!AValues[k].IsNumeric() || !level.SetColumn(k, AValues[k]))
                return false;
    }
    level.Sort(ANodes);
    return true;
}

// Sorts a level by its columns' values compared pair by pair, reading the
// columns not read yet (ARead).
void GridModelSortByComparing(TTlmTable *ATable, std::vector<TGridNodePtr> &ANodes,
                              const std::vector<size_t> &APlaces, const std::vector<qint32> &ARows,
                              const QList<TGridColumn *> &AColumns,
                              std::vector<GridModelSortColumn> &AValues,
                              const std::vector<char> &ARead)
{
    const size_t count = ANodes.size(), width = size_t(AColumns.size());
    std::vector<size_t> unread;
    for (size_t k = 0; k < width; ++k)
        if (!ARead[k])
            unread.push_back(k);
    GridModelReadColumns(ATable, AColumns, unread, APlaces, ARows, count, AValues);
    const GridModelSortColumn *keys = AValues.data();
    const TGridNodePtr *nodes = ANodes.data();
    auto less = [keys, nodes, width](size_t A, size_t B) {
        for (size_t k = 0; k < width; ++k) {
            const int r = keys[k].Compare(A, B);
            if (r != 0)
                return keys[k].Descending ? r > 0 : r < 0;
        }
        // Equal values keep the table's order.
        return nodes[A]->RecordIndex < nodes[B]->RecordIndex;
    };
    bool ordered = true;
    for (size_t i = 1; i < count && ordered; ++i)
        ordered = !less(i, i - 1);
    if (ordered)
        return;
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<TGridNodePtr> sorted;
    sorted.reserve(count);
    for (size_t i : order)
        sorted.push_back(std::move(ANodes[i]));
    ANodes = std::move(sorted);
}

} // namespace

// Each level's sort values are read once, column by column (by row where the
// field can, otherwise with each record made current once). Columns of
// numbers (dates and times read by row straight away) sort by keys packed
// per node; others into a column of plain numbers or of prepared values
// (texts split and case-folded once) whose order is found on the nodes'
// places. A level already in order (as records added in time order often
// are) stays.
void TGridModel::SortChildren(TGridNode *AParent, const QList<TGridColumn *> &AColumns)
{
    if (!AParent->HasChildren())
        return;
    auto &c = AParent->OwnChildren();
    const size_t count = c.size(), width = size_t(AColumns.size());
    // A level in the order of its moments (the log's) stays without its
    // lists being made.
    if (count > 1 && width > 0 &&
        !GridModelMomentsInOrder(FTable->DataTable()->RecordCount(), c, AColumns)) {
        // The nodes with a record, and their records; the others sort as
        // nulls.
        const qint32 records = FTable->DataTable()->RecordCount();
        std::vector<size_t> places;
        std::vector<qint32> rows;
        places.reserve(count);
        rows.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const qint32 record = c[i]->RecordIndex;
            if (record >= 0 && record < records) {
                places.push_back(i);
                rows.push_back(record);
            }
        }
        std::vector<GridModelSortColumn> values(width);
        std::vector<char> read(width, 0);
        bool keyed = false;
        switch (width) {
        case 1:
            keyed = GridModelSortByKeys<1>(FTable, c, places, rows, AColumns, values, read);
            break;
        case 2:
            keyed = GridModelSortByKeys<2>(FTable, c, places, rows, AColumns, values, read);
            break;
        case 3:
            keyed = GridModelSortByKeys<3>(FTable, c, places, rows, AColumns, values, read);
            break;
        default:
            break;
        }
        if (!keyed)
            GridModelSortByComparing(FTable, c, places, rows, AColumns, values, read);
    }
    Renumber(AParent, 0);
    for (const auto &n : c)
        if (n->HasChildren())
            SortChildren(n.get(), AColumns);
}

void TGridModel::ApplySort()
{
    if (!FTable || FNodeCount == 0)
        return;
    Q_EMIT layoutAboutToBeChanged();
    const QModelIndexList persistent = persistentIndexList();
    QList<TGridNode *> persistentNodes;
    for (const QModelIndex &i : persistent)
        persistentNodes.append(NodeOf(i));
    if (!SortColumns().isEmpty()) {
        TGridReadLock lock(FTable);
        SortChildren(FRoot.get(), SortColumns());
    } else {
        // No sort: the table's order.
        std::function<void(TGridNode *)> byRecord = [&](TGridNode *P) {
            if (!P->HasChildren())
                return;
            std::stable_sort(P->OwnChildren().begin(), P->OwnChildren().end(),
                             [](const auto &A, const auto &B) {
                                 return A->RecordIndex < B->RecordIndex;
                             });
            Renumber(P, 0);
            for (const auto &n : P->Children())
                byRecord(n.get());
        };
        byRecord(FRoot.get());
    }
    QModelIndexList moved;
    for (int i = 0; i < persistent.size(); ++i)
        moved.append(persistentNodes[i] ? IndexOf(persistentNodes[i], persistent[i].column())
                                        : QModelIndex());
    changePersistentIndexList(persistent, moved);
    Q_EMIT layoutChanged();
}

// ---- cells

void TGridModel::WithRecord(qint32 ARecordIndex, const std::function<void()> &AProc) const
{
    TGridFilters *savedFilters = FTable->GridFilters();
    TGridFilter *savedPeriod = FTable->PeriodGridFilter();
    if (FFilters)
        FTable->SetGridFilters(FFilters, FPeriodFilter ? *FPeriodFilter : nullptr);
    try {
        TGridReadLock lock(FTable);
        FTable->SetCurrentRecordIndex(ARecordIndex);
        AProc();
    } catch (...) {
        FTable->SetGridFilters(savedFilters, savedPeriod);
        throw;
    }
    FTable->SetGridFilters(savedFilters, savedPeriod);
}

QString TGridModel::CellText(const TGridNode *ANode, const TGridColumn *AColumn) const
{
    if (!IsValidNode(ANode))
        return {};
    QString text;
    WithRecord(ANode->RecordIndex, [&] { text = ColumnCellText(*AColumn); });
    return text;
}

// ---- QAbstractItemModel

QModelIndex TGridModel::index(int ARow, int AColumn, const QModelIndex &AParent) const
{
    const TGridNode *parent = AParent.isValid() ? NodeOf(AParent) : FRoot.get();
    // (A negative row or column is past any count once unsigned.)
    if (!parent || size_t(unsigned(ARow)) >= parent->Children().size() ||
        size_t(unsigned(AColumn)) >= FColumns.size())
        return {};
    return createIndex(ARow, AColumn, parent->Children().data()[ARow].get());
}

QModelIndex TGridModel::parent(const QModelIndex &AChild) const
{
    const TGridNode *node = NodeOf(AChild);
    if (!node || !node->Parent || node->Parent == FRoot.get())
        return {};
    return IndexOf(node->Parent);
}

int TGridModel::rowCount(const QModelIndex &AParent) const
{
    if (AParent.isValid() && AParent.column() > 0)
        return 0;
    const TGridNode *parent = AParent.isValid() ? NodeOf(AParent) : FRoot.get();
    return parent ? int(parent->Children().size()) : 0;
}

int TGridModel::columnCount(const QModelIndex &) const
{
    return ColumnCount();
}

bool TGridModel::hasChildren(const QModelIndex &AParent) const
{
    return rowCount(AParent) > 0;
}

QVariant TGridModel::data(const QModelIndex &AIndex, int ARole) const
{
    const TGridNode *node = NodeOf(AIndex);
    if (!node || AIndex.column() >= ColumnCount())
        return {};
    TGridColumn *column = Columns(AIndex.column());
    switch (ARole) {
    case RecordIndexRole:
        return node->RecordIndex;
    case ColumnRole:
        return QVariant::fromValue(static_cast<void *>(column));
    default:
        break;
    }
    if (!IsValidNode(node))
        return {};
    switch (ARole) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (column->Editor == gekCheckBox)
            return {};
        return CellText(node, column);
    case Qt::ToolTipRole: {
        const QString text = CellText(node, column);
        return text.isEmpty() ? QVariant() : QVariant(GridCellHint(text));
    }
    case Qt::CheckStateRole: {
        if (column->Editor != gekCheckBox)
            return {};
        bool checked = false;
        WithRecord(node->RecordIndex, [&] {
            checked = VarToBoolOrFalse(column->Data.Field->AsVariant());
        });
        return checked ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole: {
        const Qt::Alignment h = column->Alignment == taRightJustify ? Qt::AlignRight
                                : column->Alignment == taCenter     ? Qt::AlignHCenter
                                                                    : Qt::AlignLeft;
        return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    case ImageIndexRole:
    case Qt::DecorationRole: {
        if (AIndex.column() != 0 || !OnNodeImage)
            return ARole == ImageIndexRole ? QVariant(-1) : QVariant();
        int image = -1;
        WithRecord(node->RecordIndex, [&] { image = OnNodeImage(); });
        if (ARole == ImageIndexRole)
            return image;
        return image >= 0 && OnImage ? OnImage(image) : QVariant();
    }
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        if (!OnFontAttribs)
            return {};
        TTlmTableColoringAttribs a;
        WithRecord(node->RecordIndex, [&] { a = OnFontAttribs(column); });
        if (ARole == Qt::ForegroundRole)
            return a.FontColor < 0 ? QVariant() : QVariant(ToQColor(TColor(a.FontColor)));
        if (!a.SetBold && !a.SetItalic && !a.SetUnderline && !a.SetStrikeout)
            return {};
        // Only the styles set: the rest comes from the view's font.
        QFont font;
        if (a.SetBold)
            font.setBold(true);
        if (a.SetItalic)
            font.setItalic(true);
        if (a.SetUnderline)
            font.setUnderline(true);
        if (a.SetStrikeout)
            font.setStrikeOut(true);
        return font;
    }
    case CellStyleRole:
    case CellNotesRole: {
        if (!OnCellOptions)
            return ARole == CellStyleRole ? QVariant(int(gcsContent)) : QVariant();
        QString notes;
        TGridCellStyle style = gcsContent;
        WithRecord(node->RecordIndex, [&] { style = OnCellOptions(column, notes); });
        return ARole == CellStyleRole ? QVariant(int(style)) : QVariant(notes);
    }
    default:
        return {};
    }
}

bool TGridModel::setData(const QModelIndex &AIndex, const QVariant &AValue, int ARole)
{
    TGridNode *node = NodeOf(AIndex);
    if (!node || !OnSetValue || AIndex.column() >= ColumnCount() ||
        (ARole != Qt::EditRole && ARole != Qt::CheckStateRole))
        return false;
    TGridColumn *column = Columns(AIndex.column());
    QVariant value = AValue;
    if (ARole == Qt::CheckStateRole)
        value = AValue.toInt() == Qt::Checked;
    return OnSetValue(node, column, value);
}

Qt::ItemFlags TGridModel::flags(const QModelIndex &AIndex) const
{
    TGridNode *node = NodeOf(AIndex);
    if (!node)
        return Qt::NoItemFlags;
    // A view's layout asks every row twice: outside the editing mode a row
    // of a flat grid answers without reading its node.
    if (!FCellsEditable && FlatRows())
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    return NodeFlags(node, AIndex.column());
}

Qt::ItemFlags TGridModel::NodeFlags(TGridNode *ANode, int AColumn) const
{
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (ANode->HasChildren())
        result &= ~Qt::ItemNeverHasChildren;
    // A row focused in a grid without columns stands at column 0. Outside
    // the editing mode no cell is asked.
    if (!FCellsEditable || AColumn >= ColumnCount())
        return result;
    TGridColumn *column = Columns(AColumn);
    if (OnCanEdit && IsValidNode(ANode) && OnCanEdit(ANode, column)) {
        result |= Qt::ItemIsEditable;
        if (column->Editor == gekCheckBox)
            result |= Qt::ItemIsUserCheckable;
    }
    return result;
}

QVariant TGridModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= ColumnCount())
        return {};
    TGridColumn *column = Columns(ASection);
    switch (ARole) {
    case Qt::DisplayRole:
        return column->Header;
    case Qt::ToolTipRole:
        return column->Hint;
    case ImageIndexRole:
        return column->GlyphIndex;
    case Qt::DecorationRole:
        return column->GlyphIndex >= 0 && OnImage ? OnImage(column->GlyphIndex) : QVariant();
    case ColumnRole:
        return QVariant::fromValue(static_cast<void *>(column));
    default:
        return {};
    }
}
