#pragma once
// The two small dialogs before a printout: the print options dialog asks
// (when the program setting "PrintConfirm" says so) whether a report goes to
// the screen or straight to the printer; the items print dialog lets the
// user tick the items a printout holds (columns, records, parts of a
// printout), remembers a choice under a name in the account's settings file
// (section "ItemsPrint") and offers printing at once.
//
//   bool force = false;
//   if (PrintFormExecute(u"Печать"_s, true, force))
//       Print(force);
#include "base/values/cuID.h"
#include "base/values/cuDateTime.h"
#include "engine/tables/unTlmTable.h"
#include "forms/pickers/unGridForm.h"

#include <QList>
#include <QString>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QCheckBox;
class TGridSubForm;
class TIniFile;
class TTlmBooleanField;
class TTlmIntegerField;
class TTlmTable;
class TUserButton;

// One item of a printout: its text and the caller's value.
struct TPrintItem {
    QString Text;
    qint64 Value = 0;
    bool operator==(const TPrintItem &) const = default;
};
using TPrintItems = QList<TPrintItem>;

class TPrintForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TPrintForm(QWidget *AParent = nullptr);

    TUserButton *InfoLine() const { return FInfo; }
    QRadioButton *ScreenButton() const { return FScreen; }
    QRadioButton *PrinterButton() const { return FPrinter; }
    QPushButton *OKButton() const { return FOK; }
    TUserButton *MoreButton() const { return FMore; }

private:
    TUserButton *FInfo = nullptr;
    QRadioButton *FScreen = nullptr;
    QRadioButton *FPrinter = nullptr;
    QPushButton *FOK = nullptr;
    TUserButton *FMore = nullptr;
};

// True when printing may go on; AForcePrint true sends it to the printer.
// Without "PrintConfirm" nothing is asked and the printout goes to the screen.
bool PrintFormExecute(const QString &ACaption, bool AShowFiltersInfo, bool &AForcePrint);

// The items of the items print dialog: a table outside any database, one
// record per item in the caller's order.
class TItemsPrintFormTable : public TTlmTable
{
public:
    TItemsPrintFormTable();
    ~TItemsPrintFormTable() override;
    QString ClassName() const override { return QStringLiteral("TItemsPrintFormTable"); }

    TTlmIntegerField *Data() const { return FData; }
    TTlmBooleanField *Checked() const { return FChecked; }

    // One record per item; an item is ticked when AChecked holds its value.
    void Fill(const QStringList &ANames, const QList<qint64> &AValues,
              const QList<qint64> &AChecked);
    // The ticked records' names and values in list order.
    QStringList CheckedNames();
    QList<qint64> CheckedValues();
    bool AnyChecked();
    // Every record ticked when its name is one of ANames (exact match).
    void CheckByNames(const QStringList &ANames);
    // "Очистить выбор", "Выбрать все", "Инвертировать", a click on a mark.
    void SetAllChecked(bool AValue);
    void InvertAll();
    void Toggle(const TID &AID);

protected:
    void CreateFields() override;

private:
    TTlmIntegerField *FData = nullptr;
    TTlmBooleanField *FChecked = nullptr;
    bool FReferenced = false;
};

class TItemsPrintForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TItemsPrintForm(QWidget *AParent = nullptr);
    ~TItemsPrintForm() override;

    // The common set-up: store name, captions, the two flags, the
    // force-print value.
    void Setup(const QString &AStoreName, const QString &ACaption, const QString &AListCaption,
               bool AShowFiltersInfo, bool AShowForcePrint, bool AForcePrint);

    TItemsPrintFormTable *Table() const { return FTable.get(); }
    TGridSubForm *Grid() const { return FGrid; }
    TUserButton *InfoLine() const { return FInfo; }
    QLabel *ListLabel() const { return FListLabel; }
    QCheckBox *ForcePrintBox() const { return FForcePrint; }
    QPushButton *OKButton() const { return FOK; }
    QMenu *MoreMenu() const { return FMoreMenu; }
    QAction *RememberAction() const { return FRemember; }

    // The remembered choice over the ticks, the grid shown, OK refreshed
    // (what showing the dialog does).
    void PrepareShow();
    void ClearChoice();
    void SelectAll();
    void InvertChoice();
    // "Запомнить выбор".
    void RememberChoice();
    void UpdateOK();

protected:
    void showEvent(QShowEvent *AEvent) override;
    void hideEvent(QHideEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    QString FStoreName;
    std::unique_ptr<TItemsPrintFormTable> FTable;
    TGridSubForm *FGrid = nullptr;
    QWidget *FGridViewport = nullptr;
    TUserButton *FInfo = nullptr;
    QLabel *FListLabel = nullptr;
    QCheckBox *FForcePrint = nullptr;
    QPushButton *FOK = nullptr;
    TUserButton *FMore = nullptr;
    QMenu *FMoreMenu = nullptr;
    QAction *FRemember = nullptr;
    bool FPrepared = false;
};

// AItems holds every item; APrintItems the ticked ones on entry and on exit.
bool ItemsPrintFormExecute(const QString &AStoreName, const QString &ACaption,
                           const QString &AListCaption, bool AShowFiltersInfo,
                           bool AShowForcePrint, const TPrintItems &AItems,
                           TPrintItems &APrintItems, bool &AForcePrint);
// The items are the records of ATable actual on AActualOnDate in its default
// order; AIDs holds the ticked identifiers on entry and on exit.
bool ItemsPrintFormExecuteTable(const QString &AStoreName, const QString &ACaption,
                                const QString &AListCaption, bool AShowFiltersInfo,
                                bool AShowForcePrint, TTlmTable *ATable, TDateTime AActualOnDate,
                                TIDs &AIDs, bool &AForcePrint);

// The remembered choices' file: the one set here (tests), else the open
// database's "State.ini"; nullptr when there is none.
TIniFile *ItemsPrintIniFile();
void SetItemsPrintIniFile(TIniFile *AIniFile);
// The names as remembered: delimited by ",", an item holding a comma or a
// quote quoted; and back.
QString ItemsPrintNamesToText(const QStringList &ANames);
QStringList ItemsPrintTextToNames(const QString &AText);
