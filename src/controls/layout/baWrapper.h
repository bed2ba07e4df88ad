#pragma once
// The declarative layout: dialogs and panels built in code as a tree of wraps.
//
// A wrap creates and owns one or a few controls (a label, an edit with its
// labels, a check box, a panel) and knows how to place them. A root TWrapper
// sits on a parent widget; code adds wraps to it, or to nested containers, in
// reading order, and TWrapper::Render lays every visible wrap out in rows:
// left to right inside a row, rows top to bottom, with margins and paddings in
// pixels. A wrap can be enabled or visible only while another wrap has a given
// value (a check box checked, a fixed combo box on one of several items, a
// radio group on a value); a change of the other wrap re-evaluates it and lays
// the form out again.
//
// Controls are placed with setGeometry; the root places them inside its own
// QScrollArea unless woNoScrollBox is given. The concrete kinds and the
// builders that create them are in baWrapKinds.h and baWrapEdits.h.
#include "base/formulas/cuVariant.h"
#include "base/knots/cuNode.h"
#include "base/values/cuArrays.h"

#include <QFlags>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;
class TImageList;

class TCustomWrap;
class TWrapper;
class TLabelWrap;
class TControlWrap;
class TPanelWrap;
class TImageIndexWrap;
class TSpaceWrap;
class TWrapContainer;
class TStdButtonWrap;
class TCheckBoxWrap;
class TRadioButtonWrap;
class TRadioButtonsWrap;
class TEditWrap;
class TMemoWrap;
class TComboBoxEditableWrap;
class TComboBoxFixedWrap;
class TComboBoxFixedImagedWrap;
class TColorBoxWrap;
class TCheckListBoxWrap;

// The option set of every wrap; the values are the bits of the stored mask.
enum TWrapOption : quint32 {
    woDescription = 0x1,              // rows of the field-row generator: the field's description
    woPrefixLabel = 0x2,              // the pre-label stands left of the control, not above it
    woWidthFull = 0x4,                // stretch to the right edge less the rest of the row
    woWidthHalf = 0x8,                // half of the remaining width
    woWidthThird = 0x10,              // a third of the remaining width
    woHeightFull = 0x20,              // stretch down less the rows that follow
    woContinuesRow = 0x40,            // stay in the row of the visible wrap before
    woAlignRight = 0x80,              // against the right edge less the rest of the row
    woNoPreLabel = 0x100,             // no pre-label even when a text is given
    woForceMeasureLabel = 0x200,      // a measure label even without a text
    woNoScrollBox = 0x400,            // a root lays out directly on its parent
    woChangeParentHeight = 0x800,     // a root without scroll box sizes its parent's height
    woButtonNoTabStop = 0x1000,       // field rows: the row's button takes no Tab stop
    woButtonFixedWidth = 0x2000,      // field rows: the row's button keeps its fixed width
    woTopIndentLabelsHeight = 0x4000, // plain controls line up below the row's labels band
    woHideExpanderOnExpand = 0x8000,  // field rows: hide the expander while expanded
    woImageIsCompany = 0x10000,       // field rows: the image shows a company
    woCustomRenderBounds = 0x20000,   // row placement leaves the wrap to its owner
    woForceReadOnly = 0x40000,        // field rows: read-only whatever the field allows
    woForceRequired = 0x80000,        // field rows: required whatever the field says
};
Q_DECLARE_FLAGS(TWrapOptions, TWrapOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TWrapOptions)

// [woForceReadOnly] when AReadOnly, else no option.
TWrapOptions ForceReadOnlyOption(bool AReadOnly);

// Added to the font size of every edit, memo, combo box, colour box and check
// list a wrap creates (the global data module sets 1 at start).
extern int WrapFontSizeIncrement;

// Scrolls a scroll area one line per wheel step and keeps the wheel from the
// enclosing scroll box; the filter ends with AOwner.
void InstallWheelLineScroll(QWidget *AScrollArea, QObject *AOwner);

// A rectangle by its four edges; Right and Bottom are exclusive.
struct TWrapBounds {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// The state of one placement pass inside one container.
struct TWrapCursor {
    int X = 0;            // left edge for the next wrap of the row
    int Y = 0;            // top of the current row
    int LabelsHeight = 0; // the band of pre-labels standing above their controls
    int RowHeight = 0;    // height of the current row from Y
    int GapRight = 0;     // right margin of the wrap placed last
    int GapBottom = 0;    // the largest bottom margin of the row
};

// One dependency of a wrap on the value of another wrap.
struct TPropDependent {
    TCustomWrap *Wrap = nullptr;
    TVariant Value;          // one expected value (a Boolean or an integer) …
    TIntegerDynArray Values; // … or, with IsArray, any of these integers
    bool IsArray = false;
    bool Inverted = false; // the dependency holds while the value does not match
};

// Whether AActual is the expected value, or any of the expected array (an
// empty array matches nothing).
bool ValueMatches(const TVariant &AActual, const TPropDependent &AExpected);

// The events of wraps; the sender is the wrap.
using TWrapEvent = std::function<void(TCustomWrap *ASender)>;

class TCustomWrap : public TNode
{
public:
    TCustomWrap(QWidget *AParent, TWrapOptions AOptions);
    ~TCustomWrap() override;

