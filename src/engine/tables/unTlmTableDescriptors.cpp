/*
 * Keeps table descriptors in registration order and lets a table's class be replaced before or
 * after its Add. Replace changes an existing descriptor at once or parks the class in a pending
 * list, which Add searches when it builds the descriptor. TableDescriptors() hands each caller the
 * same registry.
 */
#include "engine/tables/unTlmTableDescriptors.h"

TTlmTableDescriptor *TTlmTableDescriptors::Add(PTlmTable ATableVar, TTlmTableCreator ATableClass,
                                               TTlmTableOptions AOptions, const QString &ATableName,
                                               const QString &ACharName)
{
    TTlmTableCreator tableClass = ATableClass;
    // Matching goes by the variable's address; with B and then C pending for one variable, the
    // loop stops at B.
    for (const TPendingReplacement &r : FReplacements)
        if (r.TableVar == ATableVar) {
            tableClass = r.TableClass;
            break;
        }
    FItems.push_back(std::make_unique<TTlmTableDescriptor>(ATableVar, tableClass, AOptions,
                                                           ATableName, ACharName));
    return FItems.back().get();
}

TTlmTableDescriptor *TTlmTableDescriptors::Find(PTlmTable ATableVar) const
{
    for (const auto &item : FItems)
        if (item->TableVar() == ATableVar)
            return item.get();
    return nullptr;
}

TTlmTableDescriptor *TTlmTableDescriptors::Replace(PTlmTable ATableVar, TTlmTableCreator ANewClass)
{
    if (TTlmTableDescriptor *descriptor = Find(ATableVar)) {
        descriptor->SetTableClass(ANewClass);
        return descriptor;
    }
    FReplacements.append({ATableVar, ANewClass});
    return nullptr;
}

TTlmTableDescriptors &TableDescriptors()
{
    static TTlmTableDescriptors registry;
    return registry;
}
