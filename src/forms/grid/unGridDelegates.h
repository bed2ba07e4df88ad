#pragma once
// The cell delegates of the grid: the cell's style (the program's cell
// styles by the cell options), 2 pixels of extra padding, the notes after the
// text, colour swatches, the row height of the table, and the in-place
// editors of each family of field classes with the validation of typed
// numbers. A refused value keeps the cell's old value and says why.
#include "forms/grid/unGridModel.h"

#include <QPointer>
#include <QStyledItemDelegate>

class QTreeView;
class TGridCore;

class TGridItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TGridItemDelegate(TGridCore *ACore, QObject *AParent = nullptr);

    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override;
    QWidget *createEditor(QWidget *AParent, const QStyleOptionViewItem &AOption,
                          const QModelIndex &AIndex) const override;
    void setEditorData(QWidget *AEditor, const QModelIndex &AIndex) const override;
    void setModelData(QWidget *AEditor, QAbstractItemModel *AModel,
                      const QModelIndex &AIndex) const override;

    // The message a typed text gets in the column, empty when it is taken.
    static QString ValidateText(const TGridColumn &AColumn, const QString &AText);
    // Shows a refusal (tests replace it).
    static void SetRefusalHandler(std::function<void(const QString &AMessage)> AHandler);

    // While a view lays its rows out it asks each column of the first row
    // for the row's height alone (with a width of -1): the height is the
    // table's, so the text is not laid out then (TGridRowsMeasured).
    void SetRowsMeasured(bool AMeasured) { FRowsMeasured += AMeasured ? 1 : -1; }

protected:
    // The editor of a family of field classes.
    virtual QWidget *CreateFamilyEditor(QWidget *AParent, const TGridColumn &AColumn) const;

private:
    TGridColumn *ColumnOf(const QModelIndex &AIndex) const;
    QWidget *CreateColumnEditor(QWidget *AParent, const TGridColumn &AColumn,
                                const QModelIndex &AIndex) const;
    // The grouped sort: blanks a repeated date; true when a line goes below
    // the cell (the last of its group).
    bool PrepareGrouping(QStyleOptionViewItem &AOption, const QModelIndex &AIndex,
                         const QTreeView *AView) const;
    TGridCore *FCore;
    int FRowsMeasured = 0;
};

// The rows of a view measured in this scope (see SetRowsMeasured).
class TGridRowsMeasured
{
public:
    explicit TGridRowsMeasured(QAbstractItemDelegate *ADelegate)
        : FDelegate(qobject_cast<TGridItemDelegate *>(ADelegate))
    {
        if (FDelegate)
            FDelegate->SetRowsMeasured(true);
    }
    ~TGridRowsMeasured()
    {
        if (FDelegate)
            FDelegate->SetRowsMeasured(false);
    }
    TGridRowsMeasured(const TGridRowsMeasured &) = delete;
    TGridRowsMeasured &operator=(const TGridRowsMeasured &) = delete;

private:
    QPointer<TGridItemDelegate> FDelegate;
};
