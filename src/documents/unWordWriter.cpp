/*
 * Builds text documents from code and fills templates through the automation objects of the office
 * suite. The constructor opens the document and locks its views and undo, and the destructor
 * unlocks it and then shows or closes it; saving and printing unlock it earlier. Text goes to the
 * one place WriteCursor picks: the active table cell, the end of the document or the model cursor.
 * Filling searches with the model cursor, which therefore moves. MacroExists reads a remembered
 * copy of the text, so code that inserts or removes content has to drop that copy.
 */
#include "documents/unWordWriter.h"
#include "documents/office/unOpenOfficePages.h"

#include "base/files/cuFileUtils.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "documents/office/unOpenOffice.h"
#include "documents/unExcelWriter.h"
#include "engine/services/unStoredFilesAccess.h"
#include "engine/storage/unTlmCustomDataBase.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

// A cursor walks at most this many characters in one step.
constexpr int WwMaxCursorStep = 32767;
// How long SendToPrinter waits for the suite to finish printing.
constexpr int WwPrintWaitMs = 120000;

// Moves a text cursor by ACount characters to the right; false when it
// cannot go that far.
bool WwGoRight(const TOOValue &ACursor, int ACount, bool AExpand)
{
    // The step travels as a 16-bit number, so a long way is split: 70000 characters go as 32767,
    // 32767 and 4466. A count of 0 succeeds without a move. After a failure the cursor may already
    // have gone part of the way.
    while (ACount > 0) {
        const int step = std::min(ACount, WwMaxCursorStep);
        if (!OOToBool(OOCall(ACursor, "GoRight", {TOOValue(TOOEnum{QStringLiteral("short"), step}), AExpand})))
            return false;
        ACount -= step;
    }
    return true;
}

// The font values of a template cell that new cells of its column take.
struct WwCellFont
{
    QString FontName;
    QString StyleName;
    int Height = 0;
    int Weight = 0;
    // For posture and underline "none" means that FillTable sets nothing on the new cells.
    TOpenFP Posture = ofpNone;
    TOpenFU Underline = ofuNone;
};

// Replaces the first occurrence only.
bool WwReplaceFirst(QString &AText, const QString &AWhat, const QString &AWith)
{
    const qsizetype at = AText.indexOf(AWhat);
    if (at < 0)
        return false;
    AText.replace(at, AWhat.size(), AWith);
    return true;
}

} // namespace

// The mode changes nothing but the log, as the office suite serves both modes. After a cancelled
// opening the object exists without a document: HasDocument is false, and the methods that need a
// document return without doing anything. Callers that must have a result check HasDocument
// themselves.
TWordWriter::TWordWriter(TWordWriterMode AMode, const QString &ATemplateFileName,
                         const QString &ALoadFromFileName)
{
    LogInfo(QStringLiteral("WordWriter.Mode ") + QString::number(int(AMode)));
    LogInfo(QStringLiteral("WordWriter.Template ") + ATemplateFileName);
    LogInfo(QStringLiteral("WordWriter.LoadFrom ") + ALoadFromFileName);
    if (AMode == wwmMSWord)
        LogInfo(QStringLiteral("WordWriter: Microsoft Word is unavailable, the office suite is used"));
    auto office = std::make_unique<TOOWriter>();
    if (!OpenOfficeWriterDocument(*office, ATemplateFileName))
        return;
    // Taken over only once the document is open, so FOpenOffice is never left holding a failed
    // attempt.
    FOpenOffice = std::move(office);
    LogInfo(QStringLiteral("WordWriter.DocumentCreated"));
    try {
        SetViewLocked(true);
    } catch (const std::exception &E) {
        // Only speed depends on it.
        LogErrorEx(QStringLiteral("WordWriter.LockView"), E);
    }
}

void TWordWriter::SetViewLocked(bool AValue)
{
    // While the document is built its views are not updated (each change
    // would lay the document out again) and its changes are not recorded for
    // undo: the user undoes their own edits, not the filling of a template.
    if (!HasDocument() || FViewLocked == AValue)
        return;
    // The suite counts its locks, so each one needs exactly one unlock. FViewLocked keeps them
    // paired: a repeated call with the same value returns above, and the flag changes only after
    // both calls went through.
    const TOOValue undo = OOCall(FOpenOffice->Document(), "GetUndoManager");
    OOCall(FOpenOffice->Document(), AValue ? "LockControllers" : "UnlockControllers");
    OOCall(undo, AValue ? "LockUndo" : "UnlockUndo");
    FViewLocked = AValue;
}

