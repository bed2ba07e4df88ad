// The resource matrix, the attachments of a booking and the counts of the
// services printout.
#include "ChessboardTestUtil.h"

#include "base/process/cuSystemUtils.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridColumns.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "matrix/printouts/unMatrixPrintouts.h"
#include "matrix/resources/unAttachmentsForm.h"
#include "matrix/resources/unResourceMatrix.h"
#include "orders/form/unOrderFormHooks.h"
#include "orders/tables/unOrderLinesTables.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Answers every message box with OK and records it.
class RmBoxes : public TSystemUIHandler
{
public:
    // Installs the object itself as the global UI handler, so message boxes raised while it lives
    // come here instead of to the screen. The destructor sets the handler to null rather than to
    // the one before, so two of these must not overlap in time.
    RmBoxes() { SetSystemUIHandler(this); }
    ~RmBoxes() override { SetSystemUIHandler(nullptr); }
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    // The answer is fixed: a confirmation gets IDOK and the code under test goes on along its
    // confirmed path. Nothing waits for a user.
    int MessageBox(const QString &AText, const QString &ACaption, int) override
    {
        // Caption and text are joined with a bar, so one string comparison checks both, as in
        // "Внимание|Действительно удалить запись?".
        Texts << ACaption + QLatin1Char('|') + AText;
        return IDOK;
    }
    QStringList Texts;
};

struct ResourceMatrixFixture : ::testing::Test {
    ChessboardDataBase db;
    // What the resource-use order dialog was asked, and the record it adds.
    struct {
        // Counts the dialog's calls. The fields below hold the arguments of the latest call only,
        // since each call overwrites them.
        int Calls = 0;
        TID Item;
        TDateTimePeriod Period;
        TID AttachTo;
    } added;
    QStringList shown;

    void SetUp() override
    {
        // Stands in for the dialog: it notes the arguments, writes a real resource order priced at
        // 100 and returns true, as if the user had accepted. The record has to exist, because
        // callers refill their lists and select the new order afterwards.
        ResourceExecutionFormExecuteAddExHook() = [this](TAddFormParams &, const TID &AItem,
                                                         const TDateTimePeriod &APeriod,
                                                         const TID &AAttachTo) {
            ++added.Calls;
            added.Item = AItem;
            added.Period = APeriod;
            added.AttachTo = AAttachTo;
            AddExecution(AItem, APeriod, AAttachTo, 100);
            return true;
        };
        // Notes which section was asked for and opens none, so the caller gets a null widget back.
        ResourceMatrix::ResourceMatrixHooks().ShowSection = [this](const QString &ACaption) -> QWidget * {
            shown << ACaption;
            return nullptr;
        };
    }
    void TearDown() override
    {
        // The hooks are global and their lambdas capture this fixture, so they must be emptied
        // before it is destroyed; otherwise a later call would reach a dead object.
        ResourceExecutionFormExecuteAddExHook() = {};
        ResourceMatrix::ResourceMatrixHooks().ShowSection = {};
        SetRecordsPickerExecute({});
        GlobalSettings().OrderLayerUnexecutedFull = 0;
    }

