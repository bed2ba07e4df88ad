#pragma once
// Localised texts: a text the user sees is a constant pair of an English and a
// Russian form, defined next to the code that uses it:
//
//   constexpr TLocalizedString sFileNotFound{u"File not found: %1",
//                                            u"Файл не найден:\u00A0%1"};
//
// The Russian form is shown when the active language is 1049 (Russian, the
// default); every other language shows the English form. The language is
// chosen at the first lookup from the command-line parameter "Language".
#include "base/knots/cuNode.h"

#include <QString>
#include <QStringList>
#include <QStringView>

struct TLocalizedString
{
    QStringView English;
    QStringView Russian;
};

constexpr quint16 LANG_RUSSIAN = 1049;
constexpr quint16 LANG_ENGLISH_US = 1033;

// The one localisation object of the process. Listeners get code 1 (both
// parameters 0) after the active or the default language changed.
class TLocalization : public TItfObject
{
public:
    quint16 DefaultLanguage() const { return FDefaultLanguage; }
    void SetDefaultLanguage(quint16 AValue);
    quint16 ActiveLanguage() const { return FActiveLanguage; }
    void SetActiveLanguage(quint16 AValue);
    const QString &ApplicationOriginalTitle() const { return FApplicationOriginalTitle; }
    void SetApplicationOriginalTitle(const QString &AValue) { FApplicationOriginalTitle = AValue; }

private:
    quint16 FDefaultLanguage = 0;
    quint16 FActiveLanguage = 0;
    QString FApplicationOriginalTitle;
};

TLocalization &Localization();

// Chooses the language from the command line (see LanguageFromArguments).
void InitLanguage();
// The locale identifier named by the first "Language=XXX" parameter (name
// compared ignoring case, value in optional double quotes) as a three-letter
// abbreviation of an installed language (compared exactly: "ENU", "RUS", …);
// 1049 when there is no such parameter or the abbreviation is unknown.
quint16 LanguageFromArguments(const QStringList &AArguments);
// The locale identifier of a three-letter language abbreviation; 0 if unknown.
quint16 LanguageByAbbreviation(const QString &AAbbreviation);

QString LoadLocalizedString(const TLocalizedString &AText);
QString FormatLocalizedString(const TLocalizedString &AText, const QStringList &AArgs);
QString GetLocalizedString(const TLocalizedString &AText);
// Fills "%1" … "%n" once each: the first occurrence of each in the template
// (one that does not begin a longer number first), never one that an
// inserted value brought in.
QString FillPlaceholders(QString AText, const QStringList &AArgs);
