#pragma once
// How a phone edit (a combo edit with the masks of the phone formats) takes
// what a person types or pastes: a Russian number written with "+7" or "8",
// blanks, dashes or brackets keeps its ten digits in the short form, a
// foreign one goes into the free form as written, and what is no number is
// refused with a message, never laid into the mask digit by digit.
//
//   new TPhoneEditInput(edit, [&] { return format; },
//                       [&](TPhoneFormat f) { format = f; edit->SetEditMask(…); });
//   …
//   const QString problem = input->Finish(); // at OK: empty when it can be kept
//
// In the short form a "+" typed into the empty edit starts a number in the
// free form (the mask cannot show it); when the edit is left, a Russian
// number so typed goes back into the short form. A digit typed after ten
// that start with 7 or 8 drops that first digit (the trunk or country code:
// "89215551234" typed); blanks, dashes and brackets typed are left to the
// mask's own layout. A pasted text holding a "+" or at least ten digits is
// read as a whole number; a shorter piece goes into the mask as typed.
#include "base/values/cuPhoneText.h"

#include <QObject>
#include <QPointer>

#include <functional>

class TCustomComEdit;

class TPhoneEditInput : public QObject
{
    Q_OBJECT
public:
    using TFormatOf = std::function<TPhoneFormat()>;
    // Sets the format and the edit's mask for it.
    using TSetFormat = std::function<void(TPhoneFormat)>;

    TPhoneEditInput(TCustomComEdit *AEdit, TFormatOf AFormatOf, TSetFormat ASetFormat);

    // Puts a whole number into the edit as ReadPhoneEntry reads it, in the
    // edit's full mask when the digits fit it, else in the entry's format;
    // false, with the reason in a message box, when it is refused.
    bool Enter(const QString &AText);
    // Ends a number begun with "+" in the free form (a Russian one goes back
    // into the short form) and gives why the edit's number cannot be kept:
    // refused by ReadPhoneEntry or an incomplete mask; empty when it can.
    QString Finish();

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    bool KeyPressed(const QString &AText);
    void Pasted(const QString &AText);
    void Show(const QString &AText);

    QPointer<TCustomComEdit> FEdit;
    TFormatOf FFormatOf;
    TSetFormat FSetFormat;
    // The free form was taken by a "+" typed into the short form's edit.
    bool FFreeByPlus = false;
};
