/*
 * Builds the window in which the user sets one filter, opened from the fast filter bar or from a
 * grid column. An InitializeAs method comes first: it sets up FModel, stacks the controls that
 * kind of value needs, and copies the model into them. From then on a user's action changes
 * FModel, the controls are refreshed from it, and OnFilterChange lets the opener apply
 * ApplyFilterValues. FLockCount is shared by these paths: while it is above 0, control changes are
 * taken as the program's own and are not treated as user actions. The functions at the end open
 * the window and tie it to a bar item or a column.
 */
#include "forms/pickers/unFilterPopupForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/values/cuLocalization.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/paint/baCanvas.h"
#include "controls/paint/baColors.h"
#include "controls/widgets/baComEdit.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baStyledPainter.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unFastFiltersBar.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/pickers/unFilterPopupTables.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr TLocalizedString sFltFormMin{u"Minimum value", u"Минимальное значение"};
constexpr TLocalizedString sFltFormMax{u"Maximum value", u"Максимальное значение"};
constexpr TLocalizedString sFltFormArrayHint{u"Values compare mode", u"Режим сравнения значений"};
constexpr TLocalizedString sFltFormInclude{u"Include", u"Содержит"};
constexpr TLocalizedString sFltFormIncludeAll{u"Include all", u"Содержит все"};
constexpr TLocalizedString sFltFormEqual{u"Equal", u"Равно"};
constexpr TLocalizedString sFltFormExclude{u"Exclude", u"Не содержит"};
constexpr TLocalizedString sFltFormExcludeAll{u"Exclude all", u"Не содержит все"};
constexpr TLocalizedString sFltFormEmpty{u"Empty", u"Пусто"};
constexpr TLocalizedString sFltFormNotEmpty{u"Not empty", u"Задано"};

// The default width leaves room for the two interval edits: the second one starts at 140 and is
// 110 wide, so it ends at 250, 15 short of the edge.
constexpr int FltFormWidth = 265;
// The least width of the layouts that show a list of records, and the fixed height of that list.
constexpr int FltFormRefWidth = 440;
constexpr int FltFormRefHeight = 240;

// Maps a button's position in FArrayMode to its compare mode. The order has to match the captions
// added in the constructor, and AIndex must be 0 to 4, as it is not checked here.
TArrayGridFilterMode FltFormArrayModeOf(int AIndex)
{
    static const TArrayGridFilterMode modes[] = {agfmInclude, agfmIncludeAll, agfmEqual,
                                                 agfmExclude, agfmExcludeAll};
    return modes[AIndex];
}

// Takes 15 off each colour channel, stopping at 0, and packs the result with red in the lowest
// byte, then green, then blue. Channels of 240, 128 and 10 become 225, 113 and 0; without the stop
// a negative channel would spoil the bits of the others.
TColor FltFormDarker(TColor AColor)
{
    const QColor c = ToQColor(AColor);
    return TColor(qMax(c.red() - 15, 0) | qMax(c.green() - 15, 0) << 8 |
                  qMax(c.blue() - 15, 0) << 16);
}

// The bar starts hidden, because a layout shows just the controls it places. The painter is shared
// by the bars of the form, so a change to its padding or images shows in all of them.
TButtonsControl *FltFormButtons(QWidget *AParent, TStyledPainter *APainter,
                                const QString &AHint = {})
{
    auto *bc = new TButtonsControl(AParent);
    bc->SetDirection(bdVert);
    bc->SetOptions(bcoAutoHeight | bcoButtonsStretched);
    bc->SetPainter(APainter);
    bc->setToolTip(AHint);
    bc->hide();
    return bc;
}

// Every button a group of its own that may be up, so that the pop-up's
// model alone decides which are down.
void FltFormOwnGroups(TButtonsControl *ABar)
{
    for (int i = 0; i < ABar->Buttons().Count(); ++i) {
        ABar->Buttons().Items(i)->SetGroupIndex(i + 1);
        ABar->Buttons().Items(i)->SetAllowAllUp(true);
    }
}

// The height a bar of buttons takes at a width.
int FltFormBarHeight(TButtonsControl *ABar, int AWidth)
{
    // The width goes first, since the buttons are stretched to it and the height read at the end
    // depends on how they were arranged. The width stays fixed on the bar afterwards.
    ABar->setFixedWidth(AWidth);
    ABar->MeasureButtons();
    ABar->Rearrange();
    ABar->AdjustBarSize();
    return ABar->height();
}

} // namespace