// The order matters: the table cursor goes while the document still exists, then the views are
// unlocked so that a document left to the user can be drawn and edited with undo, and only then is
// it shown or closed. An error of the unlocking is logged, because an exception must not leave a
// destructor.
TWordWriter::~TWordWriter()
{
    LogInfo(QStringLiteral("WordWriter.Destroy.Begin"));
    FBuffer.clear();
    FOpenOfficeTableCursor.reset();
    try {
        SetViewLocked(false);
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("WordWriter.Destroy"), E);
    }
    if (FOpenOffice)
        FinishOfficeWriterDocument(*FOpenOffice, ShowAtFinish(), QStringLiteral("WordWriter.Destroy"));
    LogInfo(QStringLiteral("WordWriter.Destroy.End"));
}

bool TWordWriter::HasDocument() const
{
    return FOpenOffice && !FOpenOffice->Document().IsEmpty();
}

// --- the write position and writing ---

TOOTextCursor *TWordWriter::WriteCursor()
{
    // A column or row of 0 means that no cell is active. The cursor for a cell is made anew on
    // each call, which destroys the previous one, so a returned pointer must not be kept across
    // calls.
    if (FActiveCol > 0 && FActiveRow > 0 && FOpenOfficeTable) {
        FOpenOfficeTableCursor = std::make_unique<TOOTextCursor>();
        FOpenOfficeTableCursor->SetDocument(FOpenOffice->Document());
        // The writer counts cells from 1, the suite from 0: EnterCell(2, 3) writes to position (1,
        // 2).
        const TOOValue cell =
            OOCall(FOpenOfficeTable->TableObj(), "GetCellByPosition", {FActiveCol - 1, FActiveRow - 1});
        FOpenOfficeTableCursor->SetCursorObj(OOCall(cell, "CreateTextCursor"));
        FOpenOfficeTableCursor->GotoEnd(false);
        return FOpenOfficeTableCursor.get();
    }
    // The view cursor is sent to the end each time, so the text is appended wherever the cursor
    // stood before.
    if (FAutoMoveCursor) {
        TOOViewCursor *view = FOpenOffice->ViewCursor();
        view->GotoEnd(false);
        return view;
    }
    return FOpenOffice->ModelCursor();
}

// The font is set on the cursor before the text, so that the new text takes it. An empty font name
// keeps the font of the place, while size, weight, posture and underline are set on every write.
void TWordWriter::Write(const QString &AText)
{
    if (!HasDocument())
        return;
    TOOTextCursor *cursor = WriteCursor();
    TOOCharProperties *font = cursor->Font();
    if (!FFontName.isEmpty())
        font->SetFontName(FFontName);
    // Heights are whole points here: 10.5 becomes 11.
    font->SetHeight(qRound(FSize));
    // Weights are percentages of the normal one, so 150 is bold.
    font->SetWeight(FFontStyle.testFlag(wfsBold) ? 150 : 100);
    font->SetPosture(FFontStyle.testFlag(wfsItalic) ? ofpItalic : ofpNone);
    font->SetUnderline(FFontStyle.testFlag(wfsUnderline) ? ofuSingle : ofuNone);
    cursor->SetText(AText);
    // Puts the cursor behind the new text, so that a following write continues after it.
    cursor->CollapseToEnd();
}

// Write reads its style from the fields, so they hold this call's values for the time of one write
// and get the former ones back, also when the write throws.
void TWordWriter::Write(const QString &AText, TOfficeFontStyles AFontStyle, qint32 AColor)
{
    const TOfficeFontStyles style = FFontStyle;
    const qint32 color = FColor;
    FFontStyle = AFontStyle;
    FColor = AColor;
    try {
        Write(AText);
    } catch (...) {
        FFontStyle = style;
        FColor = color;
        throw;
    }
    FFontStyle = style;
    FColor = color;
}

// The carriage return ends the paragraph. The progress window is polled only while it is shown,
// and the answer is not used: a cancel does not stop the writing here.
void TWordWriter::Writeln()
{
    Write(QStringLiteral("\r"));
    if (TProgress::Visible())
        TProgress::Ping();
}

void TWordWriter::Writeln(const QString &AText)
{
    Write(AText);
    Writeln();
}

void TWordWriter::Writeln(const QString &AText, TOfficeFontStyles AFontStyle, qint32 AColor)
{
    Write(AText, AFontStyle, AColor);
    Writeln();
}

