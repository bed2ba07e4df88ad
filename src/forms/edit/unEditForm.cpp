// The record window: creation, showing a new, copied or edited record, the
// caption, the first show, closing and the keys.
#include "forms/edit/unEditForm.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baChromeTabs.h"
#include "controls/widgets/baClosedWindows.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unLogTable.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/binds/unBindClasses.h"
#include "forms/edit/unEditFormRules.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/records/unUserDataFieldsSubForm.h"
#include "shell/unGlobal.h"
#include "shell/unUserSessionForms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {
constexpr TLocalizedString EditFormCancelText{u"Cancel", u"Отмена"};
constexpr TLocalizedString EditFormMoreHint{u"More Features", u"Дополнительные возможности"};
constexpr TLocalizedString EditFormDeleteText{u"Delete This Record...", u"Удалить эту запись..."};
constexpr TLocalizedString EditFormReadOnly{u"Unable to apply changes",
                                            u"Невозможно применить изменения"};
constexpr TLocalizedString EditFormSaveChanges{u"Save changes?", u"Сохранить изменения?"};
// The modules the window asks about.
constexpr int EditFormBarcodeModule = 19;
constexpr int EditFormChatModule = 1024;
// The widest a tab of the window grows for its name.
constexpr int EditFormTabWidthLimit = 280;

std::function<int(const QString &)> &EditFormPromptProc()
{
    // Held inside the function, so it exists from the first call on, even when that comes from
    // another unit's static initialisation.
    static std::function<int(const QString &)> proc;
    return proc;
}
} // namespace

TEditFormHooks &EditFormHooks()
{
    // One shared set for the whole program, handed out by reference so that callers can fill it.
    // An empty EventPicker or SendToChat hides its menu command in UpdateMoreCommands.
    static TEditFormHooks hooks;
    return hooks;
}

void SetEditFormPromptSaveOnExit(std::function<int(const QString &AMessage)> AProc)
{
    // The function answers in place of the question box in CloseQuery: mrCancel keeps the window
    // open, mrYes saves, any other value closes without saving. An empty function brings the box
    // back.
    EditFormPromptProc() = std::move(AProc);
}

QString EditFormReadOnlyMessage()
{
    return LoadLocalizedString(EditFormReadOnly);
}

// ---- creation

