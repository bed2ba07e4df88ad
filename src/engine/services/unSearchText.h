#pragma once
// Word search: a query split into words, each also retyped as if it had been
// typed in the other keyboard layout (Latin keys pressed while the Cyrillic
// layout was meant, or the reverse), with the short Russian stop words
// optionally left out. The string filter of the grids and several search boxes
// share it. Lower case is the user locale's.
#include <QFlags>
#include <QString>
#include <QStringList>

enum TSearchTextOption : unsigned {
    stoKillPrepositions = 1u << 0,
    stoWordStarts = 1u << 1,
    stoEE = 1u << 2,
    stoAllKeyboardLayouts = 1u << 3,
};
Q_DECLARE_FLAGS(TSearchTextOptions, TSearchTextOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSearchTextOptions)

class TSearchText
{
public:
    // The longest runs of letters, decimal digits and "_", in order; each
    // lower-cased with AToLower.
    static QStringList GetWords(const QString &S, bool AToLower);
    // Every character retyped key for key into the other layout; characters
    // of neither layout stay.
    static QString TextToLatinKeyboardLayout(const QString &S);
    static QString TextToCyrKeyboardLayout(const QString &S);
    // The stop words that stoKillPrepositions removes, in their order.
    static const QStringList &StopWords();

    const QString &Query() const { return FQuery; }
    void SetQuery(const QString &AValue);
    TSearchTextOptions Options() const { return FOptions; }
    void SetOptions(TSearchTextOptions AValue);

    // Index-parallel: the lower-cased words and their two layout forms.
    const QStringList &Words() const { return FWords; }
    const QStringList &WordsLatin() const { return FWordsLatin; }
    const QStringList &WordsCyr() const { return FWordsCyr; }

private:
    void Update();

    TSearchTextOptions FOptions;
    QString FQuery;
    QStringList FWords;
    QStringList FWordsLatin;
    QStringList FWordsCyr;
};

// The user locale's linguistic lower case.
QString LocaleLower(const QString &S);
// "ё" as "е" and "Ё" as "Е".
QString ReplaceEE(QString S);
