// The bars of the chessboard: one per order and room row, the strips of the
// resources attached to an order and the cleaning marks, made in one pass
// over each table; their look, hint and selection.
#include "unOrderMatrixEx.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "controls/images/baImageList.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unCleaningTables.h"
#include "model/persons/unClientsTable.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

#include <QDate>
#include <QPainter>
#include <QTime>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <unordered_map>

namespace {

constexpr int OmlModuleResources = 2;
constexpr int OmlModuleCleaning = 8;
constexpr int OmlModuleAgents = 8388607;
constexpr int OmlNoLimit = 1073741823;
// The bars a range move may keep aside whatever the bars shown.
constexpr size_t OmlSpareBarsAlways = 4096;

TColor OmlStateColor(int AState, int &AImage)
{
    AImage = -1;
    switch (AState) {
    case osReserved:
        return OrderColorYellow();
    case osLiving:
        return OrderColorGreen();
    case osRepair:
        AImage = 52;
        return OrderColorGray();
    case osDeparted:
        return OrderColorBrown();
    case osUnprocessed:
        return RGBToColor(255, 201, 25);
    case osTemporary:
        return RGBToColor(255, 201, 255);
    default:
        return clSilver;
    }
}

QString OmlDate(TDateTime AValue)
{
    return QDateFromDate(AValue).toString(QStringLiteral("dd.MM.yyyy"));
}

QString OmlTime(TDateTime AValue)
{
    return QTimeFromDateTime(AValue).toString(QStringLiteral("hh:mm"));
}

QString OmlMoney(TMoney AValue)
{
    return CurrToDisplayStr(AValue, false, true);
}

TOrderLayer *OmlBar(TOrderLayer *ABar)
{
    return ABar;
}

// (The range fill's list holds the bars only.)
TOrderLayer *OmlBar(TLayer *ALayer)
{
    return static_cast<TOrderLayer *>(ALayer);
}

// The versions of the tables the bars are made from. A table's first load
// (the orders' lines for the order dialog or a report) changes nothing the
// bars read: it does not count.
QList<int> OmlBarsVersions()
{
    QList<int> versions;
    for (TTlmTable *table : {OrdersTable, OrderLivingTable, ClientsTable, ServicesTable,
                             OrderServicesTable, CleaningTable, CleaningTypesTable,
                             ResourceExecutionTable})
        versions << (table ? table->RecordsVersion() : -1);
    return versions;
}

// The test of the fill: an order's bars show when its period reaches the range.
bool OmlInRange(const TDateTimePeriod &APeriod, const TDateTimePeriod &ARange)
{
    return !(APeriod.Start > ARange.Finish || APeriod.Finish < ARange.Start);
}

// The bars of AItems (from AKept on, those laid now) in the fill's order:
// by their orders rows, then their places in the locations.
void OmlMergeInFillOrder(std::vector<TLayer *> &AItems, size_t AKept)
{
    const auto fillOrder = [](TLayer *A, TLayer *B) {
        const TOrderLayer *a = OmlBar(A), *b = OmlBar(B);
        return a->FillRow != b->FillRow ? a->FillRow < b->FillRow : a->FillSlot < b->FillSlot;
    };
    const auto middle = AItems.begin() + std::ptrdiff_t(AKept);
    if (!std::is_sorted(AItems.begin(), middle, fillOrder))
        std::sort(AItems.begin(), middle, fillOrder);
    if (!std::is_sorted(middle, AItems.end(), fillOrder))
        std::sort(middle, AItems.end(), fillOrder);
    std::inplace_merge(AItems.begin(), middle, AItems.end(), fillOrder);
}

// A bar's colours as a fill gives them: its state's, or red over another
// (AOverlaps: ShowsOverlap).
void OmlColourBar(TOrderLayer *ABar, bool AOverlaps)
{
    int image = -1;
    TColor brush = OmlStateColor(ABar->State, image);
    if (AOverlaps)
        brush = OrderColorRed();
    ABar->SetBrushColor(brush);
    ABar->SetPenColor(TOrderMatrix::DarkenOrderColor(brush));
}

} // namespace

QString OrderBarGroupKey(const QString &AKey, const TID &AOrder)
{
    return AKey.isEmpty() ? QChar(1) + AOrder : AKey;
}

bool OrderBarNeedsLivingPrice(int AMode, bool AFullPriceReceived)
{
    return AMode == 2 && !AFullPriceReceived;
}

double OrderBarUnexecuted(int AMode, bool AFullPriceReceived, TMoney APrice, TMoney APriceLiving,
                          TMoney AReceived, bool ADepositMode)
{
    if (AFullPriceReceived || AMode == 3)
        return 0;
    const TMoney amount = AMode == 2 ? APriceLiving : APrice;
    if (AMode == 1 || amount == TMoney())
        return 1;
    if (!ADepositMode && AReceived > APrice)
        return 1;
    return std::max(1 - AReceived.ToDouble() / amount.ToDouble(), 0.0);
}

double OrderBarPartUnexecuted(double AUnexecuted, const TDateTimePeriod &APart,
                              const TDateTimePeriod &AJoint, bool ABindFrom, bool ABindTo)
{
    const TDateTime s = AJoint.Start, f = AJoint.Finish;
    if (f <= s)
        return AUnexecuted;
    const double u = 1 - AUnexecuted;
    const double a = ABindFrom ? (APart.Start - s) / (f - s) : 0;
    const double b = ABindTo ? (APart.Finish - s) / (f - s) : 1;
    double paid;
    if (u < a || b == a)
        paid = 0;
    else if (u > b)
        paid = 1;
    else
        paid = (u - a) / (b - a);
    return 1 - paid;
}

// ------------------------------------------------------------------ the fill

