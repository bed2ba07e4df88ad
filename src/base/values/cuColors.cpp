/*
 * Unpacks colours into channels, computes on these and packs them again, and turns colours into
 * text and back. Darkening, lightening, blending and text output first pass their input through
 * the resolver, while mixing takes system colours straight from the fixed table. The installed
 * resolver is the one piece of mutable state, held in an atomic, and a null one selects the table.
 */
#include "base/values/cuColors.h"

#include <algorithm>
#include <atomic>

namespace {

// The masks confine each channel to its byte, so callers may pass values with higher bits set. The
// top byte stays zero, so the result is non-negative and is not taken for a system colour.
constexpr TColor RGBColor(int R, int G, int B)
{
    return TColor(quint32(R & 0xFF) | (quint32(G & 0xFF) << 8) | (quint32(B & 0xFF) << 16));
}
int Red(TColor C)
{
    return int(quint32(C) & 0xFF);
}
int Green(TColor C)
{
    return int((quint32(C) >> 8) & 0xFF);
}
int Blue(TColor C)
{
    return int((quint32(C) >> 16) & 0xFF);
}

// The classic Windows 10 defaults of GetSysColor.
constexpr TColor kSystemColors[31] = {
    RGBColor(200, 200, 200), RGBColor(0, 0, 0),       RGBColor(153, 180, 209),
    RGBColor(191, 205, 219), RGBColor(240, 240, 240), RGBColor(255, 255, 255),
    RGBColor(100, 100, 100), RGBColor(0, 0, 0),       RGBColor(0, 0, 0),
    RGBColor(0, 0, 0),       RGBColor(180, 180, 180), RGBColor(244, 247, 252),
    RGBColor(171, 171, 171), RGBColor(0, 120, 215),   RGBColor(255, 255, 255),
    RGBColor(240, 240, 240), RGBColor(160, 160, 160), RGBColor(109, 109, 109),
    RGBColor(0, 0, 0),       RGBColor(0, 0, 0),       RGBColor(255, 255, 255),
    RGBColor(105, 105, 105), RGBColor(227, 227, 227), RGBColor(0, 0, 0),
    RGBColor(255, 255, 225), RGBColor(0, 0, 0),       RGBColor(0, 102, 204),
    RGBColor(185, 209, 234), RGBColor(215, 228, 242), RGBColor(0, 120, 215),
    RGBColor(240, 240, 240),
};

struct TColorName {
    const char *Name;
    TColor Value;
};
// Values have blue in the high byte, so Red is 0x0000FF and Blue 0xFF0000.
constexpr TColorName kColorNames[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

std::atomic<TSystemColorResolver> gResolver{nullptr};

int Clamp(int AValue)
{
    return std::clamp(AValue, 0, 255);
}

} // namespace

TColor SystemColorTableValue(TColor AColor)
{
    // 0xFF00000F gives index 15, hence RGB 240, 240, 240; an index past the table's end gives
    // black.
    const int index = int(quint32(AColor) & 0xFF);
    return index < int(std::size(kSystemColors)) ? kSystemColors[index] : 0;
}

TColor ResolveSystemColor(TColor AColor)
{
    if (AColor >= 0)
        return AColor;
    // Loaded once, so that the pointer tested is the pointer called even if another thread
    // replaces the resolver in between.
    const TSystemColorResolver resolver = gResolver.load();
    return resolver ? resolver(AColor) : SystemColorTableValue(AColor);
}

void SetSystemColorResolver(TSystemColorResolver AResolver)
{
    gResolver.store(AResolver);
}

TColor DarkenColor(TColor AColor, int AAmount)
{
    const TColor c = ResolveSystemColor(AColor);
    // Clamped before packing, since the mask alone would wrap: 10 - 20 = -10 would become 246
    // instead of 0.
    return RGBColor(Clamp(Red(c) - AAmount), Clamp(Green(c) - AAmount), Clamp(Blue(c) - AAmount));
}

TColor LightenColor(TColor AColor, int AAmount)
{
    return DarkenColor(AColor, -AAmount);
}

TColor BlendColors(TColor AColor1, TColor AColor2, int AWeight)
{
    const TColor a = ResolveSystemColor(AColor1);
    const TColor b = ResolveSystemColor(AColor2);
    // Nothing is clamped here, so AWeight must lie in 0..255 to keep the channels in their bytes.
    // Weight 128 on 200 and 100 gives 38300 / 256 = 149.
    const auto mix = [AWeight](int x, int y) { return (AWeight * x + (255 - AWeight) * y) / 256; };
    return RGBColor(mix(Red(a), Red(b)), mix(Green(a), Green(b)), mix(Blue(a), Blue(b)));
}

TColor MixColors(TColor AColor1, TColor AColor2)
{
    const TColor a = AColor1 < 0 ? SystemColorTableValue(AColor1) : AColor1;
    const TColor b = AColor2 < 0 ? SystemColorTableValue(AColor2) : AColor2;
    // The halved difference truncates toward zero, so the order of the colours matters: 0 and 255
    // give 127, 255 and 0 give 128.
    const auto mix = [](int x, int y) { return Clamp(x + (y - x) / 2); };
    return RGBColor(mix(Red(a), Red(b)), mix(Green(a), Green(b)), mix(Blue(a), Blue(b)));
}

QString ColorToText(TColor AColor, bool AUseNames, bool ASharp)
{
    // Names are matched before resolving, so a system colour comes out as digits even when it
    // resolves to a named value.
    if (AUseNames)
        for (const TColorName &n : kColorNames)
            if (n.Value == AColor)
                return QString::fromLatin1(n.Name);
    const TColor c = ResolveSystemColor(AColor);
    QString result = QStringLiteral("%1%2%3")
                         .arg(Red(c), 2, 16, QLatin1Char('0'))
                         .arg(Green(c), 2, 16, QLatin1Char('0'))
                         .arg(Blue(c), 2, 16, QLatin1Char('0'))
                         .toUpper();
    return ASharp ? u'#' + result : result;
}

bool TextToColor(const QString &S, TColor &AColor)
{
    QStringView hex(S);
    if (hex.size() == 7 && hex.front() == u'#')
        hex = hex.mid(1);
    const auto isHex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c.toUpper() >= u'A' && c.toUpper() <= u'F');
    };
    // The digits are checked first because toUInt in base 16 also accepts forms such as a "0x"
    // prefix.
    if (hex.size() == 6 && std::all_of(hex.begin(), hex.end(), isHex)) {
        const uint rgb = hex.toUInt(nullptr, 16);
        {
            // RGBColor masks off the higher channels left by the shifts: "#FF8000" becomes
            // 0x0080FF.
            AColor = RGBColor(int(rgb >> 16), int(rgb >> 8), int(rgb));
            return true;
        }
    }
    for (const TColorName &n : kColorNames)
        if (S.compare(QLatin1String(n.Name), Qt::CaseInsensitive) == 0) {
            AColor = n.Value;
            return true;
        }
    // AColor keeps its former value when nothing matched.
    return false;
}
