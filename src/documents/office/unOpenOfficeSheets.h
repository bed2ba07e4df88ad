#pragma once
// Spreadsheet documents from the inside: the collection of sheets, one sheet,
// a cell, a cell range, and a sheet's rows and columns. The cell base
// TOOBaseCell is shared with the cells of text tables.
//
// As everywhere in the layer there is one wrapper per kind, bound anew on
// every access: a second GetCell rebinds the cell the first one returned.
//
//   TOOCalcSheet *sheet = calc->Sheets()->GetSheet(0);
//   const TOpenRangeAddress used = sheet->UsedArea();
//   sheet->GetCell(1, 2)->SetAsText("B3");
#include "base/values/cuDateTime.h"
#include "documents/office/unOpenOfficeCharts.h"

#include <memory>

// What a cell holds, as the suite numbers it.
enum TOpenDT : quint8 { odtEmpty, odtNumber, odtText, odtFormula };
// Horizontal and vertical justification of spreadsheet cells.
enum TOpenHA : quint8 { ohaDefault, ohaLeft, ohaCenter, ohaRight };
enum TOpenVA : quint8 { ovaDefault, ovaTop, ovaCenter, ovaBottom };

// A cell or a range of a spreadsheet or a text table: its office object, and
// its font, paragraph and border bound to it when handed out.
class TOOBaseCell : public TOOBase
{
public:
    ~TOOBaseCell() override;
    void Clear() override;

    TOOCharProperties *Font() { return GetFont(); }
    TOOParaProperties *Para() { return GetPara(); }
    TOOBorder *Border();
    // A number format key of the document.
    int Format() const { return OOReadInteger(FCellObj, "NumberFormat"); }
    void SetFormat(int AValue) { OOWriteInteger(FCellObj, "NumberFormat", AValue); }

    // The suite's cell or range; writing binds this wrapper to another one.
    const TOOValue &CellObj() const { return FCellObj; }
    void SetCellObj(const TOOValue &ACell) { FCellObj = ACell; }
    // The last binding went to another cell than the one before.
    bool IsNewCell() const { return FIsNewCell; }
    void SetIsNewCell(bool AValue) { FIsNewCell = AValue; }

protected:
    TOOBaseCell();
    virtual TOOCharProperties *GetFont();
    virtual TOOParaProperties *GetPara();

    // The content of a single cell (spreadsheet or text table); the cell
    // classes make them public.
    TOpenDT DataType() const;
    QString AsText() const;
    void SetAsText(const QString &AValue);
    double AsNumber() const;
    void SetAsNumber(double AValue);
    QString AsFormula() const;
    void SetAsFormula(const QString &AValue);

    std::unique_ptr<TOOCharProperties> FFont;
    std::unique_ptr<TOOParaProperties> FPara;
    std::unique_ptr<TOOBorder> FBorder;
    TOOValue FCellObj;
    bool FIsNewCell = true;
};

// What spreadsheet cells and ranges share.
class TOOCalcBaseCell : public TOOBaseCell
{
public:
    void Clear() override;
    void Bind(const TOOValue &ADocument, const TOOValue &ASheet, const TOOValue &ACell);
    const TOOValue &Document() const { return FDocument; }
    const TOOValue &ParentSheetObj() const { return FParentSheetObj; }

