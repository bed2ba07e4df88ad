// The chessboard matrix: its rows (buildings, categories, rooms and places,
// cleaning zones) with the room filter, their order, the day prices, the
// painting under and over the bars and the reactions to the user.
#include "unOrderMatrixEx.h"

#include "base/process/cuUpdateScope.h"
#include "base/values/cuTextUtils.h"
#include "controls/images/baImageList.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unCleaningTables.h"
#include "model/settings/unInventoryTables.h"
#include "model/settings/unItemsTree.h"
#include "model/settings/unRoomsTables.h"
#include "orders/form/unOrderFormHooks.h"
#include "orders/pricing/unPricesTable.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/unGlobal.h"

#include <QDate>
#include <QRegularExpression>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// Module identifiers, looked up whole by MatrixModuleEnabled in the database's list of enabled
// modules; they are not combined as bits.
constexpr int OmxModuleHourlyOrders = 0x8000;
constexpr int OmxModuleBuildings = 128;

// The rank of a row kind among its siblings: buildings, groups, rooms, zones.
int OmxRankOfClass(const TMatrixNode *ANode)
{
    if (dynamic_cast<const TMatrixNodeFilial *>(ANode))
        return 0;
    if (dynamic_cast<const TMatrixNodeFloor *>(ANode) ||
        dynamic_cast<const TMatrixNodeRoomType *>(ANode))
        return 1;
    if (dynamic_cast<const TMatrixNodeCleaningZone *>(ANode))
        return 3;
    // Whatever matched nothing above ranks as a room. CompareNodes reads the sort key for this
    // rank alone, so a new row class needs its own branch here unless it should sort like rooms.
    return 2;
}

// The same, asked twice for every comparison while the rows are sorted in
// (each zoom and range change makes them again): each node class's rank is
// found once, by the identity of its type.
int OmxRank(const TMatrixNode *ANode)
{
    // Lives as long as the program and is searched in order. typeid of the dereferenced pointer
    // gives the object's actual class, so ANode must not be null and a derived class gets its own
    // entry.
    static std::vector<std::pair<const std::type_info *, int>> ranks;
    const std::type_info *type = &typeid(*ANode);
    for (const auto &[known, rank] : ranks)
        if (known == type)
            return rank;
    const int rank = OmxRankOfClass(ANode);
    ranks.emplace_back(type, rank);
    return rank;
}

// The bounds of a quick filter's interval; each only when set.
bool OmxInInterval(const TGridFilter *AFilter, int AValue)
{
    // A filter that holds no interval sets no bounds, so every value passes.
    const auto *interval = dynamic_cast<const TCustomIntervalGridFilter *>(AFilter);
    if (!interval)
        return true;
    // Both bounds are inclusive: with 2 to 4 set, the values 2, 3 and 4 pass; with only the lower
    // bound set, 4 and 40 pass alike.
    if (!interval->ValueFrom().IsNull() && AValue < VarToIntOrZero(interval->ValueFrom()))
        return false;
    if (!interval->ValueTo().IsNull() && AValue > VarToIntOrZero(interval->ValueTo()))
        return false;
    return true;
}

// The reference filter of an item, or null when the item is missing, inactive or of another kind.
// Passes takes null as "no condition", so the three cases need no telling apart.
const TRefGridFilter *OmxRefFilter(const TPopItem *AItem)
{
    return AItem && AItem->FilterActive() ? dynamic_cast<const TRefGridFilter *>(AItem->GridFilter())
                                          : nullptr;
}

// Accepts a null item, since AddItems leaves an item null when its table or module is absent.
bool OmxActive(const TPopItem *AItem)
{
    return AItem && AItem->FilterActive();
}

// The versions of the tables the rows are made from.
QList<int> OmxRowsVersions()
{
    // Compared by position, so the order of the tables must stay the same between calls. An absent
    // table gives -1, which makes its later appearance count as a change.
    QList<int> versions;
    for (TTlmTable *table : {BuildingsTable, RoomTypesTable, RoomsTable, CleaningZonesTable,
                             RoomInventoryTable, PricesTable})
        versions << (table ? table->TableVersion() : -1);
    return versions;
}

// Whether the actual periods of a table's records give the same answer for
// the days of two ranges.
bool OmxSameActualOn(TTlmTable *ATable, const TDateTimePeriod &AOld, const TDateTimePeriod &ANew)
{
    // Without an open table or without period fields the dates can't change the answer.
    if (!ATable || !ATable->Active() || (!ATable->ActualFrom() && !ATable->ActualTo()))
        return true;
    // The time of day is cut off, as Run does too: moving the range by some hours within the same
    // days changes nothing here.
    const TDateTime oldFrom = DateOf(AOld.Start), oldTo = DateOf(AOld.Finish);
    const TDateTime newFrom = DateOf(ANew.Start), newTo = DateOf(ANew.Finish);
    TTableReadLock lock(ATable);
    // One differing record settles it. A room closed on 10 March answers differently for 1 to 9
    // March and for 11 to 20 March, so these two ranges need different rows.
    for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
        ATable->SetCurrentRecordIndex(row);
        if (ATable->CurrentIsActualOnPeriod(oldFrom, oldTo) !=
            ATable->CurrentIsActualOnPeriod(newFrom, newTo))
            return false;
    }
    return true;
}

} // namespace

// Asks the database of the rooms table first and falls back to the active one; with neither, every
// module counts as disabled.
bool MatrixModuleEnabled(int AModule)
{
    const TTlmCustomDataBase *db = RoomsTable ? RoomsTable->DataBase() : nullptr;
    if (!db)
        db = ActiveDataBase();
    return db && db->EnabledModules().contains(AModule);
}

