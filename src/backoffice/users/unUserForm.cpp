/*
 * Edits a user account in a TEditForm window that TUserForm builds and serves through callbacks:
 * one for a new record, one to show values and one to apply them. The rights live in FRights over
 * the access items gathered from the views. The list only points at those items, so the state menu
 * and the restriction dialog change the items themselves and the list is then repainted.
 * Initialize has to run before the form is used, and FLockCount keeps loading rights from counting
 * as an edit.
 */
#include "backoffice/users/unUserForm.h"

#include "backoffice/users/unUserAccessItemForm.h"
#include "base/process/cuLog.h"
#include "base/process/cuPasswords.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapKinds.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditForm.h"
#include "forms/pickers/unSelectClient.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "model/rights/unAccessItems.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"
#include "shell/dialogs/unPasswordForms.h"
#include "shell/main/unMainForm.h"
#include "shell/unGlobal.h"
#include "shell/unViews.h"

#include <QAction>
#include <QClipboard>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace
{

constexpr int kUfUserImage = 3;
constexpr int kUfAdminImage = 116;
constexpr int kUfSessionImage = 66;
constexpr int kUfMoreImage = 11;

// A local static handed out by reference: SetUserFormPickers writes it and the executor reads it.
// While it is empty the normal selection dialog is used.
std::function<bool(TID &)> &UfEmployeePicker()
{
    static std::function<bool(TID &)> picker;
    return picker;
}

std::function<bool(TID &)> &UfPartnerPicker()
{
    static std::function<bool(TID &)> picker;
    return picker;
}

TUsersTable *UfUsers()
{
    return dynamic_cast<TUsersTable *>(UsersTable);
}

// Locate moves the table's current record, so the lock is held until the name has been read. A
// missing table, an empty ID and an unknown ID all give an empty name.
QString UfPersonName(TTlmTable *ATable, const TID &AID)
{
    if (!ATable || AID.isEmpty())
        return {};
    TTableReadLock lock(ATable);
    return ATable->Locate(AID) ? ATable->CurrentDisplayName() : QString();
}

TUserSession *UfSession()
{
    return Global() ? &Global()->UserSession() : nullptr;
}

// Paints a line: the item at its depth, the restriction mark, the state and
// a dotted line under it.
class TUserRightsDelegate : public QStyledItemDelegate
{
public:
    explicit TUserRightsDelegate(TUserRightsListBox *AList)
        : QStyledItemDelegate(AList), FList(AList)
    {
    }

    // Fixes the height for every line, which the list relies on when it declares its item sizes
    // uniform.
    QSize sizeHint(const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(AOption, AIndex);
        size.setHeight(TUserRightsListBox::ItemHeight);
        return size;
    }

    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override
    {
        TAccessItem *item = FList->ItemAt(AIndex.row());
        if (!item)
            return;
        const QRect r = AOption.rect;
        const bool selected = AOption.state.testFlag(QStyle::State_Selected);
        const QPalette &pal = AOption.palette;
        APainter->fillRect(r, selected ? pal.highlight() : pal.base());
        APainter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        TImageList *images = Global() ? Global()->iml16() : nullptr;
        const int imageWidth = images ? images->Width() : 16;
        // Each level indents by 20 pixels: depth 1 starts 3 pixels from the left edge and depth 2
        // starts at 23. With 16-pixel pictures the captions then begin at 25 and 45.
        int x = r.left() + 20 * TUserRights::Depth(item) - 17;
        const int imageTop = r.top() + (r.height() - imageWidth) / 2;
        if (images && item->ImageIndex >= 0)
            images->Draw(*APainter, x, imageTop, item->ImageIndex);
        x += imageWidth + 6;
        const QFontMetrics fm(AOption.font);
        // QRect::right() is the last pixel inside the rectangle, hence the 1. The mouse handler
        // computes the same border, and the two have to agree or clicks would miss the painted
        // state.
        const int stateLeft = r.right() + 1 - TUserRightsListBox::StateAreaWidth;
        // Leaves room for the restriction mark with 4 pixels on either side. With the state at
        // 300, 16-pixel pictures and a caption from 25, the caption ends at 276 and the mark
        // covers 280 to 296. A list too narrow for this gives width 0 instead of a negative one.
        QRect captionRect(x, r.top(), qMax(0, stateLeft - x - imageWidth - 8), r.height());
        APainter->drawText(captionRect, Qt::AlignVCenter | Qt::AlignLeft,
                           fm.elidedText(item->Caption, Qt::ElideRight, captionRect.width()));
        const TUserRightsLineLook look = UserRightsLineLook(*item);
        if (images && look.Restricted)
            images->Draw(*APainter, stateLeft - 4 - imageWidth, imageTop,
                         UserRightsRestrictedImage);
        int textLeft = stateLeft;
        if (images && look.ImageIndex >= 0) {
            images->Draw(*APainter, stateLeft, imageTop, look.ImageIndex);
            textLeft = stateLeft + imageWidth + 4;
        }
        // A line without a state text still gets a dotted line, 86 pixels long, so that there is
        // something to click on.
        const int textWidth = look.Text.isEmpty() ? 86 : fm.horizontalAdvance(look.Text);
        if (!look.Text.isEmpty())
            APainter->drawText(QRect(textLeft, r.top(), r.right() - textLeft, r.height()),
                               Qt::AlignVCenter | Qt::AlignLeft, look.Text);
        QPen dots(selected ? pal.highlightedText().color() : pal.placeholderText().color());
        dots.setStyle(Qt::DotLine);
        APainter->setPen(dots);
        const int lineY = r.top() + (r.height() + fm.height()) / 2;
        APainter->drawLine(textLeft, lineY, textLeft + textWidth, lineY);
    }

private:
    TUserRightsListBox *FList;
};

} // namespace

