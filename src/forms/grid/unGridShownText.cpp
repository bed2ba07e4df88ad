// The part of a long cell text that decides how a one-line cell draws it.
//
// How the style draws a one-line cell that elides on the right: it lays the
// line out at the cell's width, and the line, being wider, is replaced by
// its elided form (the characters before the first grapheme that reaches
// the width less the "…", then the "…", then any zero-width or
// direction control character found after the cut), drawn at a height centred
// by the line's height. The characters after the shown ones therefore count
// only by their shaping of the neighbours (kept: a stretch of them stays),
// by the controls kept after the "…" (none allowed in the cut-off part) and
// by the line's height: a sign missing from the font's own face comes from
// a fallback face and may raise the line. Every item of a text in Latin,
// Cyrillic and their common signs is drawn by the font's own face for those
// scripts (one face when their metrics agree, as checked), so a cut-off part
// whose signs that face has adds nothing to the height.
#include "forms/grid/unGridShownText.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QList>
#include <QHash>
#include <QRawFont>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The faces a font draws Latin, Cyrillic and common signs with, and which
// characters of the basic plane they all have (0 not asked yet, 1 all have
// it, 2 not).
struct TGridShownTextFaces
{
    bool Agree = false;
    qreal Height = 0;
    QRawFont Faces[3];
    std::vector<quint8> Has;
    // The narrowest of the faces' own advances (-1: not asked yet).
    std::vector<float> Advance;
};

TGridShownTextFaces &GridShownTextFacesOf(const QFont &AFont)
{
    // Asked on the GUI thread only, as cells are painted.
    static QHash<QString, std::shared_ptr<TGridShownTextFaces>> cache;
    const QString key = AFont.key();
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return **found;
    if (cache.size() >= 32)
        cache.clear();
    auto faces = std::make_shared<TGridShownTextFaces>();
    faces->Faces[0] = QRawFont::fromFont(AFont, QFontDatabase::Any);
    faces->Faces[1] = QRawFont::fromFont(AFont, QFontDatabase::Latin);
    faces->Faces[2] = QRawFont::fromFont(AFont, QFontDatabase::Cyrillic);
    faces->Agree = true;
    for (const QRawFont &face : faces->Faces)
        faces->Agree = faces->Agree && face.isValid() && face.ascent() == faces->Faces[0].ascent() &&
                       face.descent() == faces->Faces[0].descent() &&
                       face.leading() == faces->Faces[0].leading();
    faces->Height = QFontMetricsF(AFont).height();
    faces->Has.assign(0x10000, 0);
    faces->Advance.assign(0x10000, -1);
    cache.insert(key, faces);
    return *faces;
}

bool GridShownTextFacesHave(TGridShownTextFaces &AFaces, char32_t ACode)
{
    quint8 &has = AFaces.Has[ACode];
    if (has == 0) {
        bool all = true;
        for (const QRawFont &face : AFaces.Faces)
            all = all && face.supportsCharacter(ACode);
        has = all ? 1 : 2;
    }
    return has == 1;
}

// A character's advance for the measure of the kept part: none for a mark,
// a sign the faces lack or one beyond the basic plane.
qreal GridShownTextAdvance(TGridShownTextFaces &AFaces, char32_t ACode)
{
    if (ACode >= 0x10000)
        return 0;
    float &advance = AFaces.Advance[ACode];
    if (advance < 0) {
        advance = 0;
        const QChar::Category category = QChar::category(ACode);
        const bool mark = category == QChar::Mark_NonSpacing ||
                          category == QChar::Mark_SpacingCombining ||
                          category == QChar::Mark_Enclosing;
        if (!mark && GridShownTextFacesHave(AFaces, ACode)) {
            const QString sign = QString(QChar(char16_t(ACode)));
            float narrowest = -1;
            for (const QRawFont &face : AFaces.Faces) {
                const QList<quint32> glyphs = face.glyphIndexesForString(sign);
                const QList<QPointF> advances = face.advancesForGlyphIndexes(glyphs);
                const float a = advances.size() == 1 ? float(advances[0].x()) : 0;
                narrowest = narrowest < 0 ? a : std::min(narrowest, a);
            }
            advance = std::max(0.0f, narrowest);
        }
    }
    return advance;
}

bool GridShownTextBreaksLine(char32_t ACode)
{
    return ACode == u'\n' || ACode == u'\r' || ACode == 0x0B || ACode == 0x0C || ACode == 0x85 ||
           ACode == 0x2028 || ACode == 0x2029;
}

bool GridShownTextScriptKept(char32_t ACode)
{
    switch (QChar::script(ACode)) {
    case QChar::Script_Common:
    case QChar::Script_Inherited:
    case QChar::Script_Latin:
    case QChar::Script_Cyrillic:
        return true;
    default:
        return false;
    }
}

// A character of the cut-off part that cannot change the drawn line.
bool GridShownTextTailSafe(TGridShownTextFaces &AFaces, char32_t ACode)
{
    // Zero-width and direction marks, embeddings and isolates (kept after
    // the "…"), variation selectors, and every sign beyond the basic plane.
    if (ACode >= 0x10000 || (ACode >= 0x200B && ACode <= 0x200F) ||
        (ACode >= 0x202A && ACode <= 0x202E) || (ACode >= 0x2060 && ACode <= 0x206F) ||
        (ACode >= 0xFE00 && ACode <= 0xFE0F))
        return false;
    switch (QChar::category(ACode)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return false;
    default:
        break;
    }
    return GridShownTextFacesHave(AFaces, ACode);
}

} // namespace

bool GridShownTextApplies(const QStyleOptionViewItem &AOption)
{
    const Qt::Alignment horizontal = QStyle::visualAlignment(AOption.direction, AOption.displayAlignment) &
                                     (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify);
    return AOption.features.testFlag(QStyleOptionViewItem::HasDisplay) &&
           !AOption.features.testFlag(QStyleOptionViewItem::WrapText) &&
           AOption.textElideMode == Qt::ElideRight && AOption.direction == Qt::LeftToRight &&
           horizontal == Qt::AlignLeft;
}

QString GridShownText(const QString &AText, const QFont &AFont, int ACellWidth)
{
    const qsizetype length = AText.size();
    // A short text costs no more to draw than to check.
    if (ACellWidth <= 0 || length <= 4 * GridShownTextContext)
        return AText;
    TGridShownTextFaces &faces = GridShownTextFacesOf(AFont);
    if (!faces.Agree)
        return AText;
    // The kept characters' own advances (without shaping) reach past the
    // cell by two lines' height and a third more: kerning, ligatures and
    // hinting take far less than that from a line.
    const qreal needed = (ACellWidth + 2 * faces.Height) * 4 / 3;
    qreal width = 0;
    qsizetype cut = -1;
    const QChar *text = AText.constData();
    for (qsizetype i = 0; i < length;) {
        char32_t code = text[i].unicode();
        const qsizetype at = i++;
        if (QChar::isHighSurrogate(code) && i < length && text[i].isLowSurrogate())
            code = QChar::surrogateToUcs4(char16_t(code), text[i++].unicode());
        if (GridShownTextBreaksLine(code) || !GridShownTextScriptKept(code))
            return AText;
        if (cut < 0) {
            width += GridShownTextAdvance(faces, code);
            if (width >= needed) {
                cut = i + GridShownTextContext;
                if (cut < length && text[cut - 1].isHighSurrogate())
                    ++cut;
                if (cut >= length)
                    return AText;
            }
        } else if (at >= cut && !GridShownTextTailSafe(faces, code)) {
            return AText;
        }
    }
    return cut < 0 ? AText : AText.left(cut);
}