// Reads a floor written as free text. A plain number is taken whole with its sign, so "-1" gives
// -1; otherwise the first run of digits counts, so "3 этаж" gives 3 and "2-3" gives 2. Text
// without digits, or digits too large for an int, return false.
bool MatrixFloorNumber(const QString &AText, int &AValue)
{
    const QString text = AText.trimmed();
    bool ok = false;
    AValue = text.toInt(&ok);
    if (ok)
        return true;
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    const QRegularExpressionMatch match = digits.match(text);
    if (!match.hasMatch())
        return false;
    AValue = match.captured().toInt(&ok);
    return ok;
}

// One shared set for the whole program, made at the first call. A hook stays empty until something
// installs it, so the callers here test each one before calling it.
TChessboardHooks &ChessboardHooks()
{
    static TChessboardHooks hooks;
    return hooks;
}

// ------------------------------------------------------------------ the rows

// One room as the rows need it, read in one pass over the rooms table.
struct TOrderMatrixEx::TRoomRecord {
    TID ID;
    QString Name;
    QString Sort;
    TID Filial;
    TID RoomType;
    QString RoomTypeName;
    TID Owner;
    bool AlwaysFree = false;
    // Decides whether the room gets a row in its own right; AddRoom may still make one for it as
    // the owner of a room that is taken.
    bool Take = false; // actual, shown, readable and through the filter
    TDateTime ActualFrom = 0;
    TDateTime ActualTo = 0;
    TIDs Marks;
    int GenderMode = 0;
    int Places = 0;
    // Tells an unset number of rooms from zero: the hint leaves out its line only for an unset
    // one.
    bool HasRoomCount = false;
    int RoomCount = 0;
    bool HasImage = false;
    int Image = 0;
};

// Makes the room rows of one fill. Run copies the rooms table into FRooms and tests every room
// while its record is current; AddRoom then makes the rows from the copies, asking GroupOf for the
// building and category rows on the way. An object serves a single Run, since its groups and
// indexes belong to the rows just made.
class TOrderMatrixEx::TRowsBuilder
{
public:
    TRowsBuilder(TOrderMatrixEx *AMatrix, const QStringList &ACollapsed)
        : M(AMatrix), Collapsed(ACollapsed), Mode(GlobalSettings().MatrixTreeMode),
          Quick(AMatrix->QuickFilters())
    {
    }

    void Run();

private:
    bool Passes(TRoomsTable *ARooms, const TRoomRecord &ARoom);
    TMatrixNode *GroupOf(const TRoomRecord &ARoom);
    TMatrixNodeRoom *AddRoom(int AIndex, int ADepth);
    // Keeps rows folded across refills: a row is expanded unless the list of collapsed rows names
    // it.
    void SetExpanded(TMatrixNode *ANode) { ANode->SetExpanded(!M->WasNodeCollapsed(Collapsed, ANode)); }

    TOrderMatrixEx *M;
    // Held by reference, so the caller's list must outlive the builder.
    const QStringList &Collapsed;
    // 0 puts rooms under building and category rows, 1 makes no group rows, and 2 groups by
    // building alone and shows the category as a grey sub-caption of the room.
    const int Mode;
    TMatrixFilter *Quick;
    std::vector<TRoomRecord> FRooms;
    // The place in FRooms of every room read, taken or not, so that AddRoom can find an owner the
    // filter left out.
    QHash<TID, int> FIndex;
    // The building rows (under nullptr) and the category rows under their
    // owner, by identifier: found at once, not among the rows already made.
    QHash<std::pair<TMatrixNode *, TID>, TMatrixNode *> FGroups;
    // Read ahead in Run, so GroupOf needs no move of the categories table's current record.
    QHash<TID, QString> FTypeDescriptions;
    QHash<TID, TDateTimePeriod> FTypePeriods;
    // Set at the first attempt, even if no test came of it, so the hook is asked at most once in a
    // fill.
    bool FInventoryTestMade = false;
    TChessboardHooks::TRoomInventoryTest FInventoryTest;
};

// All conditions must hold together. ARooms must stand on the record ARoom was read from, because
// the floor and the null test of the places read the table directly.
bool TOrderMatrixEx::TRowsBuilder::Passes(TRoomsTable *ARooms, const TRoomRecord &ARoom)
{
    const TMatrixFilterSpec &f = M->FFilter;
    // The room's node in the filter tree carries its occupancy and actual gender. It is null when
    // no tree was built or the tree lacks the room; the conditions that need it then reject the
    // room.
    TItemNode *node = M->FFilterItemsTree ? M->FFilterItemsTree->FindNode(ARoom.ID) : nullptr;
    // A room marked as always free passes whatever orders it holds; another passes only with no
    // occupying order in the period the tree was filled for.
    if (f.NeedFree && (!node || (!node->AlwaysFree() && node->OccupiedOrderCount(true, true) != 0)))
        return false;
    if (f.Places && ARoom.Places < f.MinPlaces)
        return false;
    if (!f.ItemType.isEmpty() && ARoom.RoomType != f.ItemType)
        return false;
    if (Quick) {
        if (const TRefGridFilter *r = OmxRefFilter(Quick->Item); r && !r->IDs().contains(ARoom.ID))
            return false;
        if (const TRefGridFilter *r = OmxRefFilter(Quick->ItemMark); r && !IDsIntersect(ARoom.Marks, r->IDs()))
            return false;
        if (const TRefGridFilter *r = OmxRefFilter(Quick->ItemType);
            r && !r->IDs().contains(ARoom.RoomType))
            return false;
    }
    if (!f.Filial.isEmpty() && ARoom.Filial != f.Filial)
        return false;
    if (Quick) {
        if (const TRefGridFilter *r = OmxRefFilter(Quick->Filial); r && !r->IDs().contains(ARoom.Filial))
            return false;
        if (OmxActive(Quick->Floor)) {
            // A floor text that yields no number fails an active floor filter, whatever its
            // bounds.
            int floor = 0;
            if (!MatrixFloorNumber(ARooms->Floor()->Value(), floor) ||
                !OmxInInterval(Quick->Floor->GridFilter(), floor))
                return false;
        }
        if (OmxActive(Quick->Places)) {
            // The null test keeps a room with unset places from passing as one with 0 places, for
            // example under an interval of 0 to 2.
            if (ARooms->Places()->IsNull() || !OmxInInterval(Quick->Places->GridFilter(), ARoom.Places))
                return false;
        }
        if (OmxActive(Quick->GenderMode)) {
            if (!node)
                return false;
            if (const auto *e = dynamic_cast<const TEnumGridFilter *>(Quick->GenderMode->GridFilter());
                e && !e->Values().contains(node->ActualGenderMode()))
                return false;
        }
    }
    // -1 stands for no gender condition. This one comes from the room filter and applies on top of
    // the quick filter's gender item.
    if (f.GenderMode != -1 && (!node || node->ActualGenderMode() != f.GenderMode))
        return false;
    // Checked last, so the test is made only once some room has met all the other conditions.
    if (!f.InventoryTypes.isEmpty() || !f.Inventory.isEmpty()) {
        // Without the inventory tables no room can be shown to hold it.
        if (!FInventoryTestMade) {
            FInventoryTestMade = true;
            if (const auto &make = ChessboardHooks().RoomHoldsInventory)
                FInventoryTest = make(f.InventoryTypes, f.Inventory);
        }
        // An empty test, when the hook is missing or returned none, rejects the room.
        if (!FInventoryTest || !FInventoryTest(ARoom.ID))
            return false;
    }
    return true;
}

