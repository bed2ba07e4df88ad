/*
 * Builds the panel around an order matrix: scale bar, period navigation, row-height buttons, and
 * the link that opens the table of rows. The constructor makes the controls; Initialize must
 * follow to create the matrix, and until then the methods that need it return early. Changes of
 * scale, month, day or settings all lead to UpdateRange, which sets the date axis, fills the
 * matrix and restores centre and focus. FollowCenter carries the matrix's position back to the
 * month list and date picker, with FControlsLockCount raised so that they do not answer.
 * PostMatrixPageRefill refills a page's matrix after table changes.
 */
#include "unOrderMatrixSubForm.h"
#include "shell/unPopupForms.h"

#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/values/cuPeriods.h"
#include "controls/images/baImageList.h"
#include "controls/images/umProgramIcons.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTable.h"
#include "forms/grid/unFastFiltersBar.h"
#include "shell/unGlobal.h"
#include "shell/unPostProc.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Column width, date painting and middle lines of each scale. The row number is the value of
// TDateMatrixScale, also used as the track bar's position: 0 to 4 are day columns, 5 to 8 hour
// columns. Reordering the rows would break both.
const TDateMatrixScaleInfo &OmsfScale(int AIndex)
{
    static const TDateMatrixScaleInfo scales[DateMatrixScaleCount] = {
        {10, dpoDayOfTheWeek | dpoDarkWeekend | dpoDayFourthOnly, false},
        {16, dpoDayOfTheWeek | dpoDarkWeekend | dpoDayEvenOnly, false},
        {24, dpoDayOfTheWeek | dpoDarkWeekend, true},
        {36, dpoDayOfTheWeek | dpoDarkWeekend, true},
        {48, dpoDayOfTheWeek | dpoDarkWeekend, true},
        {10, dpoDayOfTheWeek | dpoDarkNight | dpoHourOddOnly, false},
        {16, dpoDayOfTheWeek | dpoDarkNight | dpoHourOddOnly, false},
        {24, dpoDayOfTheWeek | dpoDarkNight, true},
        {40, dpoDayOfTheWeek | dpoDarkNight | dpoHourMinutes, true},
    };
    return scales[std::clamp(AIndex, 0, DateMatrixScaleCount - 1)];
}

// The file set through SetOrderMatrixAccountIniFile; null means that the database's own file is
// used.
TIniFile *&OmsfIniFile()
{
    static TIniFile *file = nullptr;
    return file;
}

// The panel's own controls react to nothing while it sets them itself.
struct TOmsfLock {
    // A count and not a flag, because locks nest: FillMonths holds one while FollowCenter takes
    // another. The destructor lowers it on an exception as well. UpdateRange uses the same struct
    // for FUpdatingRange.
    explicit TOmsfLock(int &ACount) : Count(ACount) { ++Count; }
    ~TOmsfLock() { --Count; }
    int &Count;
};

TDateTime OmsfMonthStart(TDateTime ADate)
{
    const QDate d = QDateFromDate(ADate);
    return EncodeDate(d.year(), d.month(), 1);
}

// Packs year and month into one integer, the data of the month list's items: March 2024 gives 2024
// * 65536 + 3 = 132644867. ShowMonth unpacks it with / and %, and FillMonths must build the same
// number or FollowCenter finds no item.
int OmsfYearMonth(TDateTime ADate)
{
    const QDate d = QDateFromDate(ADate);
    return d.year() * 65536 + d.month();
}

// The row-height pictures (11 × 8): rows of 8, 16, 22 and 34 pixels as
// stripes, and the fitting arrows.
QIcon OmsfRowSizeIcon(int AKind, const QColor &AColor)
{
    QIcon icon;
    for (qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
        QImage image = BlankImage(11, 8, ratio);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AColor);
        if (AKind < 4) {
            const int rows = 4 - AKind; // 8 px: four rows, 34 px: one
            // Each stripe leaves one pixel free below it: for kind 1 there are three rows of 2.67
            // pixels, so stripes of 1.67.
            const qreal h = 8.0 / rows;
            for (int r = 0; r < rows; ++r)
                p.drawRect(QRectF(0, r * h, 11, std::max(h - 1.0, 1.0)));
        } else {
            QPen pen(AColor, 1.2);
            p.setPen(pen);
            p.drawLine(QPointF(5.5, 0.5), QPointF(5.5, 7.5));
            p.drawLine(QPointF(3, 2.5), QPointF(5.5, 0.5));
            p.drawLine(QPointF(8, 2.5), QPointF(5.5, 0.5));
            p.drawLine(QPointF(3, 5.5), QPointF(5.5, 7.5));
            p.drawLine(QPointF(8, 5.5), QPointF(5.5, 7.5));
        }
        p.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// The 11 × 11 signs of collapsed (0) and expanded (1) rows at a pixel ratio.
void OmsfFillExpandImages(TImageList &AList, qreal ARatio, const QColor &AColor)
{
    AList.SetPixelRatio(ARatio);
    // The order of adding gives the image index: kind 0 gets the extra upright stroke and becomes
    // a plus, kind 1 stays a minus.
    for (int kind = 0; kind < 2; ++kind) {
        QImage image = BlankImage(11, 11, ARatio);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AColor, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 0.5, 10, 10));
        p.drawLine(QPointF(3, 5.5), QPointF(8, 5.5));
        if (kind == 0)
            p.drawLine(QPointF(5.5, 3), QPointF(5.5, 8));
        p.end();
        AList.Add(image);
    }
}