TFilterPopupForm::TFilterPopupForm(QWidget *AOwner) : TCustomPopupForm(AOwner)
{
    setFixedWidth(FltFormWidth);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(FltFormDarker(clBtnFace)));
    setPalette(pal);

    // One painter serves all four button bars; without a global object it simply has no images or
    // styler.
    FItemPainter = new TStyledPainter(this);
    FItemPainter->SetPadding(QMargins(8, 5, 8, 5));
    FItemPainter->SetOptions(poEndEllipsis | poNoAccelChar);
    FItemPainter->SetAlignKind(akBegin);
    if (TGlobal *global = Global()) {
        FItemPainter->SetImages(global->iml16());
        FItemPainter->SetImagesWidth(16);
        FItemPainter->SetImagesHeight(16);
        FItemPainter->SetStyler(global->ButtonStyler);
    }

    FText = new TComEdit(this);
    FText->hide();
    FInterval = new QWidget(this);
    FInterval->hide();
    FFrom = new TComEdit(FInterval);
    FFrom->setToolTip(LoadLocalizedString(sFltFormMin));
    FTo = new TComEdit(FInterval);
    FTo->setToolTip(LoadLocalizedString(sFltFormMax));
    auto *dash = new QLabel(QStringLiteral("–"), FInterval);
    const int edit = FFrom->sizeHint().height();
    FFrom->setGeometry(8, 8, 110, edit);
    dash->setGeometry(122, 8, 14, edit);
    dash->setAlignment(Qt::AlignCenter);
    FTo->setGeometry(140, 8, 110, edit);
    // The panel is the edit's height plus 8 above and 8 below. The number, date and time layouts
    // read this height back when they place it.
    FInterval->resize(FltFormWidth, edit + 16);
    FRefPanel = new QWidget(this);
    (new QVBoxLayout(FRefPanel))->setContentsMargins(0, 0, 0, 0);
    FRefPanel->hide();
    // This bar stays empty until FillItemButtons fills it from the model; the other bars get their
    // fixed buttons here.
    FItems = FltFormButtons(this, FItemPainter);
    FArrayMode = FltFormButtons(this, FItemPainter, LoadLocalizedString(sFltFormArrayHint));
    // The captions follow the order of FltFormArrayModeOf, which turns a button's index into a
    // mode.
    for (const TLocalizedString *s :
         {&sFltFormInclude, &sFltFormIncludeAll, &sFltFormEqual, &sFltFormExclude,
          &sFltFormExcludeAll})
        FArrayMode->Buttons().Add()->SetCaption(LoadLocalizedString(*s));
    FEmptyNotEmpty = FltFormButtons(this, FItemPainter);
    // "Empty" must stay at index 0 and "Not empty" at 1: the click handler and SyncControls tell
    // them apart by index alone.
    FEmptyNotEmpty->Buttons().Add()->SetCaption(LoadLocalizedString(sFltFormEmpty));
    FEmptyNotEmpty->Buttons().Add()->SetCaption(LoadLocalizedString(sFltFormNotEmpty));
    FltFormOwnGroups(FArrayMode);
    FltFormOwnGroups(FEmptyNotEmpty);
    FTextOptions = new QWidget(this);
    FTextOptions->hide();
    FCaseSensitive = new QCheckBox(QStringLiteral("С учетом регистра"), FTextOptions);
    FCaseSensitive->setToolTip(QStringLiteral("Различать заглавные и прописные буквы"));
    FCaseSensitive->move(8, 6);
    FStringMode = FltFormButtons(FTextOptions, FItemPainter,
                                 QStringLiteral("Режим сравнения значения"));
    // The position of a caption is its TFilterStringMode value, as the click handler casts the
    // index straight to that type.
    for (const char *caption : {"Содержит искомый текст", "Полностью совпадает",
                                "Содержит все искомые слова", "Содержит любое из искомых слов"})
        FStringMode->Buttons().Add()->SetCaption(QString::fromUtf8(caption));
    FltFormOwnGroups(FStringMode);
    // FltFormButtons hid the bar, but this one lives inside FTextOptions. It is shown once here,
    // and from then on hiding or placing the panel decides whether it is seen.
    FStringMode->show();

    // The user's actions go through the model.
    connect(FText, &QLineEdit::textEdited, this, [this](const QString &AText) {
        // Qt sends textEdited for the user's typing but not for setText, so SyncControls can write
        // to the edit without coming back here.
        UserAction([&] {
            FModel.Text = AText;
            FModel.TextEdited(!AText.isEmpty());
        });
    });
    for (TComEdit *e : {FFrom, FTo})
        connect(e, &QLineEdit::textEdited, this, [this, e](const QString &AText) {
            UserAction([&] {
                (e == FFrom ? FModel.FromText : FModel.ToText) = AText;
                FModel.TextEdited(!AText.isEmpty());
            });
        });
    connect(FCaseSensitive, &QCheckBox::clicked, this, [this](bool AChecked) {
        // The clicked signal, unlike toggled, is not sent by setChecked, so refreshing the box
        // from the model does not count as a click.
        UserAction([&] {
            FModel.CaseSensitive = AChecked;
            FModel.TextEdited(false);
        });
    });
    FStringMode->OnButtonClick = [this](QObject *, TDifButton *AButton) {
        UserAction([&] {
            FModel.StringMode = TFilterStringMode(AButton->Index());
            FModel.TextEdited(false);
        });
    };
    FItems->OnButtonClick = [this](QObject *, TDifButton *AButton) {
        ClickItem(AButton->Index(),
                  QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
    };
    FArrayMode->OnButtonClick = [this](QObject *, TDifButton *AButton) {
        UserAction([&] { FModel.ArrayModeClicked(FltFormArrayModeOf(AButton->Index())); });
    };
    FEmptyNotEmpty->OnButtonClick = [this](QObject *, TDifButton *AButton) {
        UserAction([&] { FModel.EmptyClicked(AButton->Index() == 0); });
        // Takes the keyboard focus away from whichever control of the pop-up had it, such as an
        // interval edit.
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
    };
    // The date buttons' hints, right-aligned in grey.
    FItems->OnAfterDraw = [this](QObject *, TDifButton *AButton, TCanvas &ACanvas) {
        // A button's index is also its index in FModel.Items, separators included. The size check
        // covers a draw made while the buttons and the model's items differ in number.
        const int i = AButton->Index();
        if (FModel.Kind() != fkDate || i >= FModel.Items.size() || FModel.Items[i].Hint.isEmpty())
            return;
        QPainter *painter = ACanvas.Painter();
        if (!painter)
            return;
        const QRect r =
            AButton->BoundsRect().adjusted(0, 0, -FItemPainter->Padding().right(), 0);
        // The canvas's painter is borrowed, so its pen is put back for whatever is drawn next.
        painter->save();
        painter->setPen(ToQColor(clGrayText));
        painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter, FModel.Items[i].Hint);
        painter->restore();
    };
}

