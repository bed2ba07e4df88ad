#pragma once
// The cash-register section (module 17, "Кассовые аппараты"): the page that
// works with the fiscal register directly (shift, X and Z reports, a free
// receipt, the driver's own dialog, the basic settings, the driver version),
// with the printed receipts and the registers in use under it, and the right
// "CashRegister" that shows it.
//
//   RegisterCashRegisterForms();   // once, at start
#include "shell/unTabFormInterfaces.h"
#include "shell/unViews.h"

#include <QWidget>

#include <memory>

class TButtonWrap;
class TWrapper;

class TCashRegisterSubForm : public QWidget, public ITabForm
{
    Q_OBJECT
public:
    explicit TCashRegisterSubForm(QWidget *AParent = nullptr);
    ~TCashRegisterSubForm() override;

    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override { FFormShowing = AValue; }

    // The buttons by their captions ("Открыть смену", …), nullptr for another.
    TButtonWrap *Button(const QString &ACaption) const;

    // What the buttons do; errors reach the caller.
    static void OpenSession();
    static void PrintXReport();
    static void CloseSession();
    // "Пробить чек": the print dialog on no lines, then the free receipt.
    static void PrintFreeReceipt();
    static void DeviceProperties();
    static void BasicSettings();
    static void DriverVersion();

private:
    std::unique_ptr<TWrapper> FWrapper;
    QList<TButtonWrap *> FButtons;
    bool FFormShowing = false;
};

class TCashRegisterView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

// The view (order 310) and the register's settings files; once.
void RegisterCashRegisterForms();
