// The promo-codes section in the main window: its nodes and commands, a
// batch of codes made from a template in one update, the promo-code question
// of the order dialog, and the processor of the generation rules.
#include "../SectionWindowFixture.h"
#include "backoffice/promo/unPromoCodeForms.h"
#include "backoffice/promo/unPromoCodeProcessor.h"
#include "backoffice/promo/unPromoCodesView.h"
#include "backoffice/sections/unBackOffice.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/orders/unOrderForm.h"
#include "model/money/unPromoCodesTables.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unModuleDescriptors.h"
#include "shell/main/unMainForm.h"
#include "shell/unInputQueries.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QSet>

#include <gtest/gtest.h>

namespace
{

// Records what every processor after ours is handed of the event of new
// codes: the value of "NEWPROMOCODES" each time.
class PcwRecorder : public TTriggerProcessor
{
public:
    // Clears the shared pointer, so that a later fixture registers a new recorder instead of using
    // a destroyed one. The comparison leaves the pointer alone if it already names another
    // recorder.
    ~PcwRecorder() override
    {
        if (Instance() == this)
            Instance() = nullptr;
    }
    // Only listens and reports zero. An event without the macro is noted as an empty string, so
    // the length of Seen also counts the events.
    int Process(TTriggerEventProcessKind, TTriggerEvent *AEvent, const TID &,
                TTriggerEventParams &AParams) override
    {
        if (AEvent->ID() == TriggerPromoCodesGenerated) {
            TMacro *macro = AParams.AddMacros()->Find(QStringLiteral("NEWPROMOCODES"));
            Seen << (macro ? macro->Value() : QString());
        }
        return 0;
    }
    // Returned by reference, because both the fixture and the destructor assign to it.
    static PcwRecorder *&Instance()
    {
        static PcwRecorder *recorder = nullptr;
        return recorder;
    }
    QStringList Seen;
};

class PromoCodesWindow : public SectionWindow
{
protected:
    PromoCodesWindow() : SectionWindow({ModulePromoCodes}, QStringLiteral("PromoCodes"))
    {
        // After the back office's processors: it hears what theirs fire.
        if (!PcwRecorder::Instance())
            PcwRecorder::Instance() = RegisterTriggerProcessor<PcwRecorder>();
        // The recorder is registered once and may have lived through earlier tests, so what it
        // heard there is dropped.
        PcwRecorder::Instance()->Seen.clear();
    }
    ~PromoCodesWindow() override
    {
        // Both callbacks are global and capture locals of the test that set them, so they are
        // removed before the next test.
        SetPromoCodeTemplatePicker({});
        SetInputQueryDialog({});
    }

    static TPromoCodesTable *Codes() { return static_cast<TPromoCodesTable *>(PromoCodesTable); }
    // APattern is the text the codes are made from. Plain characters are kept, so the pattern
    // "abc" gives the code "abc", while the {RND} parts vary from code to code.
    TID AddTemplate(const QString &AName, const QString &APattern)
    {
        auto *templates = static_cast<TPromoCodeTemplatesTable *>(PromoCodeTemplatesTable);
        return InTransaction([&] {
            return AppendPosted(templates, [&] {
                templates->NameField()->SetValue(AName);
                templates->MacroName()->SetValue(APattern);
            });
        });
    }
    // Adds a rule that Fire can set off. A single template in ATemplates is used directly, while
    // several make the processor ask which one to take. With the count mode of zero used here, the
    // tests get one code per firing.
    TID AddRule(int AEvent, const TIDs &ATemplates)
    {
        auto *rules = static_cast<TPromoCodeRulesTable *>(PromoCodeRulesTable);
        return InTransaction([&] {
            return AppendPosted(rules, [&] {
                rules->Event()->SetValue(AEvent);
                rules->ProcessKind()->SetValue(0);
                rules->Templates()->SetValue(ATemplates);
                rules->CountMode()->SetValue(0);
            });
        });
    }
    // Copies the names out, so callers hold no lock on the table while they go on to generate more
    // codes.
    QStringList CodeNames()
    {
        QStringList names;
        TTableReadLock lock(Codes());
        for (Codes()->First(); !Codes()->Eof(); Codes()->Next())
            names << Codes()->NameField()->Value();
        return names;
    }
    // Fires the event as if from outside, with the users table and an empty record as its source.
    // The result is 1 when a rule made its code and 0 when the choice of template was cancelled.
    // Callers wrap it in a transaction, since codes may be written.
    int Fire(int AEvent)
    {
        TTriggerEventParams params;
        params.SetSource(UsersTable, TID());
        return ProcessTriggerEvent(tepkAutomatic, AEvent, params);
    }
};

} // namespace