// The tables were given a reference when they were made, so they are released through FreeRefGrid
// and not left to the members' own destruction.
TFilterPopupForm::~TFilterPopupForm()
{
    FreeRefGrid();
}

// Works with nothing created and may be repeated: deleting a null pointer does nothing, and both
// tables are tested first. Each DecRefCount pairs with the IncRefCount made when the table was
// created, and comes before the table is destroyed.
void TFilterPopupForm::FreeRefGrid()
{
    // The list goes before the tables it shows.
    delete FGridSubForm;
    FGridSubForm = nullptr;
    if (FTableNamesTable)
        FTableNamesTable->DecRefCount();
    FTableNamesTable.reset();
    if (FAggregatedRefsTable)
        FAggregatedRefsTable->DecRefCount();
    FAggregatedRefsTable.reset();
}

// Puts a read-only list of ATable's records into FRefPanel. With no table no list is made, which
// is why the methods using FGridSubForm test it first. AInUse, when given, limits the list to
// those records through an internal filter; null leaves the list unfiltered.
void TFilterPopupForm::CreateRefGrid(TTlmTable *ATable, const TIDs *AInUse)
{
    if (!ATable)
        return;
    FGridSubForm = new TGridSubForm(FRefPanel);
    FRefPanel->layout()->addWidget(FGridSubForm);
    FRefPanel->setAutoFillBackground(true);
    QPalette pal = FRefPanel->palette();
    pal.setColor(QPalette::Window, ToQColor(FltFormDarker(clBtnFace)));
    FRefPanel->setPalette(pal);
    TGridCore &core = FGridSubForm->Core();
    TTlmField *name = ATable->DisplayNameField();
    core.InitializeEx({}, ATable,
                      {gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton,
                       gfoHideMoreCommandsButton, gfoHideShowMinorFieldsButton,
                       gfoHideLoadArchivesButton, gfoHideFastFilters, gfoHideHeader,
                       gfoHideFooter, gfoColumnAutoWidth, gfoKeepHiddenSelected,
                       gfoWaitForRecordsFilled},
                      [name](TTlmField *AField, bool &AShow) {
                          // Just the display name column is shown. If the table has no such field,
                          // AShow keeps the value the grid gave it.
                          if (name)
                              AShow = AField == name;
                      },
                      {}, {});
    if (AInUse)
        core.GridFilters().AddIDs(*AInUse, gfkInternal, agfmInclude, false);
    core.SetReadOnly(true);
    core.SetSkipSelectRecordOnFirstShowing(true);
    FGridSubForm->SetFormShowing(true);
    // The handler is attached last, so selection events during the setup above do not reach it.
    core.OnSelect = [this](QObject *) { RefGridSelected(); };
}

