/*
 * Holds the values of backgrounds and styles, reports their changes and lays partial state styles
 * over a base style to compose the look of a state. A single change goes through the virtual
 * ValueChanged, where a state style marks the value as assigned, and on through OnChange to
 * TPainterStyles, which drops its composed styles. Copies write most fields directly, the derived
 * class first, and the base class then reports once with -1. A pointer got from StateToStyle may
 * therefore be gone after the next change of one of the styles.
 */
#include "controls/paint/baPainterStyles.h"

#include "controls/paint/baThemes.h"

// ---------------------------------------------------------------- TBackground

void TBackground::ValueChanged(int)
{
    if (OnChange)
        OnChange(this);
}

void TBackground::SetBitmap(const QImage &AValue)
{
    // Unlike SetValue, this does not compare first, so an equal image also counts as a change.
    FBitmap = AValue;
    if (FLockCount == 0)
        ValueChanged(svBitmap);
}

void TBackground::SetBitmapZones(const QMargins &AValue)
{
    if (FBitmapZones == AValue)
        return;
    FBitmapZones = AValue;
    if (FLockCount == 0)
        ValueChanged(svBitmapZones);
}

// Writes straight into the fields without ValueChanged, so a reset neither fires OnChange nor
// marks the value as assigned. The defaults repeat the member initialisers of the class, so both
// must change together.
void TBackground::ResetValue(TPainterStyleValue AValue)
{
    switch (AValue) {
    case svBitmap:
        FBitmap = QImage();
        break;
    case svBitmapZones:
        FBitmapZones = QMargins(3, 3, 3, 3);
        break;
    case svEdgeColor:
        FEdgeColor = clBlack;
        break;
    case svEdgeOuter:
        FEdgeOuter = ekNone;
        break;
    case svEdgeInner:
        FEdgeInner = ekNone;
        break;
    case svEdges:
        FEdges = AllEdges;
        break;
    case svFillColor:
        FFillColor = clBtnFace;
        break;
    case svFillKind:
        FFillKind = fkParentColor;
        break;
    case svFillSecondColor:
        FFillSecondColor = clBtnHighlight;
        break;
    default:
        break;
    }
}

bool TBackground::Transparent() const
{
    switch (FFillKind) {
    case fkClear:
    case fkParentColor:
        return true;
    case fkBDiagonal:
    case fkFDiagonal:
    case fkGrid:
        if (PatternBackTransparent())
            return true;
        break;
    default:
        break;
    }
    // ekSpace draws no line, ekDot leaves holes and ekRound leaves out the corners where edges
    // meet. What lies behind shows there unless the fill runs under the edges.
    auto gaps = [](TEdgeKind k) { return k == ekSpace || k == ekDot || k == ekRound; };
    return FEdges != TEdges() && (gaps(FEdgeInner) || gaps(FEdgeOuter)) && !FillsUnderEdges();
}

void TBackground::Assign(const TBackground &ASource)
{
    FEdgeColor = ASource.FEdgeColor;
    FEdgeInner = ASource.FEdgeInner;
    FEdgeOuter = ASource.FEdgeOuter;
    FEdges = ASource.FEdges;
    FFillColor = ASource.FFillColor;
    FFillKind = ASource.FFillKind;
    FFillSecondColor = ASource.FFillSecondColor;
    FBitmap = ASource.FBitmap;
    FBitmapZones = ASource.FBitmapZones;
    // -1 is no ordinal, so a TPainterStyleEx keeps its assigned set as the copy left it. The
    // derived classes have copied their fields by now, and a listener sees the finished style.
    ValueChanged(-1);
}

void TBackground::AssignEx(const TBackground &ASource, TPainterStyleValues AValues)
{
    auto has = [AValues](TPainterStyleValue v) { return (AValues & StyleValue(v)) != 0; };
    if (has(svEdgeColor))
        FEdgeColor = ASource.FEdgeColor;
    if (has(svEdgeInner))
        FEdgeInner = ASource.FEdgeInner;
    if (has(svEdgeOuter))
        FEdgeOuter = ASource.FEdgeOuter;
    if (has(svEdges))
        FEdges = ASource.FEdges;
    if (has(svFillColor))
        FFillColor = ASource.FFillColor;
    if (has(svFillKind))
        FFillKind = ASource.FFillKind;
    if (has(svFillSecondColor))
        FFillSecondColor = ASource.FFillSecondColor;
    // Without the lock the two setters would report on their own and mark their values as assigned
    // in a TPainterStyleEx.
    ++FLockCount;
    if (has(svBitmap))
        SetBitmap(ASource.FBitmap);
    if (has(svBitmapZones))
        SetBitmapZones(ASource.FBitmapZones);
    --FLockCount;
    ValueChanged(-1);
}

