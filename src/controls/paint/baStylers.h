#pragma once
// Stylers: the font, mouse cursor, drawing mode and painter styles that give a
// styled painter the look of each client state. A styler tells its painters of
// every change through its notifier.
#include "controls/paint/baPainterStyles.h"

#include <QObject>

enum TStylerMode { smClassic, smThemeHeader, smThemeStdBtn, smThemeToolBtn, smThemeStatusPane };

enum TStylerOption { soAllowFrameDefault = 1, soChevronArrows = 2, soLargeSigns = 4 };
Q_DECLARE_FLAGS(TStylerOptions, TStylerOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TStylerOptions)

enum TPushStylerOption { psoCheckedEdgesOverHot = 1, psoCheckedFillOverHot = 2 };
Q_DECLARE_FLAGS(TPushStylerOptions, TPushStylerOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPushStylerOptions)

class TStyler : public QObject
{
    Q_OBJECT
public:
    explicit TStyler(QObject *AOwner = nullptr);
    // Frees the notifier, which detaches every painter.
    ~TStyler() override;

    TNotifier *Notifier() const { return FNotifier.get(); }
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor AValue);
    TFont &Font() { return FFont; }
    const TFont &Font() const { return FFont; }
    // Copies the values; a change counts as a styler change.
    void SetFont(const TFont &AValue) { FFont.Assign(AValue); }
    TStylerMode Mode() const { return FMode; }
    void SetMode(TStylerMode AValue);
    TStylerOptions Options() const { return FOptions; }
    void SetOptions(TStylerOptions AValue);
    bool HasTransparentState() const { return FHasTransparentState; }

    // The look for a client state.
    virtual TPainterStyle *StateToStyle(TPainterClientStates AState) = 0;

protected:
    virtual bool ComputeTransparentState() const;
    // Recomputes the transparency (adding 4 when it changed) and posts the
    // flags to the painters.
    void StylerChanged(int AFlags);
    // Sets the transparency without telling anyone (for constructors).
    void InitTransparentState() { FHasTransparentState = ComputeTransparentState(); }

private:
    std::unique_ptr<TNotifier> FNotifier;
    TCursor FCursor = crDefault;
    TFont FFont;
    TStylerMode FMode = smClassic;
    TStylerOptions FOptions;
    bool FHasTransparentState = false;
};

// One style for every state.
class TStaticStyler : public TStyler
{
    Q_OBJECT
public:
    explicit TStaticStyler(QObject *AOwner = nullptr);

    TPainterStyle &Style() { return FStyle; }
    void SetStyle(const TPainterStyle &AValue) { FStyle.Assign(AValue); }
    TPainterStyle *StateToStyle(TPainterClientStates) override { return &FStyle; }

protected:
    bool ComputeTransparentState() const override;

private:
    TPainterStyle FStyle;
};

// A base look and partial looks per state, composed and cached per state.
class TPushStyler : public TStyler
{
    Q_OBJECT
public:
    explicit TPushStyler(QObject *AOwner = nullptr);

    TPushStylerOptions OptionsEx() const { return FOptionsEx; }
    void SetOptionsEx(TPushStylerOptions AValue);
    TPainterStyles &Styles() { return FStyles; }
    void SetStyles(const TPainterStyles &AValue) { FStyles.Assign(AValue); }
    TPainterStyle *StateToStyle(TPainterClientStates AState) override;

protected:
    bool ComputeTransparentState() const override;

private:
    TPushStylerOptions FOptionsEx;
    TPainterStyles FStyles;
};
