/*
 * Keeps the one installed question in a plain pointer, null until set.
 */
#include "base/process/cuCompoundQuestion.h"

namespace
{

TCompoundQuestion *gQuestion = nullptr;

} // namespace

void SetCompoundQuestion(TCompoundQuestion *AQuestion)
{
    gQuestion = AQuestion;
}

TCompoundQuestion *CompoundQuestion()
{
    return gQuestion;
}