class TOrderMatrixEx::TLayersBuilder
{
public:
    explicit TLayersBuilder(TOrderMatrixEx *AMatrix) : M(AMatrix) {}
    void Run();
    // The bars, made for AOld, for the matrix's present range.
    void RunForRange(const TDateTimePeriod &AOld);
    // The bars of the orders rows ARows made again; false (nothing changed)
    // when they cannot be made alone.
    bool RunForRows(const QList<qint32> &ARows);

private:
    void ReadSettings();
    // The bars of the orders whose periods reach the range (and, with
    // ASkip, not that one). A full fill keeps the period of every order
    // row for the range fills after it (made while the orders are as then).
    void AddBars(TOrdersTable *AOrders, const TDateTimePeriod &ARange,
                 const TDateTimePeriod *ASkip);
    // The bars of the current orders row over the period.
    void AddRowBars(TOrdersTable *AOrders, qint32 ARow, const TDateTimePeriod &APeriod);
    void AddBar(TOrdersTable *AOrders, qint32 ARow, int ASlot, TMatrixNodeRoom *ANode,
                const TDateTimePeriod &APeriod);
    void CalcUnexecuted(TOrdersTable *AOrders, qint32 ARow, TOrderLayer *ABar);
    void MarkOccupied(TOrderLayer *ABar);
    // For each of the bars (every bar of the board, each row's in any
    // order), whether it shows the overlap colours (ShowsOverlap): a row
    // whose rows above and below hold no bars is swept by its bars' starts,
    // the others ask bar by bar.
    std::vector<char> Overlaps(const std::vector<TOrderLayer *> &ABars);
    // The caption limits of the bars (in any order: each row's bars are
    // sorted by their left edges).
    template <class TBars> void LimitTexts(const TBars &ABars);
    // The group key of an order by its identifier (empty: no such order).
    QString KeyOfOrder(TOrdersTable *AOrders, const TID &AOrder);
    // The badges and the strips as the tables give them, read once per fill
    // of the bars (a range move takes them from there).
    const TBarsExtras &Extras(TOrdersTable *AOrders);
    // The badges of the bars made (not those taken again as made).
    template <class TBars> void AddBadges(TOrdersTable *AOrders, const TBars &ABars);
    // The strips over the bars given in the fill's order (those of orders
    // with resources among them are enough).
    template <class TBars> void AddStrips(TOrdersTable *AOrders, const TBars &ABars);
    void AddCleaningMarks();

    TOrderMatrixEx *M;
    // The bars this run laid (made, or taken again as made), in the fill's
    // order, and those of them it made.
    std::vector<TOrderLayer *> FBars;
    std::vector<TOrderLayer *> FMade;
    int FUnexecutedMode = 0;
    bool FHourly = false;
    bool FAgents = false;
    bool FRanged = false;
};

void TOrderMatrixEx::TLayersBuilder::CalcUnexecuted(TOrdersTable *AOrders, qint32 ARow,
                                                    TOrderLayer *ABar)
{
    const bool full = AOrders->FullPriceReceived()->Value();
    // The accommodation price is summed from the order's lines: only the
    // mode that shows its unpaid share reads it (the other modes need not
    // load the lines at all).
    const TMoney living = OrderBarNeedsLivingPrice(FUnexecutedMode, full)
                              ? TMoney(AOrders->PriceLiving()->Value())
                              : TMoney();
    double unexecuted = OrderBarUnexecuted(FUnexecutedMode, full, ABar->Price, living,
                                           ABar->PriceReceived, TCustomOrders2Table::DepositMode());
    if (unexecuted > 0 && (ABar->BindFrom || ABar->BindTo)) {
        TDateTimePeriod joint;
        AOrders->GetCurrentAndBindedOrdersEx(&joint, nullptr);
        AOrders->SetCurrentRecordIndex(ARow);
        unexecuted =
            OrderBarPartUnexecuted(unexecuted, ABar->Period(), joint, ABar->BindFrom, ABar->BindTo);
    }
    ABar->SetUnexecuted(unexecuted);
}

void TOrderMatrixEx::TLayersBuilder::MarkOccupied(TOrderLayer *ABar)
{
    auto *node = static_cast<TMatrixNodeRoom *>(ABar->Node());
    const int cols = M->ColCount();
    if (cols <= 0 || M->Step() <= 0)
        return;
    const auto colOf = [&](TDateTime AMoment) {
        return int(std::floor((AMoment - M->MinDateTime()) / M->Step() + 1e-9));
    };
    const int first = colOf(ABar->Period().Start);
    const int end = std::min(colOf(ABar->Period().Finish), cols);
    if (first >= cols || end < 0)
        return;
    QBitArray &bits = node->Occupied();
    if (bits.size() != cols)
        bits.resize(cols);
    // The rows occupied per column count each row's columns as they become
    // occupied (every bar's row is a room row of the matrix).
    std::vector<int> &rows = M->FOccupiedRows;
    const int counted = std::min(int(rows.size()), cols);
    for (int col = std::max(first, 0); col < std::max(end, first + 1) && col < cols; ++col) {
        if (bits.testBit(col))
            continue;
        bits.setBit(col);
        if (col < counted)
            ++rows[size_t(col)];
    }
}

void TOrderMatrixEx::TLayersBuilder::AddBar(TOrdersTable *AOrders, qint32 ARow, int ASlot,
                                            TMatrixNodeRoom *ANode, const TDateTimePeriod &APeriod)
{
    auto *bar = static_cast<TOrderLayer *>(
        M->AddOrderLayer(AOrders->Cur(), ANode, APeriod, OrderLayerClassOf<TOrderLayer>()));
    bar->FillRow = ARow;
    bar->FillSlot = ASlot;
    bar->State = AOrders->State()->Value();
    int image = -1;
    const TColor brush = OmlStateColor(bar->State, image);
    bar->SetBrushColor(brush);
    bar->SetImageIndex(image);
    if (FHourly) {
        bar->HasTimeFrom = AOrders->TimeFrom()->HasValue();
        bar->HasTimeTo = AOrders->TimeTo()->HasValue();
    }
    bar->SetPenColor(DarkenOrderColor(brush));
    bar->OrderKey = AOrders->Key()->Value();
    bar->IsHiddenOrder = !CurrentCheckReadAccess(AOrders, false);
    if (!bar->IsHiddenOrder) {
        // By row: the clients' table stays where it is and only the
        // order's clients' names are read (the kept value when current).
        TTlmStringField *names = AOrders->ClientNames();
        if (!names->LookedUpTextAt(ARow, bar->ClientNames))
            bar->ClientNames = names->Value();
        bar->Price = AOrders->Price()->Value();
        bar->PriceReceived = AOrders->PriceReceived()->Value();
        bar->SetHintTexts(FAgents ? AOrders->PromoName()->Value() : QString(),
                          AOrders->Notes() ? AOrders->Notes()->Value() : QString());
    }
    QString text = M->ShowOrderKeys() ? bar->OrderKey : QString();
    if (!bar->IsHiddenOrder && M->ShowOrderClients()) {
        // None, 0 and 1 show no places: the text is made for more only.
        TTlmIntegerField *count = AOrders->Places();
        const int many = typeid(*count) == typeid(TTlmIntegerField) ? count->Value() : -1;
        const QString places = many == 0 || many == 1 ? QString() : count->AsDisplayText();
        if (!places.isEmpty() && places != QLatin1String("0") && places != QLatin1String("1"))
            text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + places + QLatin1Char(':');
        // Names alone (the usual caption) share the bar's copy of them.
        if (text.isEmpty())
            text = bar->ClientNames;
        else if (!bar->ClientNames.isEmpty())
            text += QLatin1Char(' ') + bar->ClientNames;
    }
    bar->SetText(text);
    bar->BindFrom = !AOrders->BindFromOrderID()->IsNull();
    bar->BindTo = !AOrders->BindToOrderID()->IsNull();
    if (!bar->IsHiddenOrder) {
        CalcUnexecuted(AOrders, ARow, bar);
        bar->AutoProlong = AOrders->AutoProlong()->Active() && AOrders->AutoProlong()->Value() &&
                           (bar->State == osLiving || bar->State == osRepair) && !bar->BindTo;
    }
    if (bar->BindFrom || bar->BindTo)
        bar->UpdateBoundsRect();
    if (AOrders->Marks() && !AOrders->Marks()->IsNull())
        if (auto *marks = dynamic_cast<TMarksTable *>(AOrders->MarksTable())) {
            TMarksStyle style;
            marks->GetMarksStyle(AOrders->Marks()->Value(), style);
            if (style.SetColor)
                bar->SetMarkColor(style.ColorValue);
        }
    // (A range fill marks every bar once all are laid.)
    if (!FRanged)
        MarkOccupied(bar);
    FBars.push_back(bar);
    FMade.push_back(bar);
}

