/*
 * Shows employees as rows and their shifts, vacations and sick leaves as bars over time, with
 * colours that depend on today's date. Rows pass through hiding, dates, access rights and the
 * marks filter; bars are then added for the employees that still have a row, so a filter change
 * needs both refilled. The user's selection is snapped to working hours and opens the add form.
 * The page widget joins the matrix, the filter, the reset bar and the cell menu, and listens to
 * the tables while it is shown. The registration function must run before the page class is asked
 * for.
 */
#include "matrix/schedule/unEmployeeWorkScheduleMatrix.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuUpdateScope.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuPeriods.h"
#include "controls/images/baImageList.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/grid/unGridCore.h"
#include "forms/persons/unEmployeesView.h"
#include "model/persons/unEmployeesTables.h"
#include "model/settings/unGenTable.h"
#include "shell/chrome/unMainBars.h"
#include "shell/unGlobal.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QVBoxLayout>

#include <cmath>

namespace
{

bool EwmActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

// Rounds to whole minutes because a time stored as a fraction of a day is seldom exact: 0.75 gives
// 1080 minutes and "18:00". The modulo maps 1440, reached by rounding just before midnight, to
// "00:00".
QString EwmTime(TDateTime AValue)
{
    const int minutes = int(std::lround(TimeOf(AValue) * 24 * 60)) % (24 * 60);
    return QString::asprintf("%02d:%02d", minutes / 60, minutes % 60);
}

// A missing or inactive settings table or field counts as switched off. The record must be located
// first, since the field gives the value of the current record.
bool EwmFullDayBackground()
{
    TGenTable *gen = Gen();
    if (!gen || !gen->Active() || !gen->EmployeeWorkScheduleFullDayBackground() ||
        !gen->EmployeeWorkScheduleFullDayBackground()->Active())
        return false;
    TTableReadLock lock(gen);
    return gen->Locate(GenRecordID) && gen->EmployeeWorkScheduleFullDayBackground()->Value();
}

} // namespace

// ------------------------------------------------------------------ rules

TJobLayerColorKind JobLayerColorKind(int AKind, const TDateTimePeriod &APeriod, TDateTime AToday)
{
    // Absences are gray whatever their dates, so this test comes first.
    if (AKind == ewkSickLeave || AKind == ewkVacation)
        return jlcGray;
    const TDateTime today = DateOf(AToday);
    // Whole days are compared with exact moments. A shift on 12 March from 09:00 to 18:00 is
    // yellow on the 11th, green on the 12th and brown from the 13th.
    if (today > APeriod.Finish)
        return jlcBrown;
    // The day after today is compared at its midnight, so a period starting tomorrow at 00:00 is
    // already green, while one starting tomorrow at 09:00 is not.
    if (today + 1 >= APeriod.Start)
        return jlcGreen;
    return jlcYellow;
}

// Absences are described by their dates alone, shifts by date and time at both ends. Notes, if
// there are some, follow after an empty line.
QString JobLayerHint(int AKind, const TDateTimePeriod &APeriod, const QString &ANotes)
{
    QString hint;
    if (AKind == ewkSickLeave || AKind == ewkVacation) {
        // A whole-day record ends at the midnight after its last day.
        const TDateTime last =
            TimeOf(APeriod.Finish) == 0 ? DateOf(APeriod.Finish) - 1 : DateOf(APeriod.Finish);
        // A vacation from 1 March 00:00 to 8 March 00:00 reads as 1 to 7 March. The maximum covers
        // a record that starts and ends at the same midnight, whose last day would otherwise fall
        // before its first.
        hint = (AKind == ewkVacation ? QStringLiteral("• Отпуск ") : QStringLiteral("• Больничный ")) +
               DateToText(DateOf(APeriod.Start)) + QStringLiteral(" – ") +
               DateToText(std::max(last, DateOf(APeriod.Start)));
    } else {
        hint = QStringLiteral("• ") + DateToText(DateOf(APeriod.Start)) + QLatin1Char(' ') +
               EwmTime(APeriod.Start) + QStringLiteral(" – ") + DateToText(DateOf(APeriod.Finish)) +
               QLatin1Char(' ') + EwmTime(APeriod.Finish);
    }
    if (!ANotes.isEmpty())
        hint += QStringLiteral("\r\n\r\n") + ANotes;
    return hint;
}

