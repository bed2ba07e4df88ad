#pragma once
// Knot documents: the document element of the system. A knot is a named
// element with named parameters (string or binary values), an optional text
// value and child knots; it is read from and written to an XML-like text that
// other installations read as well, so the text form is exact.
//
// The writers that produce the text live in cuCodeWriter.h.
//
// Deep documents: parsing, writing, style propagation and freeing work without
// recursion, so a hostile text nested a hundred thousand levels deep neither
// overflows the stack nor is refused.
#include "base/knots/cuNode.h"

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QStringConverter>
#include <QStringView>

#include <optional>

class QIODevice;
class TKnot;

enum TKnotParamValueMode {
    kpvmNone,     // no value: a bare flag
    kpvmString,   // a text value
    kpvmBinary,   // bytes owned by the parameter
    kpvmBinaryRef // bytes held by reference (shared, not copied)
};

enum TKnotStyle : unsigned {
    nsDynamicChildren = 1u << 0,
    nsAllowRewriteParams = 1u << 1,
    nsDeleteEmptyNodes = 1u << 2,
    nsNoCoverQuotes = 1u << 3,
    nsNoIndents = 1u << 4,
    nsNoReturns = 1u << 5,
    nsContinueRow = 1u << 6,
    nsSimpleEncode = 1u << 7,
    nsSharpColorValues = 1u << 8,
    nsNoNiceColors = 1u << 9,
    nsEmptyIsValid = 1u << 10,
};
Q_DECLARE_FLAGS(TKnotStyles, TKnotStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TKnotStyles)

enum TKnotState : unsigned {
    ksProcessed = 1u << 0,
    ksInvalidStructure = 1u << 1,
};
Q_DECLARE_FLAGS(TKnotStates, TKnotState)
Q_DECLARE_OPERATORS_FOR_FLAGS(TKnotStates)

// One named parameter of a knot. Owned by its knot; deleting a parameter
// unlinks it from the knot.
class TKnotParam
{
public:
    // CreateNew: appends the parameter as the last one of AKnot.
    explicit TKnotParam(TKnot *AKnot, const QString &AName = QString());
    TKnotParam(const TKnotParam &) = delete;
    TKnotParam &operator=(const TKnotParam &) = delete;
    ~TKnotParam();

    TKnot *Knot() const { return FKnot; }
    TKnotParam *Next() const { return FNext; }
    TKnotParam *Previous() const { return FPrevious; }
    const QString &Name() const { return FName; }
    void SetName(const QString &AName);
    quint32 NameHash() const { return FNameHash; }
    TKnotParamValueMode ValueMode() const { return FValueMode; }
    // The knot's path, ".", the name.
    QString Path() const;
    bool Processed() const { return FProcessed; }
    void SetProcessed(bool AValue) { FProcessed = AValue; }

    // True unless the parameter is a bare flag; marks it processed.
    bool HasValue() const;
    // The string value; binary values as upper-case hexadecimal; marks processed.
    QString StringValue() const;
    void SetStringValue(const QString &AValue);
    // The bytes of the binary modes (empty otherwise).
    const QByteArray &BinaryValue() const { return FBinaryValue; }
    // Copies the whole of AValue (from its start) and rewinds it to 0.
    void SetBinaryValue(QIODevice &AValue);
    void SetBinaryValue(const QByteArray &AValue);
    // Keeps a shared reference to the bytes instead of a copy.
    void SetBinaryValueRef(const QByteArray &AValue);
    // Turns the parameter back into a bare flag.
    void ClearValue();
    // Makes it a text value and gives the text to fill in place: a reader
    // that fills one knot again and again reuses the text's memory.
    QString &StringValueForWrite();

private:
    friend class TKnot;
    friend class TXmlCodeWriter;

    TKnot *FKnot = nullptr;
    TKnotParam *FNext = nullptr;
    TKnotParam *FPrevious = nullptr;
    QString FName;
    quint32 FNameHash = 0;
    mutable bool FProcessed = false;
    TKnotParamValueMode FValueMode = kpvmNone;
    QString FStringValue;
    QByteArray FBinaryValue;
    bool FDestroying = false;
};