    // Without a type the field is set to an empty ID, which makes the resource an ungrouped one in
    // the matrix. The returned ID is that of the new record.
    TID AddResource(const QString &AName, const TID &AType = {})
    {
        return db.In(db.resources, [&] {
            db.resources->NameField()->SetValue(AName);
            db.resources->ResourceType()->SetValue(AType);
        });
    }
    TID AddResourceType(const QString &AName)
    {
        return db.In(ResourceTypesTable, [&] { ResourceTypesTable->NameField()->SetValue(AName); });
    }
    // Adds a resource order. An empty AOrder means it is charged to no booking; AReceived is the
    // part already paid. The booking's own price is not touched here, so tests that check prices
    // give the booking a matching price themselves.
    TID AddExecution(const TID &AResource, const TDateTimePeriod &APeriod, const TID &AOrder,
                     double ASumm, double AReceived = 0)
    {
        TResourceExecutionsTable *e = db.executions;
        return db.In(e, [&] {
            e->Resource()->SetValue(AResource);
            e->OrderID()->SetValue(AOrder);
            // The table keeps day and time of day in separate fields, so each end of the period is
            // split: ChessToday + 0.5 becomes the day ChessToday and the time 12:00.
            e->DateFrom()->SetValue(DateOf(APeriod.Start));
            e->TimeFrom()->SetValue(TimeOf(APeriod.Start));
            e->DateTo()->SetValue(DateOf(APeriod.Finish));
            e->TimeTo()->SetValue(TimeOf(APeriod.Finish));
            e->Summ()->SetValue(TMoney::FromDouble(ASumm));
            e->SummReceived()->SetValue(TMoney::FromDouble(AReceived));
        });
    }
    // The booking's rooms, as a line of its own: the booking's price is its
    // lines' sum, the resource orders charged to it among them.
    void AddRoomsLine(const TID &AOrder, int APrice)
    {
        TOrderLivingTable *living = OrderLiving();
        db.In(living, [&] {
            living->OrderID()->SetValue(AOrder);
            // A count of one makes the line's sum equal to APrice, which keeps the expected totals
            // easy to add up.
            living->Count()->SetValue(1.0);
            living->Price()->SetValue(TMoney::FromInt(APrice));
        });
    }
    // Locate moves the table's current record to the booking and Price reads from that record, so
    // both happen under one read lock. A missing booking fails the test through EXPECT but does
    // not stop it.
    TMoney PriceOf(const TID &AOrder)
    {
        TTableReadLock lock(db.orders);
        EXPECT_TRUE(db.orders->Locate(AOrder));
        return db.orders->Price()->Value();
    }
};

// Owns a matrix page that is shown and active for the length of a scope. Records added before it
// is built are drawn at once; after later changes a test calls FillLayers itself.
struct TResourcePage {
    std::unique_ptr<TResourceMatrixSubForm> Page;
    TResourcePage()
    {
        Page = std::make_unique<TResourceMatrixSubForm>();
        Page->resize(1000, 400);
        Page->show();
        // Lets Qt deliver the pending show and resize events first, so the page already has its
        // size when it is told that it is showing. The second call handles whatever that
        // activation queued.
        QApplication::processEvents();
        Page->SetFormShowing(true);
        QApplication::processEvents();
    }
    // The destructor body runs before the members are destroyed, so the page is still alive when
    // it is told that it is hidden.
    ~TResourcePage() { Page->SetFormShowing(false); }
    ResourceMatrix::TOrderMatrixEx *Matrix() const { return Page->Matrix(); }
    // Gives the visible rows as text, indented by two spaces for each level below the first: a
    // level 1 node has no indent, a resource under its type is at level 2 and reads "  Место 1".
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < Matrix()->VisibleNodeCount(); ++i) {
            TMatrixNode *node = Matrix()->VisibleNodes(i);
            rows << QString(int(node->Level() - 1) * 2, QLatin1Char(' ')) + node->Caption();
        }
        return rows;
    }
    // Picks the order bars out of the matrix's layers; layers of other classes fail the cast and
    // are skipped. The pointers are borrowed from the matrix, so fetch them again after the layers
    // are refilled.
    std::vector<ResourceMatrix::TOrderLayer *> Bars() const
    {
        std::vector<ResourceMatrix::TOrderLayer *> bars;
        TLayers *layers = Matrix()->Layers();
        for (int i = 0; i < layers->Count(); ++i)
            if (auto *bar = dynamic_cast<ResourceMatrix::TOrderLayer *>(layers->Items(i)))
                bars.push_back(bar);
        return bars;
    }
    // Returns null when the order has no bar. Tests rely on this to prove that an order is not
    // drawn, and assert on it before using a bar.
    ResourceMatrix::TOrderLayer *Bar(const TID &AOrder) const
    {
        for (auto *bar : Bars())
            if (bar->Order() == AOrder)
                return bar;
        return nullptr;
    }
};