// Moves a point to the start or the finish of work on its own day, whichever half of the working
// time it lies in. With hours from 09:00 to 18:00 the middle is 13:30, so 10:00 becomes 09:00 and
// 15:00 becomes 18:00. A drag from the morning to the afternoon thus selects a full shift.
TDateTime EmployeeScheduleSnapToWorkHours(TDateTime APoint, const TEmployeeWorkScheduleTimes &ATimes)
{
    // The small addition keeps a midnight stored a hair too low from falling into the previous
    // day.
    const TDateTime day = std::floor(APoint + 1e-9);
    const TDateTime start = ATimes.WorkStart();
    const TDateTime finish = ATimes.WorkFinish();
    const TDateTime middle = (start + finish) / 2;
    // The same tolerance sends a point on the middle itself to the finish, even if rounding left
    // it slightly below.
    return APoint - day < middle - 1e-9 ? day + start : day + finish;
}

// ------------------------------------------------------------------ the bar

QString TJobLayer::Hint() const
{
    return JobLayerHint(FKind, Period(), FNotes);
}

// The colour is worked out at each painting from the current date and is not stored, so a repaint
// after midnight is enough to update it. PaintClientBack calls this too, which keeps the day
// background in the bar's colour.
void TJobLayer::GetPaintColors(const QRect &ARect, TColor &APenColor, TColor &ABrushColor)
{
    Q_UNUSED(ARect);
    switch (JobLayerColorKind(FKind, Period(), TDateTimeObject::Instance().LocalDate())) {
    case jlcGray:
        ABrushColor = OrderColorGray();
        break;
    case jlcBrown:
        ABrushColor = OrderColorBrown();
        break;
    case jlcGreen:
        ABrushColor = OrderColorGreen();
        break;
    case jlcYellow:
        ABrushColor = OrderColorYellow();
        break;
    }
    APenColor = TOrderMatrix::DarkenOrderColor(ABrushColor);
}

bool TJobLayer::GetKeepTextInView() const
{
    return GlobalSettings().KeepClientNames;
}

// Draws the absence picture and then lets the base class continue. X is the running left edge,
// shared by reference.
void TJobLayer::PaintImage(TCanvasOver32 &ACanvas, const QRect &ARect, int &X)
{
    const TOrderMatrix *matrix = OrderMatrix();
    TImageList *images = matrix ? matrix->Images() : nullptr;
    if (images && (FKind == ewkSickLeave || FKind == ewkVacation)) {
        // Half of the spare height goes above the picture, which centres it: a 16 pixel image in a
        // 24 pixel bar starts 4 pixels down.
        ACanvas.DrawImage(X, ARect.top() + (ARect.height() - images->Height()) / 2, images,
                          TEmployeeWorkScheduleTable::GetImageIndexEx(FKind));
        // Without this step the base class would draw its own picture over this one.
        X += images->Width();
    }
    TCustomOrderLayer::PaintImage(ACanvas, ARect, X);
}

// ------------------------------------------------------------------ the filter

void TEmployeeMatrixFilter::AddItems()
{
    TEmployeesTable *persons = Employees();
    // Without an active marks table no filter item is made, and MarksFilter then reports no
    // restriction.
    if (!EwmActive(persons) || !persons->Marks() || !persons->Marks()->Active())
        return;
    const TUpdateScope update(*this);
    EmployeeMark = AddRef(QStringLiteral("Метки сотрудников"), persons->Marks(), false, true);
}

// An empty list means that employees are not restricted by marks, and DoFillNodes reads it that
// way. It is returned for a missing, inactive or differently typed filter.
TIDs TEmployeeMatrixFilter::MarksFilter() const
{
    if (!EmployeeMark || !EmployeeMark->FilterActive())
        return {};
    auto *filter = dynamic_cast<TRefGridFilter *>(EmployeeMark->GridFilter());
    return filter ? filter->IDs() : TIDs();
}

// ------------------------------------------------------------------ the matrix

TEmployeeMatrixFilter *TEmployeeMatrixEx::QuickFilter() const
{
    // Null is a normal answer, as the page gives its panel the filter after initialising the
    // matrix; DoFillNodes then fills without a marks restriction.
    return Form() ? dynamic_cast<TEmployeeMatrixFilter *>(Form()->Filter()) : nullptr;
}