class TKnot : public TNode
{
public:
    TKnot();
    // CreateEx.
    explicit TKnot(const QString &AName);
    ~TKnot() override;

    // Empties name, own styles, parameters, children, value and state; the
    // tree style stays.
    void Clear();

    const QString &Name() const { return FName; }
    void SetName(const QString &AName) { FName = AName; }
    const QString &KnotValue() const { return FKnotValue; }
    void SetKnotValue(const QString &AValue) { FKnotValue = AValue; }

    TKnotStyles TreeStyle() const { return FTreeStyle; }
    // Sets the style on the knot and on every descendant whose style differs.
    void SetTreeStyle(TKnotStyles AValue);
    TKnotStyles CustomExcludedStyle() const { return FCustomExcludedStyle; }
    void SetCustomExcludedStyle(TKnotStyles AValue) { FCustomExcludedStyle = AValue; }
    TKnotStyles CustomIncludedStyle() const { return FCustomIncludedStyle; }
    void SetCustomIncludedStyle(TKnotStyles AValue) { FCustomIncludedStyle = AValue; }
    TKnotStyles ActualStyle() const
    {
        return (FTreeStyle & ~FCustomExcludedStyle) | FCustomIncludedStyle;
    }
    // Adds nsDynamicChildren to the knot's own included styles.
    void SetDynamicChildren() { FCustomIncludedStyle |= nsDynamicChildren; }

    TKnotStates State() const { return FState; }
    bool Processed() const { return FState.testFlag(ksProcessed); }
    void SetProcessed(bool AValue) { FState.setFlag(ksProcessed, AValue); }
    bool InvalidStructure() const { return FState.testFlag(ksInvalidStructure); }

    // The written text (lines ending with CR LF); empty for a knot without a name.
    QString AsText() const;
    // Parses the text into the knot (see SetTextBuf).
    void SetAsText(const QString &AText) { SetTextBuf(AText); }
    // Root: the name; otherwise the owner's path, ".", the name, and "[n]"
    // (1-based position) when the owner's style holds nsDynamicChildren.
    QString Path() const;

    // Navigation; a knot returned is marked processed.
    TKnot *OwnerKnot() const;
    void SetOwnerKnot(TKnot *AOwner) { SetOwner(AOwner); }
    TKnot *FirstKnot() const;
    TKnot *LastKnot() const;
    TKnot *NextSiblingKnot() const;
    TKnot *PreviousSiblingKnot() const;

    // Children.
    TKnot *AddKnot(const QString &AName);
    // The first child named exactly AName, marked processed; nullptr when none.
    TKnot *FindKnot(const QString &AName) const;
    // FindKnot, or a new child (marked processed).
    TKnot *GetKnot(const QString &AName);

    // Parameters, in insertion order.
    TKnotParam *FirstParam() const { return FFirstParam; }
    TKnotParam *LastParam() const { return FLastParam; }
    // The first parameter of that name (hash of 8 characters first); does
    // not mark it processed.
    TKnotParam *FindParam(const QString &AName) const;
    bool HasParam(const QString &AName) const;
    void ClearParams();
    // Keeps exactly ACount parameters, reusing the objects there are (the
    // names and values they hold stay until the caller sets them), and gives
    // the first: for a reader that fills one knot again and again.
    TKnotParam *ReuseParams(int ACount);
    // The caller vouches that no two parameters share a name, until a
    // parameter is added, removed or renamed: FindParam then looks from the
    // last found on, which is where a reader asking for the parameters in
    // their written order finds the next.
    void NoteDistinctParamNames();