TEST_F(ResourceMatrixFixture, ResourcesGroupByTypeOnlyWhenThereAreTypes)
{
    AddResource(QStringLiteral("Сауна"));
    AddResource(QStringLiteral("Баня"));
    {
        // This page lives in a scope of its own, so it is gone before the type is added and the
        // next page is built from the new data.
        TResourcePage page;
        // With no types the rows are flat and sorted by name: "Баня" comes first although it was
        // added second.
        EXPECT_EQ(page.Rows(), (QStringList{"Баня", "Сауна"}));
        EXPECT_EQ(page.Page->windowTitle(), QStringLiteral("Сводка по ресурсам"));
    }
    const TID parking = AddResourceType(QStringLiteral("Парковки"));
    AddResource(QStringLiteral("Место 1"), parking);
    TResourcePage page;
    const QStringList rows = page.Rows();
    // Four rows are one type, the resource under it and the two resources without a type, which
    // stay at the top level without an indent. The order of the rows is left unchecked here.
    EXPECT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows.contains(QStringLiteral("Парковки")));
    EXPECT_TRUE(rows.contains(QStringLiteral("  Место 1")));
    EXPECT_TRUE(rows.contains(QStringLiteral("Баня")));
    EXPECT_TRUE(rows.contains(QStringLiteral("Сауна")));
}

TEST_F(ResourceMatrixFixture, OrdersTouchingThePeriodOnlyAtAnEndGetNoBar)
{
    const TID sauna = AddResource(QStringLiteral("Сауна"));
    TResourcePage page;
    // The period is the page's own choice, so the page has to exist before the orders can be
    // placed exactly at its ends.
    const TDateTimePeriod shown = page.Matrix()->Period();
    // Ends at the very moment the shown period starts, while the next order starts at the moment
    // it finishes. Neither shares any time with the period, so neither may get a bar.
    const TID before = AddExecution(sauna, {shown.Start - 1, shown.Start}, {}, 100);
    const TID after = AddExecution(sauna, {shown.Finish, shown.Finish + 1}, {}, 100);
    const TID inside = AddExecution(sauna, {ChessToday + 10.0 / 24, ChessToday + 14.0 / 24}, {}, 100);
    // The orders were added after the page was built, so the bars have to be filled again before
    // they can be looked up.
    page.Matrix()->FillLayers();
    EXPECT_EQ(page.Bar(before), nullptr);
    EXPECT_EQ(page.Bar(after), nullptr);
    ASSERT_NE(page.Bar(inside), nullptr);
    EXPECT_EQ(page.Bar(inside)->Hint(),
              QStringLiteral("• 10:00 10.03.2026 – 14:00 10.03.2026"));
}

TEST_F(ResourceMatrixFixture, UnpaidShareOfUnattachedOrders)
{
    // The plain rule, called without a page. The first argument selects the way of counting and
    // the second tells whether the order is attached to a booking; then come the sum and what was
    // received. An overpaid order gives 1, as does one without a sum on the next line.
    EXPECT_EQ(ResourceMatrix::ResourceBarUnexecuted(0, false, TMoney::FromInt(100), TMoney::FromInt(150)), 1);
    EXPECT_EQ(ResourceMatrix::ResourceBarUnexecuted(0, false, TMoney(), TMoney()), 1);
    // The proportional case: 25 of 100 is received, so (100 - 25) / 100 = 0.75 is left unpaid. The
    // next line has the same sums under mode 1, where the result is a full 1.
    EXPECT_DOUBLE_EQ(ResourceMatrix::ResourceBarUnexecuted(0, false, TMoney::FromInt(100), TMoney::FromInt(25)), 0.75);
    EXPECT_EQ(ResourceMatrix::ResourceBarUnexecuted(1, false, TMoney::FromInt(100), TMoney::FromInt(25)), 1);
    EXPECT_EQ(ResourceMatrix::ResourceBarUnexecuted(3, false, TMoney::FromInt(100), TMoney()), 0);
    // For an attached order the result is 0. The bar of the attached order below shows the same,
    // although nothing was received for it.
    EXPECT_EQ(ResourceMatrix::ResourceBarUnexecuted(0, true, TMoney::FromInt(100), TMoney::FromInt(100)), 0);

    const TID sauna = AddResource(QStringLiteral("Сауна"));
    const TID room = db.AddRoom({QStringLiteral("101")});
    const TID guest = db.AddClient(QStringLiteral("Иванов Иван"));
    const TID booking = db.AddOrder({{room}, ChessToday, ChessToday + 2, osLiving, {guest}});
    // 150 received for a sum of 100 repeats the overpaid case of the plain rule, this time through
    // the records and the bar.
    const TID overpaid = AddExecution(sauna, {ChessToday + 0.4, ChessToday + 0.5}, {}, 100, 150);
    const TID attached = AddExecution(sauna, {ChessToday + 0.6, ChessToday + 0.7}, booking, 100);
    TResourcePage page;
    ASSERT_NE(page.Bar(overpaid), nullptr);
    EXPECT_EQ(page.Bar(overpaid)->Unexecuted(), 1);
    EXPECT_EQ(page.Bar(overpaid)->ImageIndex(), 66);
    ASSERT_NE(page.Bar(attached), nullptr);
    EXPECT_EQ(page.Bar(attached)->ImageIndex(), 65);
    EXPECT_EQ(page.Bar(attached)->Unexecuted(), 0);
    // A bar attached to a booking carries the name of the booking's guest.
    EXPECT_EQ(page.Bar(attached)->Text(), QStringLiteral("Иванов Иван"));
}

