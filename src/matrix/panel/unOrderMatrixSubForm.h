#pragma once
// The order matrix panel every matrix section embeds: a top panel with period
// navigation (earlier, later, now, a month list or a date picker), a zoom
// scale of nine steps from a month overview to wide hours and optional quick
// filters, and below it an order matrix of the section's class. The matrix
// (TFormOrderMatrix) fills its rows and bars through two virtual operations
// the section writes, keeps its time range about three screens wide around
// what is shown and moves it when the user scrolls to an end, opens the
// section's menus and keeps the collapsed rows and the selected order across
// a refill. Row height and left column width are kept per panel in the
// account's settings file ("State.ini", a section per panel).
//
//   auto *panel = new TOrderMatrixSubForm(page);
//   panel->Initialize("Matrix", MatrixClassOf<TMyMatrix>(), hours, allowSelect,
//                     dmsMiddleDayPerCol, toolbar, "Добавить апартаменты", RoomsTable);
//   panel->Matrix()->SetFillFromDataBase(true);
#include "controls/images/umProgramIcons.h"
#include "matrix/unOrderMatrix.h"

#include <QIcon>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class TDateEdit;
class QMenu;
class QSlider;
class QToolButton;
class TFastFiltersBar;
class TIniFile;
class TImageList;
class TOrderMatrixSubForm;
class TTlmTable;

enum TDateMatrixScale {
    dmsUltraThinDayPerCol,
    dmsThinDayPerCol,
    dmsShortDayPerCol,
    dmsMiddleDayPerCol,
    dmsWideDayPerCol,
    dmsThinHourPerCol,
    dmsShortHourPerCol,
    dmsMiddleHourPerCol,
    dmsWideHourPerCol,
};
constexpr int DateMatrixScaleCount = 9;

// One step of the scale: its column width, the header's paint options and
// whether middle lines may show.
struct TDateMatrixScaleInfo {
    int ColWidth;
    TDateMatrixDatePaintOptions PaintOptions;
    bool MiddleLines;
};
const TDateMatrixScaleInfo &DateMatrixScaleInfo(TDateMatrixScale AScale);
// The last four steps show one hour per column.
inline bool DateMatrixScaleIsHours(TDateMatrixScale AScale)
{
    return AScale >= dmsThinHourPerCol;
}

// The matrix font's point size for a row height: 7 up to 10 pixels, 9 up to
// 20, 10 above.
int OrderMatrixFontSizeForRowHeight(int ARowHeight);
// The fitted row height: the visible height over the rows (at least one),
// kept within 8 ... 50.
int OrderMatrixFitRowHeight(int AVisibleHeight, int ARowCount);

// A transparent image of a logical size at a pixel ratio, to draw on.
QImage BlankImage(int AWidth, int AHeight, qreal APixelRatio);
// A built-in icon drawn for the usual pixel ratios (sharp at any scale),
// optionally with a small icon over its bottom-right corner.
QIcon ProgramIconSet(TProgramIconSet ASet, int AIndex, int AOver16 = -1);

// The account's settings file the panels keep their sizes in: the one set
// here, else the open database's "State.ini"; nullptr when there is none
// (the sizes are then neither read nor written).
TIniFile *OrderMatrixAccountIniFile();
void SetOrderMatrixAccountIniFile(TIniFile *AIniFile);

// Opens the section that shows a table, positioned on a record when one is
// given (the main window fills it); false when no section shows the table,
// and then nothing opens. While it is empty the panel's create-rows link
// stays hidden.
using TOrderMatrixShowTableProc = std::function<bool(TTlmTable *ATable, const TID &AID, bool ATest)>;
TOrderMatrixShowTableProc &OrderMatrixShowTableHook();
// Whether the hook can show the table.
bool OrderMatrixCanShowTable(TTlmTable *ATable);

class TFormOrderMatrix : public TOrderMatrix
{
public:
    TFormOrderMatrix();
    ~TFormOrderMatrix() override;

    TOrderMatrixSubForm *Form() const { return FForm; }
    void SetForm(TOrderMatrixSubForm *AValue) { FForm = AValue; }
    // The matrix fills itself whenever its range or rows change; switching it
    // on fills at once, unless AFill is false and nothing that changed while
    // it was off asked for a fill (the caller knows the data is as filled).
    bool FillFromDataBase() const { return FFillFromDataBase; }
    void SetFillFromDataBase(bool AValue, bool AFill = true);
    // Fills now when filling is on, else at the next switching on.
    void FillWhenOn();