std::vector<char> TOrderMatrixEx::TLayersBuilder::Overlaps(const std::vector<TOrderLayer *> &ABars)
{
    std::vector<char> result(ABars.size(), 0);
    // The bars given are every bar of the board (else each asks alone).
    TLayers *layers = M->Layers();
    size_t bars = 0;
    for (int i = 0; i < layers->Count(); ++i)
        if (typeid(*layers->Items(i)) == typeid(TOrderLayer))
            ++bars;
    if (bars != ABars.size()) {
        for (size_t i = 0; i < ABars.size(); ++i)
            result[i] = M->ShowsOverlap(ABars[i]);
        return result;
    }
    // The bars by row, by their places in ABars.
    std::unordered_map<TMatrixNode *, std::vector<size_t>> rows;
    rows.reserve(size_t(M->FRoomNodes.size()));
    for (size_t i = 0; i < ABars.size(); ++i)
        rows[ABars[i]->Node()].push_back(i);
    const auto hasBars = [&](TNode *ANode) {
        return rows.find(static_cast<TMatrixNode *>(ANode)) != rows.end();
    };
    for (auto &[node, row] : rows) {
        // A row no row above or below it in the tree holds bars of meets
        // only its own bars: they are swept by their starts, each bar
        // meeting those that start before it ends and end after it starts.
        bool alone = true;
        for (TNode *n = node->Owner(); n && alone; n = n->Owner())
            alone = !hasBars(n);
        for (TNode *n = node->FirstSub(); n && alone && node->IsOwnerOf(n); n = n->NextAbsolute())
            alone = !hasBars(n);
        if (!alone) {
            for (const size_t i : row)
                result[i] = M->ShowsOverlap(ABars[i]);
            continue;
        }
        if (node->NoCheckIntersection() || row.size() < 2)
            continue;
        std::sort(row.begin(), row.end(), [&](size_t A, size_t B) {
            return ABars[A]->Period().Start < ABars[B]->Period().Start;
        });
        for (size_t i = 0; i < row.size(); ++i) {
            const TDateTimePeriod p = ABars[row[i]]->Period();
            for (size_t j = i + 1; j < row.size() && ABars[row[j]]->Period().Start < p.Finish; ++j)
                if (ABars[row[j]]->Period().Finish > p.Start)
                    result[row[i]] = result[row[j]] = 1;
        }
    }
    return result;
}

template <class TBars> void TOrderMatrixEx::TLayersBuilder::LimitTexts(const TBars &ABars)
{
    // Per row, the bars by their left edge; a caption may run on up to the
    // next bar that starts at or after its bar's right edge.
    std::unordered_map<TMatrixNode *, std::vector<TOrderLayer *>> rows;
    rows.reserve(size_t(M->FRoomNodes.size()));
    for (const auto &entry : ABars) {
        TOrderLayer *bar = OmlBar(entry);
        rows[bar->Node()].push_back(bar);
    }
    for (auto &row : rows) {
        std::vector<TOrderLayer *> &bars = row.second;
        std::sort(bars.begin(), bars.end(), [](const TOrderLayer *A, const TOrderLayer *B) {
            return A->BoundsRect().left() < B->BoundsRect().left();
        });
        for (TOrderLayer *bar : bars) {
            const int right = RectRight(bar->BoundsRect());
            auto next = std::lower_bound(bars.begin(), bars.end(), right,
                                         [](const TOrderLayer *A, int AValue) {
                                             return A->BoundsRect().left() < AValue;
                                         });
            while (next != bars.end() && *next == bar)
                ++next;
            bar->SetTextRightLimit(next == bars.end() ? OmlNoLimit
                                                      : (*next)->BoundsRect().left() - 1);
        }
    }
}

QString TOrderMatrixEx::TLayersBuilder::KeyOfOrder(TOrdersTable *AOrders, const TID &AOrder)
{
    qint32 row = -1;
    if (AOrder.isEmpty() || !AOrders->RowOfID(AOrder, row) || row < 0)
        return {};
    AOrders->SetCurrentRecordIndex(row);
    return OrderBarGroupKey(AOrders->Key()->Value(), AOrder);
}

const TOrderMatrixEx::TBarsExtras &TOrderMatrixEx::TLayersBuilder::Extras(TOrdersTable *AOrders)
{
    if (M->FBarsExtras)
        return *M->FBarsExtras;
    auto extras = std::make_unique<TBarsExtras>();
    QHash<TID, QString> keys; // (an order's lines and resources share a key)
    const auto keyOf = [&](const TID &AOrder) {
        const auto found = keys.constFind(AOrder);
        return found != keys.cend() ? *found : *keys.insert(AOrder, KeyOfOrder(AOrders, AOrder));
    };
    TTableReadLock ordersLock(AOrders);
    auto *services = static_cast<TServicesTable *>(ServicesTable);
    auto *lines = static_cast<TOrderServicesTable *>(OrderServicesTable);
    if (services && services->Active() && lines && lines->Active()) {
        QHash<TID, int> badges;
        {
            TTableReadLock lock(services);
            for (qint32 row = 0; row < services->RecordCount(); ++row) {
                services->SetCurrentRecordIndex(row);
                if (!services->ShowInMatrix()->Value() || services->Sign()->IsNull() ||
                    !CurrentCheckReadAccess(services, false))
                    continue;
                badges.insert(services->Cur(),
                              TServicesTable::GetImageIndexEx(QByteArray(), false,
                                                              services->SignColor()->ValueColor(),
                                                              services->Sign()->Value(), false));
            }
        }
        if (!badges.isEmpty()) {
            TTableReadLock lock(lines);
            for (qint32 row = 0; row < lines->RecordCount(); ++row) {
                lines->SetCurrentRecordIndex(row);
                const auto badge = badges.constFind(lines->Service()->Value());
                if (badge == badges.cend())
                    continue;
                const QString key = keyOf(lines->Order()->Value());
                if (!key.isEmpty())
                    extras->Badges[key].append(*badge);
            }
        }
    }
    auto *executions = static_cast<TResourceExecutionsTable *>(ResourceExecutionTable);
    if (executions && executions->Active()) {
        TTableReadLock lock(executions);
        for (qint32 row = 0; row < executions->RecordCount(); ++row) {
            executions->SetCurrentRecordIndex(row);
            const QString key = keyOf(executions->OrderID()->Value());
            if (key.isEmpty())
                continue;
            extras->Strips.push_back({key, executions->CurrentPeriod()});
            extras->StripKeys.insert(key);
        }
    }
    M->FBarsExtras = std::move(extras);
    return *M->FBarsExtras;
}

