#pragma once
// Macro sets: the named values with which templates, messages and condition
// formulas are filled. A set (TMacros) is an ordered list of macros (TMacro,
// its subs) added in levels: every macro added while levels are open gets
// their prefixes before its name ("OWN." + "NAME"), their descriptions and
// their options. In the define mode a set only lists names and descriptions
// (every value empty); in the value modes a macro bound to a field of a
// record reads the value on first use.
//
// A set also replaces its macros in a text: condition blocks
// "{ЕСЛИ(formula)}…{ИНАЧЕ}…{КОНЕЦЕСЛИ}" first, then every macro in the order
// added ("{NAME}"); in HTML also row conditions "{СТРОКАЕСЛИ(formula)}",
// blocks of rows ("{ROWS.FIELD}" in a table row), "{COUNT(ROWS)}",
// "{SUMM(ROWS.FIELD)}" and pictures. Document writers replace them in their
// documents through the same set (src/documents).
//
// A value is inserted once: it is never read again as a template (a client
// named "{OWN.INN}" stays that text), and in HTML it is text, escaped (only
// pictures and the rows' markup are code).
#include "base/formulas/cuFormula.h"
#include "base/knots/cuNode.h"
#include "base/values/cuColors.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"

#include <QFlags>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TTlmField;
class TTlmTable;
class TMacro;
class TMacros;

enum TMacrosTarget { mtGeneral, mtDefine, mtHTML, mtWord, mtExcel };
enum TMacrosFillMode { mfmDefine, mfmPlainValues, mfmAll };

enum TMacroOption {
    moDeprecated = 0x1,  // left out of macro lists
    moCurrToText = 0x2,  // a money value in words
    moTimeHours = 0x4,   // a time's hours, two digits
    moTimeMinutes = 0x8, // a time's minutes, two digits
};
Q_DECLARE_FLAGS(TMacroOptions, TMacroOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMacroOptions)

// The markers of condition blocks ("{ЕСЛИ(" … ")}" … "{КОНЕЦЕСЛИ}") and of
// row conditions ("{СТРОКАЕСЛИ(" … ")}"), which the writers look for.
inline const QString MacroIfMarker = QStringLiteral("{ЕСЛИ(");
inline const QString MacroRowIfMarker = QStringLiteral("{СТРОКАЕСЛИ(");
inline const QString MacroCloseMarker = QStringLiteral(")}");

enum TMacroCellMergeMode { mcrmmNone, mcrmmUseFarText, mcrmmUseThisText, mcrmmUnionTexts };

// Font styles a cell rule adds (bits).
enum TMacroCellFontStyle {
    mcfsBold = 0x1,
    mcfsItalic = 0x2,
    mcfsUnderline = 0x4,
    mcfsStrikeOut = 0x8
};

// Formatting a row source hands back for the block it filled (column and row
// within the block); the spreadsheet writer applies it, other outputs ignore
// it.
// "No colour" of a cell rule (the controls' clNone).
constexpr TColor MacroCellNoColor = 0x1FFFFFFF;

struct TMacroCellRule {
    QPoint Cell;
    TColor BackColor = MacroCellNoColor;
    bool AlignLeft = false;
    bool AlignCenter = false;
    bool AlignRight = false;
    TColor FontColor = MacroCellNoColor;
    float FontSize = 0;
    float FontSizeInc = 0;
    int AddFontStyle = 0; // TMacroCellFontStyle bits
    TMacroCellMergeMode MergeMode = mcrmmNone;
    QPoint FarCell;
};
using TMacroCellRules = QList<TMacroCellRule>;

// A value that is an object (rows, a picture); owned by its macro.
class TMacroValueObject
{
public:
    virtual ~TMacroValueObject() = default;
    TMacro *Owner() const { return FOwner; }

private:
    friend class TMacro;
    TMacro *FOwner = nullptr;
};

// A row source: the rows of a block such as the lines of an order. The
// reader walks it between BeginRead and EndRead: First, then GetValue of the
// field names while not Eof, Next. The base numbers its rows ("#" from 1,
// "#+1" from 2) and has none.
class TMacroRows : public TMacroValueObject
{
public:
    int Index() const { return FIndex; }

    virtual void BeginRead() {}
    // Hands back the cell rules of the block just read (when asked for).
    virtual void EndRead(TMacroCellRules *ARules = nullptr) {}
    virtual bool CanSumm(const QString &AFieldName) { return false; }
    virtual bool Eof() { return true; }
    virtual void First() { FIndex = 0; }
    // Appends "#" and "#+1" with their captions.
    virtual void GetFieldNames(QStringList &ANames, QStringList *ACaptions = nullptr);
    virtual QString GetSumm(const QString &AFieldName) { return QString(); }
    // "#": the row number; "#+1": the row number plus one; else empty.
    virtual QString GetValue(const QString &AFieldName);
    virtual QString GetValueEx(int ACol, int ARow, const QString &AFieldName)
    {
        return GetValue(AFieldName);
    }
    virtual void Next() { ++FIndex; }
    int GetRowCount();
    // The macro set that owns the source (through its macro), nullptr before
    // the source was added.
    TMacros *OwnerMacros() const;

protected:
    int FIndex = 0;
};

