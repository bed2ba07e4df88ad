/*
 * Compile-time string pairs, English text first and Russian second, each a single inline object
 * shared by all includers. An ampersand marks the accelerator letter, placed separately for each
 * language; the OK, Cancel, Close and Done captions carry none.
 */
#pragma once
// The captions of the standard dialog buttons, in both languages.
#include "base/values/cuLocalization.h"

inline constexpr TLocalizedString sButtonOK{u"OK", u"OK"};
inline constexpr TLocalizedString sButtonCancel{u"Cancel", u"Отмена"};
inline constexpr TLocalizedString sButtonClose{u"Close", u"Закрыть"};
inline constexpr TLocalizedString sButtonBack{u"< &Back", u"< На&зад"};
inline constexpr TLocalizedString sButtonNext{u"&Next >", u"Да&лее >"};
inline constexpr TLocalizedString sButtonDone{u"Done", u"Готово"};
inline constexpr TLocalizedString sButtonYes{u"&Yes", u"&Да"};
inline constexpr TLocalizedString sButtonNo{u"&No", u"&Нет"};
inline constexpr TLocalizedString sButtonAbort{u"&Abort", u"&Прервать"};
inline constexpr TLocalizedString sButtonRetry{u"&Retry", u"&Повторить"};
inline constexpr TLocalizedString sButtonIgnore{u"&Ignore", u"Пр&опустить"};