// ---------------------------------------------------------------- the list

TUserRightsListBox::TUserRightsListBox(QWidget *AParent) : QListWidget(AParent)
{
    // A view does not own its delegate, so the list is passed as the parent and deletes it.
    setItemDelegate(new TUserRightsDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The pointer was stored as void * by FillList and is cast back to the same type here. A row
// outside the list, such as -1 when nothing is selected, answers nullptr.
TAccessItem *TUserRightsListBox::ItemAt(int ARow) const
{
    QListWidgetItem *line = item(ARow);
    return line ? static_cast<TAccessItem *>(line->data(Qt::UserRole).value<void *>()) : nullptr;
}

void TUserRightsListBox::mousePressEvent(QMouseEvent *AEvent)
{
    // Other buttons are swallowed before the base class sees them, so they do not change the
    // selection.
    if (AEvent->button() != Qt::LeftButton) {
        AEvent->accept();
        return;
    }
    // The base class selects the line first; the click on the state area is reported afterwards.
    QListWidget::mousePressEvent(AEvent);
    const QModelIndex index = indexAt(AEvent->position().toPoint());
    if (!index.isValid())
        return;
    const QRect r = visualRect(index);
    const QPoint p = AEvent->position().toPoint();
    // Passes the point just under the line in screen coordinates, so the menu opens below the line
    // at the mouse's horizontal position.
    if (p.x() >= r.right() + 1 - StateAreaWidth && OnStateClick)
        OnStateClick(index.row(), viewport()->mapToGlobal(QPoint(p.x(), r.bottom() + 1)));
}

// ---------------------------------------------------------------- the dialog

TUserForm::TUserForm() : FAccessItems(std::make_unique<TAccessItems>())
{
    pm1 = new QMenu();
    miNone = pm1->addAction(QStringLiteral("Недоступно"));
    miRead = pm1->addAction(QStringLiteral("Просмотр"));
    miWrite = pm1->addAction(QStringLiteral("Редактирование"));
    miAccess = pm1->addAction(QStringLiteral("Доступно"));
    pm1->addSeparator();
    miReadAddits = pm1->addAction(QStringLiteral("Уточнить просмотр..."));
    miWriteAddits = pm1->addAction(QStringLiteral("Уточнить редактирование..."));
    // Makes one handler per choice with the choice captured by value. Errors are handled inside,
    // because exceptions must not travel through Qt's signal delivery.
    auto state = [this](TUserRightsChoice AChoice) {
        return [this, AChoice] { RunHandlingExceptions([&] { SetRightsState(AChoice); }); };
    };
    connect(miNone, &QAction::triggered, this, state(urcNone));
    connect(miRead, &QAction::triggered, this, state(urcRead));
    connect(miWrite, &QAction::triggered, this, state(urcWrite));
    connect(miAccess, &QAction::triggered, this, state(urcAccess));
    connect(miReadAddits, &QAction::triggered, this,
            [this] { RunHandlingExceptions([&] { EditAddits(false); }); });
    connect(miWriteAddits, &QAction::triggered, this,
            [this] { RunHandlingExceptions([&] { EditAddits(true); }); });
    pmMore = new QMenu();
    connect(pmMore->addAction(QStringLiteral("Копировать права")), &QAction::triggered, this,
            [this] { RunHandlingExceptions([&] { CopyRights(); }); });
    connect(pmMore->addAction(QStringLiteral("Вставить права")), &QAction::triggered, this,
            [this] { RunHandlingExceptions([&] { PasteRights(); }); });
    pmMore->addSeparator();
    connect(pmMore->addAction(QStringLiteral("Все разрешено")), &QAction::triggered, this,
            [this] { RunHandlingExceptions([&] { AllowDenyAll(true); }); });
    connect(pmMore->addAction(QStringLiteral("Все запрещено")), &QAction::triggered, this,
            [this] { RunHandlingExceptions([&] { AllowDenyAll(false); }); });
}

TUserForm::~TUserForm()
{
    // The edit window goes with the dialog (it listens to its destruction).
    delete pm1;
    delete pmMore;
}

// Gathers the access items, builds the rights over them and then the window with its three pages.
// It throws when there is no users table; the executors catch that, delete the form and pass the
// error on.
void TUserForm::Initialize()
{
    TWaitCursor wait;
    TUsersTable *users = UfUsers();
    if (!users)
        throw Exception(QStringLiteral("Таблица пользователей недоступна"));
    // The views supply the items, so without a main window this step adds none. It has to precede
    // the creation of FRights, which works on the filled collection.
    if (MainForm() && MainForm()->ViewsContainer())
        MainForm()->ViewsContainer()->FillAccessItems(*FAccessItems);
    FRights = std::make_unique<TUserRights>(*FAccessItems);

    FEditForm = new TEditForm(QApplication::activeWindow());
    FEditForm->Initialize(
        this, users, [this](TEditForm *) { NewRecord(); },
        [this](TEditForm *, bool) { ShowValues(); }, {}, [this](TEditForm *) { ApplyValues(); },
        {}, {});

    TWrapperDB *main = FEditForm->AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
    AddField(main, users->Login());
    // A read-only row that shows just asterisks; the value itself is kept in FPasswordString and
    // changes through the button beside it.
    FPassword = main->AddEdit(users->Password()->Caption());
    FPassword->SetPassword(true);
    FPassword->SetReadOnly(true);
    AddButton(main, QStringLiteral("Установить пароль..."), -1, nullptr, {}, {},
              TWrapOptions(woContinuesRow),
              [this](QObject *) { RunHandlingExceptions([&] { SetPassword(); }); });
    // These fields get a row only when they exist and are active in this database.
    for (TTlmField *field : {static_cast<TTlmField *>(users->SendChangesOnExit()),
                             static_cast<TTlmField *>(users->CashboxExamOnEnter()),
                             static_cast<TTlmField *>(users->CashboxExamOnExit())})
        if (field && field->Active())
            AddField(main, field);
    FBlockForOtherAdmins = dynamic_cast<TCheckBoxWrap *>(AddField(main, users->BlockForOtherAdmins()));

    TWrapperDB *rights = FEditForm->AddWrapper(QStringLiteral("Права"), -1, 0, true)->Wrapper;
    FRightsMode = rights->AddRadioButtons(
        {QStringLiteral("Полные права (просмотр и редактирование всех данных)"),
         QStringLiteral("Ограниченные права")},
        {urmFull, urmLimited}, 1);
    // Selected before OnChange is assigned, so the initial choice does not run ModeChanged and
    // mark the form as changed.
    FRightsMode->SetSelectedValue(urmFull);
    FRightsMode->OnChange = [this](TCustomWrap *) { ModeChanged(); };
    FMoreButton = AddLargeButton(rights, QString(), kUfMoreImage, nullptr,
                                 QStringLiteral("Дополнительные возможности"), {}, {},
                                 [this](QObject *) {
                                     QWidget *button = FMoreButton->Button();
                                     pmMore->exec(button->mapToGlobal(QPoint(0, button->height())));
                                 });
    lbx1 = new TUserRightsListBox(rights->GetParentControl());
    lbx1->OnStateClick = [this](int ARow, const QPoint &APos) {
        RunHandlingExceptions([&] {
            // A read-only form, such as that of a protected account, does not open the state menu
            // at all.
            if (FEditForm->ReadOnly())
                return;
            PrepareStateMenu(ARow);
            pm1->exec(APos);
        });
    };
    TCustomWrap *list = rights->AddControl(lbx1, TWrapOptions(woWidthFull) | woHeightFull);
    // The button and the list depend on the mode row, since separate rights matter only for a
    // limited user.
    FMoreButton->SetVisibleDependent(FRightsMode, urmLimited);
    list->SetVisibleDependent(FRightsMode, urmLimited);
    FillList();

    TWrapperDB *session = FEditForm->AddWrapper(QStringLiteral("Сеанс"), kUfSessionImage, 0, true)->Wrapper;
    AddField(session, users->SessionLimitMinutes());
    UpdateIcon();
}

// The lines hold plain pointers to items owned by FAccessItems, so that collection must stay alive
// and unchanged in its items while the list is filled.
void TUserForm::FillList()
{
    lbx1->clear();
    for (TAccessItem *item : FRights->Lines()) {
        auto *line = new QListWidgetItem(item->Caption, lbx1);
        line->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(item)));
    }
}

