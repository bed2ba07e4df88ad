#pragma once
// The recommended files of records: up to 16 named slots (file cells) of
// orders or of clients, each switched on, named and limited in its number of
// files. The general settings dialog edits them here.
//
//   TTlmFileCellsMeta cells;
//   cells.SetAsText(gen->OrderFileCells()->Value());
//   if (FileCellsMetaFormExecute(QStringLiteral("Рекомендуемые файлы в заказах"), cells)) …
#include "controls/layout/baWrappedForm.h"
#include "engine/fields/unTlmUserDataFields.h"

#include <array>
#include <functional>

// ---- the rules, without a window

// The name a cell shows: its caption, or "Файл " + its number (1-based).
QString FileCellCaptionText(const TTlmFileCellMetaItem &AItem, int ANumber);
// The limit a cell shows: empty for no limit, else with a blank between
// groups of three digits.
QString FileCellMaxCountText(int AMaxCount);
// The limit typed: blanks and thousand separators ignored; empty or not a
// number is 0 (no limit).
int FileCellMaxCountValue(const QString &AText);

class TFileCellsMetaForm : public TWrappedForm
{
public:
    TFileCellsMetaForm(const QString &ACaption, const TTlmFileCellsMeta &AMeta);

    TCheckBoxWrap *Enabled(int AIndex) const { return FEnableds[size_t(AIndex)]; }
    TEditWrap *Caption(int AIndex) const { return FCaptions[size_t(AIndex)]; }
    TEditWrap *MaxCount(int AIndex) const { return FMaxCounts[size_t(AIndex)]; }
    // The rows as a meta (what OK stores).
    TTlmFileCellsMeta Meta() const;

private:
    std::array<TCheckBoxWrap *, TTlmFileCellsMeta::ItemCount> FEnableds{};
    std::array<TEditWrap *, TTlmFileCellsMeta::ItemCount> FCaptions{};
    std::array<TEditWrap *, TTlmFileCellsMeta::ItemCount> FMaxCounts{};
};

// Shows the dialog titled ACaption on the cells; OK writes the rows back
// into AMeta and answers true, Cancel leaves it as it was.
bool FileCellsMetaFormExecute(const QString &ACaption, TTlmFileCellsMeta &AMeta);
// Tests put another dialog in its place (empty: the dialog again).
using TFileCellsMetaFormExecute =
    std::function<bool(const QString &ACaption, TTlmFileCellsMeta &AMeta)>;
void SetFileCellsMetaFormExecute(TFileCellsMetaFormExecute AExecute);
