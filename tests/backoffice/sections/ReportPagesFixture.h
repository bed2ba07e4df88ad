#pragma once
// The report pages in the main window on a fresh demo database: opening a
// page from under "Отчеты", building it, focusing a row of a grid and
// reading what a drill-down opened.
#include "../DemoWindowFixture.h"
#include "ScreenshotSaver.h"

#include "controls/widgets/baChromeTabs.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/reports/unReportView.h"
#include "matrix/chessboard/unOrdersView.h"
#include "shell/sheets/unTreeSheetSubForm.h"

#include <QApplication>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

// The reports and the orders section their counts open.
inline void RpRegister()
{
    RegisterOrdersView();
    RegisterReportViews();
}

class ReportPages : public ::testing::Test, public DemoWindowFixture
{
protected:
    ReportPages(void (*ARegister)() = &RpRegister) : DemoWindowFixture(ARegister)
    {
        QApplication::processEvents();
    }

    // The node of a page under "Отчеты" ("Услуги и товары" is also a section
    // of its own elsewhere in the tree).
    TViewNode *ReportNode(const QString &ACaption)
    {
        TViewNode *reports = Window.ViewsContainer()->FindNode(QStringLiteral("Отчеты"));
        for (TNode *sub = reports ? reports->FirstSub() : nullptr; sub; sub = sub->NextSibling())
            if (auto *node = static_cast<TViewNode *>(sub); node->Item()->Caption() == ACaption)
                return node;
        return nullptr;
    }
    // The report page of a section under "Отчеты", opened and built.
    TReportSubForm *Build(const QString &ACaption, bool AAllData = false)
    {
        TViewNode *node = ReportNode(ACaption);
        EXPECT_NE(node, nullptr) << ACaption.toStdString();
        if (!node)
            return nullptr;
        Window.NavigateToItem(true, false, {}, {}, node->Item(), false);
        QApplication::processEvents();
        QWidget *form = Window.ActiveTabForm() ? Window.ActiveTabForm()->Form() : nullptr;
        auto *page = dynamic_cast<TReportSubForm *>(form);
        if (!page)
            if (auto *tree = dynamic_cast<TTreeSheetSubForm *>(form))
                page = dynamic_cast<TReportSubForm *>(tree->ActiveForm());
        EXPECT_NE(page, nullptr) << ACaption.toStdString();
        if (!page)
            return nullptr;
        EXPECT_NE(page->Tabs(), nullptr);
        if (AAllData)
            page->ChooseQuickPeriod(page->OnPeriodStartEdit(), 1); // "Все данные"
        page->Refresh();
        QApplication::processEvents();
        return page;
    }
    // Focuses the first row of a grid item whose refs field is not empty.
    static bool FocusRowWithRefs(TGridSubForm *AGrid, TTlmRefsField *ARefs, TIDs &AIDs)
    {
        TGridCore &core = AGrid->Core();
        TTlmTable *table = core.Table();
        TTableReadLock lock(table);
        for (qint32 row = 0; row < table->RecordCount(); ++row) {
            table->SetCurrentRecordIndex(row);
            if (ARefs->Value().isEmpty())
                continue;
            if (TGridNode *node = core.FindNodeByRecordIndex(row)) {
                AIDs = ARefs->Value();
                core.SetFocusedNode(node);
                return true;
            }
        }
        return false;
    }
    // Focuses the first row of a grid item that AWanted accepts (the table's
    // current record on it); false when none does.
    static bool FocusRow(TGridSubForm *AGrid, const std::function<bool()> &AWanted)
    {
        TGridCore &core = AGrid->Core();
        TTlmTable *table = core.Table();
        TTableReadLock lock(table);
        for (qint32 row = 0; row < table->RecordCount(); ++row) {
            table->SetCurrentRecordIndex(row);
            if (!AWanted())
                continue;
            if (TGridNode *node = core.FindNodeByRecordIndex(row)) {
                core.SetFocusedNode(node);
                return true;
            }
        }
        return false;
    }
    // Double-clicks a cell of the focused row; the form of the tab it opened
    // (nullptr when no tab opened).
    QWidget *DoubleClick(TGridSubForm *AGrid, TTlmField *AField)
    {
        QWidget *before = Window.ActiveTabForm() ? Window.ActiveTabForm()->Form() : nullptr;
        AGrid->Core().OnCellDblClick(&AGrid->Core(), AField);
        QApplication::processEvents();
        QWidget *after = Window.ActiveTabForm() ? Window.ActiveTabForm()->Form() : nullptr;
        return after != before ? after : nullptr;
    }
    static TIDs Sorted(TIDs AIDs)
    {
        std::sort(AIDs.begin(), AIDs.end());
        return AIDs;
    }
    // The pictures of every tab of built pages (caption, picture name).
    void TakePictures(const QList<QPair<QString, QString>> &APages, bool AAllData = false)
    {
        for (const auto &[caption, name] : APages) {
            TReportSubForm *page = Build(caption, AAllData);
            ASSERT_NE(page, nullptr);
            for (int tab = 0; tab < page->Tabs()->count(); ++tab) {
                page->Tabs()->setCurrentIndex(tab);
                QApplication::processEvents();
                Shots.Save(&Window, QStringLiteral("%1_%2").arg(name).arg(tab));
            }
        }
    }
    // The records the active tab's grid shows once it is filled.
    TIDs ActiveGridIDs()
    {
        Pump(300);
        QWidget *form = Window.ActiveTabForm() ? Window.ActiveTabForm()->Form() : nullptr;
        auto *grid = form ? form->findChild<TGridSubForm *>() : nullptr;
        if (auto *own = dynamic_cast<TGridSubForm *>(form))
            grid = own;
        return grid ? grid->Core().VisibleIDs() : TIDs();
    }
    static QStringList TabTexts(TReportSubForm *APage)
    {
        QStringList texts;
        for (int i = 0; i < APage->Tabs()->count(); ++i)
            texts << APage->Tabs()->tabText(i);
        return texts;
    }

    ScreenshotSaver Shots;
};