template <class TBars>
void TOrderMatrixEx::TLayersBuilder::AddBadges(TOrdersTable *AOrders, const TBars &ABars)
{
    const TBarsExtras &extras = Extras(AOrders);
    if (extras.Badges.isEmpty())
        return;
    // A bar's badges are those of its order's lines (of all parts of a
    // split order), in the lines' order.
    for (const auto &entry : ABars) {
        TOrderLayer *bar = OmlBar(entry);
        if (bar->IsHiddenOrder || bar->BindFrom ||
            !(bar->State == osReserved || bar->State == osLiving || bar->State == osUnprocessed ||
              bar->State == osTemporary))
            continue;
        const auto found = extras.Badges.constFind(bar->GroupKey());
        if (found != extras.Badges.cend())
            bar->Signs.append(*found);
    }
}

template <class TBars>
void TOrderMatrixEx::TLayersBuilder::AddStrips(TOrdersTable *AOrders, const TBars &ABars)
{
    const TBarsExtras &extras = Extras(AOrders);
    if (extras.Strips.empty())
        return;
    // The bars of each order with resources, in the fill's order; the
    // strips in the order of the resources, each over every bar of its order.
    QHash<QString, std::vector<TOrderLayer *>> bars;
    for (const auto &entry : ABars) {
        TOrderLayer *bar = OmlBar(entry);
        const QString key = bar->GroupKey();
        if (extras.StripKeys.contains(key))
            bars[key].push_back(bar);
    }
    if (bars.isEmpty())
        return;
    for (const auto &[key, period] : extras.Strips) {
        const auto found = bars.constFind(key);
        if (found == bars.cend())
            continue;
        for (TOrderLayer *bar : *found) {
            TDateTimePeriod p = period;
            if (bar->BindFrom)
                p.Start = std::max(p.Start, bar->Period().Start);
            if (bar->BindTo)
                p.Finish = std::min(p.Finish, bar->Period().Finish);
            auto *strip = static_cast<TAttachedOrdersLayer *>(M->AddOrderLayer(
                bar->Order(), bar->Node(), p, OrderLayerClassOf<TAttachedOrdersLayer>()));
            strip->AttachedToOrder = bar->Order();
            strip->AttachedToOrderKey = bar->OrderKey;
            strip->SetBrushColor(bar->BrushColor());
            strip->SetPenColor(bar->PenColor());
            strip->SetAlpha(bar->Alpha());
            strip->UpdateBoundsRect();
            bar->HasAttachedOrders = true;
            bar->UpdateBoundsRect();
        }
    }
}

void TOrderMatrixEx::TLayersBuilder::AddCleaningMarks()
{
    auto *cleaning = static_cast<TCleaningTable *>(CleaningTable);
    if (!cleaning || !cleaning->Active())
        return;
    const TDateTime today = LocalDateToday();
    QHash<TID, int> kinds;
    if (auto *types = static_cast<TCleaningTypesTable *>(CleaningTypesTable); types && types->Active()) {
        TTableReadLock lock(types);
        for (qint32 row = 0; row < types->RecordCount(); ++row) {
            types->SetCurrentRecordIndex(row);
            kinds.insert(types->Cur(), types->Image()->Value());
        }
    }
    const bool all = M->ShowCleaning();
    const TDateTime step = M->Step();
    TTableReadLock lock(cleaning);
    const qint32 count = cleaning->RecordCount();
    // Outside cleaning mode done cleanings are skipped: the walk starts at the
    // first open one. In cleaning mode every cleaning shows.
    qint32 start = 0;
    if (!all) {
        while (start < count) {
            cleaning->SetCurrentRecordIndex(start);
            if (!cleaning->Ready()->Value())
                break;
            ++start;
        }
    }
    for (qint32 row = start; row < count; ++row) {
        cleaning->SetCurrentRecordIndex(row);
        const TDateTime date = cleaning->Date()->Value();
        if (!all && (date < today || cleaning->Ready()->Value()))
            continue;
        TMatrixNode *node = M->RoomNode(cleaning->Location()->Value());
        if (!node && !cleaning->CleaningZone()->IsNull())
            node = M->FindNode(MatrixNodeClassOf<TMatrixNodeCleaningZone>(),
                               cleaning->CleaningZone()->Value(), QString());
        if (!node)
            continue;
        const int kind = kinds.value(cleaning->CleaningType()->Value(), 0);
        auto *mark = new TCleaningLayer;
        mark->SetLayers(M->Layers());
        mark->SetPosition(node, date + 0.5 + (kind - 2) * (step * 0.9 / 5));
        if (all || date == today) {
            mark->SetImageIndex(TCleaningTypesTable::ImageToImageIndex(kind));
        } else {
            mark->SetImages(M->CleaningImages());
            mark->SetImageIndex(0);
        }
        mark->UpdateBoundsRect();
    }
}

void TOrderMatrixEx::TLayersBuilder::ReadSettings()
{
    FUnexecutedMode = GlobalSettings().OrderLayerUnexecutedFull;
    FHourly = HourlyOrders();
    FAgents = MatrixModuleEnabled(OmlModuleAgents);
}