TEST_F(PromoCodesWindow, TheSectionHoldsTemplatesAndRulesAndFillsTheOrderQuestion)
{
    ASSERT_TRUE(Codes() && Codes()->Active());
    TViewsContainer *views = Window.ViewsContainer();
    TViewItem *codes = views->FindItem(PromoCodesTable);
    ASSERT_NE(codes, nullptr);
    QStringList captions;
    for (const TCommand &c : codes->Commands())
        captions << c.Caption;
    EXPECT_EQ(captions, (QStringList{QStringLiteral("По шаблону"), QStringLiteral("Множество")}));
    TViewNode *node = views->FindNode(PromoCodesTable->TableCaption());
    ASSERT_NE(node, nullptr);
    QList<TTlmTable *> under;
    for (TNode *n = node->FirstSub(); n; n = n->NextSibling())
        under << static_cast<TViewNode *>(n)->Item()->Table();
    // The list is compared in order: templates come before the rules that refer to them.
    EXPECT_EQ(under, (QList<TTlmTable *>{PromoCodeTemplatesTable, PromoCodeRulesTable}));
    EXPECT_TRUE(bool(PromoCodesTable->AddFormExecute()));
    EXPECT_TRUE(bool(PromoCodeRulesTable->EditFormExecute()));
    // The order dialog asks for a promo code through this hook, so with the section registered it
    // has to be filled.
    EXPECT_TRUE(bool(OrderFormHooks().SelectPromoCode));
    EXPECT_NE(PromoCodeProcessor(), nullptr);
}

TEST_F(PromoCodesWindow, ABatchOfTenThousandComesInOneUpdateSelectedAndMoreIsRefused)
{
    const TID pattern = AddTemplate(QStringLiteral("Шесть цифр"), QStringLiteral("{RND}{RND}{RND}{RND}{RND}{RND}"));
    QWidget *page = Window.ShowTable(PromoCodesTable, TID());
    ASSERT_NE(page, nullptr);
    // The page may be the grid itself or a container around it, so both are tried.
    auto *grid = qobject_cast<TGridSubForm *>(page);
    if (!grid)
        grid = page->findChild<TGridSubForm *>();
    ASSERT_NE(grid, nullptr);
    int many = -1;
    // CommandClick takes an index, so the command is looked up by its caption rather than by a
    // fixed position.
    for (int i = 0; i < int(grid->Core().Commands().size()); ++i)
        if (grid->Core().Commands()[size_t(i)].Caption == QStringLiteral("Множество"))
            many = i;
    ASSERT_GE(many, 0);

    // The command passes an empty limit, leaving the choice open, whereas a rule passes its own
    // list of templates.
    SetPromoCodeTemplatePicker([&](const QString &ACaption, TTlmTable *, const TIDs &ALimit, TID &AChosen) {
        EXPECT_EQ(ACaption, QStringLiteral("Выберите шаблон"));
        EXPECT_TRUE(ALimit.isEmpty());
        AChosen = pattern;
        return true;
    });
    // The two sides of the limit: 10001 is one too many and must be refused, 10000 is the largest
    // batch allowed.
    QStringList typed{QStringLiteral("10001"), QStringLiteral("10000")};
    QStringList asked;
    SetInputQueryDialog([&](const QString &ACaption, const QString &APrompt, QString &AText) {
        // Joins caption, prompt and the text the question opens with. The third part is thus 10,
        // the proposed count, at first, and the refused 10001 the second time.
        asked << ACaption + QLatin1Char('|') + APrompt + QLatin1Char('|') + AText;
        if (typed.isEmpty())
            return false;
        AText = typed.takeFirst();
        return true;
    });
    int countChanges = 0;
    const TItfNotifyEvent listener = TItfNotifyEvent::Make(
        this, 1, [&](TItfObject *, NativeInt ANotify, NativeInt AChanges, NativeInt) {
            // Counts only notices that carry the record count flag. Codes announced one by one
            // would give many of them instead of the single one expected.
            if (ANotify == TlmTableNotifyChanges && (AChanges & etcRecordCount))
                ++countChanges;
        });
    Codes()->RegisterListener(listener);
    Window.DataBase()->BeginTransaction(etpNormal);
    grid->Core().CommandClick(many, grid);
    Window.DataBase()->EndTransaction();
    // The listener refers to the local counter, so it has to be taken off before the test ends.
    Codes()->UnregisterListener(listener);

    ASSERT_EQ(asked.size(), 2) << "10001 is refused and asked again";
    EXPECT_EQ(asked.first(), QStringLiteral("Добавление набора промокодов|Количество (не более 10 000)|10"));
    EXPECT_EQ(asked.last().section(QLatin1Char('|'), 2), QStringLiteral("10001"));
    ASSERT_EQ(Boxes.Texts.size(), 1);
    EXPECT_TRUE(Boxes.Texts.first().startsWith(QStringLiteral("Значение должно быть меньше или равно")));
    const QStringList names = CodeNames();
    EXPECT_EQ(names.size(), 10000);
    // A set drops duplicates, so an equal size proves that all the generated codes differ.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 10000);
    EXPECT_EQ(countChanges, 1) << "one update of the table";
    EXPECT_EQ(grid->Core().SelectedIDs().size(), 10000);
}