TMatrixNodeEmployee *TEmployeeMatrixEx::EmployeeNode(const TID &AEmployee) const
{
    // Employee rows are added without a parent, so the lookup concerns top-level rows. The class
    // argument is what makes the static_cast valid.
    return static_cast<TMatrixNodeEmployee *>(
        FindNodeEx(Nodes(), false, MatrixNodeClassOf<TMatrixNodeEmployee>(), AEmployee, QString()));
}

// Walks the employees once and drops those who fail a test, leaving a row for the rest. What is
// dropped here also disappears from DoFillLayers, which skips records of employees without a row.
void TEmployeeMatrixEx::DoFillNodes(const QStringList &ACollapsed)
{
    TFormOrderMatrix::DoFillNodes(ACollapsed);
    TEmployeesTable *persons = Employees();
    if (!EwmActive(persons))
        return;
    const TEmployeeMatrixFilter *quick = QuickFilter();
    const TIDs marksFilter = quick ? quick->MarksFilter() : TIDs();
    const TDateTimePeriod shown = Period();
    auto *marksTable = dynamic_cast<TMarksTable *>(persons->MarksTable());
    TTableReadLock lock(persons);
    for (persons->First(); !persons->Eof(); persons->Next()) {
        if (persons->HideInEmployeeWorkSchedule() && persons->HideInEmployeeWorkSchedule()->Value())
            continue;
        // If the table has no start date field, the date test is skipped and the employee stays.
        if (persons->ActualFrom() &&
            !persons->CurrentIsActualOnPeriod(DateOf(shown.Start), DateOf(shown.Finish)))
            continue;
        // With false the answer comes back as a result, so an unreadable employee is passed over
        // and the loop goes on.
        if (!CurrentCheckReadAccess(persons, false))
            continue;
        const TIDs marks = persons->Marks() ? persons->Marks()->Value() : TIDs();
        // One shared mark is enough. With a filter of A and B, an employee marked B and C stays,
        // while one marked C or not marked at all is dropped.
        if (!marksFilter.isEmpty() &&
            std::none_of(marks.begin(), marks.end(),
                         [&](const TID &AMark) { return marksFilter.contains(AMark); }))
            continue;
        const QString name = persons->NameField()->AsDisplayText();
        auto *node = static_cast<TMatrixNodeEmployee *>(
            AddNode(nullptr, MatrixNodeClassOf<TMatrixNodeEmployee>(), false, name, persons->Cur(),
                    name.toLower()));
        node->SetHint(name);
        node->SetNoCheckIntersection(true);
        // A date field that does not exist is passed as 0 for that end.
        node->SetActualPeriod({persons->ActualFrom() ? persons->ActualFrom()->Value() : 0,
                               persons->ActualTo() ? persons->ActualTo()->Value() : 0});
        node->FMarks = marks;
        node->SetImageIndex(persons->CurrentImageIndex());
        if (marksTable && !marks.isEmpty()) {
            TMarksStyle style;
            marksTable->GetMarksStyle(marks, style);
            // Colour, bold and italic are applied only where the combined style of the marks sets
            // them; otherwise the row keeps its usual font colour.
            if (style.SetColor)
                node->SetCustomFontColor(TColor(style.ColorValue));
            TFontStyles font;
            if (style.SetBold && style.BoldValue)
                font |= fsBold;
            if (style.SetItalic && style.ItalicValue)
                font |= fsItalic;
            node->SetFontStyle(font);
        }
    }
}

