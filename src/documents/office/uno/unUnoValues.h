#pragma once
// The conversions at the UNO edge of the office module: objects of the suite
// as handles of the layer, and TOOValue to and from UNO's Any.
#include "documents/office/unOfficeBridge.h"

#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XInterface.hpp>
#include <rtl/ustring.hxx>

namespace css = ::com::sun::star;

// A reference to an object of the suite.
class TUnoHandle : public TOOHandle
{
public:
    explicit TUnoHandle(css::uno::Reference<css::uno::XInterface> ARef) : Ref(std::move(ARef)) {}
    css::uno::Reference<css::uno::XInterface> Ref;
};

TOOObject UnoWrap(const css::uno::Reference<css::uno::XInterface> &ARef);
css::uno::Reference<css::uno::XInterface> UnoUnwrap(const TOOObject &AObject);

rtl::OUString UnoString(const QString &AText);
QString UnoQString(const rtl::OUString &AText);

// The value as a UNO value of the given type: numbers become the type's width
// (halves of floats rounded to even), integers become enumerations, structs
// and sequences are built member by member. Raises TOOBridgeError when the
// value does not fit.
css::uno::Any UnoToAny(const TOOValue &AValue, const css::uno::Type &AType);
// The value as UNO gives it for a member of type any: Booleans, 32-bit (or
// 64-bit) integers, doubles, strings, objects, structs and enumerations of
// their own types, sequences of one struct type or of any.
css::uno::Any UnoToAnyNatural(const TOOValue &AValue);
// A UNO value as a TOOValue: every integer width as Int, float as Double.
TOOValue UnoFromAny(const css::uno::Any &AValue);

// A new struct of the named type with its members at their defaults.
TOOStruct UnoNewStruct(const QString &ATypeName);

[[noreturn]] void UnoFail(const QString &AMessage);
