/*
 * Computes where the visible wraps of a tree go and keeps their enabled and visible flags in step
 * with the values they depend on. A changed value travels through NotifyChange to the listeners,
 * whose UpdateState recomputes both flags; a flip of visibility asks the root to render again once
 * a first render has run. TWrapper::Render calls Pass, which sends a cursor through
 * ArrangeChildren from wrap to wrap, and a nested container repeats this in its own coordinates.
 * The render lock turns requests into one pending flag, so each LockRender needs its UnlockRender.
 * Wraps and widgets end separately, which is why widgets are held through QPointer and destructors
 * undo the links between wraps.
 */
#include "controls/layout/baWrapper.h"

#include "controls/layout/baWrapEdits.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <exception>

int WrapFontSizeIncrement = 0;

TWrapOptions ForceReadOnlyOption(bool AReadOnly)
{
    return AReadOnly ? TWrapOptions(woForceReadOnly) : TWrapOptions();
}

bool ValueMatches(const TVariant &AActual, const TPropDependent &AExpected)
{
    if (!AExpected.IsArray)
        return AActual == AExpected.Value;
    return std::any_of(AExpected.Values.cbegin(), AExpected.Values.cend(),
                       [&](int AValue) { return AActual == TVariant(AValue); });
}

namespace
{
class TWheelLineScroller : public QObject
{
public:
    TWheelLineScroller(QAbstractScrollArea *AArea, QObject *AOwner) : QObject(AOwner), FArea(AArea)
    {
    }

    bool eventFilter(QObject *, QEvent *AEvent) override
    {
        // The area is held through a QPointer: once it is gone the filter lets the wheel pass.
        if (AEvent->type() != QEvent::Wheel || !FArea)
            return false;
        const int delta = static_cast<QWheelEvent *>(AEvent)->angleDelta().y();
        if (delta != 0)
            FArea->verticalScrollBar()->triggerAction(delta < 0
                                                          ? QAbstractSlider::SliderSingleStepAdd
                                                          : QAbstractSlider::SliderSingleStepSub);
        // Accepted even with a zero vertical delta or at the end of the range, so the enclosing
        // scroll box does not move instead.
        AEvent->accept();
        return true;
    }

private:
    QPointer<QAbstractScrollArea> FArea;
};

} // namespace

void InstallWheelLineScroll(QWidget *AScrollArea, QObject *AOwner)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(AScrollArea);
    if (!area)
        return;
    // Wheel events of a scroll area arrive at its viewport, so the filter sits there and not on
    // the area itself.
    area->viewport()->installEventFilter(new TWheelLineScroller(area, AOwner));
}

// ---------------------------------------------------------------- TCustomWrap

TCustomWrap::TCustomWrap(QWidget *AParent, TWrapOptions AOptions)
    : FOptions(AOptions), FParent(AParent), FHandlerContext(std::make_unique<QObject>())
{
}

TCustomWrap::~TCustomWrap()
{
    // Detach the handlers from the controls first: the controls may outlive
    // the wrap (they belong to their parent widget).
    FHandlerContext.reset();
    // Not recursive: only this wrap's own links are undone here, child wraps undo theirs in their
    // own destructors.
    RemoveEnabledVisibleDependencies(false);
    // Wraps that watch this one forget it, so that none keeps a dangling link.
    std::vector<TCustomWrap *> watchers;
    watchers.swap(FWatchers);
    // A watcher stands in the list once per dependency, and a single DropDependenciesOn removes
    // all of its links. Without the sort and unique, a wrap with two dependencies would be called
    // twice.
    std::sort(watchers.begin(), watchers.end());
    watchers.erase(std::unique(watchers.begin(), watchers.end()), watchers.end());
    for (TCustomWrap *watcher : watchers)
        watcher->DropDependenciesOn(this);
}

TCustomWrap *TCustomWrap::FirstVisibleWrap() const
{
    // Tests each child's own flag, not whether the container around it is shown. The cast relies
    // on every child node being a wrap.
    for (TNode *n = FirstSub(); n; n = n->NextSibling())
        if (static_cast<TCustomWrap *>(n)->FVisible)
            return static_cast<TCustomWrap *>(n);
    return nullptr;
}