TEditForm::TEditForm(QWidget *AParent) : TBaseForm(AParent)
{
    LogInfo(QStringLiteral("EditForm.Create"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    FOK = new QPushButton(QStringLiteral("OK"), this);
    FCancel = new QPushButton(LoadLocalizedString(EditFormCancelText), this);
    for (QPushButton *button : {FOK, FCancel})
        button->resize(89, 25);
    FOK->setDefault(true);
    FOK->setAutoDefault(true);
    FCancel->setAutoDefault(false);
    // Exceptions are caught inside the slot because Qt does not support them passing through its
    // signal and event code. The menu actions below do the same.
    connect(FOK, &QPushButton::clicked, this, [this] {
        try {
            btOKClick();
        } catch (...) {
            ApplicationHandleException();
        }
    });
    connect(FCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });

    FRecordMore = new QMenu(this);
    FSendToChat = FRecordMore->addAction(QStringLiteral("Отправить в чат"), this, [this] {
        try {
            SendToChat();
        } catch (...) {
            ApplicationHandleException();
        }
    });
    FCallTrigger = FRecordMore->addAction(QStringLiteral("Вызвать событие..."), this, [this] {
        try {
            CallTrigger();
        } catch (...) {
            ApplicationHandleException();
        }
    });
    FRecordMore->addSeparator();
    FRecordDelete = FRecordMore->addAction(LoadLocalizedString(EditFormDeleteText), this, [this] {
        try {
            DeleteRecord();
        } catch (...) {
            ApplicationHandleException();
        }
    });
    FMore = new TUserButton(this);
    FMore->SetDropdownMenu(FRecordMore);
    FMore->SetImageIndex(142);
    FMore->SetOptions(boAutoWidth | boAutoHeight | boTransparent);
    if (TGlobal *global = Global())
        FMore->SetPainter(global->SmallButtonPainter);
    FMore->setToolTip(LoadLocalizedString(EditFormMoreHint));
    FMore->resize(26, 26);
    // Both commands stay hidden until UpdateMoreCommands decides at the first show, when the table
    // is known.
    FSendToChat->setVisible(false);
    FCallTrigger->setVisible(false);
    setFont(QApplication::font());
}

TEditForm::~TEditForm()
{
    Log(QStringLiteral(".Destroy"));
    // Nothing of a window being taken apart hears of changes.
    MarkWindowClosed(this);
    qApp->removeEventFilter(this);
    // The caption listeners are removed while the binds still exist. FCaptionBinds holds plain
    // pointers into FBinds, which is reset further down.
    for (TBind *bind : std::as_const(FCaptionBinds))
        bind->UnregisterListener(TItfNotifyEvent::Method(this, &TEditForm::CaptionBindNotify));
    FCaptionBinds.clear();
    for (const auto &subTable : FSubTables)
        delete subTable->GridSubForm;
    FSubTables.clear();
    delete FHistorySubForm.data();
    delete FFilesSubForm.data();
    // The rows go before the binds that refer to their controls.
    if (FBinds)
        FBinds->Clear();
    for (TWrapperDB *wrapper : FWrappers)
        delete wrapper;
    FWrappers.clear();
    FBinds.reset();
    // Closing has normally done this already; the call here covers a window destroyed without
    // being closed.
    UnregisterUserSessionForm(this);
}

void TEditForm::Log(const QString &AStep) const
{
    LogInfo(QStringLiteral("EditForm.") + FTableName + AStep);
}

void TEditForm::Initialize(QObject *ASatelliteForm, TTlmTable *ATable,
                           TEditFormNotifyEvent AOnNewRecord,
                           TEditFormShowValuesEvent AOnShowValues,
                           TEditFormNotifyEvent AOnCheckValues,
                           TEditFormNotifyEvent AOnApplyValues,
                           TEditFormNotifyEvent AOnAfterApply,
                           TEditFormNotifyEvent AOnAfterTransaction,
                           const TEditFormViewParams &AViewParams)
{
    // Must run before ExecuteAdd or ExecuteEdit, which use the table, the binds and the tab strip
    // set here. ATable is dereferenced at once and may not be null, while the satellite and each
    // of the callbacks may be empty.
    FTable = ATable;
    FTableName = ATable->TableName();
    Log(QStringLiteral(".Initialize.Begin"));
    FSatelliteForm = ASatelliteForm;
    // The satellite's listeners are silent once the window has closed.
    BelongsToWindow(ASatelliteForm, this);
    if (ASatelliteForm)
        // The window goes with its satellite, closed from then on: its
        // controls call back into the satellite.
        connect(ASatelliteForm, &QObject::destroyed, this, [this] {
            MarkWindowClosed(this);
            deleteLater();
        });
    FOnNewRecord = std::move(AOnNewRecord);
    FOnShowValues = std::move(AOnShowValues);
    FOnCheckValues = std::move(AOnCheckValues);
    FOnApplyValues = std::move(AOnApplyValues);
    FOnAfterApply = std::move(AOnAfterApply);
    FOnAfterTransaction = std::move(AOnAfterTransaction);
    FViewParams = AViewParams;
    FBinds = std::make_unique<TBinds>(AViewParams.ActualOnDate);
    const QScreen *screen = QGuiApplication::primaryScreen();
    // A primary screen 799 pixels high or less takes the lower initial tab height; 800 already
    // takes the normal one.
    const bool lowScreen = screen && screen->geometry().height() <= 799;
    FInitialTabSize = QSize(EditFormInitialTabWidth, lowScreen ? EditFormInitialTabHeightLowScreen
                                                               : EditFormInitialTabHeight);
    if (FViewParams.Options & efoMaximized && screen)
        move(screen->availableGeometry().center() - rect().center());
    if (FTable->ImageIndex() >= 0)
        if (TGlobal *global = Global())
            setWindowIcon(QIcon(QPixmap::fromImage(global->iml16()->Image(FTable->ImageIndex()))));
    FChromeTabs = new TChromeTabs(this);
    if (TGlobal *global = Global())
        FChromeTabs->SetImages(global->iml16());
    InitChromeTabsLookAndFeel(FChromeTabs);
    // A page's name is shown whole ("Шаги мастера бронирования") where the
    // strip has room; a narrower tab keeps it in its tooltip.
    FChromeTabs->SetTabWidthLimit(EditFormTabWidthLimit);
    FChromeTabs->setToolTipDuration(-1);
    // More pages than the window shows side by side: the strip scrolls to
    // the rest with its arrow buttons.
    FChromeTabs->setUsesScrollButtons(true);
    connect(FChromeTabs, &QTabBar::currentChanged, this, [this](int AIndex) { TabBarChanged(AIndex); });
    setTabOrder(FChromeTabs, FOK);
    Log(QStringLiteral(".Initialize.End"));
}

void TSimpleEditForm::Initialize(TTlmTable *ATable, const TEditFormViewParams &AViewParams)
{
    // Without a satellite or callbacks the Do... methods for those events do nothing, and
    // closeEvent deletes the window directly instead of through a satellite.
    TEditForm::Initialize(nullptr, ATable, {}, {}, {}, {}, {}, {}, AViewParams);
}

// ---- the events of callers

void TEditForm::DoAfterApply()
{
    if (FOnAfterApply)
        FOnAfterApply(this);
}

void TEditForm::DoAfterTransaction()
{
    if (FOnAfterTransaction)
        FOnAfterTransaction(this);
}

void TEditForm::DoApplyValues()
{
    if (FOnApplyValues)
        FOnApplyValues(this);
}

void TEditForm::DoCheckValues()
{
    if (FOnCheckValues)
        FOnCheckValues(this);
}

void TEditForm::DoNewRecord()
{
    if (FOnNewRecord)
        FOnNewRecord(this);
}

void TEditForm::DoShowValues(bool AIsRecordCopy)
{
    if (FOnShowValues)
        FOnShowValues(this, AIsRecordCopy);
}

void TEditForm::DoUpdateCaption(QString &ACaption)
{
    if (OnUpdateCaption)
        OnUpdateCaption(this, ACaption);
}

// ---- adding and editing

bool TEditForm::ExecuteAdd(const TAddFormParams &AParams, const QString &ACaption)
{
    FCaption = ACaption;
    FAppending = true;
    // The new record gets its identifier before anything is written, so it is known while the
    // window is still being filled.
    FRecordID = GenerateUniqueID();
    FAddFormParams = AParams;
    {
        TWaitCursor wait;
        AddFilesTab();
        if (!AParams.CopyBasedOn.isEmpty()) {
            // The lock is held through ShowValues, which reads the row that Locate has just made
            // current.
            TTableReadLock lock(FTable);
            FTable->Locate(AParams.CopyBasedOn, etloRaiseException);
            FIsRecordCopy = true;
            ShowValues(true);
        } else {
            PrepareNewRecord();
        }
    }
    // Only the modal mode can report whether the record was applied. Otherwise the window is
    // merely shown and false comes back at once, whatever the user does later.
    if (AParams.ModalMode) {
        exec();
        return FApplyed;
    }
    show();
    return false;
}

void TEditForm::ExecuteEdit(const TEditFormParams &AParams, const QString &ACaption)
{
    FCaption = ACaption;
    FRecordID = AParams.RecordID;
    FEditFormParams = AParams;
    {
        TWaitCursor wait;
        AddFilesTab();
        if (!FTable->GetIsIndependent() && !(FViewParams.Options & efoNoHistory))
            AddHistoryTab();
        // Locating, the access check and both readings of the values happen under one lock, so
        // they all refer to the same current row. Letting go in between could allow the table to
        // move to another record.
        TTableReadLock lock(FTable);
        FTable->Locate(FRecordID, etloRaiseException);
        CurrentCheckReadAccess(FTable, true);
        TakeReadValues();
        ShowValues(false);
    }
    show();
}

void TEditForm::PrepareNewRecord()
{
    Log(QStringLiteral(".NewRecord.Begin"));
    // Without write access the window still opens, but read-only and with OK disabled.
    if (!FTable->UserHasWriteAccess()) {
        Log(QStringLiteral(".CheckWriteAccess Restrict"));
        SetReadOnly(true);
    }
    FBinds->NewRecord();
    // Initial values of bound fields go into their controls (those the kind
    // cannot show are dropped); the others are written when appending.
    for (int i = FAddFormParams.InitialValuesFields.size() - 1; i >= 0; --i) {
        TBind *bind = FBinds->FindByField(FAddFormParams.InitialValuesFields[i]);
        if (!bind)
            continue;
        ShowInitialValue(bind, FAddFormParams.InitialValues[i]);
        // Deleting an entry shifts those behind it, which is why the loop runs from the end: with
        // entries 0, 1 and 2, removing 2 leaves 0 and 1 where they were. Entries that stay in the
        // list are those without a bind.
        FAddFormParams.DeleteInitialValue(i);
    }
    UpdateDeleteAction(true);
    Log(QStringLiteral(".NewRecord.Event"));
    // The caller's event comes after the defaults and the initial values, so it sees them and can
    // replace them.
    DoNewRecord();
    Log(QStringLiteral(".NewRecord.End"));
}

void TEditForm::ShowValues(bool AIsRecordCopy)
{
    Log(QStringLiteral(".ShowValues.Begin ") + (AIsRecordCopy ? u'1' : u'0'));
    // A copy will become a new record, so the right to write to the table decides. For an existing
    // record the rights on the current row decide, which is why the caller must have located it
    // under a lock.
    if (AIsRecordCopy) {
        if (!FTable->UserHasWriteAccess()) {
            Log(QStringLiteral(".CheckWriteAccess Restrict"));
            SetReadOnly(true);
        }
        UpdateDeleteAction(true);
    } else {
        if (!CurrentCheckWriteAccess(FTable, false)) {
            Log(QStringLiteral(".CheckWriteAccess Restrict"));
            SetReadOnly(true);
        }
        UpdateDeleteAction(CurrentCheckDeleteAccess(FTable, false));
    }
    FBinds->ShowValues(AIsRecordCopy);
    for (TUserDataFieldsSubForm *panel : std::as_const(FUserDataFieldsSubForms))
        panel->ShowValues();
    // The lists of sub-tables are filtered only for an existing record; for a copy they are left
    // as they are.
    if (!AIsRecordCopy)
        for (const auto &subTable : FSubTables)
            SubTableRefreshFilter(subTable.get());
    Log(QStringLiteral(".ShowValues.Event"));
    DoShowValues(AIsRecordCopy);
    // Groups are expanded last, so that values set by the caller's event count as well as those
    // from the binds.
    for (TWrapperDB *wrapper : FWrappers)
        wrapper->ExpandGroupsWithValues();
    Log(QStringLiteral(".ShowValues.End"));
}

void TEditForm::UpdateDeleteAction(bool ACurrentRecordDeletable)
{
    // The view option wins over the rights: with efoDisableDelete the command is disabled even for
    // a record the user may delete.
    FRecordDelete->setEnabled(!(FViewParams.Options & efoDisableDelete) &&
                              ACurrentRecordDeletable);
}

// ---- the first show

void TEditForm::showEvent(QShowEvent *AEvent)
{
    TBaseForm::showEvent(AEvent);
    // The filter sits on the application, so keys meant for any control of the window pass through
    // eventFilter first. It is taken off again on hiding, so a hidden window does not look at
    // them.
    qApp->installEventFilter(this);
    // FirstShow moves the state on to efsShowing, so a window hidden and shown again is not sized
    // or registered a second time.
    if (FFormState == efsPrepare)
        FirstShow();
}

void TEditForm::hideEvent(QHideEvent *AEvent)
{
    Log(QStringLiteral(".Hide"));
    setAcceptDrops(false);
    qApp->removeEventFilter(this);
    TBaseForm::hideEvent(AEvent);
}

void TEditForm::UpdateMoreCommands()
{
    TTlmCustomDataBase *db = FTable->DataBase();
    // Single-record tables, independent tables and the log table have no use of this menu, so the
    // whole button goes and its commands need no further decision.
    const bool hidden = FTable->HasOption(etoSingleRecordTable) || FTable->GetIsIndependent() ||
                        dynamic_cast<TLogTable *>(FTable);
    FMore->setVisible(!hidden);
    if (hidden)
        return;
    FCallTrigger->setVisible(bool(EditFormHooks().EventPicker) &&
                             TriggerEvents().HasTriggersForTable(FTable));
    // Sending to the chat needs three things together: the hook, a database and the enabled
    // module.
    FSendToChat->setVisible(bool(EditFormHooks().SendToChat) && db &&
                            db->EnabledModules().contains(EditFormChatModule));
}

void TEditForm::FirstShow()
{
    Log(QStringLiteral(".Show"));
    if (FAppending)
        RegisterUserSessionForm(this);
    else
        RegisterUserSessionEditForm(FEditFormParams, this);
    UpdateMoreCommands();
    SizeWindow();
    LayoutControls();
    FTrackResize = true;
    // The focus goes to the first of these that is set: the initial bind, the initial widget, the
    // first control of the active tab. If the initial bind has no control yet, the later choices
    // are not tried.
    if (FInitialControl) {
        if (QWidget *control = FInitialControl->GetControl())
            control->setFocus();
    } else if (FInitialControl2) {
        FInitialControl2->setFocus();
    } else if (FActiveTab) {
        if (QWidget *first = FirstTabControl(FActiveTab->Panel))
            first->setFocus();
    }
    // Filling the controls must not count as a change by the user. Without this reset CloseQuery
    // could ask to save a window nobody touched. It also means that a fresh copy closed untouched
    // asks nothing.
    FBinds->ResetChanged();
    FFormState = efsShowing;
    // No field made on first need shows in the caption (see MadeFieldCount).
    for (int i = 0; i < FTable->MadeFieldCount(); ++i) {
        TTlmField *field = FTable->MadeFields(i);
        if (!field->Options().Contains(foShowInEditFormCaption))
            continue;
        TBind *bind = FBinds->FindByField(field);
        // A lookup's name shows through the bind of its identifier.
        if (!bind)
            if (auto *lookup = dynamic_cast<TTlmLookupField *>(field->Owner()))
                bind = FBinds->FindByField(lookup->ID());
        if (!bind)
            continue;
        // Each bind registered here is kept in FCaptionBinds so that the destructor can unregister
        // it.
        bind->RegisterListener(TItfNotifyEvent::Method(this, &TEditForm::CaptionBindNotify));
        FCaptionBinds << bind;
    }
    UpdateCaption();
    // Files can be dropped on the window only when it has a files tab.
    setAcceptDrops(FFilesTab != nullptr);
}

int TEditForm::ContentTabWidth(int AWidth) const
{
    int width = AWidth;
    for (size_t i = 0; i < FTabs.size(); ++i) {
        const TEditFormTabObject *tab = FTabs[i].get();
        // Hidden tabs and pages without field rows do not widen the window.
        if (!FChromeTabs->isTabVisible(int(i)) || !tab->Wrapper)
            continue;
        const QLayout *layout = tab->Panel->layout();
        const QMargins margins = layout ? layout->contentsMargins() : QMargins();
        // With AWidth 600 and a page whose rows need 640 plus margins of 8 on either side, the
        // result is 656. It never falls below AWidth.
        width =
            std::max(width, tab->Wrapper->MinimumContentWidth() + margins.left() + margins.right());
    }
    return width;
}

int TEditForm::ContentTabHeight(int AWidth) const
{
    int height = EditFormLeastTabHeight;
    for (size_t i = 0; i < FTabs.size(); ++i) {
        const TEditFormTabObject *tab = FTabs[i].get();
        if (!FChromeTabs->isTabVisible(int(i)))
            continue;
        // What the page's layout holds at its least (a list's rows, a
        // panel's controls), and the field rows whole, without a scroll.
        QLayout *layout = tab->Panel->layout();
        int need = layout ? layout->minimumSize().height() : 0;
        if (tab->Wrapper) {
            const QMargins margins = layout ? layout->contentsMargins() : QMargins();
            // The rows are measured for the width left inside the margins, so the final tab width
            // must be known before this is called. If the layout needs 300 and the rows need 410
            // with margins of 6 above and below, the page needs 422.
            need = std::max(need, tab->Wrapper->MinimumContentHeight(AWidth - margins.left() -
                                                                     margins.right()) +
                                      margins.top() + margins.bottom());
        }
        height = std::max(height, need);
    }
    return height;
}

QSize TEditForm::NaturalSize() const
{
    QSize tabArea = FInitialTabSize;
    if (FViewParams.Options & efoHeightSmall) {
        // The small window takes its fixed height and the initial width; its pages are not
        // measured at all.
        tabArea.setHeight(EditFormSmallTabHeight);
    } else if (!FTabs.empty()) {
        // The pages of field rows widen the window and make it as high as
        // they need; a page of a designed size keeps it at least as high as
        // it was designed.
        tabArea.setWidth(ContentTabWidth(tabArea.width()));
        const int need = ContentTabHeight(tabArea.width());
        // With an initial height of 500 and a need of 420, a designed page stays at 500 while a
        // window of plain field rows shrinks to 420. A need of 560 gives 560 in both cases.
        tabArea.setHeight(FDesignedTabHeight ? std::max(tabArea.height(), need) : need);
    }
    return EditFormClientSize(tabArea, EditFormSpacingUnit, FTabsVisible,
                              FChromeTabs ? FChromeTabs->sizeHint().height() : 0, FOK->height()) +
           QSize(0, FBottomPanel ? FBottomPanel->height() : 0);
}

void TEditForm::SizeWindow()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (FViewParams.Options & efoPreMaximized && screen) {
        // Nearly the whole screen, and on it: the title bar and the buttons
        // stay where the user reaches them.
        resize(screen->availableGeometry().size() - QSize(100, 120));
        // On an available area of 1920 x 1040 the window becomes 1820 x 920 and is then placed.
        PlaceOnScreen(screen->availableGeometry());
    } else {
        QSize size = NaturalSize();
        // On a small screen (or a large scale) the window shrinks to the
        // screen: its OK and Cancel must not fall below the edge.
        if (screen)
            size = size.boundedTo(screen->availableGeometry().size() -
                                  (frameGeometry().size() - geometry().size()));
        // The size is set even when the window is maximized next, so that it has a sensible one to
        // return to when restored.
        resize(size);
        if (FViewParams.Options & efoMaximized)
            setWindowState(windowState() | Qt::WindowMaximized);
        else if (screen)
            PlaceOnScreen(screen->availableGeometry());
    }
}