    QWidget *Parent() const { return FParent; }
    TWrapOptions Options() const { return FOptions; }
    TCheckBoxWrap *Overrider() const { return FOverrider; }
    bool CustomEnabled() const { return FCustomEnabled; }
    void SetCustomEnabled(bool AValue);
    bool CustomVisible() const { return FCustomVisible; }
    void SetCustomVisible(bool AValue);
    bool Enabled() const { return FEnabled; }
    bool Visible() const { return FVisible; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue);
    int MarginRight() const { return FMarginRight; }
    void SetMarginRight(int AValue) { FMarginRight = AValue; }
    int MarginBottom() const { return FMarginBottom; }
    void SetMarginBottom(int AValue) { FMarginBottom = AValue; }
    const std::vector<TPropDependent> &EnabledDependent() const { return FEnabledDependent; }
    const std::vector<TPropDependent> &VisibleDependent() const { return FVisibleDependent; }

    TCustomWrap *FirstVisibleWrap() const;
    TCustomWrap *NextSiblingVisibleWrap() const;

    // The height and width for row measurement.
    virtual int GetHeight() const { return 0; }
    virtual int GetWidth() const { return 0; }
    // The control that takes the focus when the wrap is a dialog's initial one.
    virtual QWidget *GetControl() const { return nullptr; }
    // Frees the wrap's own controls after those of its children (last first).
    virtual void FreeControls();
    virtual void UpdateState();
    // Places the wrap's controls at the cursor and advances the cursor.
    virtual void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) {}
    // Push Enabled (and ReadOnly) or Visible to the controls.
    virtual void ApplyEnabled() {}
    virtual void ApplyVisible() {}
    // The value other wraps' dependencies compare (check boxes, radio
    // buttons, fixed combo boxes and radio groups); Null for other kinds.
    virtual TVariant DependencyValue() const { return {}; }

    // Each returns the wrap itself, so that calls chain.
    TCustomWrap *SetEnabledDependent(TCheckBoxWrap *AWrap, bool AEnabledValue);
    TCustomWrap *SetEnabledDependent(TRadioButtonWrap *AWrap, bool AEnabledValue);
    TCustomWrap *SetEnabledDependent(TComboBoxFixedWrap *AWrap, int AEnabledValue,
                                     bool AInverted = false);
    TCustomWrap *SetEnabledDependent(TComboBoxFixedWrap *AWrap,
                                     const TIntegerDynArray &AEnabledValues,
                                     bool AInverted = false);
    TCustomWrap *SetVisibleDependent(TCheckBoxWrap *AWrap, bool AVisibleValue);
    TCustomWrap *SetVisibleDependent(TRadioButtonWrap *AWrap, bool AVisibleValue);
    TCustomWrap *SetVisibleDependent(TComboBoxFixedWrap *AWrap, int AVisibleValue,
                                     bool AInverted = false);
    TCustomWrap *SetVisibleDependent(TComboBoxFixedWrap *AWrap,
                                     const TIntegerDynArray &AVisibleValues,
                                     bool AInverted = false);
    TCustomWrap *SetVisibleDependent(TRadioButtonsWrap *AWrap, int AVisibleValue,
                                     bool AInverted = false);
    TCustomWrap *SetVisibleDependent(TRadioButtonsWrap *AWrap,
                                     const TIntegerDynArray &AVisibleValues,
                                     bool AInverted = false);
    // The wrap is enabled only while the check box is checked; dependencies
    // added later are copied to the check box.
    void SetOverrider(TCheckBoxWrap *AWrap);
    void RemoveEnabledVisibleDependencies(bool ARecursively);

    // Called by a wrap whose own value changed: tells the listeners (code 1)
    // with the root's render locked, so that the form lays out once.
    void NotifyChange();

    // The room the rest of the wrap's row needs to its right.
    int GetContinuedRowWidth() const;
    // The height the rows below the wrap's row need.
    int GetFollowingRowsHeight() const;
    // The largest height of the wrap and the visible wraps continuing its row.
    int GetRowMaxHeight() const;
    // The wrap itself or its nearest owner that is a root.
    TWrapper *GetWrapper();

protected:
    void UpdateEnabled();
    void UpdateVisible();
    // Whether the parent widget still exists (dependency updates stop while
    // it is being destroyed).
    bool ParentAlive() const { return !FParent.isNull(); }
    // The context of the wrap's signal connections: they end with the wrap.
    QObject *HandlerContext() const { return FHandlerContext.get(); }

