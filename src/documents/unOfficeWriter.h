#pragma once
// The base of the document writers. A writer owns the macro set of one
// document (made on first use from the general values, the own company and
// the user) and replaces its macros in a fixed order: the condition blocks,
// then every macro with a value object (blocks of rows with their counts and
// sums, pictures), then the plain macros. The document work (finding a
// macro's text, replacing text or a picture, filling blocks of rows) belongs
// to each writer.
//
//   std::unique_ptr<TOfficeWriter> writer = CreateOfficeWriter(file, QString());
//   group->FillMacros(writer->Macros());
//   writer->Macros()->Add("TOTAL", total);
//   writer->ReplaceMacros(true, "Заполнение шаблона", 0, 0);
#include "base/values/cuID.h"
#include "engine/tables/unMacros.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

enum TOfficeWriterMacroMode { owmmReplaceByCommand, owmmReplaceImmediately };

// Font styles of writes and cells (the bits of a cell rule's AddFontStyle).
enum TOfficeFontStyle {
    wfsBold = mcfsBold,
    wfsItalic = mcfsItalic,
    wfsUnderline = mcfsUnderline,
    wfsStrikeOut = mcfsStrikeOut
};
Q_DECLARE_FLAGS(TOfficeFontStyles, TOfficeFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOfficeFontStyles)

// The formatting of a macro's place in the document.
struct TOfficeWriterTextFormatting {
    QString FontName;
    float FontSize = 0;
};

// A writer's set: it tells the writer of every macro added.
class TOfficeWriterMacros : public TMacros
{
public:
    using TMacrosAddEvent = std::function<void(TMacros *AMacros, TMacro *AMacro)>;
    using TMacros::TMacros;
    void SetOnAdd(TMacrosAddEvent AEvent) { FOnAdd = std::move(AEvent); }

protected:
    void SubChanged(TNode *AAdded, TNode *ARemoved) override;

private:
    TMacrosAddEvent FOnAdd;
};

class TOfficeWriter
{
public:
    TOfficeWriter();
    virtual ~TOfficeWriter();
    TOfficeWriter(const TOfficeWriter &) = delete;
    TOfficeWriter &operator=(const TOfficeWriter &) = delete;

    // The document stays open for the user when the writer goes.
    bool ShowAtFinish() const { return FShowAtFinish; }
    void SetShowAtFinish(bool AValue) { FShowAtFinish = AValue; }

    // The set, made on first use: the own company is the general settings'
    // default; the own-company picker is asked when the settings say so or
    // Shift is held (only while own companies are in use).
    TMacros *Macros();
    void ClearMacros();

    TOfficeWriterMacroMode MacroMode() const { return FMacroMode; }
    // Switching to immediate replacement replaces the macros already added;
    // every macro added later is replaced at once.
    void SetMacroMode(TOfficeWriterMacroMode AValue);

    // Conditions, then macros with value objects, then plain macros. Every
    // fourth macro moves the progress window (when asked for: the text, the
    // position AStepsBefore + counter of AStepsBefore + count + AStepsAfter)
    // and polls it; a cancel ends that pass, and the next still starts. A
    // failing macro is logged ("ReplaceMacro " + name) and raised. A value
    // is put in once: no macro after it reads it as a macro.
    void ReplaceMacros(bool AUseProgress = false, const QString &AProgressText = {},
                       int AStepsBefore = 0, int AStepsAfter = 0);

    // What each writer does in its document.
    virtual bool MacroExists(const QString &AText) = 0;
    virtual TMacrosTarget Target() = 0;
    virtual void ProcessConditions() {}
    virtual void ReplacePicture(const QString &AMacroText, const QString &AImageFileName) = 0;
    virtual void FillRows(TMacro *AMacro, TMacroRows *ARows, const QStringList &AFieldNames) = 0;
    virtual void ReplaceText(const QString &AMacroText, const QString &AValue) = 0;
    // Moves to "{" + AName + "}", reading its formatting when asked; true
    // when found.
    virtual bool GoToMacro(const QString &AName,
                           TOfficeWriterTextFormatting *AFormatting = nullptr) = 0;
    virtual void SendToPrinter() {}

protected:
    // One macro replaced in the document.
    void ReplaceMacro(TMacro *AMacro);
    // A value as a writer puts it into the document while macros are
    // replaced: its braces protected (TMacros::ProtectMacroBraces), so that
    // no later macro reads it; ReplaceMacros gives them back at its end.
    QString ProtectedValue(const QString &AValue);
    // A row's value of a block, protected the same way.
    QString MacroRowValue(TMacroRows *ARows, int ACol, int ARow, const QString &AFieldName)
    {
        return ProtectedValue(ARows->GetValueEx(ACol, ARow, AFieldName));
    }

private:
    void HookOnAdd(bool AHook);
    // The protected braces of the values put in become braces again.
    void RestoreMacroBraces();

    bool FBracesProtected = false;
    bool FShowAtFinish = true;
    TOfficeWriterMacroMode FMacroMode = owmmReplaceByCommand;
    std::unique_ptr<TOfficeWriterMacros> FMacros;
};

// What the writers need of the windows: whether Shift is held now, and the
// own-company picker ("Выберите собственную организацию"; true with the
// pick). Empty: Shift counts as not held, and the default company stays.
struct TOfficeWriterHooks {
    std::function<bool()> ShiftPressed;
    std::function<bool(TID &AOwnCompany)> SelectOwnCompany;
};
TOfficeWriterHooks &OfficeWriterHooks();

// The back end of text documents. There is no Microsoft Word here: every
// setting of "PrintEngine" gives the office suite (1 logs that Word is
// unavailable).
enum TWordWriterMode { wwmMSWord, wwmLibreOpenOfficeWriter };
TWordWriterMode DefaultWordWriterMode();
// Only the office suite's "com.sun.star.ServiceManager" is known: true while
// "soffice" is found.
bool IsProgIDRegistered(const QString &AProgID);

// The writers of the office suite, installed by their unit: a text writer
// and a spreadsheet writer on a template (and a file to load from).
using TOfficeWriterFactory = std::function<std::unique_ptr<TOfficeWriter>(
    const QString &ATemplateFileName, const QString &ALoadFromFileName)>;
void SetOfficeWriterFactories(TOfficeWriterFactory AText, TOfficeWriterFactory ASpreadsheet);
// The spreadsheet writer for ".xls", ".xlsx" and the suite's own ".ods",
// ".ots" and ".fods" (any case), else the text writer. Raises when the office
// suite's writers are not available.
std::unique_ptr<TOfficeWriter> CreateOfficeWriter(const QString &ATemplateFileName,
                                                  const QString &ALoadFromFileName = {});
// Installs the suite's writers (TWordWriter, TExcelWriter) as the factories.
void RegisterOfficeWriters();
// "LibreOffice/OpenOffice не установлен или установленная версия не
// поддерживает автоматизацию", raised by the writers when the suite cannot be
// reached.
QString OfficeSuiteMissingText();

class TOpenOffice;
// What the suite's writers do first: connect the document object and open a
// hidden copy of the template (a new document without one), macros never
// run. False (nothing opened) when the progress window was cancelled; raises
// OfficeSuiteMissingText when the suite cannot be reached.
bool OpenOfficeWriterDocument(TOpenOffice &ADocument, const QString &ATemplateFileName);
// And last: the document shown to the user or closed unsaved; a failure is
// logged under the key.
void FinishOfficeWriterDocument(TOpenOffice &ADocument, bool AShow, const QString &ALogKey);