TEST_F(ResourceMatrixFixture, SentFromAttachmentsTheFirstAddIsChargedAndReturnsToTheChessboard)
{
    const TID sauna = AddResource(QStringLiteral("Сауна"));
    const TID room = db.AddRoom({QStringLiteral("101")});
    const TID booking = db.AddOrder({{room}, ChessToday, ChessToday + 3});
    TResourcePage page;
    ResourceMatrix::TOrderMatrixEx *m = page.Matrix();
    page.Page->SetAutoAttachToOrder(booking);
    // Acts like a user marking a period in the first row, which is the only resource.
    // SelectionDone is the step that opens the add dialog, so the hook has already run when this
    // lambda returns.
    const auto select = [&] {
        m->SetFocusedRow(0);
        m->SetSelection({ChessToday + 0.5, ChessToday + 1.5}, 0);
        m->SelectionDone();
    };
    select();
    EXPECT_EQ(added.Calls, 1);
    EXPECT_EQ(added.Item, sauna);
    EXPECT_EQ(added.AttachTo, booking);
    EXPECT_DOUBLE_EQ(added.Period.Start, ChessToday + 0.5);
    // The return to the chessboard is asked for once, through the section hook. The booking is
    // then forgotten and the selection dropped, so the attachment serves a single add.
    EXPECT_EQ(shown, QStringList{QStringLiteral("Сводка")});
    EXPECT_FALSE(m->HasSelection());
    EXPECT_TRUE(m->AutoAttachToOrder().isEmpty());
    // The hook's new record is still the current one of the table, so this checks that the matrix
    // selected the order just added.
    EXPECT_EQ(m->SelectedOrder(), db.executions->Cur());
    // The next one is charged to nobody and stays here.
    select();
    EXPECT_TRUE(added.AttachTo.isEmpty());
    // Still the one entry from the first add: without a booking to return to, no section is asked
    // for.
    EXPECT_EQ(shown.size(), 1);
    // Hiding the page forgets the booking.
    page.Page->SetAutoAttachToOrder(booking);
    page.Page->SetFormShowing(false);
    page.Page->SetFormShowing(true);
    EXPECT_TRUE(m->AutoAttachToOrder().isEmpty());
}

