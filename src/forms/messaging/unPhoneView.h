#pragma once
// The phone section (module "phone", order 7900): the calls table with its
// commands — the telephony settings, "Обновить" (the new calls under the
// store lock), copying the numbers — and the call dialog that shows one
// call and plays its recording.
//
//   RegisterPhoneForms();   // once, at start; also gives the person card
//                           // its call button
#include "engine/tables/unAddFormParams.h"
#include "forms/edit/unEditForm.h"
#include "shell/unViews.h"

class QMediaPlayer;
class QAudioOutput;
class QPushButton;
class QSlider;
class QLabel;
class TPhoneCallsTable;

class TPhoneView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;

    // "Обновить": the new calls; errors of one service are shown and the
    // command goes on.
    static void CallListSubFormGetNewCallsClick();
    // The numbers of the calls, one a line, to the clipboard.
    static void CallListSubFormCopyPhoneClick(const TIDs &ACalls);
    // "Клиент по номеру": the new-client card with the number of the first
    // selected call.
    static void CallListSubFormClientByPhoneClick(const TIDs &ACalls);
};

struct TPhoneCallRequest;
// The person card's call button: one connector of the service the request
// names rings the number (Zadarma calls the number of general value "75"
// first). Errors reach the user as exceptions.
void PhoneCallExecute(const TPhoneCallRequest &ARequest);

// The player of a call's recording: a play button, the position and the
// time. It asks for the media on its first click (AOnFirstClick).
class TPhoneCallPlayer : public QWidget
{
    Q_OBJECT
public:
    explicit TPhoneCallPlayer(QWidget *AParent = nullptr);
    ~TPhoneCallPlayer() override;

    QMediaPlayer *Player() const { return FPlayer; }
    QPushButton *PlayButton() const { return FPlay; }
    bool HasMedia() const;
    void SetMediaFile(const QString &AFileName);
    // A click while no media is set: the dialog fetches the recording.
    std::function<void()> OnFirstClick;

private:
    void PlayClick();
    void UpdateTime();

    QMediaPlayer *FPlayer = nullptr;
    QAudioOutput *FAudio = nullptr;
    QPushButton *FPlay = nullptr;
    QSlider *FPosition = nullptr;
    QLabel *FTime = nullptr;
};

class TPhoneCallForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TPhoneCallsTable *ATable, const TID &ACall);

    TPhoneCallPlayer *MediaPlayer() const { return FMediaPlayer; }
    // The first click on the player: the local file, fetched when missing.
    void MediaPlayerClick();
    // The caption: the kind of call, its date and time and, for an answered
    // call, its length.
    static QString CallCaption(bool AIncoming, bool AAnswered, const QString &ADateTime, int ADuration);

protected:
    void DoUpdateCaption(QString &ACaption) override;

private:
    TID FCall;
    bool FIncoming = false;
    bool FAnswered = false;
    TPhoneCallPlayer *FMediaPlayer = nullptr;
};

bool PhoneCallFormExecuteEdit(TEditFormParams &AParams);

void RegisterPhoneForms();