    // The plain-control placement: places a control of the given size by the
    // options of the wrap among AHonoured, plus AForced (woTopIndentLabelsHeight
    // there centres the control below the row's labels band), advances the
    // cursor and answers the geometry.
    QRect PlacePlain(const TWrapBounds &ABounds, TWrapCursor &ACursor, QSize ASize,
                     TWrapOptions AHonoured, int AMinHeight = 0, TWrapOptions AForced = {});

    TWrapOptions FOptions;
    int FMarginRight = 0;
    int FMarginBottom = 0;

private:
    void DependencyChanged(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                           NativeInt AParam2);
    bool DependencyHolds(const TPropDependent &ADependent) const;
    void AddDependent(bool AVisible, TPropDependent ADependent);
    // Drops every dependency on AWrap (it is being destroyed).
    void DropDependenciesOn(TCustomWrap *AWrap);
    TItfNotifyEvent ListenerOf()
    {
        return TItfNotifyEvent::Method(this, &TCustomWrap::DependencyChanged);
    }

    QPointer<QWidget> FParent;
    TCheckBoxWrap *FOverrider = nullptr;
    std::vector<TPropDependent> FEnabledDependent;
    std::vector<TPropDependent> FVisibleDependent;
    // The wraps that depend on this one (one entry per dependency).
    std::vector<TCustomWrap *> FWatchers;
    bool FCustomEnabled = true;
    bool FCustomVisible = true;
    bool FEnabled = true;
    bool FReadOnly = false;
    bool FVisible = true;
    std::unique_ptr<QObject> FHandlerContext;
};

class TCustomWrapContainer : public TCustomWrap
{
public:
    using TCustomWrap::TCustomWrap;

    int PaddingLeft() const { return FPadding.Left; }
    void SetPaddingLeft(int AValue) { FPadding.Left = AValue; }
    int PaddingTop() const { return FPadding.Top; }
    void SetPaddingTop(int AValue) { FPadding.Top = AValue; }
    int PaddingRight() const { return FPadding.Right; }
    void SetPaddingRight(int AValue) { FPadding.Right = AValue; }
    int PaddingBottom() const { return FPadding.Bottom; }
    void SetPaddingBottom(int AValue) { FPadding.Bottom = AValue; }

    // The widget on which the container's children are created.
    virtual QWidget *GetParentControl() const = 0;
    void ApplyEnabled() override;
    // Row placement of the visible children.
    void ArrangeChildren(const TWrapBounds &ABounds, TWrapCursor &ACursor);

    // The builders: each creates a wrap on GetParentControl(), appends it as
    // the last child and answers it. An empty text creates no label (and no
    // hint).
    TLabelWrap *AddLabel(const QString &ACaption, TWrapOptions AOptions = {});
    TLabelWrap *AddTitle(const QString &ACaption, TWrapOptions AOptions = {});
    TControlWrap *AddControl(QWidget *AControl, TWrapOptions AOptions = {});
    TPanelWrap *AddPanel(int AWidth, int AHeight, TWrapOptions AOptions = {});
    TImageIndexWrap *AddImageIndex(TImageList *AImageList, int AImageIndex,
                                   TWrapOptions AOptions = {}, const QString &AHint = {});
    TSpaceWrap *AddSpace(int AWidth, int AHeight, TWrapOptions AOptions = {});
    TWrapContainer *AddContainer(int AWidth, TWrapOptions AOptions = {});
    TStdButtonWrap *AddStdButton(const QString &ACaption, const TWrapEvent &AOnClick,
                                 TWrapOptions AOptions = {}, const QString &ADescriptionLabel = {},
                                 const QString &AHint = {});
    TCheckBoxWrap *AddCheckBox(const QString &ACaption, TWrapOptions AOptions = {},
                               const QString &ADescriptionLabel = {});
    TRadioButtonWrap *AddRadioButton(const QString &ACaption, TWrapOptions AOptions = {},
                                     const QString &ADescriptionLabel = {});
    TRadioButtonsWrap *AddRadioButtons(const QStringList &ACaptions,
                                       const TIntegerDynArray &AValues, int AColumns,
                                       TWrapOptions AOptions = {},
                                       const QString &ADescriptionLabel = {});
    TEditWrap *AddEdit(const QString &APreLabel, TWrapOptions AOptions = {},
                       const QString &AMeasureLabel = {}, const QString &ADescriptionLabel = {});
    TMemoWrap *AddMemo(const QString &APreLabel, TWrapOptions AOptions = {},
                       const QString &ADescriptionLabel = {});
    TComboBoxEditableWrap *AddComboBoxEditable(const QString &APreLabel, TWrapOptions AOptions = {},
                                               const QString &AMeasureLabel = {},
                                               const QString &ADescriptionLabel = {});
    TComboBoxFixedWrap *AddComboBoxFixed(const QString &APreLabel, TWrapOptions AOptions = {},
                                         const QString &AMeasureLabel = {},
                                         const QString &ADescriptionLabel = {});
    TComboBoxFixedImagedWrap *AddComboBoxFixedImaged(const QString &APreLabel,
                                                     TImageList *AImageList,
                                                     TWrapOptions AOptions = {},
                                                     const QString &AMeasureLabel = {},
                                                     const QString &ADescriptionLabel = {});
    TColorBoxWrap *AddColorBox(const QString &APreLabel, TWrapOptions AOptions = {},
                               const QString &ADescriptionLabel = {});
    TCheckListBoxWrap *AddCheckListBox(const QString &APreLabel, TWrapOptions AOptions = {},
                                       const QString &ADescriptionLabel = {});

protected:
    // Appends AWrap as the last child and answers it.
    template <class T> T *Append(T *AWrap)
    {
        AWrap->SetLocation(this, nullptr);
        return AWrap;
    }

private:
    TWrapBounds FPadding;
};