void TWordWriter::SetAlignment(TWordAlignment AAlignment)
{
    if (!HasDocument())
        return;
    // Indexed by the value of TWordAlignment, so the order must match that enumeration, and a new
    // alignment needs an entry here.
    static const TOpenPHA alignments[] = {ophLeft, ophCenter, ophRight, ophStretch};
    WriteCursor()->Para()->SetHoriAlignment(alignments[AAlignment]);
}

void TWordWriter::NewPage()
{
    LogInfo(QStringLiteral("WordWriter.NewPage"));
    if (!HasDocument())
        return;
    // A new paragraph at the write position that starts a page: what is
    // written or inserted next goes there.
    TOOTextCursor *cursor = WriteCursor();
    cursor->SetText(QStringLiteral("\r"));
    cursor->CollapseToEnd();
    // The cursor already stands in the new paragraph, so the break applies to that one and not to
    // the paragraph before it.
    cursor->Para()->SetBreakType(obtPageBefore);
}

void TWordWriter::MoveEndOfDocumentContent()
{
    if (!HasDocument())
        return;
    FOpenOffice->ViewCursor()->GotoEnd(false);
    // Documents are inserted at the model cursor: it goes to the end as well,
    // so that a second copy follows the first instead of going before it.
    FOpenOffice->ModelCursor()->GotoEnd(false);
}

void TWordWriter::SetLandscapeOrientation()
{
    LogInfo(QStringLiteral("WordWriter.SetLandscapeOrientation"));
    if (!HasDocument())
        return;
    // The documents built from code use the default page style.
    FOpenOffice->PageStyles()->GetStyleByName(QStringLiteral("Standard"))->SetLandscape(true);
}

void TWordWriter::WriteBitmap(const QString &AImageFileName)
{
    LogInfo(QStringLiteral("WordWriter.WriteBitmapFile"));
    if (!HasDocument())
        return;
    // A picture that cannot be loaded costs only a warning, and the rest of the document is still
    // built.
    try {
        TOOGraphicFrames *frames = FOpenOffice->GraphicFrames();
        frames->Append(QString(), WriteCursor());
        // The frame just appended is the last one.
        frames->GetGraphicFrame(frames->Count() - 1)->LoadFromFile(AImageFileName);
    } catch (const Exception &E) {
        LogWarning(QStringLiteral("WordWriter.WriteBitmapFile ") + E.Message());
    }
}

void TWordWriter::WriteDocument(const QString &AFileName)
{
    LogInfo(QStringLiteral("WordWriter.WriteDocument"));
    if (!HasDocument())
        return;
    FOpenOffice->InsertDocument(AFileName, oipCurrent);
    // The inserted document may bring macros that the remembered text does not know, so the next
    // MacroExists has to read the document again.
    FBuffer.clear();
    FBufferLoaded = false;
    // Macros added earlier were already replaced at that time, but not in the text that has just
    // come in.
    if (MacroMode() == owmmReplaceImmediately)
        ReplaceMacros(false);
}

// --- tables ---

void TWordWriter::WriteTable(int ACols, int ARows, bool AWidthToPage, bool ABorders)
{
    LogInfo(QStringLiteral("WordWriter.WriteTable.Begin"));
    // Remembered for TableAutoFit, which has to restore the full width after fitting.
    FTableWidthToPage = AWidthToPage;
    if (!HasDocument())
        return;
    TOOTables *tables = FOpenOffice->Tables();
    tables->Insert(ACols, ARows, QString(), WriteCursor());
    FOpenOfficeTable = std::make_unique<TOOTable>();
    // The writer binds a table object of its own, which stays usable for merging, fitting and
    // fonts after the writing has left the table.
    FOpenOfficeTable->Bind(FOpenOffice->Document(), tables->GetTable(tables->Count() - 1)->TableObj());
    // The suite formats the first row of a new table as a heading, bold and centred; this makes it
    // look like the others.
    TOOWriterCellRange *head = FOpenOfficeTable->GetCellRange(0, 0, ACols - 1, 0);
    head->Font()->SetWeight(100);
    head->Para()->SetHoriAlignment(ophLeft);
    if (AWidthToPage)
        FOpenOfficeTable->SetHoriOrient(ofhoFull);
    if (ABorders)
        FOpenOfficeTable->TableBorder()->SetAll(MakeBorderLine(0xC0C0C0, 0, 10, 50), otbOuterHoriVert);
    else
        FOpenOfficeTable->TableBorder()->SetAll(TOpenBorderLine(), otbNone);
    // The next write goes to the top left cell and no longer to the text around the table.
    EnterCell(1, 1);
    LogInfo(QStringLiteral("WordWriter.WriteTable.End"));
}

