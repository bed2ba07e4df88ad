#pragma once
// The rows of the grid matrix as a tree: every row is a node with a caption,
// an optional sub-caption, an image, a font and a sort key; nodes nest under
// category nodes (buildings, room types, groups), expand and collapse, and
// only the nodes whose owners are all expanded become rows. The left column
// draws the tree; category rows are shaded across the client area.
//
//   matrix->BeginNodesUpdate();
//   TMatrixNode *floor = matrix->AddNode(nullptr, {}, true, "Этаж 1", "F1", "1");
//   matrix->AddNode(floor, {}, false, "Номер 101", roomID, "101");
//   matrix->EndNodesUpdate();   // one rebuild of the rows
#include "unGridMatrix.h"

#include "base/knots/cuNode.h"

#include <QStringList>

class TDateMatrix;
class TImageList;
class TMatrixNode;
class TOrderMatrix;
class TTreeMatrix;

// A node class as a value: makes a node of the class for a matrix and tells
// whether a node is of the class or a descendant. Empty: TMatrixNode.
struct TMatrixNodeClass {
    TMatrixNode *(*Create)(TTreeMatrix *AMatrix) = nullptr;
    bool (*IsOf)(const TMatrixNode *ANode) = nullptr;
};
template <class T> TMatrixNodeClass MatrixNodeClassOf()
{
    return {[](TTreeMatrix *AMatrix) -> TMatrixNode * { return new T(AMatrix); },
            [](const TMatrixNode *ANode) { return dynamic_cast<const T *>(ANode) != nullptr; }};
}

class TMatrixNode : public TNode
{
public:
    explicit TMatrixNode(TTreeMatrix *AMatrix);
    ~TMatrixNode() override;
    // The class name that row paths carry.
    virtual QString ClassName() const { return QStringLiteral("TMatrixNode"); }

    TTreeMatrix *Matrix() const { return FMatrix; }
    bool IsCategory() const { return FIsCategory; }
    const QString &Data() const { return FData; }
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &AValue) { FCaption = AValue; }
    TColor CustomFontColor() const { return FCustomFontColor; }
    void SetCustomFontColor(TColor AValue) { FCustomFontColor = AValue; }
    // The custom colour when set; grey text for a category; else the matrix's.
    TColor FontColor() const;
    TFontStyles FontStyle() const { return FFontStyle; }
    void SetFontStyle(TFontStyles AValue) { FFontStyle = AValue; }
    bool NoCheckIntersection() const { return FNoCheckIntersection; }
    void SetNoCheckIntersection(bool AValue) { FNoCheckIntersection = AValue; }
    bool Expanded() const { return FExpanded; }
    // Rebuilds the rows at once unless a nodes-update bracket is open.
    void SetExpanded(bool AValue);
    const QString &Hint() const { return FHint; }
    void SetHint(const QString &AValue) { FHint = AValue; }
    TImageList *Images() const { return FImages; }
    void SetImages(TImageList *AValue) { FImages = AValue; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int AValue) { FImageIndex = AValue; }
    const QString &SubCaption() const { return FSubCaption; }
    void SetSubCaption(const QString &AValue) { FSubCaption = AValue; }
    TColor CustomSubCaptionFontColor() const { return FCustomSubCaptionFontColor; }
    void SetCustomSubCaptionFontColor(TColor AValue) { FCustomSubCaptionFontColor = AValue; }
    TColor SubCaptionFontColor() const;
    TFontStyles SubCaptionFontStyle() const { return FSubCaptionFontStyle; }
    void SetSubCaptionFontStyle(TFontStyles AValue) { FSubCaptionFontStyle = AValue; }
    const QString &Sort() const { return FSort; }

    // The position among the rows, -1 when not shown.
    int RowIndex() const { return FRowIndex; }
    // Every owner up to the root is expanded.
    bool Visible() const;
    bool HasSubs() const { return FirstSub() != nullptr; }
    TMatrixNode *MatrixOwner() const { return static_cast<TMatrixNode *>(Owner()); }
    void ExpandOwners();
    // Frees every sub (and the layers bound to them).
    void Clear() { ClearSub(); }
    // The row path: from the root down, Caption + "." + class + "." + Data
    // of every node, joined with ".".
    QString Path() const;