// Adds a bar for each schedule record that overlaps the shown period and belongs to an employee
// with a row. The rows must be up to date first, so after a filter change FillMatrix is called and
// not FillLayers alone.
void TEmployeeMatrixEx::DoFillLayers()
{
    TFormOrderMatrix::DoFillLayers();
    TEmployeesTable *persons = Employees();
    TEmployeeWorkScheduleTable *schedule = EmployeeWorkSchedule();
    if (!EwmActive(persons) || !EwmActive(schedule) || !schedule->UserHasReadAccess())
        return;
    const TDateTimePeriod shown = Period();
    auto *marksTable = dynamic_cast<TMarksTable *>(schedule->MarksTable());
    // Both tables stay locked for the whole pass, the employees first and the schedule second.
    TTableReadLock personsLock(persons);
    TTableReadLock lock(schedule);
    for (schedule->First(); !schedule->Eof(); schedule->Next()) {
        const TID employee = schedule->Employee()->ID()->Value();
        TMatrixNodeEmployee *node = EmployeeNode(employee);
        if (!node)
            continue;
        const TDateTimePeriod period = schedule->CurrentPeriod();
        // Touching ends do not count as overlap: a record finishing at the very start of the shown
        // period gets no bar.
        if (period.Finish <= shown.Start || period.Start >= shown.Finish)
            continue;
        auto *bar = static_cast<TJobLayer *>(
            AddOrderLayer(schedule->Cur(), node, period, OrderLayerClassOf<TJobLayer>()));
        // The kind decides the colour, the hint and the picture, all of which read it later from
        // the bar.
        bar->FKind = schedule->Kind()->Value();
        bar->FNotes = schedule->Notes() ? schedule->Notes()->Value() : QString();
        if (marksTable && schedule->Marks() && !schedule->Marks()->IsNull()) {
            TMarksStyle style;
            marksTable->GetMarksStyle(schedule->Marks()->Value(), style);
            if (style.SetColor)
                bar->SetMarkColor(TColor(style.ColorValue));
        }
    }
}

// When the setting is on, paints behind each visible bar a block that covers its days from
// midnight to midnight. It runs after the base background and takes its height from the bar.
void TEmployeeMatrixEx::PaintClientBack(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    TFormOrderMatrix::PaintClientBack(ACanvas, APageRect);
    // The setting is read once per painting, before the loop, as it needs a table lock and a
    // record search.
    if (!EwmFullDayBackground() || !Layers())
        return;
    for (int i = 0; i < Layers()->Count(); ++i) {
        auto *bar = dynamic_cast<TJobLayer *>(Layers()->Items(i));
        if (!bar || !bar->IsVisibleOnCanvas(ACanvas))
            continue;
        TColor pen = clNone, brush = clNone;
        bar->GetPaintColors(bar->BoundsRect(), pen, brush);
        const QRect bounds = bar->BoundsRect();
        const int left = DateTimeToPos(DateOf(bar->Period().Start), false);
        // A finish at midnight is already the end of the last day and gets no extra one. A shift
        // on 10 March from 09:00 to 18:00 ends its block at 11 March 00:00, and so does one
        // finishing exactly then.
        const TDateTime lastDay = TimeOf(bar->Period().Finish) == 0
                                      ? DateOf(bar->Period().Finish)
                                      : DateOf(bar->Period().Finish) + 1;
        // The maximum keeps the block at least one day wide when a record starts and ends at the
        // same midnight. Taking off one pixel stops it short of the next day's first pixel.
        const int right = DateTimeToPos(std::max(lastDay, DateOf(bar->Period().Start) + 1), false) - 1;
        ACanvas.Rectangle(QRect(QPoint(left, bounds.top()), QPoint(right, bounds.bottom())), clNone,
                          brush, 255);
    }
}

// Replaces the position under the mouse by a working hour, so the selection consists of whole
// shifts. Steps below 1 keep the base behaviour, where finer times can be picked.
TDateTime TEmployeeMatrixEx::PosToSelectionDateTime(int X) const
{
    if (Step() < 1)
        return TFormOrderMatrix::PosToSelectionDateTime(X);
    return EmployeeScheduleSnapToWorkHours(PosToDateTime(X, true), TEmployeeWorkScheduleTimes::Load());
}