// Only remembers the position, counted from 1. Nothing is checked against the size of the table
// here; the suite is asked for the cell when something is written.
void TWordWriter::EnterCell(int ACol, int ARow)
{
    FActiveCol = ACol;
    FActiveRow = ARow;
}

// No row is added: the table must have been made with enough of them. Without AResetCol the column
// stays, so a column can be filled downwards.
void TWordWriter::NextRow(bool AResetCol)
{
    ++FActiveRow;
    if (AResetCol)
        FActiveCol = 1;
}

// Zeros send the following writes back to the text outside. The table itself is kept, so
// TableAutoFit and the font methods still work on it.
void TWordWriter::ExitTable()
{
    FActiveCol = 0;
    FActiveRow = 0;
}

// The arguments are how many more cells to take in: from active cell (2, 1), one to the right and
// none below merge the positions (1, 0) to (2, 0). The active cell stays as it was.
void TWordWriter::MergeCell(int AColsRight, int ARowsBelow)
{
    if (!HasDocument() || !FOpenOfficeTable || FActiveCol < 1 || FActiveRow < 1)
        return;
    FOpenOfficeTable
        ->GetCellRange(FActiveCol - 1, FActiveRow - 1, FActiveCol - 1 + AColsRight, FActiveRow - 1 + ARowsBelow)
        ->Merge();
}

void TWordWriter::TableAutoFit()
{
    LogInfo(QStringLiteral("WordWriter.TableAutoFit"));
    if (!HasDocument() || !FOpenOfficeTable)
        return;
    // Fitting lays the table out.
    SetViewLocked(false);
    FOpenOffice->AutoFitTable(FOpenOfficeTable.get());
    if (FTableWidthToPage)
        FOpenOfficeTable->SetHoriOrient(ofhoFull);
    SetViewLocked(true);
}

// Clears only the sides asked for, with the same default border line that WriteTable uses for a
// table without borders. The others keep theirs.
void TWordWriter::TableCellClearBorders(bool ALeft, bool ATop, bool ARight, bool ABottom)
{
    if (!HasDocument() || !FOpenOfficeTable || FActiveCol < 1 || FActiveRow < 1)
        return;
    TOOBorder *border = FOpenOfficeTable->GetCell(FActiveCol - 1, FActiveRow - 1)->Border();
    const TOpenBorderLine none;
    if (ALeft)
        border->SetLeft(none);
    if (ATop)
        border->SetTop(none);
    if (ARight)
        border->SetRight(none);
    if (ABottom)
        border->SetBottom(none);
}

void TWordWriter::TableSetFontSize(float ASize)
{
    if (!HasDocument() || !FOpenOfficeTable)
        return;
    // From the first cell to the last: the whole table, merged cells too.
    TOOTextTableCursor *cursor = FOpenOfficeTable->TextTableCursor();
    cursor->GotoStart(false);
    cursor->GotoEnd(true);
    cursor->Font()->SetHeight(qRound(ASize));
}

// An empty name and a size of 0 change nothing, so the formatting of a macro that GoToMacro did
// not find can be passed on without harm to the table's own font.
void TWordWriter::TableSetTextFormatting(const TOfficeWriterTextFormatting &AFormatting)
{
    if (!HasDocument() || !FOpenOfficeTable)
        return;
    TOOTextTableCursor *cursor = FOpenOfficeTable->TextTableCursor();
    cursor->GotoStart(false);
    cursor->GotoEnd(true);
    if (!AFormatting.FontName.isEmpty())
        cursor->Font()->SetFontName(AFormatting.FontName);
    if (AFormatting.FontSize > 0)
        cursor->Font()->SetHeight(qRound(AFormatting.FontSize));
}

// --- saving and printing ---

void TWordWriter::SaveToFile(const QString &AFileName)
{
    LogInfo(QStringLiteral("WordWriter.SaveToFile"));
    if (!HasDocument())
        return;
    // The layout was held back while the views were locked and has to catch up before the file is
    // written. The lock is not taken again, so later changes are drawn at once and can be undone.
    SetViewLocked(false);
    FOpenOffice->SaveDocument(AFileName, QStringLiteral("Word97"));
}

void TWordWriter::SaveToHTML(const QString &AFileName)
{
    LogInfo(QStringLiteral("WordWriter.SaveToHTML"));
    if (!HasDocument())
        return;
    SetViewLocked(false);
    FOpenOffice->SaveDocument(AFileName, QStringLiteral("HTML"));
}

