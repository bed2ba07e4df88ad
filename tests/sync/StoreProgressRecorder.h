#pragma once
// The progress window of the store tests: what the workers asked it to show.
#include "base/process/cuProgress.h"

#include <QStringList>

#include <functional>

// Keeps what the progress window was asked to show.
class StoreProgressRecorder : public TProgressWindowHandler
{
public:
    void ShowWindow(const TProgressData &, const QString &ACaption) override
    {
        Captions << ACaption;
        ++Shown;
    }
    void SetBar(int APosition, int AMax) override
    {
        LastPosition = APosition;
        LastMax = AMax;
        ++Bars;
    }
    void HideBar() override {}
    QString Text() const override { return FText; }
    void SetText(const QString &AText) override { FText = AText; }
    void ProcessMessages() override
    {
        if (OnProcess)
            OnProcess();
    }
    void HideWindow() override { ++Hidden; }
    int Bars = 0;
    int LastPosition = 0;
    int LastMax = 0;
    int Shown = 0;
    int Hidden = 0;
    QStringList Captions;
    // What the window does when the session processes events.
    std::function<void()> OnProcess;

private:
    QString FText;
};
