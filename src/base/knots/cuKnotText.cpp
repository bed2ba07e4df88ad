// The knot text: reading it (without recursion), and loading and saving it as
// bytes in an encoding.
#include "base/knots/cuKnot.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuCodePage.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuCodeWriter.h"
#include "base/values/cuLocalization.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <vector>

namespace
{

// Turns knot text into a tree of knots and back into bytes. Loading ends in SetTextBuf whatever
// the source: bytes become UTF-16 text, the knot is cleared, and one parser pass fills it. A parse
// failure only sets a state flag on the knot, while file trouble is thrown. The parser's methods
// share the single cursor P, so each one relies on where the previous one left it. Saving goes the
// other way: TXmlCodeWriter builds the text, which is encoded in one piece and then handed to a
// device or swapped in as a file.
constexpr TLocalizedString sKnotTextFileNotFound{u"File not found: %1", u"Файл не\u00A0найден: %1"};
constexpr TLocalizedString sCannotReadFile{u"Cannot read file %1: %2",
                                           u"Не удалось прочитать файл %1: %2"};

} // namespace

// -------------------------------------------------------------------- parsing

// The reader of the knot text. Works on UTF-16 without recursion: open
// elements are kept on an explicit stack.
class TKnotParser
{
public:
    // The parser holds only a view, so the caller's text has to outlive it.
    explicit TKnotParser(QStringView AText) : T(AText), N(AText.size()) {}
    // False when the text is invalid.
    bool Parse(TKnot *ARoot);

private:
    static bool IsBlank(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }
    static bool EndsName(char16_t c)
    {
        return IsBlank(c) || c == u'"' || c == u'/' || c == u'<' || c == u'=' || c == u'>';
    }
    // There is no range check here: callers test k against N first, or rely on Skip having
    // returned true.
    char16_t At(qsizetype k) const { return T[k].unicode(); }
    // Skips blanks, processing instructions and comments; false at the end.
    bool Skip();
    // After "<": the element name (skipping first).
    bool ReadElementName(QString &AName);
    // Parameters up to ">" (AClosed False) or "/>" (AClosed True).
    bool ReadAttributes(TKnot *AKnot, bool &AClosed);
    void SkipToNextTag();

    QStringView T;
    qsizetype N;
    qsizetype P = 0;
};

// A true result guarantees P < N, which lets callers read At(P) at once. A comment or instruction
// that is never closed swallows the rest of the text and so counts as the end. Each search starts
// behind the opening mark, so that mark's own characters cannot serve as part of the closing one.
bool TKnotParser::Skip()
{
    for (;;) {
        while (P < N && IsBlank(At(P)))
            ++P;
        if (P >= N)
            return false;
        const QStringView rest = T.mid(P);
        if (rest.startsWith(u"<?")) {
            const qsizetype end = T.indexOf(u"?>", P + 2);
            P = end < 0 ? N : end + 2;
        } else if (rest.startsWith(u"<!--")) {
            const qsizetype end = T.indexOf(u"-->", P + 4);
            P = end < 0 ? N : end + 3;
        } else {
            return true;
        }
    }
}

// P must stand on "<". On success it is left on the character that ended the name, or at N, which
// is where ReadAttributes starts.
bool TKnotParser::ReadElementName(QString &AName)
{
    ++P; // "<"
    if (!Skip() || At(P) == u'<')
        return false;
    const qsizetype start = P;
    while (P < N && !EndsName(At(P)))
        ++P;
    if (P == start)
        return false;
    AName = T.mid(start, P - start).toString();
    return true;
}