void TOrderMatrixEx::TLayersBuilder::AddBars(TOrdersTable *AOrders, const TDateTimePeriod &ARange,
                                             const TDateTimePeriod *ASkip)
{
    TTableReadLock lock(AOrders);
    const qint32 count = AOrders->RecordCount();
    std::shared_ptr<std::vector<TDateTimePeriod>> &kept = M->FOrderPeriods;
    // A fill reads every order's period by row (those another chessboard
    // read while the data stays), a range move takes those its fill read
    // (the data is as then); record by record only when a value could not
    // be read from the files.
    bool byRow = ASkip && kept && kept->size() == size_t(count);
    if (!byRow) {
        kept = AOrders->SharedPeriodsByRow();
        byRow = kept != nullptr;
        if (!byRow) {
            kept = std::make_shared<std::vector<TDateTimePeriod>>();
            kept->reserve(size_t(count));
        }
    }
    std::vector<TDateTimePeriod> &periods = *kept;
    for (qint32 row = 0; row < count; ++row) {
        TDateTimePeriod p;
        if (byRow) {
            p = periods[size_t(row)];
        } else {
            AOrders->SetCurrentRecordIndex(row);
            p = AOrders->CurrentPeriod();
            periods.push_back(p);
        }
        if (!OmlInRange(p, ARange) || (ASkip && OmlInRange(p, *ASkip)))
            continue;
        // The row's bars as an earlier range made them (the data is as
        // then): taken again, nothing read.
        if (const auto spare = M->FSpareBars.find(row); spare != M->FSpareBars.end()) {
            for (TOrderLayer *bar : spare->second) {
                bar->SetLayers(M->Layers());
                bar->UpdateBoundsRect();
                FBars.push_back(bar);
            }
            M->FSpareBarCount -= spare->second.size();
            M->FSpareBars.erase(spare);
            continue;
        }
        if (byRow)
            AOrders->SetCurrentRecordIndex(row);
        AddRowBars(AOrders, row, p);
    }
}

void TOrderMatrixEx::TLayersBuilder::AddRowBars(TOrdersTable *AOrders, qint32 ARow,
                                                const TDateTimePeriod &APeriod)
{
    const QString text = AOrders->Locations()->ValueStr();
    if (text.isEmpty() || AOrders->State()->Value() == osCancelled)
        return;
    int slot = 0;
    const auto addBar = [&](const TID &ARoom) {
        if (TMatrixNodeRoom *node = M->RoomNode(ARoom)) {
            AddBar(AOrders, ARow, slot, node, APeriod);
            AOrders->SetCurrentRecordIndex(ARow);
        }
        ++slot;
    };
    // One room (the usual case) is the text itself: no list made.
    if (!text.contains(u','))
        addBar(text);
    else
        for (const TID &room : CommaTextToIDs(text))
            addBar(room);
}

void TOrderMatrixEx::TLayersBuilder::Run()
{
    TOrdersTable *orders = Orders();
    if (!orders || !orders->Active())
        return;
    ReadSettings();
    AddBars(orders, M->Period(), nullptr);
    // Overlapping bars in red, once every bar is in (the others keep their
    // states' colours).
    const std::vector<char> overlaps = Overlaps(FBars);
    const TColor red = OrderColorRed();
    for (size_t i = 0; i < FBars.size(); ++i)
        if (overlaps[i]) {
            FBars[i]->SetBrushColor(red);
            FBars[i]->SetPenColor(TOrderMatrix::DarkenOrderColor(red));
        }
    // The limits of the captions depend on the bars' edges only, not on
    // the order they are looked at in.
    if (GlobalSettings().NoLimitClientNames)
        LimitTexts(FBars);
    AddBadges(orders, FBars);
    if (M->CellHeight() > 9 && MatrixModuleEnabled(OmlModuleResources))
        AddStrips(orders, FBars);
    if (MatrixModuleEnabled(OmlModuleCleaning))
        AddCleaningMarks();
}

void TOrderMatrixEx::TLayersBuilder::RunForRange(const TDateTimePeriod &AOld)
{
    TOrdersTable *orders = Orders();
    TLayers *layers = M->Layers();
    const TDateTimePeriod range = M->Period();
    ReadSettings();
    FRanged = true;
    // The bars of days no longer shown are put aside as they are (a later
    // move may bring their days back); the strips go (made again below
    // over every bar, in the order a fill makes them).
    // (The chessboard's layers are of its own classes exactly.)
    for (TLayer *layer : layers->TakeWhere([&](const TLayer *ALayer) {
             const std::type_info &type = typeid(*ALayer);
             if (type == typeid(TAttachedOrdersLayer))
                 return true;
             return type == typeid(TOrderLayer) &&
                    !OmlInRange(static_cast<const TOrderLayer *>(ALayer)->Period(), range);
         })) {
        if (typeid(*layer) == typeid(TOrderLayer)) {
            auto *bar = static_cast<TOrderLayer *>(layer);
            M->FSpareBars[bar->FillRow].push_back(bar);
            ++M->FSpareBarCount;
        } else {
            delete layer;
        }
    }
    // Never many more put aside than shown: a zoom in from the widest
    // scale frees what the month overview made.
    if (M->FSpareBarCount > std::max<size_t>(size_t(layers->Count()), OmlSpareBarsAlways))
        M->FreeSpareBars();
    // What stays, on the new axis; then the bars of the days the range adds.
    // The bars gather in the list the layers will take over, in the fill's
    // order (the bars are of their exact class, as the fill makes them).
    M->UpdateRowBindedLayers(false);
    std::vector<TLayer *> order;
    std::vector<TLayer *> others;
    order.reserve(size_t(layers->Count()));
    for (int i = 0; i < layers->Count(); ++i) {
        TLayer *layer = layers->Items(i);
        (typeid(*layer) == typeid(TOrderLayer) ? order : others).push_back(layer);
    }
    const size_t kept = order.size();
    // A range within the old one (a zoom in) adds no days.
    if (range.Start < AOld.Start || range.Finish > AOld.Finish)
        AddBars(orders, range, &AOld);
    order.insert(order.end(), FBars.begin(), FBars.end());

    // The overlap colours of the bars the change may touch: the new ones,
    // and those reaching beyond either range's days (only they can overlap
    // a bar that came or went, as those lie outside one of the ranges).
    const TDateTime within = std::max(AOld.Start, range.Start);
    const TDateTime until = std::min(AOld.Finish, range.Finish);
    // (Bar by bar: a sweep of every row costs a step that keeps most bars
    // more than it saves.)
    for (size_t i = 0; i < order.size(); ++i) {
        TOrderLayer *bar = OmlBar(order[i]);
        if (i < kept && bar->Period().Start >= within && bar->Period().Finish <= until)
            continue;
        OmlColourBar(bar, M->ShowsOverlap(bar));
    }

    // The badges of the bars made; the bars in the fill's order.
    AddBadges(orders, FMade);
    // (Both the kept bars and the new ones are in the fill's order already.)
    OmlMergeInFillOrder(order, kept);
    for (TLayer *bar : order)
        MarkOccupied(OmlBar(bar));
    if (GlobalSettings().NoLimitClientNames)
        LimitTexts(order);
    if (M->CellHeight() > 9 && MatrixModuleEnabled(OmlModuleResources)) {
        const int before = layers->Count();
        AddStrips(orders, order);
        for (int i = before; i < layers->Count(); ++i)
            order.push_back(layers->Items(i));
    }
    // Bars, strips, then the cleaning marks, as a fill lays them.
    order.insert(order.end(), others.begin(), others.end());
    layers->SetOrder(std::move(order));
}

