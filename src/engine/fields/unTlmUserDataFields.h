#pragma once
// User data and file cells. A table may offer its users 24 free text cells per
// record, whose captions, tabs and offered values the users set up themselves;
// the setup (the scheme) is a knot text kept among the general values under a
// key of the table and applied to the table's group of 24 cells whenever it
// changes. Tables that keep attached files per record describe up to 16 named
// file slots with a similar knot text.
#include "base/values/cuID.h"
#include "engine/fields/unTlmField.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class TKnot;
class TTlmStringField;

struct TTlmUserDataFieldMetaTab {
    QString Caption;
    QString SortWeight;
};

struct TTlmUserDataFieldMetaItem {
    int Kind = 0; // 100 switches the cell off
    QString Caption;
    QStringList PredefinedValues;
    int TabIndex = 0;
    QString SortWeight;

    // Not switched off, with a caption other than the default caption of
    // cell AIndex ("Информация %1" with AIndex + 1).
    bool Active(int AIndex) const;
};

struct TTlmUserDataFieldsMeta {
    static constexpr int ItemCount = 24;
    QList<TTlmUserDataFieldMetaTab> Tabs;
    std::array<TTlmUserDataFieldMetaItem, ItemCount> Items;

    void Clear();
    // No item is active.
    bool IsEmpty() const;
    void SaveToKnot(TKnot &AKnot) const;
    // A knot "Meta" as text.
    QString GetAsText() const;
    // Clears; an empty text leaves it so; a text without tabs gives one
    // empty tab. The knot's name is not checked.
    void SetAsText(const QString &AText);
};

struct TTlmFileCellMetaItem {
    bool Enabled = false;
    QString Caption;
    int MaxCount = 0; // 0: no limit
};

struct TTlmFileCellsMeta {
    static constexpr int ItemCount = 16;
    std::array<TTlmFileCellMetaItem, ItemCount> Items;

    // Every item disabled and without caption.
    bool IsEmpty() const;
    // Empty when IsEmpty, else a knot "FileCellsMeta" with 16 children "Item".
    QString GetAsText() const;
    // Cell k from child k of the knot, whatever its name; the rest reset.
    void SetAsText(const QString &AText);
};

// The default caption of user-data cell AIndex (0-based): "Информация %1".
QString UserDataFieldDefaultCaption(int AIndex);

class TTlmUserDataFields : public TTlmCustomDataCell
{
public:
    // The 24 hidden, switched-off text fields ANamePrefix + "Info" + N with
    // the macros upper(ANamePrefix) + "INFO" + N.
    TTlmUserDataFields(TTlmCustomFieldsContainer *AOwner, const QString &ANamePrefix,
                       const TID &AGeneralValuesMeta);
    QString ClassName() const override { return QStringLiteral("TTlmUserDataFields"); }

    const TID &GeneralValuesMeta() const { return FGeneralValuesMeta; }
    TTlmStringField *Fields(int AIndex) const { return FFields[size_t(AIndex)]; }
    // Applies a scheme text to the 24 cells (notifications of the table
    // locked meanwhile).
    void UpdateMeta(const QString &AMetaText);

private:
    TID FGeneralValuesMeta;
    std::array<TTlmStringField *, TTlmUserDataFieldsMeta::ItemCount> FFields{};
};
