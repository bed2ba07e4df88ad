#pragma once
// The matrix of the booking chessboard: rows of buildings, room categories,
// rooms (with the places inside them) and, in cleaning mode, cleaning zones,
// built from the rooms table through the page's quick filters and the room
// filter; bars of the orders with their guests, unpaid part, service badges,
// attached resource strips and cleaning marks (unOrderMatrixExLayers.cpp).
// It paints the category descriptions under the bars, the day prices of
// the rows in price mode and the occupancy percentages in the date header,
// and makes a new order from a selected period.
#include "matrix/chessboard/unMatrixFilterSpec.h"
#include "base/values/cuMoney.h"
#include "forms/grid/unFastFiltersBar.h"
#include "matrix/panel/unOrderMatrixSubForm.h"

#include <QBitArray>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TItemsTree;
class TMatrixFilter;
class TOrderMatrixEx;
class TPopItem;
class TTlmTable;

// The building group.
class TMatrixNodeFilial : public TMatrixNodeWithActualPeriod
{
public:
    using TMatrixNodeWithActualPeriod::TMatrixNodeWithActualPeriod;
    QString ClassName() const override { return QStringLiteral("TMatrixNodeFilial"); }
};

// A floor group: takes part in the order of rows; no rows of it are made.
class TMatrixNodeFloor : public TMatrixNode
{
public:
    using TMatrixNode::TMatrixNode;
    QString ClassName() const override { return QStringLiteral("TMatrixNodeFloor"); }
};

// A row with a price text per column (price mode).
class TCustomMatrixNodePriced : public TMatrixNodeWithActualPeriod
{
public:
    using TMatrixNodeWithActualPeriod::TMatrixNodeWithActualPeriod;
    QString ClassName() const override { return QStringLiteral("TCustomMatrixNodePriced"); }
    // Null while prices are not shown.
    const QStringList *Prices() const { return FPrices.get(); }
    void SetPrices(std::unique_ptr<QStringList> AValue) { FPrices = std::move(AValue); }

private:
    std::unique_ptr<QStringList> FPrices;
};

// The room category group.
class TMatrixNodeRoomType : public TCustomMatrixNodePriced
{
public:
    using TCustomMatrixNodePriced::TCustomMatrixNodePriced;
    QString ClassName() const override { return QStringLiteral("TMatrixNodeRoomType"); }
    const QString &Description() const { return FDescription; }
    void SetDescription(const QString &AValue) { FDescription = AValue; }

private:
    QString FDescription;
};

// A room or a place.
class TMatrixNodeRoom : public TCustomMatrixNodePriced
{
public:
    using TCustomMatrixNodePriced::TCustomMatrixNodePriced;
    QString ClassName() const override { return QStringLiteral("TMatrixNodeRoom"); }
    const TIDs &Marks() const { return FMarks; }
    void SetMarks(const TIDs &AValue) { FMarks = AValue; }
    int Places() const { return FPlaces; }
    void SetPlaces(int AValue) { FPlaces = AValue; }
    int GenderMode() const { return FGenderMode; }
    void SetGenderMode(int AValue) { FGenderMode = AValue; }
    // One bit per column: a bar covers it.
    QBitArray &Occupied() { return FOccupied; }
    const QBitArray &Occupied() const { return FOccupied; }

private:
    TIDs FMarks;
    int FPlaces = 0;
    int FGenderMode = 0;
    QBitArray FOccupied;
};

// A cleaning zone (cleaning mode only).
class TMatrixNodeCleaningZone : public TMatrixNodeWithActualPeriod
{
public:
    using TMatrixNodeWithActualPeriod::TMatrixNodeWithActualPeriod;
    QString ClassName() const override { return QStringLiteral("TMatrixNodeCleaningZone"); }
};

// What ties the bars and strips of one order (of all parts of a split order)
// together: the order's key, or for an order without a key its identifier.
QString OrderBarGroupKey(const QString &AKey, const TID &AOrder);

