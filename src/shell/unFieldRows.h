#pragma once
// The rows of record dialogs and settings pages that show no field: buttons,
// hyperlinks, password edits, date and time edits, headings, expandable
// groups and the copy button of a label. Each builder adds one row to a wrap
// container and answers its wrap.
#include "controls/layout/baWrapEdits.h"
#include "controls/widgets/baUserButtons.h"
#include "controls/layout/baWrapKinds.h"

#include <QPointer>

class QWidget;
class TPainter;

// A row holding one owner-drawn button.
class TCustomButtonWrap : public TCustomWrapWithDescription
{
public:
    TCustomButtonWrap(QWidget *AParent, TWrapOptions AOptions, const QString &ADescription,
                      const QString &AHint);
    ~TCustomButtonWrap() override;

    TUserWinButton *Button() const { return FButton; }
    int GetHeight() const override;
    int GetWidth() const override;
    QWidget *GetControl() const override;
    void FreeControls() override;
    void ApplyEnabled() override;
    void ApplyVisible() override;
    virtual void Click();

protected:
    QPointer<TUserWinButton> FButton;
};

// A button with a caption and an image.
class TButtonWrap : public TCustomButtonWrap
{
public:
    TButtonWrap(QWidget *AParent, TPainter *APainter, const QString &AHint,
                const QString &ADescription, TWrapOptions AOptions, int AImageIndex,
                const QString &ACaption);
    // The button's own width with woButtonFixedWidth, else the caption's width + 40.
    int GetWidth() const override;
    void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) override;
    void Click() override;
    TNotifyEvent OnClick;
};

// A web link; without OnClick a click opens the link (an e-mail address in
// the mail program, else only an http or https address).
class THyperlinkWrap : public TCustomButtonWrap
{
public:
    THyperlinkWrap(QWidget *AParent, const QString &AHint, const QString &ADescription,
                   TWrapOptions AOptions, const QString &ACaption, const QString &AWebLink);
    void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) override;
    void Click() override;
    TNotifyEvent OnClick;
};

// A password edit whose image shows or hides the text.
class TPasswordWrap : public TEditWrap
{
public:
    TPasswordWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
                  const QString &ADescription);
    ~TPasswordWrap() override;
    bool PasswordShowing() const;
    void SetPasswordShowing(bool AValue);
    TNotifyEvent OnPasswordShowingChange;
    static constexpr int HiddenImage = 199;
    static constexpr int ShownImage = 200;
};

// An expandable group: an expander button and a panel holding the group's rows.
class TExpandWrap : public TCustomWrapContainer
{
public:
    TExpandWrap(QWidget *AParent, const QString &ACaption, TWrapOptions AOptions);
    ~TExpandWrap() override;

    TUserWinButton *Button() const { return FButton; }
    QWidget *Panel() const { return FPanel; }
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool AValue);

    QWidget *GetParentControl() const override { return FPanel; }
    int GetHeight() const override;
    int GetWidth() const override;
    void FreeControls() override;
    void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) override;
    void ApplyEnabled() override;
    void ApplyVisible() override;

private:
    void ExpanderClick();

    QPointer<TUserWinButton> FButton;
    QPointer<QWidget> FPanel;
    bool FExpanded = false;
};

// The builders (the container first).
TButtonWrap *AddButton(TCustomWrapContainer *AContainer, const QString &ACaption, int AImageIndex,
                       TPainter *APainter, const QString &AHint, const QString &ADescription,
                       TWrapOptions AOptions, TNotifyEvent AOnClick);
TButtonWrap *AddLargeButton(TCustomWrapContainer *AContainer, const QString &ACaption,
                            int AImageIndex, TPainter *APainter, const QString &AHint,
                            const QString &ADescription, TWrapOptions AOptions,
                            TNotifyEvent AOnClick);
THyperlinkWrap *AddHyperlink(TCustomWrapContainer *AContainer, const QString &AWebLink,
                             const QString &ACaption, const QString &ADescription,
                             TWrapOptions AOptions, TNotifyEvent AOnClick = {});
TPasswordWrap *AddPassword(TCustomWrapContainer *AContainer, const QString &APreLabel,
                           TWrapOptions AOptions = {}, const QString &ADescription = {});
// A date edit 150 wide with the calendar; a time edit 70 wide with the whole hours.
TEditWrap *AddDateEdit(TCustomWrapContainer *AContainer, const QString &APreLabel,
                       TWrapOptions AOptions = {}, const QString &ADescription = {});
TEditWrap *AddTimeEdit(TCustomWrapContainer *AContainer, const QString &APreLabel,
                       TWrapOptions AOptions = {}, const QString &ADescription = {});
TExpandWrap *AddExpand(TCustomWrapContainer *AContainer, const QString &ACaption,
                       TWrapOptions AOptions = {});
// A heading: the header font, bottom margin 12.
TLabelWrap *AddHeaderLabel(TCustomWrapContainer *AContainer, const QString &ACaption,
                           TWrapOptions AOptions = {});
// An 18 x 18 button that puts the label's text on the clipboard.
TButtonWrap *AddCopyButton(TCustomWrapContainer *AContainer, TLabelWrap *ALabel,
                           TWrapOptions AOptions = {});
// Whether a row holds a value: a checked box, an edit with text (a masked
// edit with a digit), a memo with text, a chosen colour, a checked item.
bool WrapHasValue(TCustomWrap *AWrap);
// Expands every group around a row that holds a value.
void ExpandGroupsWithValues(TCustomWrapContainer *AContainer);