    // Names the cell or range in the document ("B3" or "B3:D7").
    void SetCellName(const QString &AName);
    TColor BackColor() const { return OOReadColor(FCellObj, "CellBackColor"); }
    void SetBackColor(TColor AValue) { OOWriteColor(FCellObj, "CellBackColor", AValue); }
    bool BackColorTransparent() const { return OOReadBool(FCellObj, "IsCellBackgroundTransparent"); }
    void SetBackColorTransparent(bool AValue) { OOWriteBool(FCellObj, "IsCellBackgroundTransparent", AValue); }
    // 1/100 degree.
    int Rotate() const { return OOReadInteger(FCellObj, "RotateAngle"); }
    void SetRotate(int AValue) { OOWriteInteger(FCellObj, "RotateAngle", AValue); }
    TOpenHA HoriAlignment() const { return OOReadEnum<TOpenHA>(FCellObj, "HoriJustify"); }
    void SetHoriAlignment(TOpenHA AValue) { OOWriteOrdinal(FCellObj, "HoriJustify", AValue); }
    TOpenVA VertAlignment() const { return OOReadEnum<TOpenVA>(FCellObj, "VertJustify"); }
    void SetVertAlignment(TOpenVA AValue) { OOWriteOrdinal(FCellObj, "VertJustify", AValue); }
    bool TextWrap() const { return OOReadBool(FCellObj, "IsTextWrapped"); }
    void SetTextWrap(bool AValue) { OOWriteBool(FCellObj, "IsTextWrapped", AValue); }
    bool Merge() const;
    void SetMerge(bool AValue);
    TOpenRangeAddress Address() const;

protected:
    TOOValue FDocument;
    TOOValue FParentSheetObj;
};

class TOOCalcCell : public TOOCalcBaseCell
{
public:
    TOOCalcCell();
    ~TOOCalcCell() override;

    using TOOBaseCell::DataType;
    using TOOBaseCell::AsText;
    using TOOBaseCell::SetAsText;
    using TOOBaseCell::AsNumber;
    using TOOBaseCell::SetAsNumber;
    TDateTime AsDate() const { return AsNumber(); }
    void SetAsDate(TDateTime AValue) { SetAsNumber(AValue); }
    using TOOBaseCell::AsFormula;
    using TOOBaseCell::SetAsFormula;
    // Position and size on the sheet, 1/100 mm.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    // A cursor in the cell's text, made anew for a cell other than the last.
    TOOBaseTextCursor *TextCursor();
    // The note of the cell; "null" when it has none.
    QString Annotation() const;
    void SetAnnotation(const QString &AValue);

private:
    std::unique_ptr<TOOBaseTextCursor> FTextCursor;
};

class TOOCalcCellRange : public TOOCalcBaseCell
{
public:
    TOOCalcCellRange();
    ~TOOCalcCellRange() override;
    void Clear() override;

    TOOTableBorder *TableBorder();
    // Rows of values (numbers or texts), as the suite gives and takes them.
    TOOValue AsArray() const;
    void SetAsArray(const TOOValue &AValue);
    TOOValue AsFormulaArray() const;
    void SetAsFormulaArray(const TOOValue &AValue);
    // The sort descriptor's "MaxFieldCount", 0 when it has none.
    int MaxSortFieldsCount() const;

private:
    std::unique_ptr<TOOTableBorder> FTableBorder;
};

// A row or a column of a sheet.
class TOOCalcRowCol : public TOOBase
{
public:
    void Clear() override { FRowColObj = {}; }
    const TOOValue &RowColObj() const { return FRowColObj; }
    void SetRowColObj(const TOOValue &AObject) { FRowColObj = AObject; }
    bool IsVisible() const { return OOReadBool(FRowColObj, "IsVisible"); }
    void SetIsVisible(bool AValue) { OOWriteBool(FRowColObj, "IsVisible", AValue); }
    bool IsStartOfNewPage() const { return OOReadBool(FRowColObj, "IsStartOfNewPage"); }
    void SetIsStartOfNewPage(bool AValue) { OOWriteBool(FRowColObj, "IsStartOfNewPage", AValue); }

protected:
    TOOValue FRowColObj;
};

class TOOCalcColumn : public TOOCalcRowCol
{
public:
    int Width() const { return OOReadInteger(FRowColObj, "Width"); }
    void SetWidth(int AValue) { OOWriteInteger(FRowColObj, "Width", AValue); }
    bool OptimalWidth() const { return OOReadBool(FRowColObj, "OptimalWidth"); }
    void SetOptimalWidth(bool AValue) { OOWriteBool(FRowColObj, "OptimalWidth", AValue); }
};