// The dialog placed itself for the size it had before it was sized: centre
// it again over its owner and keep it on the screen, the title bar first.
void TEditForm::PlaceOnScreen(const QRect &)
{
    PlaceWindowOnScreen(this);
}

// ---- the caption

void TEditForm::SetCaption(const QString &ACaption)
{
    if (ACaption == FCaption)
        return;
    FCaption = ACaption;
    UpdateCaption();
}

void TEditForm::UpdateCaption()
{
    // The title is built from FCaption each time and FCaption itself is not touched, so texts do
    // not pile up. With the caption "Файл" and two bound edits holding "A" and "B" the title reads
    // "Файл A B".
    QString caption = FCaption;
    for (TBind *bind : std::as_const(FCaptionBinds)) {
        auto *edit = qobject_cast<QLineEdit *>(bind->Control());
        // Only binds shown in a line edit add to the title; other kinds of control are passed
        // over.
        if (!edit)
            continue;
        QString text = edit->text();
        // A string field may turn what is typed into another form, and the title shows that form
        // rather than the raw text.
        if (auto *string = dynamic_cast<TTlmCustomStringField *>(bind->Field());
            string && dynamic_cast<TStringInEditBind *>(bind))
            text = string->TransformEditingString(text);
        caption += u' ' + text;
    }
    // The caller's event comes last and gets the finished text by reference, so it can add to it
    // or replace it.
    DoUpdateCaption(caption);
    setWindowTitle(caption);
}

