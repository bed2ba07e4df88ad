/*
 * Converts values between the program's own TOOValue and UNO's Any, in both directions, steered by
 * type descriptions looked up at run time. UnoToAny fits a value to a wanted type and hands over
 * to UnoToAnyNatural when that type is any; the latter picks a type from the value itself. Structs
 * and sequences are created with default contents and then filled through UnoValuesAssign, which
 * calls UnoToAny again, so nesting is handled by recursion. UnoFromAny walks the same memory
 * layouts the other way. Conversions that are refused leave as a TOOBridgeError thrown by UnoFail.
 */
#include "unUnoValues.h"

#include <com/sun/star/uno/Sequence.hxx>
#include <com/sun/star/uno/genfunc.hxx>
#include <cppu/unotype.hxx>
#include <typelib/typedescription.h>
#include <uno/any2.h>
#include <uno/data.h>
#include <uno/sequence2.h>

#include <cmath>
#include <limits>

namespace uno = css::uno;

// A null reference becomes a null object rather than a handle around nothing, so UnoUnwrap can map
// it straight back.
TOOObject UnoWrap(const uno::Reference<uno::XInterface> &ARef)
{
    if (!ARef.is())
        return {};
    return std::make_shared<TUnoHandle>(ARef);
}

uno::Reference<uno::XInterface> UnoUnwrap(const TOOObject &AObject)
{
    // Every handle the layer holds was made by this module.
    const auto *handle = static_cast<const TUnoHandle *>(AObject.get());
    return handle ? handle->Ref : uno::Reference<uno::XInterface>();
}

rtl::OUString UnoString(const QString &AText)
{
    // Both sides hold UTF-16, so only the pointer type changes. The explicit length keeps embedded
    // null characters, which a search for a terminator would cut off.
    return rtl::OUString(reinterpret_cast<const sal_Unicode *>(AText.utf16()), sal_Int32(AText.size()));
}

QString UnoQString(const rtl::OUString &AText)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(AText.getStr()), AText.getLength());
}

// Must not return: UnoValuesMismatch is marked noreturn on the strength of this throw, and several
// switches end in it without giving a value.
void UnoFail(const QString &AMessage)
{
    throw TOOBridgeError{AMessage};
}