// Marks a picture macro: its value is the name of an image file.
class TMacroPictureValueObject : public TMacroValueObject
{
};

// BeginRead on creation, EndRead (rules dropped) when it goes.
class TMacroRowsReadLock
{
public:
    explicit TMacroRowsReadLock(TMacroRows *ARows) : FRows(ARows) { FRows->BeginRead(); }
    ~TMacroRowsReadLock() { FRows->EndRead(); }
    TMacroRowsReadLock(const TMacroRowsReadLock &) = delete;
    TMacroRowsReadLock &operator=(const TMacroRowsReadLock &) = delete;

private:
    TMacroRows *FRows;
};

// The value of a macro bound to a record, given for the located record.
using TMacroRecordValueProc = std::function<QString()>;

// Condition blocks in a text the caller holds: the first occurrence of the
// text at or after a 0-based position (-1 when none), the text between two
// positions (end excluded), and deleting it.
using TMacrosConditionsFindTextProc = std::function<int(int AStart, const QString &AText)>;
using TMacrosConditionsGetTextProc = std::function<QString(int AStart, int AEnd)>;
using TMacrosConditionsDeleteTextProc = std::function<void(int AStart, int AEnd)>;
// Lets a caller change a value just before it replaces the macro text.
using TReplaceMacrosValueProc = std::function<void(const QString &AMacroText, QString &AValue)>;

class TMacro : public TNode
{
public:
    TMacro() = default;
    ~TMacro() override;

    // The full name, without braces.
    const QString &Name() const { return FName; }
    // A new name (a document that takes a macro under another name).
    void SetName(const QString &AValue) { FName = AValue; }
    // "{" + Name + "}".
    QString MacroName() const { return QLatin1Char('{') + FName + QLatin1Char('}'); }
    const QString &Description() const { return FDescription; }
    // The level descriptions joined by the character 1 (define mode only).
    const QString &DescriptionsPath() const { return FDescriptionsPath; }
    TMacroOptions Options() const { return FOptions; }

    // The value as text. A macro bound to a record reads it once, on first
    // use, under the table's read lock (empty in the define mode; unchanged
    // when the record is gone); failures are logged as "MacroItem.GetValue "
    // + name and raised again.
    QString Value();
    void SetValue(const QString &AValue) { FValue = AValue; }

    TMacroValueObject *ValueObject() const { return FValueObject.get(); }
    // Takes ownership; the old object is freed.
    void SetValueObject(std::unique_ptr<TMacroValueObject> AObject);

    TTlmTable *RecordTable() const { return FRecordTable; }
    TTlmField *RecordField() const { return FRecordField; }
    const TID &Record() const { return FRecord; }

private:
    friend class TMacros;

    QString FName;
    QString FDescription;
    QString FDescriptionsPath;
    QString FValue;
    std::unique_ptr<TMacroValueObject> FValueObject;
    TTlmTable *FRecordTable = nullptr;
    TTlmField *FRecordField = nullptr;
    TID FRecord;
    TMacroRecordValueProc FRecordValueProc;
    TMacroOptions FOptions;
};

class TMacros : public TNode
{
public:
    // CreateEmpty.
    TMacros(TMacrosTarget ATarget, TMacrosFillMode AFillMode, bool AFieldNamesForMacroRows = false);

    TMacrosTarget Target() const { return FTarget; }
    TMacrosFillMode FillMode() const { return FFillMode; }
    // Fillers that only declare a record's macros switch the mode for a call.
    void SetFillMode(TMacrosFillMode AValue) { FFillMode = AValue; }
    bool FieldNamesForMacroRows() const { return FFieldNamesForMacroRows; }

    // Levels, outermost first; each BeginLevel is closed by an EndLevel.
    void BeginLevel(const QString &APrefix, const QString &ADescription = {},
                    TMacroOptions AOptions = {});
    void EndLevel();
    int LevelCount() const { return int(FLevelPrefixes.size()); }

