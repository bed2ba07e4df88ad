#pragma once
// Actions of the toolkit: a QAction that also carries the image index and the
// group index that buttons take from it. Plain QActions answer -1 and 0.
#include <QAction>

class TCustomAction : public QAction
{
    Q_OBJECT
public:
    explicit TCustomAction(QObject *AOwner = nullptr) : QAction(AOwner) {}
    TCustomAction(const QString &AText, QObject *AOwner = nullptr) : QAction(AText, AOwner) {}

    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int AValue);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int AValue);

private:
    int FImageIndex = -1;
    int FGroupIndex = 0;
};

int ActionImageIndex(const QAction *AAction);
int ActionGroupIndex(const QAction *AAction);

// A user's text (a name typed here or sent by another workstation) as the
// caption of an action, a menu, a button, a tab or a group box: every "&"
// doubled, so the caption shows the text as it is and takes no shortcut
// letter from it ("Иванов & Ко" would show as "Иванов  Ко" with the space
// underlined).
QString EscapeMnemonics(const QString &AText);
// What such a caption shows: a single "&" marks the next letter and is not
// shown, "&&" shows as "&".
QString CaptionShownText(const QString &ACaption);
