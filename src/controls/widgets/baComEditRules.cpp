/*
 * Works out from plain strings, counts and rectangles what a combo edit shows and where, and keeps
 * no changing state between calls. FilterComEditItems turns the item texts into row indexes by
 * asking ComEditItemMatches about them; the list's row count and position are separate
 * calculations. For masked input, EditMaskToInputMask builds the Qt mask string, while
 * MaskedClickCaret and MaskedTypedText read such a string back through ReadInputMaskPlaces and
 * compare it with the displayed text through TypedEnd.
 */
#include "controls/widgets/baComEditRules.h"

#include "base/values/cuFormatSettings.h"

#include <algorithm>

bool ComEditItemMatches(const QString &AItem, const QString &AText, bool ASubstring)
{
    if (ASubstring)
        return AItem.toUpper().contains(AText.toUpper());
    return AItem.startsWith(AText);
}

TComEditFilter FilterComEditItems(const QStringList &AItems, const QString &AText,
                                  TComEditItemsFilterMethod AMethod, bool ASubstring)
{
    TComEditFilter result;
    // An empty text would match every item anyway, so it switches the filtering off just as
    // ifmNone does.
    const bool filter = AMethod != ifmNone && !AText.isEmpty();
    for (int i = 0; i < AItems.size(); ++i)
        if (!filter || ComEditItemMatches(AItems[i], AText, ASubstring))
            result.Indexes.append(i);
    // The comparison here is exact. With the items "Ab" and "Cd" the text "Ab" leaves one
    // identical row and closes the list, while "ab" with ASubstring keeps it open with that row
    // selected.
    if (AMethod != ifmNone && (result.Indexes.isEmpty() || (result.Indexes.size() == 1 &&
                                                            AItems[result.Indexes[0]] == AText))) {
        result.Close = true;
        return result;
    }
    if (!AText.isEmpty())
        for (int row = 0; row < result.Indexes.size(); ++row)
            if (AItems[result.Indexes[row]].compare(AText, Qt::CaseInsensitive) == 0) {
                result.SelectedRow = row;
                break;
            }
    return result;
}

TTextSpan WordAtCaret(const QString &AText, int ACaret)
{
    // The clamp keeps both scans inside the text. For "ab cde" and caret 4 the span is 3 to 6;
    // between two spaces it is empty and stays at the caret.
    ACaret = qBound(0, ACaret, int(AText.size()));
    TTextSpan span{ACaret, ACaret};
    while (span.Start > 0 && AText[span.Start - 1] != u' ')
        --span.Start;
    while (span.End < AText.size() && AText[span.End] != u' ')
        ++span.End;
    return span;
}