void TEditForm::CaptionBindNotify(TItfObject *, NativeInt ANotify, NativeInt, NativeInt)
{
    if (ANotify == TBind::BindChangedNotify)
        UpdateCaption();
}

// ---- read-only, changes, barcodes

bool TEditForm::ReadOnly() const
{
    return FReadOnly;
}

void TEditForm::SetReadOnly(bool AValue)
{
    Log(QStringLiteral(".SetReadOnly ") + (AValue ? u'1' : u'0'));
    // An unchanged value ends here, before the binds are touched. A real change needs FBinds, so
    // it is possible only after Initialize. While read-only, CloseQuery lets the window go without
    // a question.
    if (AValue == FReadOnly)
        return;
    FReadOnly = AValue;
    FBinds->SetReadOnly(AValue);
    FOK->setEnabled(!AValue);
}

void TEditForm::SetChanged()
{
    FBinds->SetChanged();
}

void TEditForm::SetBarcodeControl(QWidget *AControl)
{
    // Before Initialize there is no table yet, so the active database is asked. When the module is
    // off the control is not remembered, and Enter in it behaves as in any other control.
    TTlmCustomDataBase *db = FTable ? FTable->DataBase() : ActiveDataBase();
    if (db && db->EnabledModules().contains(EditFormBarcodeModule))
        FBarcodeControls << AControl;
}