// Finds or makes the group row a room belongs under: building first, then category inside it. Null
// means the top level, as in mode 1 or for a room with neither building nor category to group by.
TMatrixNode *TOrderMatrixEx::TRowsBuilder::GroupOf(const TRoomRecord &ARoom)
{
    TMatrixNode *parent = nullptr;
    if (Mode == 1)
        return parent;
    if (!ARoom.Filial.isEmpty()) {
        // A reference into the hash, valid only until the next insertion in FGroups; the row is
        // therefore copied to parent before the category is looked up.
        TMatrixNode *&node = FGroups[{nullptr, ARoom.Filial}];
        if (!node) {
            TTlmTable *buildings = BuildingsTable;
            // The building's identifier stands in as the caption when the table is absent or gives
            // no name.
            const QString caption = buildings ? buildings->DisplayNameByID(ARoom.Filial) : QString();
            node = M->AddNode(nullptr, MatrixNodeClassOf<TMatrixNodeFilial>(), true,
                              caption.isEmpty() ? ARoom.Filial : caption, ARoom.Filial, QString(),
                              true);
            SetExpanded(node);
        }
        parent = node;
    }
    if (Mode == 0 && !ARoom.RoomType.isEmpty()) {
        // A category without a building is keyed under the root node, not under nullptr, so it
        // can't collide with a building row of the same identifier. The same category in two
        // buildings gets two rows, one under each.
        TMatrixNode *&node = FGroups[{parent ? parent : M->Nodes(), ARoom.RoomType}];
        if (!node) {
            auto *type = static_cast<TMatrixNodeRoomType *>(
                M->AddNode(parent, MatrixNodeClassOf<TMatrixNodeRoomType>(), true,
                           ARoom.RoomTypeName.isEmpty() ? ARoom.RoomType : ARoom.RoomTypeName,
                           ARoom.RoomType, QString(), true));
            // Every category read in Run has an entry here, so this tells whether the record was
            // found; a category missing from the table keeps a plain row.
            if (FTypePeriods.contains(ARoom.RoomType)) {
                type->SetDescription(FTypeDescriptions.value(ARoom.RoomType));
                type->SetActualPeriod(FTypePeriods.value(ARoom.RoomType));
            }
            SetExpanded(type);
            node = type;
        }
        parent = node;
    }
    return parent;
}

// Makes the row of a room, its owner's row first. Returns the existing row when the room was
// already made as the owner of another, so the order of the records doesn't matter.
TMatrixNodeRoom *TOrderMatrixEx::TRowsBuilder::AddRoom(int AIndex, int ADepth)
{
    const TRoomRecord &room = FRooms[size_t(AIndex)];
    if (TMatrixNodeRoom *existing = M->FRoomNodes.value(room.ID))
        return existing;
    TMatrixNode *parent = GroupOf(room);
    // A room naming itself as owner is treated as having none. The depth limit ends the recursion
    // if owners refer to each other in a ring.
    if (!room.Owner.isEmpty() && room.Owner != room.ID && ADepth < 32) {
        const int owner = FIndex.value(room.Owner, -1);
        // The owner gets its row even when its own Take is false. If a place passes a mark filter
        // and its room doesn't, both are shown and the place still lies under the room. An owner
        // with no record leaves the room under its group.
        if (owner >= 0)
            if (TMatrixNodeRoom *ownerNode = AddRoom(owner, ADepth + 1))
                parent = ownerNode;
    }
    auto *node = static_cast<TMatrixNodeRoom *>(M->AddNode(
        parent, MatrixNodeClassOf<TMatrixNodeRoom>(), false, room.Name, room.ID, room.Sort, true));
    // Registered at once: the lookup at the top of this method, RoomRowPlaces and other users of
    // the map find the row by room identifier.
    M->FRoomNodes.insert(room.ID, node);
    node->SetNoCheckIntersection(room.AlwaysFree);
    if (Mode == 2 && !room.RoomType.isEmpty()) {
        node->SetSubCaption(room.RoomTypeName);
        node->SetCustomSubCaptionFontColor(RGBToColor(192, 192, 192));
        node->SetSubCaptionFontStyle(fsItalic);
    }
    node->SetActualPeriod({room.ActualFrom, room.ActualTo});
    node->SetMarks(room.Marks);
    node->SetGenderMode(room.GenderMode);
    switch (room.GenderMode) {
    case gmMale:
        node->SetCustomFontColor(RGBToColor(56, 131, 196));
        break;
    case gmFemale:
        node->SetCustomFontColor(RGBToColor(196, 56, 126));
        break;
    case gmFamily:
        node->SetCustomFontColor(RGBToColor(46, 163, 71));
        break;
    default:
        break;
    }
    // Comes after the gender colours because a colour set by the marks must replace them.
    if (!room.Marks.isEmpty())
        if (auto *marks = dynamic_cast<TMarksTable *>(Rooms()->MarksTable())) {
            TMarksStyle style;
            marks->GetMarksStyle(room.Marks, style);
            if (style.SetColor)
                node->SetCustomFontColor(style.ColorValue);
            // Marks can add bold or italic but not take them away: a style that sets bold to false
            // leaves the font as it was.
            TFontStyles font = node->FontStyle();
            if (style.SetBold && style.BoldValue)
                font |= fsBold;
            if (style.SetItalic && style.ItalicValue)
                font |= fsItalic;
            node->SetFontStyle(font);
        }
    QString hint = room.Name;
    if (room.HasRoomCount)
        hint += QStringLiteral("\n• Число комнат: ") + QString::number(room.RoomCount);
    hint += QStringLiteral("\n• Число мест: ") + QString::number(room.Places);
    node->SetHint(hint);
    node->SetPlaces(room.Places);
    // The image needs a row at least 2 pixels higher than itself: images 24 high appear from a
    // cell height of 26. At lower rows the room is made without one.
    if (room.HasImage && Global() && Global()->RecordImages24() &&
        M->CellHeight() >= Global()->RecordImages24()->Height() + 2) {
        node->SetImages(Global()->RecordImages24());
        node->SetImageIndex(room.Image);
    }
    // One flag for each column, all free at first; the size must match the column count the rows
    // are made for.
    node->Occupied().fill(false, M->ColCount());
    // The room joins the total of every column. These totals are what OccupancyText divides by, so
    // owner rows count in them as well as the rows beneath.
    for (int &watching : M->FOccupiedWatchingRows)
        ++watching;
    SetExpanded(node);
    return node;
}

