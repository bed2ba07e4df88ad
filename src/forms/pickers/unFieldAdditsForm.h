#pragma once
// The extras dialog of a field: the main value and further values, each
// with a comment, in rows of "value" and "comment" (unFieldAdditsRules).
// For phones every value edit is a phone edit with a choice of formats.
//
//   QString extras = …, phone = …;
//   TPhoneFormat format = pfRussiaShort;
//   if (FieldAdditsFormExecute(fakPhone, false, u"Телефоны"_s, extras, phone, format,
//                              u"Номер телефона"_s))
//       …   // the phone, its format and the extras text as edited
#include "forms/pickers/unFieldAdditsRules.h"
#include "forms/pickers/unGridForm.h"

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class TComEdit;

// One row: row 0 is the main value.
struct TAdditItem {
    TComEdit *ValueEdit = nullptr;
    TComEdit *NotesEdit = nullptr;
    QToolButton *DeleteButton = nullptr;
    TPhoneFormat PhoneFormat = pfFree;
};

class TFieldAdditsForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TFieldAdditsForm(QWidget *AParent = nullptr);
    ~TFieldAdditsForm() override;

    void Initialize(TFieldAdditsKind AKind, bool AReadOnly, const QString &ACaption,
                    const QString &AAdditsText, const QString &AMainValue,
                    TPhoneFormat APhoneFormat, const QString &AValueLabel);
    // On OK: the main value, its format and the extras text.
    void GetResult(QString &AAdditsText, QString &AMainValue, TPhoneFormat &APhoneFormat) const;

    TFieldAdditsKind Kind() const { return FKind; }
    const std::vector<TAdditItem> &Items() const { return FItems; }
    bool Changed() const { return FChanged; }
    QPushButton *OKButton() const { return FBtOK; }
    QPushButton *CancelButton() const { return FBtCancel; }
    QToolButton *AddButton() const { return FBtAdd; }
    QScrollArea *ScrollBox() const { return FSbx1; }

    // The commands, as their controls call them.
    void AddClick();
    void DeleteItem(int AIndex);
    // A format chosen in a row's list (phones only).
    void ChooseFormat(int AIndex, TPhoneFormat AFormat);
    // The text a row stands for: a masked edit without a digit is empty.
    QString RowText(int AIndex) const;

    // The question before closing with changes (mrYes, mrNo, mrCancel);
    // empty: TGlobal::PromptSaveOnExit.
    void SetPromptSaveOnExit(std::function<int(const QString &AMessage)> AProc)
    {
        FPrompt = std::move(AProc);
    }

public Q_SLOTS:
    // Closing otherwise than by OK after changes asks whether to save them.
    void done(int AResult) override;

protected:
    void resizeEvent(QResizeEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    int AddItemRow();
    void SetRowFormat(TAdditItem &AItem, TPhoneFormat AFormat);
    // The bottom panel with OK and Cancel centred, the scroll box above it.
    void ArrangeFrame();
    // Places every row and the add button from the top.
    void PlaceRows();
    void PlaceAddButton();
    void CtrlChange();
    // After Backspace or Delete: a phone edit left without a digit is
    // emptied completely.
    void ValueKeyUp(int AIndex);
    int IndexOfEdit(QObject *AEdit) const;

    TFieldAdditsKind FKind = fakOther;
    std::vector<TAdditItem> FItems;
    bool FChanged = false;
    bool FReadOnly = false;
    int FLockCount = 0;
    QWidget *FPn1 = nullptr;
    QPushButton *FBtOK = nullptr;
    QPushButton *FBtCancel = nullptr;
    QScrollArea *FSbx1 = nullptr;
    QWidget *FContent = nullptr;
    QLabel *FLb1 = nullptr;
    QLabel *FLb2 = nullptr;
    QToolButton *FBtAdd = nullptr;
    std::function<int(const QString &)> FPrompt;
};

// Fills the dialog, shows it modally and on OK writes the results back.
bool FieldAdditsFormExecute(TFieldAdditsKind AKind, bool AReadOnly, const QString &ACaption,
                            QString &AAdditsText, QString &AMainValue, TPhoneFormat &APhoneFormat,
                            const QString &AValueLabel);
