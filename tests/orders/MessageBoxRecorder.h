/*
 * Takes over the system's message boxes for the life of the object: construction turns silent mode
 * off and installs the handler, destruction removes it and restores the silent flag found at the
 * start. In between, text, caption and flags are appended together, so one index describes one box
 * in all three lists.
 */
#pragma once
// Answers the message boxes shown while it lives and records them: the
// answers are taken from a queue (Yes when it runs empty).
#include "base/process/cuApplicationSession.h"
#include "base/process/cuSystemUtils.h"

#include <QList>
#include <QStringList>

class MessageBoxRecorder : public TSystemUIHandler
{
public:
    QStringList Texts, Captions;
    QList<int> Flags;
    QList<int> Answers;

    MessageBoxRecorder() : FOldSilent(ApplicationSession()->Silent())
    {
        ApplicationSession()->SetSilent(false);
        SetSystemUIHandler(this);
    }
    ~MessageBoxRecorder() override
    {
        // Null is set rather than an earlier handler, so recorders must not be nested.
        SetSystemUIHandler(nullptr);
        ApplicationSession()->SetSilent(FOldSilent);
    }
    MessageBoxRecorder(const MessageBoxRecorder &) = delete;
    MessageBoxRecorder &operator=(const MessageBoxRecorder &) = delete;

    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    int MessageBox(const QString &AText, const QString &ACaption, int AFlags) override
    {
        Texts << AText;
        Captions << ACaption;
        Flags << AFlags;
        return Answers.isEmpty() ? IDYES : Answers.takeFirst();
    }
    // Queued answers go too, so fill Answers after this call.
    void Clear()
    {
        Texts.clear();
        Captions.clear();
        Flags.clear();
        Answers.clear();
    }

private:
    bool FOldSilent;
};