    // Writing parameters: with nsAllowRewriteParams the existing parameter of
    // that name is reused; otherwise a new one is appended.
    void WriteStr(const QString &AName, const QString &AValue);
    void WriteInt(const QString &AName, qint64 AValue);
    void WriteBool(const QString &AName, bool AValue);
    // Shortest general decimal text, at most 15 significant digits, "."
    // (FloatToGeneralText).
    void WriteFloat(const QString &AName, double AValue);
    // "yyyy.mm.dd" of a day number since 1899-12-30.
    void WriteDate(const QString &AName, double AValue);
    // "hh:nn:ss" or "hh:nn".
    void WriteTime(const QString &AName, double AValue, bool ASeconds);
    void WriteStream(const QString &AName, QIODevice &AStream);

    // Reading parameters; a missing parameter gives the default.
    QString ReadStr(const QString &AName, const QString &ADefault = QString()) const;
    bool FoundValue(const QString &AName, QString &AValue) const;
    bool ReadBool(const QString &AName, bool ADefault) const;
    // The range applies only when AMinValue differs from AMaxValue.
    int ReadInt(const QString &AName, int ADefault, int AMinValue = 0, int AMaxValue = 0) const;
    double ReadFloat(const QString &AName, double ADefault, double AMinValue = 0,
                     double AMaxValue = 0) const;
    double ReadDate(const QString &AName, double ADefault) const;
    double ReadDateTime(const QString &AName, double ADefault) const;
    // The conversions of these readers, for a caller holding a parameter's
    // text itself.
    static bool BoolFromText(QStringView AText, bool ADefault);
    static int IntFromText(QStringView AText, int ADefault, int AMinValue = 0, int AMaxValue = 0);
    static double FloatFromText(QStringView AText, double ADefault, double AMinValue = 0,
                                double AMaxValue = 0);

    // Reads year, month, day (ADate) and hour, minute, optional second
    // (ATime) from the runs of decimal digits in S; ADefault when they do
    // not form a valid date or time, or when neither is asked.
    static double ExtractDateTime(QStringView S, double ADefault, bool ADate, bool ATime);

    // Clears the knot and parses the text. Never raises: invalid text sets
    // ksInvalidStructure and keeps what was read up to the fault.
    void SetTextBuf(const QChar *P, qsizetype ALength) { SetTextBuf(QStringView(P, ALength)); }
    void SetTextBuf(QStringView AText);

    // Without an encoding the byte-order mark decides (UTF-8, UTF-16 LE/BE;
    // skipped); bytes without one are read as Windows-1251.
    void LoadFromBuffer(const QByteArray &ABuffer,
                        std::optional<QStringConverter::Encoding> AEncoding = std::nullopt,
                        bool AContainsEncodingPreamble = false);
    // Reads the stream from its position to its end.
    void LoadFromStream(QIODevice &AStream,
                        std::optional<QStringConverter::Encoding> AEncoding = std::nullopt,
                        bool AStreamContainsEncodingPreamble = false);
    // Raises "File not found: %1" for a missing file, EFileError for a file
    // that cannot be read.
    void LoadFromFile(const QString &AFileName,
                      std::optional<QStringConverter::Encoding> AEncoding = std::nullopt,
                      bool AFileContainsEncodingPreamble = false);
    // Writes the text, CR LF after every line; AClearSelf frees the document
    // as soon as its text exists.
    void SaveToStream(QIODevice &AStream,
                      QStringConverter::Encoding AEncoding = QStringConverter::Utf8,
                      bool AWriteEncodingPreamble = true, bool AClearSelf = false);
    // The encoded text as bytes (what SaveToStream writes).
    QByteArray SaveToBytes(QStringConverter::Encoding AEncoding = QStringConverter::Utf8,
                           bool AWriteEncodingPreamble = true, bool AClearSelf = false);
    // Replaces the file atomically.
    void SaveToFile(const QString &AFileName,
                    QStringConverter::Encoding AEncoding = QStringConverter::Utf8,
                    bool AWriteEncodingPreamble = true);

    // No parameters, no children, no value.
    bool IsEmpty() const;
    // False with parameters; with nsDynamicChildren: no children; otherwise
    // every child is an empty structure (the own value is not considered).
    bool IsEmptyStructure() const;
    // As IsEmptyStructure, but a value anywhere in the structure makes it
    // non-empty: what nsDeleteEmptyNodes may drop without losing data.
    bool IsEmptyStructureWithoutValues() const;

protected:
    void LocationChanged() override;
    void ValidateSub(TNode *, TNode *) override {}

private:
    friend class TKnotParam;
    friend class TKnotParser;