// Passes the list's selection to the model. Selections made by SyncRefGrid arrive with FLockCount
// above 0 and are dropped, otherwise a refresh would count as a new choice.
void TFilterPopupForm::RefGridSelected()
{
    if (!FGridSubForm || FLockCount > 0)
        return;
    // The grid tells a selection more than once; a choice is one change.
    TGridCore &core = FGridSubForm->Core();
    const TIDs ids = core.SelectedIDs();
    if (FModel.Kind() == fkTableName) {
        QString name;
        if (FTableNamesTable && !ids.isEmpty()) {
            // Locate moves the table's current record and the name is then read from that record,
            // so both steps stay under one read lock.
            TTableReadLock read(FTableNamesTable.get());
            if (FTableNamesTable->Locate(ids.first()))
                name = FTableNamesTable->TargetTableName->Value();
        }
        // An empty selection gives an empty name, which clears the choice. Selecting the same
        // record again changes nothing and is not reported.
        if (name == FModel.SelectedTableName)
            return;
        UserAction([&] {
            FModel.SelectedTableName = name;
            // For table names the choice is held in SelectedTableName, so the list of identifiers
            // is passed empty.
            FModel.SelectionChanged({});
        });
    } else {
        if (ids == FModel.SelectedIDs)
            return;
        UserAction([&] { FModel.SelectionChanged(ids); });
    }
}

// The reverse of RefGridSelected: selects in the list what the model holds. A table name is first
// turned into the identifier of its record; a name that is not in the list leaves nothing to
// select, so the selection is cleared.
void TFilterPopupForm::SyncRefGrid()
{
    if (!FGridSubForm)
        return;
    TGridCore &core = FGridSubForm->Core();
    TIDs wanted = FModel.SelectedIDs;
    if (FModel.Kind() == fkTableName) {
        wanted.clear();
        if (FTableNamesTable && !FModel.SelectedTableName.isEmpty()) {
            TTableReadLock read(FTableNamesTable.get());
            if (FTableNamesTable->Locate1(FTableNamesTable->TargetTableName,
                                          TVariant(FModel.SelectedTableName)))
                wanted << FTableNamesTable->Cur();
        }
    }
    // Writing the selection only when it differs leaves the list alone when the user's own click
    // brought about this refresh.
    if (core.SelectedIDs() != wanted)
        core.SetSelectedIDs(wanted);
}

// Opens a layout: drops the previous list and hides the controls, so a form can be laid out again
// for another kind. The lock taken here is released by EndLayout, so the two must be paired.
// FMaxWidth of 0 means "keep the present width", so a layout that wants another width sets it
// after this call.
void TFilterPopupForm::StartLayout()
{
    FTotalHeight = 0;
    FMaxWidth = 0;
    ++FLockCount;
    FreeRefGrid();
    for (QWidget *w : {static_cast<QWidget *>(FText), FInterval, FRefPanel,
                       static_cast<QWidget *>(FItems), static_cast<QWidget *>(FArrayMode),
                       static_cast<QWidget *>(FEmptyNotEmpty), FTextOptions})
        w->hide();
}

// Stacks controls from top to bottom without gaps, so the order of calls is the order on screen.
// If an interval panel 40 high is placed first, the next control starts at y = 40 and FTotalHeight
// grows from there.
void TFilterPopupForm::Place(QWidget *AControl, int AHeight)
{
    AControl->setGeometry(0, FTotalHeight, FMaxWidth > 0 ? FMaxWidth : width(), AHeight);
    AControl->show();
    FTotalHeight += AHeight;
}