TEST_F(PromoCodesWindow, TheQuestionLooksUpTheTrimmedTextAndAsksAgainAfterARefusal)
{
    // Without a {RND} part the code is known in advance, so it can be typed below.
    const TID fixed = AddTemplate(QStringLiteral("Постоянный"), QStringLiteral("abc"));
    Window.DataBase()->BeginTransaction(etpNormal);
    const TIDs made = AddPromoCodesByTemplate(fixed, 1);
    Window.DataBase()->EndTransaction();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(CodeNames(), QStringList{QStringLiteral("abc")});

    // Three answers for three paths: " nope " is not found and shows a message, blanks trim to
    // nothing and only ask again, and " abc" with a tab trims to the existing code.
    QStringList typed{QStringLiteral(" nope "), QStringLiteral("  "), QStringLiteral(" abc\t")};
    QStringList offered;
    SetInputQueryDialog([&](const QString &ACaption, const QString &APrompt, QString &AText) {
        EXPECT_EQ(ACaption, QStringLiteral("Введите промокод"));
        EXPECT_EQ(APrompt, QStringLiteral("Промокод"));
        offered << AText;
        if (typed.isEmpty())
            return false;
        AText = typed.takeFirst();
        return true;
    });
    TID code;
    ASSERT_TRUE(SelectPromoCodeFormExecute({}, {}, code));
    EXPECT_EQ(code, made.first());
    ASSERT_EQ(Boxes.Texts.size(), 1) << "the refusal is shown once; an empty text only asks again";
    EXPECT_TRUE(Boxes.Texts.first().startsWith(QStringLiteral("Промокод не найден")));
    ASSERT_EQ(offered.size(), 3);
    EXPECT_EQ(offered[1], QStringLiteral(" nope ")) << "asked again with the text kept";

    // Cancel: false, the identifier left empty.
    TID none;
    // The scripted answers are used up by now, so the callback returns false, as a cancelled
    // dialog does.
    EXPECT_FALSE(SelectPromoCodeFormExecute({}, {}, none));
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(PromoCodesWindow, OneTemplateMakesOneCodeAndItsEventCarriesIt)
{
    const TID single = AddTemplate(QStringLiteral("Гость"), QStringLiteral("G{RND}{RND}{RND}{RND}"));
    AddRule(TriggerUserEntered, {single});
    // With a single template there is nothing to choose, so being asked at all fails the test.
    SetPromoCodeTemplatePicker([](const QString &, TTlmTable *, const TIDs &, TID &) {
        ADD_FAILURE() << "one template needs no picker";
        return false;
    });
    // InTransaction hands back an identifier, which is text, so the number from Fire is passed
    // through it as a string.
    EXPECT_EQ(InTransaction([&] { return QString::number(Fire(TriggerUserEntered)); }), QStringLiteral("1"));
    const QStringList names = CodeNames();
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names.first().startsWith(u'G'));
    // Comparing whole lists checks two things: the event came exactly once, and it carried the new
    // code.
    EXPECT_EQ(PcwRecorder::Instance()->Seen, names) << "NEWPROMOCODES is the code";
}

