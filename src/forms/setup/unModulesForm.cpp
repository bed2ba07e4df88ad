/*
 * Shows the program's modules as a check list and returns the codes of the checked ones.
 * TModulesSubForm joins a grid to its own TModulesFormTable, which holds the check marks, and
 * shows the count, description and help link beside it. Initialize must run before the list is
 * used: it fills the table, binds the grid and installs the event filter that turns clicks on the
 * check column into ToggleModule. TModulesForm wraps the sub form in a dialog that asks for write
 * access, and ModulesFormExecute runs that dialog.
 */
#include "forms/setup/unModulesForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baPlatform.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/setup/unModulesFormTable.h"
#include "engine/fields/unTlmNumberFields.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unModuleDescriptors.h"
#include "shell/unGlobal.h"
#include "shell/unWebLinks.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

constexpr TLocalizedString sCheckAll{u"Check all", u"Включить все"};
constexpr TLocalizedString sUncheckAll{u"Uncheck all", u"Отключить все"};
constexpr TLocalizedString sMore{u"More", u"Подробнее"};
constexpr TLocalizedString sModulesCaption{u"%1 modules", u"Модули %1"};
constexpr TLocalizedString sModulesTop{
    u"Enable needed modules for your company.",
    u"Ниже представлены дополнительные модули, имеющиеся в программе. Включите модули, которые "
    u"нужны для работы в вашей организации. Чтобы просмотреть описание модуля, щелкните по нему."};
constexpr TLocalizedString sCannotApply{u"Cannot apply the changes",
                                        u"Невозможно применить изменения"};
constexpr int kModulesFormImage = 17;

// Without a user session or without GenTable nothing restricts the change, so the answer is true;
// otherwise the session decides. The null tests come first because the last operand uses both.
bool ModulesWriteAccess()
{
    ITlmUserSession *session = TableUserSession();
    return !session || !GenTable || session->HasWriteAccess(GenTable);
}

} // namespace