// A booking on one room row: the order's state colour, key, guests, unpaid
// part, service badges and the strips of the resources attached to it.
class TOrderLayer : public TCustomOrderLayer
{
public:
    // (The members lie so that a bar, made by the thousand at a zoom,
    // takes little room.)
    QString OrderKey;
    QString ClientNames;
    TMoney Price;
    TMoney PriceReceived;
    QList<int> Signs; // badge images of the 16-pixel list
    int State = 0;
    // Where the fill met the bar: the orders row and the room's place in
    // its locations (the bars lie in that order, bottom to top).
    int FillRow = 0;
    int FillSlot = 0;
    bool HasTimeFrom = false;
    bool HasTimeTo = false;
    bool IsHiddenOrder = false; // not readable: only key and period are shown
    bool BindFrom = false;      // a later part of a split order
    bool BindTo = false;        // an earlier part
    bool HasAttachedOrders = false;
    bool AutoProlong = false;

    // The order's agent and notes, shown in the hint (most orders have
    // neither: the bar then keeps no room for them).
    QString Promouter() const { return FHintTexts ? FHintTexts->Promouter : QString(); }
    QString Notes() const { return FHintTexts ? FHintTexts->Notes : QString(); }
    void SetHintTexts(const QString &APromouter, const QString &ANotes);

    TOrderMatrixEx *Matrix() const;
    QString GroupKey() const { return OrderBarGroupKey(OrderKey, Order()); }
    bool CalcNeedPaintSelected() const override;
    QString Hint() const override;
    QRect CalcBoundsRect() const override;
    bool GetKeepTextInView() const override;
    int GetLeftIndent() const override;
    int GetRightIndent() const override;
    void PaintText(TCanvasOver32 &ACanvas) override;
    void PaintImage(TCanvasOver32 &ACanvas, const QRect &ARect, int &X) override;
    void PaintBodyRect(TCanvasOver32 &ACanvas, const QRect &ARect, TColor APenColor,
                       TColor ABrushColor, quint8 AAlpha) override;

private:
    struct THintTexts {
        QString Promouter;
        QString Notes;
    };
    std::unique_ptr<THintTexts> FHintTexts;
};

// A resource order attached to a booking: a strip along the bar's bottom.
class TAttachedOrdersLayer : public TCustomOrderLayer
{
public:
    TID AttachedToOrder;
    QString AttachedToOrderKey;
    QString GroupKey() const { return OrderBarGroupKey(AttachedToOrderKey, AttachedToOrder); }

    bool CalcNeedPaintSelected() const override;
    QRect CalcBoundsRect() const override;
    void PaintBodyRect(TCanvasOver32 &ACanvas, const QRect &ARect, TColor APenColor,
                       TColor ABrushColor, quint8 AAlpha) override;
};

// A planned or done cleaning of a room or a zone; the mouse passes through.
class TCleaningLayer : public TImageLayer
{
public:
    TCleaningLayer() { SetMouseTransparent(true); }
    void DoPaint(TCanvasOver32 &ACanvas) override;
};

// The quick filters of the chessboard, in this order: rooms, room marks,
// room category, building (with buildings only), floor, places, gender mode.
class TMatrixFilter;

// What the chessboard asks of later parts of the program; each stays empty
// until that part installs it, and what needs it stays hidden or refuses.
struct TChessboardHooks {
    // Made once per build of the rows: the test whether a room holds an item
    // of every inventory category and every item asked.
    using TRoomInventoryTest = std::function<bool(const TID &ARoom)>;
    std::function<TRoomInventoryTest(const TIDs &AInventoryTypes, const TIDs &AInventory)>
        RoomHoldsInventory;
    // The resources and parking of an order: whether they changed, and
    // whether the user asked to see the resource orders.
    struct TAttachmentsResult {
        bool Changed = false;
        bool ShowResourceOrders = false;
    };
    std::function<TAttachmentsResult(const TID &AOrder)> AttachmentsFormExecute;
};
TChessboardHooks &ChessboardHooks();

class TOrderMatrixEx : public TFormOrderMatrix
{
public:
    TOrderMatrixEx();
    ~TOrderMatrixEx() override;