TEST_F(ResourceMatrixFixture, DeletingAnAttachedOrderLowersTheBookingInOneTransaction)
{
    const TID sauna = AddResource(QStringLiteral("Сауна"));
    const TID r1 = db.AddRoom({QStringLiteral("101")});
    const TID r2 = db.AddRoom({QStringLiteral("102")});
    const TID first = db.AddOrder({{r1}, ChessToday, ChessToday + 2, osLiving, {}, 3000});
    // The last argument links this order to the first one, which makes them two parts of one stay.
    // Each part carries the price of the whole stay: 1800 for rooms + 500 + 700 for the sauna =
    // 3000.
    const TID second = db.AddOrder({{r2}, ChessToday + 2, ChessToday + 4, osLiving, {}, 3000, 0, {}, 1, first});
    const TID sauna1 = AddExecution(sauna, {ChessToday + 0.5, ChessToday + 1.5}, first, 500);
    AddExecution(sauna, {ChessToday + 2.5, ChessToday + 3.5}, second, 700);
    AddRoomsLine(first, 1800);
    RmBoxes boxes;
    // Opened on the second part on purpose: the form has to find the first part by itself and list
    // the resources of both.
    ResourceMatrix::TAttachmentsForm form(second);
    form.Prepare();
    // Both parts' resources, the stay from the first part's start to the last one's end.
    EXPECT_EQ(form.Table()->RecordCount(), 2);
    EXPECT_EQ(form.BindedOrders(), TIDs{first});
    EXPECT_DOUBLE_EQ(form.Period().Start, ChessToday + OrdersDefaultArrivalTime());
    EXPECT_DOUBLE_EQ(form.Period().Finish, ChessToday + 4 + OrdersDefaultDepartureTime());
    // Both sauna orders run from noon to noon, so the time columns stay hidden, in the form's flag
    // and in the grid's column alike.
    EXPECT_FALSE(form.TimeColumnsShown());
    TGridColumn *time = form.Grid()->Core().FieldToColumn(form.Table()->TimeTo());
    ASSERT_NE(time, nullptr);
    EXPECT_FALSE(time->Visible);

    const int written = db.WrittenCount();
    ASSERT_TRUE(ResourceMatrix::DeleteAttachedItemOrder(sauna1));
    // Removing the resource order and lowering the prices of both parts must come out as a single
    // write; separate transactions would raise the counter by more than one.
    EXPECT_EQ(db.WrittenCount(), written + 1);
    // 3000 - 500 = 2500, which is also the sum of the lines left: 1800 + 700. The second part gets
    // the same price although the deleted order belonged to the first.
    EXPECT_EQ(PriceOf(first), TMoney::FromInt(2500));
    EXPECT_EQ(PriceOf(second), TMoney::FromInt(2500));
    form.FillList();
    EXPECT_EQ(form.Table()->RecordCount(), 1);
    // Through the menu: asked, deleted, the dialog marked as changed.
    const TID row = [&] {
        TTableReadLock lock(form.Table());
        form.Table()->SetCurrentRecordIndex(0);
        return form.Table()->Cur();
    }();
    // The menu command works on the grid's selection, so the row is selected by its ID first;
    // FocusedItemOrder confirms that the form sees it.
    form.Grid()->Core().SetSelectedIDs({row});
    ASSERT_FALSE(form.FocusedItemOrder().isEmpty());
    form.DeleteClick();
    // Exactly one question is recorded, so the direct deletion further up asked nothing; the
    // confirmation belongs to DeleteClick.
    EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("Внимание|Действительно удалить запись?")});
    EXPECT_TRUE(form.HasChanges());
    EXPECT_EQ(form.Table()->RecordCount(), 0);
    // The last resource order is gone: 2500 - 700 leaves the rooms line alone, 1800.
    EXPECT_EQ(PriceOf(first), TMoney::FromInt(1800));
}

TEST_F(ResourceMatrixFixture, TheGridDeletionLowersTheBookingPrice)
{
    const TID sauna = AddResource(QStringLiteral("Сауна"));
    const TID room = db.AddRoom({QStringLiteral("101")});
    const TID booking = db.AddOrder({{room}, ChessToday, ChessToday + 2, osLiving, {}, 3000});
    const TID use = AddExecution(sauna, {ChessToday + 0.5, ChessToday + 0.6}, booking, 500);
    AddRoomsLine(booking, 2500);
    // What the grid of resource-use orders does when it deletes them.
    db.BeginTransaction(etpNormal);
    // The caller passes the orders and a callback that does the deleting, and the function takes
    // care of the bookings' prices around it. The transaction is opened by the caller, so deletion
    // and price change are written together.
    ResourceMatrix::DeleteItemOrdersOfBookings({use}, [&] {
        TTableUpdateLock lock(db.executions, false);
        ASSERT_TRUE(db.executions->Locate(use));
        db.executions->DeleteWithSubRecords();
    });
    db.EndTransaction();
    // 3000 - 500 = 2500, the rooms line alone.
    EXPECT_EQ(PriceOf(booking), TMoney::FromInt(2500));
}