int StepComEditItem(const QStringList &AItems, const QString &AText, bool AForward)
{
    if (AItems.isEmpty())
        return -1;
    int index = -1;
    for (int i = 0; i < AItems.size(); ++i)
        if (AItems[i].compare(AText, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    // A text not found leaves index at -1, so a step forward gives 0 and a step back gives -2,
    // raised to 0. At either end the step stays put and does not wrap.
    return qBound(0, index + (AForward ? 1 : -1), int(AItems.size()) - 1);
}

int ComEditRowsShown(int AItemsCount, int AListCount, bool AAutoHeight)
{
    int rows = qMin(AItemsCount, 12);
    if (AAutoHeight)
        rows = qMin(rows, AListCount);
    return rows;
}

QRect PlaceComEditList(const QRect &AEditOnScreen, const QSize &AListSize, const QRect &AScreen)
{
    QRect list(QPoint(AEditOnScreen.left(), AEditOnScreen.top() + AEditOnScreen.height() - 1),
               AListSize);
    // With a screen from 0 to 1000 and an edit at top 900, height 20, a list of height 200 would
    // end at 1119, so it moves up to top 700. A height of 950 would give top -50, so the list is
    // cut to 900 and starts at 0.
    if (list.top() + list.height() > AScreen.top() + AScreen.height()) {
        list.moveTop(AEditOnScreen.top() - AListSize.height());
        if (list.top() < AScreen.top()) {
            list.setHeight(AEditOnScreen.top() - AScreen.top());
            list.moveTop(AScreen.top());
        }
    }
    return list;
}

QString EditMaskToInputMask(const QString &AEditMask)
{
    if (AEditMask.isEmpty())
        return QString();
    // The mask ends at the first unescaped ';': then the save-literals flag
    // and the blank character.
    QString mask;
    QStringList fields;
    int i = 0;
    for (; i < AEditMask.size(); ++i) {
        // An escaped pair is copied with its backslash: an escaped ';' does not end the mask, and
        // the second pass below still sees the escape.
        if (AEditMask[i] == u'\\' && i + 1 < AEditMask.size()) {
            mask += AEditMask[i];
            mask += AEditMask[++i];
        } else if (AEditMask[i] == u';') {
            break;
        } else {
            mask += AEditMask[i];
        }
    }
    if (i < AEditMask.size())
        fields = AEditMask.mid(i + 1).split(u';');
    QChar blank = u'_';
    // For "00;1;*" the fields are "1" and "*", so the blank is the second one; a missing or empty
    // one leaves '_'.
    if (fields.size() >= 2 && !fields[1].isEmpty())
        blank = fields[1][0];

    // Characters that mean something in a Qt mask need a backslash to stand for themselves: a
    // literal D becomes "\D", a dot stays as it is.
    static const QString qtMeta = QStringLiteral("AaNnXx90Dd#HhBb><!{}[]\\;");
    auto literal = [&](QChar c) { return qtMeta.contains(c) ? QString(u'\\') + c : QString(c); };
    QString result;
    for (int k = 0; k < mask.size(); ++k) {
        const QChar c = mask[k];
        switch (c.unicode()) {
        case '\\':
            if (k + 1 < mask.size())
                result += literal(mask[++k]);
            break;
        // The digit codes swap: the required digit is 0 in the stored mask and 9 in Qt's, the
        // optional one the reverse. With a dot as the date separator, "99/00;1;_" becomes
        // "00.99;_".
        case '0':
            result += u'9';
            break;
        case '9':
            result += u'0';
            break;
        case '#':
            result += u'#';
            break;
        case 'L':
            result += u'A';
            break;
        case 'l':
            result += u'a';
            break;
        case 'A':
            result += u'N';
            break;
        case 'a':
            result += u'n';
            break;
        case 'C':
            result += u'X';
            break;
        case 'c':
            result += u'x';
            break;
        case '>':
            result += u'>';
            break;
        case '<':
            // The pair "<>" ends case conversion, which Qt writes as '!'. The '>' must be consumed
            // here, or the next round would switch to upper case.
            if (k + 1 < mask.size() && mask[k + 1] == u'>') {
                result += u'!';
                ++k;
            } else {
                result += u'<';
            }
            break;
        case '!':
            break; // where blanks are kept: Qt has no such choice
        case '/':
            result += literal(FormatSettings().DateSeparator);
            break;
        case ':':
            result += literal(u':');
            break;
        case '_':
            result += u' ';
            break;
        default:
            result += literal(c);
            break;
        }
    }
    return result + u';' + blank;
}

namespace
{

// The places of a Qt input mask's text: true where a character is typed,
// false at a literal; and the blank shown at an empty place.
struct TInputMaskPlaces {
    QList<bool> Places;
    QChar Blank = u' ';
};

TInputMaskPlaces ReadInputMaskPlaces(const QString &AInputMask)
{
    static const QString kPlaces = QStringLiteral("AaNnXx90DdHhBb#");
    TInputMaskPlaces result;
    // Places gets one entry per displayed character, so its indexes are positions in the display
    // text: "00.00;_" gives true, true, false, true, true. An escaped pair adds one entry and a
    // case switch none.
    for (qsizetype i = 0; i < AInputMask.size(); ++i) {
        const QChar c = AInputMask[i];
        if (c == u'\\') {
            ++i;
            result.Places << false;
        } else if (c == u';') {
            if (i + 1 < AInputMask.size())
                result.Blank = AInputMask[i + 1];
            break;
        } else if (c == u'>' || c == u'<' || c == u'!') {
            continue;
        } else {
            result.Places << kPlaces.contains(c);
        }
    }
    return result;
}

// Just after the last place typed into: 0 when none is.
qsizetype TypedEnd(const TInputMaskPlaces &AMask, const QString &ADisplayText)
{
    qsizetype end = 0;
    // The last filled place decides, so gaps before it are included: "1_.3_" under "00.00;_" gives
    // 4.
    for (qsizetype i = 0; i < AMask.Places.size() && i < ADisplayText.size(); ++i)
        if (AMask.Places[i] && ADisplayText[i] != AMask.Blank)
            end = i + 1;
    return end;
}

} // namespace

int MaskedClickCaret(const QString &AInputMask, const QString &ADisplayText, int AClicked)
{
    const TInputMaskPlaces mask = ReadInputMaskPlaces(AInputMask);
    if (mask.Places.isEmpty() || AClicked < 0)
        return AClicked;
    // For "12.__" and a click at 4 the typed end is 2, which is the dot, so the caret goes to 3.
    // When no typing place follows, as in a full "12.34" clicked at its end, the starting position
    // 5 is returned.
    const qsizetype from = std::min<qsizetype>(AClicked, TypedEnd(mask, ADisplayText));
    for (qsizetype i = from; i < mask.Places.size(); ++i)
        if (mask.Places[i])
            return int(i);
    return int(from);
}

QString MaskedTypedText(const QString &AInputMask, const QString &ADisplayText)
{
    const TInputMaskPlaces mask = ReadInputMaskPlaces(AInputMask);
    if (mask.Places.isEmpty())
        return ADisplayText;
    return ADisplayText.left(TypedEnd(mask, ADisplayText));
}