    // A plain macro; the value is dropped in the define mode.
    TMacro *Add(const QString &AName, const QString &AValue, const QString &ADescription = {},
                TMacroOptions AOptions = {}, const QString &ADescriptionsPath = {});
    TMacro *Add(const QString &AName, int AValue, const QString &ADescription = {},
                TMacroOptions AOptions = {}, const QString &ADescriptionsPath = {});
    // The date macros APrefix + part + ASuffix, parts DATE ("dd.mm.yyyy";
    // APrefix + ASuffix alone without AAddDATE), DAYD, DAY, MONTH (genitive,
    // lower case), MONTHM, MONTHMM, YEARYY, YEAR, WD, WDL, WD2, WD2L; all
    // empty for a zero date.
    void AddDate(const QString &APrefix, const QString &ASuffix, TDateTime ADate,
                 const QString &ADescription = {}, TMacroOptions AOptions = {},
                 bool AAddDATE = true);
    // A macro bound to a field of the current record of the field's table,
    // named by the field's macro, or by AName.
    TMacro *AddCur(TTlmField *AField, TMacroOptions AOptions = {});
    TMacro *AddCur(const QString &AName, TTlmField *AField, TMacroOptions AOptions = {});
    // A macro whose value the procedure gives for the table's current record.
    TMacro *AddCur(const QString &AName, TTlmTable *ATable, const QString &ADescription,
                   TMacroRecordValueProc AProc);
    // A macro owning a value object.
    TMacro *AddObject(const QString &AName, std::unique_ptr<TMacroValueObject> AObject,
                      const QString &ADescription = {}, TMacroOptions AOptions = {});
    // A block of rows: a macro owning the row source.
    TMacro *AddRows(const QString &AName, std::unique_ptr<TMacroRows> ARows,
                    const QString &ADescription = {}, TMacroOptions AOptions = {});
    // A picture: the procedure gives the image file of the table's current
    // record (no description outside the define mode).
    TMacro *AddPictureCur(const QString &AName, TTlmTable *ATable, const QString &ADescription,
                          TMacroRecordValueProc AProc, TMacroOptions AOptions = {});

    int Count() const { return int(SubCount()); }
    TMacro *Macros(int AIndex) const { return static_cast<TMacro *>(GetSub(AIndex)); }
    // The first macro whose name (or braced name) equals the text exactly.
    TMacro *Find(const QString &AName) const;
    TMacro *FindByMacroName(const QString &AMacroName) const;

    // The formula over this set's macros; errors count as false and are
    // logged.
    bool IsTrueCondition(const QString &AFormula);
    // Resolves up to 16 condition blocks (they do not nest) in a text the
    // caller holds.
    void ProcessConditions(const TMacrosConditionsFindTextProc &AFind,
                           const TMacrosConditionsGetTextProc &AGet,
                           const TMacrosConditionsDeleteTextProc &ADelete);
    // Conditions and plain macros.
    QString ReplaceMacrosInText(const QString &AText, const TReplaceMacrosValueProc &AProc = {});
    // Also row conditions, blocks of rows, counts, sums and pictures; every
    // value but a picture's image is HTML-escaped (after the value procedure).
    QString ReplaceMacrosInHTML(const QString &AText, const TReplaceMacrosValueProc &AProc = {});

    // How a filler keeps a value from being read as a template: the value's
    // braces stand as the noncharacters U+FDD0 and U+FDD1 (and any of those
    // it held becomes U+FFFD) while the macros are replaced, and come back
    // at the end (RestoreMacroBraces). The document writers do the same.
    static QString ProtectMacroBraces(const QString &AValue);
    static bool HasProtectedMacroBraces(const QString &AText);
    static void RestoreMacroBraces(QString &AText);
    static constexpr char16_t ProtectedOpenBrace = 0xFDD0;
    static constexpr char16_t ProtectedCloseBrace = 0xFDD1;

private:
    QString ReplaceMacrosEx(const QString &AText, bool AHTML, const TReplaceMacrosValueProc &AProc);

    // A macro with its name, description and options, not yet in the set;
    // Attach makes it the set's last macro once its value is bound (a
    // writer's set replaces it then).
    std::unique_ptr<TMacro> NewMacro(const QString &AName, const QString &ADescription,
                                     TMacroOptions AOptions, const QString &ADescriptionsPath);
    TMacro *Attach(std::unique_ptr<TMacro> AMacro);
    void BindToCurrent(TMacro *AMacro, TTlmTable *ATable);

    TMacrosTarget FTarget;
    TMacrosFillMode FFillMode;
    bool FFieldNamesForMacroRows;
    QStringList FLevelPrefixes;
    QStringList FLevelDescriptions;
    QList<TMacroOptions> FLevelOptions;
};

// A formula whose variables are the macros of one set: "{NAME}" is Null for
// a macro with a value object or an empty value, else its value as text.
class TTlmMacrosFormula : public TCustomFormula
{
public:
    explicit TTlmMacrosFormula(TMacros *AMacros) : FMacros(AMacros) {}
    TMacros *Macros() const { return FMacros; }
    const void *GetLinkByName(const QString &ALinkName) override;
    void GetLinkValue(const void *ALink, TVariant &AValue) override;

private:
    TMacros *FMacros;
};