private:
    friend class TTreeMatrix;
    TTreeMatrix *FMatrix;
    bool FIsCategory = false;
    QString FData;
    QString FCaption;
    TColor FCustomFontColor = clDefault;
    TFontStyles FFontStyle;
    bool FNoCheckIntersection = false;
    bool FExpanded = false;
    QString FHint;
    TImageList *FImages = nullptr;
    int FImageIndex = -1;
    QString FSubCaption;
    TColor FCustomSubCaptionFontColor = clDefault;
    TFontStyles FSubCaptionFontStyle;
    QString FSort;
    int FRowIndex = -1;
};

class TTreeMatrix : public TGridMatrix
{
public:
    TTreeMatrix();
    ~TTreeMatrix() override;

    // Placed among the owner's subs before the first that CompareNodes puts
    // after it; with AAppend last (a caller adding many then calls SortSubs).
    TMatrixNode *AddNode(TMatrixNode *AOwner, TMatrixNodeClass ANodeClass, bool AIsCategory,
                         const QString &ACaption, const QString &AData, const QString &ASort,
                         bool AAppend = false);
    // Puts the owner's subs in the order that adding them one by one in their
    // present order would have given (a stable sort), when CompareNodes is a
    // consistent order (antisymmetric and transitive).
    void SortSubs(TMatrixNode *AOwner);
    void BeginNodesUpdate();
    void EndNodesUpdate();
    bool NodesUpdating() const { return FNodesUpdateLockCount > 0; }
    TMatrixNode *FindNode(TMatrixNodeClass ANodeClass, const QString &AData,
                          const QString &ACaption) const;
    TMatrixNode *FindNodeEx(TMatrixNode *AOwner, bool AReqursively, TMatrixNodeClass ANodeClass,
                            const QString &AData, const QString &ACaption) const;
    TMatrixNode *VisibleNodes(int AIndex) const;
    int VisibleNodeCount() const { return int(FVisibleNodes.size()); }
    TMatrixNode *Nodes() const { return FNodes; }
    TImageList *ExpandCollapseImages() const { return FExpandCollapseImages; }
    void SetExpandCollapseImages(TImageList *AValue);
    TColor CategoriesColor() const { return ClientColor(); }

    void GetCollapsedNodes(QStringList &AList) const;
    bool WasNodeCollapsed(const QStringList &ACollapsed, const TMatrixNode *ANode) const;

    // The insertion order: > 0 puts the new node before the existing one.
    virtual int CompareNodes(const TMatrixNode *AExisting, const TMatrixNode *ANew) const;
    virtual void GetNodeHint(TMatrixNode *ANode, QString &AHint);
    virtual void PaintNode(TCanvasOver32 &ACanvas, const QRect &ARect, TMatrixNode *ANode);
    // Rebuilds the rows, sets the row count and repaints.
    virtual void NodesChanged();
    // The matrix as a date (order) matrix, nullptr when it is not one: what
    // a bar asks of its matrix at every layout and paint, without the cost
    // of a dynamic_cast.
    virtual TDateMatrix *AsDateMatrix() { return nullptr; }
    virtual TOrderMatrix *AsOrderMatrix() { return nullptr; }

    void PaintLeftFixedFront(TCanvasOver32 &ACanvas, const QRect &APageRect) override;
    void PaintClientBack(TCanvasOver32 &ACanvas, const QRect &APageRect) override;
    void LeftFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void LeftFixedMouseMove(TMatrixShift AShift, int X, int Y) override;
    void LeftFixedShowHint(THintInfo &AHintInfo) override;
    void CornerMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void PanelMouseMove(TMatrixShift AShift, int X, int Y) override;

protected:
    void Create() override;
    // The first and last row a page y range reaches (clamped; empty when last < first).
    void RowsInRange(int ATop, int ABottom, int &AFirst, int &ALast) const;

private:
    friend class TMatrixNode;
    void NodeDestroying(TMatrixNode *ANode);
    void AddVisible(TMatrixNode *ANode);

    TMatrixNode *FNodes = nullptr;
    std::vector<TMatrixNode *> FVisibleNodes;
    TImageList *FExpandCollapseImages = nullptr;
    int FNodesUpdateLockCount = 0;
    bool FDestroying = false;
};