    TKnotParam *AppendParam(const QString &AName);
    TKnotParam *ParamForWrite(const QString &AName);
    bool EmptyStructure(bool AValuesCount) const;
    void FreeSubsIteratively();

    QString FName;
    TKnotParam *FFirstParam = nullptr;
    mutable TKnotParam *FLastFoundParam = nullptr;
    bool FDistinctParamNames = false;
    // With distinct names: a bit for each parameter's ParamNameBit.
    quint64 FParamNameBits = 0;
    TKnotParam *FLastParam = nullptr;
    QString FKnotValue;
    TKnotStyles FTreeStyle;
    TKnotStyles FCustomExcludedStyle;
    TKnotStyles FCustomIncludedStyle;
    TKnotStates FState;
    bool FFreeing = false; // being torn down: skip style propagation
};

// Where a record's values go as knot parameters: the parameters of a knot
// (TKnotParamWriter), or a line of knot text written straight
// (TKnotLineWriter). Each writer gives the text of TKnot's writer of the same
// name.
class TParamWriter
{
public:
    virtual ~TParamWriter() = default;
    virtual void WriteStr(const QString &AName, const QString &AValue) = 0;
    virtual void WriteInt(const QString &AName, qint64 AValue) = 0;
    virtual void WriteBool(const QString &AName, bool AValue) = 0;
    virtual void WriteFloat(const QString &AName, double AValue) = 0;
    virtual void WriteDate(const QString &AName, double AValue) = 0;
    virtual void WriteTime(const QString &AName, double AValue, bool ASeconds) = 0;
};

// The parameters of a knot.
class TKnotParamWriter final : public TParamWriter
{
public:
    explicit TKnotParamWriter(TKnot &AKnot) : FKnot(AKnot) {}
    void WriteStr(const QString &AName, const QString &AValue) override
    {
        FKnot.WriteStr(AName, AValue);
    }
    void WriteInt(const QString &AName, qint64 AValue) override { FKnot.WriteInt(AName, AValue); }
    void WriteBool(const QString &AName, bool AValue) override { FKnot.WriteBool(AName, AValue); }
    void WriteFloat(const QString &AName, double AValue) override
    {
        FKnot.WriteFloat(AName, AValue);
    }
    void WriteDate(const QString &AName, double AValue) override
    {
        FKnot.WriteDate(AName, AValue);
    }
    void WriteTime(const QString &AName, double AValue, bool ASeconds) override
    {
        FKnot.WriteTime(AName, AValue, ASeconds);
    }

private:
    TKnot &FKnot;
};

// One element of the knot text appended straight to a text, without a knot:
// exactly what a knot's writer gives for a knot of that name at that level
// holding only the text parameters written here, under the default style
// (tabs of indent, full encoding, every value in quotes). The element ends
// with EndClosed ("/>", a knot without children) or EndOpen (">", children
// follow), each ending the line with CR LF.
class TKnotLineWriter final : public TParamWriter
{
public:
    TKnotLineWriter(QString &AOut, int ALevel, const QString &AName);
    void WriteStr(const QString &AName, const QString &AValue) override;
    void WriteInt(const QString &AName, qint64 AValue) override;
    void WriteBool(const QString &AName, bool AValue) override;
    void WriteFloat(const QString &AName, double AValue) override;
    void WriteDate(const QString &AName, double AValue) override;
    void WriteTime(const QString &AName, double AValue, bool ASeconds) override;
    void EndClosed();
    void EndOpen();

private:
    // ' name="'
    void BeginValue(const QString &AName);

    QString &FOut;
};

// The whole content of a file. Raises the localised "File not found: %1" when
// the file does not exist and EFileError when it exists but cannot be read.
QByteArray ReadFileBytes(const QString &AFileName);
