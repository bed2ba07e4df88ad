#pragma once
// The user-data tab of a record window: the cells in use on one tab of the
// table's scheme, each as the editor of its kind (a check box, a memo, a date
// or time edit, or an edit with the values offered for it), shown, checked
// and stored with the record.
//
//   auto *tab = new TUserDataFieldsSubForm(panel);
//   tab->Init(&binds, table->UserDataFields(), 0, meta);
//   tab->ShowValues();   …   tab->CheckValues();   tab->ApplyValues();
#include "engine/services/unUserDataScheme.h"

#include <QWidget>

#include <array>

class TBinds;
class TCustomWrap;
class TWrapperDB;

// The texts a cell keeps: a Boolean as "1" or empty; a typed date as
// day.month.year and a time as "hh:nn", empty without a digit (an invalid
// date or time, or a date out of those a text may name, raises the
// conversion's error with its reason).
QString UserDataBooleanText(bool AChecked);
bool UserDataTextIsTrue(const QString &AText);
QString UserDataDateText(const QString &ATyped);
QString UserDataTimeText(const QString &ATyped);

class TUserDataFieldsSubForm : public QWidget
{
    Q_OBJECT
public:
    explicit TUserDataFieldsSubForm(QWidget *AParent = nullptr);
    ~TUserDataFieldsSubForm() override;

    void Init(TBinds *ABinds, TTlmUserDataFields *AUserDataFields, int ATabIndex,
              const TTlmUserDataFieldsMeta &AMeta);
    // The check boxes, date and time edits from the current record; the
    // bound editors show their values themselves.
    void ShowValues();
    // A date or time that does not read raises.
    void CheckValues();
    // The check boxes, date and time edits into the current record.
    void ApplyValues();

    TWrapperDB *Wrapper() const { return FWrapper; }
    // The caller takes over the rows (a record window frees its rows itself,
    // before its binds); the sub-form keeps using them.
    TWrapperDB *ReleaseWrapper()
    {
        FOwnsWrapper = false;
        return FWrapper;
    }
    // The editor of a cell, nullptr when the tab has none.
    TCustomWrap *Editor(int ACell) const { return FEditors[size_t(ACell)]; }
    // The cells of the tab in their order.
    const QList<int> &Cells() const { return FCells; }

private:
    // A change the user makes outside the binds still counts as one.
    void EditorChanged();

    TTlmUserDataFieldsMeta FMeta;
    TBinds *FBinds = nullptr;
    int FShowing = 0;
    TTlmUserDataFields *FUserDataFields = nullptr;
    TWrapperDB *FWrapper = nullptr;
    bool FOwnsWrapper = true;
    QList<int> FCells;
    std::array<TCustomWrap *, TTlmUserDataFieldsMeta::ItemCount> FEditors{};
};
