/*
 * Builds text in one growing string with a list of line-start offsets, and on top of it writes XML
 * and HTML. Pieces of a line go through LineText, which adds the indent when the line gets its
 * first text; Writeln ends the line. The XML part escapes values in a simple or a full encoding
 * and can turn such text back. WriteKnot walks a tree of knots with its own stack, sets the indent
 * and return flags from the style of the knot at hand, and restores them when that knot is
 * finished.
 */
#include "base/values/cuCodeWriter.h"

#include "base/knots/cuKnot.h"

#include <vector>

// ---------------------------------------------------------------- TCodeWriter

QString &TCodeWriter::LineText()
{
    // An empty list of line starts means that nothing was written; the first text opens line one
    // at offset 0.
    if (FLineStarts.empty())
        FLineStarts.push_back(0);
    // The indent goes in while the line is still empty, so later pieces of the line get none and a
    // line left blank holds no indent. With one tab per level, level 2 gives two tabs.
    if (FText.size() == FLineStarts.back() && FUseIndents && FLevel > 0 && FIndentCharCount > 0)
        FText.resize(FText.size() + qsizetype(FIndentCharCount) * FLevel, FIndentChar);
    return FText;
}

void TCodeWriter::Write(const QString &S)
{
    // An empty string must not reach LineText, which would open a line or write an indent for it.
    if (!S.isEmpty())
        LineText() += S;
}

void TCodeWriter::Writeln()
{
    if (!FUseReturns)
        return;
    // On an empty writer there is no line to end: the first call just opens line one, and a break
    // is written from the second call on.
    if (!FLineStarts.empty())
        FText += QLatin1String("\r\n");
    FLineStarts.push_back(FText.size());
}

QStringList TCodeWriter::Strings() const
{
    QStringList lines;
    for (size_t i = 0; i < FLineStarts.size(); ++i) {
        // The 2 taken off is the CR LF before the next line: "ab", CR LF, "c" has starts 0 and 4,
        // so the first line ends at 2.
        const qsizetype end = i + 1 < FLineStarts.size() ? FLineStarts[i + 1] - 2 : FText.size();
        lines.append(FText.mid(FLineStarts[i], end - FLineStarts[i]));
    }
    return lines;
}

QString TCodeWriter::Text() const
{
    if (FLineStarts.empty())
        return QString();
    QString result;
    result.reserve(FText.size() + 2);
    result += FText;
    result += QLatin1String("\r\n");
    return result;
}

QString TCodeWriter::TakeText()
{
    // The last line has no break yet; it is added in place, which spares the copy made by Text.
    if (!FLineStarts.empty())
        FText += QLatin1String("\r\n");
    QString text = std::move(FText);
    // The moved-from string is brought back to a known empty state together with the line starts;
    // level and flags stay as they are.
    Clear();
    return text;
}

void TCodeWriter::Clear()
{
    FText.clear();
    FLineStarts.clear();
}

// ------------------------------------------------------- TCustomXmlCodeWriter

TCustomXmlCodeWriter::TCustomXmlCodeWriter()
{
    FIndentCharCount = 1;
    FIndentChar = QLatin1Char('\t');
}

void TCustomXmlCodeWriter::BeginTag(const QString &AName)
{
    // Leaves the tag open for WriteFlag and the WriteParam calls, until EndTag or EndTagAndClose
    // ends it.
    QString &text = LineText();
    text += QLatin1Char('<');
    text += AName;
}

void TCustomXmlCodeWriter::EndTag()
{
    LineText() += QLatin1Char('>');
}

void TCustomXmlCodeWriter::EndTagAndClose()
{
    LineText() += QLatin1String("/>");
}

void TCustomXmlCodeWriter::OpenTag(const QString &AName)
{
    QString &text = LineText();
    text += QLatin1Char('<');
    text += AName;
    text += QLatin1Char('>');
}

void TCustomXmlCodeWriter::OpenTagAndClose(const QString &AName)
{
    QString &text = LineText();
    text += QLatin1Char('<');
    text += AName;
    text += QLatin1String("/>");
}

void TCustomXmlCodeWriter::CloseTag(const QString &AName)
{
    QString &text = LineText();
    text += QLatin1String("</");
    text += AName;
    text += QLatin1Char('>');
}

