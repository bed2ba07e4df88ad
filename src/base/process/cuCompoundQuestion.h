#pragma once
// What a compaction of the database journal asks of the user's screen: is a
// modal window open, bring the program to the front, and the question before
// compacting with its two options. The widget layer installs the dialog;
// without one (tests, batch runs) no window counts as open and the question
// is answered "not now".
class TCompoundQuestion
{
public:
    virtual ~TCompoundQuestion() = default;
    // The number of modal windows open.
    virtual int ModalLevel() = 0;
    // Restores the program and brings it to the front.
    virtual void BringToFront() = 0;
    // Asks whether to compact now; AKeepLastDisabled disables the option
    // that keeps the last transactions. The two options go in and out.
    // True when the user confirmed (or the countdown ran out).
    virtual bool Execute(bool AKeepLastDisabled, bool &AForceSaveAllDataFiles,
                         bool &AAcceptFutureTransactions) = 0;
};

// Installs the question (nullptr removes it); not owned.
void SetCompoundQuestion(TCompoundQuestion *AQuestion);
TCompoundQuestion *CompoundQuestion();
