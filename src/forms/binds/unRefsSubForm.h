#pragma once
// The references panel: a multi-reference field edited as a list of the
// referenced records, each line with the record's image and name. A pop-up
// menu adds records through the record picker, opens one, reorders them
// (when the order matters) and deletes them; callers may add commands of
// their own between the menu's custom separators.
#include "base/values/cuID.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unAddFormParams.h"
#include "forms/binds/unRefsSubFormRules.h"

#include <QListWidget>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class TImageList;
class TTlmRefsField;
class TTlmTable;

enum TEditRefsFormOption : unsigned {
    erfUseDeleteButton = 1,  // the selection stays when the list loses the focus
    erfUnique = 2,           // a record can be listed once
    erfArrangeImportant = 4, // the order matters: move commands and dragging
};
using TEditRefsFormOptions = unsigned;

// Makes the object of a new line (a TIDObject by default).
using TIDObjectClass = std::function<TIDObject *(const TID &AID)>;

// The object of one line: its ID object and image.
class TFormItemObject : public QListWidgetItem
{
public:
    TFormItemObject(TIDObject *AIDObject, const QString &ACaption);
    TIDObject *IDObject() const { return FIDObject.get(); }
    int ImageIndex = -1;
    TMarksStyle Marks;
    // Captions sort by the user's locale.
    bool operator<(const QListWidgetItem &AOther) const override;

private:
    std::unique_ptr<TIDObject> FIDObject;
};

class TRefsSubForm : public QWidget
{
    Q_OBJECT
public:
    using TNotify = std::function<void(TRefsSubForm *ASender)>;
    using TFillIDObjectByCurrentEvent = std::function<void(
        TRefsSubForm *ASender, bool AFound, TIDObject *AIDObject, QString &ACaption)>;
    using TGetDrawDataEvent = std::function<void(TRefsSubForm *ASender, TIDObject *AIDObject,
                                                 QString &AText, int &AImageIndex)>;
    using TSelectToAddEvent =
        std::function<void(TRefsSubForm *ASender, TIDs &AIDs, bool &AHandled)>;

    explicit TRefsSubForm(QWidget *AParent = nullptr);
    ~TRefsSubForm() override;

    // From the multi-reference field: its table, its over-employee table,
    // uniqueness and order from the field's options, the table's edit window
    // and the field's caption.
    void Initialize(TTlmRefsField *AField, TEditRefsFormOptions AOptions = 0,
                    TImageList *AImages = nullptr, TIDObjectClass AIDObjectClass = {});
    void InitializeEx(TTlmTable *ATable, TTlmTable *AOverTable, TImageList *AImages,
                      TIDObjectClass AIDObjectClass, TEditFormExecute AEditFormExecute,
                      const QString &ASelectionCaption, TEditRefsFormOptions AOptions);

    // The identifiers of every line in list order; setting replaces the lines.
    TIDs Value() const;
    void SetValue(const TIDs &AValue);
    TIDs SelectedIDs() const;
    QList<int> SelectedIndexes() const;
    // Selects the lines, the first one focused; none leaves no line focused.
    void SetSelectedIndexes(const QList<int> &AIndexes);
    int Count() const;
    QString Captions(int AIndex) const;
    TIDObject *IDObjects(int AIndex) const;
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue);
    TTlmTable *Table() const { return FTableListening.ObjectAs<TTlmTable>(); }
    TEditRefsFormOptions Options() const { return FOptions; }

    // The line's index (with erfUnique an already listed record's index).
    int AddItem(const TID &AID);
    QList<int> AddItems(const TIDs &AIDs);
    void Delete(QList<int> AIndexes);
    int IndexByID(const TID &AID) const;
    // The focused line's object when that line is selected, else nullptr.
    TIDObject *GetSelectedIDObject() const;

    // The user commands.
    void AddUI(bool AReplacing);
    void DeleteUI();
    void EditUI();
    void MoveUp();
    void MoveDown();
    // A menu item just before the second custom separator.
    QAction *AddCommand(const QString &ACaption, int ALargeImageIndex,
                        const std::function<void()> &AOnClick);
    QAction *AddCommandSeparator();
    void UpdateCommands();

    QListWidget *List() const { return FList; }
    QMenu *Menu() const { return FMenu; }
    QAction *AddAction() const { return FAdd; }
    QAction *EditAction() const { return FEdit; }
    QAction *MoveUpAction() const { return FMoveUp; }
    QAction *MoveDownAction() const { return FMoveDown; }
    QAction *DeleteAction() const { return FDelete; }
    int LineHeight() const { return FLineHeight; }

    TNotify OnAddedUI, OnChanged, OnDeletedUI, OnDeletingUI, OnUpdateCommands;
    TFillIDObjectByCurrentEvent OnFillIDObjectByCurrent;
    TGetDrawDataEvent OnGetDrawData;
    TSelectToAddEvent OnSelectToAdd;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    class TDelegate;
    TFormItemObject *Line(int AIndex) const;
    // Reads the caption, image and marks of a line's record.
    void ReadLine(TFormItemObject *ALine);
    void Changed();
    void TableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1, NativeInt AParam2);
    bool Sorted() const { return !(FOptions & erfArrangeImportant); }
    void MoveSelected(bool AUp);

    QListWidget *FList;
    QMenu *FMenu;
    QAction *FAdd, *FEdit, *FCustomFirst, *FCustomLast, *FMoveUp, *FMoveDown, *FSeparator2,
        *FDelete;
    // The listed records' table, while both it and the list live.
    TItfListening FTableListening;
    TTlmTable *FOverTable = nullptr;
    TEditRefsFormOptions FOptions = 0;
    QString FSelectRecordsFormCaption;
    TEditFormExecute FEditFormExecute;
    TIDObjectClass FIDObjectClass;
    QPointer<TImageList> FImages;
    bool FReadOnly = false;
    int FUpdating = 0;
    int FLineHeight = 32;
};

// The picker the panel adds records with; tests replace it. Empty: the
// installed record picker.
using TRefsSubFormPicker =
    std::function<bool(const QString &ACaption, TTlmTable *ATable, TIDs &AIDs)>;
void SetRefsSubFormPicker(TRefsSubFormPicker APicker);