// Works in passes: category texts and periods, then all rooms into FRooms, then the rows, then the
// sorting. Without an open rooms table it makes no rows.
void TOrderMatrixEx::TRowsBuilder::Run()
{
    TRoomsTable *rooms = Rooms();
    if (!rooms || !rooms->Active())
        return;
    TTlmTable *types = RoomTypesTable;
    const TDateTimePeriod period = M->Period();
    const TDateTime from = DateOf(period.Start), to = DateOf(period.Finish);
    if (types && types->Active()) {
        TTableReadLock lock(types);
        auto *t = static_cast<TRoomTypesTable *>(types);
        for (qint32 row = 0; row < types->RecordCount(); ++row) {
            types->SetCurrentRecordIndex(row);
            const TID id = types->Cur();
            FTypeDescriptions.insert(id, t->Description()->Value());
            FTypePeriods.insert(id, {types->ActualFrom() ? types->ActualFrom()->Value() : 0,
                                     types->ActualTo() ? types->ActualTo()->Value() : 0});
        }
    }
    {
        TTableReadLock lock(rooms);
        const qint32 count = rooms->RecordCount();
        // Sized once before the loop. AddRoom later keeps references into this vector across its
        // recursion, so it must not grow after this point.
        FRooms.resize(size_t(count));
        for (qint32 row = 0; row < count; ++row) {
            rooms->SetCurrentRecordIndex(row);
            TRoomRecord &r = FRooms[size_t(row)];
            r.ID = rooms->Cur();
            r.Name = rooms->NameField()->Value();
            r.Sort = rooms->SortWeightActual() ? rooms->SortWeightActual()->Value() : QString();
            // Some fields may be missing from the table; those are tested for null and replaced by
            // an empty value or 0.
            r.Filial = rooms->Filial() ? rooms->Filial()->Value() : TID();
            r.RoomType = rooms->RoomType()->ID()->Value();
            r.RoomTypeName = rooms->RoomType()->Name()->Value();
            r.Owner = rooms->OwnerItem()->ID()->Value();
            r.AlwaysFree = rooms->AlwaysFree()->Value();
            r.ActualFrom = rooms->ActualFrom() ? rooms->ActualFrom()->Value() : 0;
            r.ActualTo = rooms->ActualTo() ? rooms->ActualTo()->Value() : 0;
            r.Marks = rooms->Marks() ? rooms->Marks()->Value() : TIDs();
            r.GenderMode = rooms->GenderMode()->Value();
            r.Places = rooms->Places()->Value();
            r.HasRoomCount = !rooms->RoomCount()->IsNull();
            r.RoomCount = rooms->RoomCount()->Value();
            r.HasImage = !rooms->Image24Index()->IsNull();
            r.Image = TRoomsTable::GetImageIndexEx(rooms->Image24Index()->AsVariant());
            // Entered before the tests, so rooms that fail them can still be found as owners.
            FIndex.insert(r.ID, row);
            // Evaluated while the record is current, as Passes requires. The tests stop at the
            // first failure, which leaves the filter, the longest of them, for rooms that are
            // actual, shown and readable.
            r.Take = rooms->CurrentIsActualOnPeriod(from, to) && !rooms->HideInMatrix()->Value() &&
                     CurrentCheckReadAccess(rooms, false) && Passes(rooms, r);
        }
    }
    // Starts only after the whole table is read, because an owner's record may come after those of
    // its places.
    for (int i = 0; i < int(FRooms.size()); ++i)
        if (FRooms[size_t(i)].Take)
            AddRoom(i, 0);
    // The rows went in last; each level is sorted once, as placing every row
    // among its sorted siblings would have put them.
    std::vector<TMatrixNode *> owners{M->Nodes()};
    // Walks the tree with a stack of its own instead of recursion. Rows without children are not
    // pushed, having nothing to sort.
    while (!owners.empty()) {
        TMatrixNode *owner = owners.back();
        owners.pop_back();
        M->SortSubs(owner);
        for (TNode *sub = owner->FirstSub(); sub; sub = sub->NextSibling())
            if (sub->FirstSub())
                owners.push_back(static_cast<TMatrixNode *>(sub));
    }
}

