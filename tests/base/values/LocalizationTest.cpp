/*
 * Checks how the language is chosen, which form of a string it shows, when listeners hear of a
 * change and how values fill placeholders. Localization() is shared by the tests, so those that
 * switch the language hold a LanguageGuard. It puts Russian back however the test ends.
 */
#include "base/values/cuLocalization.h"

#include <gtest/gtest.h>

namespace {

constexpr TLocalizedString sErrorRead{u"Error read %1 (%2 bytes)",
                                      u"Ошибка чтения %1 (размер файла %2 байт)"};
// An empty English form falls back to the Russian one, even when another language is active.
constexpr TLocalizedString sOnlyRussian{u"", u"Только по-русски"};

struct LanguageGuard
{
    ~LanguageGuard() { Localization().SetActiveLanguage(LANG_RUSSIAN); }
};

} // namespace

TEST(Localization, LanguageFromTheCommandLine)
{
    struct Case
    {
        QStringList args;
        quint16 language;
    } cases[] = {
        {{}, LANG_RUSSIAN},
        {{"Language=ENU"}, LANG_ENGLISH_US},
        {{"language=\"ENU\""}, LANG_ENGLISH_US},
        {{"Language=enu"}, LANG_RUSSIAN}, // abbreviations compare exactly
        {{"Language=XXX"}, LANG_RUSSIAN},
        {{"Language=DEU", "Language=ENU"}, 1031}, // only the first counts
    };
    for (const Case &c : cases)
        EXPECT_EQ(LanguageFromArguments(c.args), c.language) << c.args.join(' ').toStdString();
}

TEST(Localization, FormsAndFallback)
{
    LanguageGuard guard;
    Localization().SetDefaultLanguage(LANG_RUSSIAN);
    Localization().SetActiveLanguage(LANG_RUSSIAN);
    EXPECT_EQ(LoadLocalizedString(sErrorRead), QString("Ошибка чтения %1 (размер файла %2 байт)"));
    Localization().SetActiveLanguage(1031); // any language but Russian shows English
    EXPECT_EQ(LoadLocalizedString(sErrorRead), QString("Error read %1 (%2 bytes)"));
    EXPECT_EQ(LoadLocalizedString(sOnlyRussian), QString("Только по-русски"));
    EXPECT_EQ(FormatLocalizedString(sErrorRead, {"T.ts", "100"}),
              QString("Error read T.ts (100 bytes)"));
}

TEST(Localization, ChangesNotifyListenersOnce)
{
    LanguageGuard guard;
    int calls = 0;
    // Adds up the notification codes, so the expected 1 is a sum and not a plain number of calls.
    const auto listener = TItfNotifyEvent::Make(
        &calls, 0, [&](TItfObject *, NativeInt code, NativeInt, NativeInt) { calls += int(code); });
    Localization().SetActiveLanguage(LANG_RUSSIAN);
    Localization().RegisterListener(listener);
    Localization().SetActiveLanguage(LANG_RUSSIAN);
    Localization().SetActiveLanguage(LANG_ENGLISH_US);
    // Must come before the test returns: the guard, destroyed last, switches the language again,
    // when calls no longer exists for the listener to write to.
    Localization().UnregisterListener(listener);
    EXPECT_EQ(calls, 1);
}

TEST(Localization, Placeholders)
{
    struct Case
    {
        QString text;
        QStringList args;
        QString result;
    } cases[] = {
        {"no placeholders", {"a", "b"}, "no placeholders"},
        {"%1 and %1", {"A"}, "A and %1"},
        {"%2-%1", {"x%2", "y"}, "y-x%2"},
        {"%1 %2", {"a%2"}, "a%2 %2"},
        // A value is inserted once: placeholders it brings stay text.
        {"%1: %2", {"https://h/a%2Fb", "нет ответа"}, "https://h/a%2Fb: нет ответа"},
        {"%2 %1", {"%2", "%1"}, "%1 %2"},
        {"%1 %3 %2", {"%3", "%2", "c"}, "%3 c %2"},
        // "%10" is not the first place of "%1" while a "%1" of its own follows.
        {"%10 %1", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "j a"},
    };
    // Each value goes to the first free place of its number and is not scanned again: one value
    // for "%1 and %1" leaves the second %1 as text.
    for (const Case &c : cases)
        EXPECT_EQ(FillPlaceholders(c.text, c.args), c.result) << c.text.toStdString();
}
