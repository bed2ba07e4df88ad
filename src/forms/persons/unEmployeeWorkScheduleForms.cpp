/*
 * Builds and runs the work schedule's dialogs: a window for a single record, and a dialog that
 * collects a period, week days and times. Adding settles the kind, the employee and the default
 * times before the window is created, so a cancelled choice of employee opens nothing. Editing
 * takes the kind from the stored record instead. Both then pass through one helper that lays the
 * window out for that kind and opens it. The period dialog only turns values into texts and back;
 * writing the shifts is left to its caller.
 */
#include "forms/persons/unEmployeeWorkScheduleForms.h"

#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "base/values/cuDateTime.h"
#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unLookupFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/pickers/unSelectClient.h"
#include "model/persons/unEmployeesTables.h"
#include "model/settings/unGenTable.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

namespace
{

constexpr TLocalizedString sEwsMain{u"Main", u"Основное"};
constexpr TLocalizedString sEwsOK{u"OK", u"OK"};
constexpr TLocalizedString sEwsCancel{u"Cancel", u"Отмена"};

// A time is a fraction of a day, so it is rounded to whole minutes: 0.375 gives 540 and prints as
// 09:00.
QString EwsTimeText(TDateTime ATime)
{
    // The remainder keeps the result inside one day: a time a few seconds before midnight rounds
    // to 1440 minutes and becomes 00:00, not 24:00.
    const int minutes = int(std::lround(TimeOf(ATime) * 24 * 60)) % (24 * 60);
    return QString::asprintf("%02d:%02d", minutes / 60, minutes % 60);
}

// The inverse of EwsTimeText for typed text. It tries hours and minutes first and then the form
// with seconds, so both 9:30 and 9:30:15 are taken.
TDateTime EwsTextToTime(const QString &AText)
{
    QTime time = QTime::fromString(AText.trimmed(), QStringLiteral("H:mm"));
    if (!time.isValid())
        time = QTime::fromString(AText.trimmed(), QStringLiteral("H:mm:ss"));
    // Empty text fails both formats as well and ends here, so a caller gets either a real time or
    // an exception.
    if (!time.isValid())
        throw EConvertError(QStringLiteral("\"%1\" не является правильным временем").arg(AText));
    return EncodeTime(time.hour(), time.minute(), time.second());
}

// Builds and opens the window; one that fails is freed and the error passes on.
template <class F> void EwsOpen(TEmployeeWorkScheduleForm *AForm, TEmployeeWorkScheduleTable *ATable,
                                int AKind, F &&AOpen)
{
    // The try covers the layout as well as the opening, since either may raise while the window is
    // still held only by this raw pointer.
    try {
        AForm->Build(ATable, AKind);
        AOpen();
    } catch (...) {
        // Only the failing path deletes the window. After a normal return it must not be touched
        // here. The bare throw keeps the type of the original error for the caller.
        delete AForm;
        throw;
    }
}

} // namespace

// A kind other than vacation or sick leave takes the caption of a shift, so an unexpected value
// still gets a title. The edit captions follow the same rule.
QString EmployeeWorkScheduleAddCaption(int AKind)
{
    switch (AKind) {
    case ewkVacation:
        return QStringLiteral("Добавление отпуска");
    case ewkSickLeave:
        return QStringLiteral("Добавление больничного");
    default:
        return QStringLiteral("Добавление рабочей смены");
    }
}

QString EmployeeWorkScheduleEditCaption(int AKind)
{
    switch (AKind) {
    case ewkVacation:
        return QStringLiteral("Отпуск");
    case ewkSickLeave:
        return QStringLiteral("Больничный");
    default:
        return QStringLiteral("Рабочая смена");
    }
}

// ---- default times

TDateTime TEmployeeWorkScheduleTimes::WorkStart() const
{
    // The fallbacks go in before the comparison, so one missing time still gives an ordered pair:
    // a start of 20:00 with no finish compares 20:00 with 18:00, and the day runs from 18:00 to
    // 20:00.
    const TDateTime start = Start.IsNull() ? EncodeTime(9, 0) : Start.ToFloat();
    const TDateTime finish = Finish.IsNull() ? EncodeTime(18, 0) : Finish.ToFloat();
    return qMin(start, finish);
}

// Must use the same fallbacks as WorkStart. If they differed, the two methods could return ends
// that do not belong to one pair.
TDateTime TEmployeeWorkScheduleTimes::WorkFinish() const
{
    const TDateTime start = Start.IsNull() ? EncodeTime(9, 0) : Start.ToFloat();
    const TDateTime finish = Finish.IsNull() ? EncodeTime(18, 0) : Finish.ToFloat();
    return qMax(start, finish);
}