// ------------------------------------------------------------ TOrderMatrixEx

TOrderMatrixEx::TOrderMatrixEx()
{
    FFilter.Clear();
}

TOrderMatrixEx::~TOrderMatrixEx()
{
    FreeSpareBars();
}

void TOrderMatrixEx::Create()
{
    TFormOrderMatrix::Create();
}

bool TOrderMatrixEx::HourlyOrders()
{
    return MatrixModuleEnabled(OmxModuleHourlyOrders);
}

// Null when the matrix has no form yet or the form's filter bar is of another class; the callers
// check for it.
TMatrixFilter *TOrderMatrixEx::QuickFilters() const
{
    return Form() ? dynamic_cast<TMatrixFilter *>(Form()->Filter()) : nullptr;
}

void TOrderMatrixEx::FreeFilterItemsTree()
{
    FFilterItemsTree.reset();
}

// Builds the tree of rooms the filter tests read, or returns null when neither a quick filter nor
// the room filter is set, which spares the work on an unfiltered page.
std::unique_ptr<TItemsTree> TOrderMatrixEx::MakeFilterItemsTree() const
{
    TMatrixFilter *quick = QuickFilters();
    TRoomsTable *rooms = Rooms();
    if (!rooms || !((quick && quick->AnyFilterActive()) || !FFilter.IsEmpty()))
        return nullptr;
    auto tree = std::make_unique<TItemsTree>(rooms);
    tree->Build(0, TID(), false);
    // Orders are read into the tree only when free rooms are asked for.
    if (FFilter.NeedFree) {
        TOrdersTable *orders = Orders();
        tree->FillState(TItemsTreeFillOptions(itfoStartedIsOccupied) | itfoFinishedIsOccupied |
                            itfoCalcActualGenderMode,
                        {FFilter.FreeFromDate + OrdersDefaultArrivalTime(),
                         FFilter.FreeToDate + OrdersDefaultDepartureTime()},
                        [orders] {
                            // Reads the state of the orders table's current record. Cancelled and
                            // departed orders don't count, so they leave a room free.
                            const int state = orders ? orders->State()->Value() : 0;
                            return state != osCancelled && state != osDeparted;
                        });
    }
    return tree;
}

// Tells whether the rows still fit the free-room filter after the orders changed, by building the
// tree anew and comparing it with the one the rows were made from. False means the rows must be
// made again and leaves the old tree in place.
bool TOrderMatrixEx::FreeRoomsHold()
{
    if (!FFilter.NeedFree || !FFilterItemsTree)
        return true;
    std::unique_ptr<TItemsTree> fresh = MakeFilterItemsTree();
    if (!fresh)
        return false;
    // What the rows' test reads of the orders: a room free in the period,
    // and its guests' gender where the rows are filtered by it.
    TMatrixFilter *quick = QuickFilters();
    // Gender matters if either the room filter or the quick filter asks for it; otherwise a change
    // of guests' gender doesn't cost a refill.
    const bool gender = FFilter.GenderMode != -1 || (quick && OmxActive(quick->GenderMode));
    const auto free = [](const TItemNode *ANode) {
        return ANode && (ANode->AlwaysFree() || ANode->OccupiedOrderCount(true, true) == 0);
    };
    // The equal count and the lookup of every new node in the old tree work together: the lookup
    // finds rooms that were added, the count helps to notice those that are gone.
    bool same = fresh->LeafCount() == FFilterItemsTree->LeafCount();
    for (TNode *n = fresh->FirstSub(); same && n; n = n->NextAbsolute()) {
        const auto *now = static_cast<const TItemNode *>(n);
        const TItemNode *before = FFilterItemsTree->FindNode(now->ID());
        same = before && free(now) == free(before) &&
               (!gender || now->ActualGenderMode() == before->ActualGenderMode());
    }
    if (!same)
        return false;
    // The answers agree, so the rows stay, and the next comparison starts from the newer tree.
    FFilterItemsTree = std::move(fresh);
    return true;
}

// The share of occupied room rows in a column. Division drops the fraction, so 2 of 3 gives 66%. A
// column out of range or one without room rows gives an empty text, which PaintTopFixedFront
// skips.
QString TOrderMatrixEx::OccupancyText(int ACol) const
{
    if (ACol < 0 || ACol >= int(FOccupiedWatchingRows.size()))
        return {};
    const int watching = FOccupiedWatchingRows[size_t(ACol)];
    if (watching <= 0)
        return {};
    const int occupied = ACol < int(FOccupiedRows.size()) ? FOccupiedRows[size_t(ACol)] : 0;
    return QString::number(occupied * 100 / watching) + QLatin1Char('%');
}

// Sums over all room rows, so an owner's places and those of the rows under it both count.
int TOrderMatrixEx::RoomRowPlaces() const
{
    int places = 0;
    for (const TMatrixNodeRoom *node : FRoomNodes)
        places += node->Places();
    return places;
}

void TOrderMatrixEx::SetShowCleaning(bool AValue)
{
    if (FShowCleaning == AValue)
        return;
    FShowCleaning = AValue;
    // Cleaning zones are rows, so a refill of the bars alone would not be enough here.
    FillMatrix();
}

void TOrderMatrixEx::SetShowOrderClients(bool AValue)
{
    if (FShowOrderClients == AValue)
        return;
    FShowOrderClients = AValue;
    // The rows don't depend on this setting; only the layers are made again.
    FillLayers();
}

void TOrderMatrixEx::SetShowOrderKeys(bool AValue)
{
    if (FShowOrderKeys == AValue)
        return;
    FShowOrderKeys = AValue;
    FillLayers();
}

void TOrderMatrixEx::SetShowPrices(bool AValue)
{
    if (FShowPrices == AValue)
        return;
    FShowPrices = AValue;
    // Needed when switching off too: CalcRowPrices first drops the lists of every priced row and
    // then stops.
    CalcRowPrices();
    Invalidate(false, false, true);
}

