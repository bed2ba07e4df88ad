/*
 * Asks the user in two modal dialogs where a report goes and which items a printout holds, and
 * returns the answers through reference parameters. Both entry functions of the item dialog reduce
 * their input, a list of items or the records of a table, to names and list positions, then share
 * one run that sets up the form, fills its table, executes it and reads the ticked positions back.
 * The ticks are kept in that table, which must be filled before the dialog is shown, because
 * showing it lays the remembered names over the caller's ticks.
 */
#include "forms/print/unPrintForm.h"

#include "base/files/cuIniFile.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "shell/settings/unSettingsForm.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <limits>

namespace
{

constexpr TLocalizedString sPrintFiltersInfo{u"Result is dependent by enabled filters.",
                                             u"Включенные фильтры определяют выводимую информацию."};
constexpr TLocalizedString sPrintShowOnScreen{u"Show on screen", u"Показать на экране"};
constexpr TLocalizedString sPrintToPrinter{u"Send to printer", u"Вывести сразу на принтер"};
constexpr TLocalizedString sPrintCancel{u"Cancel", u"Отмена"};
constexpr TLocalizedString sPrintMoreHint{u"More Features", u"Дополнительные возможности"};
// The ampersand marks the letter that works as the keyboard mnemonic in a Qt menu, so each
// language chooses its own.
constexpr TLocalizedString sPrintSettings{u"Se&ttings...", u"&Настройки..."};
constexpr TLocalizedString sPrintEnabled{u"Enabled", u"Включен"};
constexpr TLocalizedString sPrintClear{u"Clear selection", u"Очистить выбор"};
constexpr TLocalizedString sPrintInvert{u"Invert", u"Инвертировать"};
constexpr TLocalizedString sPrintSelectAll{u"Select all", u"Выбрать все"};
constexpr TLocalizedString sPrintRemember{u"Remember selection", u"Запомнить выбор"};
constexpr TLocalizedString sPrintSettingsMore{u"Print settings...", u"Настройки печати..."};

constexpr int kPrintFormImage = 149;
constexpr int kPrintMoreImage = 142;
const QString kItemsPrintSection = QStringLiteral("ItemsPrint");

// Returns a reference to the static pointer, so SetItemsPrintIniFile can assign through it. The
// pointer is not owned here: whoever sets a file keeps it alive until another one, or nullptr, is
// set.
TIniFile *&ItemsPrintIniOverride()
{
    static TIniFile *file = nullptr;
    return file;
}

// Without the global object there is no image list to draw from, and the window simply gets an
// empty icon.
QIcon PrintFormIcon()
{
    return Global() ? QIcon(QPixmap::fromImage(Global()->iml16()->Image(kPrintFormImage)))
                    : QIcon();
}

TUserButton *NewInfoLine(QWidget *AParent, int AWidth)
{
    auto *info = new TUserButton(AParent);
    info->setObjectName(QStringLiteral("btInfo"));
    info->SetOptions(boAutoHeight);
    if (Global())
        info->SetPainter(Global()->InfoPainter);
    info->SetCaption(LoadLocalizedString(sPrintFiltersInfo));
    // The width has to be set before AdjustButtonSize, since the caption wraps to it and the
    // automatic height follows from that.
    info->resize(AWidth, info->height());
    info->AdjustButtonSize();
    // The layout keeps the height the caption needs.
    info->setMinimumHeight(info->height());
    return info;
}

TUserButton *NewMoreButton(QWidget *AParent, QMenu *AMenu)
{
    auto *more = new TUserButton(AParent);
    more->setObjectName(QStringLiteral("btMore"));
    more->SetDropdownMenu(AMenu);
    more->SetImageIndex(kPrintMoreImage);
    more->SetOptions(boAutoWidth | boAutoHeight | boTransparent);
    if (Global())
        more->SetPainter(Global()->SmallButtonPainter);
    more->setToolTip(LoadLocalizedString(sPrintMoreHint));
    more->resize(26, 26);
    return more;
}

// The bottom row: the more button with its menu, OK (logging AOKLogKey) and
// Cancel.
QHBoxLayout *NewButtonRow(QDialog *AForm, QMenu *AMenu, const QString &AOKLogKey,
                          TUserButton *&AMore, QPushButton *&AOK)
{
    // The layout is created without a parent, so the caller must add it to its own layout, which
    // then takes it over. The buttons belong to AForm. AMore and AOK are references to the form's
    // fields and are filled here.
    auto *buttons = new QHBoxLayout;
    AMore = NewMoreButton(AForm, AMenu);
    buttons->addWidget(AMore);
    buttons->addStretch(1);
    AOK = new QPushButton(QStringLiteral("OK"), AForm);
    AOK->setDefault(true);
    // The log key is captured by value because the click comes long after this function has
    // returned and its reference parameter is gone.
    QObject::connect(AOK, &QPushButton::clicked, AForm, [AForm, AOKLogKey] {
        LogInfo(AOKLogKey);
        AForm->accept();
    });
    auto *cancel = new QPushButton(LoadLocalizedString(sPrintCancel), AForm);
    QObject::connect(cancel, &QPushButton::clicked, AForm, &QDialog::reject);
    buttons->addWidget(AOK);
    buttons->addWidget(cancel);
    return buttons;
}

// Called from menu actions of both dialogs. Exceptions are caught here because they must not
// travel through Qt's signal and event code.
void OpenPrintSettings()
{
    try {
        SettingsFormExecuteEx(true);
    } catch (...) {
        ApplicationHandleException();
    }
}

// Quotes an item only when it holds a comma or a quote, and doubles the quotes inside it. So a b
// stays as it is, a,b becomes "a,b" and a"b becomes "a""b". ItemsPrintTextToNames undoes exactly
// this form.
QString QuoteItem(const QString &AItem)
{
    if (!AItem.contains(u',') && !AItem.contains(u'"'))
        return AItem;
    QString quoted = AItem;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

// ------------------------------------------------------------ print options

TPrintForm::TPrintForm(QWidget *AParent) : TBaseForm(AParent)
{
    setObjectName(QStringLiteral("PrintForm"));
    setWindowIcon(PrintFormIcon());
    setFont(QApplication::font());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(8);
    // 377 is the fixed form width of 409 less the left and right margins of 16 each; change them
    // together.
    FInfo = NewInfoLine(this, 377);
    layout->addWidget(FInfo);
    layout->addSpacing(4);
    FScreen = new QRadioButton(LoadLocalizedString(sPrintShowOnScreen), this);
    FScreen->setObjectName(QStringLiteral("rb1"));
    // The two radio buttons share a parent and so exclude each other: checking the printer button
    // later clears this default.
    FScreen->setChecked(true);
    FPrinter = new QRadioButton(LoadLocalizedString(sPrintToPrinter), this);
    FPrinter->setObjectName(QStringLiteral("rb2"));
    layout->addWidget(FScreen);
    layout->addWidget(FPrinter);
    layout->addStretch(1);
    auto *menu = new QMenu(this);
    menu->addAction(LoadLocalizedString(sPrintSettings), this, [] { OpenPrintSettings(); })
        ->setObjectName(QStringLiteral("miPrintSettings"));
    layout->addLayout(NewButtonRow(this, menu, QStringLiteral("PrintForm.OK"), FMore, FOK));
    setFixedSize(409, 161);
}

// On Cancel AForcePrint keeps the value it came with; on OK it takes the state of the printer
// button.
bool PrintFormExecute(const QString &ACaption, bool AShowFiltersInfo, bool &AForcePrint)
{
    if (GlobalSettings().PrintConfirm != 1) {
        LogInfo(QStringLiteral("No PrintFormExecute"));
        // A caller's true is overwritten too, so with the question switched off the value passed
        // in has no effect.
        AForcePrint = false;
        return true;
    }
    LogInfo(QStringLiteral("PrintForm.Execute"));
    TPrintForm form(QApplication::activeWindow());
    form.setWindowTitle(ACaption);
    form.InfoLine()->setVisible(AShowFiltersInfo);
    if (AForcePrint)
        form.PrinterButton()->setChecked(true);
    if (form.exec() != QDialog::Accepted)
        return false;
    AForcePrint = form.PrinterButton()->isChecked();
    return true;
}

// ------------------------------------------------------------- items table

TItemsPrintFormTable::TItemsPrintFormTable() = default;

// Gives back the reference that Fill took; a table that was never filled holds none and must not
// release one.
TItemsPrintFormTable::~TItemsPrintFormTable()
{
    if (FReferenced)
        DecRefCount();
}

void TItemsPrintFormTable::CreateFields()
{
    TTlmTable::CreateFields();
    AddNameField({}, {foWidthLonger});
    // Holds the item's number as a 32-bit integer over its full range; the dialog stores list
    // positions in it.
    FData = AddIntegerField(QStringLiteral("Data"), QString(), {foHidden},
                            std::numeric_limits<qint32>::min(),
                            std::numeric_limits<qint32>::max());
    FChecked = AddBooleanField(QStringLiteral("Checked"), LoadLocalizedString(sPrintEnabled),
                               {foWidthSmaller});
    AddSortWeightField({foHidden});
    // Sorting by the weight, which Fill sets to the item's index, keeps the caller's order;
    // otherwise the names or identifiers could decide it.
    SetSortFieldsByDefault({SortWeight()});
}

// Can be called again: the old records are cleared and replaced. Ticks are decided by value, so
// items with equal values are ticked together, which is why the callers pass unique positions
// instead of their own values.
void TItemsPrintFormTable::Fill(const QStringList &ANames, const QList<qint64> &AValues,
                                const QList<qint64> &AChecked)
{
    // The table is created and referenced once, on the first call; later calls only exchange its
    // records. FReferenced also tells the destructor that there is a reference to release.
    if (!FReferenced) {
        CreateIndependent(etoNoDataBaseDependent | etoSmallDictionary);
        SetImageIndex(-1);
        IncRefCount();
        FReferenced = true;
    }
    TTableUpdateLock lock(this, false);
    Clear();
    for (qsizetype i = 0; i < ANames.size(); ++i) {
        Append();
        NameField()->SetValue(ANames[i]);
        // The value is narrowed to int, so it has to fit into 32 bits. A list shorter than ANames
        // yields 0 for the missing entries.
        FData->SetValue(int(AValues.value(i)));
        FChecked->SetValue(AChecked.contains(AValues.value(i)));
        SortWeight()->SetValue(int(i));
        Post();
    }
}

QStringList TItemsPrintFormTable::CheckedNames()
{
    QStringList names;
    TTableReadLock lock(this);
    ForEachRead(
        [&] {
            if (FChecked->Value())
                names << NameField()->Value();
        },
        {});
    return names;
}

QList<qint64> TItemsPrintFormTable::CheckedValues()
{
    QList<qint64> values;
    TTableReadLock lock(this);
    ForEachRead(
        [&] {
            if (FChecked->Value())
                values << FData->Value();
        },
        {});
    return values;
}

// Tests whether the list of values is empty and not the values themselves, so a single tick on
// position 0 counts as well.
bool TItemsPrintFormTable::AnyChecked()
{
    return !CheckedValues().isEmpty();
}

// Sets ticks and also removes them: a record whose name is not in ANames loses its tick. Records
// sharing a name are treated alike.
void TItemsPrintFormTable::CheckByNames(const QStringList &ANames)
{
    TTableUpdateLock lock(this, true);
    // The identifiers are collected first and each record is then located anew, so the loop does
    // not depend on the table's current record while records are being edited and posted.
    for (const TID &id : CollectAll()) {
        if (!Locate(id))
            continue;
        const bool checked = ANames.contains(NameField()->Value());
        // Records already in the wanted state are left alone, which saves an edit and a post for
        // each.
        if (FChecked->Value() == checked)
            continue;
        Edit();
        FChecked->SetValue(checked);
        Post();
    }
}

void TItemsPrintFormTable::SetAllChecked(bool AValue)
{
    TTableUpdateLock lock(this, true);
    for (const TID &id : CollectAll()) {
        if (!Locate(id) || FChecked->Value() == AValue)
            continue;
        Edit();
        FChecked->SetValue(AValue);
        Post();
    }
}

void TItemsPrintFormTable::InvertAll()
{
    TTableUpdateLock lock(this, true);
    for (const TID &id : CollectAll()) {
        if (!Locate(id))
            continue;
        // Unlike SetAllChecked there is nothing to skip here, since inverting changes every record
        // that is found.
        Edit();
        FChecked->SetValue(!FChecked->Value());
        Post();
    }
}

// An identifier that cannot be located changes nothing.
void TItemsPrintFormTable::Toggle(const TID &AID)
{
    TTableUpdateLock lock(this, true);
    if (!Locate(AID))
        return;
    Edit();
    FChecked->SetValue(!FChecked->Value());
    Post();
}

// ------------------------------------------------------------ items dialog

TItemsPrintForm::TItemsPrintForm(QWidget *AParent)
    : TBaseForm(AParent), FTable(std::make_unique<TItemsPrintFormTable>())
{
    setObjectName(QStringLiteral("ItemsPrintForm"));
    setWindowIcon(PrintFormIcon());
    setFont(QApplication::font());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(8);
    // 521 is the fixed form width of 553 less the two side margins of 16.
    FInfo = NewInfoLine(this, 521);
    layout->addWidget(FInfo);
    FListLabel = new QLabel(this);
    FListLabel->setObjectName(QStringLiteral("lb1"));
    layout->addWidget(FListLabel);
    FGrid = new TGridSubForm(this);
    FGrid->setObjectName(QStringLiteral("pn1"));
    layout->addWidget(FGrid, 1);
    FForcePrint = new QCheckBox(LoadLocalizedString(sPrintToPrinter), this);
    FForcePrint->setObjectName(QStringLiteral("cbForcePrint"));
    layout->addWidget(FForcePrint);

    FMoreMenu = new QMenu(this);
    FMoreMenu->addAction(LoadLocalizedString(sPrintClear), this, [this] { ClearChoice(); });
    FMoreMenu->addAction(LoadLocalizedString(sPrintInvert), this, [this] { InvertChoice(); });
    FMoreMenu->addAction(LoadLocalizedString(sPrintSelectAll), this, [this] { SelectAll(); });
    FMoreMenu->addSeparator();
    // The action is kept in a field because Setup disables it when there is no store name to
    // remember under.
    FRemember = FMoreMenu->addAction(LoadLocalizedString(sPrintRemember), this,
                                     [this] { RememberChoice(); });
    FMoreMenu->addSeparator();
    FMoreMenu->addAction(LoadLocalizedString(sPrintSettingsMore), this,
                         [] { OpenPrintSettings(); });

    layout->addLayout(
        NewButtonRow(this, FMoreMenu, QStringLiteral("ItemsPrintFormExecute.OK"), FMore, FOK));
    setFixedSize(553, 561);
}

// Members are destroyed before QWidget deletes its children, so a grid left to Qt would outlive
// FTable, which it shows. It is therefore deleted here by hand. The fields are set to null first,
// so that handlers running during the deletion find no grid.
TItemsPrintForm::~TItemsPrintForm()
{
    // The grid goes before its table.
    if (FGridViewport)
        FGridViewport->removeEventFilter(this);
    FGridViewport = nullptr;
    TGridSubForm *grid = FGrid;
    FGrid = nullptr;
    delete grid;
}

void TItemsPrintForm::Setup(const QString &AStoreName, const QString &ACaption,
                            const QString &AListCaption, bool AShowFiltersInfo,
                            bool AShowForcePrint, bool AForcePrint)
{
    FStoreName = AStoreName;
    setWindowTitle(ACaption);
    FListLabel->setText(AListCaption);
    FInfo->setVisible(AShowFiltersInfo);
    FForcePrint->setVisible(AShowForcePrint);
    FForcePrint->setChecked(AForcePrint);
    // An empty store name means that the choice is neither read nor written.
    FRemember->setEnabled(!FStoreName.isEmpty());
}

void TItemsPrintForm::PrepareShow()
{
    // Runs once per form. A second show would otherwise lay the remembered names over the ticks
    // the user has made since.
    if (FPrepared)
        return;
    FPrepared = true;
    if (!FStoreName.isEmpty()) {
        if (TIniFile *ini = ItemsPrintIniFile()) {
            const QString remembered = ini->ReadString(kItemsPrintSection, FStoreName, {});
            // A remembered choice replaces the caller's ticks completely; with no file or an empty
            // entry they stay as Fill set them. This comes before the grid is initialized, so the
            // grid starts on the final ticks.
            if (!remembered.isEmpty())
                FTable->CheckByNames(ItemsPrintTextToNames(remembered));
        }
    }
    FGrid->Core().Initialize(FTable.get(),
                             {gfoHideAddButton, gfoHideEditButton, gfoHideMoreCommandsButton,
                              gfoHideShowMinorFieldsButton, gfoHideFastFilters, gfoHideHeader,
                              gfoColumnAutoWidth, gfoNoHorzLinesForGroupedSort});
    // The grid does not edit the marks itself: eventFilter recognizes a click on a mark and
    // changes the table.
    FGrid->Core().SetReadOnly(true);
    FGrid->Core().OnSelect = [this](QObject *) { UpdateOK(); };
    // Mouse events of a scrolling view arrive at its viewport, so the filter is installed there
    // and not on the grid.
    FGridViewport = FGrid->TreeList()->viewport();
    FGridViewport->installEventFilter(this);
    UpdateOK();
}

void TItemsPrintForm::ClearChoice()
{
    FTable->SetAllChecked(false);
    UpdateOK();
}

void TItemsPrintForm::SelectAll()
{
    FTable->SetAllChecked(true);
    UpdateOK();
}

void TItemsPrintForm::InvertChoice()
{
    FTable->InvertAll();
    UpdateOK();
}

// Items are remembered by name and not by position, so the choice survives a changed order, while
// a renamed item is no longer recognized.
void TItemsPrintForm::RememberChoice()
{
    if (FStoreName.isEmpty())
        return;
    if (TIniFile *ini = ItemsPrintIniFile()) {
        ini->WriteString(kItemsPrintSection, FStoreName,
                         u'"' + ItemsPrintNamesToText(FTable->CheckedNames()) + u'"');
        ini->UpdateFile();
    }
}

// Must follow each change of the ticks; it keeps OK disabled while nothing is ticked, so that the
// button cannot confirm an empty printout.
void TItemsPrintForm::UpdateOK()
{
    FOK->setEnabled(FTable->AnyChecked());
}

void TItemsPrintForm::showEvent(QShowEvent *AEvent)
{
    // The grid has to be bound to its table before it is told that the form is showing.
    PrepareShow();
    TBaseForm::showEvent(AEvent);
    FGrid->SetFormShowing(true);
}

void TItemsPrintForm::hideEvent(QHideEvent *AEvent)
{
    TBaseForm::hideEvent(AEvent);
    // FGrid is null once the destructor has started to remove the grid.
    if (FGrid)
        FGrid->SetFormShowing(false);
}

bool TItemsPrintForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    TID id;
    // The check on FGridViewport ignores events before PrepareShow and during destruction. A click
    // in the Checked column toggles the record whose identifier comes back in id.
    if (FGridViewport && GridFieldCellClicked(FGrid, AWatched, AEvent, FTable->Checked(), id)) {
        try {
            FTable->Toggle(id);
            UpdateOK();
        } catch (...) {
            ApplicationHandleException();
        }
    }
    // The event is passed on even after a toggle, so the grid still handles the click in its own
    // way, for example to move the selection.
    return TBaseForm::eventFilter(AWatched, AEvent);
}

namespace
{

// The dialog over names and values; on OK the ticked values in list order.
bool ItemsPrintRun(const QString &AStoreName, const QString &ACaption, const QString &AListCaption,
                   bool AShowFiltersInfo, bool AShowForcePrint, const QStringList &ANames,
                   const QList<qint64> &AValues, QList<qint64> &AChecked, bool &AForcePrint)
{
    TItemsPrintForm form(QApplication::activeWindow());
    form.Setup(AStoreName, ACaption, AListCaption, AShowFiltersInfo, AShowForcePrint,
               AForcePrint);
    // Has to come before exec, because the remembered names are matched against the records
    // present when the dialog is shown.
    form.Table()->Fill(ANames, AValues, AChecked);
    if (form.exec() != QDialog::Accepted)
        return false;
    AChecked = form.Table()->CheckedValues();
    // When the box is hidden it still holds the value given to Setup, so AForcePrint comes back
    // unchanged.
    AForcePrint = form.ForcePrintBox()->isChecked();
    return true;
}

} // namespace

// Cancel leaves APrintItems and AForcePrint as they were. APrintItems must not be the same list as
// AItems, since it is cleared before the chosen items are copied out of AItems.
bool ItemsPrintFormExecute(const QString &AStoreName, const QString &ACaption,
                           const QString &AListCaption, bool AShowFiltersInfo,
                           bool AShowForcePrint, const TPrintItems &AItems,
                           TPrintItems &APrintItems, bool &AForcePrint)
{
    LogInfo(QStringLiteral("ItemsPrintFormExecute.Begin"));
    // The table keeps positions; the caller's values come back through them.
    QStringList names;
    QList<qint64> positions, checked;
    for (qsizetype i = 0; i < AItems.size(); ++i) {
        names << AItems[i].Text;
        positions << i;
        // Items match by Value alone, their text is not compared. With values 10, 20, 30 and 30
        // ticked on entry, checked is {2}; if the user also ticks the first item it returns as {0,
        // 2}, and the items 10 and 30 are handed back. A ticked value missing from AItems is
        // dropped on OK.
        for (const TPrintItem &ticked : APrintItems)
            if (ticked.Value == AItems[i].Value) {
                checked << i;
                break;
            }
    }
    const bool result = ItemsPrintRun(AStoreName, ACaption, AListCaption, AShowFiltersInfo,
                                      AShowForcePrint, names, positions, checked, AForcePrint);
    if (result) {
        APrintItems.clear();
        QStringList texts;
        for (qint64 position : std::as_const(checked)) {
            APrintItems << AItems[position];
            texts << AItems[position].Text;
        }
        LogInfo(QStringLiteral("PrintItems ") + ItemsPrintNamesToText(texts));
    }
    LogInfo(QStringLiteral("ItemsPrintFormExecute.End ") + (result ? u'1' : u'0'));
    return result;
}

bool ItemsPrintFormExecuteTable(const QString &AStoreName, const QString &ACaption,
                                const QString &AListCaption, bool AShowFiltersInfo,
                                bool AShowForcePrint, TTlmTable *ATable, TDateTime AActualOnDate,
                                TIDs &AIDs, bool &AForcePrint)
{
    LogInfo(QStringLiteral("ItemsPrintFormExecuteTable"));
    TIDs ids;
    QStringList names;
    QList<qint64> positions, checked;
    {
        // The lock covers only the reading of identifiers and names and ends with this block, so
        // it is not held while the dialog waits for the user.
        TTableReadLock lock(ATable);
        ids = ATable->SortIDs(ATable->CollectAll(AActualOnDate));
        for (qsizetype i = 0; i < ids.size(); ++i) {
            names << ATable->DisplayNameByID(ids[i]);
            positions << i;
            if (AIDs.contains(ids[i]))
                checked << i;
        }
    }
    if (!ItemsPrintRun(AStoreName, ACaption, AListCaption, AShowFiltersInfo, AShowForcePrint,
                       names, positions, checked, AForcePrint))
        return false;
    // The result follows the sorted order of ids and not the order on entry. Identifiers that were
    // not among the listed records are gone after OK; Cancel returns earlier and keeps AIDs whole.
    AIDs.clear();
    for (qint64 position : std::as_const(checked))
        AIDs << ids[position];
    return true;
}

TIniFile *ItemsPrintIniFile()
{
    if (ItemsPrintIniOverride())
        return ItemsPrintIniOverride();
    // The cast gives nullptr both when no database is active and when the active one is of another
    // type; callers then skip remembering.
    auto *db = dynamic_cast<TTlmDataBase *>(ActiveDataBase());
    return db ? db->IniFile() : nullptr;
}

void SetItemsPrintIniFile(TIniFile *AIniFile)
{
    ItemsPrintIniOverride() = AIniFile;
}

QString ItemsPrintNamesToText(const QStringList &ANames)
{
    QStringList quoted;
    for (const QString &name : ANames)
        quoted << QuoteItem(name);
    return quoted.join(u',');
}

// Reads the text character by character, with quoted telling whether a comma separates items or
// belongs to one. The text "a,b",c gives the two names a,b and c.
QStringList ItemsPrintTextToNames(const QString &AText)
{
    QStringList names;
    if (AText.isEmpty())
        return names;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (quoted) {
            if (c == u'"') {
                // A doubled quote inside a quoted item stands for one quote, and the extra step of
                // i skips its second half. A single one ends the quoted part.
                if (i + 1 < AText.size() && AText[i + 1] == u'"') {
                    current += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            names << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last item has no comma after it and is added here, so a text ending in a comma yields an
    // empty last name. Empty text has already returned an empty list above.
    names << current;
    return names;
}