class TOOCalcRow : public TOOCalcRowCol
{
public:
    int Height() const { return OOReadInteger(FRowColObj, "Height"); }
    void SetHeight(int AValue) { OOWriteInteger(FRowColObj, "Height", AValue); }
    bool OptimalHeight() const { return OOReadBool(FRowColObj, "OptimalHeight"); }
    void SetOptimalHeight(bool AValue) { OOWriteBool(FRowColObj, "OptimalHeight", AValue); }
};

class TOOCalcColumns : public TOOBase
{
public:
    TOOCalcColumns();
    ~TOOCalcColumns() override;
    void Clear() override;
    const TOOValue &ParentSheetObj() const { return FParentSheetObj; }
    void SetParentSheetObj(const TOOValue &ASheet) { FParentSheetObj = ASheet; }
    // The column wrapper; bind it with SetRowColObj.
    TOOCalcColumn *Column() const { return FColumn.get(); }
    // The column wrapper bound to the columns AFirst to ALast (from 0) at
    // once: what it sets, each of them takes (OptimalWidth fits each to its
    // own content).
    TOOCalcColumn *GetColumns(int AFirst, int ALast);

private:
    std::unique_ptr<TOOCalcColumn> FColumn;
    TOOValue FParentSheetObj;
};

class TOOCalcRows : public TOOBase
{
public:
    TOOCalcRows();
    ~TOOCalcRows() override;
    void Clear() override;
    const TOOValue &ParentSheetObj() const { return FParentSheetObj; }
    void SetParentSheetObj(const TOOValue &ASheet) { FParentSheetObj = ASheet; }
    // The row wrapper; bind it with SetRowColObj.
    TOOCalcRow *Row() const { return FRow.get(); }
    // The row wrapper bound to the row at AIndex (from 0).
    TOOCalcRow *GetRow(int AIndex);
    // Rows from AIndex (from 0) on; a count below 1 does nothing.
    void Insert(int AIndex, int ACount);
    void Delete(int AIndex, int ACount);

private:
    std::unique_ptr<TOOCalcRow> FRow;
    TOOValue FParentSheetObj;
};

class TOOCalcSheet : public TOOBase
{
public:
    TOOCalcSheet();
    ~TOOCalcSheet() override;
    void Clear() override;
    void Bind(const TOOValue &ADocument, const TOOValue &ASheet);
    const TOOValue &Document() const { return FDocument; }
    // The suite's sheet; writing binds this wrapper to another one.
    const TOOValue &SheetObj() const { return FSheetObj; }
    void SetSheetObj(const TOOValue &ASheet) { FSheetObj = ASheet; }

    QString Name() const;
    void SetName(const QString &AValue);
    QString PageStyle() const { return OOReadString(FSheetObj, "PageStyle"); }
    void SetPageStyle(const QString &AValue) { OOWriteString(FSheetObj, "PageStyle", AValue); }
    bool Visible() const { return OOReadBool(FSheetObj, "IsVisible"); }
    void SetVisible(bool AValue) { OOWriteBool(FSheetObj, "IsVisible", AValue); }
    bool RepeatTitleColumns() const;
    void SetRepeatTitleColumns(bool AValue);
    bool RepeatTitleRows() const;
    void SetRepeatTitleRows(bool AValue);
    TOOCalcColumns *Columns();
    TOOCalcRows *Rows();
    // The sheet's index in its document, -1 when no sheet there has its name.
    int SheetIndex() const;
    // From the start to the end of the used area (an empty sheet gives the
    // suite's own answer, cell A1).
    TOpenRangeAddress UsedArea() const;
    // The document's selection; Sheet -1 when it is no cell range.
    TOpenRangeAddress SelectedCellRange() const;

    // The one cell wrapper, bound to that cell (column and row from 0).
    TOOCalcCell *GetCell(int ACol, int ARow);
    // The one range wrapper, bound to the range of that name ("B3:D7").
    TOOCalcCellRange *GetCellRangeByName(const QString &ACellRangeName);
    // The texts of the cells from A1 to that column and row (from 0) as the
    // sheet shows them, row by row: what AsText of each cell reads, with one
    // call for the area and one more for each cell that is no text.
    QList<QStringList> Texts(int AEndColumn, int AEndRow);