void TWordWriter::SaveToRTF(const QString &AFileName)
{
    LogInfo(QStringLiteral("WordWriter.SaveToRTF"));
    if (!HasDocument())
        return;
    SetViewLocked(false);
    FOpenOffice->SaveDocument(AFileName, QStringLiteral("RTF"));
}

void TWordWriter::SaveToPDF(const QString &AFileName)
{
    LogInfo(QStringLiteral("WordWriter.SaveToPDF"));
    if (!HasDocument())
        return;
    SetViewLocked(false);
    FOpenOffice->ExportToPDF(AFileName);
}

void TWordWriter::SendToPrinter()
{
    LogInfo(QStringLiteral("WordWriter.SendToPrinter"));
    if (!HasDocument())
        return;
    SetViewLocked(false);
    TOOWriterPrinter *printer = FOpenOffice->Printer();
    printer->SetCopyCount(1);
    TOpenPT options = optCopyCount | optPages;
    // The file name option is passed only when the printer has one set, that is, when it prints
    // into a file.
    if (!printer->FileName().isEmpty())
        options |= optFileName;
    printer->Print(options);
    WaitForPrinter();
}

// Blocks the calling thread and asks every 50 ms, for two minutes at most. When that time is over
// it returns without an error, and the destructor may then close the document.
void TWordWriter::WaitForPrinter()
{
    // The suite prints in the background; the document must stay open until
    // it is done.
    QDeadlineTimer deadline(WwPrintWaitMs);
    while (FOpenOffice->Printer()->IsBusy() && !deadline.hasExpired())
        QThread::msleep(50);
}

// --- filling templates ---

void TWordWriter::LoadBuffer()
{
    FBuffer.clear();
    // A flag of its own is needed because a document without text leaves FBuffer empty; without
    // the flag every MacroExists would read it again.
    FBufferLoaded = true;
    try {
        TOOViewCursor *view = FOpenOffice->ViewCursor();
        view->GotoStart(false);
        view->GotoEnd(true);
        const QString text = view->Text().trimmed();
        // The text was taken by selecting everything; this removes the selection again.
        view->CollapseToStart();
        if (!text.isEmpty())
            FBuffer.append(text);
    } catch (const Exception &) {
        // A document without a view gives its text through the model cursor.
    }
    // The whole body, also when the model cursor stands in a table.
    TOOModelCursor *model = FOpenOffice->ModelCursor();
    model->SetCursorObj(OOCall(OOCall(FOpenOffice->Document(), "GetText"), "CreateTextCursor"));
    model->GotoStart(false);
    model->GotoEnd(true);
    const QString text = model->Text().trimmed();
    // The model cursor ends up at the start of the body. A position found earlier with GoToMacro
    // is therefore lost when MacroExists has to load the text.
    model->CollapseToStart();
    if (!text.isEmpty())
        FBuffer.append(text);
    LogInfo(QStringLiteral("WordWriter.LoadMacroBuffer ") + QString::number(FBuffer.size()));
}

// A plain, case-sensitive search in the text as it was last loaded. ReplaceText does not drop that
// text, so a macro already replaced can still be reported as present.
bool TWordWriter::MacroExists(const QString &AText)
{
    if (!HasDocument())
        return false;
    if (!FBufferLoaded)
        LoadBuffer();
    for (const QString &line : std::as_const(FBuffer))
        if (line.contains(AText))
            return true;
    return false;
}