TCustomWrap *TCustomWrap::NextSiblingVisibleWrap() const
{
    for (TNode *n = NextSibling(); n; n = n->NextSibling())
        if (static_cast<TCustomWrap *>(n)->FVisible)
            return static_cast<TCustomWrap *>(n);
    return nullptr;
}

void TCustomWrap::SetCustomEnabled(bool AValue)
{
    if (FCustomEnabled == AValue)
        return;
    FCustomEnabled = AValue;
    UpdateEnabled();
}

void TCustomWrap::SetCustomVisible(bool AValue)
{
    if (FCustomVisible == AValue)
        return;
    FCustomVisible = AValue;
    UpdateVisible();
}

void TCustomWrap::SetReadOnly(bool AValue)
{
    if (FReadOnly == AValue)
        return;
    FReadOnly = AValue;
    // Read-only travels to the controls with the enabled state and changes no size, so no render
    // is asked for.
    ApplyEnabled();
}

void TCustomWrap::FreeControls()
{
    // Frees only widgets; the wraps themselves stay in the tree until they are cleared.
    for (TNode *n = LastSub(); n; n = n->PreviousSibling())
        static_cast<TCustomWrap *>(n)->FreeControls();
}

void TCustomWrap::UpdateState()
{
    UpdateEnabled();
    UpdateVisible();
}

bool TCustomWrap::DependencyHolds(const TPropDependent &ADependent) const
{
    // The comparison works as an exclusive or. With the values 1 and 3, inverted, an actual 2 does
    // not match, so false != true and the dependency holds; an inverted empty array therefore
    // holds for every value.
    return ValueMatches(ADependent.Wrap->DependencyValue(), ADependent) != ADependent.Inverted;
}

// The result is the custom flag and every enabled dependency together; the loop ends at the first
// one that fails. The controls are touched only when the result differs from the stored flag.
void TCustomWrap::UpdateEnabled()
{
    if (!ParentAlive())
        return;
    bool enabled = FCustomEnabled;
    if (enabled)
        for (const TPropDependent &d : FEnabledDependent)
            if (!(enabled = DependencyHolds(d)))
                break;
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    ApplyEnabled();
}

void TCustomWrap::UpdateVisible()
{
    // Also returns for a wrap built without a parent widget, whose flag then keeps its initial
    // value.
    if (!ParentAlive())
        return;
    bool visible = FCustomVisible;
    if (visible)
        for (const TPropDependent &d : FVisibleDependent)
            if (!(visible = DependencyHolds(d)))
                break;
    if (visible == FVisible)
        return;
    // The flag is stored before the controls and the layout are updated, because the row walk in
    // PostRender reads it to decide which wraps take part.
    FVisible = visible;
    ApplyVisible();
    // Tracking is off until the first render ends and again while a render runs, so building a
    // form causes no layout for each dependency and a render is not re-entered from here.
    if (TWrapper *wrapper = GetWrapper(); wrapper && wrapper->TrackResize())
        wrapper->PostRender();
}

// Stores the dependency, subscribes to the watched wrap and evaluates at once, so the flag is
// right without waiting for a first change. A null wrap adds nothing.
void TCustomWrap::AddDependent(bool AVisible, TPropDependent ADependent)
{
    TCustomWrap *watched = ADependent.Wrap;
    if (!watched)
        return;
    (AVisible ? FVisibleDependent : FEnabledDependent).push_back(ADependent);
    watched->RegisterListener(ListenerOf());
    // One entry and one listener registration per dependency, even for a wrap already watched;
    // removal undoes them one by one and counts on this.
    watched->FWatchers.push_back(this);
    if (AVisible)
        UpdateVisible();
    else
        UpdateEnabled();
    // The overrider follows the same condition: if this wrap shows only while D is checked, its
    // overrider does too. A dependency on the overrider itself is not passed on, or the check box
    // would come to depend on its own value.
    if (FOverrider && watched != FOverrider)
        FOverrider->AddDependent(AVisible, ADependent);
}

