#pragma once
// Message bodies kept as RTF or as a document file, turned into HTML for
// sending and previews through the word processor, and RTF bodies filled with
// macros there.
//
//   const QString html = ConvertRTFToHTML(task->BodySource);   // remembered
//   const QString filled = TRichEditUtils::ReplaceMacros(rtf, macros);
//
// The word processor's HTML is cleaned: the section class is dropped, macro
// names it split with tags inside the braces are written whole again, and the
// pictures it wrote beside the HTML file become inline data addresses.
#include <QString>

#include <functional>

class TMacros;

// The text of an RTF body converted to HTML; the same text as the previous
// call's gives the previous result without converting again. Errors of the
// word processor are raised; the temporary files go in every case.
QString ConvertRTFToHTML(const QString &ARTFText);
// A doc, docx, odt or rtf file opened in the word processor, saved as HTML
// and cleaned (CleanConvertedHTML).
QString ConvertDocumentFileToHTML(const QString &AFileName);
// How many documents the word processor converted in this run.
int ConvertedDocumentsCount();

// Gives the inline data address of a picture the word processor wrote, by the
// file name its src attribute holds; empty: the reference stays.
using TConvertedPictureProc = std::function<QString(const QString &ARelativeName)>;
// The cleaning of converted HTML: every " class=WordSection1" removed, macro
// names rebuilt, and every src attribute whose value the procedure knows (not
// one directly after "<v:imagedata ") given the picture's data address.
QString CleanConvertedHTML(const QString &AHTML, const TConvertedPictureProc &APicture = {});
// At every "{": the Latin letters and the characters ( ) + - . [ ] up to the
// last "}" are collected, tags and control characters skipped; any other
// character ends the scan. A span longer than the braced name it holds is
// replaced by that name.
QString RebuildSplitMacroNames(const QString &AHTML);

// The formatted-text editor's stored form: its HTML (pictures as data
// addresses) as UTF-8, compressed with zlib and encoded as Base64 without line
// breaks; an empty text is an empty document. Decoding raises
// EFormattedTextSource for a text that is not such a form.
QString EncodeRichViewSource(const QString &AHTML);
QString DecodeRichViewSource(const QString &ASource);
// At every "{" every tag up to the next "}" outside a tag is removed, so that
// a macro name the editor wrapped in formatting is whole again; a "{" without
// such a "}" strips every tag to the end of the text.
QString StripTagsInMacroBraces(const QString &AHTML);

// A plain text as the text of an RTF document (lines as paragraphs, letters
// outside ASCII as Unicode escapes).
QString PlainTextToRTF(const QString &AText);
// An HTML text opened in the word processor and saved as RTF, or as PDF into
// the file.
QString ConvertHTMLToRTF(const QString &AHTML);
void ConvertHTMLToPDF(const QString &AHTML, const QString &APDFFileName);

class TRichEditUtils
{
public:
    // The RTF text with the condition blocks resolved and the plain macros
    // replaced in the word processor, saved back as RTF. Pictures and blocks
    // of rows are left as they are.
    static QString ReplaceMacros(const QString &ARTFText, TMacros *AMacros);
};