// The set's parser works on body, a copy of the text, through three callbacks: find, read and
// remove. Each removal is made in the copy and in the document alike, so that the positions of
// both stay equal for the next block.
void TWordWriter::ProcessConditions()
{
    if (!HasDocument())
        return;
    // Positions are characters of the body text as a text cursor walks it.
    const TOOValue text = OOCall(FOpenOffice->Document(), "GetText");
    const TOOValue walker = OOCall(text, "CreateTextCursor");
    OOCall(walker, "GotoStart", {false});
    OOCall(walker, "GotoEnd", {true});
    QString body = OOToString(OOCall(walker, "GetString"));
    if (!body.contains(MacroIfMarker))
        return;
    // False from the first range that does not match the document; after that nothing more is
    // removed there.
    bool inStep = true;
    Macros()->ProcessConditions(
        [&](int AStart, const QString &AWhat) { return int(body.indexOf(AWhat, AStart)); },
        [&](int AStart, int AEnd) { return body.mid(AStart, AEnd - AStart); },
        [&](int AStart, int AEnd) {
            // The end is exclusive: a start of 10 and an end of 25 remove the 15 characters from
            // 10 to 24.
            const QString expected = body.mid(AStart, AEnd - AStart);
            // The copy is shortened even when the document is no longer in step, so that the
            // parser goes on with the text it expects after a removal.
            body.remove(AStart, AEnd - AStart);
            if (!inStep)
                return;
            // The range is checked against the text before it goes: a body
            // the cursor walks differently (a table inside the block) keeps
            // the rest of its blocks as written.
            const TOOValue cursor = OOCall(text, "CreateTextCursor");
            OOCall(cursor, "GotoStart", {false});
            // The cursor walks from the start of the text to the block without selecting, then
            // over the block with selection, and its text must equal the removed one.
            if (WwGoRight(cursor, AStart, false) && WwGoRight(cursor, AEnd - AStart, true)
                && OOToString(OOCall(cursor, "GetString")) == expected) {
                OOCall(cursor, "SetString", {QString()});
                return;
            }
            inStep = false;
            LogWarning(QStringLiteral("WordWriter.ProcessConditions: the condition blocks are left as written"));
        });
    // The blocks have changed the text, so the macros left in it have to be looked up anew.
    FBuffer.clear();
    FBufferLoaded = false;
}

void TWordWriter::ReplaceText(const QString &AMacroText, const QString &AValue)
{
    if (HasDocument())
        FOpenOffice->ReplaceAll(AMacroText, AValue, orpCaseSensitive);
}

// The formatting is reset first, so after a miss the caller holds an empty name and a size of 0.
// Every occurrence of the macro is removed, but the cursor stays at the first. Writing continues
// there only when no table cell is active and the writer does not move to the end by itself.
bool TWordWriter::GoToMacro(const QString &AName, TOfficeWriterTextFormatting *AFormatting)
{
    if (AFormatting)
        *AFormatting = {};
    if (!HasDocument())
        return false;
    const QString macro = QLatin1Char('{') + AName + QLatin1Char('}');
    if (!FOpenOffice->FindFirst(macro, ospCaseSensitive))
        return false;
    // The model cursor holds the macro: its font is the one of its place.
    if (AFormatting) {
        TOOCharProperties *font = FOpenOffice->ModelCursor()->Font();
        AFormatting->FontName = font->FontName();
        AFormatting->FontSize = font->Height();
    }
    // The model cursor stays where the macro stood.
    FOpenOffice->ReplaceAll(macro, QString(), orpCaseSensitive);
    return true;
}

// The macro text goes even when the picture cannot be loaded; that failure is only logged.
void TWordWriter::ReplacePicture(const QString &AMacroText, const QString &AImageFileName)
{
    if (!HasDocument())
        return;
    QString file = AImageFileName;
    QString temporary;
    const TTlmCustomDataBase *db = ActiveDataBase();
    const QString folder = db ? db->FolderPath() : QString();
    // A file inside the database folder is not given to the suite directly: it is decoded into a
    // temporary file with the same suffix. The paths are compared without regard to case.
    if (!folder.isEmpty() && AImageFileName.startsWith(folder, Qt::CaseInsensitive)) {
        StoredFilesAccess().MakeLocalCopyActual(AImageFileName);
        temporary = MakeTempFileName(QFileInfo(AImageFileName).suffix());
        StoredFilesAccess().DecodeToFile(AImageFileName, temporary);
        file = temporary;
    }
    try {
        // Normally the first pass removes every occurrence and the second finds none. The limit
        // ends the loop should the text still be found.
        for (int pass = 0; pass < 10; ++pass) {
            if (!FOpenOffice->FindFirst(AMacroText, ospCaseSensitive))
                break;
            // The first occurrence gets the picture, the others go.
            FOpenOffice->ReplaceAll(AMacroText, QString(), orpCaseSensitive);
            try {
                TOOGraphicFrames *frames = FOpenOffice->GraphicFrames();
                frames->Append(QString(), FOpenOffice->ModelCursor());
                frames->GetGraphicFrame(frames->Count() - 1)->LoadFromFile(file);
            } catch (const Exception &E) {
                LogWarning(QStringLiteral("WordWriter.ReplacePicture ") + E.Message());
            }
        }
    } catch (...) {
        // The decoded copy must not stay on the disk, whichever way the method ends.
        if (!temporary.isEmpty())
            QFile::remove(temporary);
        throw;
    }
    if (!temporary.isEmpty())
        QFile::remove(temporary);
}

