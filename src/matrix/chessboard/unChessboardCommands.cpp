/*
 * Fills the table of command bodies of the chessboard page and provides the functions that split
 * an order, toggle a cleaning, filter the orders of a day and draw the shown period. Bodies that
 * act on a day or an order take it from the focused column or the selected layer of the page's
 * matrix and do nothing when it is missing. Changes to orders and cleanings made here run inside
 * an atomic transaction. After an order is added or split, the matrix layers are refilled before
 * the result is shown or selected. InstallChessboardCommands has to run before a body can be
 * called.
 */
#include "unChessboardCommands.h"
#include "shell/unPopupForms.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/paint/baColors.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unAddFormParams.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/orders/unOrderForm.h"
#include "matrix/chessboard/unMatrixSubForm.h"
#include "model/persons/unCleaningTables.h"
#include "orders/operations/unOrdersProlong.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/main/unMainForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QPainter>

namespace {

constexpr TLocalizedString sCcConfirmation{u"Confirmation", u"Подтверждение"};

QString CcDate(TDateTime ADate)
{
    return QDateFromDate(ADate).toString(QStringLiteral("dd.MM.yyyy"));
}

// The day of the focused column; 0 without one.
TDateTime CcFocusedDate(TOrderMatrixEx *AMatrix)
{
    // A negative column means that nothing is focused. Callers test the result against 0, so a
    // null matrix and a missing focus look the same to them.
    if (!AMatrix || AMatrix->FocusedCol() < 0)
        return 0;
    // The time part is cut off, so the result can be compared with other whole days and used as a
    // filter value.
    return DateOf(AMatrix->ColLeftDateTime(AMatrix->FocusedCol()));
}

// The order of the selected bar, or of the selected resources strip.
TID CcSelectedBarOrder(TOrderMatrixEx *AMatrix)
{
    // The selected layer may be null. Both casts below then give null as well, and the function
    // ends with the empty identifier.
    const TLayer *selected = AMatrix ? AMatrix->Layers()->Selected() : nullptr;
    if (const auto *bar = dynamic_cast<const TOrderLayer *>(selected))
        return bar->Order();
    // A resources strip is not an order bar; it carries the identifier of the order it is attached
    // to, so a command works the same from either.
    if (const auto *strip = dynamic_cast<const TAttachedOrdersLayer *>(selected))
        return strip->AttachedToOrder;
    return {};
}

// Rebuilds the layers from the current data; a page that is null or has no matrix is passed over.
void CcRefillBars(TMatrixSubForm *APage)
{
    if (TOrderMatrixEx *matrix = APage ? APage->Matrix() : nullptr)
        matrix->FillLayers();
}

// Opens the orders table in a grid captioned with the kind and the day, then narrows that grid to
// the orders of the focused day. Nothing is opened without a focused column, a main form or an
// orders table.
void CcShowDayOrders(TMatrixSubForm *APage, Chessboard::TDayOrders AKind)
{
    const TDateTime date = CcFocusedDate(APage ? APage->Matrix() : nullptr);
    TMainForm *main = MainForm();
    TOrdersTable *orders = Orders();
    if (date == 0 || !main || !orders)
        return;
    // ShowTable may answer null or a page of another class. The cast turns both into null, and no
    // filters are set then.
    auto *grid = dynamic_cast<TGridSubForm *>(
        main->ShowTable(orders, {}, Chessboard::DayOrdersCaption(AKind, date)));
    if (!grid)
        return;
    TGridFilters &filters = grid->Core().GridFilters();
    // Groups the filter changes, up to three for the working orders, into one update. EndUpdate
    // must match this call on every way out, which is why the catch below calls it too before
    // passing the exception on.
    filters.BeginUpdate();
    try {
        Chessboard::FilterDayOrders(filters, orders, AKind, date);
    } catch (...) {
        filters.EndUpdate();
        throw;
    }
    filters.EndUpdate();
}

// The six price items: the price list each shows.
constexpr struct {
    TChessboardCommand Command;
    int PriceNumber;
} CcPriceItems[] = {{cbcPriceDef, 0}, {cbcPrice2, 2}, {cbcPrice3, 3},
                    {cbcPrice4, 4},   {cbcPrice5, 5}, {cbcPriceWeb, 10}};

} // namespace

