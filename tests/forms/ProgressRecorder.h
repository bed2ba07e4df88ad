#pragma once
// The progress window as a test sees it: the statuses shown; it may cancel
// the session at the first pump.
#include "base/process/cuProgress.h"

#include <QStringList>

class ProgressRecorder : public TProgressWindowHandler
{
public:
    bool CancelOnPump = false;
    QStringList Texts;
    void ShowWindow(const TProgressData &, const QString &) override {}
    void SetBar(int, int) override {}
    void HideBar() override {}
    QString Text() const override { return Texts.isEmpty() ? QString() : Texts.last(); }
    void SetText(const QString &AText) override { Texts << AText; }
    void ProcessMessages() override
    {
        if (CancelOnPump)
            TProgress::Cancel();
    }
    void HideWindow() override {}
};
