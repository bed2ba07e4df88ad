/*
 * Lets a TOrderForm run against a plain widget through IOrderEditWindow. A test starts with
 * OpenNew or OpenStored, which hand the form this host, fill the binds and the form, and set
 * Showing_ last. The form's requests to apply, to press OK or to have a stored record all end in
 * Save, which writes Binds_ and Form into one record. Caption, Icon and ChangedCount keep what the
 * form asked for, so that a test can read it.
 */
#pragma once
// A stand-in for the record edit window in the order dialog's tests: tabs in
// a tab widget, the window's binds, its caption and bottom panel, and the
// steps of opening and OK as the edit window runs them (checks, one
// transaction with the record and the dialog's writes, the steps after it).
#include "../orders/OrderFormFixture.h"

#include "forms/binds/unBinds.h"
#include "forms/orders/unOrderForm.h"

#include <QTabWidget>
#include <QVBoxLayout>

class OrderFormHost : public IOrderEditWindow
{
public:
    // Declared ahead of Tabs and Layout, which take it as their parent in the constructor. Form is
    // declared further down and so is destroyed before the window.
    QWidget Window_;
    QTabWidget *Tabs;
    QVBoxLayout *Layout;
    TBinds Binds_;
    QString Caption;
    int Icon = -1;
    int ChangedCount = 0;
    bool Appending_ = false;
    bool Showing_ = false;
    TID Record;
    QWidget *Bottom = nullptr;
    TOrderForm Form;
    QList<std::function<void()>> Shows, Hides;

    OrderFormHost() : Tabs(new QTabWidget(&Window_)), Layout(new QVBoxLayout(&Window_))
    {
        Layout->addWidget(Tabs, 1);
        Window_.resize(900, 640);
        // Runs the hide step of every other tab, not just of the one being left, so a hide step
        // must bear being called repeatedly. The index is -1 when no tab is left, hence the range
        // check.
        QObject::connect(Tabs, &QTabWidget::currentChanged, [this](int AIndex) {
            for (int i = 0; i < Shows.size(); ++i)
                if (i != AIndex && Hides[i])
                    Hides[i]();
            if (AIndex >= 0 && AIndex < Shows.size() && Shows[AIndex])
                Shows[AIndex]();
        });
    }

    QWidget *Window() override { return &Window_; }
    TBinds *Binds() override { return &Binds_; }
    int AddTab(const QString &ACaption, QWidget *APanel, int, int, std::function<void()> AOnShow,
               std::function<void()> AOnHide) override
    {
        // Stored before addTab, since adding the first tab already emits currentChanged and the
        // handler looks the steps up by index.
        Shows << AOnShow;
        Hides << AOnHide;
        return Tabs->addTab(APanel, ACaption);
    }
    void SetTabVisible(int ATab, bool AVisible) override { Tabs->setTabVisible(ATab, AVisible); }
    void SetActiveTab(int ATab) override { Tabs->setCurrentIndex(ATab); }
    void SetBottomPanel(QWidget *APanel) override
    {
        // The old panel only leaves the layout; it is neither deleted nor hidden here.
        if (Bottom)
            Layout->removeWidget(Bottom);
        Bottom = APanel;
        if (APanel)
            Layout->addWidget(APanel);
    }
    void SetCaption(const QString &ACaption) override
    {
        Caption = ACaption;
        Window_.setWindowTitle(ACaption);
    }
    void SetIconImage(int AImageIndex) override { Icon = AImageIndex; }
    void SetChanged() override { ++ChangedCount; }
    bool Appending() const override { return Appending_; }
    bool Showing() const override { return Showing_; }
    TID RecordID() const override { return Record; }
    void NeedChangesApplied() override { Save(); }
    void NeedRecordExisting() override
    {
        if (Appending_)
            Save();
    }
    void ApplyValues(bool ALockChecks) override { Save(ALockChecks); }
    void PressOK() override { Save(); }
    void SetBarcodeControl(QWidget *) override {}

    void OpenNew(int AKind, const TIDs &AItems, const TDateTimePeriod &APeriod,
                 bool ATimes = false)
    {
        Form.Initialize(AKind, 0, this);
        Appending_ = true;
        // The ID exists before the record does, so RecordID answers during the first editing and
        // Save appends under the same ID.
        Record = GenerateUniqueID();
        for (const TID &item : AItems)
            Form.AddItem(item);
        Form.SetAddPeriod(APeriod, ATimes);
        Binds_.NewRecord();
        Form.NewRecord();
        Showing_ = true;
    }
    void OpenStored(int AKind, const TID &AOrder)
    {
        Form.Initialize(AKind, 0, this);
        Record = AOrder;
        TOrdersTable *orders = Orders();
        // The lock and the cursor have to stay on this order while the binds and the form read
        // their values from it.
        TTableReadLock lock(orders);
        orders->Locate(AOrder);
        Binds_.ShowValues(false);
        Form.ShowValues(false);
        Showing_ = true;
    }
    void Save(bool ALockChecks = false)
    {
        // Runs before the transaction begins, so a refusal by exception leaves nothing begun. With
        // ALockChecks set the check is skipped.
        if (!ALockChecks)
            Form.CheckValues();
        TOrdersTable *orders = Orders();
        TTlmCustomDataBase *db = orders->DataBase();
        // Remembered because AfterTransaction still has to know whether the record was new.
        const bool wasNew = Appending_;
        db->BeginTransaction(etpNormal);
        orders->BeginUpdate();
        if (wasNew)
            orders->AppendWithID(Record);
        else {
            orders->Locate(Record);
            orders->Edit();
        }
        Binds_.ApplyValues(wasNew);
        Form.ApplyValues();
        orders->Post();
        orders->EndUpdate(false);
        // Still inside the transaction but after the record is posted; AfterTransaction follows
        // only when the transaction has ended.
        Form.AfterApply();
        db->EndTransaction();
        Form.AfterTransaction(wasNew);
        Appending_ = false;
        Binds_.ResetChanged();
    }
};