    // The room filter (the free-room finder edits it in place).
    TMatrixFilterSpec &Filter() { return FFilter; }
    // The items tree made for the active filters; nullptr without one.
    TItemsTree *FilterItemsTree() const { return FFilterItemsTree.get(); }
    void FreeFilterItemsTree();
    // With rooms asked free in a period: whether the orders as they are now
    // let the same rooms through as those the rows were made with (free or
    // not, and the guests' gender where the rows are filtered by it). The
    // rows stand while it holds (the tree is taken anew); false: the rows are
    // those of the orders before, and must be made again. True without such
    // a filter, at no cost.
    bool FreeRoomsHold();
    // The page's 3 × 3 dot of a planned cleaning.
    TImageList *CleaningImages() const { return FCleaningImages; }
    void SetCleaningImages(TImageList *AValue) { FCleaningImages = AValue; }

    bool ShowCleaning() const { return FShowCleaning; }
    void SetShowCleaning(bool AValue);
    bool ShowOrderClients() const { return FShowOrderClients; }
    void SetShowOrderClients(bool AValue);
    bool ShowOrderKeys() const { return FShowOrderKeys; }
    void SetShowOrderKeys(bool AValue);
    bool ShowPrices() const { return FShowPrices; }
    void SetShowPrices(bool AValue);
    int PriceNumber() const { return FPriceNumber; }
    void SetPriceNumber(int AValue);

    // Per column: the room rows shown, and those a bar occupies.
    const std::vector<int> &OccupiedWatchingRows() const { return FOccupiedWatchingRows; }
    const std::vector<int> &OccupiedRows() const { return FOccupiedRows; }
    // The occupancy of a column as the date header shows it ("N%"), empty for
    // a column without rooms.
    QString OccupancyText(int ACol) const;
    // The row of a room, nullptr when it has none.
    TMatrixNodeRoom *RoomNode(const TID &ARoom) const { return FRoomNodes.value(ARoom); }
    // The rows of rooms and the sum of their places.
    int RoomRowCount() const { return int(FRoomNodes.size()); }
    int RoomRowPlaces() const;

    // The page's quick-filter bar (nullptr: none).
    TMatrixFilter *QuickFilters() const;
    // The database allows hourly orders (module 0x8000).
    static bool HourlyOrders();

    // Recomputes the day prices of the priced rows (in price mode).
    void CalcRowPrices();

    void DoFillNodes(const QStringList &ACollapsed) override;
    void DoFillLayers() override;
    // A new range or scale: the rows stay when the new days show the same
    // rooms; the bars in both ranges stay and are laid out on the new axis,
    // the bars of the days the range adds are made, and the overlap colours
    // are checked again only for the bars the change may touch. Not with a
    // new step (hours and days), with data changed since the fill, or with
    // rooms that come or go with the days.
    bool DoFillRange() override;
    // Orders ARows changed (or were added at the end) and no other table the
    // bars read: their bars are made again, and on the rows they leave or
    // come to the overlap colours, caption limits and occupancy are taken
    // again. Not for a part of a split order, an order whose key another
    // order shares, removed orders, or with the range or scale changed.
    bool DoRefillRecords(const QList<qint32> &ARows) override;
    int CompareNodes(const TMatrixNode *AExisting, const TMatrixNode *ANew) const override;
    bool CanSelectRow(int ARow) const override;
    void SelectionDone() override;
    TDateTime PosToSelectionDateTime(int X) const override;
    void ExecuteOrderLayer(TCustomOrderLayer *ALayer) override;
    void LeftFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void PaintClientBack(TCanvasOver32 &ACanvas, const QRect &APageRect) override;
    void PaintClientFront(TCanvasOver32 &ACanvas, const QRect &APageRect) override;
    void PaintTopFixedFront(TCanvasOver32 &ACanvas, const QRect &APageRect) override;

    // The resources and parking of an order (a strip's double click, the
    // page's menu); refills the bars when they changed.
    void ExecuteAttachments(const TID &AOrder);
    // Opens a record of a table in its edit window, when it has one.
    static bool ExecuteEdit(TTlmTable *ATable, const TID &AID);

protected:
    void Create() override;

private:
    struct TRoomRecord;
    class TRowsBuilder;
    class TLayersBuilder;
    // The badges of the orders' lines and the resources of the orders, by
    // the orders' group keys, as a fill of the bars read them (the range
    // moves after it take them from there).
    struct TBarsExtras {
        QHash<QString, QList<int>> Badges; // in the lines' order
        std::vector<std::pair<QString, TDateTimePeriod>> Strips; // in the resources' order
        QSet<QString> StripKeys;
    };
    friend class TRowsBuilder;
    friend class TLayersBuilder;