void TEmployeeMatrixEx::SelectionDone()
{
    TFormOrderMatrix::SelectionDone();
    // The period and the row are taken before Unselect, which drops the selection they come from.
    const TDateTimePeriod period = Selection();
    const TMatrixNode *row = VisibleNodes(FocusedRow());
    TEmployeeWorkScheduleTable *schedule = EmployeeWorkSchedule();
    Unselect();
    // An empty period arises, for example, when both ends of a short drag snap to the same working
    // hour; no form is opened then.
    if (!row || !schedule || period.Finish <= period.Start || !schedule->AddFormExecute())
        return;
    TAddFormParams params(schedule);
    params.ModalMode = true;
    // The employee and both ends of the period are given as initial values, so the form opens with
    // the selection filled in. Date and time are separate fields, hence the split.
    params.AddInitialValue(schedule->Employee()->ID(), TVariant(row->Data()));
    params.AddInitialValue(schedule->Start()->Date(), TVariant(DateOf(period.Start)));
    params.AddInitialValue(schedule->Start()->Time(), TVariant(TimeOf(period.Start)));
    params.AddInitialValue(schedule->Finish()->Date(), TVariant(DateOf(period.Finish)));
    params.AddInitialValue(schedule->Finish()->Time(), TVariant(TimeOf(period.Finish)));
    if (!schedule->AddFormExecute()(params))
        return;
    // The new record has no bar until the layers are filled again, so the selection has to come
    // second.
    FillLayers();
    SelectOrder(OrderLayerClassOf<TJobLayer>(), schedule->Cur());
}

void TEmployeeMatrixEx::ExecuteOrderLayer(TCustomOrderLayer *ALayer)
{
    TFormOrderMatrix::ExecuteOrderLayer(ALayer);
    TEmployeeWorkScheduleTable *schedule = EmployeeWorkSchedule();
    // The cast limits this to schedule bars; other layers get the base handling alone.
    if (dynamic_cast<TJobLayer *>(ALayer) && schedule && schedule->EditFormExecute())
        ExecuteEditFormOnce(schedule->EditFormExecute(), TEditFormParams(schedule, ALayer->Order()));
}

void TEmployeeMatrixEx::LeftFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X,
                                           int Y)
{
    TFormOrderMatrix::LeftFixedMouseDown(AButton, AShift, X, Y);
    // A single click or another button ends with the base handling; a double left click on a name
    // opens that employee's edit form.
    if (AButton != Qt::LeftButton || !AShift.Double)
        return;
    auto *node = dynamic_cast<TMatrixNodeEmployee *>(VisibleNodes(PosToRow(Y, true)));
    TTlmTable *persons = PersonsTable;
    if (!node || !persons || !persons->EditFormExecute())
        return;
    TEditFormParams params(persons, node->Data());
    persons->EditFormExecute()(params);
}

// ------------------------------------------------------------------ the page

TEmployeeWorkScheduleMatrixSubForm::TEmployeeWorkScheduleMatrixSubForm(QWidget *AParent)
    : QWidget(AParent)
{
    setWindowTitle(QStringLiteral("График работы"));
    setFont(QApplication::font());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TGlobal *global = Global();
    // The bar has to exist before the filter is set up, because FilterChanged and
    // UpdateCreateRowsLink use it without a null test.
    lbResetFilter = new TMainBar(global ? global->OrangeBarPainter : nullptr, this);
    lbResetFilter->SetText(
        QStringLiteral("Нажмите здесь, чтобы сбросить фильтр и увидеть все данные."));
    lbResetFilter->setVisible(false);
    // The button's sender is not needed, as the page has a single reset bar.
    lbResetFilter->OnClick = [this](QObject *) { ResetFilterClick(); };
    layout->addWidget(lbResetFilter);

    pmCell = new QMenu(this);
    miEdit = pmCell->addAction(QStringLiteral("Открыть..."));
    miDelete = pmCell->addAction(QStringLiteral("Удалить..."));
    pmCell->addSeparator();
    miShowInTable = pmCell->addAction(QStringLiteral("Показать в таблице"));
    connect(pmCell, &QMenu::aboutToShow, this, [this] { UpdateCellMenu(); });
    connect(miEdit, &QAction::triggered, this, [this] {
        // A selected job implies a matrix, since SelectedJob reaches it through Matrix().
        if (TJobLayer *job = SelectedJob())
            Matrix()->ExecuteOrderLayer(job);
    });
    connect(miDelete, &QAction::triggered, this, [this] {
        try {
            DeleteSelected();
        } catch (...) {
            // Called inside the catch block, where the current exception is still available to it.
            // Qt does not support exceptions passing through its event loop, so they must stop
            // here.
            ApplicationHandleException();
        }
    });
    connect(miShowInTable, &QAction::triggered, this, [this] {
        TJobLayer *job = SelectedJob();
        // The hook is called without a test of its own, so this check has to come first.
        if (job && OrderMatrixCanShowTable(EmployeeWorkScheduleTable))
            OrderMatrixShowTableHook()(EmployeeWorkScheduleTable, job->Order(), false);
    });

    FForm = new TOrderMatrixSubForm(this);
    layout->addWidget(FForm, 1);
    TTlmTable *schedule = EmployeeWorkScheduleTable;
    // The matrix class given here is the one Matrix() casts to. Write access is read once, while
    // the menu asks for it again each time it opens.
    FForm->Initialize(QStringLiteral("EmployeeWorkScheduleMatrix"),
                      MatrixClassOf<TEmployeeMatrixEx>(), true,
                      schedule && schedule->UserHasWriteAccess(), dmsWideDayPerCol, nullptr,
                      QString(), nullptr);
    // The panel supplies the container and gets back a filter that already has its items. The
    // second function is what refills the matrix when the filter changes.
    FForm->InitializeFilter(
        [](QWidget *AContainer) -> TFastFiltersBar * {
            auto *filter = new TEmployeeMatrixFilter(AContainer);
            filter->AddItems();
            return filter;
        },
        [this] { FilterChanged(); });
    FForm->SetCellPopupMenu(pmCell);
    const TDateTime today = LocalDateToday();
    // On 15 March 2026 the months offered run from March 2025 to March 2027.
    FForm->FillMonths({IncMonths(today, -12), IncMonths(today, 12)});
}