// Each round looks at the character that ended the previous name or value: it closes the element,
// or it is passed over as a separator before the next name. Parameters read before a failure stay
// on the knot.
bool TKnotParser::ReadAttributes(TKnot *AKnot, bool &AClosed)
{
    for (;;) {
        if (P >= N)
            return false;
        const char16_t c = At(P);
        if (c == u'>') {
            ++P;
            AClosed = false;
            return true;
        }
        if (c == u'/') {
            ++P;
            if (!Skip() || At(P) != u'>')
                return false;
            ++P;
            AClosed = true;
            return true;
        }
        // One character is consumed whatever it is, so the loop moves on even when the name after
        // it is empty.
        ++P; // a separator
        if (!Skip())
            return false;
        const qsizetype nameStart = P;
        while (P < N && !EndsName(At(P)))
            ++P;
        const QStringView name = T.mid(nameStart, P - nameStart);
        const bool hasValue = P < N && At(P) == u'=';
        // A stray blank before ">" or "/" names nothing: no nameless flag.
        if (name.isEmpty() && !hasValue)
            continue;
        // No check is made for an earlier parameter of the same name.
        TKnotParam *param = AKnot->AppendParam(name.toString());
        if (!hasValue)
            continue;
        ++P; // "="
        const qsizetype valueStart = P;
        int quotes = 0;
        int amps = 0;
        bool quoted = false;
        // Blanks, "/" and ">" end the value only outside quotes, so "1 > 0/2" in quotes is read
        // whole. A doubled quote flips the state twice and leaves the scan inside the value.
        for (; P < N; ++P) {
            const char16_t v = At(P);
            if (v == u'"') {
                ++quotes;
                quoted = !quoted;
            } else if (v == u'&') {
                ++amps;
            } else if (!quoted && (IsBlank(v) || v == u'/' || v == u'>')) {
                break;
            }
        }
        // The scan stops early only outside quotes, so an open quote here means the text ran out.
        if (quoted)
            return false;
        QStringView value = T.mid(valueStart, P - valueStart);
        if (value.isEmpty())
            continue; // "x=" stays a flag
        // The outer quotes leave the count too, so it describes just the text passed on: "a""b"
        // has four quotes, and a""b goes to the decoder with two. An empty pair of quotes got past
        // the check above and still sets a string value, unlike a bare "x=".
        if (value.size() > 1 && value.front() == u'"' && value.back() == u'"') {
            value = value.mid(1, value.size() - 2);
            quotes -= 2;
        }
        param->SetStringValue(TXmlCodeWriter::XmlStringToString(value, quotes, amps));
    }
}

void TKnotParser::SkipToNextTag()
{
    const qsizetype next = T.indexOf(u'<', P);
    P = next < 0 ? N : next;
}

bool TKnotParser::Parse(TKnot *ARoot)
{
    // Nothing but blanks, comments or instructions: the style decides whether that is valid.
    if (!Skip())
        return ARoot->ActualStyle().testFlag(nsEmptyIsValid);
    if (At(P) != u'<')
        return false;
    QString name;
    if (!ReadElementName(name))
        return false;
    ARoot->SetName(name);
    bool closed = false;
    if (!ReadAttributes(ARoot, closed))
        return false;

    // The path from the root to the innermost element still open. The pointers are borrowed, since
    // the tree owns the knots, so returning early leaks nothing.
    std::vector<TKnot *> open;
    if (!closed)
        open.push_back(ARoot);
    // Each round takes one item: a text value, a closing tag or a child. For <a><b/>x</a> the
    // stack starts as a; b closes itself and is never pushed, x becomes the value of a, and the
    // closing tag empties the stack.
    while (!open.empty()) {
        TKnot *knot = open.back();
        if (!Skip())
            return false;
        if (At(P) != u'<') {
            // The text value, up to the next "<", without trailing blanks.
            const qsizetype start = P;
            SkipToNextTag();
            qsizetype end = P;
            while (end > start && IsBlank(At(end - 1)))
                --end;
            const QString value = TXmlCodeWriter::XmlStringToString(T.mid(start, end - start));
            // The raw run has at least one character that is not blank, so an empty result means
            // it decoded to nothing.
            if (value.isEmpty())
                return false;
            // A later run of text replaces an earlier one.
            knot->FKnotValue = value;
            continue;
        }
        // Blanks and comments may stand between "<" and "/", so the tag's kind is known only after
        // skipping. ReadElementName expects to start on "<", hence the return to tagStart for a
        // child.
        const qsizetype tagStart = P;
        ++P;
        if (!Skip())
            return false;
        if (At(P) == u'/') {
            ++P;
            // The name is compared as a prefix, case included, and ">" must follow at once. For an
            // open knot a, the tag </ab> therefore fails on the b.
            if (!Skip() || !T.mid(P).startsWith(knot->FName))
                return false;
            P += knot->FName.size();
            if (P >= N || At(P) != u'>')
                return false;
            ++P;
            // This holds for the root too: plain text after its closing tag is accepted, but a
            // further element makes the last Skip succeed and the text invalid.
            SkipToNextTag(); // text after a closing tag is ignored
            open.pop_back();
            continue;
        }
        P = tagStart;
        if (!ReadElementName(name))
            return false;
        TKnot *child = knot->AddKnot(name);
        if (!ReadAttributes(child, closed))
            return false;
        if (!closed)
            open.push_back(child);
    }
    // Only skippable text may follow the root.
    return !Skip();
}