// ---- closing

void TEditForm::PostClose()
{
    // Closing waits for the next turn of the event loop, so the click or key handler that asked
    // for it finishes first. With the window as context, the timer is dropped if the window is
    // destroyed before that.
    QTimer::singleShot(0, this, [this] { close(); });
}

void TEditForm::btOKClick()
{
    Log(QStringLiteral(".OK"));
    // If applying throws, the two lines below are skipped: the window stays open with the user's
    // input, and the click handler reports the error. On success FSaveOnClose keeps CloseQuery
    // from asking again.
    ApplyValues();
    FSaveOnClose = true;
    PostClose();
}

void TEditForm::btCancelClick()
{
    Log(QStringLiteral(".Cancel"));
    // Cancel does not discard changes by itself: the close goes through CloseQuery, which asks
    // when something was changed.
    PostClose();
}

void TEditForm::ForceClose()
{
    // Skips the question in CloseQuery, so changes not yet applied are lost. Unlike PostClose, it
    // closes at once.
    FForceClose = true;
    close();
}

void TEditForm::reject()
{
    // While the window closes, QDialog's own close hides it.
    if (FClosing) {
        TBaseForm::reject();
        return;
    }
    Log(QStringLiteral(".Reject"));
    // QDialog calls reject on Escape and would just hide the window. Going through close instead
    // brings in CloseQuery and the cleanup of closeEvent.
    close();
}