TEmployeeWorkScheduleMatrixSubForm::~TEmployeeWorkScheduleMatrixSubForm()
{
    // Takes back the listeners, which capture this, while the members and child widgets are still
    // alive. For a page already hidden it does nothing.
    SetFormShowing(false);
}

TEmployeeMatrixEx *TEmployeeWorkScheduleMatrixSubForm::Matrix() const
{
    return FForm ? static_cast<TEmployeeMatrixEx *>(FForm->Matrix()) : nullptr;
}

TEmployeeMatrixFilter *TEmployeeWorkScheduleMatrixSubForm::QuickFilter() const
{
    return FForm ? dynamic_cast<TEmployeeMatrixFilter *>(FForm->Filter()) : nullptr;
}

TJobLayer *TEmployeeWorkScheduleMatrixSubForm::SelectedJob() const
{
    TEmployeeMatrixEx *matrix = Matrix();
    return matrix && matrix->Layers() ? dynamic_cast<TJobLayer *>(matrix->Layers()->Selected())
                                      : nullptr;
}

// Runs each time the menu is about to open, so the items follow the current selection and rights.
// Unusable items are hidden, not grayed.
void TEmployeeWorkScheduleMatrixSubForm::UpdateCellMenu()
{
    const bool job = SelectedJob() != nullptr;
    TTlmTable *schedule = EmployeeWorkScheduleTable;
    miEdit->setVisible(job);
    miDelete->setVisible(job && schedule && schedule->UserHasWriteAccess());
    miShowInTable->setVisible(job);
}

void TEmployeeWorkScheduleMatrixSubForm::DeleteSelected()
{
    TJobLayer *job = SelectedJob();
    TTlmTable *schedule = EmployeeWorkScheduleTable;
    if (!job || !schedule)
        return;
    // The id is copied before the question is asked. From there on the bar is not touched, as a
    // refill of the matrix could have replaced it.
    const TID id = job->Order();
    if (!ConfirmDeleteRecords(schedule, {id}))
        return;
    // The lock is taken after the confirmation, so the table is not held while the user decides.
    TTableUpdateLock lock(schedule, true);
    // The access check and the deletion act on the current record, so it must be located first. If
    // it has gone in the meantime, the exception leaves before anything is deleted and is reported
    // by the menu action.
    schedule->Locate(id, TTlmTableLocateOptions(etloRaiseException));
    // The result is not looked at here; a refusal has to arrive as an exception to stop the
    // deletion.
    CurrentCheckWriteAccess(schedule, true);
    schedule->DeleteWithSubRecords();
}

void TEmployeeWorkScheduleMatrixSubForm::SettingsChange()
{
    TEmployeeMatrixEx *matrix = Matrix();
    if (!matrix)
        return;
    // Rows and bars are both rebuilt before the repaint, and the panel is told last.
    matrix->FillMatrix();
    matrix->Invalidate(true, true, true);
    FForm->SettingsChange();
}