void TKnot::SetTextBuf(QStringView AText)
{
    // AText must not view this knot's own strings, because they are cleared before the parser
    // reads it.
    Clear();
    TKnotParser parser(AText);
    if (!parser.Parse(this))
        FState |= ksInvalidStructure;
}

// ---------------------------------------------------------- loading and saving

namespace
{

qsizetype BomSize(QStringConverter::Encoding AEncoding)
{
    switch (AEncoding) {
    case QStringConverter::Utf8:
        return 3;
    case QStringConverter::Utf16:
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
        return 2;
    case QStringConverter::Utf32:
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
        return 4;
    default:
        return 0;
    }
}

// Callers cut off an announced mark first. One that stays is not a blank to the parser, so the
// text is then invalid at its first character.
QString KnotTextDecode(QByteArrayView ABytes, QStringConverter::Encoding AEncoding)
{
    // A byte-order mark that was not announced as such stays in the text.
    QStringDecoder decoder(AEncoding, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(ABytes);
}

} // namespace

void TKnot::LoadFromBuffer(const QByteArray &ABuffer,
                           std::optional<QStringConverter::Encoding> AEncoding,
                           bool AContainsEncodingPreamble)
{
    const QByteArrayView bytes(ABuffer);
    QString text;
    if (AEncoding) {
        // The mark is dropped by length without being compared, so the flag must be true only when
        // one is present. The qMin keeps a buffer shorter than the mark within range: two bytes
        // given as UTF-8 leave an empty text.
        const qsizetype skip = AContainsEncodingPreamble ? BomSize(*AEncoding) : 0;
        text = KnotTextDecode(bytes.sliced(qMin(skip, bytes.size())), *AEncoding);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = KnotTextDecode(bytes.sliced(3), QStringConverter::Utf8);
    } else if (bytes.startsWith("\xFF\xFE")) {
        text = KnotTextDecode(bytes.sliced(2), QStringConverter::Utf16LE);
    } else if (bytes.startsWith("\xFE\xFF")) {
        text = KnotTextDecode(bytes.sliced(2), QStringConverter::Utf16BE);
    } else {
        text = DecodeWindows1251(bytes);
    }
    SetTextBuf(text);
}

void TKnot::LoadFromStream(QIODevice &AStream, std::optional<QStringConverter::Encoding> AEncoding,
                           bool AStreamContainsEncodingPreamble)
{
    LoadFromBuffer(AStream.readAll(), AEncoding, AStreamContainsEncodingPreamble);
}

QByteArray ReadFileBytes(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // Existence is asked only after the open has failed, just to choose the error.
        if (!QFileInfo::exists(AFileName))
            throw Exception(FormatLocalizedString(sKnotTextFileNotFound, {AFileName}));
        throw EFileError(FormatLocalizedString(sCannotReadFile, {AFileName, file.errorString()}));
    }
    QByteArray data = file.readAll();
    // readAll cannot report a failure itself and may return part of the file, so the error state
    // is checked before the data is used.
    if (file.error() != QFileDevice::NoError)
        throw EFileError(FormatLocalizedString(sCannotReadFile, {AFileName, file.errorString()}));
    return data;
}