TEST_F(ResourceMatrixFixture, AllBusyThePickerStillOpensWithEveryRowImportant)
{
    const TID sauna = AddResource(QStringLiteral("Сауна"));
    const TID bath = AddResource(QStringLiteral("Баня"));
    const TID room = db.AddRoom({QStringLiteral("101")});
    const TID booking = db.AddOrder({{room}, ChessToday, ChessToday + 2});
    const TDateTimePeriod stay{ChessToday + 0.5, ChessToday + 2.5};
    AddExecution(sauna, {ChessToday + 1, ChessToday + 1.2}, {}, 100);
    // The sauna is taken from 1 to 1.2, well inside the stay of 0.5 to 2.5, so a short use is
    // enough to make a resource busy for the whole stay.
    EXPECT_EQ(ResourceMatrix::FreeResources(ResourcesTable, db.executions, stay), TIDs{bath});
    // Overlaps only the end of the stay, from 2.4 to 2.5, and runs on past it; that makes the bath
    // busy as well.
    AddExecution(bath, {ChessToday + 2.4, ChessToday + 3}, {}, 100);
    EXPECT_TRUE(ResourceMatrix::FreeResources(ResourcesTable, db.executions, stay).isEmpty());
    // Touching the stay's ends is no overlap.
    EXPECT_EQ(ResourceMatrix::FreeResources(ResourcesTable, db.executions, {ChessToday + 1.2, ChessToday + 2.4}),
              (TIDs{sauna, bath}));

    int opened = 0;
    QList<TGridCellStyle> styles;
    // Stands in for the picker and chooses the sauna. It builds a grid, runs the form's own
    // InitializingProc on it and reads the style of each row, which shows how the real picker
    // would paint them.
    SetRecordsPickerExecute([&](const QString &ACaption, TTlmTable *ATable, TIDs &AIDs, bool,
                                const TGridFormData &AData) {
        ++opened;
        EXPECT_EQ(ACaption, QStringLiteral("Выберите ресурс"));
        TGridSubForm grid;
        // The grid gets its table before InitializingProc runs, as the procedure works on a grid
        // that is already set up.
        grid.Core().Initialize(ATable, {});
        if (AData.InitializingProc)
            AData.InitializingProc(&grid);
        TTableReadLock lock(ATable);
        for (qint32 i = 0; i < ATable->RecordCount(); ++i) {
            // The cell style is worked out for the table's current record, so the record has to be
            // moved before each reading.
            ATable->SetCurrentRecordIndex(i);
            styles << grid.Core().GetCellOptions(ATable->NameField()).Style;
        }
        // The chosen resource is a busy one. The add must still go through: a busy row is marked,
        // not refused.
        AIDs = {sauna};
        return true;
    });
    ResourceMatrix::TAttachmentsForm form(booking);
    form.Prepare();
    form.AddResourceClick();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(styles, (QList<TGridCellStyle>{gcsImportant, gcsImportant}));
    EXPECT_EQ(added.Calls, 1);
    EXPECT_EQ(added.Item, sauna);
    EXPECT_EQ(added.AttachTo, booking);
    EXPECT_DOUBLE_EQ(added.Period.Start, form.Period().Start);
    EXPECT_DOUBLE_EQ(added.Period.Finish, form.Period().Finish);
    EXPECT_TRUE(form.HasChanges());
    // An order at other times than the default ones shows the time columns.
    EXPECT_TRUE(form.FreeItems().isEmpty());
    // The one row is the order written by the add hook. The two orders that made the resources
    // busy are charged to no booking and are not listed.
    EXPECT_EQ(form.Table()->RecordCount(), 1);
    // From 14:00 to 11:00 the next day, unlike the noon-to-noon orders that keep the columns
    // hidden.
    AddExecution(sauna, {ChessToday + 14.0 / 24, ChessToday + 1 + 11.0 / 24}, booking, 100);
    form.FillList();
    EXPECT_TRUE(form.TimeColumnsShown());
    TGridColumn *time = form.Grid()->Core().FieldToColumn(form.Table()->TimeFrom());
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->Visible);
}

// ------------------------------------------------------------ the counts

