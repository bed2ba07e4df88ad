#pragma once
// Two small dialogs other subsystems call: one asks for a date, the other for
// a date or a period. Dates are whole-day TDateTime values shown as
// "dd.mm.yyyy".
#include "base/values/cuPeriods.h"
#include "controls/layout/baWrappedForm.h"

class TDateForm : public TWrappedForm
{
public:
    TDateForm(const QString &ACaption, const QString &APrompt, TDateTime ADate);
    TEditWrap *DateEdit() const { return FDate; }
    TDateTime Date() const { return FResult; }

protected:
    void DoOK() override;

private:
    TEditWrap *FDate;
    TDateTime FResult = 0;
};

class TDatePeriodForm : public TWrappedForm
{
public:
    TDatePeriodForm(const QString &ACaption, const TDatePeriod &APeriod);
    TRadioButtonsWrap *Mode() const { return FMode; }
    TEditWrap *FromEdit() const { return FFrom; }
    TEditWrap *ToEdit() const { return FTo; }
    bool IsPeriod() const { return FIsPeriod; }
    const TDatePeriod &Period() const { return FResult; }

protected:
    void DoOK() override;

private:
    TRadioButtonsWrap *FMode;
    TEditWrap *FFrom;
    TEditWrap *FTo;
    bool FIsPeriod = false;
    TDatePeriod FResult;
};

// True when confirmed; ADate then holds the entered date.
bool DateFormExecute(const QString &ACaption, const QString &APrompt, TDateTime &ADate);
// True when confirmed; AIsPeriod tells whether a period was chosen (in date
// mode the period is that one day). Cancel leaves both as they were.
bool DatePeriodFormExecute(const QString &ACaption, bool &AIsPeriod, TDatePeriod &APeriod);
bool DatePeriodFormExecute(const QString &ACaption, TDatePeriod &APeriod);

// The refusal of a finish before the start.
extern const QString PeriodFinishBeforeStartMessage;