namespace {

// A full type description, released when the holder goes.
class UnoValuesTypeDescr
{
public:
    explicit UnoValuesTypeDescr(typelib_TypeDescriptionReference *ARef)
    {
        // The lookup leaves FDescr null when the type cannot be resolved. The throw below then
        // leaves nothing to release, which matters because the destructor does not run for a
        // constructor that failed.
        typelib_typedescriptionreference_getDescription(&FDescr, ARef);
        if (!FDescr)
            UnoFail(QStringLiteral("Unknown type: ") + UnoQString(rtl::OUString(ARef->pTypeName)));
    }
    explicit UnoValuesTypeDescr(const QString &AName)
    {
        const rtl::OUString name = UnoString(AName);
        typelib_typedescription_getByName(&FDescr, name.pData);
        if (!FDescr)
            UnoFail(QStringLiteral("Unknown type: ") + AName);
    }
    ~UnoValuesTypeDescr() { typelib_typedescription_release(FDescr); }
    // A copy would release the same description twice.
    UnoValuesTypeDescr(const UnoValuesTypeDescr &) = delete;
    UnoValuesTypeDescr &operator=(const UnoValuesTypeDescr &) = delete;
    // The pointer is borrowed: it and the member tables reached through it may be used only while
    // the holder lives.
    typelib_TypeDescription *get() const { return FDescr; }

private:
    // Has to start as null, since the typelib lookups release whatever description the pointer
    // already holds before they store the new one.
    typelib_TypeDescription *FDescr = nullptr;
};

// Names the value's kind for error messages; structs and enums give their own type name, which
// says more than the kind would.
QString UnoValuesKindName(const TOOValue &AValue)
{
    switch (AValue.Kind()) {
    case TOOValue::TKind::Empty: return QStringLiteral("empty");
    case TOOValue::TKind::Bool: return QStringLiteral("Boolean");
    case TOOValue::TKind::Int: return QStringLiteral("integer");
    case TOOValue::TKind::Double: return QStringLiteral("float");
    case TOOValue::TKind::String: return QStringLiteral("string");
    case TOOValue::TKind::Object: return QStringLiteral("object");
    case TOOValue::TKind::Struct: return AValue.AsStruct().TypeName;
    case TOOValue::TKind::Enum: return AValue.AsEnum().TypeName;
    case TOOValue::TKind::Sequence: return QStringLiteral("sequence");
    }
    return {};
}

[[noreturn]] void UnoValuesMismatch(const TOOValue &AValue, const uno::Type &AType)
{
    UnoFail(QStringLiteral("Type mismatch: a value of %1 for %2")
                .arg(UnoValuesKindName(AValue), UnoQString(AType.getTypeName())));
}

// The value as a whole number: integers, Booleans and floats (halves to even).
qint64 UnoValuesInteger(const TOOValue &AValue, const uno::Type &AType)
{
    switch (AValue.Kind()) {
    case TOOValue::TKind::Int: return AValue.AsInt();
    // True counts as -1, not 1, and UnoValuesFloat does the same. A range check for an unsigned 16
    // or 32 bit target therefore refuses it.
    case TOOValue::TKind::Bool: return AValue.AsBool() ? -1 : 0;
    case TOOValue::TKind::Enum: return AValue.AsEnum().Value;
    case TOOValue::TKind::Double: {
        const double d = AValue.AsDouble();
        // The limit lies just under 2^63 (about 9.223e18), so the cast below cannot overflow. NaN
        // and the infinities have no whole number and are refused as well.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            UnoValuesMismatch(AValue, AType);
        // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
        return qint64(std::nearbyint(d));
    }
    // An empty value stands for zero, so it can be passed for a number.
    case TOOValue::TKind::Empty: return 0;
    default: UnoValuesMismatch(AValue, AType);
    }
}

// T has to be the C++ type that matches AType, because the Any is built from the raw bytes of a T.
template <class T>
uno::Any UnoValuesNarrow(const TOOValue &AValue, const uno::Type &AType)
{
    const qint64 v = UnoValuesInteger(AValue, AType);
    // Both bounds are compared as qint64, which holds the limits of the 8, 16 and 32 bit types
    // used here. For example 40000 fails for sal_Int16 (at most 32767) but passes for sal_uInt16.
    if (v < qint64(std::numeric_limits<T>::min()) || v > qint64(std::numeric_limits<T>::max()))
        UnoFail(QStringLiteral("Value out of range: %1 for %2").arg(v).arg(UnoQString(AType.getTypeName())));
    const T narrow = T(v);
    return uno::Any(&narrow, AType);
}

// Unlike UnoValuesInteger this takes no enum; strings and objects are refused by both.
double UnoValuesFloat(const TOOValue &AValue, const uno::Type &AType)
{
    switch (AValue.Kind()) {
    case TOOValue::TKind::Double: return AValue.AsDouble();
    case TOOValue::TKind::Int: return double(AValue.AsInt());
    case TOOValue::TKind::Bool: return AValue.AsBool() ? -1.0 : 0.0;
    case TOOValue::TKind::Empty: return 0.0;
    default: UnoValuesMismatch(AValue, AType);
    }
}

// Writes the converted value into memory of the given type (a struct member
// or a sequence element).
void UnoValuesAssign(void *ADest, typelib_TypeDescriptionReference *AType, const TOOValue &AValue)
{
    // The conversion comes first, so a value that is refused throws before the destination is
    // touched. The destination must already hold a constructed value, because the assignment below
    // releases the old content.
    const uno::Any converted = UnoToAny(AValue, uno::Type(AType));
    uno_type_assignData(ADest, AType, const_cast<void *>(converted.getValue()),
                        converted.getValueTypeRef(), uno::cpp_queryInterface, uno::cpp_acquire,
                        uno::cpp_release);
}

// Members are matched by name, not by position. Those that AStruct does not name keep their
// defaults, and names the type does not have are passed over.
uno::Any UnoValuesStruct(const TOOStruct &AStruct, const uno::Type &AType)
{
    UnoValuesTypeDescr descr(AType.getTypeLibType());
    uno::Any result;
    // A null source makes UNO default-construct the struct, so each member is valid memory for
    // UnoValuesAssign to overwrite.
    uno_any_construct(&result, nullptr, descr.get(), uno::cpp_acquire);
    // Writing through the const pointer is possible here because the Any was just made and shares
    // its data with nobody.
    auto *data = static_cast<char *>(const_cast<void *>(result.getValue()));
    // Each description lists just the members its own level adds, so the walk goes on through the
    // base types. The offsets count from the start of the whole struct, hence data stays the same
    // at each level.
    for (auto *c = reinterpret_cast<typelib_CompoundTypeDescription *>(descr.get()); c;
         c = c->pBaseTypeDescription) {
        for (sal_Int32 i = 0; i < c->nMembers; ++i) {
            const QString name = UnoQString(rtl::OUString(c->ppMemberNames[i]));
            const int at = AStruct.IndexOf(name);
            if (at >= 0)
                UnoValuesAssign(data + c->pMemberOffsets[i], c->ppTypeRefs[i], AStruct.Values[size_t(at)]);
        }
    }
    return result;
}

uno::Any UnoValuesSequence(const TOOValue::TSequence &AItems, const uno::Type &AType)
{
    UnoValuesTypeDescr descr(AType.getTypeLibType());
    auto *elementRef = reinterpret_cast<typelib_IndirectTypeDescription *>(descr.get())->pType;
    // The element description is needed for its size, which gives the distance between elements.
    UnoValuesTypeDescr element(elementRef);
    uno_Sequence *seq = nullptr;
    // With no source elements given, the new sequence is filled with default elements, as
    // UnoValuesAssign requires of its destination.
    uno_type_sequence_construct(&seq, AType.getTypeLibType(), nullptr, sal_Int32(AItems.size()),
                                uno::cpp_acquire);
    // Elements lie back to back: with 4-byte elements, item 2 is written at byte 8.
    for (size_t i = 0; i < AItems.size(); ++i)
        UnoValuesAssign(seq->elements + i * size_t(element.get()->nSize), elementRef, AItems[i]);
    // The value of a sequence type is the pointer to its uno_Sequence, so the Any is given the
    // address of that pointer.
    uno::Any result(&seq, AType);
    // The Any holds its own reference now.
    uno_type_destructData(&seq, AType.getTypeLibType(), uno::cpp_release);
    return result;
}

} // namespace