// Each pass finds the next "{NAME." in the document and fills the table around it, so several
// tables can show the same rows. For a macro ROWS the key is "{ROWS.", whatever field follows. The
// limit of 32 passes ends the loop even if a key stays in the text.
void TWordWriter::FillRows(TMacro *AMacro, TMacroRows *ARows, const QStringList &AFieldNames)
{
    if (!HasDocument())
        return;
    const QString name = AMacro->Name();
    const QString key = QLatin1Char('{') + name + QLatin1Char('.');
    for (int pass = 0; pass < 32; ++pass) {
        bool found = false;
        try {
            found = FOpenOffice->FindFirst(key, ospCaseSensitive);
        } catch (const std::exception &E) {
            LogErrorEx(QStringLiteral("WordWriter.FillRows"), E);
            return;
        }
        if (!found)
            return;
        const TOOValue tableObj = OOGet(FOpenOffice->ModelCursor()->CursorObj(), "TextTable");
        // The property is empty when the macro stands outside a table. The search would find the
        // same place again, so the filling ends here.
        if (tableObj.IsEmpty())
            return;
        bool changed = false;
        FillTable(name, ARows, AFieldNames, changed);
        // A block that changed nothing would be found again.
        if (!changed)
            return;
    }
}

// Returns how many macros got a value, while AChanged tells whether the table was altered: a block
// without records still changes it, since its template row goes. All records are read into memory
// first and then written with one call, which spares the suite a call for each cell.
int TWordWriter::FillTable(const QString &AName, TMacroRows *ARows, const QStringList &AFieldNames, bool &AChanged)
{
    AChanged = false;
    TOOTable table;
    table.Bind(FOpenOffice->Document(), OOGet(FOpenOffice->ModelCursor()->CursorObj(), "TextTable"));
    // With a header alone there is no template row, and the table stays as it is.
    if (table.Rows()->Count() <= 1)
        return 0;
    // The template is the second row; the first is the header.
    constexpr int templateRow = 1;
    QStringList texts;
    std::vector<WwCellFont> fonts;
    const int columns = table.Columns()->Count();
    for (int col = 0; col < columns; ++col) {
        TOOWriterCell *cell = nullptr;
        try {
            cell = table.GetCell(col, templateRow);
        } catch (const EOleException &) {
            break; // a row with fewer cells (merged ones)
        }
        texts.append(cell->AsText());
        TOOCharProperties *font = cell->Font();
        // Kept parallel to texts: entry n of both belongs to column n.
        fonts.push_back({font->FontName(), font->FontStyleName(), font->Height(), font->Weight(), font->Posture(),
                         font->Underline()});
    }
    // The records, each a row of texts, in the source's order.
    QList<QStringList> rows;
    int replaced = 0;
    TMacroCellRules rules;
    ARows->BeginRead();
    try {
        ARows->First();
        // A cancel in the progress window ends the reading, and the records read so far are still
        // written.
        while (!ARows->Eof() && TProgress::Ping()) {
            const int rowIndex = templateRow + int(rows.size());
            // Starts from the template's texts, so fixed words around the macros are repeated in
            // each row.
            QStringList values = texts;
            for (int col = 0; col < values.size(); ++col)
                for (const QString &field : AFieldNames) {
                    const QString macro = QLatin1Char('{') + AName + QLatin1Char('.') + field + QLatin1Char('}');
                    // The value is asked for only when the cell uses the field. Its braces come
                    // protected, so a field handled later in this loop does not take them for a
                    // macro.
                    if (values[col].contains(macro)
                        && WwReplaceFirst(values[col], macro, MacroRowValue(ARows, col + 1, rowIndex, field)))
                        ++replaced;
                }
            rows.append(values);
            ARows->Next();
        }
    } catch (...) {
        ARows->EndRead();
        throw;
    }
    // The rules for merging cells come with the end of the reading; they are applied below, when
    // the rows are in place.
    ARows->EndRead(&rules);
    const int count = int(rows.size());
    // The rows go in at the template's place at once: each takes the
    // template's formatting, as one inserted before it would.
    if (count > 0 && !texts.isEmpty()) {
        // With 3 records the new rows take the positions 1 to 3 and push the template down to 4,
        // which is where it is deleted below. Without records it is still at 1, and only the
        // header and the rows after the block remain.
        table.Rows()->Insert(templateRow, count);
        const int last = int(texts.size()) - 1;
        for (int col = 0; col <= last; ++col) {
            const WwCellFont &f = fonts[size_t(col)];
            TOOCharProperties *font = table.GetCellRange(col, templateRow, col, templateRow + count - 1)->Font();
            font->SetFontName(f.FontName);
            font->SetFontStyleName(f.StyleName);
            font->SetHeight(f.Height);
            font->SetWeight(f.Weight);
            if (f.Posture != ofpNone)
                font->SetPosture(f.Posture);
            if (f.Underline != ofuNone)
                font->SetUnderline(f.Underline);
        }
        // The suite expects a sequence of rows, each a sequence of cells, in exactly the size of
        // the range: count rows of last + 1 cells.
        TOOValue::TSequence data;
        data.reserve(size_t(count));
        for (const QStringList &row : std::as_const(rows)) {
            TOOValue::TSequence cells;
            cells.reserve(size_t(row.size()));
            for (const QString &cellText : row)
                cells.push_back(TOOValue(cellText));
            data.push_back(TOOValue(std::move(cells)));
        }
        table.GetCellRange(0, templateRow, last, templateRow + count - 1)->SetAsArray(TOOValue(std::move(data)));
    }
    table.Rows()->Delete(templateRow + count, 1);
    // The model cursor stood in the row that went.
    FOpenOffice->ModelCursor()->SetCursorObj(OOCall(OOCall(FOpenOffice->Document(), "GetText"), "CreateTextCursor"));
    AChanged = true;
    FBuffer.clear();
    FBufferLoaded = false;
    ApplyCellRules(&table, rules);
    return replaced;
}