struct ServicesCounts : ::testing::Test {
    ChessboardDataBase db;
    TID AddService(const QString &AName, int ABindMode)
    {
        return db.In(db.services, [&] {
            db.services->NameField()->SetValue(AName);
            db.services->BindMode()->SetValue(ABindMode);
        });
    }
    void AddLine(const TID &AOrder, const TID &AService, double ACount, double ATimes,
                 TDateTime ADate = 0)
    {
        db.In(db.orderServices, [&] {
            db.orderServices->Order()->SetValue(AOrder);
            db.orderServices->Service()->SetValue(AService);
            db.orderServices->Count()->SetValue(ACount);
            db.orderServices->Times()->SetValue(ATimes);
            // With no date given the field is left unset, and the service's bind mode decides on
            // which days the line counts.
            if (ADate != 0)
                db.orderServices->Date()->SetValue(ADate);
        });
    }
};

TEST(ServicesCountRule, BindModesAndOwnDates)
{
    // Days 100 to 103 are a stay of three nights, so four calendar days are tested, with the
    // departure day among them.
    const TDateTime from = 100, to = 103;
    // Days[d] is the expected answer for day 100 + d. For sbmEveryDayButLast, days 100 to 102
    // count and 103 does not. The sbmFirstDay case has zero times and still counts on day 100.
    const struct {
        int Mode;
        double Times;
        QList<bool> Days; // 100 ... 103
    } cases[] = {
        {sbmDefault, 3, {true, true, true, true}},
        {sbmEveryDayButLast, 3, {true, true, true, false}},
        {sbmLastDay, 1, {false, false, false, true}},
        {sbmEveryDayButFirst, 3, {false, true, true, true}},
        {sbmFirstDay, 0, {true, false, false, false}},
    };
    for (const auto &c : cases)
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(MatrixServiceLineCounts(c.Mode, from, to, 0, c.Times, from + d), c.Days[d])
                << c.Mode << " day " << d;
    // A line with its own date counts on that date only, whatever the mode.
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(MatrixServiceLineCounts(sbmEveryDay, from, to, 102, 3, from + d), d == 2);
}

TEST_F(ServicesCounts, AStayOfTwoRoomsCountsInItsFirstRoom)
{
    const TID breakfast = AddService(QStringLiteral("Завтрак"), sbmDefault);
    const TID dinner = AddService(QStringLiteral("Ужин"), sbmLastDay);
    const TID r101 = db.AddRoom({QStringLiteral("101")});
    const TID r102 = db.AddRoom({QStringLiteral("102")});
    db.AddRoom({QStringLiteral("103")});
    const TID first = db.AddOrder({{r101}, ChessToday, ChessToday + 2});
    const TID second = db.AddOrder({{r102}, ChessToday + 2, ChessToday + 4, osLiving, {}, 0, 0, {}, 1, first});
    // The line hangs on the second part of the stay, yet the table below must show it in room 101,
    // where the stay begins.
    AddLine(second, breakfast, 2, 4);
    AddLine(first, dinner, 1, 1);
    // A cancelled order counts nowhere.
    const TID cancelled = db.AddOrder({{r101}, ChessToday, ChessToday + 1, osCancelled});
    AddLine(cancelled, breakfast, 5, 1);

    // The last ID belongs to no service. It still takes a column, with an empty heading and empty
    // cells, so the columns keep matching the list of IDs: one for the rooms and three for the
    // IDs.
    const TMatrixServicesTable table =
        MatrixServicesTable(ChessToday + 1, {breakfast, dinner, QStringLiteral("gone")});
    // Five rows: the heading, three rooms and the totals.
    ASSERT_EQ(table.Rows.size(), 5);
    EXPECT_EQ(table.ColCount, 4);
    EXPECT_EQ(table.Rows[0], (QStringList{"", "Завтрак", "Ужин", ""}));
    // The cell shows the line's count of 2, not multiplied by its 4 times. The cancelled order in
    // the same room would have made it 7.
    EXPECT_EQ(table.Rows[1], (QStringList{"101", "2", "", ""}));
    // The stay's later room points to the first one instead of repeating the number, so the total
    // is not doubled.
    EXPECT_EQ(table.Rows[2], (QStringList{"102", "см. 101", "", ""}));
    EXPECT_EQ(table.Rows[3], (QStringList{"103", "", "", ""}));
    // Dinner does not count on this day: the room's cell is blank while the total reads 0. The
    // unknown service has no total at all.
    EXPECT_EQ(table.Rows[4], (QStringList{"", "2", "0", ""}));
    // The dinner on the stay's last day only.
    const TMatrixServicesTable last = MatrixServicesTable(ChessToday + 4, {dinner});
    // The dinner line belongs to the first part, which ends on day 2, but the last day is that of
    // the whole stay, day 4. On day 3 the cell is blank.
    EXPECT_EQ(last.Rows[1], (QStringList{"101", "1"}));
    EXPECT_EQ(MatrixServicesTable(ChessToday + 3, {dinner}).Rows[1], (QStringList{"101", ""}));
}