// The result has the wanted type, with two exceptions: any takes the type of the value, and a
// struct of a derived type keeps its own.
uno::Any UnoToAny(const TOOValue &AValue, const uno::Type &AType)
{
    switch (AType.getTypeClass()) {
    case uno::TypeClass_VOID: return uno::Any();
    case uno::TypeClass_ANY: return UnoToAnyNatural(AValue);
    case uno::TypeClass_BOOLEAN:
        if (AValue.Kind() == TOOValue::TKind::Bool)
            return uno::Any(AValue.AsBool());
        // Floats are rounded before the test, so 0.4 becomes false and 0.6 true. An empty value is
        // false.
        return uno::Any(UnoValuesInteger(AValue, AType) != 0);
    case uno::TypeClass_BYTE: return UnoValuesNarrow<sal_Int8>(AValue, AType);
    case uno::TypeClass_SHORT: return UnoValuesNarrow<sal_Int16>(AValue, AType);
    case uno::TypeClass_UNSIGNED_SHORT: return UnoValuesNarrow<sal_uInt16>(AValue, AType);
    case uno::TypeClass_LONG: return UnoValuesNarrow<sal_Int32>(AValue, AType);
    case uno::TypeClass_UNSIGNED_LONG: return UnoValuesNarrow<sal_uInt32>(AValue, AType);
    case uno::TypeClass_HYPER: return uno::Any(sal_Int64(UnoValuesInteger(AValue, AType)));
    case uno::TypeClass_UNSIGNED_HYPER: return uno::Any(sal_uInt64(UnoValuesInteger(AValue, AType)));
    case uno::TypeClass_FLOAT: return uno::Any(float(UnoValuesFloat(AValue, AType)));
    case uno::TypeClass_DOUBLE: return uno::Any(UnoValuesFloat(AValue, AType));
    case uno::TypeClass_CHAR:
        // Exactly one UTF-16 unit is accepted; a character outside the basic plane takes two and
        // is refused.
        if (AValue.Kind() == TOOValue::TKind::String && AValue.AsString().size() == 1) {
            const sal_Unicode c = AValue.AsString().at(0).unicode();
            return uno::Any(&c, AType);
        }
        // This call throws, so control does not run on into the string case; the later cases that
        // end this way rely on the same.
        UnoValuesMismatch(AValue, AType);
    case uno::TypeClass_STRING:
        switch (AValue.Kind()) {
        case TOOValue::TKind::String: return uno::Any(UnoString(AValue.AsString()));
        case TOOValue::TKind::Empty: return uno::Any(rtl::OUString());
        // Integers are written in decimal; Booleans and floats are refused rather than formatted.
        case TOOValue::TKind::Int: return uno::Any(rtl::OUString::number(AValue.AsInt()));
        default: UnoValuesMismatch(AValue, AType);
        }
    case uno::TypeClass_ENUM: {
        const sal_Int32 v = sal_Int32(UnoValuesInteger(AValue, AType));
        // UNO stores an enum as a 32 bit integer, so the address of the number together with the
        // enum type makes a complete value.
        return uno::Any(&v, AType);
    }
    case uno::TypeClass_STRUCT:
    case uno::TypeClass_EXCEPTION:
        if (AValue.Kind() == TOOValue::TKind::Struct) {
            // A struct of a type derived from the wanted one goes as it is.
            if (AValue.AsStruct().TypeName != UnoQString(AType.getTypeName())) {
                // Building the value in its own type first keeps the members a derived type adds.
                // If that type does not fit, the wanted struct is filled by member name instead.
                // An unknown type name in the value already fails here.
                const uno::Any own = UnoToAnyNatural(AValue);
                if (AType.isAssignableFrom(own.getValueType()))
                    return own;
            }
            return UnoValuesStruct(AValue.AsStruct(), AType);
        }
        if (AValue.Kind() == TOOValue::TKind::Empty)
            return UnoValuesStruct(TOOStruct(), AType);
        UnoValuesMismatch(AValue, AType);
    case uno::TypeClass_SEQUENCE:
        if (AValue.Kind() == TOOValue::TKind::Sequence)
            return UnoValuesSequence(AValue.AsSequence(), AType);
        if (AValue.Kind() == TOOValue::TKind::Empty)
            return UnoValuesSequence({}, AType);
        UnoValuesMismatch(AValue, AType);
    case uno::TypeClass_INTERFACE: {
        if (AValue.Kind() != TOOValue::TKind::Object && AValue.Kind() != TOOValue::TKind::Empty)
            UnoValuesMismatch(AValue, AType);
        const uno::Reference<uno::XInterface> ref = UnoUnwrap(AValue.Object());
        // A null reference is sent typed as the wanted interface, not as a void Any. An interface
        // reference is a single pointer, so the XInterface variable can serve for it.
        if (!ref.is())
            return uno::Any(&ref, AType);
        // The query yields the pointer for exactly the wanted interface, or a void Any if the
        // object does not support it.
        uno::Any queried = ref->queryInterface(AType);
        if (!queried.hasValue())
            UnoFail(QStringLiteral("The object is no ") + UnoQString(AType.getTypeName()));
        return queried;
    }
    case uno::TypeClass_TYPE:
        if (AValue.Kind() == TOOValue::TKind::String) {
            UnoValuesTypeDescr descr(AValue.AsString());
            return uno::Any(uno::Type(descr.get()->pWeakRef));
        }
        UnoValuesMismatch(AValue, AType);
    default: UnoValuesMismatch(AValue, AType);
    }
}