// The scale's track bar: keys do nothing, and a release of the mouse moves
// it to the step under the mouse and applies it (dragging alone does not).
class TOmsfScaleBar : public QSlider
{
public:
    explicit TOmsfScaleBar(QWidget *AParent) : QSlider(Qt::Horizontal, AParent)
    {
        setFocusPolicy(Qt::NoFocus);
        setTickPosition(QSlider::TicksBelow);
        setPageStep(1);
        setSingleStep(1);
    }
    std::function<void(int AStep)> OnReleased;

protected:
    void keyPressEvent(QKeyEvent *AEvent) override { AEvent->ignore(); }
    // Turns the mouse position into a step, allowing 7 pixels at each end for half the handle.
    // With a width of 136 and steps 0 to 8 a step takes 122 / 8 = 15.25 pixels, so a release at x
    // = 70 gives 63 / 15.25 = 4.13, step 4. Positions beyond the ends are clamped. OnReleased is
    // called even for an unchanged step; SetScale ignores that.
    void mouseReleaseEvent(QMouseEvent *AEvent) override
    {
        QSlider::mouseReleaseEvent(AEvent);
        const int span = maximum() - minimum();
        if (span <= 0)
            return;
        const double perStep = double(width() - 14) / span;
        int step = perStep > 0 ? int(std::lround((AEvent->position().x() - 7) / perStep)) : 0;
        step = std::clamp(step + minimum(), minimum(), maximum());
        setValue(step);
        if (OnReleased)
            OnReleased(step);
    }
};

