#pragma once
// What the window of one mark decides without showing itself: the kind it
// opens for, its captions, the texts of its access tab, and the recomputation
// of the owner table's marks after an automatic mark was saved.
//
//   const int kind = MarkFormAddKind(marks, params);   // a copy keeps its kind
//   … the window saves the mark …
//   RecomputeMarksAfterSave(marks, kind, images);      // only automatic marks
#include <QString>

class TImageList;
class TMarksTable;
struct TAddFormParams;
struct TEditFormParams;

// A copied mark's kind (located under a read lock; a missing one raises the
// table's not-found error), else the initial value given for "Kind", else 0.
int MarkFormAddKind(TMarksTable *ATable, const TAddFormParams &AParams);
// The kind of the mark being edited (located under a read lock, raising when
// it is missing).
int MarkFormEditKind(TMarksTable *ATable, const TEditFormParams &AParams);

// "Добавление автоматической метки" / "Добавление метки".
QString MarkFormAddCaption(int AKind);
// "Автоматическая метка" / "Метка".
QString MarkFormEditCaption(int AKind);

// The access tab: what an administrator reads above the two rows, and what
// anyone else reads instead of them.
QString MarkFormAccessText();
QString MarkFormAccessRefusalText();

// After a mark was saved: for an automatic mark, the marks of every record of
// the owner table are recomputed under the progress window ("Обновление
// меток", shown at once with the automatic-mark image of AImages, which may be
// absent); the window goes also when that fails. Nothing for a manual mark.
void RecomputeMarksAfterSave(TMarksTable *ATable, int AKind, TImageList *AImages);