void TKnot::LoadFromFile(const QString &AFileName,
                         std::optional<QStringConverter::Encoding> AEncoding,
                         bool AFileContainsEncodingPreamble)
{
    LoadFromBuffer(ReadFileBytes(AFileName), AEncoding, AFileContainsEncodingPreamble);
}

namespace
{

// About the length of the knot's text: names, values, markup and indents.
qsizetype KnotTextSizeGuess(const TKnot *ARoot)
{
    // The result only sizes a reservation, so it may be off either way. A root named a with x="12"
    // gives 2 + 8 for the knot and 1 + 4 + 2 + 4 for the parameter, 21 in all.
    qsizetype size = 0;
    // An explicit stack keeps deep documents off the call stack; the visiting order does not
    // matter to a sum.
    std::vector<std::pair<const TKnot *, int>> stack{{ARoot, 0}};
    while (!stack.empty()) {
        const auto [knot, level] = stack.back();
        stack.pop_back();
        size += 2 * knot->Name().size() + knot->KnotValue().size() + level + 8;
        for (const TKnotParam *p = knot->FirstParam(); p; p = p->Next())
            size += p->Name().size() + 4 +
                    (p->ValueMode() == kpvmString ? p->StringValue().size() + 4
                                                  : 2 * p->BinaryValue().size());
        // Subs are linked as TNode, so one that is not a TKnot is left out along with everything
        // below it.
        for (const TNode *sub = knot->FirstSub(); sub; sub = sub->NextSibling())
            if (const auto *child = dynamic_cast<const TKnot *>(sub))
                stack.push_back({child, level + 1});
    }
    return size;
}

} // namespace

QByteArray TKnot::SaveToBytes(QStringConverter::Encoding AEncoding, bool AWriteEncodingPreamble,
                              bool AClearSelf)
{
    // Declared outside the block so that the writer is gone before encoding allocates a second
    // copy of the document.
    QString text;
    {
        TXmlCodeWriter writer;
        // Grown once, not step by step through a large transaction.
        const qsizetype guess = KnotTextSizeGuess(this);
        // An eighth is added as slack: a guess of 800 reserves 900.
        writer.Reserve(guess + guess / 8);
        writer.WriteKnot(this);
        // Must come after WriteKnot, which reads the tree; clearing before encoding means the tree
        // and the encoded bytes are not held together.
        if (AClearSelf)
            Clear();
        text = writer.TakeText();
    }
    QStringEncoder encoder(AEncoding, AWriteEncodingPreamble ? QStringConverter::Flag::WriteBom
                                                             : QStringConverter::Flag::Default);
    QByteArray bytes = encoder.encode(text);
    return bytes;
}

void TKnot::SaveToStream(QIODevice &AStream, QStringConverter::Encoding AEncoding,
                         bool AWriteEncodingPreamble, bool AClearSelf)
{
    // With AClearSelf the knot is already empty when the write starts, so a failed write cannot be
    // repeated from it.
    const QByteArray bytes = SaveToBytes(AEncoding, AWriteEncodingPreamble, AClearSelf);
    // A short write counts as a failure just like -1; bytes the device already took are not
    // withdrawn.
    if (AStream.write(bytes) != bytes.size())
        throw EFileError(AStream.errorString());
}

void TKnot::SaveToFile(const QString &AFileName, QStringConverter::Encoding AEncoding,
                       bool AWriteEncodingPreamble)
{
    // The bytes are complete before the replacement begins, so an exception while building them
    // leaves the existing file untouched.
    ReplaceFileAtomically(AFileName, SaveToBytes(AEncoding, AWriteEncodingPreamble, false));
}