uno::Any UnoToAnyNatural(const TOOValue &AValue)
{
    switch (AValue.Kind()) {
    case TOOValue::TKind::Empty: return uno::Any();
    case TOOValue::TKind::Bool: return uno::Any(AValue.AsBool());
    case TOOValue::TKind::Int: {
        const qint64 v = AValue.AsInt();
        // Whole numbers go as long while they fit: 2147483647 is a long, 2147483648 a hyper.
        if (v >= std::numeric_limits<sal_Int32>::min() && v <= std::numeric_limits<sal_Int32>::max())
            return uno::Any(sal_Int32(v));
        return uno::Any(sal_Int64(v));
    }
    case TOOValue::TKind::Double: return uno::Any(AValue.AsDouble());
    case TOOValue::TKind::String: return uno::Any(UnoString(AValue.AsString()));
    case TOOValue::TKind::Object: return uno::Any(UnoUnwrap(AValue.AsObject()));
    case TOOValue::TKind::Struct: {
        UnoValuesTypeDescr descr(AValue.AsStruct().TypeName);
        // The uno::Type takes its own reference, so it does not depend on how long descr lives.
        return UnoValuesStruct(AValue.AsStruct(), uno::Type(descr.get()->pWeakRef));
    }
    case TOOValue::TKind::Enum: {
        // An enumeration, or a number of a given integer type ("short").
        UnoValuesTypeDescr descr(AValue.AsEnum().TypeName);
        // Going back through UnoToAny as a plain integer applies the range checks of the named
        // type: "short" with 5 gives a short, with 40000 an error.
        return UnoToAny(TOOValue(qint64(AValue.AsEnum().Value)), uno::Type(descr.get()->pWeakRef));
    }
    case TOOValue::TKind::Sequence: {
        // A sequence of structs of one type keeps that type; any other is a
        // sequence of any.
        const auto &items = AValue.AsSequence();
        // Holds the type shared by the items seen so far. It ends up empty for an empty sequence,
        // for an item that is no struct and for mixed types: two structs of type A keep A, while A
        // followed by B clears it.
        QString structType;
        for (const TOOValue &item : items) {
            if (item.Kind() != TOOValue::TKind::Struct
                || (!structType.isEmpty() && structType != item.AsStruct().TypeName)) {
                structType.clear();
                break;
            }
            structType = item.AsStruct().TypeName;
        }
        if (structType.isEmpty())
            return UnoValuesSequence(items, cppu::UnoType<uno::Sequence<uno::Any>>::get());
        // UNO names a sequence type by putting "[]" before the element type.
        UnoValuesTypeDescr descr(QStringLiteral("[]") + structType);
        return UnoValuesSequence(items, uno::Type(descr.get()->pWeakRef));
    }
    }
    return uno::Any();
}

