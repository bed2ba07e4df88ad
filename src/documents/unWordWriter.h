#pragma once
// The writer of text documents, over the office suite's word processor. A
// print command opens a template and lets the writer replace its macros, or
// builds a document from code with writes, paragraphs, tables and pictures,
// or both; then it saves, prints or shows the result.
//
//   TWordWriter writer(DefaultWordWriterMode(), QString(), QString());
//   writer.Writeln("Счет", wfsBold, 0);
//   writer.WriteTable(3, 2, true, true);
//   writer.Write("Услуга");
//   writer.NextCol();
//   ...
//   writer.SaveToPDF(file);
//
// Without Microsoft Word the Word mode works through the suite as well.
// Writes go to the end of the document (or of the active table cell) while
// AutoMoveCursor is set, else to the place GoToMacro found.
#include "documents/unOfficeWriter.h"

#include <QStringList>

#include <memory>

class TOOTable;
class TOOTextCursor;
class TOOWriter;

enum TWordAlignment { waLeft, waCenter, waRight, waJustify };

class TWordWriter : public TOfficeWriter
{
public:
    // Connects to the suite and opens a copy of the template (a new document
    // without one). Raises "LibreOffice/OpenOffice не установлен или
    // установленная версия не поддерживает автоматизацию" when the suite
    // cannot be reached. A cancel in the progress window leaves a writer
    // without a document, on which every operation does nothing.
    TWordWriter(TWordWriterMode AMode, const QString &ATemplateFileName, const QString &ALoadFromFileName);
    // Shows the document (ShowAtFinish) or closes it.
    ~TWordWriter() override;

    TOOWriter *OpenOffice() const { return FOpenOffice.get(); }
    // Views of the document are not updated and its changes not recorded for
    // undo while it is built (from the start until it is saved, printed,
    // shown or a table fitted).
    bool ViewLocked() const { return FViewLocked; }
    void SetViewLocked(bool AValue);
    // The table WriteTable made last.
    TOOTable *OpenOfficeTable() const { return FOpenOfficeTable.get(); }
    bool HasDocument() const;

    bool AutoMoveCursor() const { return FAutoMoveCursor; }
    void SetAutoMoveCursor(bool AValue) { FAutoMoveCursor = AValue; }
    bool TableWidthToPage() const { return FTableWidthToPage; }

    // The formatting of the next writes (the colour is kept for callers; the
    // suite writes in the text's own colour).
    void SetFontName(const QString &AValue) { FFontName = AValue; }
    const QString &FontName() const { return FFontName; }
    void SetFontStyle(TOfficeFontStyles AValue) { FFontStyle = AValue; }
    TOfficeFontStyles FontStyle() const { return FFontStyle; }
    void SetColor(qint32 AValue) { FColor = AValue; }
    qint32 Color() const { return FColor; }
    void SetSize(float AValue) { FSize = AValue; }
    float Size() const { return FSize; }

    // Writing at the write position.
    void Write(const QString &AText);
    void Write(const QString &AText, TOfficeFontStyles AFontStyle, qint32 AColor);
    void Writeln();
    void Writeln(const QString &AText);
    void Writeln(const QString &AText, TOfficeFontStyles AFontStyle, qint32 AColor);
    void SetAlignment(TWordAlignment AAlignment);
    // A paragraph at the write position that starts a new page.
    void NewPage();
    // The view cursor and the insertion point of WriteDocument to the end.
    void MoveEndOfDocumentContent();
    void SetLandscapeOrientation();
    // A picture from the file; errors of the suite are ignored.
    void WriteBitmap(const QString &AImageFileName);
    // The file's text inserted at the current position.
    void WriteDocument(const QString &AFileName);

    // Tables: a new table at the write position with its first cell active;
    // cells are numbered from 1.
    void WriteTable(int ACols, int ARows, bool AWidthToPage, bool ABorders);
    void EnterCell(int ACol, int ARow);
    void NextCol() { ++FActiveCol; }
    void NextRow(bool AResetCol);
    void ExitTable();
    int ActiveCol() const { return FActiveCol; }
    int ActiveRow() const { return FActiveRow; }
    void MergeCell(int AColsRight, int ARowsBelow);
    void TableAutoFit();
    void TableCellClearBorders(bool ALeft, bool ATop, bool ARight, bool ABottom);
    void TableSetFontSize(float ASize);
    // The last table's font name (when given) and size (when above 0), as
    // GoToMacro read them from the macro's place.
    void TableSetTextFormatting(const TOfficeWriterTextFormatting &AFormatting);

    // Word 97 whatever the name's extension (".doc" is added to another one),
    // HTML, RTF, PDF.
    void SaveToFile(const QString &AFileName);
    void SaveToHTML(const QString &AFileName);
    void SaveToRTF(const QString &AFileName);
    void SaveToPDF(const QString &AFileName);

    bool MacroExists(const QString &AText) override;
    TMacrosTarget Target() override { return mtWord; }
    void ProcessConditions() override;
    void ReplacePicture(const QString &AMacroText, const QString &AImageFileName) override;
    void FillRows(TMacro *AMacro, TMacroRows *ARows, const QStringList &AFieldNames) override;
    void ReplaceText(const QString &AMacroText, const QString &AValue) override;
    bool GoToMacro(const QString &AName, TOfficeWriterTextFormatting *AFormatting = nullptr) override;
    // One copy on the document's printer; to a file when the printer's
    // FileName is set. Returns when the suite has finished printing.
    void SendToPrinter() override;

private:
    TOOTextCursor *WriteCursor();
    void LoadBuffer();
    // Fills the table the model cursor stands in; the number of fields
    // replaced, and whether the document changed.
    int FillTable(const QString &AName, TMacroRows *ARows, const QStringList &AFieldNames, bool &AChanged);
    void ApplyCellRules(TOOTable *ATable, const TMacroCellRules &ARules);
    QString CellText(TOOTable *ATable, int ACol, int ARow);
    void WaitForPrinter();

    std::unique_ptr<TOOWriter> FOpenOffice;
    std::unique_ptr<TOOTable> FOpenOfficeTable;
    // The cursor at the end of the active cell's text.
    std::unique_ptr<TOOTextCursor> FOpenOfficeTableCursor;
    QStringList FBuffer;
    bool FBufferLoaded = false;
    bool FAutoMoveCursor = true;
    bool FViewLocked = false;
    bool FTableWidthToPage = false;
    qint32 FColor = qint32(0xFF000000);
    QString FFontName;
    TOfficeFontStyles FFontStyle;
    float FSize = 12;
    int FActiveCol = 0;
    int FActiveRow = 0;
};