void TOrderMatrixEx::SetPriceNumber(int AValue)
{
    if (FPriceNumber == AValue)
        return;
    FPriceNumber = AValue;
    // The number is kept while prices are hidden, and SetShowPrices calculates with it when they
    // are shown.
    if (!FShowPrices)
        return;
    CalcRowPrices();
    Invalidate(false, false, true);
}

// Tells whether rows made for one range would also serve another, so that a move in time can keep
// them. False before the first fill or once any table the rows come from has changed.
bool TOrderMatrixEx::RowsSameOn(const TDateTimePeriod &AOld, const TDateTimePeriod &ANew) const
{
    if (FRowsVersions.isEmpty() || FRowsVersions != OmxRowsVersions())
        return false;
    // Zones matter only while they are shown. Buildings and categories need no check, since their
    // rows follow from the rooms and not from periods of their own.
    return OmxSameActualOn(RoomsTable, AOld, ANew) &&
           (!FShowCleaning || OmxSameActualOn(CleaningZonesTable, AOld, ANew));
}

// The order of the steps matters: the filter tree and the column totals must be ready before the
// builder runs, since Passes reads the one and AddRoom adds to the other.
void TOrderMatrixEx::DoFillNodes(const QStringList &ACollapsed)
{
    TFormOrderMatrix::DoFillNodes(ACollapsed);
    // (The bars put aside lie on the rows that go.)
    FreeSpareBars();
    FRowsPeriod = Period();
    // Noted together with the period, as RowsSameOn later compares these versions with the tables'
    // current ones.
    FRowsVersions = OmxRowsVersions();
    FFilterItemsTree.reset();
    // The map points at rows of the previous fill; left filled, it would make AddRoom return those
    // instead of making new ones.
    FRoomNodes.clear();
    FFilterItemsTree = MakeFilterItemsTree();
    const size_t cols = size_t(std::max(ColCount(), 0));
    FOccupiedWatchingRows.assign(cols, 0);
    FOccupiedRows.assign(cols, 0);

    TRowsBuilder(this, ACollapsed).Run();
    CalcRowPrices();

    TTlmTable *zones = CleaningZonesTable;
    if (FShowCleaning && zones && zones->Active()) {
        auto *z = static_cast<TCleaningZonesTable *>(zones);
        const TDateTimePeriod period = Period();
        TTableReadLock lock(zones);
        for (qint32 row = 0; row < zones->RecordCount(); ++row) {
            zones->SetCurrentRecordIndex(row);
            // Only zones marked independent and actual within the shown days get a row;
            // CompareNodes ranks these rows after the rooms.
            if (!z->Independent()->Value() ||
                !zones->CurrentIsActualOnPeriod(DateOf(period.Start), DateOf(period.Finish)))
                continue;
            auto *node = static_cast<TMatrixNodeCleaningZone *>(
                AddNode(nullptr, MatrixNodeClassOf<TMatrixNodeCleaningZone>(), false,
                        zones->NameField()->Value(), zones->Cur(), QString()));
            node->SetActualPeriod({zones->ActualFrom() ? zones->ActualFrom()->Value() : 0,
                                   zones->ActualTo() ? zones->ActualTo()->Value() : 0});
        }
    }
}

// Negative when the existing row goes first. Kinds are compared by rank, rooms then by sort key,
// and ties by caption.
int TOrderMatrixEx::CompareNodes(const TMatrixNode *AExisting, const TMatrixNode *ANew) const
{
    const int existing = OmxRank(AExisting), added = OmxRank(ANew);
    if (existing != added)
        return existing - added;
    // Floor and category rows share a rank but have no order between them, so they compare as
    // equal.
    if (existing == 1 && typeid(*AExisting) != typeid(*ANew))
        return 0;
    if (existing == 2) {
        // Compared character by character, not as numbers: the key "10" comes before "9". Rooms
        // with an empty key come before those with one.
        const int c = QString::compare(AExisting->Sort(), ANew->Sort(), Qt::CaseSensitive);
        if (c != 0)
            return c;
    }
    return CompareTextNumeric(AExisting->Caption(), ANew->Caption());
}

void TOrderMatrixEx::CalcRowPrices()
{
    TRoomTypesTable *types = RoomTypes();
    TRoomsTable *rooms = Rooms();
    std::vector<TCustomMatrixNodePriced *> priced;
    // The check against the root ends the walk at the last row of this tree.
    for (TNode *n = Nodes()->FirstSub(); n && Nodes()->IsOwnerOf(n); n = n->NextAbsolute())
        if (auto *node = dynamic_cast<TCustomMatrixNodePriced *>(n)) {
            // Old lists are dropped from every row before the early return, so switching prices
            // off leaves none behind.
            node->SetPrices(nullptr);
            priced.push_back(node);
        }
    if (!FShowPrices || priced.empty())
        return;
    TTlmTable *prices = PricesTable;
    // Held through a pointer because the prices table may be absent; when present, it stays locked
    // until all rows are priced.
    std::unique_ptr<TTableReadLock> lock;
    if (prices)
        lock = std::make_unique<TTableReadLock>(prices);
    const int cols = ColCount();
    for (TCustomMatrixNodePriced *node : priced) {
        auto list = std::make_unique<QStringList>();
        list->reserve(cols);
        const bool isType = dynamic_cast<TMatrixNodeRoomType *>(node) != nullptr;
        for (int col = 0; col < cols; ++col) {
            const TDateTime date = ColLeftDateTime(col);
            TVariant price;
            if (isType && types)
                price = types->PricePerDayForRoomTypeEx(FPriceNumber, node->Data(), date, date, date);
            else if (!isType && rooms)
                price = rooms->PricePerDayForRoomEx(FPriceNumber, node->Data(), date, date, date);
            // An entry is added for every column, priced or not, because PaintClientFront uses the
            // column number as the index.
            list->append(VarToText(price));
        }
        node->SetPrices(std::move(list));
    }
}