// A nested container drawn as a borderless panel.
class TWrapContainer : public TCustomWrapContainer
{
public:
    TWrapContainer(QWidget *AParent, int AWidth, TWrapOptions AOptions);

    QWidget *Panel() const { return FPanel; }
    QWidget *GetParentControl() const override { return FPanel; }
    int GetHeight() const override;
    int GetWidth() const override;
    void FreeControls() override;
    void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) override;
    void ApplyVisible() override;

private:
    QPointer<QWidget> FPanel;
};

// The root of a wrap tree.
class TWrapper : public TCustomWrapContainer
{
public:
    // Unless woNoScrollBox, creates a scroll box filling the parent.
    TWrapper(QWidget *AParent, TWrapOptions AOptions = {});
    ~TWrapper() override;

    QScrollArea *ScrollBox() const;
    // The scroll box's content widget, or the parent without a scroll box.
    QWidget *GetParentControl() const override;

    // Lays out the whole tree (only marks the need while the render is locked).
    void Render(bool AForceRedraw = false);
    void PostRender() { Render(true); }
    // The height the tree needs at AWidth with every stretching wrap at its
    // least (paddings included); the tree is laid out again at its own size
    // afterwards.
    int MinimumContentHeight(int AWidth);
    // The width the tree needs for its controls of a fixed width side by
    // side (paddings included), laid out again at its own size afterwards.
    int MinimumContentWidth();
    void LockRender() { ++FRenderLockCount; }
    // At the outermost unlock a render asked for meanwhile runs once.
    void UnlockRender();
    // Frees every child wrap (last first), with AFreeControls their controls too.
    void Clear(bool AFreeControls);

    bool TrackResize() const { return FTrackResize; }
    bool NeedRender() const { return FNeedRender; }
    int RenderLockCount() const { return FRenderLockCount; }
    // How many placement passes the last render ran (1, or 2 when the
    // vertical scroll bar appeared); how many renders ran in all.
    int LastPassCount() const { return FLastPassCount; }
    int RenderCount() const { return FRenderCount; }

private:
    class TResizeWatcher;
    // One placement pass; answers the content height including paddings.
    int Pass(int AWidth, int AHeight, int ATop, int ALeft = 0);

    QPointer<QScrollArea> FScrollBox;
    QPointer<QWidget> FContent;
    std::unique_ptr<TResizeWatcher> FWatcher;
    bool FTrackResize = false;
    int FRenderLockCount = 0;
    bool FNeedRender = false;
    int FLastPassCount = 0;
    int FRenderCount = 0;
};

// Holds a wrapper's rendering and its host's painting while the wrapper is
// filled. At the end, an error included, the render unlocks, the wrapper
// renders (AForceRedraw as Render's) and the host paints again: an error
// while filling never leaves the sheet frozen.
class TWrapperFillScope
{
public:
    TWrapperFillScope(QWidget *AHost, TWrapper *AWrapper, bool AForceRedraw = false);
    ~TWrapperFillScope() noexcept(false);
    TWrapperFillScope(const TWrapperFillScope &) = delete;
    TWrapperFillScope &operator=(const TWrapperFillScope &) = delete;

private:
    QPointer<QWidget> FHost;
    TWrapper *FWrapper;
    bool FForceRedraw;
    int FExceptions;
};