static TPropDependent Dependent(TCustomWrap *AWrap, TVariant AValue, bool AInverted)
{
    TPropDependent d;
    d.Wrap = AWrap;
    d.Value = std::move(AValue);
    d.Inverted = AInverted;
    return d;
}

static TPropDependent Dependent(TCustomWrap *AWrap, const TIntegerDynArray &AValues, bool AInverted)
{
    TPropDependent d;
    d.Wrap = AWrap;
    d.Values = AValues;
    d.IsArray = true;
    d.Inverted = AInverted;
    return d;
}

TCustomWrap *TCustomWrap::SetEnabledDependent(TCheckBoxWrap *AWrap, bool AEnabledValue)
{
    AddDependent(false, Dependent(AWrap, AEnabledValue, false));
    return this;
}

TCustomWrap *TCustomWrap::SetEnabledDependent(TRadioButtonWrap *AWrap, bool AEnabledValue)
{
    AddDependent(false, Dependent(AWrap, AEnabledValue, false));
    return this;
}

TCustomWrap *TCustomWrap::SetEnabledDependent(TComboBoxFixedWrap *AWrap, int AEnabledValue,
                                              bool AInverted)
{
    AddDependent(false, Dependent(AWrap, AEnabledValue, AInverted));
    return this;
}

TCustomWrap *TCustomWrap::SetEnabledDependent(TComboBoxFixedWrap *AWrap,
                                              const TIntegerDynArray &AEnabledValues,
                                              bool AInverted)
{
    AddDependent(false, Dependent(AWrap, AEnabledValues, AInverted));
    return this;
}

TCustomWrap *TCustomWrap::SetVisibleDependent(TCheckBoxWrap *AWrap, bool AVisibleValue)
{
    AddDependent(true, Dependent(AWrap, AVisibleValue, false));
    return this;
}

TCustomWrap *TCustomWrap::SetVisibleDependent(TRadioButtonWrap *AWrap, bool AVisibleValue)
{
    AddDependent(true, Dependent(AWrap, AVisibleValue, false));
    return this;
}

TCustomWrap *TCustomWrap::SetVisibleDependent(TComboBoxFixedWrap *AWrap, int AVisibleValue,
                                              bool AInverted)
{
    AddDependent(true, Dependent(AWrap, AVisibleValue, AInverted));
    return this;
}

TCustomWrap *TCustomWrap::SetVisibleDependent(TComboBoxFixedWrap *AWrap,
                                              const TIntegerDynArray &AVisibleValues,
                                              bool AInverted)
{
    AddDependent(true, Dependent(AWrap, AVisibleValues, AInverted));
    return this;
}

TCustomWrap *TCustomWrap::SetVisibleDependent(TRadioButtonsWrap *AWrap, int AVisibleValue,
                                              bool AInverted)
{
    AddDependent(true, Dependent(AWrap, AVisibleValue, AInverted));
    return this;
}

TCustomWrap *TCustomWrap::SetVisibleDependent(TRadioButtonsWrap *AWrap,
                                              const TIntegerDynArray &AVisibleValues,
                                              bool AInverted)
{
    AddDependent(true, Dependent(AWrap, AVisibleValues, AInverted));
    return this;
}

void TCustomWrap::SetOverrider(TCheckBoxWrap *AWrap)
{
    // Set before the dependency is added, so that AddDependent recognises the overrider and does
    // not forward the link to itself.
    FOverrider = AWrap;
    if (AWrap)
        SetEnabledDependent(AWrap, true);
}

// Removes a single entry, so a wrap that watches through two dependencies stays listed until the
// second is removed as well.
static void EraseOne(std::vector<TCustomWrap *> &AList, TCustomWrap *AWrap)
{
    auto it = std::find(AList.begin(), AList.end(), AWrap);
    if (it != AList.end())
        AList.erase(it);
}