// Ignored while rights are being loaded under FLockCount; otherwise just opening a record would
// make it look edited.
void TUserForm::Changed()
{
    if (FLockCount == 0 && FEditForm)
        FEditForm->SetChanged();
}

void TUserForm::ModeChanged()
{
    // Loading sets the radio buttons from FRights, which may call this handler; under the lock it
    // returns, so the loaded mode is not written back or reported as an edit.
    if (FLockCount > 0)
        return;
    FRights->SetMode(TUserRightsMode(FRightsMode->SelectedValue()));
    UpdateIcon();
    Changed();
}

void TUserForm::UpdateIcon()
{
    if (!FEditForm || !Global())
        return;
    const int image = FRights->Mode() == urmFull ? kUfAdminImage : kUfUserImage;
    FEditForm->setWindowIcon(QIcon(QPixmap::fromImage(Global()->iml16()->Image(image))));
}

// Shows one asterisk per character. For an encoded password the count comes from
// IsEncodedPassword, for any other text from its own size, so a stored text of five characters
// shows five asterisks.
void TUserForm::RefreshStars()
{
    int length = 0;
    if (!IsEncodedPassword(FPasswordString, length))
        length = int(FPasswordString.size());
    FPassword->SetValue(QString(length, QLatin1Char('*')));
}