bool TEditForm::CloseQuery()
{
    // The question is asked only when the binds report a change and the window is neither forced
    // to close, already saved nor read-only.
    if (FForceClose || !FBinds || !FBinds->Changed() || FSaveOnClose || ReadOnly())
        return true;
    const QString question = LoadLocalizedString(EditFormSaveChanges);
    const int answer = EditFormPromptProc() ? EditFormPromptProc()(question)
                                            : TGlobal::PromptSaveOnExit(question);
    if (answer == mrCancel)
        return false;
    // After mrYes a failed save is reported and keeps the window open. Any answer other than
    // mrCancel and mrYes falls through and closes without saving.
    if (answer == mrYes) {
        try {
            ApplyValues();
        } catch (...) {
            ApplicationHandleException();
            return false;
        }
    }
    return true;
}

void TEditForm::closeEvent(QCloseEvent *AEvent)
{
    if (FClosing) {
        AEvent->accept();
        return;
    }
    if (!CloseQuery()) {
        AEvent->ignore();
        return;
    }
    // Set before the base handler runs, because QDialog's closeEvent calls reject, which would
    // otherwise call close once more.
    FClosing = true;
    Log(QStringLiteral(".Close"));
    UnregisterUserSessionForm(this);
    TBaseForm::closeEvent(AEvent);
    if (FSatelliteForm) {
        hide();
        // Only the satellite is deleted here; its destroyed signal, connected in Initialize, then
        // deletes the window. A window without a satellite schedules its own deletion at the end.
        FSatelliteForm->deleteLater();
        if (!isModal())
            QCoreApplication::processEvents();
        return;
    }
    deleteLater();
}

