/*
 * Shows the search page: a text field, a row of large table buttons and a list of found sections
 * and records. Typing or SearchFor leads to Search, which keeps the merged hits in FResult;
 * BuildList turns them into FRows and one list button per row, and Layout then places the parts. A
 * button's tag is its index in FRows, and a section or record row holds an index into FResult, so
 * the three have to be renewed together. Narrowing to a table or expanding it rebuilds the rows
 * from the stored hits without searching again.
 */
#include "forms/sheets/unSearchResultSheetSubForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/process/cuUpdateScope.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapper.h"
#include "controls/paint/baCanvas.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/paint/baStylers.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmField.h"
#include "engine/services/unGridFilters.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTable.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "shell/main/unMainForm.h"
#include "shell/unGlobal.h"
#include "shell/unPostProc.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace
{

constexpr TLocalizedString sSearchSheetSearchHint{u"Enter text to search.",
                                                  u"Введите текст для поиска."};
constexpr TLocalizedString sSearchSheetSearch{u"Search", u"Поиск"};
constexpr TLocalizedString sSearchSheetMore{u"More...", u"Еще..."};
constexpr TLocalizedString sSearchSheetOnlyTable{u"Show results only from the table ",
                                                 u"Показать результаты только из таблицы "};
constexpr int kSearchSheetLeft = 87;
constexpr int kSearchSheetTop = 40;
constexpr int kSearchSheetLargeHeight = 73;
constexpr int kSearchSheetLargeSpacing = 8;
constexpr int kSearchSheetFieldGap = 20;

// Null when there is no active database or it is of another class; Search then goes on with an
// empty list of modules.
TTlmDataBase *SearchSheetDataBase()
{
    return dynamic_cast<TTlmDataBase *>(ActiveDataBase());
}

} // namespace

TSearchResultSheetSubForm::TSearchResultSheetSubForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("SearchResultSheetSubForm"));
    FScroll = new QScrollArea(this);
    FScroll->setObjectName(QStringLiteral("sbx1"));
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Layout sizes the content itself, so the scroll area must not stretch it.
    FScroll->setWidgetResizable(false);
    FContent = new QWidget();
    FScroll->setWidget(FContent);
    InstallWheelLineScroll(FScroll, this);

    TGlobal *global = Global();
    FSearch = new TComEdit(FContent);
    FSearch->setObjectName(QStringLiteral("ceSearch"));
    FSearch->setPlaceholderText(LoadLocalizedString(sSearchSheetSearch));
    FSearch->setToolTip(LoadLocalizedString(sSearchSheetSearchHint));
    FSearch->SetOptions(TComEditOptions(eoImageRight) | eoSelectItemCallDelayedTyping);
    if (global)
        FSearch->SetImages(global->iml16());
    FSearch->SetImageIndex(SearchBoxImage);
    FSearch->OnDelayedTyping = [this](TCustomComEdit *) { SearchTyped(); };
    FSearch->OnImageClick = [this](TCustomComEdit *) {
        if (OnBack)
            RunHandlingExceptions([&] { OnBack(this); });
    };
    connect(FSearch, &QLineEdit::textChanged, this, [this](const QString &AText) {
        FSearch->SetImageIndex(AText.isEmpty() ? SearchBoxImage : SearchBoxClearImage);
    });
    // The field keeps the keyboard focus while the arrows and Enter work on the list, so the keys
    // are caught here.
    FSearch->installEventFilter(this);

    FLargeButtonsPanel = new QWidget(FContent);
    FLargeButtonsPanel->setObjectName(QStringLiteral("pnLargeButtons"));
    FLargeButtonsPanel->resize(0, kSearchSheetLargeHeight);
    FNotFound = new QLabel(FContent);
    FNotFound->setObjectName(QStringLiteral("lbNotFound"));
    FNotFound->setWordWrap(true);
    FNotFound->hide();

    // The painters are children of the sheet and shared by the buttons; BuildList picks between
    // the group and the item painter for each row.
    auto painter = [this](TImageList *AImages, TStyler *AStyler, QMargins APadding) {
        auto *p = new TStyledPainter(this);
        if (AImages) {
            p->SetImages(AImages);
            p->SetImagesWidth(AImages->Width());
            p->SetImagesHeight(AImages->Height());
        }
        p->SetStyler(AStyler);
        p->SetPadding(APadding);
        p->SetAlignKind(akBegin);
        return p;
    };
    FGroupPainter = painter(global ? global->iml16() : nullptr,
                            global ? global->LargeLinkStyler : nullptr, {0, 8, 8, 8});
    FItemPainter = painter(global ? global->iml16() : nullptr,
                           global ? global->LinkStyler : nullptr, {0, 6, 16, 6});
    FLargeButtonPainter = painter(global ? global->iml40() : nullptr,
                                  global ? global->ButtonStyler : nullptr, {40, 4, 40, 4});
    FLargeButtonPainter->SetLayout(ilTop);
    FLargeButtonPainter->SetAlignKind(akCenter);
    FLargeButtonPainter->SetOptions(poWordWrap);

    FList = new TButtonsControl(FContent);
    FList->setObjectName(QStringLiteral("bcList"));
    FList->SetDirection(bdVert);
    FList->SetOptions(TButtonsControlOptions(bcoAutoHeight) | bcoButtonsStretched);
    FList->SetPainter(FItemPainter);
    FList->SetTabStop(true);
    FList->OnCustomDrawCaption = [this](QObject *, TDifButton *AButton, TCanvas &ACanvas,
                                        QRect &ARect, QString &, bool &AHandled) {
        DrawRecordCaption(AButton, ACanvas, ARect, AHandled);
    };
    FList->installEventFilter(this);
    FList->hide();
}