QMargins TBackground::BorderSizes() const
{
    // Only ekNone takes no room. Outer ekRaised and inner ekSpace with the sides eLeft and eTop
    // give n = 2 and the margins 2, 2, 0, 0.
    const int n = (FEdgeOuter != ekNone ? 1 : 0) + (FEdgeInner != ekNone ? 1 : 0);
    return QMargins(FEdges.testFlag(eLeft) ? n : 0, FEdges.testFlag(eTop) ? n : 0,
                    FEdges.testFlag(eRight) ? n : 0, FEdges.testFlag(eBottom) ? n : 0);
}

// ---------------------------------------------------------------- TPainterStyle

int TPainterStyle::GetOffset(TOffsetKind AKind)
{
    switch (AKind) {
    case okYes:
        return 1;
    case okInClassicMode:
        return StyleServicesEnabled() ? 0 : 1;
    case okBack:
        return -1;
    default:
        return 0;
    }
}

void TPainterStyle::ResetValue(TPainterStyleValue AValue)
{
    switch (AValue) {
    case svCaptionShade:
        FCaptionShade = okNone;
        break;
    case svContentOffset:
        FContentOffset = okNone;
        break;
    case svImageEffects:
        FImageEffects = {};
        break;
    case svOptions:
        FOptions = {};
        break;
    case svShadeColor:
        FShadeColor = clBtnHighlight;
        break;
    default:
        TBackground::ResetValue(AValue);
    }
}

void TPainterStyle::Assign(const TBackground &ASource)
{
    if (auto *s = dynamic_cast<const TPainterStyle *>(&ASource)) {
        FCaptionShade = s->FCaptionShade;
        FContentOffset = s->FContentOffset;
        FImageEffects = s->FImageEffects;
        FOptions = s->FOptions;
        FShadeColor = s->FShadeColor;
    }
    TBackground::Assign(ASource);
}

void TPainterStyle::AssignEx(const TBackground &ASource, TPainterStyleValues AValues)
{
    if (auto *s = dynamic_cast<const TPainterStyle *>(&ASource)) {
        auto has = [AValues](TPainterStyleValue v) { return (AValues & StyleValue(v)) != 0; };
        if (has(svCaptionShade))
            FCaptionShade = s->FCaptionShade;
        if (has(svContentOffset))
            FContentOffset = s->FContentOffset;
        if (has(svImageEffects))
            FImageEffects = s->FImageEffects;
        if (has(svOptions))
            FOptions = s->FOptions;
        if (has(svShadeColor))
            FShadeColor = s->FShadeColor;
    }
    TBackground::AssignEx(ASource, AValues);
}

// ---------------------------------------------------------------- TPainterStyleEx

void TPainterStyleEx::ValueChanged(int AValue)
{
    // The bit is set before the report goes on, so a listener already finds it in AssignedValues.
    // The range check keeps -1 out of the shift.
    if (AValue >= 0 && AValue <= 15)
        FAssignedValues |= StyleValue(TPainterStyleValue(AValue));
    TPainterStyle::ValueChanged(AValue);
}

void TPainterStyleEx::ResetValue(TPainterStyleValue AValue)
{
    switch (AValue) {
    case svFontColor:
        FFontColor = clBtnText;
        break;
    case svFontStyle:
        FFontStyle = {};
        break;
    default:
        TPainterStyle::ResetValue(AValue);
    }
}

// Values that join the set keep what their fields hold. With 0x80 just svFillKind stays as it is
// and the other fifteen go back to their defaults.
void TPainterStyleEx::SetAssignedValues(TPainterStyleValues AValue)
{
    AValue &= AllStyleValues;
    if (FAssignedValues == AValue)
        return;
    FAssignedValues = AValue;
    for (int v = 0; v <= 15; ++v)
        if (!(AValue & StyleValue(TPainterStyleValue(v))))
            ResetValue(TPainterStyleValue(v));
    ValueChanged(-1);
}

void TPainterStyleEx::Assign(const TBackground &ASource)
{
    // A source of another class, such as the base style in StateToStyle, leaves the assigned set
    // and the font untouched.
    if (auto *s = dynamic_cast<const TPainterStyleEx *>(&ASource)) {
        FAssignedValues = s->FAssignedValues;
        FFontColor = s->FFontColor;
        FFontStyle = s->FFontStyle;
    }
    TPainterStyle::Assign(ASource);
}

void TPainterStyleEx::AssignEx(const TBackground &ASource, TPainterStyleValues AValues)
{
    if (auto *s = dynamic_cast<const TPainterStyleEx *>(&ASource)) {
        if (AValues & StyleValue(svFontColor))
            FFontColor = s->FFontColor;
        if (AValues & StyleValue(svFontStyle))
            FFontStyle = s->FFontStyle;
    }
    TPainterStyle::AssignEx(ASource, AValues);
}