    TMatrixFilterSpec FFilter;
    std::unique_ptr<TItemsTree> FFilterItemsTree;
    // The tree of the active filters, its orders read when a free period is
    // asked.
    std::unique_ptr<TItemsTree> MakeFilterItemsTree() const;
    TImageList *FCleaningImages = nullptr;
    bool FShowCleaning = false;
    bool FShowOrderClients = true;
    bool FShowOrderKeys = false;
    bool FShowPrices = false;
    int FPriceNumber = 0;
    std::vector<int> FOccupiedWatchingRows;
    std::vector<int> FOccupiedRows;
    QHash<TID, TMatrixNodeRoom *> FRoomNodes;
    // What the rows and the bars were made for: the range, the step, the
    // row height and the versions of the tables read.
    bool RowsSameOn(const TDateTimePeriod &AOld, const TDateTimePeriod &ANew) const;
    TDateTimePeriod FRowsPeriod;
    QList<int> FRowsVersions;
    bool FBarsMade = false;
    TDateTimePeriod FBarsPeriod;
    // The period of each orders row as the last fill of the bars read it
    // (the list may be the orders table's, shared with another chessboard:
    // a change is made in a copy of one's own then).
    std::shared_ptr<std::vector<TDateTimePeriod>> FOrderPeriods;
    TDateTime FBarsStep = 0;
    int FBarsCellHeight = 0;
    QList<int> FBarsVersions;
    std::unique_ptr<TBarsExtras> FBarsExtras;
    // The bars a range move put aside (their days no longer shown), by
    // their orders row, as the fill made them: a later move that brings
    // their days back takes them again. Freed by the next fill, and when
    // they outnumber the layers shown.
    std::unordered_map<qint32, std::vector<TOrderLayer *>> FSpareBars;
    size_t FSpareBarCount = 0;
    void FreeSpareBars();
};

class TMatrixFilter : public TFastFiltersBar
{
public:
    explicit TMatrixFilter(QWidget *AContainer);
    ~TMatrixFilter() override;
    // Adds the seven items over the orders and rooms tables (the building
    // only when the buildings module is on).
    void AddItems();

    TPopItem *Item = nullptr;
    TPopItem *ItemMark = nullptr;
    TPopItem *ItemType = nullptr;
    TPopItem *Filial = nullptr;
    TPopItem *Floor = nullptr;
    TPopItem *Places = nullptr;
    TPopItem *GenderMode = nullptr;
};

// The unpaid share (0 ... 1) of a bar by the mode of "OrderLayerUnexecutedFull"
// (0 the unpaid share of the price, 1 all, 2 the unpaid share of the
// accommodation price, 3 none): none when fully paid; all for a price of 0
// or, outside deposit mode, for an overpaid order.
double OrderBarUnexecuted(int AMode, bool AFullPriceReceived, TMoney APrice, TMoney APriceLiving,
                          TMoney AReceived, bool ADepositMode);
// Whether OrderBarUnexecuted reads APriceLiving in the mode (it is ignored
// otherwise, so a caller need not sum it).
bool OrderBarNeedsLivingPrice(int AMode, bool AFullPriceReceived);
// The unpaid share of one part of a split order whose parts together run
// over AJoint: the payments fill the parts from the first on.
double OrderBarPartUnexecuted(double AUnexecuted, const TDateTimePeriod &APart,
                              const TDateTimePeriod &AJoint, bool ABindFrom, bool ABindTo);

// A module of the database the rooms belong to (else the open database) is on.
bool MatrixModuleEnabled(int AModule);

// The whole number at the start of a floor text: the text itself when it is
// a number, else its first run of digits; false when it holds no digit.
bool MatrixFloorNumber(const QString &AText, int &AValue);