TSearchResultSheetSubForm::~TSearchResultSheetSubForm() = default;

// Has to run before a search: without a container SearchResultSections gives no sections and
// nothing is found.
void TSearchResultSheetSubForm::Initialize(TViewsContainer *AContainer)
{
    FContainer = AContainer;
    QFont font = FSearch->font();
    font.setPointSize(14);
    FSearch->setFont(font);
    FNotFound->setFont(font);
}

// Searches at once instead of waiting for the typing delay, and leaves the text selected so that
// the next key typed replaces it.
void TSearchResultSheetSubForm::SearchFor(const QString &AText)
{
    FSearch->setText(AText);
    FSearch->selectAll();
    Search();
}

// ---------------------------------------------------------------- search

void TSearchResultSheetSubForm::Search()
{
    TWaitCursor wait;
    const QString text = FSearch->text();
    LogInfo(QStringLiteral("SearchResultSheetSubForm.Search"));
    FTableOnly = nullptr;
    FExpandedTables.clear();
    TTlmDataBase *db = SearchSheetDataBase();
    const QList<TViewItem *> sections =
        SearchResultSections(FContainer, db ? db->EnabledModules() : TIntegerDynArray(),
                             ApplicationSession()->LowLevelMode());
    // The buttons are made at the first search that yields one and then kept; later searches just
    // switch them on and off.
    if (FLargeButtons.isEmpty())
        CreateLargeButtons(sections);
    for (TUserButton *button : std::as_const(FLargeButtons))
        button->setEnabled(false);
    // FRows indexes FResult, so both are emptied before the new search. If that throws, the old
    // list buttons still exist, but their tags fall outside the empty FRows, and OpenRow and
    // DrawRecordCaption ignore them.
    FResult = TSearchResult();
    FRows.clear();
    FResult = RunSearchResult(sections, text);
    for (TUserButton *button : std::as_const(FLargeButtons))
        button->setEnabled(FResult.TablesWithHits.contains(
            reinterpret_cast<TTlmTable *>(button->property("Table").value<quintptr>())));
    BuildList();
    FNotFound->setText(SearchResultNotFoundText(text));
    FNotFound->setVisible(FRows.isEmpty());
    FList->setVisible(!FRows.isEmpty());
    // Comes last, since the label's height depends on its text and the content's height on which
    // of label and list is visible.
    Layout();
}