void TUserForm::SetRightsFromTexts(const TUserRightsTexts &ATexts)
{
    // The lock covers the change of the mode row. It is a counter rather than a flag, so nested
    // loads would not release it too early.
    ++FLockCount;
    FRights->FromTexts(ATexts);
    // The window calls its callbacks on its own terms, so the row and the list are tested for null
    // before they are touched.
    if (FRightsMode)
        FRightsMode->SetSelectedValue(FRights->Mode());
    --FLockCount;
    UpdateIcon();
    if (lbx1)
        lbx1->viewport()->update();
}

TUserRightsTexts TUserForm::RightsTexts() const
{
    return FRights->ToTexts();
}

void TUserForm::NewRecord()
{
    FPasswordString.clear();
    RefreshStars();
    // A new account starts from the administrator item for both reading and writing, with no
    // restrictions.
    SetRightsFromTexts({AdminAccessItem, AdminAccessItem, QString()});
    if (FBlockForOtherAdmins)
        FBlockForOtherAdmins->SetCustomVisible(false);
}

// Fills the parts that have no bound row: the password and the rights. It then decides whether a
// protected account may be changed, which depends on whose account is open.
void TUserForm::ShowValues()
{
    TUsersTable *users = UfUsers();
    FPasswordString = users->Password()->AsVariant().ToText();
    RefreshStars();
    SetRightsFromTexts({users->ReadItems()->AsVariant().ToText(), users->WriteItems()->AsVariant().ToText(),
                        users->Addits()->AsVariant().ToText()});
    TUserSession *session = UfSession();
    // For the user's own account the protection row stays visible and the checks below are
    // skipped, so owners can edit their account and lift the protection themselves.
    if (session && users->Cur() == session->User())
        return;
    // On someone else's account the row is hidden, so protection can be set or removed only from
    // one's own.
    if (FBlockForOtherAdmins)
        FBlockForOtherAdmins->SetCustomVisible(false);
    if (users->BlockForOtherAdmins()->Value()) {
        // Another administrator may look at a protected account, not change it.
        if (!session || !session->GodMode())
            FEditForm->SetReadOnly(true);
        ShowMessageBox(QStringLiteral("Данная учетная запись защищена от изменений и удаления"),
                       QStringLiteral("Внимание"), MB_OK | MB_ICONWARNING);
    }
}