namespace Chessboard {

// Compares whole days, so times within a day do not matter. For an order from the 10th to the 15th
// the days 11 to 14 pass, while the 10th and the 15th raise. A split on an end day would leave one
// part without a night.
void CheckSplitDate(TDateTime AOrderFrom, TDateTime AOrderTo, TDateTime ADate)
{
    if (DateOf(AOrderFrom) >= DateOf(ADate) || DateOf(ADate) >= DateOf(AOrderTo))
        throw Exception(QStringLiteral("Нельзя разделить заказ в день его начала или окончания"));
}

// Works in three steps: check under a read lock, ask the user, split in a transaction. An empty
// result stands for a missing table or order, no write access, or a refused question; a day that
// cannot be split raises instead.
TID SplitOrder(TOrdersTable *AOrders, const TID &AOrder, TDateTime ADate)
{
    if (!AOrders || AOrder.isEmpty())
        return {};
    {
        // The lock ends with this block, so it is not held while the question below waits for the
        // user.
        TTableReadLock lock(AOrders);
        if (!AOrders->Locate(AOrder) || !CurrentCheckWriteAccess(AOrders, false))
            return {};
        CheckSplitDate(AOrders->DateFrom()->Value(), AOrders->DateTo()->Value(), ADate);
    }
    const QString text = QStringLiteral("Действительно разделить заказ ") + CcDate(ADate) +
                         QStringLiteral("?\r\n\r\nОбратно объединить заказы после этого не "
                                        "получится. После разделения заказа проверьте расчет, "
                                        "т.к. он будет обновлен.");
    if (ShowMessageBox(text, LoadLocalizedString(sCcConfirmation), MB_YESNO | MB_ICONWARNING) !=
        IDYES)
        return {};
    TID part;
    TMoney cut;
    // The split and whatever it writes are kept or undone together. The captured part and cut
    // carry the results out of the transaction.
    RunAtomicTransaction(AOrders->DataBase(), etpNormal, [&] {
        TTableReadLock lock(AOrders);
        // The order is located again because the first lock was released while the question was
        // open. If the order has gone in the meantime, this raises and the transaction fails
        // rather than splitting another record.
        AOrders->Locate(AOrder, TTlmTableLocateOptions(etloRaiseException));
        // The current value of the order's own rooms field is passed on, which keeps the new part
        // on the same rooms.
        part = AOrders->SeparateCurrentOrder(AOrders->Locations()->Value(), DateOf(ADate), &cut);
    });
    // Shown after the transaction has ended, so that an open message does not hold it. A zero
    // amount means there is nothing to tell.
    if (cut != TMoney())
        ShowMessageBox(OrderSplitDiscountCutText(cut), {}, MB_OK | MB_ICONINFORMATION);
    return part;
}

// Looks for an undone manual record first, then for an undone planned one, and adds a manual one
// when neither exists. With one planned record, the first call marks it ready, the second finds
// nothing undone and adds a manual record, and the third deletes that one again.
TCleaningToggle ToggleCleaning(TCleaningTable *ACleaning, TDateTime ADate, bool AZone,
                               const TID &APlace, const TID &AType)
{
    // Zones and rooms are kept in different reference fields. Choosing the field once lets the
    // search and the append below share the same code.
    TTlmRefField *place = AZone ? ACleaning->CleaningZone() : ACleaning->Location();
    const TDateTime date = DateOf(ADate);
    TCleaningToggle result = TCleaningToggle::Appended;
    RunAtomicTransaction(ACleaning->DataBase(), etpNormal, [&] {
        // Taken before the search, so that what the search finds is still true when the record is
        // changed.
        TTableUpdateLock lock(ACleaning, true);
        // The record of a kind not done yet on the day, place and type.
        const auto find = [&](int AKind) {
            TID found;
            bool stop = false;
            ACleaning->ForEachRead(
                [&] {
                    // The day is compared without its time, and a record already marked ready
                    // never matches, so finished cleanings are neither deleted nor marked twice.
                    if (DateOf(ACleaning->Date()->Value()) == date &&
                        ACleaning->Kind()->Value() == AKind && place->Value() == APlace &&
                        ACleaning->CleaningType()->Value() == AType &&
                        !ACleaning->Ready()->Value()) {
                        found = ACleaning->ID()->Value();
                        stop = true;
                    }
                },
                {}, stop);
            return found;
        };
        // Kind 0 is the manual assignment, the same value the append below writes; kind 1 is the
        // planned one.
        if (const TID manual = find(0); !manual.isEmpty()) {
            ACleaning->Locate(manual, TTlmTableLocateOptions(etloRaiseException));
            ACleaning->Delete();
            result = TCleaningToggle::Deleted;
            // Leaves just the lambda, not the function. It skips the Post below, as a deleted
            // record has no pending edit to write.
            return;
        }
        if (const TID planned = find(1); !planned.isEmpty()) {
            ACleaning->Locate(planned, TTlmTableLocateOptions(etloRaiseException));
            ACleaning->Edit();
            ACleaning->Ready()->SetValue(true);
            result = TCleaningToggle::MarkedReady;
        } else {
            ACleaning->Append();
            ACleaning->Date()->SetValue(date);
            ACleaning->Kind()->SetValue(0);
            place->SetValue(APlace);
            ACleaning->CleaningType()->SetValue(AType);
            result = TCleaningToggle::Appended;
        }
        // Writes either the edited planned record or the appended manual one; both branches above
        // leave the table in an edit state.
        ACleaning->Post();
    });
    return result;
}

QString DayOrdersCaption(TDayOrders AKind, TDateTime ADate)
{
    const QString kind = AKind == TDayOrders::Started   ? QStringLiteral("Начинаются")
                         : AKind == TDayOrders::Working ? QStringLiteral("Выполняются")
                                                        : QStringLiteral("Завершаются");
    return kind + QLatin1Char(' ') + CcDate(ADate);
}

// Adds filters without clearing those already there. Started and Finished need one field each,
// while Working is built from three conditions that must hold together.
void FilterDayOrders(TGridFilters &AFilters, TOrdersTable *AOrders, TDayOrders AKind,
                     TDateTime ADate)
{
    const TDateTime date = DateOf(ADate);
    switch (AKind) {
    case TDayOrders::Started:
        AFilters.Add(AOrders->DateFrom(), date, gfkInternal);
        break;
    case TDayOrders::Finished:
        AFilters.Add(AOrders->DateTo(), date, gfkInternal);
        break;
    case TDayOrders::Working: {
        // The period filter spans both date fields and picks orders that touch the day; the period
        // is that single day, given as both start and finish.
        auto *period = new TDateGridFilter(gfkInternal);
        period->SetFields({AOrders->DateFrom(), AOrders->DateTo()});
        TDatePeriod day;
        day.Start = date;
        day.Finish = date;
        period->SetCustomPeriod(day);
        AFilters.AddFilter(period);
        // The two inverted filters drop orders that start or finish on the day. For the 12th, an
        // order from the 10th to the 14th stays, while one from the 12th to the 14th or from the
        // 10th to the 12th goes.
        AFilters.Add(AOrders->DateFrom(), date, gfkInternal)->SetInverted(true);
        AFilters.Add(AOrders->DateTo(), date, gfkInternal)->SetInverted(true);
        break;
    }
    }
}

// Takes the period around the centre of the view, converts its ends to matrix positions and paints
// the parts of the matrix into an image of that size. The result is a null image when there is no
// matrix or nothing to draw.
QImage PeriodImage(TMatrixSubForm *APage)
{
    TOrderMatrixEx *matrix = APage ? APage->Matrix() : nullptr;
    if (!matrix)
        return {};
    const TDateEdit *picker = APage->Form()->DatePicker();
    const TDateTime centre = matrix->CenterDateTime();
    TDateTime start, finish;
    // A visible date picker means day-by-day navigation, so the period is one day; otherwise it is
    // the whole month of the centre date.
    if (picker && picker->isVisible()) {
        start = DateOf(centre);
        finish = start + 1;
    } else {
        const QDate day = QDateFromDate(centre);
        start = EncodeDate(day.year(), day.month(), 1);
        // The finish is exclusive: a centre in mid-March gives 1 March to 1 April, so the last day
        // of March is drawn in full.
        finish = IncMonths(start, 1);
    }
    // x0 may lie outside the visible part, since the period can begin left of the view. The width
    // is the difference of two positions, so it does not depend on scrolling.
    const int x0 = matrix->DateTimeToPos(start, true);
    const int w = matrix->DateTimeToPos(finish, true) - x0;
    const int L = matrix->LeftFixedControl() ? matrix->LeftFixedControl()->width() : 0;
    const int T = matrix->TopFixedControl() ? matrix->TopFixedControl()->height() : 0;
    const int H = matrix->ClientControl() ? matrix->ClientControl()->height() : 0;
    if (L + w <= 0 || T + H <= 0)
        return {};
    QImage image(L + w, T + H, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is filled before anything is painted.
    image.fill(Qt::white);
    QPainter painter(&image);
    // The origin x0 - L, -T puts matrix position x0 at image column L and the client's top edge at
    // row T. With x0 = 300 and L = 120 the origin is 180, and 300 lands at 120. The next two calls
    // use the same arithmetic for the left column and the header.
    matrix->Paint(false, false, true, painter, x0 - L, -T, QRect(x0, -T, w, T + H));
    matrix->Paint(true, false, false, painter, 0, -T, QRect(0, -T, L, T + H));
    matrix->Paint(false, true, false, painter, x0 - L, 0, QRect(x0, 0, w, T));
    // The corner over the room column.
    const int left = matrix->LeftFixedWidth();
    const int top = matrix->TopFixedHeight();
    painter.setPen(ToQColor(matrix->FixedLineColor()));
    painter.setBrush(ToQColor(matrix->FixedColor()));
    // Starting at -1 pushes the left and top border lines out of the picture and leaves the right
    // and bottom ones as separators.
    painter.drawRect(QRect(QPoint(-1, -1), QPoint(left - 1, top - 1)));
    painter.end();
    return image;
}

} // namespace Chessboard

// Holds one shared function object, empty until assigned. It is returned by reference so that the
// installer of the printouts can set it and the callers can test it.
TPrintMatrixByTemplateProc &PrintMatrixByTemplateProc()
{
    static TPrintMatrixByTemplateProc proc;
    return proc;
}

// Stores one function per command. Bodies get the page when they run and keep no pointer to it, so
// one table can serve any page.
void InstallChessboardCommands()
{
    auto &bodies = ChessboardCommandBodies();
    bodies[cbcAddOrder] = [](TMatrixSubForm *APage) {
        TOrdersTable *orders = Orders();
        if (!orders)
            return;
        TAddFormParams params(orders);
        params.ModalMode = true;
        if (OrderFormExecuteAdd(params)) {
            // Runs after the form has saved the order, so the refilled layers can include it
            // before the page is told to show it.
            CcRefillBars(APage);
            APage->ShowCurrentOrder({});
        }
    };
    bodies[cbcAddServicesOrder] = [](TMatrixSubForm *) {
        TOrdersTable *orders = Orders();
        if (!orders)
            return;
        TAddFormParams params(orders);
        const TDateTime today = LocalDateToday();
        OrderFormExecuteAddEx(params, 5, {}, false, {today, today});
    };
    bodies[cbcEdit] = [](TMatrixSubForm *APage) {
        TOrderMatrixEx *matrix = APage->Matrix();
        // Selected may be null or a layer that is not an order; the cast covers both cases.
        if (auto *layer = dynamic_cast<TCustomOrderLayer *>(matrix ? matrix->Layers()->Selected()
                                                                   : nullptr))
            matrix->ExecuteOrderLayer(layer);
    };
    bodies[cbcResourcesParking] = [](TMatrixSubForm *APage) {
        const TID order = CcSelectedBarOrder(APage->Matrix());
        // A non-empty order proves that the matrix exists, because CcSelectedBarOrder answers
        // empty for a null one.
        if (!order.isEmpty())
            APage->Matrix()->ExecuteAttachments(order);
    };
    bodies[cbcSeparateOrder] = [](TMatrixSubForm *APage) {
        TOrderMatrixEx *matrix = APage->Matrix();
        const TDateTime date = CcFocusedDate(matrix);
        const TID order = matrix ? matrix->SelectedOrder() : TID();
        // A nonzero date also implies a matrix, which is why it is used below without another
        // test.
        if (date == 0 || order.isEmpty())
            return;
        const TID part = Chessboard::SplitOrder(Orders(), order, date);
        if (part.isEmpty())
            return;
        // The refill comes first: the new part needs a bar before it can be selected.
        CcRefillBars(APage);
        matrix->SelectOrder(OrderLayerClassOf<TOrderLayer>(), part);
    };
    bodies[cbcShowInTable] = [](TMatrixSubForm *APage) {
        const TID order = APage->Matrix() ? APage->Matrix()->SelectedOrder() : TID();
        if (TMainForm *main = MainForm(); main && !order.isEmpty())
            main->ShowTable(Orders(), order);
    };
    bodies[cbcFilterFreeOnDate] = [](TMatrixSubForm *APage) {
        TOrderMatrixEx *matrix = APage->Matrix();
        const TDateTime date = CcFocusedDate(matrix);
        if (date == 0)
            return;
        TMatrixFilterSpec &spec = matrix->Filter();
        // Drops the conditions set earlier, so the result shows rooms free on the day regardless
        // of the former filter.
        spec.Clear();
        spec.NeedFree = true;
        spec.FreeFromDate = date;
        // The free period runs from the focused day to the next one, as the filter form also
        // demands a finish later than the start.
        spec.FreeToDate = date + 1;
        TWaitCursor wait;
        APage->FilterApplied();
    };
    bodies[cbcStartedOnDate] = [](TMatrixSubForm *APage) {
        CcShowDayOrders(APage, Chessboard::TDayOrders::Started);
    };
    bodies[cbcWorkingOnDate] = [](TMatrixSubForm *APage) {
        CcShowDayOrders(APage, Chessboard::TDayOrders::Working);
    };
    bodies[cbcFinishedOnDate] = [](TMatrixSubForm *APage) {
        CcShowDayOrders(APage, Chessboard::TDayOrders::Finished);
    };
    // A checkable item has already changed its mark when its body runs: an
    // item now unmarked was the mode in force, and leaves it.
    for (const auto &item : CcPriceItems) {
        const TChessboardCommand command = item.Command;
        const int number = item.PriceNumber;
        // Captures copies, because the body runs long after the loop variables are gone.
        bodies[command] = [command, number](TMatrixSubForm *APage) {
            if (APage->Command(command)->isChecked())
                APage->SetPriceMode(true, number);
            else
                APage->SetPriceMode(false);
        };
    }
    bodies[cbcCleaningMode] = [](TMatrixSubForm *APage) {
        APage->SetCleaningMode(APage->Command(cbcCleaningMode)->isChecked());
    };
    bodies[cbcShowOrderKeys] = [](TMatrixSubForm *APage) {
        if (TOrderMatrixEx *matrix = APage->Matrix())
            matrix->SetShowOrderKeys(APage->Command(cbcShowOrderKeys)->isChecked());
    };
    bodies[cbcShowOrderClients] = [](TMatrixSubForm *APage) {
        if (TOrderMatrixEx *matrix = APage->Matrix())
            matrix->SetShowOrderClients(APage->Command(cbcShowOrderClients)->isChecked());
    };
    bodies[cbcCopyMatrixImage] = [](TMatrixSubForm *APage) {
        TWaitCursor wait;
        const QImage image = Chessboard::PeriodImage(APage);
        // A null image leaves the present clipboard contents alone.
        if (!image.isNull())
            QApplication::clipboard()->setImage(image);
    };
}