bool TOrderMatrixEx::TLayersBuilder::RunForRows(const QList<qint32> &ARows)
{
    TOrdersTable *orders = Orders();
    TLayers *layers = M->Layers();
    const qint32 count = orders->RecordCount();
    std::shared_ptr<std::vector<TDateTimePeriod>> &own = M->FOrderPeriods;
    if (!own)
        own = std::make_shared<std::vector<TDateTimePeriod>>();
    if (own->size() > size_t(count))
        return false; // a row removed
    const size_t known = own->size();
    // The rows changed, and those added since the fill.
    std::vector<qint32> rows;
    for (qint32 row : ARows)
        if (row >= 0 && row < count)
            rows.push_back(row);
    for (qint32 row = qint32(known); row < count; ++row)
        rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const auto touched = [&](qint32 ARow) {
        return std::binary_search(rows.begin(), rows.end(), ARow);
    };
    // The orders' bars now, and their keys before and after.
    std::vector<TOrderLayer *> old;
    QSet<QString> keys;
    for (int i = 0; i < layers->Count(); ++i)
        if (typeid(*layers->Items(i)) == typeid(TOrderLayer)) {
            auto *bar = static_cast<TOrderLayer *>(layers->Items(i));
            if (touched(bar->FillRow)) {
                old.push_back(bar);
                keys.insert(bar->GroupKey());
            }
        }
    for (qint32 row : rows)
        if (const auto spare = M->FSpareBars.find(row); spare != M->FSpareBars.end())
            for (TOrderLayer *bar : spare->second)
                keys.insert(bar->GroupKey());
    QSet<QString> oldKeys = keys;
    {
        TTableReadLock lock(orders);
        for (qint32 row : rows) {
            orders->SetCurrentRecordIndex(row);
            // The parts of a split order light up and are paid together.
            if (!orders->BindFromOrderID()->IsNull() || !orders->BindToOrderID()->IsNull())
                return false;
            keys.insert(OrderBarGroupKey(orders->Key()->Value(), orders->Cur()));
        }
    }
    for (const TOrderLayer *bar : old)
        if (bar->BindFrom || bar->BindTo)
            return false;
    // A key another order shares ties its bars to these.
    for (int i = 0; i < layers->Count(); ++i)
        if (typeid(*layers->Items(i)) == typeid(TOrderLayer)) {
            const auto *bar = static_cast<const TOrderLayer *>(layers->Items(i));
            if (!touched(bar->FillRow) && keys.contains(bar->GroupKey()))
                return false;
        }
    for (const auto &row : M->FSpareBars)
        if (!touched(row.first))
            for (const TOrderLayer *bar : row.second)
                if (keys.contains(bar->GroupKey()))
                    return false;
    // A key that came or went leaves the badges and strips read by key behind.
    if (oldKeys != keys)
        M->FBarsExtras.reset();

    ReadSettings();
    FRanged = true;
    // The rows the bars leave and come to.
    std::vector<TMatrixNodeRoom *> nodes;
    const auto noteNode = [&](TMatrixNode *ANode) {
        auto *node = static_cast<TMatrixNodeRoom *>(ANode);
        if (std::find(nodes.begin(), nodes.end(), node) == nodes.end())
            nodes.push_back(node);
    };
    for (const TOrderLayer *bar : old)
        noteNode(bar->Node());
    // The old bars go, with every strip when any order has resources (the
    // strips are made again over every bar below, in the fill's order).
    const bool strips = M->CellHeight() > 9 && MatrixModuleEnabled(OmlModuleResources) &&
                        !Extras(orders).Strips.empty();
    for (TLayer *layer : layers->TakeWhere([&](const TLayer *ALayer) {
             const std::type_info &type = typeid(*ALayer);
             if (type == typeid(TAttachedOrdersLayer))
                 return strips;
             return type == typeid(TOrderLayer) &&
                    touched(static_cast<const TOrderLayer *>(ALayer)->FillRow);
         }))
        delete layer;
    for (qint32 row : rows)
        if (const auto spare = M->FSpareBars.find(row); spare != M->FSpareBars.end()) {
            for (TOrderLayer *bar : spare->second)
                delete bar;
            M->FSpareBarCount -= spare->second.size();
            M->FSpareBars.erase(spare);
        }
    // The new bars, and the periods the range moves read (changed in a copy
    // of this chessboard's own while another reads the list).
    if (own.use_count() > 1)
        own = std::make_shared<std::vector<TDateTimePeriod>>(*own);
    std::vector<TDateTimePeriod> &periods = *own;
    const TDateTimePeriod range = M->Period();
    {
        TTableReadLock lock(orders);
        for (qint32 row : rows) {
            orders->SetCurrentRecordIndex(row);
            const TDateTimePeriod p = orders->CurrentPeriod();
            if (size_t(row) < periods.size())
                periods[size_t(row)] = p;
            else
                periods.push_back(p);
            if (OmlInRange(p, range))
                AddRowBars(orders, row, p);
        }
    }
    // Every row's period as it is now: the list another chessboard's fill
    // takes.
    orders->KeepPeriodsByRow(own);
    for (const TOrderLayer *bar : FMade)
        noteNode(bar->Node());

    // The rows' occupancy, counted again.
    std::vector<int> &occupied = M->FOccupiedRows;
    std::vector<TLayer *> found;
    std::vector<TOrderLayer *> onRows;
    for (TMatrixNodeRoom *node : nodes) {
        QBitArray &bits = node->Occupied();
        for (int col = 0; col < bits.size() && col < int(occupied.size()); ++col)
            if (bits.testBit(col))
                --occupied[size_t(col)];
        bits.fill(false);
        found.clear();
        layers->LayersOfKey(node, found);
        for (TLayer *layer : found)
            if (typeid(*layer) == typeid(TOrderLayer)) {
                onRows.push_back(static_cast<TOrderLayer *>(layer));
                MarkOccupied(onRows.back());
            }
    }
    // The overlap colours of the bars on the rows, their owners and subs
    // (those a bar that came or went may overlap).
    std::vector<TMatrixNode *> related;
    for (TMatrixNodeRoom *node : nodes) {
        for (TNode *n = node; n; n = n->Owner())
            related.push_back(static_cast<TMatrixNode *>(n));
        for (TNode *n = node->FirstSub(); n && node->IsOwnerOf(n); n = n->NextAbsolute())
            related.push_back(static_cast<TMatrixNode *>(n));
    }
    std::sort(related.begin(), related.end());
    related.erase(std::unique(related.begin(), related.end()), related.end());
    for (TMatrixNode *node : related) {
        found.clear();
        layers->LayersOfKey(node, found);
        for (TLayer *layer : found)
            if (typeid(*layer) == typeid(TOrderLayer)) {
                auto *bar = static_cast<TOrderLayer *>(layer);
                OmlColourBar(bar, M->ShowsOverlap(bar));
            }
    }
    // The caption limits on the rows: a caption whose limit moved is
    // repainted up to the farther limit.
    if (GlobalSettings().NoLimitClientNames) {
        std::vector<int> limits;
        limits.reserve(onRows.size());
        for (const TOrderLayer *bar : onRows)
            limits.push_back(bar->TextRightLimit());
        LimitTexts(onRows);
        for (size_t i = 0; i < onRows.size(); ++i) {
            TOrderLayer *bar = onRows[i];
            if (bar->TextRightLimit() == limits[i])
                continue;
            const QRect r = bar->BoundsRect();
            const int right = std::min(std::max(bar->TextRightLimit(), limits[i]), OmlNoLimit - 1);
            bar->Invalidate(false, QRect(r.left(), r.top(), std::max(right - r.left() + 1, 1),
                                         r.height()));
        }
    }
    AddBadges(orders, FMade);
    // The layers in the fill's order: the bars, the strips, the marks.
    std::vector<TLayer *> order, stripsOrder, others;
    order.reserve(size_t(layers->Count()));
    for (int i = 0; i < layers->Count(); ++i) {
        TLayer *layer = layers->Items(i);
        const std::type_info &type = typeid(*layer);
        if (type == typeid(TOrderLayer)) {
            if (!touched(static_cast<TOrderLayer *>(layer)->FillRow))
                order.push_back(layer);
        } else if (type == typeid(TAttachedOrdersLayer)) {
            stripsOrder.push_back(layer);
        } else {
            others.push_back(layer);
        }
    }
    const size_t kept = order.size();
    order.insert(order.end(), FMade.begin(), FMade.end());
    OmlMergeInFillOrder(order, kept);
    if (strips) {
        const int before = layers->Count();
        AddStrips(orders, order);
        for (int i = before; i < layers->Count(); ++i)
            order.push_back(layers->Items(i));
    } else {
        order.insert(order.end(), stripsOrder.begin(), stripsOrder.end());
    }
    order.insert(order.end(), others.begin(), others.end());
    layers->SetOrder(std::move(order));
    return true;
}

