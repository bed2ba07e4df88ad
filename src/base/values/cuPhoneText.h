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
// FormatPhoneNumberSpaced with "+7 " in front of a non-empty result.
QString FormatPhoneNumberWithCode(const QString &S);
// Only "+" and the digits.
QString ExtractPhoneChars(const QString &S);
// Digits and "+"; 11 characters starting with "8" become "+7" and the rest.
QString NormalizePhoneNumber(const QString &S);
// The digits; empty when S holds a letter; 11 digits starting with "8" start
// with "7" instead.
QString PhoneToDigits(const QString &S);
