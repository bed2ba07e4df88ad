#pragma once
// Text tables of a text document: the document's collection of tables, one
// table with its rows and columns, a cell and a cell range. A text-table cell
// holds two objects of the suite: the cell (or range) itself, which carries
// colours, borders, number format and vertical orientation, and a text-table
// cursor over it, which carries the font and paragraph and merges.
//
//   TOOTables *tables = writer->Tables();
//   tables->Insert(3, 2, QString(), writer->ModelCursor());
//   TOOTable *table = tables->GetTable(tables->Count() - 1);
//   table->GetCell(0, 0)->SetAsText("Name");
#include "documents/office/unOpenOfficeSheets.h"

#include <memory>

// A row of a text table.
class TOOWriterTableRow : public TOOBase
{
public:
    void Clear() override { FRowObj = {}; }
    const TOOValue &RowObj() const { return FRowObj; }
    void SetRowObj(const TOOValue &ARow) { FRowObj = ARow; }

    TColor BackColor() const { return OOReadColor(FRowObj, "BackColor"); }
    void SetBackColor(TColor AValue) { OOWriteColor(FRowObj, "BackColor", AValue); }
    bool BackColorTransparent() const { return OOReadBool(FRowObj, "BackTransparent"); }
    void SetBackColorTransparent(bool AValue) { OOWriteBool(FRowObj, "BackTransparent", AValue); }
    int Height() const { return OOReadInteger(FRowObj, "Height"); }
    void SetHeight(int AValue) { OOWriteInteger(FRowObj, "Height", AValue); }
    bool AutoHeight() const { return OOReadBool(FRowObj, "IsAutoHeight"); }
    void SetAutoHeight(bool AValue) { OOWriteBool(FRowObj, "IsAutoHeight", AValue); }
    // The number of column separators plus one.
    int ColumnCount() const;

private:
    TOOValue FRowObj;
};

class TOOWriterTableRows : public TOOBase
{
public:
    TOOWriterTableRows();
    ~TOOWriterTableRows() override;
    void Clear() override;
    const TOOValue &ParentTableObj() const { return FParentTableObj; }
    void SetParentTableObj(const TOOValue &ATable) { FParentTableObj = ATable; }

    int Count() const;
    // Rows at AIndex (from 0); a count below 1 does nothing.
    void Insert(int AIndex, int ACount);
    void Delete(int AIndex, int ACount);
    // The one row wrapper, bound to the row at that index.
    TOOWriterTableRow *GetRow(int AIndex);

private:
    TOOValue FParentTableObj;
    std::unique_ptr<TOOWriterTableRow> FRow;
};

class TOOWriterTableColumns : public TOOBase
{
public:
    void Clear() override { FParentTableObj = {}; }
    const TOOValue &ParentTableObj() const { return FParentTableObj; }
    void SetParentTableObj(const TOOValue &ATable) { FParentTableObj = ATable; }
    int Count() const;

private:
    TOOValue FParentTableObj;
};

// A cell or range of a text table.
class TOOWriterBaseCell : public TOOBaseCell
{
public:
    void Clear() override;
    // The text-table cursor spanning the cell or range.
    const TOOValue &TTCursor() const { return FTTCursor; }
    void SetTTCursor(const TOOValue &ACursor) { FTTCursor = ACursor; }

    TColor BackColor() const { return OOReadColor(FCellObj, "BackColor"); }
    void SetBackColor(TColor AValue) { OOWriteColor(FCellObj, "BackColor", AValue); }
    bool BackColorTransparent() const { return OOReadBool(FCellObj, "BackTransparent"); }
    void SetBackColorTransparent(bool AValue) { OOWriteBool(FCellObj, "BackTransparent", AValue); }
    TOpenFVO VertAlignment() const { return OOReadEnum<TOpenFVO>(FCellObj, "VertOrient"); }
    void SetVertAlignment(TOpenFVO AValue) { OOWriteOrdinal(FCellObj, "VertOrient", AValue); }
    // "B2" or "A1:C3".
    QString RangeName() const;
    // Merges the cells under the cursor; the suite's answer.
    bool Merge();

protected:
    TOOCharProperties *GetFont() override;
    TOOParaProperties *GetPara() override;

    TOOValue FTTCursor;
};

class TOOWriterCell : public TOOWriterBaseCell
{
public:
    using TOOBaseCell::DataType;
    using TOOBaseCell::AsText;
    using TOOBaseCell::SetAsText;
    using TOOBaseCell::AsNumber;
    using TOOBaseCell::SetAsNumber;
    TDateTime Value() const { return AsNumber(); }
    void SetValue(TDateTime AValue) { SetAsNumber(AValue); }
    using TOOBaseCell::AsFormula;
    using TOOBaseCell::SetAsFormula;
};

class TOOWriterCellRange : public TOOWriterBaseCell
{
public:
    // Rows of values, as the suite gives and takes them.
    TOOValue AsArray() const;
    void SetAsArray(const TOOValue &AValue);
};

class TOOTable : public TOOBase
{
public:
    TOOTable();
    ~TOOTable() override;
    void Clear() override;
    void Bind(const TOOValue &ADocument, const TOOValue &ATable);
    const TOOValue &Document() const { return FDocument; }
    // The suite's text table; writing binds this wrapper to another one.
    const TOOValue &TableObj() const { return FTableObj; }
    void SetTableObj(const TOOValue &ATable) { FTableObj = ATable; }