// Unlinks both lists without evaluating again: the enabled and visible flags keep their last
// values until something next updates them.
void TCustomWrap::RemoveEnabledVisibleDependencies(bool ARecursively)
{
    for (std::vector<TPropDependent> *list : {&FVisibleDependent, &FEnabledDependent}) {
        for (auto it = list->rbegin(); it != list->rend(); ++it)
            if (it->Wrap) {
                it->Wrap->UnregisterListener(ListenerOf());
                EraseOne(it->Wrap->FWatchers, this);
            }
        list->clear();
    }
    if (ARecursively)
        for (TNode *n = FirstSub(); n; n = n->NextSibling())
            static_cast<TCustomWrap *>(n)->RemoveEnabledVisibleDependencies(true);
}

// Leaves AWrap's watcher list alone, since its destructor has already emptied it and walks a copy.
// The flags keep their last values here too.
void TCustomWrap::DropDependenciesOn(TCustomWrap *AWrap)
{
    for (std::vector<TPropDependent> *list : {&FVisibleDependent, &FEnabledDependent})
        for (auto it = list->begin(); it != list->end();) {
            if (it->Wrap == AWrap) {
                AWrap->UnregisterListener(ListenerOf());
                it = list->erase(it);
            } else {
                ++it;
            }
        }
    if (FOverrider == AWrap)
        FOverrider = nullptr;
}

void TCustomWrap::DependencyChanged(TItfObject *, NativeInt ANotify, NativeInt, NativeInt)
{
    if (ANotify == 1)
        UpdateState();
}

// A listener whose visibility flips calls PostRender, which under the lock only sets the pending
// flag; ten flips thus cost one layout at the unlock.
void TCustomWrap::NotifyChange()
{
    TWrapper *wrapper = GetWrapper();
    if (wrapper)
        wrapper->LockRender();
    try {
        Notify(1, 0, 0);
    } catch (...) {
        // The count must come down on an error as well, or the root would stay locked and later
        // renders would only be marked.
        if (wrapper)
            wrapper->UnlockRender();
        throw;
    }
    if (wrapper)
        wrapper->UnlockRender();
}

static bool HasWidthOption(TWrapOptions AOptions)
{
    return AOptions & (woWidthFull | woWidthHalf | woWidthThird);
}

// Adds up the fixed-width wraps after this one, each with the gap before it. With an own margin of
// 8, then widths 100 (margin 16) and 50, the answer is 8 + 100 + 16 + 50 = 174. Wraps with a width
// option add neither width nor gap, and a wrap that ends its row gets 0.
int TCustomWrap::GetContinuedRowWidth() const
{
    int sum = 0;
    int gap = FMarginRight;
    for (TCustomWrap *w = NextSiblingVisibleWrap(); w && (w->FOptions & woContinuesRow);
         w = w->NextSiblingVisibleWrap())
        if (!HasWidthOption(w->FOptions)) {
            sum += gap + w->GetWidth();
            gap = w->FMarginRight;
        }
    return sum;
}

int TCustomWrap::GetFollowingRowsHeight() const
{
    // The rest of this wrap's own row is skipped first; it takes no height below.
    TCustomWrap *w = NextSiblingVisibleWrap();
    while (w && (w->FOptions & woContinuesRow))
        w = w->NextSiblingVisibleWrap();
    // Both heights are kept because a row counts with its bottom margin only when another row
    // follows it.
    struct TRowEntry {
        int Height;
        int HeightWithGap;
    };
    std::vector<TRowEntry> rows;
    for (; w; w = w->NextSiblingVisibleWrap()) {
        if (w->FOptions & woCustomRenderBounds)
            continue;
        const int h = w->GetHeight();
        // The first counted wrap opens a row even when it has woContinuesRow: the wrap that began
        // its row may have been skipped above.
        if (!(w->FOptions & woContinuesRow) || rows.empty()) {
            rows.push_back({h, h + w->FMarginBottom});
        } else {
            rows.back().Height = std::max(rows.back().Height, h);
            rows.back().HeightWithGap = std::max(rows.back().HeightWithGap, h + w->FMarginBottom);
        }
    }
    // With no rows below, this wrap's own bottom margin is not reserved either.
    if (rows.empty())
        return 0;
    // With an own margin of 16 and rows of 20 (margin 8) and 30, the answer is 16 + 28 + 30 = 74.
    int result = FMarginBottom;
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        result += rows[i].HeightWithGap;
    return result + rows.back().Height;
}