    // The sheet's drawing shapes and charts of each kind, bound to the
    // sheet's draw page and to the sheet on every access.
    TOOTextShapes *TextShapes() { return Shapes(FTextShapes.get()); }
    TOOLineShapes *LineShapes() { return Shapes(FLineShapes.get()); }
    TOOGraphicShapes *GraphicShapes() { return Shapes(FGraphicShapes.get()); }
    TOOEllipseShapes *EllipseShapes() { return Shapes(FEllipseShapes.get()); }
    TOORectangleShapes *RectangleShapes() { return Shapes(FRectangleShapes.get()); }
    TOOMeasureShapes *MeasureShapes() { return Shapes(FMeasureShapes.get()); }
    TOOBarCharts *BarCharts() { return Charts(FBarCharts.get()); }
    TOOLineCharts *LineCharts() { return Charts(FLineCharts.get()); }
    TOOPieCharts *PieCharts() { return Charts(FPieCharts.get()); }
    TOOAreaCharts *AreaCharts() { return Charts(FAreaCharts.get()); }

private:
    template <class T>
    T *Shapes(T *ACollection)
    {
        ACollection->Bind(FDocument, OOGet(FSheetObj, "DrawPage"));
        return ACollection;
    }
    template <class T>
    T *Charts(T *ACollection)
    {
        ACollection->Bind(FDocument, FSheetObj);
        return ACollection;
    }

    TOOValue FSheetObj;
    TOOValue FDocument;
    std::unique_ptr<TOOTextShapes> FTextShapes = std::make_unique<TOOTextShapes>();
    std::unique_ptr<TOOLineShapes> FLineShapes = std::make_unique<TOOLineShapes>();
    std::unique_ptr<TOOGraphicShapes> FGraphicShapes = std::make_unique<TOOGraphicShapes>();
    std::unique_ptr<TOOEllipseShapes> FEllipseShapes = std::make_unique<TOOEllipseShapes>();
    std::unique_ptr<TOORectangleShapes> FRectangleShapes = std::make_unique<TOORectangleShapes>();
    std::unique_ptr<TOOMeasureShapes> FMeasureShapes = std::make_unique<TOOMeasureShapes>();
    std::unique_ptr<TOOBarCharts> FBarCharts = std::make_unique<TOOBarCharts>();
    std::unique_ptr<TOOLineCharts> FLineCharts = std::make_unique<TOOLineCharts>();
    std::unique_ptr<TOOPieCharts> FPieCharts = std::make_unique<TOOPieCharts>();
    std::unique_ptr<TOOAreaCharts> FAreaCharts = std::make_unique<TOOAreaCharts>();
    std::unique_ptr<TOOCalcColumns> FColumns;
    std::unique_ptr<TOOCalcRows> FRows;
    std::unique_ptr<TOOCalcCell> FCell;
    std::unique_ptr<TOOCalcCellRange> FCellRange;
};

class TOOCalcSheets : public TOOBase
{
public:
    TOOCalcSheets();
    ~TOOCalcSheets() override;
    void Clear() override;
    const TOOValue &Document() const { return FDocument; }
    void SetDocument(const TOOValue &ADocument) { FDocument = ADocument; }

    int Count() const;
    // The one sheet wrapper, bound to the sheet at that index (from 0); a
    // sheet of the name it is bound to already keeps its binding.
    TOOCalcSheet *GetSheet(int AIndex);
    // The same for the view's active sheet.
    TOOCalcSheet *Active();
    // The active sheet's index, -1 when no sheet has its name.
    int ActiveByIndex() const;
    void SetActiveByIndex(int AIndex);
    QString ActiveByName() const;
    void SetActiveByName(const QString &AName);

private:
    TOOCalcSheet *BindSheet(const TOOValue &ASheet);

    std::unique_ptr<TOOCalcSheet> FSheet;
    TOOValue FDocument;
};
