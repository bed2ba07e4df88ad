/*
 * Picks the language of the user's texts and produces those texts, with arguments filled in when
 * asked. The choice lives in one shared TLocalization object, where 0 means not chosen yet.
 * LoadLocalizedString makes the choice on first need from the command line, then takes the form
 * for the active language, falling back to the default one. FormatLocalizedString passes the
 * result on to FillPlaceholders, which works on any template.
 */
#include "base/values/cuLocalization.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The installed languages of the system: their three-letter abbreviations and
// locale identifiers.
struct LanguageEntry
{
    const char *Abbreviation;
    quint16 Id;
};

constexpr LanguageEntry kLanguages[] = {
    {"RUS", 1049}, {"ENU", 1033}, {"ENG", 2057}, {"DEU", 1031}, {"FRA", 1036},
    {"ESP", 3082}, {"ITA", 1040}, {"UKR", 1058}, {"BEL", 1059}, {"KKZ", 1087},
    {"TRK", 1055}, {"PLK", 1045}, {"CHS", 2052}, {"JPN", 1041}, {"ARA", 1025},
};

} // namespace

void TLocalization::SetDefaultLanguage(quint16 AValue)
{
    // Setting the value already held sends no notice, so running InitLanguage again with the same
    // outcome stays silent.
    if (FDefaultLanguage == AValue)
        return;
    FDefaultLanguage = AValue;
    Notify(1, 0, 0);
}

void TLocalization::SetActiveLanguage(quint16 AValue)
{
    if (FActiveLanguage == AValue)
        return;
    FActiveLanguage = AValue;
    Notify(1, 0, 0);
}

TLocalization &Localization()
{
    static TLocalization localization;
    return localization;
}

quint16 LanguageByAbbreviation(const QString &AAbbreviation)
{
    for (const LanguageEntry &entry : kLanguages)
        if (AAbbreviation == QLatin1String(entry.Abbreviation))
            return entry.Id;
    return 0;
}

quint16 LanguageFromArguments(const QStringList &AArguments)
{
    for (const QString &argument : AArguments) {
        const qsizetype eq = argument.indexOf(u'=');
        // Requiring eq above 0 skips arguments without "=" as well as those with nothing before
        // it.
        if (eq <= 0 || argument.left(eq).compare(u"Language", Qt::CaseInsensitive) != 0)
            continue;
        QString value = argument.mid(eq + 1);
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        const quint16 id = LanguageByAbbreviation(value);
        // The first Language parameter settles the matter: an unknown abbreviation gives Russian
        // at once, and later parameters are not tried.
        return id ? id : LANG_RUSSIAN;
    }
    return LANG_RUSSIAN;
}

void InitLanguage()
{
    Localization().SetDefaultLanguage(LANG_RUSSIAN);
    QStringList arguments;
    // With no application object the list stays empty and Russian is chosen. That value is
    // nonzero, so LoadLocalizedString will not look at the arguments later.
    if (QCoreApplication::instance())
        arguments = QCoreApplication::arguments().mid(1);
    Localization().SetActiveLanguage(LanguageFromArguments(arguments));
}

QString GetLocalizedString(const TLocalizedString &AText)
{
    auto form = [&](quint16 language) {
        return language == LANG_RUSSIAN ? AText.Russian : AText.English;
    };
    const TLocalization &l = Localization();
    QStringView text = form(l.ActiveLanguage());
    // With 1033 active and 1049 as default, a text lacking its English form is shown in Russian. A
    // default of 0 means no fallback.
    if (text.isEmpty() && l.DefaultLanguage() != 0 && l.DefaultLanguage() != l.ActiveLanguage())
        text = form(l.DefaultLanguage());
    return text.toString();
}

QString LoadLocalizedString(const TLocalizedString &AText)
{
    // GetLocalizedString has no such check: called while the active language is still 0, it takes
    // the English form.
    if (Localization().ActiveLanguage() == 0)
        InitLanguage();
    return GetLocalizedString(AText);
}

QString FillPlaceholders(QString AText, const QStringList &AArgs)
{
    // Every place is found in the template itself, before anything is
    // inserted: a value holding "%2" stays as it is.
    struct TPlace {
        qsizetype At = 0;
        qsizetype Size = 0;
        qsizetype Arg = 0;
    };
    QList<TPlace> places;
    // Tells whether a span overlaps one already claimed, both taken as half-open, so adjacent
    // placeholders such as "%1%2" do not clash.
    const auto taken = [&](qsizetype AAt, qsizetype ASize) {
        for (const TPlace &p : places)
            if (AAt < p.At + p.Size && p.At < AAt + ASize)
                return true;
        return false;
    };
    for (qsizetype i = 0; i < AArgs.size(); ++i) {
        const QString placeholder = u'%' + QString::number(i + 1);
        // The first free occurrence; one that is not the start of a longer
        // number ("%1" of "%10") is preferred.
        qsizetype found = -1;
        for (qsizetype at = AText.indexOf(placeholder); at >= 0;
             at = AText.indexOf(placeholder, at + 1)) {
            if (taken(at, placeholder.size()))
                continue;
            const qsizetype end = at + placeholder.size();
            if (end < AText.size() && AText.at(end).isDigit()) {
                // Kept only as a fallback while the search goes on. In "%10 %1" argument 1 passes
                // over position 0 and takes position 4, leaving "%10" to argument 10; in "%10"
                // alone, a single argument "x" gives "x0".
                if (found < 0)
                    found = at;
                continue;
            }
            found = at;
            break;
        }
        // An argument with no free place is dropped, and a placeholder with no argument stays in
        // the text.
        if (found >= 0)
            places.append({found, placeholder.size(), i});
    }
    // Places were gathered in argument order, but the copying below moves only forward: "%2-%1"
    // with a and b records positions 3 and 0, and sorted they give "b-a".
    std::sort(places.begin(), places.end(),
              [](const TPlace &A, const TPlace &B) { return A.At < B.At; });
    QString result;
    qsizetype from = 0;
    for (const TPlace &p : places) {
        result += QStringView(AText).mid(from, p.At - from);
        result += AArgs[p.Arg];
        from = p.At + p.Size;
    }
    result += QStringView(AText).mid(from);
    return result;
}

QString FormatLocalizedString(const TLocalizedString &AText, const QStringList &AArgs)
{
    return FillPlaceholders(LoadLocalizedString(AText), AArgs);
}