// Adds the "Empty" and "Not empty" bar at the bottom when the model accepts empty values, then
// sizes the form to what was stacked. The model must therefore be initialized before this. With
// FMaxWidth at 0 the width is not touched, so a form once widened to 440 stays that wide.
void TFilterPopupForm::EndLayout()
{
    if (FModel.AcceptEmptyValues()) {
        Place(FEmptyNotEmpty,
              FltFormBarHeight(FEmptyNotEmpty, FMaxWidth > 0 ? FMaxWidth : width()));
    }
    // Ends the lock from StartLayout; SyncControls below takes its own.
    --FLockCount;
    if (FMaxWidth > 0)
        setFixedWidth(FMaxWidth);
    setFixedHeight(FTotalHeight);
    SyncControls();
}

// Rebuilds the buttons from FModel.Items, so the model has to be initialized first, and places the
// bar.
void TFilterPopupForm::FillItemButtons()
{
    FItems->Buttons().Clear();
    for (const TFilterPopupItem &item : FModel.Items) {
        // A separator takes a place of its own, which keeps button i and FModel.Items[i] in step
        // for clicks, hints and checked states.
        TDifButton *b = item.Separator ? FItems->Buttons().AddSeparator() : FItems->Buttons().Add();
        if (item.Separator)
            continue;
        b->SetCaption(item.Caption);
        b->SetImageIndex(item.ImageIndex);
        b->SetTag(item.Tag);
    }
    FltFormOwnGroups(FItems);
    Place(FItems, FltFormBarHeight(FItems, FMaxWidth > 0 ? FMaxWidth : width()));
}

// Picks the layout from the first field, which also decides whether empty values are offered. The
// other fields matter only for references, where the whole list is passed on. An empty list leaves
// the form without a layout.
void TFilterPopupForm::Initialize(const TTlmFieldDynArray &AFields)
{
    if (AFields.isEmpty())
        return;
    TTlmField *field = AFields.first();
    const bool acceptEmpty = !field->Required();
    const TFilterPopupLayout layout = FilterPopupLayoutOf(field);
    switch (layout.Kind) {
    case fkRef:
        InitializeAsRef(AFields, acceptEmpty, true);
        break;
    case fkBoolean:
        InitializeAsBoolean();
        break;
    case fkEnum:
        // The cast is unchecked and relies on FilterPopupLayoutOf giving fkEnum just for
        // enumeration fields; the table name case below relies on it in the same way.
        InitializeAsEnum(static_cast<TTlmEnumField *>(field)->Enum(), acceptEmpty);
        break;
    case fkNumber:
        InitializeAsNumber(acceptEmpty);
        break;
    case fkDate:
        InitializeAsDate(layout.Past, layout.Future, layout.OverYears, acceptEmpty);
        break;
    case fkTime:
        InitializeAsTime(acceptEmpty);
        break;
    case fkTableName:
        InitializeAsTableName(acceptEmpty,
                              static_cast<TTlmTableNameField *>(field)->RootTableClass());
        break;
    // Strings come here, and so does any kind without a case of its own.
    default:
        InitializeAsString(acceptEmpty);
        break;
    }
}

void TFilterPopupForm::InitializeAsString(bool AAcceptEmptyValues)
{
    FModel.InitializeAsString(AAcceptEmptyValues);
    StartLayout();
    IncFontSizeIfParentFont(FText);
    Place(FText, FText->sizeHint().height() + 4);
    // The bar is measured first because the panel's height depends on it: the top 28 pixels hold
    // the check box and the modes follow. A bar 100 high gives a panel of 128.
    const int modes = FltFormBarHeight(FStringMode, width());
    FStringMode->move(0, 28);
    Place(FTextOptions, 28 + modes);
    EndLayout();
}

void TFilterPopupForm::InitializeAsBoolean()
{
    FModel.InitializeAsBoolean();
    StartLayout();
    // Sets the width after StartLayout has reset it. At the default width this gives 265; the 100
    // counts only for a narrower form.
    FMaxWidth = qMax(width(), 100);
    FillItemButtons();
    EndLayout();
}

void TFilterPopupForm::InitializeAsEnum(const TEnum &AEnum, bool AAcceptEmptyValues)
{
    FModel.InitializeAsEnum(AEnum, AAcceptEmptyValues);
    StartLayout();
    FillItemButtons();
    EndLayout();
}

void TFilterPopupForm::InitializeAsNumber(bool AAcceptEmptyValues)
{
    FModel.InitializeAsNumber(AAcceptEmptyValues);
    StartLayout();
    IncFontSizeIfParentFont(FFrom);
    IncFontSizeIfParentFont(FTo);
    Place(FInterval, FInterval->height());
    EndLayout();
}