void TSearchResultSheetSubForm::CreateLargeButtons(const QList<TViewItem *> &ASections)
{
    int x = 0;
    for (TViewItem *section : ASections) {
        TTlmTable *table = section->Table();
        if (!table || !table->HasOption(etoShowFacadeSearchFilterButton))
            continue;
        // Several sections can share a table, which gets one button.
        bool listed = false;
        for (TUserButton *button : std::as_const(FLargeButtons))
            listed |= button->property("Table").value<quintptr>() == quintptr(table);
        if (listed)
            continue;
        auto *button = new TUserButton(FLargeButtonsPanel);
        button->SetPainter(FLargeButtonPainter);
        button->SetOptions(boAutoWidth);
        button->SetCaption(table->TableCaption());
        button->SetImageIndex(table->ImageIndex40());
        button->resize(button->width(), kSearchSheetLargeHeight);
        button->AdjustButtonSize();
        button->resize(button->width(), kSearchSheetLargeHeight);
        button->setToolTip(LoadLocalizedString(sSearchSheetOnlyTable) + table->TableCaption());
        button->setProperty("Table", QVariant::fromValue(quintptr(table)));
        button->OnClick = [this, table](QObject *) { ShowOnlyTable(table); };
        button->move(x, 0);
        button->show();
        // right() is the last pixel inside the button: one at 0 with width 100 ends at 99, and the
        // next starts at 99 + 1 + 8 = 108.
        x = button->geometry().right() + 1 + kSearchSheetLargeSpacing;
        FLargeButtons << button;
    }
    FLargeButtonsPanel->setVisible(!FLargeButtons.isEmpty());
}

// The table counts as expanded too, so its hits appear without the "Еще..." row. The filter stays
// until the next search.
void TSearchResultSheetSubForm::ShowOnlyTable(TTlmTable *ATable)
{
    FTableOnly = ATable;
    FExpandedTables = {ATable};
    BuildList();
    Layout();
}

// Called from the click of the "Еще..." button. BuildList clears the list's buttons, the clicked
// one among them, so the rebuilding is handed to PostProc instead of running inside that button's
// handler.
void TSearchResultSheetSubForm::ExpandTable(TTlmTable *ATable)
{
    if (!FExpandedTables.contains(ATable))
        FExpandedTables << ATable;
    // BuildList scrolls to the top. The position is put back after Layout, because the scroll
    // range depends on the content height set there.
    FSavedScrollPos = FScroll->verticalScrollBar()->value();
    PostProc(this, 55, QByteArrayLiteral("TSearchResultSheetSubForm.Expand"), [this](QObject *) {
        BuildList();
        Layout();
        FScroll->verticalScrollBar()->setValue(FSavedScrollPos);
    });
}

// Makes one button per row of FRows. Layout is left to the caller and must follow, since the
// list's height changes with its rows.
void TSearchResultSheetSubForm::BuildList()
{
    TWaitCursor wait;
    // Layout returns at once while this count is above zero, so a resize during the filling
    // doesn't measure a half-built list.
    ++FResizeLockCount;
    FScroll->verticalScrollBar()->setValue(0);
    FRows = SearchResultRows(FResult, FTableOnly, FExpandedTables);
    TDifButtons &buttons = FList->Buttons();
    {
        const TUpdateScope update(buttons);
        buttons.Clear();
        for (int i = 0; i < FRows.size(); ++i) {
            const TSearchResultRow &row = FRows[i];
            TDifButton *button = buttons.Add();
            button->SetTag(i);
            button->OnClick = [this](TDifButton *AButton) {
                // The click event carries no keys; eventFilter has stored those held at the click
                // or key press.
                const bool ctrl = FClickModifiers.testFlag(Qt::ControlModifier);
                const int row = int(AButton->Tag());
                RunHandlingExceptions([&] { OpenRow(row, ctrl); });
            };
            switch (row.Kind) {
            case srrSection: {
                TViewItem *section = FResult.Entries[size_t(row.Entry)].Section;
                button->SetPainter(FGroupPainter);
                button->SetCaption(section->FullCaption());
                // Sections without read access stay listed as disabled buttons, which Enter does
                // not open.
                button->SetEnabled(section->HasReadAccess());
                break;
            }
            case srrRecord: {
                const TFacadeSearchResultItem &record = *FResult.Entries[size_t(row.Entry)].Record;
                button->SetPainter(FItemPainter);
                button->SetImageIndex(record.ImageIndex);
                // DrawRecordCaption paints the text in parts; this plain caption is what the
                // rectangle is measured from.
                button->SetCaption(SearchResultRecordCaption(record));
                break;
            }
            case srrMore:
                button->SetPainter(FItemPainter);
                button->SetCaption(LoadLocalizedString(sSearchSheetMore));
                break;
            }
        }
    }
    --FResizeLockCount;
    FNotFound->setVisible(FRows.isEmpty() && !FSearch->text().isEmpty());
    FList->setVisible(!FRows.isEmpty());
}