    // Rows, then bars (the bars keep their place while the rows are made).
    void FillMatrix();
    // Clears and makes the bars, selecting the selected order again.
    void FillLayers();
    // Frees and makes the rows, keeping the collapsed ones and the focused row.
    void FillNodes();
    // For a new range or scale when the section can: keeps the rows and
    // the bars still in the range, lays them out on the new axis and makes
    // only what the range adds, selecting the selected order again; false
    // (and nothing changed) when the section must fill anew.
    bool FillRange();
    // After a change of the records ARows of the table the bars are made
    // from, when the section can: makes again only the bars of those
    // records (and what they touch), selecting the selected order again;
    // false (and nothing changed) when the section must fill the bars anew.
    bool RefillRecords(const QList<qint32> &ARows);
    // How many times the rows and the bars were made, the range filled and
    // records' bars made again so (for tests and checks).
    int FillNodesCount() const { return FFillNodesCount; }
    int FillLayersCount() const { return FFillLayersCount; }
    int FillRangeCount() const { return FFillRangeCount; }
    int RefillRecordsCount() const { return FRefillRecordsCount; }
    // After every FillMatrix.
    std::function<void()> OnFilled;

    // The section's fill: the bars (with AddOrderLayer) and the rows (with
    // AddNode, collapsing the nodes WasNodeCollapsed names).
    virtual void DoFillLayers() {}
    virtual void DoFillNodes(const QStringList &ACollapsed) { Q_UNUSED(ACollapsed); }
    // The section's part of FillRange (inside a layers update).
    virtual bool DoFillRange() { return false; }
    // The section's part of RefillRecords (inside a layers update).
    virtual bool DoRefillRecords(const QList<qint32> &ARows)
    {
        Q_UNUSED(ARows);
        return false;
    }

    void ClientMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void LeftFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void TopFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void DoAfterScroll() override;
    void Scrolled() override;
    void Resized() override;

private:
    // Moves the range when the client is scrolled fully to an end.
    void CheckRangeEnd();
    // AFill inside a layers update, selecting the selected order again
    // when it did its part; false when filling is off or AFill could not.
    bool KeepingSelection(const std::function<bool()> &AFill);

    TOrderMatrixSubForm *FForm = nullptr;
    bool FFillFromDataBase = false;
    bool FFillSkipped = false;
    int FFillNodesCount = 0;
    int FFillLayersCount = 0;
    int FFillRangeCount = 0;
    int FRefillRecordsCount = 0;
};

// A matrix class as a value: makes a matrix of the class (CreateEx follows).
using TFormOrderMatrixClass = TFormOrderMatrix *(*)();
template <class T> TFormOrderMatrixClass MatrixClassOf()
{
    return []() -> TFormOrderMatrix * { return new T; };
}

class TOrderMatrixSubForm : public QWidget
{
    Q_OBJECT
public:
    explicit TOrderMatrixSubForm(QWidget *AParent = nullptr);
    // Frees the filter bar, then the matrix.
    ~TOrderMatrixSubForm() override;

    // Makes the matrix in the panel and sets the panel up (the row height and
    // left width from the account's settings, the scale, the range around
    // now). ARowsTable is the table the create-rows link opens.
    void Initialize(const QString &AIniFileSection, TFormOrderMatrixClass AMatrixClass,
                    bool AAcceptHours, bool AAllowSelect, TDateMatrixScale AInitialScale,
                    QWidget *AInplacedControl, const QString &ACreateRowsCaption,
                    TTlmTable *ARowsTable);
    // The top panel grows by 25 pixels and takes a quick-filter bar of the
    // class (AMakeBar), which tells AOnFiltered.
    using TFastFiltersBarMaker = std::function<TFastFiltersBar *(QWidget *AContainer)>;
    void InitializeFilter(const TFastFiltersBarMaker &AMakeBar, std::function<void()> AOnFiltered);

    TFormOrderMatrix *Matrix() const { return FMatrix; }
    TFastFiltersBar *Filter() const { return FFilter.get(); }
    const QString &IniFileSection() const { return FIniFileSection; }
    TDateMatrixScale Scale() const { return FScale; }
    void SetScale(TDateMatrixScale AValue);
    // The largest scale the panel offers (4 without hours, 8 with).
    TDateMatrixScale MaxScale() const;
    QMenu *CellPopupMenu() const { return FCellPopupMenu; }
    void SetCellPopupMenu(QMenu *AValue) { FCellPopupMenu = AValue; }
    QMenu *LeftFixedPopupMenu() const { return FLeftFixedPopupMenu; }
    void SetLeftFixedPopupMenu(QMenu *AValue) { FLeftFixedPopupMenu = AValue; }
    QMenu *TopFixedPopupMenu() const { return FTopFixedPopupMenu; }
    void SetTopFixedPopupMenu(QMenu *AValue) { FTopFixedPopupMenu = AValue; }
    TTlmTable *RowsTable() const { return FRowsTable; }