void TFilterPopupForm::InitializeAsRef(const TTlmFieldDynArray &ARefFields,
                                       bool AAcceptEmptyValues, bool AAcceptArrayMode)
{
    // The model is told whether the first field is a list of references, recognised by its class
    // name, along with whether compare modes are accepted; which of the mode buttons appear is
    // later read from ArrayModes.
    const bool refsList = !ARefFields.isEmpty() &&
                          ARefFields.first()->ClassName() == QLatin1String("TTlmRefsField");
    FModel.InitializeAsRef(AAcceptEmptyValues, AAcceptArrayMode, refsList);
    StartLayout();
    // At the default width this gives the larger of 265 and 440, so 440.
    FMaxWidth = qMax(width(), FltFormRefWidth);
    // One field lists the referenced records in use; several list the
    // records each of them refers to.
    if (ARefFields.size() == 1) {
        // A field that is not a reference, or that refers to no table, gets no list, though the
        // panel is still placed below and takes up its height.
        if (auto *ref = dynamic_cast<TTlmCustomRefField *>(ARefFields.first());
            ref && ref->RefTo()) {
            const TIDs inUse = FilterPopupUsedRefIDs(ref);
            CreateRefGrid(static_cast<TTlmTable *>(ref->RefTo()), &inUse);
        }
    } else if (!ARefFields.isEmpty()) {
        FAggregatedRefsTable = std::make_unique<TAggregatedRefsTable>();
        FAggregatedRefsTable->CreateIndependent(etoNoDataBaseDependent);
        // Balanced by the DecRefCount in FreeRefGrid. The table is filled before the list is
        // created over it.
        FAggregatedRefsTable->IncRefCount();
        FAggregatedRefsTable->Fill(ARefFields);
        CreateRefGrid(FAggregatedRefsTable.get(), nullptr);
    }
    Place(FRefPanel, FltFormRefHeight);
    if (AAcceptArrayMode) {
        // Modes the model does not offer are hidden, not removed, so the remaining buttons keep
        // the indexes FltFormArrayModeOf expects. This is done before the bar is measured, as its
        // height is taken from the buttons as they then stand.
        for (int i = 0; i < FArrayMode->Buttons().Count(); ++i)
            FArrayMode->Buttons().Items(i)->SetVisible(
                FModel.ArrayModes().contains(FltFormArrayModeOf(i)));
        Place(FArrayMode, FltFormBarHeight(FArrayMode, FMaxWidth));
    }
    EndLayout();
}

// The interval edits come first and the ready-made periods from the model below them. Both edits
// get their date setup before EndLayout writes the model's texts into them.
void TFilterPopupForm::InitializeAsDate(bool APast, bool AFuture, bool ADateOverYears,
                                        bool AAcceptEmptyValues)
{
    FModel.InitializeAsDate(APast, AFuture, ADateOverYears, AAcceptEmptyValues);
    StartLayout();
    SetupDateEdit(FFrom);
    SetupDateEdit(FTo);
    Place(FInterval, FInterval->height());
    FillItemButtons();
    EndLayout();
}

void TFilterPopupForm::InitializeAsTime(bool AAcceptEmptyValues)
{
    FModel.InitializeAsTime(AAcceptEmptyValues);
    StartLayout();
    SetupHourEdit(FFrom);
    SetupHourEdit(FTo);
    Place(FInterval, FInterval->height());
    EndLayout();
}

void TFilterPopupForm::InitializeAsTableName(bool AAcceptEmptyValues,
                                             TTlmTableClass ARootTableClass)
{
    FModel.InitializeAsTableName(AAcceptEmptyValues);
    StartLayout();
    FMaxWidth = qMax(width(), FltFormRefWidth);
    // Same order as for aggregated references: create, take the reference that FreeRefGrid gives
    // back, fill, and only then show.
    FTableNamesTable = std::make_unique<TTableNamesTable>();
    FTableNamesTable->CreateIndependent(etoNoDataBaseDependent);
    FTableNamesTable->IncRefCount();
    FTableNamesTable->Fill(ActiveDataBase(), ARootTableClass);
    CreateRefGrid(FTableNamesTable.get(), nullptr);
    Place(FRefPanel, FltFormRefHeight);
    EndLayout();
}