void TSearchResultSheetSubForm::OpenRow(int ARow, bool ACtrlHeld)
{
    if (ARow < 0 || ARow >= FRows.size())
        return;
    // A copy, since the navigation may replace the sheet and FRows with it.
    const TSearchResultRow row = FRows[ARow];
    if (row.Kind == srrMore) {
        ExpandTable(row.Table);
        return;
    }
    if (!OnNavigate)
        return;
    const TSearchResultEntry &entry = FResult.Entries[size_t(row.Entry)];
    TViewItem *section = entry.Section;
    if (row.Kind == srrRecord) {
        const TID record = entry.Record->ID();
        OnNavigate(this, ACtrlHeld, ACtrlHeld, section, {}, record, true);
        return;
    }
    // Includes the hits held back behind "Еще...", so the filter can cover more than the rows on
    // screen.
    const TIDs records = SearchResultSectionRecords(FResult, row.Entry);
    // The navigation may replace this sheet: what it needs is taken first.
    const TSheetSubFormNavigateEvent navigate = OnNavigate;
    navigate(this, ACtrlHeld, ACtrlHeld, section, {}, {}, true);
    // The filter goes to the page that is active after the navigation, if it holds a grid. A
    // section found by its caption alone has no records and gets no filter here.
    TMainForm *main = MainForm();
    TFacadeForm *page = main ? main->ActiveTabForm() : nullptr;
    if (auto *grid = page ? dynamic_cast<TGridSubForm *>(page->Form()) : nullptr;
        grid && !records.isEmpty())
        grid->Core().GridFilters().AddIDs(records, gfkUser, agfmInclude, false);
}

// ---------------------------------------------------------------- drawing

void TSearchResultSheetSubForm::DrawRecordCaption(TDifButton *AButton, TCanvas &ACanvas,
                                                  QRect &ARect, bool &AHandled)
{
    // Section and "Еще..." rows leave AHandled as it is, and the control draws them itself.
    const int index = int(AButton->Tag());
    if (index < 0 || index >= FRows.size() || FRows[index].Kind != srrRecord)
        return;
    const TFacadeSearchResultItem &record = *FResult.Entries[size_t(FRows[index].Entry)].Record;
    AHandled = true;
    const TTextFlags flags = TTextFlags(tfNoPrefix);
    // The bold part makes the text wider than the rectangle measured for it:
    // it may take the rest of the row.
    QRect rect = ARect;
    rect.setRight(qMax(rect.right(), AButton->BoundsRect().right()));
    // Draws one part and moves the left edge of rect past it, so the calls below line up: from
    // 100, parts 30 and 20 wide start at 100 and 130. The canvas font is put back after each part.
    auto draw = [&](const QString &AText, bool ABold, TColor AColor) {
        if (AText.isEmpty())
            return;
        TFont font = ACanvas.Font;
        TFont drawn = font;
        if (ABold)
            drawn.SetStyle(drawn.Style() | fsBold);
        if (AColor != clNone)
            drawn.SetColor(AColor);
        ACanvas.Font = drawn;
        const QRect needed = ACanvas.TextRect(rect, AText, flags);
        ACanvas.DrawText(rect, AText, flags);
        rect.setLeft(rect.left() + needed.width());
        ACanvas.Font = font;
    };
    // The same test as in SearchResultRecordCaption, which gives the measured text; the two have
    // to be changed together.
    const QString found = record.Prefix + record.Found + record.Suffix;
    if (record.DisplayName != found) {
        draw(record.DisplayName, false, clNone);
        rect.setLeft(rect.left() + kSearchSheetFieldGap);
        // A disabled button keeps the colour of its font instead of the grey.
        const TColor grey = AButton->PainterClient()->Enabled() ? clGrayText : clNone;
        draw((record.Field ? record.Field->Caption() : QString()) +
                 (found.isEmpty() ? QString() : QStringLiteral(": ")),
             false, grey);
        draw(record.Prefix, false, grey);
        draw(record.Found, true, grey);
        draw(record.Suffix, false, grey);
    } else {
        draw(record.Prefix, false, clNone);
        draw(record.Found, true, clNone);
        draw(record.Suffix, false, clNone);
    }
}