TOOValue UnoFromAny(const uno::Any &AValue)
{
    // Points into the storage of AValue; each case reads it as the C++ type that belongs to the
    // type class.
    const void *data = AValue.getValue();
    switch (AValue.getValueTypeClass()) {
    case uno::TypeClass_VOID: return {};
    case uno::TypeClass_BOOLEAN: return TOOValue(*static_cast<const sal_Bool *>(data) != 0);
    case uno::TypeClass_BYTE: return TOOValue(int(*static_cast<const sal_Int8 *>(data)));
    case uno::TypeClass_SHORT: return TOOValue(int(*static_cast<const sal_Int16 *>(data)));
    case uno::TypeClass_UNSIGNED_SHORT: return TOOValue(int(*static_cast<const sal_uInt16 *>(data)));
    case uno::TypeClass_LONG: return TOOValue(int(*static_cast<const sal_Int32 *>(data)));
    // Widened to qint64 because values above 2147483647 do not fit an int.
    case uno::TypeClass_UNSIGNED_LONG: return TOOValue(qint64(*static_cast<const sal_uInt32 *>(data)));
    case uno::TypeClass_HYPER: return TOOValue(qint64(*static_cast<const sal_Int64 *>(data)));
    case uno::TypeClass_UNSIGNED_HYPER: return TOOValue(qint64(*static_cast<const sal_uInt64 *>(data)));
    case uno::TypeClass_FLOAT: return TOOValue(double(*static_cast<const float *>(data)));
    case uno::TypeClass_DOUBLE: return TOOValue(*static_cast<const double *>(data));
    case uno::TypeClass_CHAR:
        return TOOValue(QString(QChar(char16_t(*static_cast<const sal_Unicode *>(data)))));
    case uno::TypeClass_STRING: return TOOValue(UnoQString(*static_cast<const rtl::OUString *>(data)));
    case uno::TypeClass_TYPE:
        // A type is handed out as its name, which UnoToAny resolves again when a type is wanted.
        return TOOValue(UnoQString(static_cast<const uno::Type *>(data)->getTypeName()));
    case uno::TypeClass_ENUM:
        return TOOValue(TOOEnum{UnoQString(AValue.getValueTypeName()), *static_cast<const sal_Int32 *>(data)});
    case uno::TypeClass_INTERFACE:
        return TOOValue(UnoWrap(*static_cast<const uno::Reference<uno::XInterface> *>(data)));
    case uno::TypeClass_STRUCT:
    case uno::TypeClass_EXCEPTION: {
        UnoValuesTypeDescr descr(AValue.getValueTypeRef());
        TOOStruct result;
        result.TypeName = UnoQString(AValue.getValueTypeName());
        // Base members first.
        std::vector<typelib_CompoundTypeDescription *> chain;
        // The descriptions link from the derived type to its base, so inserting at the front
        // reverses them. The pointers stay valid because descr holds the whole chain.
        for (auto *c = reinterpret_cast<typelib_CompoundTypeDescription *>(descr.get()); c;
             c = c->pBaseTypeDescription)
            chain.insert(chain.begin(), c);
        const auto *bytes = static_cast<const char *>(data);
        for (auto *c : chain)
            for (sal_Int32 i = 0; i < c->nMembers; ++i) {
                result.Names.push_back(UnoQString(rtl::OUString(c->ppMemberNames[i])));
                // Each member is copied into an Any of its declared type and converted
                // recursively. For a member of type any this yields the value inside it, not an
                // Any within an Any.
                result.Values.push_back(UnoFromAny(uno::Any(bytes + c->pMemberOffsets[i], c->ppTypeRefs[i])));
            }
        return TOOValue(std::move(result));
    }
    case uno::TypeClass_SEQUENCE: {
        UnoValuesTypeDescr descr(AValue.getValueTypeRef());
        auto *elementRef = reinterpret_cast<typelib_IndirectTypeDescription *>(descr.get())->pType;
        UnoValuesTypeDescr element(elementRef);
        // The data is the address of the sequence pointer, so one more dereference leads to the
        // header with the element count.
        const uno_Sequence *seq = *static_cast<uno_Sequence *const *>(data);
        TOOValue::TSequence items;
        items.reserve(size_t(seq->nElements));
        for (sal_Int32 i = 0; i < seq->nElements; ++i)
            items.push_back(UnoFromAny(uno::Any(seq->elements + size_t(i) * size_t(element.get()->nSize), elementRef)));
        return TOOValue(std::move(items));
    }
    // Type classes not handled above come back as an empty value.
    default: return {};
    }
}

TOOStruct UnoNewStruct(const QString &ATypeName)
{
    UnoValuesTypeDescr descr(ATypeName);
    // Exceptions are refused too, although UnoFromAny could read them.
    if (descr.get()->eTypeClass != typelib_TypeClass_STRUCT)
        UnoFail(QStringLiteral("No struct type: ") + ATypeName);
    uno::Any value;
    // Lets UNO build the default value and reads it back, so the result lists all members,
    // inherited ones included, with their defaults, such as 0 for numbers.
    uno_any_construct(&value, nullptr, descr.get(), uno::cpp_acquire);
    return UnoFromAny(value).AsStruct();
}