TModulesSubForm::TModulesSubForm(QWidget *AParent)
    : QWidget(AParent), FTable(std::make_unique<TModulesFormTable>())
{
    setObjectName(QStringLiteral("ModulesSubForm"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FGrid = new TGridSubForm(this);
    layout->addWidget(FGrid, 1);

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(8, 0, 0, 0);
    FCount = new QLabel(right);
    FCount->setObjectName(QStringLiteral("lbCount"));
    rightLayout->addWidget(FCount);
    FDescription = new QLabel(right);
    FDescription->setObjectName(QStringLiteral("lbDescription"));
    FDescription->setWordWrap(true);
    // With a fixed width a long description wraps and grows downwards, and the grid keeps the
    // remaining width.
    FDescription->setFixedWidth(266);
    FDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Changes a copy of the palette, so the text looks disabled while the label itself stays
    // enabled.
    QPalette grey = FDescription->palette();
    grey.setColor(QPalette::WindowText,
                  QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    FDescription->setPalette(grey);
    rightLayout->addWidget(FDescription);
    rightLayout->addSpacing(8);
    FMore = new QLabel(right);
    FMore->setTextFormat(Qt::RichText);
    FMore->setVisible(false);
    connect(FMore, &QLabel::linkActivated, this, [](const QString &ALink) { OpenWebLink(ALink); });
    rightLayout->addWidget(FMore, 0, Qt::AlignLeft);
    rightLayout->addStretch(1);
    auto *checkAll = new QPushButton(LoadLocalizedString(sCheckAll), right);
    connect(checkAll, &QPushButton::clicked, this, [this] { SetAllChecked(true); });
    auto *uncheckAll = new QPushButton(LoadLocalizedString(sUncheckAll), right);
    connect(uncheckAll, &QPushButton::clicked, this, [this] { SetAllChecked(false); });
    rightLayout->addWidget(checkAll);
    rightLayout->addWidget(uncheckAll);
    layout->addWidget(right);
}

// The grid is deleted by hand because Qt would free child widgets only in the QWidget destructor,
// after the FTable member is already gone, and the grid would then refer to a freed table.
TModulesSubForm::~TModulesSubForm()
{
    // The grid goes before its table; its list sends events while it is
    // freed, and none reach this window any more.
    if (FGridViewport)
        FGridViewport->removeEventFilter(this);
    // Both pointers are cleared before the delete, since eventFilter and hideEvent test them and
    // may be called while the grid is going away.
    FGridViewport = nullptr;
    TGridSubForm *grid = FGrid;
    FGrid = nullptr;
    delete grid;
}

// The table is filled before the grid is bound to it. Without a session the second argument is
// false.
void TModulesSubForm::Initialize(const TIntegerDynArray &AModules)
{
    ITlmUserSession *session = TableUserSession();
    FTable->Initialize(AModules, session && session->GodMode());
    FGrid->Core().Initialize(FTable.get(),
                             {gfoHideAddButton, gfoHideEditButton, gfoHideMoreCommandsButton,
                              gfoHideShowMinorFieldsButton, gfoHideFastFilters, gfoHideHeader,
                              gfoColumnAutoWidth, gfoNoHorzLinesForGroupedSort, gfoExpandButtons});
    // The grid's own editing is off; check marks change through ToggleModule and SetAllChecked
    // instead.
    FGrid->Core().SetReadOnly(true);
    FGrid->Core().OnSelect = [this](QObject *) { UpdateDescription(); };
    // Mouse events of a scrolling view arrive at its viewport, so the filter goes there and not on
    // the list itself.
    FGridViewport = FGrid->TreeList()->viewport();
    FGridViewport->installEventFilter(this);
    FGrid->setFocus();
    UpdateCount();
    UpdateDescription();
}

// Selected here means checked. The highlighted rows are something else: UpdateDescription asks the
// grid for those.
TIntegerDynArray TModulesSubForm::SelectedModules()
{
    return FTable->SelectedModules();
}

// The count label does not follow the table by itself, so each change of the check marks is
// followed by UpdateCount.
void TModulesSubForm::ToggleModule(const TID &ACode)
{
    FTable->ToggleModule(ACode);
    UpdateCount();
}

void TModulesSubForm::SetAllChecked(bool AValue)
{
    FTable->SetAllChecked(AValue);
    UpdateCount();
}

void TModulesSubForm::UpdateCount()
{
    FCount->setText(FTable->CountText());
}

// Describes a module only when exactly one row is highlighted. With none or several, or when the
// row is not found, the descriptor stays null and the link is hidden.
void TModulesSubForm::UpdateDescription()
{
    const TIDs selected = FGrid->Core().SelectedIDs();
    TModuleDescriptor *descriptor = nullptr;
    if (selected.size() == 1) {
        // Locate moves the table's current row and CurrentDescriptor reads from it, so both run
        // under one lock.
        TTableReadLock lock(FTable.get());
        if (FTable->Locate(selected.first()))
            descriptor = FTable->CurrentDescriptor();
    }
    FDescription->setText(ModuleDescriptionText(descriptor));
    const QString link = descriptor ? GetHelpURL(descriptor->Link) : QString();
    FMore->setToolTip(link);
    FMore->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(link.toHtmlEscaped(), LoadLocalizedString(sMore).toHtmlEscaped()));
    FMore->setVisible(descriptor && !descriptor->Link.isEmpty() &&
                      ApplicationSession()->ShowWebLinks());
}

void TModulesSubForm::showEvent(QShowEvent *AEvent)
{
    QWidget::showEvent(AEvent);
    FGrid->SetFormShowing(true);
}

void TModulesSubForm::hideEvent(QHideEvent *AEvent)
{
    QWidget::hideEvent(AEvent);
    if (FGrid)
        FGrid->SetFormShowing(false);
}

// Watches without consuming: after a toggle the event still goes on to the base class, so a click
// on a check mark can also select its row.
bool TModulesSubForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    TID code;
    if (FGridViewport && GridFieldCellClicked(FGrid, AWatched, AEvent, FTable->Checked(), code)) {
        // Exceptions are handled here because they must not travel through Qt's event dispatch.
        // The OK button's handler below does the same.
        try {
            ToggleModule(code);
        } catch (...) {
            ApplicationHandleException();
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

// ------------------------------------------------------------------ dialog

TModulesForm::TModulesForm(QWidget *AParent) : TBaseForm(AParent)
{
    setObjectName(QStringLiteral("ModulesForm"));
    setWindowTitle(FormatLocalizedString(sModulesCaption, {ProductName}));
    setWindowIcon(QIcon(QPixmap::fromImage(Global()->iml16()->Image(kModulesFormImage))));
    resize(800, 560);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QLabel(LoadLocalizedString(sModulesTop), this);
    top->setWordWrap(true);
    layout->addWidget(top);
    FSubForm = new TModulesSubForm(this);
    layout->addWidget(FSubForm, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FOK = new QPushButton(QStringLiteral("OK"), this);
    FOK->setDefault(true);
    // Without write access the list can still be opened and read, but not confirmed.
    FOK->setEnabled(ModulesWriteAccess());
    connect(FOK, &QPushButton::clicked, this, [this] {
        try {
            OKClick();
        } catch (...) {
            ApplicationHandleException();
        }
    });
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(FOK);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

// Tests the access again at the click, as the button's state dates from construction. When it
// throws, accept is not reached and the dialog stays open.
void TModulesForm::OKClick()
{
    LogInfo(QStringLiteral("ModulesForm.OK"));
    if (!ModulesWriteAccess())
        throw Exception(LoadLocalizedString(sCannotApply));
    accept();
}

// AModules is both the initial set of check marks and the result; on cancel it keeps its value.
// True means that OK was pressed, not that the set differs, so the caller has to compare if that
// matters.
bool ModulesFormExecute(TIntegerDynArray &AModules)
{
    LogInfo(QStringLiteral("ModulesFormExecute"));
    TModulesForm form;
    form.SubForm()->Initialize(AModules);
    if (form.exec() != QDialog::Accepted)
        return false;
    AModules = form.SubForm()->SelectedModules();
    return true;
}