int TCustomWrap::GetRowMaxHeight() const
{
    int result = GetHeight();
    for (TCustomWrap *w = NextSiblingVisibleWrap(); w && (w->FOptions & woContinuesRow);
         w = w->NextSiblingVisibleWrap())
        result = std::max(result, w->GetHeight());
    return result;
}

TWrapper *TCustomWrap::GetWrapper()
{
    return FindSelfOrOwnerByClassType<TWrapper>();
}

// Works out the geometry only; the caller moves the control. ACursor.RowHeight must already hold
// the row's largest height, as ArrangeChildren sets it, because the control is centred in it.
QRect TCustomWrap::PlacePlain(const TWrapBounds &ABounds, TWrapCursor &ACursor, QSize ASize,
                              TWrapOptions AHonoured, int AMinHeight, TWrapOptions AForced)
{
    // Options outside AHonoured are dropped, so each kind of wrap decides which ones affect it.
    const TWrapOptions options = (FOptions & AHonoured) | AForced;
    const int indent = (options & woTopIndentLabelsHeight) ? ACursor.LabelsHeight : 0;
    const int continued = GetContinuedRowWidth();
    int width = ASize.width();
    int height = ASize.height();
    int left = ACursor.X;
    // Uses the control's given width. Combined with woWidthFull, the width computed below comes
    // out as that same width again.
    if (options & woAlignRight)
        left = ABounds.Right - continued - width;
    // The narrowest option wins when several are set. With 316 pixels left, a third gives (316 -
    // 16) / 3 = 100 and a half (316 - 8) / 2 = 154.
    if (options & woWidthThird)
        width = (ABounds.Right - continued - left - 16) / 3;
    else if (options & woWidthHalf)
        width = (ABounds.Right - continued - left - 8) / 2;
    else if (options & woWidthFull)
        width = ABounds.Right - continued - left;
    int top;
    if (options & woHeightFull) {
        top = ACursor.Y + indent;
        // Bottom 400, Y 100 and 74 for the rows below give 226. AMinHeight takes over when less is
        // left, as in the zero-height pass of MinimumContentHeight.
        height = std::max(AMinHeight, ABounds.Bottom - ACursor.Y - GetFollowingRowsHeight());
    } else {
        // Centres in the part of the row below the labels: row height 41, indent 17 and height 20
        // put the control 17 + 2 = 19 below Y.
        top = ACursor.Y + indent + (ACursor.RowHeight - indent - height) / 2;
    }
    // X stops at the control's edge and the margin waits in GapRight, since it counts only if
    // another wrap continues the row.
    ACursor.X = left + width;
    ACursor.RowHeight = std::max(ACursor.RowHeight, height + indent);
    ACursor.GapRight = FMarginRight;
    ACursor.GapBottom = std::max(ACursor.GapBottom, FMarginBottom);
    return QRect(left, top, width, height);
}

// ---------------------------------------------------------- TCustomWrapContainer

void TCustomWrapContainer::ApplyEnabled()
{
    // The container pushes nothing for itself; each child applies its own flag.
    for (TNode *n = FirstSub(); n; n = n->NextSibling())
        static_cast<TCustomWrap *>(n)->ApplyEnabled();
}

void TCustomWrapContainer::ArrangeChildren(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    TCustomWrap *w = FirstVisibleWrap();
    while (w) {
        // A wrap its owner places is skipped, but the row decision was taken
        // at it: the next wrap goes where it would have gone.
        if (w->Options() & woCustomRenderBounds) {
            w = w->NextSiblingVisibleWrap();
            continue;
        }
        // The whole rest of the row is measured before its first wrap is placed, so low controls
        // are centred against a taller one further right.
        ACursor.RowHeight = std::max(ACursor.RowHeight, w->GetRowMaxHeight());
        w->PlaceControls(ABounds, ACursor);
        w = w->NextSiblingVisibleWrap();
        // Leaves before the row is advanced: Y + RowHeight is then the bottom of the last row
        // without its margin, which the callers read as the content's end.
        if (!w)
            break;
        if (w->Options() & woContinuesRow) {
            ACursor.X += ACursor.GapRight;
        } else {
            ACursor.X = ABounds.Left;
            // A row of height 24 with a largest bottom margin of 8 moves Y from 0 to 32. The row's
            // other values start from zero again, or they would leak into the next row.
            ACursor.Y += ACursor.RowHeight + ACursor.GapBottom;
            ACursor.LabelsHeight = 0;
            ACursor.RowHeight = 0;
            ACursor.GapRight = 0;
            ACursor.GapBottom = 0;
        }
    }
}

