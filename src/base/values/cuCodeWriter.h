#pragma once
// Small writers of line-oriented text: a base writer with indentation, an
// XML-style writer with tags, the writer of the knot text form, and an HTML
// content writer.
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

class TKnot;

class TCodeWriter
{
public:
    TCodeWriter() = default;
    TCodeWriter(const TCodeWriter &) = delete;
    TCodeWriter &operator=(const TCodeWriter &) = delete;
    virtual ~TCodeWriter() = default;

    // Appends S to the last line (creating a first line when there is none).
    // An empty last line first receives IndentCharCount x Level indent
    // characters when indents are used and the level is above 0. An empty S
    // writes nothing.
    void Write(const QString &S);
    // Formats with QString::arg ("%1", "%2", ...), then writes.
    template <typename... Args> void Write(const QString &AFmt, const Args &...AArgs)
    {
        Write(AFmt.arg(AArgs...));
    }
    // Starts a new empty line when returns are used.
    void Writeln();
    void LevelInc() { ++FLevel; }
    void LevelDec() { --FLevel; }

    // The lines written.
    QStringList Strings() const;
    // The lines, each followed by CR LF.
    QString Text() const;
    // The same, taken out of the writer (which is left empty).
    QString TakeText();
    void Clear();
    // Room for about ASize characters of text, for a writer that knows.
    void Reserve(qsizetype ASize) { FText.reserve(ASize); }

    int Level() const { return FLevel; }
    int IndentCharCount() const { return FIndentCharCount; }
    void SetIndentCharCount(int AValue) { FIndentCharCount = AValue; }
    QChar IndentChar() const { return FIndentChar; }
    void SetIndentChar(QChar AValue) { FIndentChar = AValue; }
    bool UseIndents() const { return FUseIndents; }
    void SetUseIndents(bool AValue) { FUseIndents = AValue; }
    bool UseReturns() const { return FUseReturns; }
    void SetUseReturns(bool AValue) { FUseReturns = AValue; }

protected:
    // The text the next characters go to: the end of the last line (made
    // when there is none), its indent written first when it is empty.
    QString &LineText();

    // The lines so far go straight into one text, separated by CR LF (the
    // last without one), with where each starts.
    QString FText;
    std::vector<qsizetype> FLineStarts;
    int FIndentCharCount = 0;
    QChar FIndentChar = QLatin1Char(' ');
    int FLevel = 0;
    bool FUseIndents = true;
    bool FUseReturns = true;
};

// Tags; one tab of indent per level.
class TCustomXmlCodeWriter : public TCodeWriter
{
public:
    TCustomXmlCodeWriter();

    void BeginTag(const QString &AName);        // "<name"
    void EndTag();                              // ">"
    void EndTagAndClose();                      // "/>"
    void OpenTag(const QString &AName);         // "<name>"
    void OpenTagAndClose(const QString &AName); // "<name/>"
    void CloseTag(const QString &AName);        // "</name>"
};

// The knot text form.
class TXmlCodeWriter : public TCustomXmlCodeWriter
{
public:
    void WriteFlag(const QString &AFlag);                                      // " flag"
    void WriteParam(const QString &AName, const QString &APreparedValue);      // " name=value"
    void WriteParamQuote(const QString &AName, const QString &APreparedValue); // ' name="value"'

    // Writes the knot and its subtree (without recursion).
    void WriteKnot(const TKnot *AKnot);

    // Full mode: control characters 1-31 as "&#n;", '"' '&' '<' '>' as
    // entities; a space asks for cover quotes. Simple mode: '"' doubled; space,
    // '"', LF, CR, '/' and '>' ask for cover quotes; nothing else changes.
    static QString StringToXmlString(QStringView S, bool ASimpleEncode, bool &ANeedCoverQuotes);
    // The same appended to AOut.
    static void AppendXmlString(QString &AOut, QStringView S, bool ASimpleEncode,
                                bool &ANeedCoverQuotes);
    static QString StringToXmlString(QStringView S, bool ASimpleEncode = false)
    {
        bool needCoverQuotes;
        return StringToXmlString(S, ASimpleEncode, needCoverQuotes);
    }
    // Undoes doubled quotes (at most AQuoteCount / 2 of them, from the end;
    // -1: no limit; 0: none) and, unless AAmpCount is 0, decodes "&#n;",
    // "&quot;", "&lt;", "&gt;" and "&amp;". A "&#n;" that gives half of a
    // surrogate pair without its other half reads as U+FFFD.
    static QString XmlStringToString(QStringView S, int AQuoteCount = -1, int AAmpCount = -1);

private:
    // A parameter's prepared value, kept from parameter to parameter.
    QString FValue;
};

// Escaped HTML content.
class THtmlCodeWriter : public TCustomXmlCodeWriter
{
public:
    // Codes 1-31 except LF and CR, and the apostrophe, as "&#n;"; '"' '&' '<'
    // '>' as entities.
    static QString StringToHtmlString(QStringView S);
    void WriteContent(const QString &S);
};
