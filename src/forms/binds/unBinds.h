#pragma once
// Binds: each ties one field of a table to one control of a dialog. It shows
// the current record's value, notes the user's changes, checks the entered
// value and writes it back. TBinds is the set of binds of one dialog.
#include "base/formulas/cuVariant.h"
#include "base/knots/cuNode.h"
#include "base/values/cuDateTime.h"
#include "engine/fields/unTlmTypes.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>

#include <functional>

class QEvent;
class QLabel;
class QWidget;
class TCustomWrap;
class TTlmField;
class TTlmTable;

enum TBindOption : unsigned {
    boForceReadOnly = 1, // read-only whatever the field allows
    boForceRequired = 2, // a value is required whatever the field says
};
using TBindOptions = unsigned;

class TBind : public TNode
{
public:
    // Listeners of a bind get this code when the user changed its value.
    static constexpr NativeInt BindChangedNotify = 1;

    TBind(TTlmField *AField, TCustomWrap *AWrap, QWidget *AControl, TBindOptions AOptions);
    // Disconnects every signal the bind connected to.
    ~TBind() override;

    TTlmField *Field() const { return FField; }
    TCustomWrap *Wrap() const { return FWrap; }
    QWidget *Control() const { return FControl; }
    TBindOptions Options() const { return FOptions; }
    const TTlmFieldOptions &FieldOptions() const { return FFieldOptions; }
    void SetFieldOptions(const TTlmFieldOptions &AValue);
    bool Changed() const { return FChanged; }
    // Not a data field, no write right on it, or forced read-only.
    bool ReadOnly() const;
    bool Required() const;
    TVariant AsVariant() { return GetAsVariant(); }
    void SetAsVariant(const TVariant &AValue) { SetAsVariantValue(AValue); }

    // The field's new-record value (when it has one) into the control.
    void NewRecord();
    // Clears the changed flag, unless the control shows a value the field
    // does not hold yet.
    void ResetChanged() { FChanged = FShowsUnsavedValue; }
    void MarkChanged();
    // "Значение нужно задать: <caption>" when a value is required.
    void CheckRequired();

    virtual void ApplyFieldOptions() {}
    // Writes the control's value into the field of the current record.
    virtual void ApplyValue() {}
    // Raises when the entered value is not acceptable.
    virtual void CheckValue() {}
    // Further tables ApplyValue writes into.
    virtual void GetAdditEditingTables(QList<TTlmTable *> &ATables) { Q_UNUSED(ATables); }
    virtual void ShowValue(bool AIsRecordCopy) { Q_UNUSED(AIsRecordCopy); }

protected:
    virtual TVariant GetAsVariant() = 0;
    virtual void SetAsVariantValue(const TVariant &AValue) = 0;
    // The control's change: marks the bind changed.
    virtual void DoControlChange() { MarkChanged(); }
    // Keeps a connection to a control's signal, cut when the bind is freed.
    void KeepConnection(const QMetaObject::Connection &AConnection);
    // Watches a widget's events until the bind is freed: AHandler answers
    // true to swallow an event, false to let the widget have it.
    void KeepEventFilter(QObject *AWatched, std::function<bool(QEvent *AEvent)> AHandler);
    // The control shows a value in place of the field's (a required
    // enumeration's first item): it stays changed until written.
    void SetShowsUnsavedValue(bool AValue) { FShowsUnsavedValue = AValue; }

private:
    TTlmField *FField;
    TCustomWrap *FWrap;
    QWidget *FControl;
    TBindOptions FOptions;
    TTlmFieldOptions FFieldOptions;
    bool FChanged = false;
    bool FShowsUnsavedValue = false;
    QList<QMetaObject::Connection> FConnections;
    QList<QPointer<QObject>> FFilters;
};

class TBinds : public TNode
{
public:
    // A date of 0 is today by the corrected clock.
    explicit TBinds(TDateTime AActualOnDate = 0);
    ~TBinds() override;

    TDateTime ActualOnDate() const { return FActualOnDate; }
    bool Changed() const { return FChanged; }
    int Count() const { return int(SubCount()); }
    TBind *Binds(int AIndex) const;
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue) { FReadOnly = AValue; }

    // Takes ABind into the set (the set frees it), listens to it, and gives
    // the labels the field's control caption and unit of measure.
    template <class T> T *Add(T *ABind, QLabel *ACaptionLabel = nullptr,
                             QLabel *AMeasureLabel = nullptr)
    {
        AddBind(ABind, ACaptionLabel, AMeasureLabel);
        return ABind;
    }
    TBind *FindByField(TTlmField *AField) const;
    TBind *Get(TCustomWrap *AWrap) const;

    // Checks every bind that is not read-only; the first failure passes on.
    void CheckValues();
    // On a copy, fields that must not be duplicated show new-record values.
    void ShowValues(bool AIsRecordCopy);
    // Writes every data-field bind when appending, else the changed ones;
    // their further tables are locked once each, with one summary log entry.
    void ApplyValues(bool AAppending);
    void NewRecord();
    void ResetChanged();
    void SetChanged();
    void Clear();

private:
    void AddBind(TBind *ABind, QLabel *ACaptionLabel, QLabel *AMeasureLabel);
    void BindNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1, NativeInt AParam2);

    TDateTime FActualOnDate;
    bool FReadOnly = false;
    bool FChanged = false;
};
