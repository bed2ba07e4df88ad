#pragma once
// The chessboard page of the tests over the fixture database, and look-ups
// of its bars and rows.
#include "ChessboardFixture.h"

#include "controls/widgets/baUserButtons.h"
#include "shell/chrome/unMainBars.h"
#include "matrix/chessboard/unMatrixSubForm.h"

#include <QApplication>

#include <memory>
#include <vector>

// A shown chessboard page over the fixture's tables, filling from them.
struct TChessPage {
    explicit TChessPage(QSize ASize = {1100, 520})
    {
        Page = std::make_unique<TMatrixSubForm>();
        Page->resize(ASize);
        Page->show();
        QApplication::processEvents();
        Page->SetFormShowing(true);
        QApplication::processEvents();
    }
    ~TChessPage()
    {
        if (Page)
            Page->SetFormShowing(false);
    }
    TOrderMatrixEx *Matrix() const { return Page->Matrix(); }

    // The bars of an order (of exactly the bar class).
    std::vector<TOrderLayer *> Bars(const TID &AOrder) const
    {
        std::vector<TOrderLayer *> result;
        TLayers *layers = Matrix()->Layers();
        for (int i = 0; i < layers->Count(); ++i)
            if (auto *bar = dynamic_cast<TOrderLayer *>(layers->Items(i)))
                if (typeid(*bar) == typeid(TOrderLayer) && bar->Order() == AOrder)
                    result.push_back(bar);
        return result;
    }
    TOrderLayer *Bar(const TID &AOrder) const
    {
        const auto bars = Bars(AOrder);
        return bars.empty() ? nullptr : bars.front();
    }
    template <class T> std::vector<T *> LayersOf() const
    {
        std::vector<T *> result;
        TLayers *layers = Matrix()->Layers();
        for (int i = 0; i < layers->Count(); ++i)
            if (auto *layer = dynamic_cast<T *>(layers->Items(i)))
                result.push_back(layer);
        return result;
    }
    // The captions of the shown rows, indented by two blanks a level.
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < Matrix()->VisibleNodeCount(); ++i) {
            const TMatrixNode *node = Matrix()->VisibleNodes(i);
            rows << QString(int(node->Level() - 1) * 2, QLatin1Char(' ')) + node->Caption();
        }
        return rows;
    }

    std::unique_ptr<TMatrixSubForm> Page;
};