// ------------------------------------------------------------- TXmlCodeWriter

namespace
{

void AppendCharRef(QString &AOut, ushort ACode)
{
    // Decimal form: a tab, code 9, becomes "&#9;".
    AOut += QLatin1String("&#");
    AOut += QString::number(ACode);
    AOut += QLatin1Char(';');
}

// The entity of '"', '&', '<' and '>'; false for any other character.
bool AppendMarkupEntity(QString &AOut, QChar AChar)
{
    switch (AChar.unicode()) {
    case u'"':
        AOut += QLatin1String("&quot;");
        return true;
    case u'&':
        AOut += QLatin1String("&amp;");
        return true;
    case u'<':
        AOut += QLatin1String("&lt;");
        return true;
    case u'>':
        AOut += QLatin1String("&gt;");
        return true;
    default:
        return false;
    }
}

int DigitValue(QChar AChar, int ABase)
{
    const char16_t c = AChar.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (ABase == 16 && c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (ABase == 16 && c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    // Tells the caller that the character is no digit in this base, since 0 is a valid digit.
    return -1;
}

// The entity text between "&" and ";" as a character, when it is one:
// "#" and a number from 0 to 65535 (decimal, or hexadecimal after "x"), or
// one of the four names.
bool DecodeEntity(QStringView AName, QChar &AChar)
{
    if (AName.isEmpty())
        return false;
    if (AName.front() == u'#') {
        QStringView digits = AName.mid(1);
        int base = 10;
        if (!digits.isEmpty() && (digits.front() == u'x' || digits.front() == u'X')) {
            base = 16;
            digits = digits.mid(1);
        }
        // "&#;" and "&#x;" hold no number and are left as text by the caller.
        if (digits.isEmpty())
            return false;
        uint value = 0;
        for (QChar c : digits) {
            const int d = DigitValue(c, base);
            if (d < 0)
                return false;
            value = value * uint(base) + uint(d);
            // Tested after each digit, so the value cannot overflow however long the number is: it
            // is at most 65535 × 16 + 15 before it is refused.
            if (value > 65535)
                return false;
        }
        AChar = QChar(char16_t(value));
        return true;
    }
    // The names are compared case-sensitively: "&AMP;" is no entity here.
    if (AName == u"quot")
        AChar = QLatin1Char('"');
    else if (AName == u"lt")
        AChar = QLatin1Char('<');
    else if (AName == u"gt")
        AChar = QLatin1Char('>');
    else if (AName == u"amp")
        AChar = QLatin1Char('&');
    else
        return false;
    return true;
}

// Characters that end an unquoted parameter value on reading.
bool EndsUnquotedValue(QChar AChar)
{
    switch (AChar.unicode()) {
    case u'\t':
    case u'\n':
    case u'\r':
    case u' ':
    case u'/':
    case u'>':
        return true;
    default:
        return false;
    }
}

// The text of a parameter value as written. Besides the escaping of the
// knot's mode, two things keep every value readable back unchanged: simple
// encoding leaves "&" as it is, so a value with "&" (which the reader would
// take for an entity) is written in full encoding; and a value that would
// end early or turn into a flag when read unquoted (empty, or holding "/",
// a tab and the like) is quoted even under nsNoCoverQuotes.
void PrepareParamValue(QString &AResult, const QString &AValue, bool ASimpleEncode,
                       bool &ANeedCoverQuotes)
{
    const bool simple = ASimpleEncode && !AValue.contains(QLatin1Char('&'));
    // Emptied first because AppendXmlString appends; WriteKnot passes the same string for one
    // parameter after another.
    AResult.resize(0);
    TXmlCodeWriter::AppendXmlString(AResult, AValue, simple, ANeedCoverQuotes);
    if (!ANeedCoverQuotes) {
        // AppendXmlString does not report "/" in full encoding nor a tab in simple encoding, so
        // the finished text is scanned for them.
        ANeedCoverQuotes = AResult.isEmpty();
        for (QChar c : std::as_const(AResult))
            if (EndsUnquotedValue(c)) {
                ANeedCoverQuotes = true;
                break;
            }
    }
}

// The text value as written: simple encoding cannot carry "<" (it would start
// a tag) nor "&" (it would be read as an entity), so such values are written
// in full encoding.
QString PrepareKnotValue(const QString &AValue, bool ASimpleEncode)
{
    const bool simple =
        ASimpleEncode && !AValue.contains(QLatin1Char('&')) && !AValue.contains(QLatin1Char('<'));
    return TXmlCodeWriter::StringToXmlString(AValue, simple);
}

} // namespace

void TXmlCodeWriter::WriteFlag(const QString &AFlag)
{
    QString &text = LineText();
    text += QLatin1Char(' ');
    text += AFlag;
}

void TXmlCodeWriter::WriteParam(const QString &AName, const QString &APreparedValue)
{
    QString &text = LineText();
    text += QLatin1Char(' ');
    text += AName;
    text += QLatin1Char('=');
    // Goes out as it is: the value must already be escaped and hold nothing that ends an unquoted
    // value.
    text += APreparedValue;
}

void TXmlCodeWriter::WriteParamQuote(const QString &AName, const QString &APreparedValue)
{
    QString &text = LineText();
    text += QLatin1Char(' ');
    text += AName;
    text += QLatin1String("=\"");
    // Quotes inside the value must already be doubled or written as entities, or they would end it
    // early.
    text += APreparedValue;
    text += QLatin1Char('"');
}

QString TXmlCodeWriter::StringToXmlString(QStringView S, bool ASimpleEncode, bool &ANeedCoverQuotes)
{
    QString result;
    result.reserve(S.size());
    AppendXmlString(result, S, ASimpleEncode, ANeedCoverQuotes);
    return result;
}

void TXmlCodeWriter::AppendXmlString(QString &AOut, QStringView S, bool ASimpleEncode,
                                     bool &ANeedCoverQuotes)
{
    ANeedCoverQuotes = false;
    QString &result = AOut;
    // Characters written as they are go over in runs, appended at once.
    const QChar *data = S.data();
    const qsizetype n = S.size();
    // Start of the characters not copied yet. A character to be replaced first flushes those from
    // run up to itself, then run moves past it.
    qsizetype run = 0;
    if (ASimpleEncode) {
        for (qsizetype i = 0; i < n; ++i) {
            switch (data[i].unicode()) {
            case u'"':
                // A quote is doubled and calls for quotes around the value: a"b is written as
                // a""b.
                result.append(data + run, i - run);
                result += QLatin1String("\"\"");
                run = i + 1;
                ANeedCoverQuotes = true;
                break;
            case u' ':
            case u'\n':
            case u'\r':
            case u'/':
            case u'>':
                // These stay in the run unchanged; they just cannot stand in an unquoted value.
                ANeedCoverQuotes = true;
                break;
            default:
                break;
            }
        }
        result.append(data + run, n - run);
        return;
    }
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t code = data[i].unicode();
        if (code == u' ') {
            ANeedCoverQuotes = true;
            continue;
        }
        // Control characters become references, so a line break is written as "&#10;" and full
        // encoding puts no raw one into the output.
        const bool charRef = code >= 1 && code <= 31;
        if (!charRef && code != u'"' && code != u'&' && code != u'<' && code != u'>')
            continue;
        result.append(data + run, i - run);
        run = i + 1;
        if (charRef)
            AppendCharRef(result, code);
        else
            AppendMarkupEntity(result, data[i]);
    }
    // The tail after the last replaced character, or the whole string when nothing was replaced.
    result.append(data + run, n - run);
}

QString TXmlCodeWriter::XmlStringToString(QStringView S, int AQuoteCount, int AAmpCount)
{
    // Quotes are joined before entities are decoded; the other way round, two quotes that came
    // from "&quot;&quot;" would be taken for a doubled one. A count of 0 skips its step, and a
    // negative AQuoteCount sets no limit on the pairs.
    QString text;
    if (AQuoteCount != 0 && S.contains(u'"')) {
        // From the end: each pair of adjacent quotes loses one quote; the
        // scan goes on left of the pair.
        const qsizetype limit = AQuoteCount < 0 ? S.size() : AQuoteCount / 2;
        qsizetype deleted = 0;
        text.resize(S.size());
        // The result is filled from its right end and out marks its leftmost character. For a""b
        // it receives b, one quote and a at 3, 2 and 1; the unused place 0 is then removed.
        qsizetype out = S.size();
        qsizetype i = S.size() - 1;
        while (i >= 0) {
            if (deleted < limit && i > 0 && S[i] == u'"' && S[i - 1] == u'"') {
                text[--out] = QLatin1Char('"');
                i -= 2;
                ++deleted;
            } else {
                text[--out] = S[i--];
            }
        }
        text.remove(0, out);
    } else {
        text = S.toString();
    }
    if (AAmpCount == 0 || !text.contains(QLatin1Char('&')))
        return text;

    QString result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype semicolon = -1; // the next ";" at or after the position looked at
    qsizetype i = 0;
    bool surrogates = false; // an entity gave half of a surrogate pair
    while (i < n) {
        const QChar c = text[i];
        if (c != u'&') {
            result += c;
            ++i;
            continue;
        }
        // The semicolon found is kept until the scan passes it, and n records that none is left,
        // so a text with many "&" is not searched to its end for each of them.
        if (semicolon != n && semicolon <= i) {
            semicolon = text.indexOf(QLatin1Char(';'), i + 1);
            if (semicolon < 0)
                semicolon = n;
        }
        QChar decoded;
        if (semicolon < n &&
            DecodeEntity(QStringView(text).mid(i + 1, semicolon - i - 1), decoded)) {
            result += decoded;
            surrogates = surrogates || decoded.isSurrogate();
            // The scan goes on behind the entity, so its result is not decoded again: "&amp;lt;"
            // gives "&lt;".
            i = semicolon + 1;
        } else {
            // An "&" that starts no entity stays as text and the scan moves one character: in
            // "a&b&lt;c" the name "b&lt" is refused, then "&lt;" is decoded, giving a&b<c.
            result += c;
            ++i;
        }
    }
    // A half pair is no character: every reader (the knot's, the
    // transaction's through UTF-8) reads it as the replacement character.
    if (surrogates) {
        // Done after decoding because two entities may form one pair: "&#55357;&#56832;" is kept
        // as a whole, while either half alone is replaced.
        for (qsizetype k = 0; k < result.size(); ++k) {
            if (result[k].isHighSurrogate() && k + 1 < result.size() &&
                result[k + 1].isLowSurrogate())
                ++k;
            else if (result[k].isSurrogate())
                result[k] = QChar::ReplacementCharacter;
        }
    }
    return result;
}

void TXmlCodeWriter::WriteKnot(const TKnot *AKnot)
{
    // An open element: its children are being written.
    struct TFrame {
        // NextSub is the child to look at next; the saved flags are those in force before this
        // knot, for finish to put back.
        const TKnot *Knot;
        const TNode *NextSub;
        bool SavedIndents;
        bool SavedReturns;
        bool DeleteEmpty;
    };
    // An explicit stack in place of recursion, so a deep tree does not use up the call stack.
    std::vector<TFrame> open;

    // After a knot: the settings of the enclosing knot come back, and a knot
    // with an owner ends its line unless its next sibling continues the row.
    auto finish = [this](const TKnot *K, bool ASavedIndents, bool ASavedReturns) {
        // Restored before the Writeln below, so the break after a knot follows the settings of the
        // enclosing knot, not its own.
        FUseIndents = ASavedIndents;
        FUseReturns = ASavedReturns;
        // A knot without an owner gets no break after it; Text and TakeText add the final one.
        if (!K->Owner())
            return;
        const auto *next = dynamic_cast<const TKnot *>(K->NextSibling());
        if (!next || !next->ActualStyle().testFlag(nsContinueRow))
            Writeln();
    };

    auto begin = [&](const TKnot *K) {
        const bool savedIndents = FUseIndents;
        const bool savedReturns = FUseReturns;
        const TKnotStyles style = K->ActualStyle();
        // Set before the opening tag is written, so the knot's own style already governs the
        // indent of that tag.
        FUseIndents = !style.testFlag(nsNoIndents);
        FUseReturns = !style.testFlag(nsNoReturns);
        const bool hasSubs = K->FirstSub() != nullptr;
        const bool hasValue = !K->KnotValue().isEmpty();
        if (!K->FirstParam() && !hasSubs && !hasValue) {
            OpenTagAndClose(K->Name());
            finish(K, savedIndents, savedReturns);
            return;
        }
        if (K->FirstParam()) {
            BeginTag(K->Name());
            const bool simple = style.testFlag(nsSimpleEncode);
            const bool noCoverQuotes = style.testFlag(nsNoCoverQuotes);
            for (const TKnotParam *p = K->FirstParam(); p; p = p->Next()) {
                bool needCoverQuotes = false;
                switch (p->FValueMode) {
                case kpvmNone:
                    WriteFlag(p->Name());
                    // Goes on to the next parameter: a flag is a bare name, and FValue still holds
                    // the value of an earlier one.
                    continue;
                case kpvmString:
                    PrepareParamValue(FValue, p->FStringValue, simple, needCoverQuotes);
                    break;
                case kpvmBinary:
                case kpvmBinaryRef:
                    // Two digits per byte: 0A FF is written as "0AFF", which needs no escaping.
                    FValue = QString::fromLatin1(p->FBinaryValue.toHex().toUpper());
                    needCoverQuotes = FValue.isEmpty(); // an empty value would read as a flag
                    break;
                }
                // nsNoCoverQuotes is a wish: a value that could not be read back without quotes
                // keeps them.
                if (!needCoverQuotes && noCoverQuotes)
                    WriteParam(p->Name(), FValue);
                else
                    WriteParamQuote(p->Name(), FValue);
            }
            if (!hasSubs && !hasValue) {
                EndTagAndClose();
                finish(K, savedIndents, savedReturns);
                return;
            }
            EndTag();
        } else {
            OpenTag(K->Name());
        }
        if (hasValue) {
            // Value and closing tag stay on the line of the opening tag, so no break or indent
            // gets into the value.
            Write(PrepareKnotValue(K->KnotValue(), style.testFlag(nsSimpleEncode)));
            CloseTag(K->Name());
            finish(K, savedIndents, savedReturns);
            return;
        }
        Writeln();
        LevelInc();
        // The knot's flags stay in force while it is open; a finished child brings them back, so
        // the closing tag is written under them too.
        open.push_back(
            {K, K->FirstSub(), savedIndents, savedReturns, style.testFlag(nsDeleteEmptyNodes)});
    };

    begin(AKnot);
    while (!open.empty()) {
        TFrame &frame = open.back();
        if (const TNode *sub = frame.NextSub) {
            // Moved on before the child is begun, because begin may push a frame and so move the
            // vector's elements.
            frame.NextSub = sub->NextSibling();
            const auto *child = dynamic_cast<const TKnot *>(sub);
            // Nodes that are not knots are skipped, and empty ones too when the parent's style has
            // nsDeleteEmptyNodes.
            if (!child || (frame.DeleteEmpty && child->IsEmptyStructureWithoutValues()))
                continue;
            begin(child); // may grow `open`: `frame` is not used after this
            continue;
        }
        // Copied, since the reference is invalid after pop_back.
        const TFrame done = frame;
        open.pop_back();
        // Lowered before the closing tag, so that it lines up with the opening one.
        LevelDec();
        CloseTag(done.Knot->Name());
        finish(done.Knot, done.SavedIndents, done.SavedReturns);
    }
}

// ------------------------------------------------------------ THtmlCodeWriter

QString THtmlCodeWriter::StringToHtmlString(QStringView S)
{
    QString result;
    result.reserve(S.size());
    for (QChar c : S) {
        const char16_t code = c.unicode();
        // Line feed (10) and carriage return (13) stay as they are, other control characters
        // become references. Code 39 is the apostrophe: "it's" becomes "it&#39;s".
        if ((code >= 1 && code <= 31 && code != 10 && code != 13) || code == 39) {
            AppendCharRef(result, code);
            continue;
        }
        if (!AppendMarkupEntity(result, c))
            result += c;
    }
    return result;
}

void THtmlCodeWriter::WriteContent(const QString &S)
{
    // S is plain text: markup in it is escaped and shows as text, and an empty S writes nothing.
    Write(StringToHtmlString(S));
}