TEST_F(PromoCodesWindow, ARuleOnTheEventOfNewCodesGeneratesOncePerEvent)
{
    const TID single = AddTemplate(QStringLiteral("Повтор"), QStringLiteral("R{RND}{RND}{RND}{RND}"));
    // The rule answers the very event that its own codes set off. Unless the processor ignored
    // events fired while it generates, one firing would go on making codes without end.
    AddRule(TriggerPromoCodesGenerated, {single});
    InTransaction([&] { return QString::number(Fire(TriggerPromoCodesGenerated)); });
    EXPECT_EQ(CodeNames().size(), 1);
    // The other processors get the event fired from outside and the one the
    // codes fired.
    EXPECT_EQ(PcwRecorder::Instance()->Seen.size(), 2);
    // The second firing shows that the guard is let go after each run: a guard left on would keep
    // the count at one.
    InTransaction([&] { return QString::number(Fire(TriggerPromoCodesGenerated)); });
    EXPECT_EQ(CodeNames().size(), 2);
    EXPECT_FALSE(PromoCodeProcessor()->Generating());
}

TEST_F(PromoCodesWindow, SeveralTemplatesAskAmongThemAndCancellingSkipsTheRule)
{
    const TID first = AddTemplate(QStringLiteral("Первый"), QStringLiteral("A{RND}{RND}{RND}"));
    const TID second = AddTemplate(QStringLiteral("Второй"), QStringLiteral("B{RND}{RND}{RND}"));
    // This template belongs to no rule, so it must not turn up among those offered.
    AddTemplate(QStringLiteral("Третий"), QStringLiteral("C{RND}{RND}{RND}"));
    AddRule(TriggerUserEntered, {first, second});
    QList<TIDs> limits;
    bool answer = false;
    SetPromoCodeTemplatePicker([&](const QString &, TTlmTable *, const TIDs &ALimit, TID &AChosen) {
        limits << ALimit;
        // The choice is filled in even when the answer is false, so the test shows that the return
        // value, not a filled identifier, decides whether a code is made.
        AChosen = second;
        return answer;
    });
    EXPECT_EQ(InTransaction([&] { return QString::number(Fire(TriggerUserEntered)); }), QStringLiteral("0"));
    EXPECT_TRUE(CodeNames().isEmpty());
    answer = true;
    EXPECT_EQ(InTransaction([&] { return QString::number(Fire(TriggerUserEntered)); }), QStringLiteral("1"));
    ASSERT_EQ(limits.size(), 2);
    // The picker was asked once per firing, and it was limited to the rule's own two templates, in
    // the rule's order.
    EXPECT_EQ(limits.first(), (TIDs{first, second}));
    ASSERT_EQ(CodeNames().size(), 1);
    EXPECT_TRUE(CodeNames().first().startsWith(u'B'));
}

TEST_F(PromoCodesWindow, TheRuleDialogRefusesARuleWithoutAnEvent)
{
    auto *rules = static_cast<TPromoCodeRulesTable *>(PromoCodeRulesTable);
    auto *form = new TPromoCodeRuleForm;
    form->Build(rules);
    form->ExecuteAdd(TAddFormParams(rules), QStringLiteral("Добавление правила"));
    EXPECT_TRUE(form->EnabledRow()->Checked());
    // The count mode is filled in, so that the missing event is what stops the save.
    form->Binds()->FindByField(rules->CountMode())->SetAsVariant(TVariant(0));
    try {
        // This save has to throw. Reaching the next line means the rule was accepted, and the
        // message must name the field by its caption.
        form->ApplyValues();
        ADD_FAILURE() << "saved without an event";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Значение нужно задать: ") + rules->Event()->Caption());
    }
    // The same dialog is used on after the refusal: a failed save must leave it open and able to
    // save once the event is chosen.
    form->SelectEvent(TriggerPromoCodesGenerated);
    EXPECT_FALSE(form->DayDeltaRow()->CustomEnabled()) << "no time shift for an event of no time";
    form->ApplyValues();
    {
        TTableReadLock lock(rules);
        // A single record also proves that the refused save left nothing behind in the table.
        ASSERT_EQ(rules->RecordCount(), 1);
        rules->First();
        EXPECT_EQ(rules->Event()->Value(), TriggerPromoCodesGenerated);
        EXPECT_EQ(rules->ProcessKind()->Value(), 0);
    }
    form->ForceClose();
}
