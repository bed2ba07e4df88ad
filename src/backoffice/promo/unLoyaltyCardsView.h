#pragma once
// The loyalty cards: their section with the card categories and the charging
// rules, the card and rule dialogs, and the batch dialog that adds up to 1000
// numbered cards at once.
//
//   const TLoyaltyCardsBatch batch = ParseLoyaltyCardsBatch("K-098", "3");
//   batch.LastName();                 // "K-100"
//   TIDs added = AddLoyaltyCards(cards, batch);  // K-098, K-099, K-100
#include "base/values/cuID.h"
#include "controls/layout/baWrappedForm.h"
#include "forms/edit/unEditForm.h"
#include "shell/unViews.h"

class TLoyaltyCardsTable;

// The first card's name split into a prefix and a numeric tail (the digits
// at its end, at most seven), and how many cards follow from it.
struct TLoyaltyCardsBatch {
    QString Prefix;
    int Width = 0;
    qint64 Start = 0;
    qint64 Count = 0;
    bool Valid = false;

    // The name of the card AIndex places after the first: the number padded
    // with zeros to the tail's width (a longer number is not cut).
    QString NameAt(qint64 AIndex) const;
    // The last card's name; empty when the input is not valid.
    QString LastName() const;
};

constexpr qint64 LoyaltyCardsBatchMax = 1000;

// Spaces and thousand separators in the count are ignored.
TLoyaltyCardsBatch ParseLoyaltyCardsBatch(const QString &AFirstName, const QString &ACount);
// Raises the dialog's message for bad input or too many cards.
void CheckLoyaltyCardsBatch(const TLoyaltyCardsBatch &ABatch);
// The names of the batch that cards of the table hold already (letter case
// ignored), in the batch's order.
QStringList LoyaltyCardsBatchClashes(TLoyaltyCardsTable *ACards, const TLoyaltyCardsBatch &ABatch);
// Raises "Карты лояльности с такими наименованиями уже есть: …" naming the
// first ten clashes: a card is picked by its name, which must stay unique.
void CheckLoyaltyCardsBatchFree(TLoyaltyCardsTable *ACards, const TLoyaltyCardsBatch &ABatch);
// Checks the input and the names, then appends the cards under one update
// lock of the table (the caller holds the transaction); nothing is written
// when a check fails. The identifiers of the new cards.
TIDs AddLoyaltyCards(TLoyaltyCardsTable *ACards, const TLoyaltyCardsBatch &ABatch);

class TAddLoyaltyCardsForm : public TWrappedForm
{
public:
    explicit TAddLoyaltyCardsForm(const QString &ACaption, TLoyaltyCardsTable *ACards = nullptr);

    TEditWrap *FirstName() const { return FFirstName; }
    TEditWrap *AddCount() const { return FAddCount; }
    TEditWrap *LastName() const { return FLastName; }
    const TIDs &Added() const { return FAdded; }

protected:
    void DoOK() override;

private:
    void UpdateLast();

    TLoyaltyCardsTable *FCards;
    TEditWrap *FFirstName = nullptr;
    TEditWrap *FAddCount = nullptr;
    TEditWrap *FLastName = nullptr;
    TIDs FAdded;
};

// True with the created cards when OK closed the dialog.
bool AddLoyaltyCardsFormExecute(const QString &ACaption, TIDs &AAdded);

class TLoyaltyCardForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TTlmTable *ATable);
};

class TLoyaltyCardChargerForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TTlmTable *ATable);
};

bool LoyaltyCardFormExecuteAdd(TAddFormParams &AParams);
bool LoyaltyCardFormExecuteEdit(TEditFormParams &AParams);
bool LoyaltyCardChargerFormExecuteAdd(TAddFormParams &AParams);
bool LoyaltyCardChargerFormExecuteEdit(TEditFormParams &AParams);

class TLoyaltyCardsView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

void RegisterLoyaltyCardsView();