QString TWordWriter::CellText(TOOTable *ATable, int ACol, int ARow)
{
    return ATable->GetCell(ACol, ARow)->AsText();
}

// Joins pairs of cells and decides which text the joined cell shows. The rules are applied from
// the last to the first.
void TWordWriter::ApplyCellRules(TOOTable *ATable, const TMacroCellRules &ARules)
{
    // Rule cells are the columns (from 1) and rows the row source was given.
    for (qsizetype i = ARules.size() - 1; i >= 0; --i) {
        const TMacroCellRule &rule = ARules[i];
        // A rule whose two cells are the same has nothing to merge.
        if (rule.MergeMode == mcrmmNone || rule.Cell == rule.FarCell)
            continue;
        // FillTable passed the column counted from 1 but the row as the table's own index, so only
        // the column is shifted: a rule cell (3, 2) is the position (2, 2).
        const int col = rule.Cell.x() - 1;
        const int row = rule.Cell.y();
        const int farCol = rule.FarCell.x() - 1;
        const int farRow = rule.FarCell.y();
        // Both texts are read before the merge, after which the two cells can no longer be asked
        // separately.
        const QString own = CellText(ATable, col, row);
        const QString far = CellText(ATable, farCol, farRow);
        QString text;
        switch (rule.MergeMode) {
        case mcrmmUseFarText: text = far; break;
        case mcrmmUseThisText: text = own; break;
        default:
            // Two texts are joined with the far one first: "A" far and "B" here give "A, B". When
            // one is empty the other stands alone, without a comma.
            text = !far.isEmpty() && !own.isEmpty() ? far + QStringLiteral(", ") + own : far.isEmpty() ? own : far;
            break;
        }
        // The far cell may lie before this one, while a range runs from its top left to its bottom
        // right. With the positions (2, 2) here and (0, 2) far, the range is (0, 2) to (2, 2).
        const bool alongRow = col != farCol;
        ATable
            ->GetCellRange(std::min(col, farCol), std::min(row, farRow), alongRow ? std::max(col, farCol) : farCol,
                           alongRow ? farRow : std::max(row, farRow))
            ->Merge();
        // The merged cell is reached by its top left position, and the chosen text replaces
        // whatever the merge left in it.
        ATable->GetCell(std::min(col, farCol), std::min(row, farRow))->SetAsText(text);
    }
}

// --- the suite's writers and the factory ---

void RegisterOfficeWriters()
{
    // The factories ask for the mode at each creation, so a changed setting applies to the next
    // writer without registering again.
    SetOfficeWriterFactories(
        [](const QString &ATemplate, const QString &ALoadFrom) -> std::unique_ptr<TOfficeWriter> {
            return std::make_unique<TWordWriter>(DefaultWordWriterMode(), ATemplate, ALoadFrom);
        },
        [](const QString &ATemplate, const QString &) -> std::unique_ptr<TOfficeWriter> {
            return std::make_unique<TExcelWriter>(DefaultExcelWriterMode(), ATemplate);
        });
}
