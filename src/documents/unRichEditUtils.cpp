/*
 * Converts message bodies between RTF, HTML, PDF and a packed Base64 form, and fills macros in RTF
 * bodies. Where the word processor is needed, a TWordWriter opens a file, saves another format
 * into a temporary folder, and the result is read back or copied out before the folder goes. HTML
 * that comes out of it passes through CleanConvertedHTML. The last RTF conversion and the count of
 * conversions are shared by the whole process. The other functions work on strings alone.
 */
#include "documents/unRichEditUtils.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuFileUtils.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuTextUtils.h"
#include "documents/unWordWriter.h"
#include "engine/tables/unMacros.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>

namespace
{

// Raised only by ConvertDocumentFileToHTML once its HTML is saved, so a failed or cancelled
// conversion does not count, nor do those that start from HTML. Atomic, so that threads can raise
// it without a lock.
std::atomic<int> ConvertedCount{0};

QByteArray ReadWholeFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл \"%1\"").arg(AFileName));
    return file.readAll();
}

void WriteWholeFile(const QString &AFileName, const QByteArray &AData)
{
    // WriteOnly empties an existing file first, and a write shorter than the data counts as a
    // failure. The file is closed on return, so the word processor can open it next.
    QFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(AData) != AData.size())
        throw Exception(QStringLiteral("Не удалось записать файл \"%1\"").arg(AFileName));
}

bool IsMacroNameChar(QChar AChar)
{
    // Digits, spaces, underscores and Cyrillic letters are not accepted, so the scan in
    // RebuildSplitMacroNames gives up early on other braces: in "{ font-size" the space ends it at
    // once.
    const char16_t c = AChar.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'(' || c == u')' ||
           c == u'+' || c == u'-' || c == u'.' || c == u'[' || c == u']';
}

bool IsConvertedPictureExt(const QString &AExt)
{
    static const QStringList exts{QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("jpg"),
                                  QStringLiteral("jpeg"), QStringLiteral("jpe"), QStringLiteral("jfif"),
                                  QStringLiteral("bmp")};
    return exts.contains(AExt.toLower());
}

// A relative reference to a file beside the HTML file: no scheme, no root,
// no way up.
bool IsBesideReference(const QString &AValue)
{
    // The colon rules out a scheme such as "http:" as well as a drive such as "C:". Two dots
    // refuse the value wherever they stand, so "a..b.png" is refused too.
    if (AValue.isEmpty() || AValue.contains(u':') || AValue.startsWith(u'/') ||
        AValue.startsWith(u'\\') || AValue.contains(QStringLiteral("..")))
        return false;
    return true;
}

} // namespace

// For "{TO<b>TAL</b>}" the collected name is TOTAL and the span is 14 characters; the braced name
// needs only 7, so "{TOTAL}" takes its place and the tags inside are dropped.
QString RebuildSplitMacroNames(const QString &AHTML)
{
    QString text = AHTML;
    for (qsizetype start = text.indexOf(u'{'); start >= 0; start = text.indexOf(u'{', start + 1)) {
        QString name;
        QString markedName;
        qsizetype end = -1;
        bool inTag = false;
        for (qsizetype i = start + 1; i < text.size(); ++i) {
            const QChar c = text[i];
            if (inTag) {
                if (c == u'>')
                    inTag = false;
                continue;
            }
            if (c == u'<') {
                inTag = true;
                continue;
            }
            // Covers the line breaks and tabs that can stand inside a wrapped name.
            if (c.unicode() < 32)
                continue;
            // The scan goes on, as a later brace may move the end. What is gathered after the last
            // brace stays out of markedName: in "{A}B c" the name is A, and the space stops the
            // scan.
            if (c == u'}') {
                end = i;
                markedName = name;
                continue;
            }
            if (!IsMacroNameChar(c))
                break;
            name += c;
        }
        if (end < 0)
            continue;
        const qsizetype span = end - start + 1;
        // Equal lengths mean that nothing was skipped, and the text stays untouched.
        if (markedName.size() + 2 < span)
            text.replace(start, span, u'{' + markedName + u'}');
    }
    return text;
}