TEST_F(ServicesCounts, ThirtyRoomsMakeThirtyTwoRowsAndNoServicesOneEmptyColumn)
{
    for (int i = 1; i <= 30; ++i)
        db.AddRoom({QStringLiteral("Номер %1").arg(i)});
    const TMatrixServicesTable table = MatrixServicesTable(ChessToday, {});
    // Thirty rooms plus the heading and the totals row.
    EXPECT_EQ(table.Rows.size(), 32);
    EXPECT_EQ(table.ColCount, 1);
    // Without services even the room's name is left out, so the single column stays empty.
    EXPECT_TRUE(table.Rows[1][0].isEmpty());
    const TID tea = AddService(QStringLiteral("Чай"), sbmDefault);
    const TMatrixServicesTable withTea = MatrixServicesTable(ChessToday, {tea});
    // Row 0 is the heading, so room n should stand in row n. Plain text sorting would put "Номер
    // 10" ahead of "Номер 2" and break this.
    EXPECT_EQ(withTea.Rows[2][0], QStringLiteral("Номер 2"));
    EXPECT_EQ(withTea.Rows[10][0], QStringLiteral("Номер 10"));
}

TEST(ItemOrderPrint, TimesShowUnlessBothEndsAreAtNoon)
{
    // Both ends have the fraction .5, which is noon, so the times are left out. On the next line
    // only the start moves, to 14:00, and that alone is enough to show them.
    EXPECT_FALSE(ItemOrderPrintTimes({100.5, 101.5}));
    EXPECT_TRUE(ItemOrderPrintTimes({100 + 14.0 / 24, 101.5}));
    EXPECT_EQ(ItemOrderDateText(ChessToday + 14.0 / 24, true), QStringLiteral("10.03.2026 14:00"));
    EXPECT_EQ(ItemOrderDateText(ChessToday + 0.5, false), QStringLiteral("10.03.2026"));
}

TEST_F(ResourceMatrixFixture, ItemOrderRowsTouchThePeriodSortedByNameThenLaterStart)
{
    const TID s10 = AddResource(QStringLiteral("Сауна 10"));
    const TID s2 = AddResource(QStringLiteral("Сауна 2"));
    AddExecution(s10, {ChessToday + 0.5, ChessToday + 0.6}, {}, 100);
    AddExecution(s2, {ChessToday + 0.3, ChessToday + 0.4}, {}, 100);
    AddExecution(s2, {ChessToday + 0.7, ChessToday + 0.8}, {}, 100);
    AddExecution(s2, {ChessToday + 3, ChessToday + 3.2}, {}, 100);
    // The period is one day from midnight to midnight. The order three days later falls outside
    // it, so three of the four rows remain.
    const QList<TPrintRow> rows = ItemOrderPrintRows(db.executions, {ChessToday, ChessToday + 1});
    ASSERT_EQ(rows.size(), 3);
    // Numbers inside names are compared as numbers: 2 comes before 10, though "Сауна 10" was added
    // first and would win a plain text comparison.
    EXPECT_EQ(rows[0].Name, QStringLiteral("Сауна 2"));
    // Within one resource the later start comes first: 0.7, then 0.3.
    EXPECT_DOUBLE_EQ(rows[0].Period.Start, ChessToday + 0.7);
    EXPECT_DOUBLE_EQ(rows[1].Period.Start, ChessToday + 0.3);
    EXPECT_EQ(rows[2].Name, QStringLiteral("Сауна 10"));
}

} // namespace