// The password and the rights are not bound to fields, so they are copied into the record here;
// the rows made with AddField do not need it.
void TUserForm::ApplyValues()
{
    TUsersTable *users = UfUsers();
    users->Password()->SetAsVariant(TVariant(FPasswordString));
    const TUserRightsTexts texts = FRights->ToTexts();
    users->ReadItems()->SetAsVariant(TVariant(texts.ReadItems));
    users->WriteItems()->SetAsVariant(TVariant(texts.WriteItems));
    users->Addits()->SetAsVariant(TVariant(texts.Addits));
}

void TUserForm::SetPassword()
{
    QString password;
    if (!SetNewPasswordFormExecute(QStringLiteral("Установка пароля пользователя"), password))
        return;
    // Just the encoded form is kept and later saved. A cancelled dialog leaves the earlier
    // password untouched.
    FPasswordString = EncodePassword(password);
    RefreshStars();
    Changed();
}

void TUserForm::PrepareStateMenu(int ARow)
{
    // The menu's handlers work on the current row, so the clicked line has to be made current
    // before the menu opens.
    lbx1->setCurrentRow(ARow);
    TAccessItem *item = lbx1->ItemAt(ARow);
    if (!item)
        return;
    const TUserRightsMenu menu = UserRightsMenu(*item);
    miRead->setVisible(menu.ReadVisible);
    miWrite->setVisible(menu.WriteVisible);
    miAccess->setVisible(menu.AccessVisible);
    // The two restriction entries appear together but are enabled separately, as the item may
    // allow one and not the other. The entry that denies access is not touched and stays
    // available.
    miReadAddits->setVisible(menu.AdditsVisible);
    miWriteAddits->setVisible(menu.AdditsVisible);
    miReadAddits->setEnabled(menu.ReadAdditsEnabled);
    miWriteAddits->setEnabled(menu.WriteAdditsEnabled);
}

void TUserForm::SetRightsState(TUserRightsChoice AChoice)
{
    TAccessItem *item = lbx1->ItemAt(lbx1->currentRow());
    if (!item)
        return;
    // Changes the access item directly; the list holds no copy of the state, so repainting is
    // enough to show it.
    TUserRights::SetState(item, AChoice);
    Changed();
    lbx1->viewport()->update();
}

// The reading and the writing restrictions are separate sets of one item, and the flag picks which
// is edited. The dialog writes into that set on OK, so nothing has to be copied back, and a cancel
// leaves the form unchanged.
void TUserForm::EditAddits(bool AWrite)
{
    const int row = lbx1->currentRow();
    TAccessItem *item = lbx1->ItemAt(row);
    if (!item)
        return;
    const QString text = lbx1->item(row)->text();
    const bool ok =
        AWrite ? UserAccessItemFormExecute(QStringLiteral("Редактирование ") + text, *item,
                                           item->WriteAddits)
               : UserAccessItemFormExecute(QStringLiteral("Просмотр ") + text, *item,
                                           item->ReadAddits);
    if (!ok)
        return;
    lbx1->viewport()->update();
    Changed();
}

// Takes the rights as they stand in the form, including edits that have not been saved.
void TUserForm::CopyRights()
{
    QApplication::clipboard()->setText(UserRightsToClipboardText(FRights->ToTexts()));
}