void TEmployeeWorkScheduleMatrixSubForm::TodayChange()
{
    FForm->TodayChange();
}

void TEmployeeWorkScheduleMatrixSubForm::MinutesChange()
{
    FForm->MinutesChange();
    // Bar colours follow the date at painting time, so a repaint without a refill lets them change
    // after midnight.
    if (TEmployeeMatrixEx *matrix = Matrix())
        matrix->Invalidate(false, false, true);
}

void TEmployeeWorkScheduleMatrixSubForm::TableNotify(TItfObject *ASender, NativeInt ANotify,
                                                     NativeInt AParam1)
{
    PostMatrixPageRefill(
        this, ASender, ANotify, AParam1, PersonsTable, QStringLiteral("Schedule"),
        [this]() -> TFormOrderMatrix * { return FFormShowing ? Matrix() : nullptr; },
        [this] { UpdateCreateRowsLink(); });
}

void TEmployeeWorkScheduleMatrixSubForm::ListenTables(bool AListen)
{
    // The flag keeps registrations and references in pairs: a second call with the same value
    // would otherwise take or release a reference too many.
    if (FListening == AListen)
        return;
    FListening = AListen;
    TTlmTable *tables[] = {EmployeeWorkScheduleTable, PersonsTable};
    for (TTlmTable *table : tables) {
        if (!table)
            continue;
        // Registering and unregistering each build their own event object, so the match rests on
        // the owner and the table passed here.
        const TItfNotifyEvent listener = TItfNotifyEvent::Make(
            this, quintptr(table), [this](TItfObject *S, NativeInt N, NativeInt P1, NativeInt) {
                TableNotify(S, N, P1);
            });
        if (AListen) {
            // The reference is held as long as the listener is registered, so it is taken before
            // and given back after.
            table->IncRefCount();
            table->RegisterListener(listener);
        } else {
            table->UnregisterListener(listener);
            table->DecRefCount();
        }
    }
}

void TEmployeeWorkScheduleMatrixSubForm::SetFormShowing(bool AValue)
{
    if (FFormShowing == AValue)
        return;
    // Set first, because the calls below and the refill callback read it.
    FFormShowing = AValue;
    TEmployeeMatrixEx *matrix = Matrix();
    if (AValue) {
        // Listening starts before filling, so a change made right after the fill is still noticed.
        ListenTables(true);
        if (matrix)
            matrix->SetFillFromDataBase(true);
        UpdateCreateRowsLink();
        return;
    }
    if (matrix)
        matrix->SetFillFromDataBase(false);
    ListenTables(false);
}

void TEmployeeWorkScheduleMatrixSubForm::UpdateCreateRowsLink()
{
    TEmployeeMatrixEx *matrix = Matrix();
    // An empty matrix under an active filter does not mean that there are no employees, so the
    // link stays off while the reset bar is on. isHidden reports the bar's own state, whereas
    // isVisible would also be false while the page itself is not on screen.
    FForm->SetCreateRowsVisible(FFormShowing && matrix && matrix->RowCount() == 0 &&
                                lbResetFilter->isHidden());
}

void TEmployeeWorkScheduleMatrixSubForm::FilterChanged()
{
    TEmployeeMatrixFilter *quick = QuickFilter();
    // Set before UpdateCreateRowsLink, which reads the bar's state as the sign of an active
    // filter.
    lbResetFilter->setVisible(quick && quick->AnyFilterActive());
    if (TEmployeeMatrixEx *matrix = Matrix())
        matrix->FillMatrix();
    UpdateCreateRowsLink();
}

void TEmployeeWorkScheduleMatrixSubForm::ResetFilterClick()
{
    if (!ConfirmResetFilter())
        return;
    if (TEmployeeMatrixFilter *quick = QuickFilter())
        quick->Reset();
    // The bar is hidden and the matrix refilled here directly, so the result does not depend on
    // whether Reset reports a change by itself.
    lbResetFilter->setVisible(false);
    if (TEmployeeMatrixEx *matrix = Matrix())
        matrix->FillMatrix();
    UpdateCreateRowsLink();
}

void RegisterEmployeeWorkScheduleMatrix()
{
    // Stores the page class for later creation; no widget is made here.
    EmployeeWorkSchedulePageClass() = FormClassOf<TEmployeeWorkScheduleMatrixSubForm>();
}
