/*
 * Steers typing, pasting and leaving of a phone edit through one event filter and the edit's paste
 * callback. Whole numbers go through Enter(), which picks the format and shows the text; single
 * keys go through KeyPressed(), and loss of focus through Finish(). The format itself lives with
 * the owner and is reached by the two callbacks, so it is asked for afresh on each call.
 * FFreeByPlus links the steps: KeyPressed() sets it and a later Enter() or Finish() clears it.
 */
#include "controls/widgets/baPhoneEdit.h"

#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baComEdit.h"

#include <QKeyEvent>

namespace {

// Keeps ASCII digits only, so the mask's own characters drop out: "(921) 555" gives "921555".
QString PhoneEditDigits(const QString &AText)
{
    QString digits;
    for (QChar c : AText)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

bool PhoneEditFullMask(TPhoneFormat AFormat)
{
    return AFormat == pfExt || AFormat == pf23 || AFormat == pf32;
}

} // namespace

// The edit is the parent, so this object is deleted with it and the callbacks must stay callable
// until then.
TPhoneEditInput::TPhoneEditInput(TCustomComEdit *AEdit, TFormatOf AFormatOf, TSetFormat ASetFormat)
    : QObject(AEdit), FEdit(AEdit), FFormatOf(std::move(AFormatOf)),
      FSetFormat(std::move(ASetFormat))
{
    AEdit->installEventFilter(this);
    AEdit->OnPaste = [this](TCustomComEdit *, const QString &AText) { Pasted(AText); };
}

void TPhoneEditInput::Show(const QString &AText)
{
    FEdit->setText(AText);
    FEdit->end(false);
}

bool TPhoneEditInput::Enter(const QString &AText)
{
    if (!FEdit)
        return false;
    const TPhoneEntry entry = ReadPhoneEntry(AText);
    // A refused text leaves the edit, its format and FFreeByPlus as they were.
    if (!entry.Valid()) {
        ShowMessageBox(entry.Problem, {}, MB_OK | MB_ICONWARNING);
        return false;
    }
    FFreeByPlus = false;
    const TPhoneFormat format = FFormatOf();
    if (PhoneEditFullMask(format) && !entry.Text.isEmpty()) {
        // The short form holds no country code, so 9215551234 becomes 79215551234 before it is
        // laid into a full mask.
        const QString digits = entry.Format == pfRussiaShort ? QStringLiteral("7") + entry.Text
                                                              : PhoneEditDigits(entry.Text);
        const QString masked = PhoneDigitsInMask(digits, format);
        // An empty result means the digits do not fit; the entry's own format is used below
        // instead.
        if (!masked.isEmpty()) {
            Show(masked);
            return true;
        }
    }
    // An empty entry keeps the present format unless that is the short one. The format is set
    // before the text is shown, so that the text meets the new mask.
    if (format != entry.Format && !(entry.Text.isEmpty() && format != pfRussiaShort))
        FSetFormat(entry.Format);
    Show(entry.Format == pfRussiaShort ? PhoneDigitsInMask(entry.Text, pfRussiaShort)
                                       : entry.Text);
    return true;
}

QString TPhoneEditInput::Finish()
{
    if (!FEdit)
        return {};
    const TPhoneFormat format = FFormatOf();
    if (FFreeByPlus && format == pfFree) {
        const QString text = FEdit->text();
        if (PhoneEditDigits(text).isEmpty()) {
            // Only the "+": the edit is empty again, in the short form.
            FFreeByPlus = false;
            FSetFormat(pfRussiaShort);
            Show(QString());
            return {};
        }
        const TPhoneEntry entry = ReadPhoneEntry(text);
        // FFreeByPlus stays set here, so the next call reads the corrected text again.
        if (!entry.Valid())
            return entry.Problem;
        FFreeByPlus = false;
        if (entry.Format == pfRussiaShort)
            FSetFormat(pfRussiaShort);
        Show(entry.Format == pfRussiaShort ? PhoneDigitsInMask(entry.Text, pfRussiaShort)
                                           : entry.Text);
        return {};
    }
    // The format was changed by other means since the "+", so the mark no longer applies.
    if (format != pfFree)
        FFreeByPlus = false;
    return PhoneMaskProblem(FEdit->TypedText(), format);
}

void TPhoneEditInput::Pasted(const QString &AText)
{
    // A whole number replaces what the edit holds; a piece goes in where the
    // caret stands, through the mask. The free form chosen for a number
    // takes any text.
    const bool whole = AText.contains(u'+') || PhoneEditDigits(AText).size() >= 10;
    if (whole && (FFormatOf() != pfFree || FFreeByPlus))
        Enter(AText);
    else
        FEdit->insert(AText);
}

bool TPhoneEditInput::KeyPressed(const QString &AText)
{
    // Keys that give no single character, such as arrows, are left to the edit, as is all typing
    // in other formats.
    if (AText.size() != 1 || FFormatOf() != pfRussiaShort || FEdit->isReadOnly())
        return false;
    const QString digits = PhoneEditDigits(FEdit->text());
    if (AText == u"+" && digits.isEmpty()) {
        // The mask has no room for a country code: the number goes on in
        // the free form.
        FSetFormat(pfFree);
        FFreeByPlus = true;
        Show(QStringLiteral("+"));
        return true;
    }
    const QChar key = AText[0];
    // Blanks, dashes and brackets typed go nowhere: the mask lays the digits
    // out (at its own dashes they would skip a place and leave a blank).
    if (key.isSpace() || key == u'-' || key == u'(' || key == u')' || key == u'.' ||
        key == u'\u2013')
        return true;
    // Applies only with the caret at the end and nothing selected, where the full mask would have
    // no place for the digit. With 8921555123 in the edit, typing 4 drops the 8 and shows
    // 9215551234.
    if (key >= u'0' && key <= u'9' && digits.size() == 10 && !FEdit->hasSelectedText() &&
        FEdit->cursorPosition() >= int(FEdit->text().size()) &&
        (digits[0] == u'7' || digits[0] == u'8')) {
        Show(PhoneDigitsInMask(digits.mid(1) + key, pfRussiaShort));
        return true;
    }
    return false;
}

bool TPhoneEditInput::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FEdit) {
        if (AEvent->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(AEvent);
            // Shortcuts pass by untouched; Shift is not tested, since many keyboards need it for
            // "+".
            if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                KeyPressed(key->text()))
                return true;
        } else if (AEvent->type() == QEvent::FocusOut) {
            // The returned problem is dropped here: leaving the edit only tidies the number, and
            // the text of the problem reaches those who call Finish() themselves.
            Finish();
        }
    }
    return QObject::eventFilter(AWatched, AEvent);
}
