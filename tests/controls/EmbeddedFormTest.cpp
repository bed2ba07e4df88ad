/*
 * Checks that the helper stores the new child form in the caller's pointer, puts it into the
 * parent's layout or sizes it to the parent's contents, and leaves the pointer null when the
 * constructor throws.
 */
#include "base/process/cuExceptions.h"
#include "controls/layout/baEmbeddedForm.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

class FailingForm : public QWidget
{
public:
    FailingForm() { throw Exception("no form"); }
};

} // namespace

TEST(EmbeddedForm, FillsOrSizesToTheParent)
{
    QWidget parent;
    parent.resize(300, 200);
    QLabel *fill = nullptr;
    CreateEmbeddedForm(fill, &parent, false, true, QStringLiteral("text"));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->parentWidget(), &parent);
    EXPECT_EQ(fill->text(), "text");
    // isHidden tells the form's own state, so it works although the parent is never shown.
    EXPECT_TRUE(fill->isHidden());
    EXPECT_NE(parent.layout(), nullptr);
    EXPECT_TRUE(parent.layout()->indexOf(fill) >= 0);

    QWidget other;
    other.resize(120, 80);
    QWidget *sized = nullptr;
    CreateEmbeddedForm(sized, &other, true, false);
    EXPECT_EQ(sized->geometry(), other.contentsRect());
    EXPECT_FALSE(sized->isHidden());

    FailingForm *failed = nullptr;
    EXPECT_THROW(CreateEmbeddedForm(failed, &other, true, false), Exception);
    EXPECT_EQ(failed, nullptr);
}