void TOrderMatrixEx::FreeSpareBars()
{
    for (auto &row : FSpareBars)
        for (TOrderLayer *bar : row.second)
            delete bar;
    FSpareBars.clear();
    FSpareBarCount = 0;
}

void TOrderMatrixEx::DoFillLayers()
{
    TFormOrderMatrix::DoFillLayers();
    FreeSpareBars();
    FBarsExtras.reset();
    FBarsMade = true;
    FOrderPeriods.reset();
    FBarsPeriod = Period();
    FBarsStep = Step();
    FBarsCellHeight = CellHeight();
    FBarsVersions = OmlBarsVersions();
    std::fill(FOccupiedRows.begin(), FOccupiedRows.end(), 0);
    for (TMatrixNodeRoom *node : std::as_const(FRoomNodes))
        node->Occupied().fill(false, ColCount());
    TLayersBuilder(this).Run();
}

bool TOrderMatrixEx::DoRefillRecords(const QList<qint32> &ARows)
{
    TOrdersTable *orders = Orders();
    if (!FBarsMade || !orders || !orders->Active() || Step() != FBarsStep ||
        CellHeight() != FBarsCellHeight || Period().Start != FBarsPeriod.Start ||
        Period().Finish != FBarsPeriod.Finish || !RowsSameOn(FRowsPeriod, Period()))
        return false;
    // The orders alone changed since the bars were made, and their lines
    // (an order's OK writes them) where the bars do not read them.
    const QList<int> versions = OmlBarsVersions();
    if (versions.size() != FBarsVersions.size() || versions.size() < 2 ||
        versions.mid(2) != FBarsVersions.mid(2) ||
        (GlobalSettings().OrderLayerUnexecutedFull == 2 && versions[1] != FBarsVersions[1]))
        return false;
    LogInfo(QStringLiteral("Matrix.RefillRecords"));
    if (!TLayersBuilder(this).RunForRows(ARows))
        return false;
    FBarsVersions = versions;
    // The occupancy in the date header.
    if (TopFixedControl())
        TopFixedControl()->viewport()->update();
    return true;
}

bool TOrderMatrixEx::DoFillRange()
{
    TOrdersTable *orders = Orders();
    if (!FBarsMade || !orders || !orders->Active() || Step() != FBarsStep ||
        CellHeight() != FBarsCellHeight || FBarsVersions != OmlBarsVersions() ||
        !RowsSameOn(FRowsPeriod, Period()))
        return false;
    LogInfo(QStringLiteral("Matrix.FillRange"));
    // The rows stay; what they hold per column follows the new columns.
    const size_t cols = size_t(std::max(ColCount(), 0));
    FOccupiedWatchingRows.assign(cols, RoomRowCount());
    FOccupiedRows.assign(cols, 0);
    for (TMatrixNodeRoom *node : std::as_const(FRoomNodes))
        node->Occupied().fill(false, ColCount());
    if (FShowPrices)
        CalcRowPrices();
    FRowsPeriod = Period();
    const TDateTimePeriod old = FBarsPeriod;
    FBarsPeriod = Period();
    TLayersBuilder(this).RunForRange(old);
    return true;
}

// --------------------------------------------------------------- TOrderLayer

void TOrderLayer::SetHintTexts(const QString &APromouter, const QString &ANotes)
{
    if (APromouter.isEmpty() && ANotes.isEmpty())
        FHintTexts.reset();
    else
        FHintTexts.reset(new THintTexts{APromouter, ANotes});
}

TOrderMatrixEx *TOrderLayer::Matrix() const
{
    return Node() ? dynamic_cast<TOrderMatrixEx *>(Node()->Matrix()) : nullptr;
}

bool TOrderLayer::CalcNeedPaintSelected() const
{
    if (Selected())
        return true;
    const TLayer *selected = Layers() ? Layers()->Selected() : nullptr;
    if (!selected)
        return false;
    if (const auto *strip = dynamic_cast<const TAttachedOrdersLayer *>(selected))
        return strip->GroupKey() == GroupKey();
    if (BindFrom || BindTo)
        if (const auto *bar = dynamic_cast<const TOrderLayer *>(selected))
            return bar->GroupKey() == GroupKey();
    return false;
}