// The names are rebuilt before the pictures are looked for, because the picture loop keeps
// positions in text, which must not change any more. The result is put together from pieces; from
// is the first character of text not yet copied.
QString CleanConvertedHTML(const QString &AHTML, const TConvertedPictureProc &APicture)
{
    QString text = AHTML;
    text.remove(QStringLiteral(" class=WordSection1"));
    text = RebuildSplitMacroNames(text);
    if (!APicture)
        return text;
    static const QString imageData = QStringLiteral("<v:imagedata ");
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype pos = text.indexOf(QStringLiteral("src="), 0, Qt::CaseInsensitive); pos >= 0;
         pos = text.indexOf(QStringLiteral("src="), pos + 4, Qt::CaseInsensitive)) {
        const qsizetype valueStart = pos + 4;
        if (valueStart >= text.size())
            break;
        const QChar quote = text[valueStart];
        if (quote != u'"' && quote != u'\'')
            continue;
        const qsizetype valueEnd = text.indexOf(quote, valueStart + 1);
        // Without a closing quote no further value can be read; the tail is copied as it stands
        // after the loop.
        if (valueEnd < 0)
            break;
        if (pos >= imageData.size() &&
            QStringView(text).mid(pos - imageData.size(), imageData.size()) == imageData)
            continue;
        const QString value = text.mid(valueStart + 1, valueEnd - valueStart - 1);
        const QString data = APicture(value);
        // As from does not move, the reference is copied unchanged with the next piece.
        if (data.isEmpty())
            continue;
        // The piece ends with the opening quote; the closing one starts the next piece.
        result += QStringView(text).mid(from, valueStart + 1 - from);
        result += data;
        from = valueEnd;
        // The loop adds 4, so the search goes on right after the closing quote: with the quote at
        // 40, pos becomes 37 and the next search starts at 41.
        pos = valueEnd - 3;
    }
    result += QStringView(text).mid(from);
    return result;
}

QString ConvertDocumentFileToHTML(const QString &AFileName)
{
    LogInfo(QStringLiteral("ConvertDocumentFileToHTML ") + AFileName);
    // The word processor writes the pictures beside the HTML file: a folder
    // of its own takes them all and goes with them.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Exception(QStringLiteral("Не удалось создать временную папку"));
    const QString html = QDir(folder.path()).filePath(QStringLiteral("document.html"));
    {
        // The block ends the writer, and with it the document, before the HTML is read and the
        // folder goes.
        TWordWriter writer(DefaultWordWriterMode(), AFileName, QString());
        writer.SetShowAtFinish(false);
        // A missing document without an exception means that the opening was cancelled, so the
        // conversion ends with EAbort.
        if (!writer.HasDocument())
            throw EAbort();
        writer.SaveToHTML(html);
    }
    ++ConvertedCount;
    const QString text = QString::fromUtf8(ReadWholeFile(html));
    const QDir dir(folder.path());
    return CleanConvertedHTML(text, [&](const QString &AValue) -> QString {
        if (!IsBesideReference(AValue))
            return QString();
        // The attribute holds an encoded name: "my%20pic.png" stands for the file "my pic.png".
        const QString name = QUrl::fromPercentEncoding(AValue.toUtf8());
        const QString ext = QFileInfo(name).suffix();
        if (!IsConvertedPictureExt(ext) || !QFileInfo(dir.filePath(name)).isFile())
            return QString();
        return GetHTMLInlineImageFromFile(dir.filePath(name), GetImageMimeType(ext));
    });
}