    QString Name() const;
    void SetName(const QString &AValue);
    bool RepeatHeadline() const { return OOReadBool(FTableObj, "RepeatHeadline"); }
    void SetRepeatHeadline(bool AValue) { OOWriteBool(FTableObj, "RepeatHeadline", AValue); }
    TColor BackColor() const { return OOReadColor(FTableObj, "BackColor"); }
    void SetBackColor(TColor AValue) { OOWriteColor(FTableObj, "BackColor", AValue); }
    bool BackColorTransparent() const { return OOReadBool(FTableObj, "BackTransparent"); }
    void SetBackColorTransparent(bool AValue) { OOWriteBool(FTableObj, "BackTransparent", AValue); }
    TOpenShadowFormat ShadowFormat() const { return OOReadShadowFormat(FTableObj, "ShadowFormat"); }
    void SetShadowFormat(const TOpenShadowFormat &AValue) { OOWriteShadowFormat(FTableObj, "ShadowFormat", AValue); }
    TOpenBT BreakType() const { return OOReadEnum<TOpenBT>(FTableObj, "BreakType"); }
    void SetBreakType(TOpenBT AValue) { OOWriteOrdinal(FTableObj, "BreakType", AValue); }
    TOpenFHO HoriOrient() const { return OOReadEnum<TOpenFHO>(FTableObj, "HoriOrient"); }
    void SetHoriOrient(TOpenFHO AValue) { OOWriteOrdinal(FTableObj, "HoriOrient", AValue); }
    bool KeepTogether() const { return OOReadBool(FTableObj, "KeepTogether"); }
    void SetKeepTogether(bool AValue) { OOWriteBool(FTableObj, "KeepTogether", AValue); }
    bool Split() const { return OOReadBool(FTableObj, "Split"); }
    void SetSplit(bool AValue) { OOWriteBool(FTableObj, "Split", AValue); }
    int PageNumberOffset() const { return OOReadInteger(FTableObj, "PageNumberOffset"); }
    void SetPageNumberOffset(int AValue) { OOWriteInteger(FTableObj, "PageNumberOffset", AValue); }
    QString PageDescName() const { return OOReadString(FTableObj, "PageDescName"); }
    void SetPageDescName(const QString &AValue) { OOWriteString(FTableObj, "PageDescName", AValue); }
    int HeaderRowCount() const { return OOReadInteger(FTableObj, "HeaderRowCount"); }
    void SetHeaderRowCount(int AValue) { OOWriteInteger(FTableObj, "HeaderRowCount", AValue); }
    // 1/100 mm.
    int Width() const { return OOReadInteger(FTableObj, "Width"); }
    void SetWidth(int AValue) { OOWriteInteger(FTableObj, "Width", AValue); }
    // Percent.
    int RelativeWidth() const { return OOReadInteger(FTableObj, "RelativeWidth"); }
    void SetRelativeWidth(int AValue) { OOWriteInteger(FTableObj, "RelativeWidth", AValue); }
    bool IsWidthRelative() const { return OOReadBool(FTableObj, "IsWidthRelative"); }
    void SetIsWidthRelative(bool AValue) { OOWriteBool(FTableObj, "IsWidthRelative", AValue); }

    TOOWriterTableRows *Rows();
    TOOWriterTableColumns *Columns();
    TOOTableBorder *TableBorder();
    TOOMargin *Margin();
    // A cursor at A1, made again when the table (by name) is another one.
    TOOTextTableCursor *TextTableCursor();

    // The one cell wrapper, bound to that cell (column and row from 0) with a
    // text-table cursor made for the cell's name.
    TOOWriterCell *GetCell(int ACol, int ARow);
    // The one range wrapper, its cursor spanning the whole range.
    TOOWriterCellRange *GetCellRange(int AStartCol, int AStartRow, int AEndCol, int AEndRow);

private:
    TOOValue FDocument;
    std::unique_ptr<TOOWriterTableRows> FRows;
    std::unique_ptr<TOOWriterTableColumns> FColumns;
    std::unique_ptr<TOOWriterCell> FCell;
    std::unique_ptr<TOOWriterCellRange> FCellRange;
    TOOValue FTableObj;
    std::unique_ptr<TOOTableBorder> FTableBorder;
    std::unique_ptr<TOOTextTableCursor> FTextTableCursor;
    std::unique_ptr<TOOMargin> FMargin;
    QString FOldName;
};

class TOOTables : public TOOBase
{
public:
    TOOTables();
    ~TOOTables() override;
    void Clear() override;
    const TOOValue &Document() const { return FDocument; }
    void SetDocument(const TOOValue &ADocument) { FDocument = ADocument; }

    int Count() const;
    // The one table wrapper, bound to the table at that index (from 0).
    TOOTable *GetTable(int AIndex);
    // A new table of ARows rows and ACols columns at the cursor, named when
    // the name is not empty; the cursor must be one in a text document
    // ("Cursor must be a Writer property."). The table wrapper stays bound
    // where it was.
    void Insert(int ACols, int ARows, const QString &ATableName, TOOBaseCursor *ACursor);

private:
    TOOValue FDocument;
    std::unique_ptr<TOOTable> FTable;
};