QToolButton *OmsfToolButton(QWidget *AParent, const QString &AHint)
{
    auto *button = new QToolButton(AParent);
    button->setToolTip(AHint);
    button->setAutoRaise(true);
    button->setFixedSize(55, 46);
    button->setIconSize(QSize(40, 40));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

QImage BlankImage(int AWidth, int AHeight, qreal APixelRatio)
{
    QImage image(qRound(AWidth * APixelRatio), qRound(AHeight * APixelRatio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(APixelRatio);
    image.fill(Qt::transparent);
    return image;
}

QIcon ProgramIconSet(TProgramIconSet ASet, int AIndex, int AOver16)
{
    // Made once per icon for the program's life: every chessboard panel and
    // matrix window made after the first takes its buttons' icons as they
    // are (each is four drawings of the SVG). Never freed, so that no icon
    // outlives the application at the program's exit.
    static auto *made = new QHash<quint64, QIcon>;
    // The set takes the top 16 bits, the two indexes 24 bits each. A missing overlay of -1 becomes
    // 0xffffff and so stays apart from overlay 0.
    const quint64 key = (quint64(quint32(ASet)) << 48) |
                        (quint64(quint32(AIndex) & 0xffffff) << 24) |
                        quint64(quint32(AOver16) & 0xffffff);
    if (const auto found = made->constFind(key); found != made->cend())
        return *found;
    QIcon icon;
    for (qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
        QImage image = ProgramIcon(ASet, AIndex, ratio);
        // A size that cannot be drawn is left out, and QIcon scales from the others.
        if (image.isNull())
            continue;
        if (AOver16 >= 0) {
            // The small image over the bottom-right corner.
            const QImage over = ProgramIcon(pis16, AOver16, ratio);
            QPainter p(&image);
            const int side = ProgramIconSize(ASet);
            // Logical coordinates again: on an icon of side 40 the overlay starts at (24, 24) at
            // any ratio.
            p.drawImage(QPointF(side - 16, side - 16), over);
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    made->insert(key, icon);
    return icon;
}

const TDateMatrixScaleInfo &DateMatrixScaleInfo(TDateMatrixScale AScale)
{
    return OmsfScale(int(AScale));
}

// Of the heights offered by the buttons, 8 gives 7 points, 16 gives 9, and 22 and 34 give 10.
int OrderMatrixFontSizeForRowHeight(int ARowHeight)
{
    return ARowHeight <= 10 ? 7 : ARowHeight <= 20 ? 9 : 10;
}

// Divides the visible height among the rows and keeps the result within 8 to 50: 600 pixels give
// 30 for 20 rows, 8 for 100 rows and 50 for 5. No rows count as one, which avoids dividing by
// zero.
int OrderMatrixFitRowHeight(int AVisibleHeight, int ARowCount)
{
    return std::clamp(AVisibleHeight / std::max(ARowCount, 1), 8, 50);
}

// A file set explicitly wins over that of the active database. The result is null when there is
// neither, so callers must check it.
TIniFile *OrderMatrixAccountIniFile()
{
    if (OmsfIniFile())
        return OmsfIniFile();
    auto *db = dynamic_cast<TTlmDataBase *>(ActiveDataBase());
    return db ? db->IniFile() : nullptr;
}

// Keeps the bare pointer without owning it: the file must outlive its use here, or null be set
// first, which brings back the database's file.
void SetOrderMatrixAccountIniFile(TIniFile *AIniFile)
{
    OmsfIniFile() = AIniFile;
}

// Handed out by reference so that the main program can assign the procedure. While it is empty,
// OrderMatrixCanShowTable is false and the link to the rows stays hidden.
TOrderMatrixShowTableProc &OrderMatrixShowTableHook()
{
    static TOrderMatrixShowTableProc hook;
    return hook;
}

// The last argument true merely asks whether the table can be shown; the link's click passes false
// to show it.
bool OrderMatrixCanShowTable(TTlmTable *ATable)
{
    return ATable && OrderMatrixShowTableHook() && OrderMatrixShowTableHook()(ATable, TID(), true);
}

// ------------------------------------------------------------ TOrderMatrixSubForm

TOrderMatrixSubForm::TOrderMatrixSubForm(QWidget *AParent) : QWidget(AParent)
{
    setFont(QApplication::font());
    setAutoFillBackground(false);
    CreateControls();
}

// Filter and matrix go before the base class deletes the child widgets they were made on. The
// matrix also holds a pointer to FExpandImages, a member that is destroyed after this body, so it
// must be gone by then.
TOrderMatrixSubForm::~TOrderMatrixSubForm()
{
    FFilter.reset();
    delete FMatrix;
    FMatrix = nullptr;
}

// Runs in the constructor, when there is no matrix yet. The handlers of scale, navigation, month
// and date check FControlsLockCount, so values set by the panel itself are not taken for the
// user's.
void TOrderMatrixSubForm::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FTopPanel = new QWidget(this);
    FTopPanel->setFixedHeight(52);
    layout->addWidget(FTopPanel);

    FScalePanel = new QWidget(FTopPanel);
    FScalePanel->setFixedSize(250, 52);
    FScaleDownButton = OmsfToolButton(FScalePanel, QStringLiteral("Мельче"));
    FScaleUpButton = OmsfToolButton(FScalePanel, QStringLiteral("Крупнее"));
    auto *bar = new TOmsfScaleBar(FScalePanel);
    bar->setToolTip(QStringLiteral("Масштаб"));
    bar->OnReleased = [this](int AStep) {
        if (FControlsLockCount == 0)
            SetScale(TDateMatrixScale(AStep));
    };
    FScaleBar = bar;
    FScaleDownButton->move(0, 3);
    // Between the two buttons of 55 pixels with 2 pixels of space on either side, which leaves the
    // bar 136 wide.
    FScaleBar->setGeometry(57, 3, 250 - 2 * 57, 46);
    FScaleUpButton->move(250 - 55, 3);
    connect(FScaleDownButton, &QToolButton::clicked, this, [this] {
        if (FControlsLockCount == 0)
            ScaleDown();
    });
    connect(FScaleUpButton, &QToolButton::clicked, this, [this] {
        if (FControlsLockCount == 0)
            ScaleUp();
    });

    FEarlierBar = new QWidget(FTopPanel);
    FEarlierBar->setFixedSize(55, 46);
    FEarlierButton = OmsfToolButton(FEarlierBar, QStringLiteral("Раньше"));
    FLaterBar = new QWidget(FTopPanel);
    FLaterBar->setFixedSize(110, 46);
    FLaterButton = OmsfToolButton(FLaterBar, QStringLiteral("Позже"));
    FNowButton = OmsfToolButton(FLaterBar, QStringLiteral("Перейти к текущему времени"));
    FNowButton->move(55, 0);
    connect(FEarlierButton, &QToolButton::clicked, this, [this] {
        if (FControlsLockCount == 0)
            GoEarlier();
    });
    connect(FLaterButton, &QToolButton::clicked, this, [this] {
        if (FControlsLockCount == 0)
            GoLater();
    });
    connect(FNowButton, &QToolButton::clicked, this, [this] {
        if (FControlsLockCount == 0)
            GoNow();
    });

    FMonthList = new QComboBox(FTopPanel);
    FMonthList->setMaxVisibleItems(18);
    FMonthList->setEditable(false);
    FMonthList->setFocusPolicy(Qt::NoFocus);
    IncFontSizeIfParentFont(FMonthList);
    // activated comes from the user's choice alone, not from setCurrentIndex; the item's data is
    // the packed year and month.
    connect(FMonthList, &QComboBox::activated, this, [this](int AIndex) {
        if (FControlsLockCount == 0 && AIndex >= 0)
            ShowMonth(FMonthList->itemData(AIndex).toInt());
    });
    FDatePicker = new TDateEdit(FTopPanel);
    IncFontSizeIfParentFont(FDatePicker);
    // dateChanged is also emitted by setDate, so the lock matters here: without it FollowCenter,
    // setting the date while the user scrolls, would call ShowDay and pull the matrix to noon of
    // that day.
    connect(FDatePicker, &TDateEdit::dateChanged, this, [this](QDate ADate) {
        if (FControlsLockCount == 0 && ADate.isValid())
            ShowDay(DateFromQDate(ADate));
    });

    FMatrixPanel = new QWidget(this);
    layout->addWidget(FMatrixPanel, 1);

    FRowSizeBar = new QWidget(FMatrixPanel);
    // Same order as the pictures of OmsfRowSizeIcon; the fifth button, without a height, fits the
    // rows to the screen.
    const int heights[4] = {8, 16, 22, 34};
    const QColor ink = palette().color(QPalette::WindowText);
    for (int i = 0; i < 5; ++i) {
        auto *button = new QToolButton(FRowSizeBar);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(OmsfRowSizeIcon(i, ink));
        button->setIconSize(QSize(11, 8));
        if (i < 4) {
            button->setToolTip(QStringLiteral("Высота строки"));
            const int h = heights[i];
            connect(button, &QToolButton::clicked, this, [this, h] { SetRowHeight(h); });
        } else {
            button->setToolTip(QStringLiteral("Автоматическая высота строки"));
            connect(button, &QToolButton::clicked, this, [this] { FitRowHeight(); });
        }
    }
    FCreateRowsButton = new QToolButton(FMatrixPanel);
    FCreateRowsButton->setAutoRaise(true);
    FCreateRowsButton->setCursor(Qt::PointingHandCursor);
    FCreateRowsButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    {
        QFont font = FCreateRowsButton->font();
        font.setUnderline(true);
        FCreateRowsButton->setFont(font);
        QPalette pal = FCreateRowsButton->palette();
        pal.setColor(QPalette::ButtonText, ToQColor(WebLinkColor(GlobalSettings().Style)));
        FCreateRowsButton->setPalette(pal);
    }
    FCreateRowsButton->hide();
    // Asked again at the click, since the hook's answer may have changed since the link was shown.
    connect(FCreateRowsButton, &QToolButton::clicked, this, [this] {
        if (OrderMatrixCanShowTable(FRowsTable))
            OrderMatrixShowTableHook()(FRowsTable, TID(), false);
    });
    UpdateNavigationImages();
}

void TOrderMatrixSubForm::UpdateNavigationImages()
{
    FEarlierButton->setIcon(ProgramIconSet(pis40, 12));
    FLaterButton->setIcon(ProgramIconSet(pis40, 13));
    FNowButton->setIcon(ProgramIconSet(pis40, 14));
    FScaleDownButton->setIcon(ProgramIconSet(pis40, 45));
    FScaleUpButton->setIcon(ProgramIconSet(pis40, 55));
}

// To be called once, after the constructor and before the panel is used. Settings are read first,
// then the matrix gets its size and scale, and the first UpdateRange gives it real dates. The
// controls are laid out last, when the widths they depend on are known.
void TOrderMatrixSubForm::Initialize(const QString &AIniFileSection,
                                     TFormOrderMatrixClass AMatrixClass, bool AAcceptHours,
                                     bool AAllowSelect, TDateMatrixScale AInitialScale,
                                     QWidget *AInplacedControl, const QString &ACreateRowsCaption,
                                     TTlmTable *ARowsTable)
{
    FIniFileSection = AIniFileSection;
    FAcceptHours = AAcceptHours;
    // AMatrixClass is a function that makes the section's own matrix; an empty one gives the plain
    // TFormOrderMatrix.
    FMatrix = AMatrixClass ? AMatrixClass() : new TFormOrderMatrix;
    FMatrix->SetForm(this);
    FMatrix->CreateEx(FMatrixPanel);
    FExpandImages = std::make_unique<TImageList>(11, 11);
    OmsfFillExpandImages(*FExpandImages, devicePixelRatioF(),
                         palette().color(QPalette::WindowText));
    FMatrix->SetExpandCollapseImages(FExpandImages.get());
    if (Global())
        FMatrix->SetImages(Global()->iml16());

    int rowSize = 22, leftWidth = 130;
    // Stored numbers are clamped, so a damaged or outdated setting cannot make the rows or the
    // left columns unusable. Without a settings file the defaults 22 and 130 stay.
    if (TIniFile *ini = OrderMatrixAccountIniFile()) {
        rowSize = std::clamp(ini->ReadInteger(FIniFileSection, QStringLiteral("RowSize"), 22), 8, 50);
        leftWidth = std::clamp(ini->ReadInteger(FIniFileSection, QStringLiteral("LeftFixedWidth"), 130),
                               TLeftRangeBox::MinWidth, TLeftRangeBox::MaxWidth);
    }
    QFont font = FMatrix->PanelControl()->font();
    font.setPointSize(OrderMatrixFontSizeForRowHeight(rowSize));
    FMatrix->PanelControl()->setFont(font);
    // The 120 columns of 65 pixels are provisional, as UpdateRange below replaces them by those of
    // the scale. The 20 rows stand until the nodes are filled.
    FMatrix->SetTableRange(leftWidth, 68, 120, 20, 65, rowSize);
    FMatrix->SetOptions(FMatrix->Options() | moResizeLeft);
    if (AAllowSelect)
        FMatrix->SetSelectionOptions(FMatrix->SelectionOptions() | soAllowSelect);
    FMatrix->OnLeftFixedResize = [this](QObject *) { LeftFixedResized(); };
    FMatrix->ClientControl()->setFocus(Qt::OtherFocusReason);
    setTabOrder(FMatrix->ClientControl(), FMonthList);

    {
        TOmsfLock lock(FControlsLockCount);
        FScaleBar->setRange(0, AAcceptHours ? 8 : 4);
        FScaleBar->setTickInterval(AAcceptHours ? 4 : 1);
        // A panel without hours cuts an hour scale down to the widest day scale, number 4, which
        // is also the end of its track bar.
        FScale = std::clamp(AInitialScale, dmsUltraThinDayPerCol, MaxScale());
        FScaleBar->setValue(int(FScale));
        FMonthList->setVisible(!DateMatrixScaleIsHours(FScale));
        FDatePicker->setVisible(DateMatrixScaleIsHours(FScale));
    }
    const TDateTime now = LocalDateTimeNow();
    // Forced, so that the first fill is requested whether or not the range counts as changed. If
    // filling is still off, FillWhenOn merely notes it for later.
    UpdateRange(true, now, now);

    FInplacedControl = AInplacedControl;
    if (AInplacedControl) {
        AInplacedControl->setParent(FTopPanel);
        AInplacedControl->show();
    }
    LayoutTopPanel();
    FRowSizeBar->raise();
    PlaceRowSizeBar();
    FMatrix->SetSelectionStyle(OrderSelectionStyle());

    if (!ACreateRowsCaption.isEmpty()) {
        FCreateRowsButton->setText(ACreateRowsCaption);
        FCreateRowsButton->adjustSize();
        FCreateRowsButton->move(leftWidth + 36, 68 + 24);
        FRowsTable = ARowsTable;
    }
}

// Makes room of 25 pixels for the filter at the bottom of the top panel, 52 becoming 77. The
// height grows with each call, so it is meant to be called once.
void TOrderMatrixSubForm::InitializeFilter(const TFastFiltersBarMaker &AMakeBar,
                                           std::function<void()> AOnFiltered)
{
    FTopPanel->setFixedHeight(FTopPanel->height() + 25);
    FFilter.reset(AMakeBar(FTopPanel));
    if (AOnFiltered)
        FFilter->OnFiltered = [AOnFiltered](TFastFiltersBar *) { AOnFiltered(); };
    LayoutTopPanel();
}

TDateMatrixScale TOrderMatrixSubForm::MaxScale() const
{
    return FAcceptHours ? dmsWideHourPerCol : dmsWideDayPerCol;
}

// The two zeros passed to UpdateRange keep the present centre and focus, so zooming stays at the
// same place. The controls are set under the lock, which ends before the range is changed.
void TOrderMatrixSubForm::SetScale(TDateMatrixScale AValue)
{
    AValue = std::clamp(AValue, dmsUltraThinDayPerCol, MaxScale());
    if (AValue == FScale)
        return;
    FScale = AValue;
    {
        TOmsfLock lock(FControlsLockCount);
        FScaleBar->setValue(int(FScale));
        FMonthList->setVisible(!DateMatrixScaleIsHours(FScale));
        FDatePicker->setVisible(DateMatrixScaleIsHours(FScale));
    }
    UpdateRange(false, 0, 0);
}

void TOrderMatrixSubForm::ScaleDown()
{
    if (FScale > dmsUltraThinDayPerCol)
        SetScale(TDateMatrixScale(FScale - 1));
}

void TOrderMatrixSubForm::ScaleUp()
{
    if (FScale < MaxScale())
        SetScale(TDateMatrixScale(FScale + 1));
}

// The time covered by one column, in days as TDateTime counts them: 1 for day columns, 1/24 for
// hour columns.
TDateTime TOrderMatrixSubForm::ScaleStep() const
{
    return TDateMatrix::CalcStepFromKind(
        DateMatrixScaleIsHours(FScale) ? skHourPerCol : skDayPerCol, 0);
}

void TOrderMatrixSubForm::ScrollToDateTime(TDateTime ACenterDateTime, TDateTime AFocusDateTime)
{
    UpdateRange(false, ACenterDateTime, AFocusDateTime);
}

// The single place where the date axis is set. Zero for centre or focus means to keep the present
// one. The order matters: both are read from the old axis first, then the axis is changed, the
// bars are filled, and the focus and centre are put back on the new axis. AForceFill asks for a
// full fill even when the axis stays the same.
void TOrderMatrixSubForm::UpdateRange(bool AForceFill, TDateTime ACenterDateTime,
                                      TDateTime AFocusDateTime)
{
    if (!FMatrix)
        return;
    // Makes UpdatingRange() true, so CheckRangeEnd ignores the scrolling that this method causes.
    TOmsfLock ranging(FUpdatingRange);
    const bool hours = DateMatrixScaleIsHours(FScale);
    const TDateMatrixStepKind kind = hours ? skHourPerCol : skDayPerCol;
    const TDateTime step = ScaleStep();
    const TDateMatrixScaleInfo &info = DateMatrixScaleInfo(FScale);

    TDateTime center = ACenterDateTime != 0 ? ACenterDateTime : FMatrix->CenterDateTime();
    if (center == 0)
        center = LocalDateTimeNow();
    TDateTime focus = AFocusDateTime;
    if (focus == 0 && FMatrix->FocusedCol() >= 0 && FMatrix->ColCount() > 0)
        focus = FMatrix->ColLeftDateTime(FMatrix->FocusedCol()) + FMatrix->Step() / 2;

    // A range of three displays (the whole screen, not the panel) around
    // the centre, widened to whole months or whole days.
    const QScreen *screen = this->screen();
    const int displayWidth = screen ? screen->geometry().width() : 1920;
    // With 1920 pixels and columns of 24 one display covers 80 columns: 80 days or 80 hours. The
    // range then reaches 120 days, or 120 hours, to either side of the centre before it is
    // widened.
    const TDateTime covered = std::max(displayWidth / info.ColWidth, 1) * step;
    TDateTime start = center - 1.5 * covered;
    TDateTime finish = center + 1.5 * covered;
    if (hours) {
        start = std::floor(start);
        finish = std::floor(finish) + 1;
    } else {
        start = OmsfMonthStart(start);
        // The finish is exclusive. For 16 May 2023 and 120 days to either side, 16 January to 13
        // September becomes 1 January to 1 October, 273 day columns.
        finish = IncMonths(OmsfMonthStart(finish), 1);
    }

    bool changed = false;
    // The bars are laid out on the new axis once, by the fill that follows.
    FMatrix->BeginLayersRemake();
    try {
        TOmsfLock lock(FControlsLockCount);
        changed = FMatrix->SetDateRange(kind, start);
        // Rounded, not cut: with hour steps the division can come out slightly below a whole
        // number, and a column would be lost.
        const int cols = int(std::lround((finish - start) / step));
        // The call stands before the || on purpose: written after it, a changed date range would
        // skip setting the columns.
        changed = FMatrix->SetTableRange(FMatrix->LeftFixedWidth(), FMatrix->TopFixedHeight(), cols,
                                         FMatrix->RowCount(), info.ColWidth,
                                         FMatrix->CellHeight()) ||
                  changed;
        FMatrix->SetDatePaintOptions(info.PaintOptions);
        TGridMatrixGridPaintOptions options = FMatrix->GridPaintOptions();
        // Half lines need both the user's setting and a scale wide enough to carry them.
        options.setFlag(gpoHalfLines, GlobalSettings().MiddleVertLines && info.MiddleLines);
        FMatrix->SetGridPaintOptions(options);
    } catch (...) {
        FMatrix->EndLayersRemake(false);
        throw;
    }
    const bool fill = changed || AForceFill;
    // Tells the matrix whether a fill really follows; with filling from the database off there is
    // none, even if the axis has changed.
    FMatrix->EndLayersRemake(fill && FMatrix->FillFromDataBase());
    // A moved range first tries the partial FillRange. If that declines, or the fill is forced,
    // FillWhenOn fills everything or notes the fill as skipped.
    if (fill && (AForceFill || !FMatrix->FillRange()))
        FMatrix->FillWhenOn();
    if (focus != 0)
        FMatrix->SetFocusedCol(FMatrix->PosToCol(FMatrix->DateTimeToPos(focus, false), false));
    FMatrix->SetCenterDateTime(center);
    UpdateMarker();
    FollowCenter();
}

// Marks the current hour on hour scales and today on day scales, as a period from its start to the
// next one's.
void TOrderMatrixSubForm::UpdateMarker()
{
    if (!FMatrix)
        return;
    const TDateTime now = LocalDateTimeNow();
    if (DateMatrixScaleIsHours(FScale)) {
        // The small addition, under 4 microseconds, guards against rounding: 14:00 may come out as
        // 13.9999999 hours and would mark the hour before.
        const TDateTime hour = std::floor(now * 24 + 1e-9) / 24;
        FMatrix->SetMarker({hour, hour + 1.0 / 24});
    } else {
        const TDateTime today = DateOf(now);
        FMatrix->SetMarker({today, today + 1});
    }
}

// Takes over the selection style and, through UpdateRange, the middle lines. Centre and focus
// stay, and the bars are refilled only if the axis changes.
void TOrderMatrixSubForm::SettingsChange()
{
    if (!FMatrix)
        return;
    FMatrix->SetSelectionStyle(OrderSelectionStyle());
    UpdateRange(false, 0, 0);
}

// On day scales the marker does not depend on the minute, so TodayChange looks after it there.
void TOrderMatrixSubForm::MinutesChange()
{
    if (DateMatrixScaleIsHours(FScale))
        UpdateMarker();
}

void TOrderMatrixSubForm::TodayChange()
{
    if (!DateMatrixScaleIsHours(FScale))
        UpdateMarker();
}

// Lists the months from the period's start to one year past its finish: March to May 2024 gives
// March 2024 to May 2025, 15 items. The year is written out only where it is not the current one.
// As clearing loses the selection, FollowCenter picks the month again.
void TOrderMatrixSubForm::FillMonths(const TDateTimePeriod &APeriod)
{
    TOmsfLock lock(FControlsLockCount);
    const QDate from = QDateFromDate(APeriod.Start);
    const QDate to = QDateFromDate(APeriod.Finish);
    const int thisYear = QDateFromDate(LocalDateToday()).year();
    FMonthList->clear();
    int year = from.year(), month = from.month();
    const int lastYear = to.year() + 1, lastMonth = to.month();
    while (year < lastYear || (year == lastYear && month <= lastMonth)) {
        QString text = QLatin1Char(' ') + LongMonthNames().value(month - 1);
        if (year != thisYear)
            text += QStringLiteral("  ") + QString::number(year);
        FMonthList->addItem(text, year * 65536 + month);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    FollowCenter();
}

// Shows the matrix's centre in the month list and the date picker. Both are set whichever is
// visible, so a change of scale finds the other one up to date. A month outside the list gives
// index -1, and the list shows no choice.
void TOrderMatrixSubForm::FollowCenter()
{
    if (!FMatrix)
        return;
    const TDateTime center = FMatrix->CenterDateTime();
    if (center == 0)
        return;
    TOmsfLock lock(FControlsLockCount);
    const int index = FMonthList->findData(OmsfYearMonth(center));
    if (index != FMonthList->currentIndex())
        FMonthList->setCurrentIndex(index);
    const QDate date = QDateFromDate(center);
    if (FDatePicker->date() != date)
        FDatePicker->setDate(date);
}

// Centres on the 16th, about the middle of the month, and focuses the 1st. Numbers that hold no
// valid month, such as the 0 of an item without data, are ignored.
void TOrderMatrixSubForm::ShowMonth(int AYearMonth)
{
    const int year = AYearMonth / 65536, month = AYearMonth % 65536;
    if (year <= 0 || month < 1 || month > 12)
        return;
    ScrollToDateTime(EncodeDate(year, month, 16), EncodeDate(year, month, 1));
}

// Noon in the centre puts the whole day around the middle of the screen; the focus goes to its
// first hour.
void TOrderMatrixSubForm::ShowDay(TDateTime ADate)
{
    const TDateTime day = DateOf(ADate);
    ScrollToDateTime(day + 0.5, day);
}

void TOrderMatrixSubForm::GoEarlier()
{
    if (!FMatrix)
        return;
    const TDateTime center = FMatrix->CenterDateTime();
    if (DateMatrixScaleIsHours(FScale)) {
        ShowDay(DateOf(center) - 1);
        return;
    }
    // Goes to the month's first day before stepping, so the day number cannot matter: from 31
    // March the step leads to 1 February, and ShowMonth centres on 16 February.
    ShowMonth(OmsfYearMonth(IncMonths(OmsfMonthStart(center), -1)));
}

// The counterpart of GoEarlier: a day forward on hour scales, otherwise a month, with December
// leading to January of the next year.
void TOrderMatrixSubForm::GoLater()
{
    if (!FMatrix)
        return;
    const TDateTime center = FMatrix->CenterDateTime();
    if (DateMatrixScaleIsHours(FScale)) {
        ShowDay(DateOf(center) + 1);
        return;
    }
    ShowMonth(OmsfYearMonth(IncMonths(OmsfMonthStart(center), 1)));
}

void TOrderMatrixSubForm::GoNow()
{
    const TDateTime now = LocalDateTimeNow();
    ScrollToDateTime(now, now);
}

// Without a section name or a settings file the value is simply not remembered.
void TOrderMatrixSubForm::WriteAccountInteger(const QString &AKey, int AValue)
{
    if (FIniFileSection.isEmpty())
        return;
    if (TIniFile *ini = OrderMatrixAccountIniFile())
        ini->WriteInteger(FIniFileSection, AKey, AValue);
}

// The font follows the height, and the matrix is then filled anew through FillWhenOn. The buttons
// and FitRowHeight pass 8 to 50, the same limits Initialize applies when it reads "RowSize" back.
void TOrderMatrixSubForm::ApplyRowHeight(int AValue, bool AWrite)
{
    if (!FMatrix)
        return;
    QFont font = FMatrix->PanelControl()->font();
    font.setPointSize(OrderMatrixFontSizeForRowHeight(AValue));
    FMatrix->PanelControl()->setFont(font);
    FMatrix->SetCellHeight(AValue);
    FMatrix->FillWhenOn();
    if (AWrite)
        WriteAccountInteger(QStringLiteral("RowSize"), AValue);
}

void TOrderMatrixSubForm::SetRowHeight(int AValue)
{
    ApplyRowHeight(AValue, true);
}

// Computes the height once and stores it as a plain number: later changes in the number of rows or
// the panel's size do not adjust it.
void TOrderMatrixSubForm::FitRowHeight()
{
    if (!FMatrix)
        return;
    SetRowHeight(OrderMatrixFitRowHeight(FMatrix->ScreenHeight(), FMatrix->RowCount()));
}

// Moves what stands beside the left columns' edge and stores the new width, which Initialize reads
// at the next start.
void TOrderMatrixSubForm::LeftFixedResized()
{
    PlaceRowSizeBar();
    if (FMatrix && !FCreateRowsButton->text().isEmpty())
        FCreateRowsButton->move(FMatrix->LeftFixedWidth() + 36, FMatrix->TopFixedHeight() + 24);
    if (FMatrix)
        WriteAccountInteger(QStringLiteral("LeftFixedWidth"), FMatrix->LeftFixedWidth());
}

// Puts the buttons below the left columns, as high as a horizontal scroll bar. They share the
// width but take at most 25 pixels each: a left width of 130 gives 131 / 5 = 26, cut to 25, and
// one of 100 gives 20. The bar is raised because it lies over the matrix in the same parent.
void TOrderMatrixSubForm::PlaceRowSizeBar()
{
    if (!FMatrix)
        return;
    const QList<QToolButton *> buttons = FRowSizeBar->findChildren<QToolButton *>();
    const int left = FMatrix->LeftFixedWidth();
    const int count = std::max(int(buttons.size()), 1);
    const int width = std::min((left + 1) / count, 25);
    const int height = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setGeometry(i * width, 0, width, height);
    FRowSizeBar->setGeometry(1, FMatrixPanel->height() - height - 1, left, height);
    FRowSizeBar->raise();
}

// Shows the link only if Initialize gave it a caption and the rows' table can be opened. It has to
// be raised above the matrix it lies on.
void TOrderMatrixSubForm::SetCreateRowsVisible(bool AValue)
{
    const bool show =
        AValue && !FCreateRowsButton->text().isEmpty() && OrderMatrixCanShowTable(FRowsTable);
    FCreateRowsButton->setVisible(show);
    if (show)
        FCreateRowsButton->raise();
}

// Places the controls from right to left: scale, the section's own control, and the navigation in
// the room that remains. There is no Qt layout inside this panel, so this must run again whenever
// its width or contents change.
void TOrderMatrixSubForm::LayoutTopPanel()
{
    const int width = FTopPanel->width();
    FScalePanel->move(width - FScalePanel->width(), 0);
    int right = FScalePanel->x();
    const int listWidth = 160;
    const int navWidth = FEarlierBar->width() + FLaterBar->width();
    // The arrows with the month list between them, 8 pixels apart.
    const int navigation = navWidth + 8 + listWidth + 8;
    if (FInplacedControl) {
        // The section's own controls give way to the period navigation, down
        // to their least width.
        FInplacedControl->adjustSize();
        int placed = FInplacedControl->width();
        // With the scale at x = 750 and a control 500 wide, 242 pixels would remain for a
        // navigation of 341. The control is cut to 750 - 8 - 341 = 401, its left edge comes to
        // 349, and the room below is exactly 341.
        if (right - 8 - placed < navigation)
            placed = std::max(right - 8 - navigation, FInplacedControl->minimumSizeHint().width());
        FInplacedControl->setGeometry(right - placed, FScaleDownButton->y(), placed,
                                      FInplacedControl->height());
        right = FInplacedControl->x();
    }
    const int room = right - 8;
    const int listHeight = FMonthList->sizeHint().height();
    if (room >= navigation) {
        FEarlierBar->show();
        FLaterBar->show();
        const int group = FEarlierBar->width() + 8 + listWidth + 8 + FLaterBar->width();
        const int left = std::max((room - group) / 2, 0);
        FEarlierBar->move(left, 3);
        const int listTop = 3 + (FEarlierBar->height() - listHeight) / 2;
        FMonthList->setGeometry(left + FEarlierBar->width() + 8, listTop, listWidth, listHeight);
        // Month list and date picker share one place, as the scale makes just one of them visible
        // at a time.
        FDatePicker->setGeometry(FMonthList->geometry());
        FLaterBar->move(FMonthList->x() + listWidth + 8, 3);
    } else {
        // Too narrow for everything: the arrows go, together with the button for the current time
        // that sits in FLaterBar, and the list takes the remaining room, at least 40 pixels.
        FEarlierBar->hide();
        FLaterBar->hide();
        FMonthList->setGeometry(0, 3 + (46 - listHeight) / 2, std::max(room, 40), listHeight);
        FDatePicker->setGeometry(FMonthList->geometry());
    }
    // Comes last, since the filter hangs from the panel's bottom edge and its buttons are arranged
    // anew for the changed width.
    if (FFilter) {
        FFilter->SetBottom(FTopPanel->height() - 2);
        FFilter->RefreshButtons();
    }
}

// Both groups are placed by hand, so nothing else would move them when the panel changes its size.
void TOrderMatrixSubForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    LayoutTopPanel();
    PlaceRowSizeBar();
}

void TOrderMatrixSubForm::changeEvent(QEvent *AEvent)
{
    QWidget::changeEvent(AEvent);
    if (AEvent->type() == QEvent::StyleChange || AEvent->type() == QEvent::PaletteChange)
        UpdateNavigationImages();
}

// Answers a table's change notice by posting a refill to the page instead of filling within the
// notice. Notices of other kinds, and changes that touch neither the number of records nor their
// data, are dropped. Rows and bars are posted under separate keys, so that a request for one is
// not mistaken for the other.
void PostMatrixPageRefill(QObject *APage, TItfObject *ASender, NativeInt ANotify,
                          NativeInt AParam1, TTlmTable *ARowsTable, const QString &AKey,
                          std::function<TFormOrderMatrix *()> AShownMatrix,
                          std::function<void()> AAfter)
{
    if (ANotify != TlmTableNotifyChanges)
        return;
    const TTlmTableChanges changes = TTlmTableChanges::fromInt(quint32(AParam1));
    if (!(changes & (TTlmTableChanges(etcRecordCount) | etcCurrentRecordData | etcData)))
        return;
    const bool rows = static_cast<TTlmTable *>(ASender) == ARowsTable;
    PostProc(APage, 55, (AKey + (rows ? QStringLiteral(".Rows") : QStringLiteral(".Bars"))).toUtf8(),
             [rows, shown = std::move(AShownMatrix), after = std::move(AAfter)](QObject *) {
                 // The matrix is asked for when the posted call runs, since the page may show
                 // another one, or none, by then. Neither FillMatrix nor FillLayers looks at
                 // whether filling is on, so AShownMatrix decides; on null AAfter is not called
                 // either.
                 TFormOrderMatrix *matrix = shown();
                 if (!matrix)
                     return;
                 // Changed rows need the full fill, which makes the bars anew as well; for changed
                 // orders the bars alone are enough.
                 if (rows)
                     matrix->FillMatrix();
                 else
                     matrix->FillLayers();
                 if (after)
                     after();
             });
}
