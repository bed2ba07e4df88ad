#pragma once
// The user dialog: login, password, session options and the rights editor
// over one record of the users table. The rights are a list of every access
// item the views declare; a click in a line's state area opens the state
// menu, and the "more" button copies, pastes, allows or denies everything.
#include "backoffice/users/unUserRights.h"
#include "engine/tables/unAddFormParams.h"
#include "forms/edit/unEditForm.h"

#include <QListWidget>
#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class TAccessItems;
class TButtonWrap;
class TCheckBoxWrap;
class TEditWrap;
class TRadioButtonsWrap;

// The rights list: one line per access item, drawn with its depth, image,
// caption and state; a left click in the last 130 pixels asks for the state
// menu.
class TUserRightsListBox : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int ItemHeight = 26;
    static constexpr int StateAreaWidth = 130;

    explicit TUserRightsListBox(QWidget *AParent = nullptr);
    TAccessItem *ItemAt(int ARow) const;
    std::function<void(int ARow, const QPoint &AGlobalPos)> OnStateClick;

protected:
    void mousePressEvent(QMouseEvent *AEvent) override;
};

class TUserForm : public QObject
{
    Q_OBJECT
public:
    TUserForm();
    ~TUserForm() override;

    // Builds the edit window and its tabs over the users table.
    void Initialize();

    TEditForm *EditForm() const { return FEditForm; }
    TUserRights &Rights() { return *FRights; }
    TUserRightsListBox *List() const { return lbx1; }
    QMenu *StateMenu() const { return pm1; }
    QMenu *MoreMenu() const { return pmMore; }
    TRadioButtonsWrap *RightsMode() const { return FRightsMode; }
    TCheckBoxWrap *BlockForOtherAdmins() const { return FBlockForOtherAdmins; }
    TEditWrap *PasswordEdit() const { return FPassword; }
    const QString &PasswordString() const { return FPasswordString; }

    // The edit window's steps.
    void NewRecord();
    void ShowValues();
    void ApplyValues();

    // The commands, as their menus call them. The state entries act on the
    // selected line.
    void SetRightsState(TUserRightsChoice AChoice);
    void EditAddits(bool AWrite);
    void CopyRights();
    void PasteRights();
    void AllowDenyAll(bool AAllow);
    void SetPassword();
    // Prepares the state menu for a line (visibility and enabled entries).
    void PrepareStateMenu(int ARow);

    // The current rights from or into the three texts.
    void SetRightsFromTexts(const TUserRightsTexts &ATexts);
    TUserRightsTexts RightsTexts() const;

private:
    void Changed();
    void ModeChanged();
    void UpdateIcon();
    void RefreshStars();
    void FillList();

    QPointer<TEditForm> FEditForm;
    std::unique_ptr<TAccessItems> FAccessItems;
    std::unique_ptr<TUserRights> FRights;
    QString FPasswordString;
    TEditWrap *FPassword = nullptr;
    TCheckBoxWrap *FBlockForOtherAdmins = nullptr;
    TRadioButtonsWrap *FRightsMode = nullptr;
    TButtonWrap *FMoreButton = nullptr;
    TUserRightsListBox *lbx1 = nullptr;
    QMenu *pm1 = nullptr;
    QMenu *pmMore = nullptr;
    QAction *miNone = nullptr;
    QAction *miRead = nullptr;
    QAction *miWrite = nullptr;
    QAction *miAccess = nullptr;
    QAction *miReadAddits = nullptr;
    QAction *miWriteAddits = nullptr;
    int FLockCount = 0;
};

// The executors of the users table. Adding without a person first asks for
// an employee; the login defaults from the person's name.
bool UserFormExecuteAdd(TAddFormParams &AParams);
bool UserFormExecuteAddPartner(TAddFormParams &AParams);
bool UserFormExecuteEdit(TEditFormParams &AParams);

// Tests replace the person pickers; empty functions restore them.
void SetUserFormPickers(std::function<bool(TID &)> ASelectEmployee,
                        std::function<bool(TID &)> ASelectPartner);