// ---------------------------------------------------------------- TWrapContainer

TWrapContainer::TWrapContainer(QWidget *AParent, int AWidth, TWrapOptions AOptions)
    : TCustomWrapContainer(AParent, AOptions)
{
    FPanel = new QWidget(AParent);
    FPanel->resize(AWidth, 41);
    // A child widget added to a parent already on screen stays hidden until shown explicitly.
    FPanel->show();
    FMarginRight = 16;
    FMarginBottom = 16;
}

int TWrapContainer::GetHeight() const
{
    // The parent widget may delete the panel before the wrap goes; the pointer then reads null and
    // the container measures as 0.
    return FPanel ? FPanel->height() : 0;
}

int TWrapContainer::GetWidth() const
{
    return FPanel ? FPanel->width() : 0;
}

void TWrapContainer::FreeControls()
{
    // Children go first, because deleting the panel also deletes the widgets standing on it.
    TCustomWrapContainer::FreeControls();
    delete FPanel;
}

void TWrapContainer::PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    if (!FPanel)
        return;
    // PlacePlain advances a copy. It works with the panel's height from before this layout, and
    // the real height is known only once the children are arranged.
    TWrapCursor outer = ACursor;
    const QRect r = PlacePlain(ABounds, outer, FPanel->size(),
                               woTopIndentLabelsHeight | woHeightFull | woWidthFull | woAlignRight,
                               FPanel->minimumHeight());
    FPanel->setGeometry(r);
    // The children live on the panel, so their bounds and cursor start at 0, 0 and not at the
    // panel's place in the outer row.
    TWrapCursor inner;
    ArrangeChildren({0, 0, r.width(), r.height()}, inner);
    const int height = inner.Y + inner.RowHeight;
    // The panel takes the height its rows really used, whatever height it was placed with.
    FPanel->resize(r.width(), height);
    ACursor.X = r.x() + r.width();
    // The row ends below the panel, which may stand lower than the row's top
    // (under the labels of the row's other controls).
    ACursor.RowHeight = std::max(ACursor.RowHeight, r.y() - ACursor.Y + height);
    ACursor.GapRight = FMarginRight;
    ACursor.GapBottom = std::max(ACursor.GapBottom, FMarginBottom);
}

void TWrapContainer::ApplyVisible()
{
    if (FPanel)
        FPanel->setVisible(Visible());
}

TWrapContainer *TCustomWrapContainer::AddContainer(int AWidth, TWrapOptions AOptions)
{
    return Append(new TWrapContainer(GetParentControl(), AWidth, AOptions));
}

// ---------------------------------------------------------------------- TWrapper

// Renders the root again when its scroll box is resized.
class TWrapper::TResizeWatcher : public QObject
{
public:
    explicit TResizeWatcher(TWrapper *AWrapper) : FWrapper(AWrapper) {}

    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        QScrollArea *box = FWrapper->FScrollBox;
        if (!box)
            return false;
        if (AWatched == box && AEvent->type() == QEvent::Resize) {
            // Resizes that a render causes arrive with tracking off and are ignored; without this
            // test a layout could start another inside itself.
            if (FWrapper->FTrackResize)
                FWrapper->Render(false);
        }
        return false;
    }

private:
    TWrapper *FWrapper;
};