// A selection ends in a new order for the row's room, and a cleaning zone can't take one.
bool TOrderMatrixEx::CanSelectRow(int ARow) const
{
    if (dynamic_cast<const TMatrixNodeCleaningZone *>(VisibleNodes(ARow)))
        return false;
    return TFormOrderMatrix::CanSelectRow(ARow);
}

TDateTime TOrderMatrixEx::PosToSelectionDateTime(int X) const
{
    if (HourlyOrders()) {
        const bool hours = StepKind() == skHourPerCol;
        return PosToSnappedDateTime(X, hours, true);
    }
    // Without hourly orders any point of a day becomes its noon: 10 March 08:00 and 10 March 20:00
    // both give 10 March 12:00. A selection from the 10th to the 12th thus lasts exactly 2 days.
    return DateOf(PosToDateTime(X, true)) + 0.5;
}

// Turns a finished selection into a new order through the add form of the orders, then shows that
// order's bar selected.
void TOrderMatrixEx::SelectionDone()
{
    TFormOrderMatrix::SelectionDone();
    // Period and row are taken before Unselect, which ends the selection they come from.
    const TDateTimePeriod period = Selection();
    const TMatrixNode *row = VisibleNodes(FocusedRow());
    const auto &addEx = OrderFormExecuteAddExHook();
    TOrdersTable *orders = Orders();
    Unselect();
    // The selection is already removed here, so one without length, or a missing form, leaves
    // nothing marked.
    if (!addEx || !orders || !row || period.Finish <= period.Start)
        return;
    TAddFormParams params(orders);
    params.ModalMode = true;
    // The order is by the hour only if the module is on and a column covers less than a day.
    const bool hours = HourlyOrders() && Step() < 1;
    if (!addEx(params, 0, row->Data(), hours, period))
        return;
    // The new order has no bar until the layers are filled, so this must come before SelectOrder.
    FillLayers();
    SelectOrder(OrderLayerClassOf<TOrderLayer>(), orders->Cur());
}

// Opens the edit form of a table's record. False covers a missing table, an empty identifier and a
// table without a form, as well as a false result of the form itself.
bool TOrderMatrixEx::ExecuteEdit(TTlmTable *ATable, const TID &AID)
{
    if (!ATable || AID.isEmpty() || !ATable->EditFormExecute())
        return false;
    TEditFormParams params(ATable, AID);
    return ATable->EditFormExecute()(params);
}

void TOrderMatrixEx::ExecuteOrderLayer(TCustomOrderLayer *ALayer)
{
    TFormOrderMatrix::ExecuteOrderLayer(ALayer);
    // A strip of attached orders opens the attachments of the order it hangs on and goes no
    // further; an order's bar opens the order itself.
    if (auto *strip = dynamic_cast<TAttachedOrdersLayer *>(ALayer)) {
        ExecuteAttachments(strip->AttachedToOrder);
        return;
    }
    if (dynamic_cast<TOrderLayer *>(ALayer))
        ExecuteEdit(OrdersTable, ALayer->Order());
}

void TOrderMatrixEx::ExecuteAttachments(const TID &AOrder)
{
    const auto &attachments = ChessboardHooks().AttachmentsFormExecute;
    if (!attachments || AOrder.isEmpty())
        return;
    const TChessboardHooks::TAttachmentsResult result = attachments(AOrder);
    // The two results are independent: the form may have changed bars, ask for the resource orders
    // to be shown, or both.
    if (result.Changed)
        FillLayers();
    TTlmTable *executions = ResourceExecutionTable;
    if (result.ShowResourceOrders && OrderMatrixCanShowTable(executions))
        OrderMatrixShowTableHook()(executions, executions->Cur(), false);
}

void TOrderMatrixEx::LeftFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y)
{
    TFormOrderMatrix::LeftFixedMouseDown(AButton, AShift, X, Y);
    if (AButton != Qt::LeftButton || !AShift.Double)
        return;
    // Below the last row there may be no node; the casts then give null and nothing opens.
    // Cleaning zones have no branch, so a double click does nothing more for them.
    TMatrixNode *node = VisibleNodes(PosToRow(Y, true));
    if (dynamic_cast<TMatrixNodeRoom *>(node))
        ExecuteEdit(RoomsTable, node->Data());
    else if (dynamic_cast<TMatrixNodeRoomType *>(node))
        ExecuteEdit(RoomTypesTable, node->Data());
    else if (dynamic_cast<TMatrixNodeFilial *>(node))
        ExecuteEdit(BuildingsTable, node->Data());
}

// ------------------------------------------------------------------ painting

void TOrderMatrixEx::PaintClientBack(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    TFormOrderMatrix::PaintClientBack(ACanvas, APageRect);
    // With prices shown, PaintClientFront writes them into the cells, so the descriptions give
    // way.
    if (FShowPrices || ColCount() == 0)
        return;
    const QRect clip = ACanvas.ClipRect();
    int first = 0, last = -1;
    RowsInRange(clip.top(), clip.top() + clip.height(), first, last);
    const TFontStyles saved = ACanvas.Font().Style();
    const TColor savedColor = ACanvas.Font().Color();
    const QDate start = QDateFromDate(MinDateTime());
    // The repeated text is tied to 1 January of the first shown year, so it moves with the days
    // when the matrix scrolls and doesn't stand still in the window.
    const int anchor = DateTimeToPos(EncodeDate(start.year(), 1, 1), false) + 10;
    for (int row = first; row <= last; ++row) {
        const auto *type = dynamic_cast<const TMatrixNodeRoomType *>(VisibleNodes(row));
        if (!type || type->Description().isEmpty())
            continue;
        ACanvas.Font().SetStyle(saved | fsItalic);
        ACanvas.Font().SetColor(ColorToRGB(clGrayText));
        const QString text = type->Description() + QStringLiteral(" -").repeated(37) + QLatin1Char(' ');
        // At least 1, because the width is divided by below.
        const int w = std::max(ACanvas.TextWidth(text), 1);
        const int y = RowTop(row) + (CellHeight() - ACanvas.TextHeight()) / 2;
        int x = anchor;
        // Moves by whole text widths to just before the clip's left edge. With a width of 100 and
        // the edge at 250, 10 becomes 210 and 480 becomes 180. From 450 it lands on 150, a copy
        // that ends exactly at the edge, which the test in the loop skips.
        if (x + w <= clip.left())
            x += (clip.left() - x) / w * w;
        else if (x > clip.left())
            x -= ((x - clip.left()) / w + 1) * w;
        for (; x < RectRight(clip); x += w)
            if (x + w > clip.left())
                ACanvas.TextOut(text, x, y);
    }
    // The canvas is used on after this method, so its font goes back as it was.
    ACanvas.Font().SetStyle(saved);
    ACanvas.Font().SetColor(savedColor);
}