// ---- keys

bool TEditForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // The window sees the keys of its controls first.
    if (AEvent->type() != QEvent::KeyPress)
        return TBaseForm::eventFilter(AWatched, AEvent);
    auto *widget = qobject_cast<QWidget *>(AWatched);
    // The filter receives the events of the whole application, so keys for widgets of other
    // windows are passed on untouched.
    if (!widget || widget->window() != this)
        return TBaseForm::eventFilter(AWatched, AEvent);
    auto *key = static_cast<QKeyEvent *>(AEvent);
    Log(QStringLiteral(".FormKeyPress"));
    // Qt marks keys of the numeric pad with a modifier of its own. Dropping it lets the pad's
    // Enter count as a plain Enter below.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        (mods & Qt::ControlModifier) && FTabsVisible && !FTabs.empty() && FActiveTab) {
        QList<bool> visible;
        for (int i = 0; i < TabCount(); ++i)
            visible << FChromeTabs->isTabVisible(i);
        // Qt reports Shift+Tab as Backtab, so either sign means going backwards. The key is
        // consumed even when there is no other tab to go to.
        const bool back = key->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        const int next = EditFormNextVisibleTab(visible, ActiveTabIndex(), !back);
        if (next >= 0)
            SetActiveTabIndex(next);
        return true;
    }
    if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        // The parent is checked too because the keys may be aimed at the viewport, a child of the
        // text edit. Escape then closes the window by the usual way, with the question if
        // something changed.
        if (qobject_cast<QPlainTextEdit *>(widget) ||
            qobject_cast<QPlainTextEdit *>(widget->parentWidget())) {
            PostClose();
            return true;
        }
        for (const auto &subTable : FSubTables) {
            TGridSubForm *grid = subTable->GridSubForm;
            if (grid && grid->isAncestorOf(widget) && grid->Core().Table() &&
                (grid->Core().Table()->IsInserting() || grid->Core().Table()->IsEditing())) {
                // While a row of a sub-table is being inserted or edited, Escape gives up that row
                // and the window stays. With no row in work, the key goes on to the dialog.
                grid->Core().Table()->Cancel();
                return true;
            }
        }
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier)
        for (const QPointer<QWidget> &control : std::as_const(FBarcodeControls))
            if (control && (control == widget || control->isAncestorOf(widget))) {
                // A scanned barcode ends with Enter: not the default button's.
                keyPressEvent(key);
                return true;
            }
    return TBaseForm::eventFilter(AWatched, AEvent);
}

void TEditForm::keyPressEvent(QKeyEvent *AEvent)
{
    // Enter from a barcode control reaches here and goes no further.
    if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) &&
        AEvent->modifiers() == Qt::NoModifier)
        for (const QPointer<QWidget> &control : std::as_const(FBarcodeControls))
            if (control && control->hasFocus()) {
                // Accepting the key without calling the base class keeps QDialog from clicking the
                // default OK button, so a scan does not save and close the window.
                AEvent->accept();
                return;
            }
    TBaseForm::keyPressEvent(AEvent);
}

bool TEditForm::event(QEvent *AEvent)
{
    // Before Initialize there is no tab strip to restyle, so the event then goes to the base class
    // like any other.
    if (AEvent->type() == UserSessionStyleChangedEvent() && FChromeTabs) {
        ApplyLook();
        return true;
    }
    return TBaseForm::event(AEvent);
}