// Copies the whole model into the controls, including those the present layout hides. The lock
// keeps the list's selection event from being taken as a choice by the user.
void TFilterPopupForm::SyncControls()
{
    ++FLockCount;
    // setText moves the cursor to the end and clears the undo history, so an edit that already
    // holds the text is left alone. Otherwise typing in the middle of a word would throw the
    // cursor to its end after each letter.
    if (FText->text() != FModel.Text)
        FText->setText(FModel.Text);
    if (FFrom->text() != FModel.FromText)
        FFrom->setText(FModel.FromText);
    if (FTo->text() != FModel.ToText)
        FTo->setText(FModel.ToText);
    FCaseSensitive->setChecked(FModel.CaseSensitive);
    for (int i = 0; i < FStringMode->Buttons().Count(); ++i)
        FStringMode->Buttons().Items(i)->SetChecked(i == int(FModel.StringMode));
    // Bounded by both counts, since a layout without item buttons may still find buttons from an
    // earlier one.
    for (int i = 0; i < FItems->Buttons().Count() && i < FModel.Items.size(); ++i)
        FItems->Buttons().Items(i)->SetChecked(FModel.Items[i].Down);
    for (int i = 0; i < FArrayMode->Buttons().Count(); ++i)
        FArrayMode->Buttons().Items(i)->SetChecked(FltFormArrayModeOf(i) == FModel.ArrayMode);
    FEmptyNotEmpty->Buttons().Items(0)->SetChecked(FModel.EmptyDown);
    FEmptyNotEmpty->Buttons().Items(1)->SetChecked(FModel.NotEmptyDown);
    SyncRefGrid();
    --FLockCount;
}

// Runs a change of the model, refreshes the controls and reports it once. While locked the action
// is dropped, not queued. The count goes from 0 to 1, to 2 inside SyncControls, and back to 0
// before OnFilterChange is called, so the handler finds the form unlocked. If the action throws,
// the lock is released, nothing is reported and the exception goes on to the caller.
void TFilterPopupForm::UserAction(const std::function<void()> &AAction)
{
    if (FLockCount > 0)
        return;
    ++FLockCount;
    try {
        AAction();
        SyncControls();
    } catch (...) {
        --FLockCount;
        throw;
    }
    --FLockCount;
    if (FLockCount == 0 && OnFilterChange)
        OnFilterChange();
}

// After a click on a date item the cursor goes to the first edit. If the item ended up down, the
// text there is selected, so typing replaces it.
void TFilterPopupForm::ClickItem(int AIndex, bool ACtrl)
{
    UserAction([&] { FModel.ItemClicked(AIndex, ACtrl); });
    if (FModel.Kind() == fkDate) {
        FFrom->setFocus();
        if (FModel.Items[AIndex].Down)
            FFrom->selectAll();
    }
}

// Loads an existing filter into the model and the controls. It bypasses UserAction, so
// OnFilterChange is not called and showing a filter does not apply it again.
void TFilterPopupForm::ShowFilterValues(const TGridFilter *AFilter)
{
    ++FLockCount;
    FModel.ShowFilterValues(AFilter);
    SyncControls();
    --FLockCount;
}

void TFilterPopupForm::Popup(int X, int Y)
{
    TCustomPopupForm::Popup(X, Y);
    QScreen *screen = OwnerControl() ? OwnerControl()->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 10000, 10000);
    // Moves the window left or up when it would cross the right or bottom edge. QRect::right() is
    // the last pixel inside, hence the 1: on a screen 1920 wide starting at 0, a window 265 wide
    // asked for at X = 1800 goes to 1919 + 1 - 265 = 1655.
    move(qMin(X, area.right() + 1 - width()), qMin(Y, area.bottom() + 1 - height()));
    show();
    activateWindow();
    // Focuses the first edit the layout shows. isVisibleTo also looks at the parents up to the
    // form, so FFrom is passed over when its interval panel is hidden; layouts with neither edit
    // set no focus here.
    for (QWidget *w : {static_cast<QWidget *>(FText), static_cast<QWidget *>(FFrom)})
        if (w->isVisibleTo(this)) {
            w->setFocus();
            break;
        }
}

// OnHiding is called before the base class handles the event, while the form is still whole, so
// the opener can detach itself.
void TFilterPopupForm::closeEvent(QCloseEvent *AEvent)
{
    if (OnHiding)
        OnHiding();
    TCustomPopupForm::closeEvent(AEvent);
}