// Each way out that finds no settings returns both times as Null, which lets callers tell "not
// set" from a real midnight, whose value is 0.
TEmployeeWorkScheduleTimes TEmployeeWorkScheduleTimes::Load()
{
    TEmployeeWorkScheduleTimes times;
    TGenTable *gen = Gen();
    if (!gen || !gen->Active())
        return times;
    // The lock spans both the positioning and the reads, because the field values below belong to
    // the record that Locate made current.
    TTableReadLock lock(gen);
    if (!gen->Locate(GenRecordID))
        return times;
    // The two times are read independently, so one may be set while the other stays Null.
    if (TTlmTimeField *start = gen->EmployeeWorkScheduleDefaultStartTime();
        start && start->Active() && !start->IsNull())
        times.Start = TVariant(double(start->Value()));
    if (TTlmTimeField *finish = gen->EmployeeWorkScheduleDefaultFinishTime();
        finish && finish->Active() && !finish->IsNull())
        times.Finish = TVariant(double(finish->Value()));
    return times;
}

// ---- the record window

void TEmployeeWorkScheduleForm::Build(TEmployeeWorkScheduleTable *ATable, int AKind)
{
    // Expects a window that has not been built yet: the fields are added in the order they appear,
    // and woContinuesRow puts a field on the row of the one before it. The kind is fixed here, so
    // a window cannot switch between the shift layout and the dates-only layout later.
    TWaitCursor wait;
    FKind = AKind;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sEwsMain), -1, 0, true)->Wrapper;
    AddLookupField(main, ATable->Employee(), woWidthFull);
    // Only a shift shows times. For a sick leave or a vacation the row is just the start date, the
    // dash and the finish date.
    const bool shift = AKind == ewkWorkShift;
    AddField(main, ATable->Start()->Date());
    if (shift) {
        TCustomWrap *time = AddField(main, ATable->Start()->Time(), woContinuesRow);
        Q_UNUSED(time);
    }
    main->AddLabel(QStringLiteral("–"), woContinuesRow);
    AddField(main, ATable->Finish()->Date(), woContinuesRow);
    if (shift)
        AddField(main, ATable->Finish()->Time(), woContinuesRow);
    // Marks get a place beside the notes only when the marks table is of the expected type, the
    // field is active and there are manual marks to choose from. Otherwise the notes take the full
    // width.
    auto *marks = dynamic_cast<TMarksTable *>(ATable->MarksTable());
    if (marks && ATable->Marks() && ATable->Marks()->Active() && marks->HasManualMarks(0)) {
        AddField(main, ATable->Marks(), TWrapOptions(woWidthThird) | woHeightFull);
        AddFieldAsMemo(main, ATable->Notes(),
                       TWrapOptions(woContinuesRow) | woWidthFull | woHeightFull);
    } else {
        AddFieldAsMemo(main, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
    }
    if (Global())
        setWindowIcon(QIcon(QPixmap::fromImage(
            Global()->iml16()->Image(TEmployeeWorkScheduleTable::GetImageIndexEx(AKind)))));
}

// Returns a reference to the one shared function object, so assigning to it changes the picker for
// later callers, including the period command of the employees section. It may be set empty, which
// callers test before the call.
std::function<bool(TID &AID)> &EmployeeWorkScheduleEmployeePicker()
{
    static std::function<bool(TID &)> picker = &SelectEmployee;
    return picker;
}

bool EmployeeWorkScheduleFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("EmployeeWorkScheduleFormExecuteAdd"));
    auto *table = dynamic_cast<TEmployeeWorkScheduleTable *>(AParams.Table);
    if (!table)
        return false;
    // Work goes on in a copy, so the employee and times added below do not appear in the caller's
    // parameters.
    TAddFormParams params = AParams;
    // A missing kind means a shift. The kind has to be known before the window exists, because it
    // decides both the layout and the caption.
    const TVariant kindValue = params.GetInitialValue(table->Kind());
    const int kind = kindValue.IsNull() ? ewkWorkShift : kindValue.ToInteger();
    TTlmField *employeeField = table->Employee()->ID();
    TVariant employee = params.GetInitialValue(employeeField);
    // An employee that is present but blank counts as not given, so the picker is asked in that
    // case too.
    if (employee.IsNull() || employee.ToText().isEmpty()) {
        TID id;
        const auto &picker = EmployeeWorkScheduleEmployeePicker();
        if (!picker || !picker(id) || id.isEmpty())
            return false;
        // The blank entry may still be in the list, so it is removed first and the field does not
        // end up with two initial values.
        params.RemoveInitialValue(employeeField);
        params.AddInitialValue(employeeField, TVariant(id));
    }
    // The test is for a missing entry, not an empty one: a time the caller passed, even a Null,
    // wins over the default. With no default stored nothing is added. The 09:00 and 18:00
    // fallbacks are not used here.
    const TEmployeeWorkScheduleTimes times = TEmployeeWorkScheduleTimes::Load();
    if (params.IndexOfInitialValueField(table->Start()->Time()) < 0 && !times.Start.IsNull())
        params.AddInitialValue(table->Start()->Time(), times.Start);
    if (params.IndexOfInitialValueField(table->Finish()->Time()) < 0 && !times.Finish.IsNull())
        params.AddInitialValue(table->Finish()->Time(), times.Finish);
    auto *form = new TEmployeeWorkScheduleForm();
    bool stored = false;
    // The lambda writes to a local by reference, which is sound because EwsOpen calls it before
    // returning. The result is whatever ExecuteAdd reported.
    EwsOpen(form, table, kind,
            [&] { stored = form->ExecuteAdd(params, EmployeeWorkScheduleAddCaption(kind)); });
    return stored;
}

bool EmployeeWorkScheduleFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("EmployeeWorkScheduleFormExecuteEdit"));
    auto *table = dynamic_cast<TEmployeeWorkScheduleTable *>(AParams.Table);
    if (!table)
        return false;
    // Stands when the record cannot be located, so the window is then laid out as a shift.
    int kind = ewkWorkShift;
    {
        // The inner block releases the read lock before the window opens. Without it the table
        // would stay locked for as long as ExecuteEdit runs.
        TTableReadLock lock(table);
        if (table->Locate(AParams.RecordID))
            kind = table->Kind()->Value();
    }
    auto *form = new TEmployeeWorkScheduleForm();
    EwsOpen(form, table, kind,
            [&] { form->ExecuteEdit(AParams, EmployeeWorkScheduleEditCaption(kind)); });
    // True says that the table was of the right type and the window opened without an error, not
    // that anything was changed.
    return true;
}

// ---- the period fill

TEmployeeWorkScheduleFill TEmployeeWorkScheduleFill::Defaults(TDateTime AToday,
                                                              const TEmployeeWorkScheduleTimes &ATimes)
{
    TEmployeeWorkScheduleFill fill;
    // DateOf drops the time of day first: called on the 14th at 15:20, this gives the 15th at
    // 00:00.
    fill.Period.Start = DateOf(AToday) + 1;
    fill.Period.Finish = fill.Period.Start;
    for (int day = 1; day <= 7; ++day)
        fill.WeekDays[day] = true;
    // Unlike WorkStart and WorkFinish, the pair is not put in order: defaults of 22:00 and 06:00
    // are proposed just so.
    fill.StartTime = ATimes.Start.IsNull() ? EncodeTime(9, 0) : ATimes.Start.ToFloat();
    fill.FinishTime = ATimes.Finish.IsNull() ? EncodeTime(18, 0) : ATimes.Finish.ToFloat();
    return fill;
}

