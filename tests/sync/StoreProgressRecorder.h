#pragma once
// The progress window of the store tests: what the workers asked it to show.
#include "base/process/cuProgress.h"

// Keeps what the progress window was asked to show.
class StoreProgressRecorder : public TProgressWindowHandler
{
public:
    void ShowWindow(const TProgressData &, const QString &) override {}
    void SetBar(int APosition, int AMax) override
    {
        LastPosition = APosition;
        LastMax = AMax;
        ++Bars;
    }
    void HideBar() override {}
    QString Text() const override { return FText; }
    void SetText(const QString &AText) override { FText = AText; }
    void ProcessMessages() override {}
    void HideWindow() override {}
    int Bars = 0;
    int LastPosition = 0;
    int LastMax = 0;

private:
    QString FText;
};