TWrapper::TWrapper(QWidget *AParent, TWrapOptions AOptions)
    : TCustomWrapContainer(AParent, AOptions)
{
    // Without a scroll box there is no resize watcher either, so a resize of the parent does not
    // lay the tree out by itself.
    if (AOptions & woNoScrollBox)
        return;
    auto *box = new QScrollArea(AParent);
    box->setFrameShape(QFrame::NoFrame);
    // Both bars start off and the content is not resized automatically, because Render decides on
    // the vertical bar and sizes the content widget itself.
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setWidgetResizable(false);
    auto *content = new QWidget;
    box->setWidget(content);
    if (AParent) {
        // An existing layout of the parent is kept and gets the box added; only a missing one is
        // created, without margins.
        QLayout *layout = AParent->layout();
        if (!layout) {
            layout = new QVBoxLayout(AParent);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
        }
        layout->addWidget(box);
    }
    box->show();
    FScrollBox = box;
    FContent = content;
    FWatcher = std::make_unique<TResizeWatcher>(this);
    box->installEventFilter(FWatcher.get());
    // The wheel filter belongs to the resize watcher, so both end together.
    InstallWheelLineScroll(box, FWatcher.get());
}

TWrapper::~TWrapper()
{
    // Deletes the child wraps but leaves their widgets to the parent widget.
    Clear(false);
    // The scroll box can outlive the wrapper, and the watcher holds a plain pointer to it, so the
    // filter has to end here.
    FWatcher.reset();
}

QScrollArea *TWrapper::ScrollBox() const
{
    return FScrollBox;
}

QWidget *TWrapper::GetParentControl() const
{
    if (FOptions & woNoScrollBox)
        return Parent();
    return FContent;
}

void TWrapper::UnlockRender()
{
    --FRenderLockCount;
    // Needs no test for the outermost unlock: while the count is still above zero, Render only
    // marks the need again.
    if (FNeedRender)
        Render(true);
}

TWrapperFillScope::TWrapperFillScope(QWidget *AHost, TWrapper *AWrapper, bool AForceRedraw)
    : FHost(AHost), FWrapper(AWrapper), FForceRedraw(AForceRedraw),
      FExceptions(std::uncaught_exceptions())
{
    // Host and wrapper must both exist here, and the wrapper must outlive the scope, as it is kept
    // as a plain pointer.
    FHost->setUpdatesEnabled(false);
    FWrapper->LockRender();
}

TWrapperFillScope::~TWrapperFillScope() noexcept(false)
{
    // A count that changed means an exception is passing through. Throwing a second one out of the
    // destructor would then end the program, so a render error is swallowed in that case only.
    const bool unwinding = std::uncaught_exceptions() != FExceptions;
    try {
        FWrapper->UnlockRender();
        FWrapper->Render(FForceRedraw);
    } catch (...) {
        if (FHost)
            FHost->setUpdatesEnabled(true);
        if (!unwinding)
            throw;
        return;
    }
    if (FHost)
        FHost->setUpdatesEnabled(true);
}

void TWrapper::Clear(bool AFreeControls)
{
    if (AFreeControls) {
        const bool track = FTrackResize;
        // While widgets are being deleted, neither a resize nor a change of visibility may lay out
        // the half-freed tree. The former state is put back, so a wrapper not yet rendered stays
        // untracked.
        FTrackResize = false;
        FreeControls();
        FTrackResize = track;
    }
    ClearSub();
}

int TWrapper::Pass(int AWidth, int AHeight, int ATop, int ALeft)
{
    // Computed in 64 bits because Render passes INT_MAX as the height for woChangeParentHeight;
    // adding a positive ATop to that would overflow an int.
    const auto bottom = std::min<qint64>(INT_MAX, qint64(ATop) + AHeight - PaddingBottom());
    const TWrapBounds bounds{ALeft + PaddingLeft(), ATop + PaddingTop(),
                             ALeft + AWidth - PaddingRight(), int(bottom)};
    TWrapCursor cursor;
    cursor.X = bounds.Left;
    cursor.Y = bounds.Top;
    ArrangeChildren(bounds, cursor);
    // Measured from coordinate 0, so the answer contains ATop as well as both paddings.
    return cursor.Y + cursor.RowHeight + PaddingBottom();
}