// The conversion runs outside the lock, so a slow one does not hold up other threads. Two threads
// with the same text may both convert it, and the last to finish is remembered. A conversion that
// throws leaves the remembered pair as it was.
QString ConvertRTFToHTML(const QString &ARTFText)
{
    static QMutex mutex;
    static QString lastText;
    static QString lastResult;
    static bool hasLast = false;
    {
        QMutexLocker lock(&mutex);
        // Without hasLast an empty text would match the still empty lastText on the first call and
        // get an empty result.
        if (hasLast && lastText == ARTFText)
            return lastResult;
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Exception(QStringLiteral("Не удалось создать временную папку"));
    const QString file = QDir(folder.path()).filePath(QStringLiteral("body.rtf"));
    WriteWholeFile(file, ARTFText.toLatin1());
    const QString result = ConvertDocumentFileToHTML(file);
    QMutexLocker lock(&mutex);
    lastText = ARTFText;
    lastResult = result;
    hasLast = true;
    return result;
}

int ConvertedDocumentsCount()
{
    return ConvertedCount;
}

// The writer's set already holds the general values; the caller's plain macros join it, and all
// are replaced in one run. Without a set the text comes back as it was, condition blocks included.
QString TRichEditUtils::ReplaceMacros(const QString &ARTFText, TMacros *AMacros)
{
    LogInfo(QStringLiteral("RichEditUtils.ReplaceMacros"));
    if (ARTFText.isEmpty() || !AMacros)
        return ARTFText;
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Exception(QStringLiteral("Не удалось создать временную папку"));
    const QString source = QDir(folder.path()).filePath(QStringLiteral("body.rtf"));
    const QString target = QDir(folder.path()).filePath(QStringLiteral("filled.rtf"));
    WriteWholeFile(source, ARTFText.toLatin1());
    {
        TWordWriter writer(DefaultWordWriterMode(), source, QString());
        writer.SetShowAtFinish(false);
        if (!writer.HasDocument())
            throw EAbort();
        TMacros *macros = writer.Macros();
        for (int i = 0; i < AMacros->Count(); ++i) {
            TMacro *macro = AMacros->Macros(i);
            if (macro->ValueObject())
                continue;
            macros->Add(macro->Name(), macro->Value());
        }
        writer.ReplaceMacros();
        writer.SaveToRTF(target);
    }
    return QString::fromLatin1(ReadWholeFile(target));
}

QString EncodeRichViewSource(const QString &AHTML)
{
    if (AHTML.isEmpty())
        return QString();
    // The buffers work on html and packed directly, so both arrays must outlive them, and packed
    // holds the result without a further copy.
    QByteArray html = AHTML.toUtf8();
    QBuffer source(&html);
    source.open(QIODevice::ReadOnly);
    QByteArray packed;
    QBuffer dest(&packed);
    dest.open(QIODevice::ReadWrite);
    CompressStream(source, dest, false);
    return QString::fromLatin1(packed.toBase64());
}

QString DecodeRichViewSource(const QString &ASource)
{
    const QString trimmed = ASource.trimmed();
    if (trimmed.isEmpty())
        return QString();
    // Strict decoding: a character foreign to Base64 raises the error instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(trimmed.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw Exception(QStringLiteral("Текст с форматированием повреждён"));
    QByteArray packed = decoded.decoded;
    QBuffer source(&packed);
    source.open(QIODevice::ReadOnly);
    QByteArray html;
    QBuffer dest(&html);
    dest.open(QIODevice::ReadWrite);
    // A failed unpacking gets the same message as bad Base64, so callers see one error for a
    // damaged source.
    try {
        DecompressStream(source, dest);
    } catch (const Exception &) {
        throw Exception(QStringLiteral("Текст с форматированием повреждён"));
    }
    return QString::fromUtf8(html);
}

// In "{TO<b>TAL</b>}" both tags go and "{TOTAL}" stays. tagDepth counts the opening brackets, so
// each needs a closing one of its own, and a "}" inside a tag does not end the name.
QString StripTagsInMacroBraces(const QString &AHTML)
{
    QString result;
    result.reserve(AHTML.size());
    bool inBraces = false;
    int tagDepth = 0;
    for (const QChar c : AHTML) {
        if (!inBraces) {
            result += c;
            if (c == u'{')
                inBraces = true;
            continue;
        }
        if (c == u'<') {
            ++tagDepth;
            continue;
        }
        if (tagDepth > 0) {
            if (c == u'>')
                --tagDepth;
            continue;
        }
        result += c;
        if (c == u'}')
            inBraces = false;
    }
    return result;
}

QString PlainTextToRTF(const QString &AText)
{
    // The size in fs counts half points: 20 gives text of 10 points.
    QString rtf = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ");
    QString text = AText;
    // The pair goes first; otherwise its "\r" would become a second line break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QChar c : std::as_const(text)) {
        // RTF takes the number of a Unicode escape as a signed 16-bit value: U+0416 gives 1046,
        // U+FFFD gives -3. The question mark is what a reader without Unicode shows. A character
        // outside the basic plane goes as two escapes, one for each surrogate.
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}')
            rtf += u'\\' + QString(c);
        else if (u == u'\n')
            rtf += QStringLiteral("\\par\r\n");
        else if (u == u'\t')
            rtf += QStringLiteral("\\tab ");
        else if (u < 32)
            continue;
        else if (u < 128)
            rtf += c;
        else
            rtf += QStringLiteral("\\u%1?").arg(qint16(u));
    }
    return rtf + u'}';
}

namespace
{

// The HTML opened in the word processor and saved by ASave into the folder.
template <class F> void WithHTMLDocument(const QString &AHTML, F &&ASave)
{
    // The folder is declared before the writer and so goes after it, when the document is already
    // closed. ASave must take its result out itself, since nothing in the folder survives the
    // return.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Exception(QStringLiteral("Не удалось создать временную папку"));
    const QString html = QDir(folder.path()).filePath(QStringLiteral("body.html"));
    WriteWholeFile(html, AHTML.toUtf8());
    TWordWriter writer(DefaultWordWriterMode(), html, QString());
    writer.SetShowAtFinish(false);
    if (!writer.HasDocument())
        throw EAbort();
    ASave(writer, QDir(folder.path()));
}

} // namespace

QString ConvertHTMLToRTF(const QString &AHTML)
{
    LogInfo(QStringLiteral("ConvertHTMLToRTF"));
    QString result;
    WithHTMLDocument(AHTML, [&](TWordWriter &AWriter, const QDir &AFolder) {
        const QString rtf = AFolder.filePath(QStringLiteral("body.rtf"));
        AWriter.SaveToRTF(rtf);
        result = QString::fromLatin1(ReadWholeFile(rtf));
    });
    return result;
}

void ConvertHTMLToPDF(const QString &AHTML, const QString &APDFFileName)
{
    LogInfo(QStringLiteral("ConvertHTMLToPDF ") + APDFFileName);
    WithHTMLDocument(AHTML, [&](TWordWriter &AWriter, const QDir &AFolder) {
        const QString pdf = AFolder.filePath(QStringLiteral("body.pdf"));
        AWriter.SaveToPDF(pdf);
        // The target is touched only after the export has succeeded, so a failed one leaves an
        // earlier PDF in place.
        CopyFileAtomically(pdf, APDFFileName);
    });
}