    // Moves the range so the moment is in the middle and focuses the column
    // of AFocusDateTime (zero: the present centre and focus).
    void ScrollToDateTime(TDateTime ACenterDateTime, TDateTime AFocusDateTime);
    // The range around the centre; refills when the range or the geometry
    // changed (only what the new range needs, where the matrix can), or
    // anew when forced.
    void UpdateRange(bool AForceFill, TDateTime ACenterDateTime, TDateTime AFocusDateTime);
    // The current hour (hour scales) or today (day scales) as the marker.
    void UpdateMarker();
    // The selection style and the middle lines from the settings again.
    void SettingsChange();
    void MinutesChange();
    void TodayChange();
    // The month list: from the start's month to the finish's month a year later.
    void FillMonths(const TDateTimePeriod &APeriod);

    // Row height: 8, 16, 22 or 34 from the buttons, or fitted; the font
    // follows, the matrix refills and "RowSize" is written.
    void SetRowHeight(int AValue);
    void FitRowHeight();
    // The scale one step down or up (nothing at an end).
    void ScaleDown();
    void ScaleUp();
    // The navigation buttons.
    void GoEarlier();
    void GoLater();
    void GoNow();
    // The month of a list entry (year × 65536 + month) shown.
    void ShowMonth(int AYearMonth);
    void ShowDay(TDateTime ADate);

    // The controls (for the section and tests).
    QWidget *TopPanel() const { return FTopPanel; }
    QWidget *MatrixPanel() const { return FMatrixPanel; }
    QSlider *ScaleBar() const { return FScaleBar; }
    QComboBox *MonthList() const { return FMonthList; }
    QWidget *EarlierBar() const { return FEarlierBar; }
    QWidget *LaterBar() const { return FLaterBar; }
    TDateEdit *DatePicker() const { return FDatePicker; }
    QWidget *RowSizeBar() const { return FRowSizeBar; }
    QToolButton *CreateRowsButton() const { return FCreateRowsButton; }
    QToolButton *ScaleDownButton() const { return FScaleDownButton; }
    QToolButton *ScaleUpButton() const { return FScaleUpButton; }
    QToolButton *EarlierButton() const { return FEarlierButton; }
    QToolButton *LaterButton() const { return FLaterButton; }
    QToolButton *NowButton() const { return FNowButton; }
    // The create-rows link shows (the section decides when it may).
    void SetCreateRowsVisible(bool AValue);

    // The left column was resized: the row-height bar follows, and
    // "LeftFixedWidth" is written.
    void LeftFixedResized();
    void PlaceRowSizeBar();
    void LayoutTopPanel();
    // The month list and the date picker follow the matrix's centre.
    void FollowCenter();
    // Inside UpdateRange (its own scrolling moves no range).
    bool UpdatingRange() const { return FUpdatingRange > 0; }

protected:
    void resizeEvent(QResizeEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;

private:
    void CreateControls();
    void UpdateNavigationImages();
    void ApplyRowHeight(int AValue, bool AWrite);
    void WriteAccountInteger(const QString &AKey, int AValue);
    TDateTime ScaleStep() const;

    QString FIniFileSection;
    TFormOrderMatrix *FMatrix = nullptr;
    TDateMatrixScale FScale = dmsMiddleDayPerCol;
    std::unique_ptr<TFastFiltersBar> FFilter;
    QPointer<QWidget> FInplacedControl;
    QPointer<QMenu> FCellPopupMenu;
    QPointer<QMenu> FLeftFixedPopupMenu;
    QPointer<QMenu> FTopFixedPopupMenu;
    int FControlsLockCount = 0;
    TTlmTable *FRowsTable = nullptr;
    bool FAcceptHours = false;
    bool FCreateRowsWanted = false;

    QWidget *FTopPanel = nullptr;
    QWidget *FScalePanel = nullptr;
    QSlider *FScaleBar = nullptr;
    QToolButton *FScaleDownButton = nullptr;
    QToolButton *FScaleUpButton = nullptr;
    QWidget *FEarlierBar = nullptr;
    QToolButton *FEarlierButton = nullptr;
    QWidget *FLaterBar = nullptr;
    QToolButton *FLaterButton = nullptr;
    QToolButton *FNowButton = nullptr;
    QComboBox *FMonthList = nullptr;
    TDateEdit *FDatePicker = nullptr;
    QWidget *FMatrixPanel = nullptr;
    QWidget *FRowSizeBar = nullptr;
    QToolButton *FCreateRowsButton = nullptr;
    std::unique_ptr<TImageList> FExpandImages;
    int FUpdatingRange = 0;
};

class TItfObject;
class TTlmTable;
// The table-change listener of a matrix page: a change of records of a
// table it shows refills it 55 ms after the burst: rows and bars when the
// table is ARowsTable, else the bars; AShownMatrix answers the matrix while
// the page is shown (nullptr otherwise), AAfter runs after every refill.
// AKey names the page's two pending refills ("<key>.Rows", "<key>.Bars").
void PostMatrixPageRefill(QObject *APage, TItfObject *ASender, NativeInt ANotify,
                          NativeInt AParam1, TTlmTable *ARowsTable, const QString &AKey,
                          std::function<TFormOrderMatrix *()> AShownMatrix,
                          std::function<void()> AAfter);