namespace
{
// Holds a widget's painting for the duration of a render.
class TUpdatesLock
{
public:
    // Painting is resumed only if it was on at the start. Inside a TWrapperFillScope it is already
    // off through the host, and the scope turns it on again.
    explicit TUpdatesLock(QWidget *AWidget)
        : FWidget(AWidget), FWasEnabled(AWidget && AWidget->updatesEnabled())
    {
        if (FWasEnabled)
            FWidget->setUpdatesEnabled(false);
    }
    ~TUpdatesLock()
    {
        if (FWasEnabled && FWidget)
            FWidget->setUpdatesEnabled(true);
    }

private:
    QPointer<QWidget> FWidget;
    bool FWasEnabled;
};
} // namespace

int TWrapper::MinimumContentHeight(int AWidth)
{
    // A pass with no height to fill: what stretches down takes its least.
    const int content = Pass(AWidth, 0, 0);
    // While the render is locked this only marks the need, and the controls keep their measured
    // places until the unlock.
    Render();
    return content;
}

int TWrapper::MinimumContentWidth()
{
    // Laid out with no width to share, the rows end where their controls
    // of a fixed width push them.
    Pass(1, 0, 0);
    int right = 0;
    // Nested widgets are included, so positions are mapped to the content widget. isVisibleTo also
    // answers for a form not yet on screen, and the + 1 is there because QRect::right() is left +
    // width - 1.
    if (QWidget *content = GetParentControl())
        for (QWidget *control : content->findChildren<QWidget *>())
            if (control->isVisibleTo(content))
                right = std::max(
                    right,
                    QRect(control->mapTo(content, QPoint(0, 0)), control->size()).right() + 1);
    Render();
    // The left padding is already contained in the mapped positions; only the right one is
    // missing.
    return right + PaddingRight();
}

void TWrapper::Render(bool AForceRedraw)
{
    if (FRenderLockCount > 0) {
        FNeedRender = true;
        return;
    }
    // Off while controls and content are moved, so that the resizes made here do not call Render
    // again.
    FTrackResize = false;
    ++FRenderCount;
    // Runs on an error too, and after the first render it is what turns tracking on.
    struct TRestore {
        TWrapper *W;
        ~TRestore() { W->FTrackResize = true; }
    } restore{this};
    if (FScrollBox) {
        QScrollArea *box = FScrollBox;
        TUpdatesLock lock(box);
        const int width = box->width();
        const int height = box->height();
        FLastPassCount = 1;
        int contentWidth = width;
        int content = Pass(width, height, 0);
        // With a box of 400 by 300, a content height of 340 and a bar 16 wide, the second pass
        // lays out at 384.
        if (content > height) {
            // The vertical scroll bar appears: lay out again at the narrower width.
            contentWidth = width - box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                             box->verticalScrollBar());
            FLastPassCount = 2;
            content = Pass(contentWidth, height, 0);
        }
        // Judged by the last pass, so bar and layout agree on the width when the narrower content
        // is still too high.
        box->setVerticalScrollBarPolicy(content > height ? Qt::ScrollBarAlwaysOn
                                                         : Qt::ScrollBarAlwaysOff);
        // Never smaller than the box in height, so the content widget covers the whole visible
        // area.
        if (FContent)
            FContent->resize(std::max(contentWidth, 0), std::max(content, height));
    } else if (QWidget *parent = Parent()) {
        const QRect client = parent->contentsRect();
        const bool changeHeight = FOptions & woChangeParentHeight;
        FLastPassCount = 1;
        const int content = Pass(client.width(), changeHeight ? INT_MAX : client.height(),
                                 client.top(), client.left());
        if (changeHeight) {
            // Keeps the part of the parent under the client area. With a top of 1, a pass
            // answering 201 and 1 pixel below, the parent becomes 202 high; the top is already in
            // the 201.
            const int below = parent->height() - (client.top() + client.height());
            parent->resize(parent->width(), content + below);
        }
    }
    // Cleared only at the end: if a pass throws, a pending request stays pending.
    FNeedRender = false;
    if (AForceRedraw)
        if (QWidget *control = GetParentControl())
            control->update();
}