// ---------------------------------------------------------------- layout

void TSearchResultSheetSubForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The scroll area gets its new size first, because Layout reads the width of its viewport.
    FScroll->setGeometry(rect());
    Layout();
}

// Stacks the parts from top to bottom. At a viewport width of 800 the search field is 800 - 2 * 87
// = 626 wide and the list, which keeps the left margin alone, 800 - 87 = 713.
void TSearchResultSheetSubForm::Layout()
{
    if (FResizeLockCount > 0)
        return;
    const int clientWidth = FScroll->viewport()->width();
    FSearch->setGeometry(kSearchSheetLeft, kSearchSheetTop,
                         qMax(100, clientWidth - 2 * kSearchSheetLeft),
                         FSearch->sizeHint().height());
    int y = FSearch->geometry().bottom() + 1;
    const int restWidth = qMax(0, clientWidth - kSearchSheetLeft);
    // isVisibleTo tells whether the panel would show with the sheet, so the layout also works
    // before the sheet itself is visible. A hidden panel takes no height.
    if (FLargeButtonsPanel->isVisibleTo(this)) {
        FLargeButtonsPanel->setGeometry(kSearchSheetLeft, y + 16, restWidth,
                                        kSearchSheetLargeHeight);
        y = FLargeButtonsPanel->geometry().bottom() + 1;
    }
    // The label and the list share one place; Search and BuildList show at most one of them.
    FNotFound->setGeometry(kSearchSheetLeft, y + 8, restWidth,
                           FNotFound->heightForWidth(restWidth));
    FList->setGeometry(kSearchSheetLeft, y + 8, restWidth, FList->height());
    FList->AdjustBarSize();
    int bottom = y + 8;
    if (FList->isVisibleTo(this))
        bottom = FList->geometry().bottom() + 1;
    else if (FNotFound->isVisibleTo(this))
        bottom = FNotFound->geometry().bottom() + 1;
    FContent->resize(clientWidth, bottom + 16);
}

// ---------------------------------------------------------------- keys

void TSearchResultSheetSubForm::SearchTyped()
{
    if (FSearch->text().isEmpty()) {
        if (OnBack)
            RunHandlingExceptions([&] { OnBack(this); });
        return;
    }
    RunHandlingExceptions([&] { Search(); });
}

// Moves the highlight while the focus stays in the search field. When no button follows the hot
// one, the search for the next starts over without it, which wraps round to the other end.
void TSearchResultSheetSubForm::MoveHot(bool AForward)
{
    TDifButtons &buttons = FList->Buttons();
    if (buttons.Count() == 0)
        return;
    TDifButton *hot = FList->HotButton();
    TDifButton *next = buttons.GetNext(TDifButtonStyles(bsButton), true, hot, AForward);
    if (!next)
        next = buttons.GetNext(TDifButtonStyles(bsButton), true, nullptr, AForward);
    FList->SetHotButton(next);
    // Button bounds are relative to the list, so its position is added. The margin is the button's
    // height around its centre: at centre 200 and height 30 the range 170 to 230 is brought into
    // view, which holds the button's 185 to 215.
    if (next)
        FScroll->ensureVisible(FList->x() + next->BoundsRect().left(),
                               FList->y() + next->BoundsRect().center().y(), 0,
                               next->BoundsRect().height());
}

bool TSearchResultSheetSubForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // A click opens by the keys held at its mouse release.
    if (AWatched == FList && (AEvent->type() == QEvent::MouseButtonRelease ||
                              AEvent->type() == QEvent::MouseButtonPress))
        FClickModifiers = static_cast<QMouseEvent *>(AEvent)->modifiers();
    // Stored before the switch below, because Enter calls Click() and its handler reads these:
    // Ctrl+Enter opens a row as Ctrl+click does.
    if (AWatched == FSearch && AEvent->type() == QEvent::KeyPress)
        FClickModifiers = static_cast<QKeyEvent *>(AEvent)->modifiers();
    if (AWatched == FSearch && AEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (TDifButton *hot = FList->HotButton(); hot && hot->PainterClient()->Enabled())
                hot->Click();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            MoveHot(key->key() == Qt::Key_Down);
            return true;
        case Qt::Key_Escape:
            if (OnBack)
                RunHandlingExceptions([&] { OnBack(this); });
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}
