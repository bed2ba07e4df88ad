#pragma once
// The tariff dialog: the periods of one priced field of one record, their
// base values (flat or by weekday) and their special conditions. The dialog
// renders a TPricesFormModel and forwards the user's commands to it.
#include "controls/layout/baWrappedForm.h"
#include "forms/prices/unPricesFormModel.h"

#include <QStyledItemDelegate>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;
class TTlmPricesField;
class TTlmTable;

// The period list's lines: the start date, "  –  " and the end date (or
// "∞"), the end in the grey text colour unless the line is selected.
class TPricesPeriodsDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override;
};

// A date asked of the user (caption, prompt, date in and out); tests replace it.
using TPricesAskDateProc =
    std::function<bool(const QString &ACaption, const QString &APrompt, TDateTime &ADate)>;

class TPricesForm : public TWrappedForm
{
public:
    explicit TPricesForm(const QString &ACaption);
    ~TPricesForm() override;

    // Sets the mode and options: captions, suffixes, enabled commands.
    void Initialize(TPriceFieldMode AMode, const TTlmFieldOptions &AOptions);
    // Shows a packet: its periods, the period valid today selected.
    void ShowValues(const TPricePacket &APacket);
    void SetReadOnly(bool AReadOnly);

    TPricesFormModel &Model() { return *FModel; }
    int SelectedPeriod() const;
    void SelectPeriod(int AIndex);
    bool Applyed() const { return FApplyed; }
    TPricePacket ResultPacket() const { return FModel->ResultPacket(); }
    QString ResultDisplayText() const { return FModel->DisplayText(); }

    QListWidget *PeriodsList() const { return FPeriods; }
    QListWidget *ItemsList() const { return FItems; }
    QLabel *ValueLabel() const { return FValueLabel; }
    QCheckBox *WeekBox() const { return FWeek; }
    QLineEdit *ValueEdit(int AIndex) const { return FEdits[size_t(AIndex)]; }
    QWidget *FlatPanel() const { return FFlatPanel; }
    QWidget *WeekPanel() const { return FWeekPanel; }
    QWidget *ValuesPanel() const { return FValuesPanel; }
    QPushButton *MoreParamsButton() const { return FMoreParams; }
    QMenu *PeriodsMenu() const { return FPeriodsMenu; }
    QMenu *AddValueItemMenu() const { return FAddValueItemMenu; }

    void SetAskDate(TPricesAskDateProc AProc) { FAskDate = std::move(AProc); }
    void SetPromptSaveOnExit(std::function<int(const QString &)> AProc)
    {
        FPrompt = std::move(AProc);
    }

    // The commands.
    void AddPeriodClick(bool ACopy);
    void AddOneDayClick();
    void EditDateClick();
    void DeletePeriodClick();
    void AddValueItemClick(TPricesTableValueItemKind AKind);
    void EditValueItemClick();
    void MoveValueItem(int AFrom, int ATo);
    void DeleteValueItemClick();
    // Copy puts the checked values on the clipboard; it does not accept them.
    void CopyClick();
    void PasteClick();
    void ClearClick();

protected:
    void DoOK() override;
    void DoShow() override;
    void DoCloseQuery(bool &ACanClose) override;

private:
    void BuildBody();
    void RefreshPeriods(int ASelect);
    void PeriodSelected();
    void RefreshItems(int ASelect);
    void EditsChanged();
    void ShowSpecialConditions(bool AExpanded);
    void UpdateCommands();
    // The value check of OK; selects and focuses the failing value.
    void PreApplyValues();
    void FocusValue(int AEdit);

    std::unique_ptr<TPricesFormModel> FModel;
    QListWidget *FPeriods = nullptr;
    QPushButton *FAddDateItem = nullptr;
    QToolButton *FMore = nullptr;
    QWidget *FValuesPanel = nullptr; // pn1
    QLabel *FValueLabel = nullptr;
    QCheckBox *FWeek = nullptr;
    QWidget *FFlatPanel = nullptr;
    QWidget *FWeekPanel = nullptr;
    std::array<QLineEdit *, 8> FEdits{};
    std::array<QLabel *, 2> FSuffixes{};
    QPushButton *FMoreParams = nullptr;
    QLabel *FItemsLabel = nullptr;
    QListWidget *FItems = nullptr;
    QToolButton *FAddValueItem = nullptr;
    QMenu *FPeriodsMenu = nullptr;
    QMenu *FItemsMenu = nullptr;
    QMenu *FAddValueItemMenu = nullptr;
    QMenu *FMoreMenu = nullptr;
    QAction *FAddCopy = nullptr;
    QAction *FAddOneDay = nullptr;
    QAction *FEditDate = nullptr;
    QAction *FDeleteDate = nullptr;
    QAction *FAddMoreThan = nullptr;
    QAction *FAddTh = nullptr;
    QAction *FAddAWDU = nullptr;
    QAction *FEditItem = nullptr;
    QAction *FMoveUp = nullptr;
    QAction *FMoveDown = nullptr;
    QAction *FDeleteItem = nullptr;
    TPricesAskDateProc FAskDate;
    std::function<int(const QString &)> FPrompt;
    TDateTime FLastAddDate = 0;
    int FLockCount = 0;
    bool FExpanded = false;
    bool FApplyed = false;
};

// Shows the tariff dialog on APacket; on acceptance APacket and AValueStr
// take its result.
bool PricesFormExecuteEx(const QString &ACaption, TPriceFieldMode AMode,
                         const TTlmFieldOptions &AOptions, QString &AValueStr,
                         TPricePacket &APacket, bool AReadOnly);
// Edits and stores the tariffs of field AField of record AID: the packet in
// the tariff table, the display text in the record.
bool PricesFormExecuteForField(const QString &ACaption, TTlmTable *ATable, TTlmPricesField *AField,
                               bool AReadOnly, const TTlmFieldOptions &AOptions,
                               TPriceFieldMode AMode, const TID &AID);
