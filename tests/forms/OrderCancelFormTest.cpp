// The question on cancelling an order: the enabled controls and OK's refusals.
#include "../orders/OrderFormFixture.h"

#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPlatform.h"
#include "forms/orders/unOrderCancelForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>

namespace
{

// Catches the message a failing OK hands to the application.
struct OcfErrors {
    // Filled in the order the errors arrive, so a test can compare the whole list and see which
    // refusal came first.
    QStringList Messages;
    TApplicationExceptionHandler Old;
    OcfErrors()
    {
        // The handler keeps this object's address. Leave the object where it was built, as a copy
        // would have a destructor of its own that puts the old handler back too early.
        Old = SetApplicationExceptionHandler([this](const std::exception_ptr &AError) {
            try {
                std::rethrow_exception(AError);
            } catch (const Exception &E) {
                Messages << E.Message();
            }
        });
    }
    ~OcfErrors() { SetApplicationExceptionHandler(Old); }
};

// The default modules less one number. The tests that build their database from this list expect
// every control for forms to be hidden.
TIntegerDynArray OcfModulesWithoutForms()
{
    TIntegerDynArray modules = OrderFormDataBase::DefaultModules();
    modules.removeAll(512);
    return modules;
}

} // namespace

TEST(OrderCancelForm, WithoutTheFormsModuleOnlyThePenalty)
{
    OrderFormDataBase db(OcfModulesWithoutForms());
    // The sums differ on purpose: the penalty is expected to be preset to 3000 and not to the 1000
    // in the middle.
    TOrderCancelForm form({{}, {}, TMoney::FromInt(3000), TMoney::FromInt(1000),
                           TMoney::FromInt(3000)});
    EXPECT_FALSE(form.BackBSOBox()->Visible());
    EXPECT_FALSE(form.AddPenaltyBSOBox()->Visible());
    EXPECT_FALSE(form.BSOEdit()->Visible());
    EXPECT_FALSE(form.PenaltyEdit()->Enabled());
    form.PenaltyBox()->SetChecked(true);
    EXPECT_TRUE(form.PenaltyEdit()->Enabled());
    // The escape takes exactly four hex digits, so this text is a 3, a no-break space and then
    // 000. A plain space would not compare equal.
    EXPECT_EQ(form.PenaltyEdit()->Value(), QStringLiteral("3\u00A0000"));
    // Created before OK is pressed, so that a refusal would land in Messages; an empty list then
    // means that OK accepted the values.
    OcfErrors errors;
    form.OKClick();
    EXPECT_TRUE(errors.Messages.isEmpty());
    EXPECT_TRUE(form.Result().Penalty);
    EXPECT_EQ(form.Result().PenaltyAmount, TMoney::FromInt(3000));
    EXPECT_FALSE(form.Result().BackBSO);
    EXPECT_TRUE(form.Result().PenaltyBSO.isEmpty());
}

TEST(OrderCancelForm, PenaltyBoxGovernsTheFormBoxOKRefusesMissingValues)
{
    OrderFormDataBase db;
    TOrderCancelForm form({{}, {}, TMoney::FromInt(3000), TMoney(), TMoney::FromInt(3000)});
    EXPECT_TRUE(form.BackBSOBox()->Checked());
    EXPECT_FALSE(form.AddPenaltyBSOBox()->Enabled());
    form.PenaltyBox()->SetChecked(true);
    EXPECT_TRUE(form.AddPenaltyBSOBox()->Enabled());
    form.AddPenaltyBSOBox()->SetChecked(true);
    EXPECT_TRUE(form.BSOEdit()->Enabled());
    // Taking the penalty away also unchecks the form box and disables the form's edit. That is why
    // both boxes have to be checked again further down.
    form.PenaltyBox()->SetChecked(false);
    EXPECT_FALSE(form.AddPenaltyBSOBox()->Enabled());
    EXPECT_FALSE(form.AddPenaltyBSOBox()->Checked());
    EXPECT_FALSE(form.BSOEdit()->Enabled());

    OcfErrors errors;
    // The window must be shown first: a widget that was never shown counts as hidden, and the last
    // check would then fail even though OK had refused.
    form.Form()->show();
    form.PenaltyBox()->SetChecked(true);
    form.AddPenaltyBSOBox()->SetChecked(true);
    form.OKClick(); // no free form chosen
    // The form is still not chosen here, yet the second refusal is about the amount. So OK checks
    // the amount before the form, and stops at the first thing missing.
    form.PenaltyEdit()->SetValue(QString());
    form.OKClick(); // no amount
    EXPECT_EQ(errors.Messages, QStringList({"Нужно выбрать БСО", "Значение нужно задать"}));
    // Where the platform has not activated the window the application has no focus widget. The
    // window's own remembered one is asked then, so the check does not depend on activation.
    EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget() : form.Form()->focusWidget(),
              form.PenaltyEdit()->Edit());
    EXPECT_FALSE(form.Form()->isHidden());
}

// The sums are shown in a larger type: all of them, currency sign included,
// and inside the window.
TEST(OrderCancelForm, TheSumsShowWholeInTheWindow)
{
    OrderFormDataBase db(OcfModulesWithoutForms());
    // Six-digit sums make the labels long enough for a cut-off text to show up.
    TOrderCancelForm form({{}, {}, TMoney::FromInt(124500), TMoney::FromInt(107350),
                           TMoney::FromInt(124500)});
    QDialog *window = form.Form();
    window->show();
    // Lets the layout run; before that the labels do not have their final widths.
    QApplication::processEvents();
    for (TLabelWrap *sum : {form.PriceLabel(), form.ReceivedLabel()}) {
        const QLabel *label = sum->Label();
        // The size hint is the width the whole text needs, so a narrower label would cut it. The
        // next check maps the label's right edge into window coordinates and compares it with the
        // window's width.
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        EXPECT_LE(label->mapTo(window, QPoint(label->width(), 0)).x(), window->width())
            << label->text().toStdString();
    }
}
