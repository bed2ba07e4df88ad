#pragma once
// Phone numbers: the masks of the phone edit fields and the normal forms by
// which phones are stored and compared.
#include <QString>

enum TPhoneFormat {
    pfRussiaShort, // (ddd)ddd-dd-dd
    pfExt,         // +d(ddd)ddd-dd-dd
    pf23,          // +dd(ddd)ddd-dd-dd
    pf32,          // +ddd(dd)ddd-dd-dd
    pfFree,        // any text
};

// The name of a format in the lists of phone edits ("(000)000-00-00", …,
// "(свободная форма)") and the edit mask of its phone edit, in the stored
// mask form ("mask;save literals;blank") that EditMaskToInputMask translates
// (empty for pfFree).
QString PhoneFormatName(TPhoneFormat AFormat);
QString PhoneFormatEditMask(TPhoneFormat AFormat);
constexpr int PhoneFormatCount = pfFree + 1;

// pfRussiaShort unless AFullPhone; else the first mask whose length and
// punctuation positions APhone matches (the other characters play no part).
TPhoneFormat GetPhoneFormat(const QString &APhone, bool AFullPhone);
// The empty mask gives ""; "+7" and 10 digits, or 11 characters, lose their
// head; 10 characters become "(ddd)ddd-dd-dd"; anything else stays.
QString FormatPhoneNumber(const QString &S);
// The same with the layout "ddd ddd-dd-dd".
QString FormatPhoneNumberSpaced(const QString &S);
// FormatPhoneNumberSpaced with "+7 " in front of a non-empty result; a text
// that starts with "+" and is no number of ten digits after "+7" stays as it
// is (it has its country code).
QString FormatPhoneNumberWithCode(const QString &S);
// Only "+" and the digits.
QString ExtractPhoneChars(const QString &S);
// Digits and "+"; 11 characters starting with "8" become "+7" and the rest.
QString NormalizePhoneNumber(const QString &S);
// The digits; empty when S holds a letter; 11 digits starting with "8" start
// with "7" instead.
QString PhoneToDigits(const QString &S);

// A phone number as a person writes it ("+7 921 555 12 34", "8 (921)
// 555-12-34", "921 555-12-34", "+44 20 7946 0958", pasted with odd blanks
// and dashes), read into what the phone edits keep.
struct TPhoneEntry {
    // pfRussiaShort: Text holds the ten digits after the country code 7;
    // pfFree: Text holds a foreign number as written, from its "+", with its
    // blanks collapsed.
    TPhoneFormat Format = pfRussiaShort;
    QString Text;
    // Why the text is no phone number (a Russian sentence); empty when it is.
    QString Problem;
    bool Valid() const { return Problem.isEmpty(); }
};
// An empty text is a valid empty entry. A Russian number is ten digits after
// "+7", "7" or "8" (or ten digits alone); a foreign one starts with "+" or
// "00" and has 8 to 15 digits. Letters, other signs, too few or too many
// digits are refused.
TPhoneEntry ReadPhoneEntry(const QString &AText);
// The number of digits a format's mask holds (0 for pfFree).
int PhoneFormatDigitCount(TPhoneFormat AFormat);
// ADigits laid into the format's mask ("(921)555-12-34", "+7(921)555-12-34",
// …) when their number is the mask's; empty otherwise (and for pfFree).
QString PhoneDigitsInMask(const QString &ADigits, TPhoneFormat AFormat);
// Why a phone edit's text cannot be kept in its format: a masked number with
// some but not all of its digits; empty when it can (also when empty).
QString PhoneMaskProblem(const QString &AText, TPhoneFormat AFormat);