void TOrderMatrixEx::PaintClientFront(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    TFormOrderMatrix::PaintClientFront(ACanvas, APageRect);
    if (!FShowPrices || CellWidth() <= 0)
        return;
    const int savedSize = ACanvas.Font().Size();
    const TColor savedColor = ACanvas.Font().Color();
    ACanvas.Font().SetColor(FontColor());
    int size = 8;
    ACanvas.Font().SetSize(size);
    // Shrinks the font from 8 until four digits fit the cell. It stops at 3 at the latest, so very
    // narrow cells still get their text.
    while (ACanvas.TextWidth(QStringLiteral("1000")) >= CellWidth() && size >= 4)
        ACanvas.Font().SetSize(--size);
    const QRect clip = ACanvas.ClipRect();
    int first = 0, last = -1;
    RowsInRange(clip.top(), clip.top() + clip.height(), first, last);
    const int firstCol = std::max(PosToCol(clip.left(), false), 0);
    const int lastCol = std::min(PosToCol(RectRight(clip) - 1, false), ColCount() - 1);
    for (int row = first; row <= last; ++row) {
        const auto *node = dynamic_cast<const TCustomMatrixNodePriced *>(VisibleNodes(row));
        if (!node || !node->Prices())
            continue;
        const QStringList &prices = *node->Prices();
        // Bounded by the list as well as by the columns, in case the list was made for fewer
        // columns than are shown now.
        for (int col = firstCol; col <= lastCol && col < prices.size(); ++col)
            if (!prices[col].isEmpty())
                ACanvas.TextRect(prices[col], CellRect(col, row), ctoCenter | ctoVCenter, 0, 0);
    }
    ACanvas.Font().SetSize(savedSize);
    ACanvas.Font().SetColor(savedColor);
}

void TOrderMatrixEx::PaintTopFixedFront(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    TFormOrderMatrix::PaintTopFixedFront(ACanvas, APageRect);
    if (GlobalSettings().MatrixHeadTotals != 1 || CellWidth() <= 0)
        return;
    const int savedSize = ACanvas.Font().Size();
    const TColor savedColor = ACanvas.Font().Color();
    // Between the month band and the day names of the header.
    const int bandBottom = APageRect.top() + 7 + ACanvas.TextHeight();
    // Both edges are measured before the font is made smaller, since they depend on the height of
    // the header's own font.
    const int dayNames = APageRect.top() + TopFixedHeight() - 3 - 2 * ACanvas.TextHeight() - 2;
    ACanvas.Font().SetSize(7);
    // Where two digits and the sign don't fit the column, no percentages are drawn at all.
    if (ACanvas.TextWidth(QStringLiteral("99%")) < CellWidth()) {
        ACanvas.Font().SetColor(ColorToRGB(clGrayText));
        const QRect clip = ACanvas.ClipRect();
        const int firstCol = std::max(PosToCol(clip.left(), false), 0);
        const int lastCol = std::min(PosToCol(RectRight(clip) - 1, false),
                                     int(FOccupiedWatchingRows.size()) - 1);
        for (int col = firstCol; col <= lastCol; ++col) {
            const QString text = OccupancyText(col);
            if (text.isEmpty())
                continue;
            // Kept at least 1 pixel high, even when the header leaves no room between the band and
            // the day names.
            const QRect r = RectFromBounds(ColLeft(col), bandBottom, ColLeft(col) + CellWidth(),
                                           std::max(dayNames, bandBottom + 1));
            ACanvas.TextRect(text, r, ctoCenter | ctoVCenter, 0, -1);
        }
    }
    ACanvas.Font().SetSize(savedSize);
    ACanvas.Font().SetColor(savedColor);
}

// ------------------------------------------------------------- TMatrixFilter

TMatrixFilter::TMatrixFilter(QWidget *AContainer) : TFastFiltersBar(AContainer) {}

TMatrixFilter::~TMatrixFilter() = default;

// Creates the quick filters from the fields of the orders and rooms tables. An item whose table,
// field or module is missing stays null, which the filter tests accept as no condition.
void TMatrixFilter::AddItems()
{
    TRoomsTable *rooms = Rooms();
    TOrdersTable *orders = Orders();
    const TUpdateScope update(*this);
    // The choices come from the locations of the orders, while Passes compares the chosen
    // identifiers with those of the rooms.
    if (orders)
        Item = AddRef(QStringLiteral("Позиция"), orders->Locations(), false, false);
    if (rooms) {
        if (rooms->Marks())
            ItemMark = AddRef(rooms->Marks()->Caption(), rooms->Marks(), false, true);
        ItemType = AddRef(rooms->RoomType()->Name()->Caption(), rooms->RoomType()->ID(), false, false);
        if (MatrixModuleEnabled(OmxModuleBuildings) && rooms->Filial())
            Filial = AddRef(rooms->Filial()->Caption(), rooms->Filial(), false, false);
        // Offered as a number although the field holds text; Passes converts it with
        // MatrixFloorNumber before comparing.
        Floor = AddNumber(rooms->Floor()->Caption(), false);
        Places = AddNumber(rooms->Places()->Caption(), false);
        GenderMode = AddEnum(rooms->GenderMode()->Caption(), &rooms->GenderMode()->Enum(), false);
    }
}