QString TOrderLayer::Hint() const
{
    const QString blanks(7, QLatin1Char(' '));
    QString hint = QStringLiteral("• Заказ ") + OrderKey + blanks + OmlDate(Period().Start);
    if (HasTimeFrom)
        hint += QLatin1Char(' ') + OmlTime(Period().Start);
    hint += QStringLiteral(" – ") + OmlDate(Period().Finish);
    if (HasTimeTo)
        hint += QLatin1Char(' ') + OmlTime(Period().Finish);
    if (IsHiddenOrder)
        return hint;
    const QString promouter = Promouter();
    if (!promouter.isEmpty())
        hint += blanks + promouter;
    if (!ClientNames.isEmpty())
        hint += QStringLiteral("\n• ") + ClientNames;
    if (Price != TMoney()) {
        hint += QStringLiteral("\n• ");
        if (PriceReceived == Price)
            hint += QStringLiteral("Оплачено полностью %1").arg(OmlMoney(PriceReceived));
        else
            hint += QStringLiteral("Оплачено %1 из %2, к оплате %3")
                        .arg(OmlMoney(PriceReceived), OmlMoney(Price),
                             OmlMoney(Price - PriceReceived));
    }
    const QString notes = Notes();
    if (!notes.isEmpty())
        hint += QStringLiteral("\n\n") + notes;
    return hint;
}

QRect TOrderLayer::CalcBoundsRect() const
{
    QRect r = TCustomOrderLayer::CalcBoundsRect();
    if (HasAttachedOrders && !IsHiddenOrder && !r.isEmpty())
        r.setHeight(std::max(r.height() - 4, 1));
    return r;
}

bool TOrderLayer::GetKeepTextInView() const
{
    return GlobalSettings().KeepClientNames;
}

int TOrderLayer::GetLeftIndent() const
{
    return BindFrom ? BoundsRect().height() / 4 : TCustomOrderLayer::GetLeftIndent();
}

int TOrderLayer::GetRightIndent() const
{
    return BindTo ? BoundsRect().height() / 4 : TCustomOrderLayer::GetRightIndent();
}

void TOrderLayer::PaintText(TCanvasOver32 &ACanvas)
{
    if (const TOrderMatrixEx *matrix = Matrix(); matrix && matrix->ShowPrices())
        return;
    TCustomOrderLayer::PaintText(ACanvas);
}

void TOrderLayer::PaintImage(TCanvasOver32 &ACanvas, const QRect &ARect, int &X)
{
    const TOrderMatrixEx *matrix = Matrix();
    TImageList *images = matrix ? matrix->Images() : nullptr;
    if (images && !Signs.isEmpty()) {
        --X;
        const int y = ARect.top() + (ARect.height() - images->Height()) / 2;
        for (int sign : Signs) {
            ACanvas.DrawImage(X, y, images, sign);
            X += images->Width() - 1;
        }
        ++X;
    }
    if (images && AutoProlong) {
        const int right = RectRight(BoundsRect());
        ACanvas.DrawImage(right - images->Width() / 2,
                          ARect.top() + (ARect.height() - images->Height()) / 2, images, 5);
    }
    TCustomOrderLayer::PaintImage(ACanvas, ARect, X);
}

void TOrderLayer::PaintBodyRect(TCanvasOver32 &ACanvas, const QRect &ARect, TColor APenColor,
                                TColor ABrushColor, quint8 AAlpha)
{
    if (!BindFrom && !BindTo) {
        TCustomOrderLayer::PaintBodyRect(ACanvas, ARect, APenColor, ABrushColor, AAlpha);
        return;
    }
    const int w = std::max((ARect.height() - 2) / 2, 0);
    const int left = ARect.left(), top = ARect.top();
    const int right = RectRight(ARect), bottom = RectBottom(ARect);
    const int bodyLeft = BindFrom ? std::min(left + w, right) : left;
    const int bodyRight = BindTo ? std::max(right - w, bodyLeft) : right;
    // The inside, then the top and bottom edges and the straight ends.
    ACanvas.Rectangle(RectFromBounds(BindFrom ? bodyLeft : left + 1, top + 1,
                                     BindTo ? bodyRight : right - 1, bottom - 1),
                      clNone, ABrushColor, AAlpha);
    ACanvas.Line(bodyLeft, top, bodyRight, top, APenColor);
    ACanvas.Line(bodyLeft, bottom - 1, bodyRight, bottom - 1, APenColor);
    if (!BindFrom)
        ACanvas.Line(left, top, left, bottom, APenColor);
    if (!BindTo)
        ACanvas.Line(right - 1, top, right - 1, bottom, APenColor);
    if (w <= 0)
        return;
    // The wedges: filled, with the two slanted edges in the pen colour.
    QPainter &dc = ACanvas.DC();
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing, true);
    const qreal t = top + 0.5, b = bottom - 1.5, mid = (top + bottom - 1) / 2.0;
    auto wedge = [&](qreal ABase, qreal ATip) {
        QPainterPath path;
        path.moveTo(ABase, t);
        path.lineTo(ATip, mid);
        path.lineTo(ABase, b + 1);
        path.closeSubpath();
        dc.fillPath(path, CanvasColor(ABrushColor, AAlpha));
        dc.setPen(QPen(CanvasColor(APenColor), 1.0));
        dc.drawLine(QPointF(ABase, t), QPointF(ATip, mid));
        dc.drawLine(QPointF(ATip, mid), QPointF(ABase, b + 0.5));
    };
    if (BindFrom)
        wedge(bodyLeft + 0.5, left + 0.5);
    if (BindTo)
        wedge(bodyRight - 0.5, right - 0.5);
    dc.restore();
}

// ------------------------------------------------------ TAttachedOrdersLayer

bool TAttachedOrdersLayer::CalcNeedPaintSelected() const
{
    if (Selected())
        return true;
    const TLayer *selected = Layers() ? Layers()->Selected() : nullptr;
    if (const auto *bar = dynamic_cast<const TOrderLayer *>(selected))
        return bar->GroupKey() == GroupKey();
    if (const auto *strip = dynamic_cast<const TAttachedOrdersLayer *>(selected))
        return strip->GroupKey() == GroupKey();
    return false;
}

QRect TAttachedOrdersLayer::CalcBoundsRect() const
{
    const QRect r = TCustomOrderLayer::CalcBoundsRect();
    if (r.isEmpty())
        return r;
    return RectFromBounds(r.left(), RectBottom(r) - 5, RectRight(r), RectBottom(r));
}

void TAttachedOrdersLayer::PaintBodyRect(TCanvasOver32 &ACanvas, const QRect &ARect,
                                         TColor APenColor, TColor ABrushColor, quint8 AAlpha)
{
    TCustomOrderLayer::PaintBodyRect(ACanvas, ARect, APenColor, ABrushColor, AAlpha);
    ACanvas.SetPixels(ARect.left(), ARect.top(), ABrushColor);
    ACanvas.SetPixels(RectRight(ARect) - 1, ARect.top(), ABrushColor);
}

// ------------------------------------------------------------ TCleaningLayer

void TCleaningLayer::DoPaint(TCanvasOver32 &ACanvas)
{
    const auto *matrix = Node() ? dynamic_cast<TOrderMatrixEx *>(Node()->Matrix()) : nullptr;
    if (matrix && matrix->ShowPrices())
        return;
    TImageLayer::DoPaint(ACanvas);
}