void TUserForm::PasteRights()
{
    const TUserRightsTexts texts =
        UserRightsFromClipboardText(QApplication::clipboard()->text());
    SetRightsFromTexts(texts);
    // Loading runs under the lock and reports nothing, so a paste has to mark the form as changed
    // itself.
    Changed();
}

void TUserForm::AllowDenyAll(bool AAllow)
{
    if (AAllow)
        FRights->AllowAll();
    else
        FRights->DenyAll();
    UpdateIcon();
    lbx1->viewport()->update();
    Changed();
}

// ---------------------------------------------------------------- executors

bool UserFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("UserFormExecuteAdd"));
    TUsersTable *users = UfUsers();
    if (!users)
        return false;
    AParams.Table = users;
    TID employee = AParams.GetInitialValue(users->EmployeeID()).ToText();
    const TID partner = AParams.GetInitialValue(users->PartnerID()).ToText();
    // The employee is asked for only when neither an employee nor a partner came with the
    // parameters. A cancel or an empty pick ends the call before a form is created.
    if (employee.isEmpty() && partner.isEmpty()) {
        const auto &picker = UfEmployeePicker();
        if (!(picker ? picker(employee) : SelectEmployee(employee)) || employee.isEmpty())
            return false;
        // The old value, here an empty one, is removed first so that the field has a single
        // initial value.
        AParams.RemoveInitialValue(users->EmployeeID());
        AParams.AddInitialValue(users->EmployeeID(), TVariant(employee));
    }
    // A partner takes precedence over an employee when both are given. The name goes into the
    // window's title and is the source of the suggested login.
    const QString name = partner.isEmpty() ? UfPersonName(PersonsTable, employee)
                                           : UfPersonName(PartnersTable, partner);
    // A login given by the caller is kept; a suggestion is made for an empty one, and an empty
    // suggestion adds nothing.
    if (AParams.GetInitialValue(users->Login()).ToText().isEmpty()) {
        const QString login = DefaultUserLogin(name);
        if (!login.isEmpty()) {
            AParams.RemoveInitialValue(users->Login());
            AParams.AddInitialValue(users->Login(), TVariant(login));
        }
    }
    auto *form = new TUserForm;
    try {
        form->Initialize();
        return form->EditForm()->ExecuteAdd(AParams,
                                            QStringLiteral("Добавление пользователя ") + name);
    } catch (...) {
        delete form;
        throw;
    }
}

bool UserFormExecuteAddPartner(TAddFormParams &AParams)
{
    TUsersTable *users = UfUsers();
    if (!users)
        return false;
    // With a partner already chosen there is nothing to ask. Otherwise the picked one is added to
    // the parameters, and UserFormExecuteAdd then finds it and skips its employee picker.
    if (!AParams.GetInitialValue(users->PartnerID()).ToText().isEmpty())
        return UserFormExecuteAdd(AParams);
    TID partner;
    const auto &picker = UfPartnerPicker();
    if (!(picker ? picker(partner) : SelectPartner(partner)) || partner.isEmpty())
        return false;
    AParams.AddInitialValue(users->PartnerID(), TVariant(partner));
    return UserFormExecuteAdd(AParams);
}

bool UserFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("UserFormExecuteEdit"));
    TUsersTable *users = UfUsers();
    if (!users)
        return false;
    QString name;
    {
        // The lock lives in its own block, so it is released before the dialog opens and does not
        // block the table while the user edits.
        TTableReadLock lock(users);
        if (users->Locate(AParams.RecordID))
            name = users->CurrentDisplayName();
    }
    auto *form = new TUserForm;
    try {
        form->Initialize();
        form->EditForm()->ExecuteEdit(AParams, QStringLiteral("Пользователь ") + name);
    } catch (...) {
        delete form;
        throw;
    }
    return false;
}

// Replaces both pickers at once; passing an empty function brings the normal selection dialog back
// for that one.
void SetUserFormPickers(std::function<bool(TID &)> ASelectEmployee,
                        std::function<bool(TID &)> ASelectPartner)
{
    UfEmployeePicker() = std::move(ASelectEmployee);
    UfPartnerPicker() = std::move(ASelectPartner);
}
