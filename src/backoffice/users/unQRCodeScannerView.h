#pragma once
// The QR-code scanner: the right to use the mobile application's scanner,
// offered while its module is on. The scanner's settings live in the general
// settings; the order's code is printed by the order documents.
#include "shell/unViews.h"

constexpr int ModuleQRCodeScanner = 41;

class TQRCodeScannerView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
};

// Registers the module's description and the view (once).
void RegisterQRCodeScannerView();