TFillEmployeeWorkScheduleForm::TFillEmployeeWorkScheduleForm(QWidget *AParent)
    : TBaseForm(AParent)
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    // The mask lets digits be left out, so a half-filled date can reach Values and has to be dealt
    // with there. The width is measured on a text one digit longer than the mask, plus room for
    // the frame.
    const auto dateEdit = [this] {
        auto *edit = new QLineEdit(this);
        edit->setInputMask(QStringLiteral("00.00.0000"));
        InstallMaskedClickCaret(edit);
        edit->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 16);
        return edit;
    };
    // The list offers full hours only, but the box is editable, so 9:30 can be typed. The text may
    // therefore be anything and is checked in Values.
    const auto timeEdit = [this] {
        auto *edit = new QComboBox(this);
        edit->setEditable(true);
        for (int hour = 0; hour < 24; ++hour)
            edit->addItem(QString::asprintf("%02d:00", hour));
        edit->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00:000")) + 40);
        return edit;
    };
    ce1 = dateEdit();
    ce2 = dateEdit();
    grid->addWidget(new QLabel(QStringLiteral("Период с"), this), 0, 0);
    auto *period = new QHBoxLayout();
    period->addWidget(ce1);
    period->addWidget(new QLabel(QStringLiteral("по"), this));
    period->addWidget(ce2);
    period->addStretch();
    grid->addLayout(period, 0, 1);

    grid->addWidget(new QLabel(QStringLiteral("Дни недели"), this), 1, 0);
    auto *days = new QHBoxLayout();
    // Monday comes first, and the order must match TWeekDays: box 0 stands for day 1 and box 6 for
    // day 7.
    const char16_t *names[7] = {u"Пн", u"Вт", u"Ср", u"Чт", u"Пт", u"Сб", u"Вс"};
    for (int i = 0; i < 7; ++i) {
        cbW[i] = new QCheckBox(QString::fromUtf16(names[i]), this);
        cbW[i]->setChecked(true);
        days->addWidget(cbW[i]);
    }
    bcWeekDays = new QPushButton(QStringLiteral("Все"), this);
    bcWeekDays->setToolTip(QStringLiteral("Отметить все дни или снять отметки"));
    connect(bcWeekDays, &QPushButton::clicked, this, [this] { ToggleWeekDays(); });
    days->addWidget(bcWeekDays);
    days->addStretch();
    grid->addLayout(days, 1, 1);

    ceTimeFrom = timeEdit();
    ceTimeTo = timeEdit();
    grid->addWidget(new QLabel(QStringLiteral("Время с"), this), 2, 0);
    auto *times = new QHBoxLayout();
    times->addWidget(ceTimeFrom);
    times->addWidget(new QLabel(QStringLiteral("до"), this));
    times->addWidget(ceTimeTo);
    times->addStretch();
    grid->addLayout(times, 2, 1);
    layout->addLayout(grid);
    layout->addSpacing(12);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    btOK = new QPushButton(LoadLocalizedString(sEwsOK), this);
    btOK->setDefault(true);
    btCancel = new QPushButton(LoadLocalizedString(sEwsCancel), this);
    // OK goes through OKClick instead of straight to accept, so that bad input can keep the dialog
    // open.
    connect(btOK, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    layout->setContentsMargins(16, 16, 16, 12);
    if (Global() && EmployeeWorkScheduleTable)
        setWindowIcon(QIcon(
            QPixmap::fromImage(Global()->iml16()->Image(EmployeeWorkScheduleTable->ImageIndex()))));
}

void TFillEmployeeWorkScheduleForm::SetValues(const TEmployeeWorkScheduleFill &AValues)
{
    ce1->setText(DateToText(AValues.Period.Start));
    ce2->setText(DateToText(AValues.Period.Finish));
    for (int i = 0; i < 7; ++i)
        cbW[i]->setChecked(AValues.WeekDays[i + 1]);
    // The edit text is set rather than an item selected, because a default such as 08:45 is not in
    // the list of full hours.
    ceTimeFrom->setEditText(EwsTimeText(AValues.StartTime));
    ceTimeTo->setEditText(EwsTimeText(AValues.FinishTime));
}

// Reads the widgets afresh on each call and changes nothing, so it serves both as the check behind
// OK and as the source of the result.
TEmployeeWorkScheduleFill TFillEmployeeWorkScheduleForm::Values() const
{
    TEmployeeWorkScheduleFill values;
    values.Period.Start = TextToDate(ce1->text());
    values.Period.Finish = TextToDate(ce2->text());
    // Equal dates pass and mean a single day. The two times are not compared, so 22:00 to 06:00 is
    // accepted.
    if (values.Period.Start > values.Period.Finish)
        throw Exception(
            QStringLiteral("Дата окончания периода должна быть позже или равна дате начала"));
    values.StartTime = EwsTextToTime(ceTimeFrom->currentText());
    values.FinishTime = EwsTextToTime(ceTimeTo->currentText());
    for (int i = 0; i < 7; ++i)
        values.WeekDays[i + 1] = cbW[i]->isChecked();
    return values;
}

void TFillEmployeeWorkScheduleForm::ToggleWeekDays()
{
    // The state is gathered in full before any box changes. With five days checked the first click
    // checks all seven, and the next one clears them.
    bool all = true;
    for (QCheckBox *box : cbW)
        all = all && box->isChecked();
    for (QCheckBox *box : cbW)
        box->setChecked(!all);
}

void TFillEmployeeWorkScheduleForm::OKClick()
{
    // The values are built only to see whether they raise. If they do, accept is skipped, the
    // message is shown and the user can correct the text. The catch also keeps the exception from
    // leaving a Qt slot.
    try {
        (void)Values();
        accept();
    } catch (...) {
        ApplicationHandleException();
    }
}

bool FillEmployeeWorkScheduleFormExecute(const QString &ACaption, TEmployeeWorkScheduleFill &AValues)
{
    LogInfo(QStringLiteral("FillEmployeeWorkScheduleFormExecute"));
    TFillEmployeeWorkScheduleForm form;
    form.setWindowTitle(ACaption);
    // The caller's values fill the dialog and are overwritten only after OK, so a cancel leaves
    // them as they were.
    form.SetValues(AValues);
    if (form.exec() != QDialog::Accepted)
        return false;
    AValues = form.Values();
    return true;
}