// ---------------------------------------------------------------- TPainterStyles

TPainterStyles::TPainterStyles()
{
    auto changed = [this](TBackground *) { StyleChanged(); };
    FAdapt.OnChange = changed;
    for (TPainterStyleEx *s : {&FChecked, &FDisabled, &FFocused, &FHot, &FPressed})
        s->OnChange = changed;
}

TPainterStyles::~TPainterStyles() = default;

void TPainterStyles::StyleChanged()
{
    // The cache is dropped even while FSilent holds back the report, since a composed style may
    // contain the old value.
    FProcessedStates.clear();
    FCreatedStyles.clear();
    if (!FSilent && OnChange)
        OnChange(this);
}

void TPainterStyles::Assign(const TPainterStyles &ASource)
{
    // Each copy below reports through StyleChanged; the flag holds those back so that the last
    // call sends a single report.
    FSilent = true;
    FAdapt.Assign(ASource.FAdapt);
    FChecked.Assign(ASource.FChecked);
    FDisabled.Assign(ASource.FDisabled);
    FFocused.Assign(ASource.FFocused);
    FHot.Assign(ASource.FHot);
    FPressed.Assign(ASource.FPressed);
    FSilent = false;
    StyleChanged();
}

TPainterStyle *TPainterStyles::StateToStyle(TPainterClientStates AState, const TFont &AFont,
                                            bool ACheckedEdgesOverHot, bool ACheckedFillOverHot)
{
    const int key =
        int(AState) + (ACheckedEdgesOverHot ? 100 : 0) + (ACheckedFillOverHot ? 200 : 0);
    for (size_t i = 0; i < FProcessedStates.size(); ++i)
        if (FProcessedStates[i] == key)
            return FCreatedStyles[i].get();

    // Ordered from weakest to strongest. Disabled shuts out focused, pressed and hot, and pressed
    // shuts out hot.
    std::vector<TPainterStyleEx *> list;
    if (AState.testFlag(psChecked))
        list.push_back(&FChecked);
    if (AState.testFlag(psDisabled)) {
        list.push_back(&FDisabled);
    } else {
        if (AState.testFlag(psFocused))
            list.push_back(&FFocused);
        if (AState.testFlag(psPressed))
            list.push_back(&FPressed);
        else if (AState.testFlag(psHot))
            list.push_back(&FHot);
    }

    constexpr TPainterStyleValues edgeValues = StyleValue(svEdgeColor) | StyleValue(svEdgeOuter) |
                                               StyleValue(svEdgeInner) | StyleValue(svEdges);
    constexpr TPainterStyleValues fillValues =
        StyleValue(svFillColor) | StyleValue(svFillKind) | StyleValue(svFillSecondColor);
    std::unique_ptr<TPainterStyleEx> result;
    TPainterStyleValues taken = 0;
    // Walks from the strongest style down, each giving only what no stronger one has taken. If
    // FHot assigns the fill colour, and FChecked the fill colour and the edges, the fill colour
    // comes from FHot and the edges from FChecked.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        TPainterStyleEx *style = *it;
        TPainterStyleValues contributed = style->AssignedValues() & ~taken;
        // Values withheld from FHot are not marked as taken, so a weaker style can supply them; if
        // none does, those of the base style show.
        if (style == &FHot && AState.testFlag(psChecked)) {
            if (ACheckedEdgesOverHot)
                contributed &= ~edgeValues;
            if (ACheckedFillOverHot)
                contributed &= ~fillValues;
        }
        if (contributed == 0)
            continue;
        if (!result) {
            result = std::make_unique<TPainterStyleEx>();
            // FAdapt has no font, so AFont supplies it before the state styles go on top. The new
            // style has no OnChange, so building it does not clear the cache.
            result->Assign(FAdapt);
            result->SetFontColor(AFont.Color());
            result->SetFontStyle(AFont.Style());
        }
        result->AssignEx(*style, contributed);
        taken |= contributed;
    }
    // No state style had a value to give, so the base style itself serves and no cache entry is
    // made.
    if (!result)
        return &FAdapt;
    // Both vectors must grow together, as an index found in one is used in the other. The styles
    // are held by pointer, so those handed out earlier stay in place when the vector grows.
    FProcessedStates.push_back(key);
    FCreatedStyles.push_back(std::move(result));
    return FCreatedStyles.back().get();
}

bool TPainterStyles::HasTransparentState() const
{
    if (FAdapt.Transparent())
        return true;
    // An untouched state holds the default fkParentColor, which Transparent counts as see-through,
    // so only a state that assigns its fill kind may decide.
    for (const TPainterStyleEx *s : {&FChecked, &FDisabled, &FFocused, &FHot, &FPressed})
        if ((s->AssignedValues() & StyleValue(svFillKind)) && s->Transparent())
            return true;
    return false;
}
