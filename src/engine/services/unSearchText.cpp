/*
 * Splits a query into lower-cased words and keeps beside each word what the same keys give in the
 * Latin and in the Cyrillic layout. SetQuery and SetOptions both lead to Update, which rebuilds
 * the three lists from the stored query, so that they stay parallel by index. The key maps and the
 * stop word list are made on first use and shared by all objects.
 */
#include "engine/services/unSearchText.h"

#include <QHash>
#include <QLocale>

namespace
{

// Position by position the same key in the two layouts; where a character
// stands twice the earlier position wins.
const QString kLatinKeys = QStringLiteral("~QWERTYUIOP[]ASDFGHJKL;'ZXCVBNM,./");
const QString kCyrKeys = QStringLiteral("ЁЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ.");

using TKeyMap = QHash<QChar, QChar>;

// Both strings must be equally long, since ATo is read at AFrom's index. Each letter pair is
// entered in capitals and in lower case, so retyping keeps the case.
TKeyMap MakeKeyMap(const QString &AFrom, const QString &ATo)
{
    TKeyMap map;
    for (qsizetype i = 0; i < AFrom.size(); ++i) {
        const QChar from = AFrom[i];
        const QChar to = ATo[i];
        if (!map.contains(from))
            map.insert(from, to);
        if (!map.contains(from.toLower()))
            map.insert(from.toLower(), to.toLower());
    }
    return map;
}

QString Retype(const QString &S, const TKeyMap &AMap)
{
    QString result = S;
    for (QChar &c : result) {
        const auto it = AMap.constFind(c);
        if (it != AMap.constEnd())
            c = *it;
    }
    return result;
}

bool IsWordChar(QChar c)
{
    return c.isLetter() || c.isDigit() || c == u'_';
}

} // namespace

QString LocaleLower(const QString &S)
{
    return QLocale().toLower(S);
}

QString ReplaceEE(QString S)
{
    for (QChar &c : S) {
        if (c == u'ё')
            c = u'е';
        else if (c == u'Ё')
            c = u'Е';
    }
    return S;
}

// The loop goes one step past the end, where "word" is false, so that a word ending the text is
// closed too: in "ab, c1" the second word is added at i = 6, the size.
QStringList TSearchText::GetWords(const QString &S, bool AToLower)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= S.size(); ++i) {
        const bool word = i < S.size() && IsWordChar(S[i]);
        if (word && start < 0)
            start = i;
        else if (!word && start >= 0) {
            const QString w = S.mid(start, i - start);
            words << (AToLower ? LocaleLower(w) : w);
            start = -1;
        }
    }
    return words;
}

QString TSearchText::TextToLatinKeyboardLayout(const QString &S)
{
    static const TKeyMap map = MakeKeyMap(kCyrKeys, kLatinKeys);
    return Retype(S, map);
}

// "ghbdtn" gives "привет"; a word already in Cyrillic comes back unchanged, as its letters are not
// in the map.
QString TSearchText::TextToCyrKeyboardLayout(const QString &S)
{
    static const TKeyMap map = MakeKeyMap(kLatinKeys, kCyrKeys);
    return Retype(S, map);
}

const QStringList &TSearchText::StopWords()
{
    static const QStringList words = [] {
        const char16_t *list[] = {
            u"в",     u"на",   u"у",      u"к",     u"перед",  u"около", u"под",  u"за",
            u"с",     u"над",  u"по",     u"о",     u"об",     u"через", u"из",   u"без",
            u"до",    u"от",   u"при",    u"про",   u"для",    u"между", u"ради", u"и",
            u"тоже",  u"также", u"притом", u"зато",  u"чтобы",  u"чтоб",  u"что",  u"потому",
            u"да",    u"но",   u"же",     u"а",     u"то",     u"зато",  u"как",  u"где",
            u"куда",  u"откуда", u"дабы",  u"хотя",  u"хоть",   u"так",   u"бы",   u"б",
            u"если",  u"ли",   u"вот",    u"вон",   u"таки",   u"все",   u"всё",  u"те",
            u"тот",   u"та"};
        QStringList result;
        for (const char16_t *w : list)
            result << QString::fromUtf16(w);
        return result;
    }();
    return words;
}

void TSearchText::SetQuery(const QString &AValue)
{
    if (AValue == FQuery)
        return;
    FQuery = AValue;
    Update();
}

void TSearchText::SetOptions(TSearchTextOptions AValue)
{
    if (AValue == FOptions)
        return;
    FOptions = AValue;
    Update();
}

// The order of steps matters. The layout forms are made before "ё" is replaced, so "ёлка" gives
// "~krf" and not "tkrf". Stop words are also matched before it, which is why the list holds both
// "все" and "всё".
void TSearchText::Update()
{
    FWords = GetWords(FQuery, true);
    FWordsLatin.clear();
    FWordsCyr.clear();
    for (const QString &w : std::as_const(FWords)) {
        FWordsLatin << TextToLatinKeyboardLayout(w);
        FWordsCyr << TextToCyrKeyboardLayout(w);
    }
    if (FOptions.testFlag(stoKillPrepositions)) {
        // Runs backwards so that a removal does not shift the indexes still to be visited. Only
        // the word as typed is tested: "yf" stays, though its Cyrillic form is the stop word "на".
        for (qsizetype i = FWords.size() - 1; i >= 0; --i)
            if (StopWords().contains(FWords[i])) {
                FWords.removeAt(i);
                FWordsLatin.removeAt(i);
                FWordsCyr.removeAt(i);
            }
    }
    if (FOptions.testFlag(stoEE)) {
        for (QString &w : FWords)
            w.replace(u'ё', u'е');
        for (QString &w : FWordsCyr)
            w.replace(u'ё', u'е');
    }
}