void TFilterPopupForm::paintEvent(QPaintEvent *)
{
    // A thin border in the default interface style.
    if (GlobalSettings().Style != 0)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // A rectangle drawn with a thin pen reaches one pixel past its width and height, so it is
    // shrunk by one to keep the right and bottom lines inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace {

// Lays the pop-up out for an item; false when the item has no layout.
bool FltFormPrepareFastItem(TFilterPopupForm &AForm, TPopItem *AItem)
{
    // A field item leaves the choice of layout to Initialize; a special item states its kind
    // itself.
    if (auto *field = dynamic_cast<TFieldPopItem *>(AItem)) {
        AForm.Initialize(field->Fields());
        return true;
    }
    auto *special = dynamic_cast<TSpecialPopItem *>(AItem);
    if (!special)
        return false;
    const bool empty = special->AcceptEmptyValues();
    switch (special->Kind()) {
    case fkString:
        AForm.InitializeAsString(empty);
        return true;
    case fkBoolean:
        AForm.InitializeAsBoolean();
        return true;
    case fkEnum:
        // Without an enumeration there is nothing to build the buttons from, so the item counts as
        // having no layout, as does a reference item without its field.
        if (!special->Enum())
            return false;
        AForm.InitializeAsEnum(*special->Enum(), empty);
        return true;
    case fkNumber:
        AForm.InitializeAsNumber(empty);
        return true;
    case fkRef:
        if (!special->RefField())
            return false;
        AForm.InitializeAsRef({special->RefField()}, empty, special->AcceptArrayMode());
        return true;
    case fkDate:
        AForm.InitializeAsDate(special->DatePast(), special->DateFuture(), false, empty);
        return true;
    case fkTime:
        AForm.InitializeAsTime(empty);
        return true;
    case fkTableName:
        AForm.InitializeAsTableName(empty);
        return true;
    case fkCustom:
        break;
    }
    return false;
}

} // namespace

// Opens the pop-up for an item of the fast filter bar. Returns null, with the new form already
// deleted, when the item has no layout.
TFilterPopupForm *PopupFastFilterItem(TPopItem *AItem, int AX, int AY)
{
    TFastFiltersBar *bar = AItem->Bar();
    QWidget *owner = bar && bar->Container() ? bar->Container() : QApplication::activeWindow();
    auto *form = new TFilterPopupForm(owner);
    if (!FltFormPrepareFastItem(*form, AItem)) {
        delete form;
        return nullptr;
    }
    // The current filter is shown before OnFilterChange is set, so opening the pop-up reports no
    // change.
    if (AItem->GridFilter())
        form->ShowFilterValues(AItem->GridFilter());
    // The item is held by a plain pointer, so it must stay alive until the pop-up is hidden.
    form->OnFilterChange = [form, AItem] { AItem->ApplyFilter(form->ApplyFilterValues()); };
    // Once hidden the pop-up reports nothing more to the item.
    form->OnHiding = [form] { form->OnFilterChange = nullptr; };
    form->Popup(AX, AY);
    return form;
}

// Opens the pop-up for a grid column; a column without a data field gives null, though the grid's
// Post has been called by then.
TFilterPopupForm *PopupColumnFilter(TGridCore &AGrid, TGridColumn *AColumn, QWidget *AOwner,
                                    const QPoint &AGlobal, const std::function<void()> &AOnHiding)
{
    AGrid.Post();
    TTlmField *field = TGridCore::ColumnDataField(AColumn);
    if (!field)
        return nullptr;
    auto *form = new TFilterPopupForm(AOwner);
    form->Initialize({field});
    // Only a filter of the user's kind is looked up, so one of another kind, such as an internal
    // filter, is not presented as the user's own.
    if (TGridFilter *filter = AGrid.GridFilters().Find(field, {gfkUser}))
        form->ShowFilterValues(filter);
    // A QPointer turns null when the grid is destroyed, so a change made in a pop-up that outlives
    // its grid is ignored.
    QPointer<TGridCore> grid(&AGrid);
    form->OnFilterChange = [form, grid, field] {
        if (grid)
            grid->ReplaceColumnFilter(field, form->ApplyFilterValues());
    };
    // Reporting is switched off before the caller's callback runs, so nothing that callback does
    // can apply the filter through this pop-up again.
    form->OnHiding = [form, AOnHiding] {
        form->OnFilterChange = nullptr;
        if (AOnHiding)
            AOnHiding();
    };
    form->Popup(AGlobal.x(), AGlobal.y());
    return form;
}

// Sets the bar's hook to open the pop-up at the given point. The form returned is not kept here,
// and the button passed by the bar is not needed.
void InstallFastFiltersPopup()
{
    TFastFiltersBar::PopupHook() = [](TPopItem *AItem, TDifButton *, int AX, int AY) {
        PopupFastFilterItem(AItem, AX, AY);
    };
}
