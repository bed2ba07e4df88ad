// The office module: IOfficeBridge over C++ UNO. Each member name the layer
// calls maps to the typed interface that carries it; properties go through
// XPropertySet, values convert in unUnoValues.
#include "unUnoValues.h"

#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Rectangle.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/chart/XChartDocument.hpp>
#include <com/sun/star/chart/XDiagram.hpp>
#include <com/sun/star/document/XEmbeddedObjectSupplier.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/drawing/XShapeDescriptor.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XTableCharts.hpp>
#include <com/sun/star/table/XTableChartsSupplier.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/XActionLockable.hpp>
#include <com/sun/star/document/XDocumentInsertable.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/frame/XDispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/frame/XFramesSupplier.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/graphic/XGraphicProvider.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/sheet/XCellAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XNamedRanges.hpp>
#include <com/sun/star/sheet/XPrintAreas.hpp>
#include <com/sun/star/sheet/XSheetAnnotation.hpp>
#include <com/sun/star/sheet/XSheetAnnotations.hpp>
#include <com/sun/star/sheet/XSheetAnnotationsSupplier.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/style/XStyle.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XPageCursor.hpp>
#include <com/sun/star/text/XPagePrintable.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextFramesSupplier.hpp>
#include <com/sun/star/text/XTextGraphicObjectsSupplier.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTableCursor.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XRefreshable.hpp>
#include <com/sun/star/util/XReplaceDescriptor.hpp>
#include <com/sun/star/util/XReplaceable.hpp>
#include <com/sun/star/util/XSearchDescriptor.hpp>
#include <com/sun/star/util/XSearchable.hpp>
#include <com/sun/star/util/XSortable.hpp>
#include <com/sun/star/view/XPrintable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <com/sun/star/view/XViewCursor.hpp>
#include <cppu/unotype.hxx>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/exc_hlp.hxx>
#include <rtl/bootstrap.hxx>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <mutex>

#include <dlfcn.h>

namespace uno = css::uno;
namespace beans = css::beans;
namespace text = css::text;
namespace frame = css::frame;
namespace container = css::container;
namespace util = css::util;
namespace sheet = css::sheet;
namespace table = css::table;
namespace drawing = css::drawing;

namespace {

using UnoRef = uno::Reference<uno::XInterface>;
using UnoArgs = std::vector<TOOValue>;
using UnoMember = TOOValue (*)(const UnoRef &, const UnoArgs &);

template <class I>
uno::Reference<I> UnoQ(const UnoRef &AObject)
{
    // UNO_QUERY leaves the reference empty when the interface is missing, where UNO_QUERY_THROW
    // would throw; the test below turns that into the layer's own error.
    uno::Reference<I> result(AObject, uno::UNO_QUERY);
    if (!result.is())
        UnoFail(QStringLiteral("The object does not support ")
                + UnoQString(cppu::UnoType<I>::get().getTypeName()));
    return result;
}

// Gives one argument by position, counted from 0. The check is made per argument read, so a call
// with too few arguments fails when the member reaches for the missing one, while surplus
// arguments are ignored. The result refers into the caller's vector and holds as long as that
// vector does.
const TOOValue &UnoArg(const UnoArgs &AArgs, size_t AIndex)
{
    if (AIndex >= AArgs.size())
        UnoFail(QStringLiteral("Wrong number of arguments"));
    return AArgs[AIndex];
}

// Converts one argument to the C++ type T of the typed UNO call. The target type goes to UnoToAny
// along with the value, so the Any comes back in the form that the extraction for T expects.
template <class T>
T UnoArgOf(const UnoArgs &AArgs, size_t AIndex)
{
    // Value-initialised, because the extraction operator leaves its target untouched when the Any
    // holds nothing that fits: a number then stays 0, a bool false and a string empty.
    T result{};
    UnoToAny(UnoArg(AArgs, AIndex), cppu::UnoType<T>::get()) >>= result;
    return result;
}

// The same conversion for an argument that is itself an object of the suite. The reference stays
// empty when the argument has no interface I, and it is then up to the called UNO method how it
// takes an empty reference.
template <class I>
uno::Reference<I> UnoArgRef(const UnoArgs &AArgs, size_t AIndex)
{
    uno::Reference<I> result;
    UnoToAny(UnoArg(AArgs, AIndex), cppu::UnoType<I>::get()) >>= result;
    return result;
}

// Shorthand for the commonest argument, a string such as a name, an address or a service name.
rtl::OUString UnoArgText(const UnoArgs &AArgs, size_t AIndex)
{
    return UnoArgOf<rtl::OUString>(AArgs, AIndex);
}

using UnoProps = uno::Sequence<beans::PropertyValue>;

template <class I>
TOOValue UnoObj(const uno::Reference<I> &ARef)
{
    return TOOValue(UnoWrap(UnoRef(ARef.get())));
}

// For results whose type is known at run time alone, such as a collection's element. Entries also
// use it for structs, enumerations and sequences by putting the typed result into an Any first.
TOOValue UnoAny(const uno::Any &AValue)
{
    return UnoFromAny(AValue);
}

// The members the layer calls, by their names in lower case.
const QHash<QString, UnoMember> &UnoMembers()
{
    // One row of the table: a lower-case name and a plain function pointer. The lambdas capture
    // nothing, which is what lets the plus sign before them turn them into such pointers.
    struct Entry
    {
        const char *Name;
        UnoMember Member;
    };
    // To add a member, write its name in lower case, since Call lowers the name it is given before
    // the lookup. The object arrives as o and the arguments as a; a member without a result
    // returns an empty TOOValue.
    static const Entry entries[] = {
        // Desktop, components and frames.
        {"loadcomponentfromurl",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The arguments are the address, the target frame's name, the frame search flags and
             // the list of load properties. UNO may answer a load that did not work with an empty
             // reference instead of an exception, so callers have to test the object they get.
             return UnoObj(UnoQ<frame::XComponentLoader>(o)->loadComponentFromURL(
                 UnoArgText(a, 0), UnoArgText(a, 1), UnoArgOf<sal_Int32>(a, 2), UnoArgOf<UnoProps>(a, 3)));
         }},
        {"getcomponents",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<frame::XDesktop>(o)->getComponents()); }},
        {"createenumeration",
         +[](const UnoRef &o, const UnoArgs &) {
             // An enumeration is walked by asking "hasmoreelements" before each "nextelement";
             // going past the end makes the suite throw, which Call reports as an error.
             return UnoObj(UnoQ<container::XEnumerationAccess>(o)->createEnumeration());
         }},
        {"hasmoreelements",
         +[](const UnoRef &o, const UnoArgs &) {
             // UNO's sal_Bool is an unsigned char. The bool(...) here and in the other entries
             // makes the TOOValue from a real truth value instead of a small number.
             return TOOValue(bool(UnoQ<container::XEnumeration>(o)->hasMoreElements()));
         }},
        {"nextelement",
         +[](const UnoRef &o, const UnoArgs &) { return UnoAny(UnoQ<container::XEnumeration>(o)->nextElement()); }},
        {"supportsservice",
         +[](const UnoRef &o, const UnoArgs &a) {
             return TOOValue(bool(UnoQ<css::lang::XServiceInfo>(o)->supportsService(UnoArgText(a, 0))));
         }},
        {"terminate",
         +[](const UnoRef &o, const UnoArgs &) { return TOOValue(bool(UnoQ<frame::XDesktop>(o)->terminate())); }},
        {"getcurrentcontroller",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<frame::XModel>(o)->getCurrentController()); }},
        {"getcurrentselection",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<frame::XModel>(o)->getCurrentSelection()); }},
        {"getframe",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<frame::XController>(o)->getFrame()); }},
        {"getcontainerwindow",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<frame::XFrame>(o)->getContainerWindow()); }},
        {"getpossize",
         +[](const UnoRef &o, const UnoArgs &) {
             // The way to the window of a document runs over four members: "getcurrentcontroller"
             // on the document, "getframe", "getcontainerwindow", then this one. The rectangle is
             // a struct, so it goes through an Any to be converted.
             return UnoAny(uno::Any(UnoQ<css::awt::XWindow>(o)->getPosSize()));
         }},
        {"setvisible",
         +[](const UnoRef &o, const UnoArgs &a) {
             UnoQ<css::awt::XWindow>(o)->setVisible(UnoArgOf<bool>(a, 0));
             return TOOValue();
         }},
        {"isvisible",
         +[](const UnoRef &o, const UnoArgs &) { return TOOValue(bool(UnoQ<css::awt::XWindow2>(o)->isVisible())); }},
        {"ismodified",
         +[](const UnoRef &o, const UnoArgs &) { return TOOValue(bool(UnoQ<util::XModifiable>(o)->isModified())); }},
        {"setmodified",
         +[](const UnoRef &o, const UnoArgs &a) {
             UnoQ<util::XModifiable>(o)->setModified(UnoArgOf<bool>(a, 0));
             return TOOValue();
         }},
        {"lockcontrollers",
         +[](const UnoRef &o, const UnoArgs &) {
             // The suite counts these locks, so each one needs its own "unlockcontrollers". After
             // two locks and one unlock the views of the document are still held.
             UnoQ<frame::XModel>(o)->lockControllers();
             return TOOValue();
         }},
        {"unlockcontrollers",
         +[](const UnoRef &o, const UnoArgs &) {
             UnoQ<frame::XModel>(o)->unlockControllers();
             return TOOValue();
         }},
        {"addactionlock",
         +[](const UnoRef &o, const UnoArgs &) {
             // Counted in the same way as the controller locks: a lock without its
             // "removeactionlock" leaves the object locked.
             UnoQ<css::document::XActionLockable>(o)->addActionLock();
             return TOOValue();
         }},
        {"removeactionlock",
         +[](const UnoRef &o, const UnoArgs &) {
             UnoQ<css::document::XActionLockable>(o)->removeActionLock();
             return TOOValue();
         }},
        {"getundomanager",
         +[](const UnoRef &o, const UnoArgs &) {
             // The manager derives from XInterface along two lines.
             const uno::Reference<css::document::XUndoManager> manager =
                 UnoQ<css::document::XUndoManagerSupplier>(o)->getUndoManager();
             return UnoObj(uno::Reference<uno::XInterface>(manager, uno::UNO_QUERY));
         }},
        {"lockundo",
         +[](const UnoRef &o, const UnoArgs &) {
             // "lockundo" and "unlockundo" are the layer's names for the manager's lock and
             // unlock, which are too general to stand alone in a table shared by objects of many
             // kinds. They are called on the object that "getundomanager" returns, not on the
             // document.
             UnoQ<css::document::XUndoManager>(o)->lock();
             return TOOValue();
         }},
        {"unlockundo",
         +[](const UnoRef &o, const UnoArgs &) {
             // The lock is counted too, and the manager throws when it is unlocked without being
             // locked, so the calls must come in pairs.
             UnoQ<css::document::XUndoManager>(o)->unlock();
             return TOOValue();
         }},
        {"isundopossible",
         +[](const UnoRef &o, const UnoArgs &) {
             return TOOValue(bool(UnoQ<css::document::XUndoManager>(o)->isUndoPossible()));
         }},
        {"createinstance",
         +[](const UnoRef &o, const UnoArgs &a) {
             // Works on whatever object offers the factory interface. Content meant for a
             // document, such as a text table, is made by the factory of that document.
             return UnoObj(UnoQ<css::lang::XMultiServiceFactory>(o)->createInstance(UnoArgText(a, 0)));
         }},
        {"storeasurl",
         +[](const UnoRef &o, const UnoArgs &a) {
             // Storing as makes the new address the document's own, so the "url" attribute reads
             // the new address afterwards.
             UnoQ<frame::XStorable>(o)->storeAsURL(UnoArgText(a, 0), UnoArgOf<UnoProps>(a, 1));
             return TOOValue();
         }},
        {"storetourl",
         +[](const UnoRef &o, const UnoArgs &a) {
             // Storing to writes a copy and leaves the document's own address as it was, which is
             // what an export needs.
             UnoQ<frame::XStorable>(o)->storeToURL(UnoArgText(a, 0), UnoArgOf<UnoProps>(a, 1));
             return TOOValue();
         }},
        {"close",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The argument says whether ownership passes to a listener that objects to the
             // closing. Such an objection arrives as a UNO exception, so Call reports it as a
             // failure and the document is still there.
             UnoQ<util::XCloseable>(o)->close(UnoArgOf<bool>(a, 0));
             return TOOValue();
         }},
        {"refresh",
         +[](const UnoRef &o, const UnoArgs &) {
             UnoQ<util::XRefreshable>(o)->refresh();
             return TOOValue();
         }},
        {"select",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The selection is passed to UNO as an untyped Any, so there is no target type to
             // convert to, and the value goes over in its natural form.
             return TOOValue(bool(UnoQ<css::view::XSelectionSupplier>(o)->select(
                 UnoToAnyNatural(UnoArg(a, 0)))));
         }},
        {"executedispatch",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The arguments are the dispatch provider (a frame, for example), the command
             // address, the target frame's name, the search flags and the command's properties.
             return UnoAny(UnoQ<frame::XDispatchHelper>(o)->executeDispatch(
                 UnoArgRef<frame::XDispatchProvider>(a, 0), UnoArgText(a, 1), UnoArgText(a, 2),
                 UnoArgOf<sal_Int32>(a, 3), UnoArgOf<UnoProps>(a, 4)));
         }},
        // Text, ranges and cursors.
        {"gettext",
         +[](const UnoRef &o, const UnoArgs &) {
             // A text document is asked first and without failing, because it is no text range.
             // Cells, cursors and other ranges come to the second query and answer with the text
             // that contains them. An object that is neither fails with the message for
             // XTextRange.
             if (uno::Reference<text::XTextDocument> doc{o, uno::UNO_QUERY}; doc.is())
                 return UnoObj(doc->getText());
             return UnoObj(UnoQ<text::XTextRange>(o)->getText());
         }},
        {"createtextcursor",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<text::XText>(o)->createTextCursor()); }},
        {"createtextcursorbyrange",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The range has to belong to the same text as the object called; a range inside a
             // table cell, for instance, needs the text of that cell.
             return UnoObj(UnoQ<text::XText>(o)->createTextCursorByRange(UnoArgRef<text::XTextRange>(a, 0)));
         }},
        {"getviewcursor",
         +[](const UnoRef &o, const UnoArgs &) {
             // The view cursor belongs to the controller, not to the document, so the object here
             // is the result of "getcurrentcontroller".
             return UnoObj(UnoQ<text::XTextViewCursorSupplier>(o)->getViewCursor());
         }},
        {"gotostart",
         +[](const UnoRef &o, const UnoArgs &a) {
             // A text cursor and a text-table cursor both know this move but share no interface
             // for it, so the text cursor is tried first and the table cursor takes the rest. True
             // as the argument extends the selection, false moves without selecting.
             if (uno::Reference<text::XTextCursor> c{o, uno::UNO_QUERY}; c.is())
                 c->gotoStart(UnoArgOf<bool>(a, 0));
             else
                 UnoQ<text::XTextTableCursor>(o)->gotoStart(UnoArgOf<bool>(a, 0));
             return TOOValue();
         }},
        {"gotoend",
         +[](const UnoRef &o, const UnoArgs &a) {
             if (uno::Reference<text::XTextCursor> c{o, uno::UNO_QUERY}; c.is())
                 c->gotoEnd(UnoArgOf<bool>(a, 0));
             else
                 UnoQ<text::XTextTableCursor>(o)->gotoEnd(UnoArgOf<bool>(a, 0));
             return TOOValue();
         }},
        {"collapsetostart",
         +[](const UnoRef &o, const UnoArgs &) {
             UnoQ<text::XTextCursor>(o)->collapseToStart();
             return TOOValue();
         }},
        {"collapsetoend",
         +[](const UnoRef &o, const UnoArgs &) {
             UnoQ<text::XTextCursor>(o)->collapseToEnd();
             return TOOValue();
         }},
        {"goright",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The distance is a 16-bit number, so one call goes at most 32767 characters, and a
             // longer way has to be split into several calls. With true as second argument the
             // passed text is selected. The result tells whether the move succeeded.
             return TOOValue(bool(UnoQ<text::XTextCursor>(o)->goRight(UnoArgOf<sal_Int16>(a, 0), UnoArgOf<bool>(a, 1))));
         }},
        {"goleft",
         +[](const UnoRef &o, const UnoArgs &a) {
             return TOOValue(bool(UnoQ<text::XTextCursor>(o)->goLeft(UnoArgOf<sal_Int16>(a, 0), UnoArgOf<bool>(a, 1))));
         }},
        {"gotorange",
         +[](const UnoRef &o, const UnoArgs &a) {
             // With false the cursor takes over the range; with true it grows from where it stands
             // to take in the range as well.
             UnoQ<text::XTextCursor>(o)->gotoRange(UnoArgRef<text::XTextRange>(a, 0), UnoArgOf<bool>(a, 1));
             return TOOValue();
         }},
        {"getstring",
         +[](const UnoRef &o, const UnoArgs &) {
             return TOOValue(UnoQString(UnoQ<text::XTextRange>(o)->getString()));
         }},
        {"setstring",
         +[](const UnoRef &o, const UnoArgs &a) {
             UnoQ<text::XTextRange>(o)->setString(UnoArgText(a, 0));
             return TOOValue();
         }},
        {"getstart",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<text::XTextRange>(o)->getStart()); }},
        {"getend",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<text::XTextRange>(o)->getEnd()); }},
        {"godown",
         +[](const UnoRef &o, const UnoArgs &a) {
             // Moving by lines depends on the layout, so this needs a view cursor; a cursor made
             // by "createtextcursor" does not support it.
             return TOOValue(bool(UnoQ<css::view::XViewCursor>(o)->goDown(UnoArgOf<sal_Int16>(a, 0),
                                                                         UnoArgOf<bool>(a, 1))));
         }},
        {"getpage",
         +[](const UnoRef &o, const UnoArgs &) { return TOOValue(int(UnoQ<text::XPageCursor>(o)->getPage())); }},
        {"getrangename",
         +[](const UnoRef &o, const UnoArgs &) {
             return TOOValue(UnoQString(UnoQ<text::XTextTableCursor>(o)->getRangeName()));
         }},
        {"insertdocumentfromurl",
         +[](const UnoRef &o, const UnoArgs &a) {
             // Inserts at the cursor the member is called on. The properties are of the same kind
             // as those for loading a component.
             UnoQ<css::document::XDocumentInsertable>(o)->insertDocumentFromURL(UnoArgText(a, 0),
                                                                               UnoArgOf<UnoProps>(a, 1));
             return TOOValue();
         }},
        {"inserttextcontent",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The arguments are the place, the content and whether the content replaces the text
             // of that place. The content must be complete by now: a text table is made with
             // "createinstance", sized with "initialize" and inserted after that.
             UnoQ<text::XText>(o)->insertTextContent(UnoArgRef<text::XTextRange>(a, 0),
                                                     UnoArgRef<text::XTextContent>(a, 1), UnoArgOf<bool>(a, 2));
             return TOOValue();
         }},
        // Search and replace.
        {"createsearchdescriptor",
         +[](const UnoRef &o, const UnoArgs &) {
             // A search runs in three steps on the same document: make the descriptor here, set
             // its "SearchString" and option properties, then hand it to "findfirst".
             return UnoObj(UnoQ<util::XSearchable>(o)->createSearchDescriptor());
         }},
        {"findfirst",
         +[](const UnoRef &o, const UnoArgs &a) {
             // When nothing matches, the suite returns an empty reference, and that is what gets
             // wrapped. No match is therefore no error, and the caller has to test the result.
             return UnoObj(UnoQ<util::XSearchable>(o)->findFirst(UnoArgRef<util::XSearchDescriptor>(a, 0)));
         }},
        {"createreplacedescriptor",
         +[](const UnoRef &o, const UnoArgs &) {
             return UnoObj(UnoQ<util::XReplaceable>(o)->createReplaceDescriptor());
         }},
        {"replaceall",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The parameter is a search descriptor, yet the one from "createreplacedescriptor"
             // fits, because XReplaceDescriptor derives from XSearchDescriptor. The result is the
             // number of replacements, 0 when nothing matched.
             return TOOValue(int(UnoQ<util::XReplaceable>(o)->replaceAll(UnoArgRef<util::XSearchDescriptor>(a, 0))));
         }},
        // Collections.
        {"getbookmarks",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<text::XBookmarksSupplier>(o)->getBookmarks()); }},
        {"gettextframes",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<text::XTextFramesSupplier>(o)->getTextFrames()); }},
        {"getgraphicobjects",
         +[](const UnoRef &o, const UnoArgs &) {
             return UnoObj(UnoQ<text::XTextGraphicObjectsSupplier>(o)->getGraphicObjects());
         }},
        {"gettexttables",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<text::XTextTablesSupplier>(o)->getTextTables()); }},
        {"getstylefamilies",
         +[](const UnoRef &o, const UnoArgs &) {
             return UnoObj(UnoQ<css::style::XStyleFamiliesSupplier>(o)->getStyleFamilies());
         }},
        {"hasbyname",
         +[](const UnoRef &o, const UnoArgs &a) {
             // Worth asking before "getbyname", which throws for a name that is not there, and
             // before "insertbyname", which throws for one that is already taken.
             return TOOValue(bool(UnoQ<container::XNameAccess>(o)->hasByName(UnoArgText(a, 0))));
         }},
        {"getbyname",
         +[](const UnoRef &o, const UnoArgs &a) { return UnoAny(UnoQ<container::XNameAccess>(o)->getByName(UnoArgText(a, 0))); }},
        {"insertbyname",
         +[](const UnoRef &o, const UnoArgs &a) {
             // A container takes its elements as untyped Any values, so the value goes over in its
             // natural form and the container decides whether its type is acceptable.
             UnoQ<container::XNameContainer>(o)->insertByName(UnoArgText(a, 0), UnoToAnyNatural(UnoArg(a, 1)));
             return TOOValue();
         }},
        {"getbyindex",
         +[](const UnoRef &o, const UnoArgs &a) {
             // Indexes start at 0 and end at the count minus one; with three tables 0, 1 and 2 are
             // valid, and 3 makes the suite throw.
             return UnoAny(UnoQ<container::XIndexAccess>(o)->getByIndex(UnoArgOf<sal_Int32>(a, 0)));
         }},
        {"getname",
         +[](const UnoRef &o, const UnoArgs &) { return TOOValue(UnoQString(UnoQ<container::XNamed>(o)->getName())); }},
        {"setname",
         +[](const UnoRef &o, const UnoArgs &a) {
             UnoQ<container::XNamed>(o)->setName(UnoArgText(a, 0));
             return TOOValue();
         }},
        {"isuserdefined",
         +[](const UnoRef &o, const UnoArgs &) { return TOOValue(bool(UnoQ<css::style::XStyle>(o)->isUserDefined())); }},
        {"isinuse",
         +[](const UnoRef &o, const UnoArgs &) { return TOOValue(bool(UnoQ<css::style::XStyle>(o)->isInUse())); }},
        // Rows and columns of a spreadsheet range or of a text table.
        {"getrows",
         +[](const UnoRef &o, const UnoArgs &) {
             // A spreadsheet range has XColumnRowRange, a text table has its own method of the
             // same name. The first query is allowed to come up empty, the second is not, so an
             // object with neither fails with the message for XTextTable.
             if (uno::Reference<table::XColumnRowRange> range{o, uno::UNO_QUERY}; range.is())
                 return UnoObj(range->getRows());
             return UnoObj(UnoQ<text::XTextTable>(o)->getRows());
         }},
        {"getcolumns",
         +[](const UnoRef &o, const UnoArgs &) {
             if (uno::Reference<table::XColumnRowRange> range{o, uno::UNO_QUERY}; range.is())
                 return UnoObj(range->getColumns());
             return UnoObj(UnoQ<text::XTextTable>(o)->getColumns());
         }},
        {"insertbyindex",
         +[](const UnoRef &o, const UnoArgs &a) {
             // Rows and columns are separate interfaces with the same signature: the index from 0,
             // then the count. On rows, the arguments 2 and 3 put three new rows before the one
             // that had index 2. Which of the two is meant follows from the collection called on.
             if (uno::Reference<table::XTableRows> rows{o, uno::UNO_QUERY}; rows.is())
                 rows->insertByIndex(UnoArgOf<sal_Int32>(a, 0), UnoArgOf<sal_Int32>(a, 1));
             else
                 UnoQ<table::XTableColumns>(o)->insertByIndex(UnoArgOf<sal_Int32>(a, 0), UnoArgOf<sal_Int32>(a, 1));
             return TOOValue();
         }},
        {"removebyindex",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The arguments are again index and count, not first and last: 2 and 3 remove the
             // rows with the indexes 2, 3 and 4.
             if (uno::Reference<table::XTableRows> rows{o, uno::UNO_QUERY}; rows.is())
                 rows->removeByIndex(UnoArgOf<sal_Int32>(a, 0), UnoArgOf<sal_Int32>(a, 1));
             else
                 UnoQ<table::XTableColumns>(o)->removeByIndex(UnoArgOf<sal_Int32>(a, 0), UnoArgOf<sal_Int32>(a, 1));
             return TOOValue();
         }},
        // Text tables.
        {"initialize",
         +[](const UnoRef &o, const UnoArgs &a) {
             // UNO takes the rows first and the columns second, the reverse of TOOTables::Insert.
             // A table of 3 columns and 2 rows, Insert(3, 2, ...) there, has to arrive here as 2,
             // 3. The size must be set before the table is inserted into the text.
             UnoQ<text::XTextTable>(o)->initialize(UnoArgOf<sal_Int32>(a, 0), UnoArgOf<sal_Int32>(a, 1));
             return TOOValue();
         }},
        {"gotocellbyname",
         +[](const UnoRef &o, const UnoArgs &a) {
             // With true as second argument the cursor spans from where it stands to the named
             // cell: made at A1 and sent to C3, it covers the nine cells A1 to C3, ready for
             // "mergerange". With false it just moves. The result is false when it could not get
             // there.
             return TOOValue(bool(UnoQ<text::XTextTableCursor>(o)->gotoCellByName(UnoArgText(a, 0), UnoArgOf<bool>(a, 1))));
         }},
        {"mergerange",
         +[](const UnoRef &o, const UnoArgs &) { return TOOValue(bool(UnoQ<text::XTextTableCursor>(o)->mergeRange())); }},
        // Cells and ranges of spreadsheets and text tables.
        {"getcellbyposition",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The column comes first and the row second, both from 0, so 2, 0 is cell C1 and 0, 2
             // is cell A3. TOOTable::GetCell uses the same order.
             return UnoObj(UnoQ<table::XCellRange>(o)->getCellByPosition(UnoArgOf<sal_Int32>(a, 0), UnoArgOf<sal_Int32>(a, 1)));
         }},
        {"getcellrangebyposition",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The order is start column, start row, end column, end row, with both ends included:
             // 0, 0, 2, 2 is A1:C3, three columns by three rows.
             return UnoObj(UnoQ<table::XCellRange>(o)->getCellRangeByPosition(
                 UnoArgOf<sal_Int32>(a, 0), UnoArgOf<sal_Int32>(a, 1), UnoArgOf<sal_Int32>(a, 2), UnoArgOf<sal_Int32>(a, 3)));
         }},
        {"getcellrangebyname",
         +[](const UnoRef &o, const UnoArgs &a) {
             return UnoObj(UnoQ<table::XCellRange>(o)->getCellRangeByName(UnoArgText(a, 0)));
         }},
        {"gettype",
         +[](const UnoRef &o, const UnoArgs &) { return UnoAny(uno::Any(UnoQ<table::XCell>(o)->getType())); }},
        {"getvalue",
         +[](const UnoRef &o, const UnoArgs &) { return TOOValue(UnoQ<table::XCell>(o)->getValue()); }},
        {"setvalue",
         +[](const UnoRef &o, const UnoArgs &a) {
             UnoQ<table::XCell>(o)->setValue(UnoArgOf<double>(a, 0));
             return TOOValue();
         }},
        {"getformula",
         +[](const UnoRef &o, const UnoArgs &) { return TOOValue(UnoQString(UnoQ<table::XCell>(o)->getFormula())); }},
        {"setformula",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The text is read as cell input, so in a spreadsheet "=A1+1" becomes a formula and
             // "12" a number. "setstring" on the same cell keeps the characters as text.
             UnoQ<table::XCell>(o)->setFormula(UnoArgText(a, 0));
             return TOOValue();
         }},
        {"getismerged",
         +[](const UnoRef &o, const UnoArgs &) { return TOOValue(bool(UnoQ<util::XMergeable>(o)->getIsMerged())); }},
        {"merge",
         +[](const UnoRef &o, const UnoArgs &a) {
             // Merging by a range and a flag, where true merges and false splits again. Text
             // tables do not go this way: their cells are merged through the table cursor and
             // "mergerange".
             UnoQ<util::XMergeable>(o)->merge(UnoArgOf<bool>(a, 0));
             return TOOValue();
         }},
        {"getdataarray",
         +[](const UnoRef &o, const UnoArgs &) { return UnoAny(uno::Any(UnoQ<sheet::XCellRangeData>(o)->getDataArray())); }},
        {"setdataarray",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The outer sequence holds the rows, the inner ones the cells of a row, and the shape
             // must match the range: A1:C2 takes 2 rows of 3 values. The cells are Any values, so
             // numbers and texts can stand side by side.
             UnoQ<sheet::XCellRangeData>(o)->setDataArray(UnoArgOf<uno::Sequence<uno::Sequence<uno::Any>>>(a, 0));
             return TOOValue();
         }},
        {"getformulaarray",
         +[](const UnoRef &o, const UnoArgs &) {
             return UnoAny(uno::Any(UnoQ<sheet::XCellRangeFormula>(o)->getFormulaArray()));
         }},
        {"setformulaarray",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The same shape as for "setdataarray", but each cell is a string, which the suite
             // reads as cell input.
             UnoQ<sheet::XCellRangeFormula>(o)->setFormulaArray(
                 UnoArgOf<uno::Sequence<uno::Sequence<rtl::OUString>>>(a, 0));
             return TOOValue();
         }},
        {"getrangeaddress",
         +[](const UnoRef &o, const UnoArgs &) {
             return UnoAny(uno::Any(UnoQ<sheet::XCellRangeAddressable>(o)->getRangeAddress()));
         }},
        {"getcelladdress",
         +[](const UnoRef &o, const UnoArgs &) { return UnoAny(uno::Any(UnoQ<sheet::XCellAddressable>(o)->getCellAddress())); }},
        {"createsortdescriptor",
         +[](const UnoRef &o, const UnoArgs &) { return UnoAny(uno::Any(UnoQ<util::XSortable>(o)->createSortDescriptor())); }},
        // Spreadsheets.
        {"getsheets",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<sheet::XSpreadsheetDocument>(o)->getSheets()); }},
        {"getactivesheet",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<sheet::XSpreadsheetView>(o)->getActiveSheet()); }},
        {"setactivesheet",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The view belongs to the controller, so the object is the spreadsheet document's
             // controller and the argument is the sheet itself, not its name or index.
             UnoQ<sheet::XSpreadsheetView>(o)->setActiveSheet(UnoArgRef<sheet::XSpreadsheet>(a, 0));
             return TOOValue();
         }},
        {"createcursor",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<sheet::XSpreadsheet>(o)->createCursor()); }},
        {"createcursorbyrange",
         +[](const UnoRef &o, const UnoArgs &a) {
             return UnoObj(UnoQ<sheet::XSpreadsheet>(o)->createCursorByRange(UnoArgRef<sheet::XSheetCellRange>(a, 0)));
         }},
        {"collapsetomergedarea",
         +[](const UnoRef &o, const UnoArgs &) {
             // In spite of the name this grows the cursor until the merged areas it touches are
             // fully inside. Made over one cell of a merged area, the cursor then gives the whole
             // area through "getrangeaddress".
             UnoQ<sheet::XSheetCellCursor>(o)->collapseToMergedArea();
             return TOOValue();
         }},
        {"gotostartofusedarea",
         +[](const UnoRef &o, const UnoArgs &a) {
             // To span the used area, call this with false, which puts the cursor on its first
             // cell, and then "gotoendofusedarea" with true, which extends it to the last one.
             UnoQ<sheet::XUsedAreaCursor>(o)->gotoStartOfUsedArea(UnoArgOf<bool>(a, 0));
             return TOOValue();
         }},
        {"gotoendofusedarea",
         +[](const UnoRef &o, const UnoArgs &a) {
             UnoQ<sheet::XUsedAreaCursor>(o)->gotoEndOfUsedArea(UnoArgOf<bool>(a, 0));
             return TOOValue();
         }},
        {"getprinttitlecolumns",
         +[](const UnoRef &o, const UnoArgs &) { return TOOValue(bool(UnoQ<sheet::XPrintAreas>(o)->getPrintTitleColumns())); }},
        {"setprinttitlecolumns",
         +[](const UnoRef &o, const UnoArgs &a) {
             UnoQ<sheet::XPrintAreas>(o)->setPrintTitleColumns(UnoArgOf<bool>(a, 0));
             return TOOValue();
         }},
        {"getprinttitlerows",
         +[](const UnoRef &o, const UnoArgs &) { return TOOValue(bool(UnoQ<sheet::XPrintAreas>(o)->getPrintTitleRows())); }},
        {"setprinttitlerows",
         +[](const UnoRef &o, const UnoArgs &a) {
             UnoQ<sheet::XPrintAreas>(o)->setPrintTitleRows(UnoArgOf<bool>(a, 0));
             return TOOValue();
         }},
        {"getannotations",
         +[](const UnoRef &o, const UnoArgs &) {
             return UnoObj(UnoQ<sheet::XSheetAnnotationsSupplier>(o)->getAnnotations());
         }},
        {"insertnew",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The first argument is a cell address struct, not a cell object; "getcelladdress" on
             // a cell gives a fitting one.
             UnoQ<sheet::XSheetAnnotations>(o)->insertNew(UnoArgOf<table::CellAddress>(a, 0), UnoArgText(a, 1));
             return TOOValue();
         }},
        {"getposition",
         +[](const UnoRef &o, const UnoArgs &) {
             // Two different results under one name: a cell note gives the address of its cell
             // (sheet, column, row), a shape gives a point in 1/100 mm. The caller has to know
             // which of them it asked.
             if (uno::Reference<sheet::XSheetAnnotation> note{o, uno::UNO_QUERY}; note.is())
                 return UnoAny(uno::Any(note->getPosition()));
             return UnoAny(uno::Any(UnoQ<drawing::XShape>(o)->getPosition()));
         }},
        {"addnewbyname",
         +[](const UnoRef &o, const UnoArgs &a) {
             // Charts and named ranges share the name but not the signature, so the interface must
             // be settled before an argument is converted. Read the wrong way, the second argument
             // would be a rectangle in one case and a text in the other.
             if (uno::Reference<table::XTableCharts> charts{o, uno::UNO_QUERY}; charts.is()) {
                 // For a chart: the name, the rectangle on the sheet, the source ranges, and
                 // whether the first row and the first column hold labels. The ranges are a
                 // sequence even when there is one.
                 charts->addNewByName(UnoArgText(a, 0), UnoArgOf<css::awt::Rectangle>(a, 1),
                                      UnoArgOf<uno::Sequence<table::CellRangeAddress>>(a, 2), UnoArgOf<bool>(a, 3),
                                      UnoArgOf<bool>(a, 4));
                 return TOOValue();
             }
             // For a named range: the name, its content as text, the cell from which relative
             // references in that text count, and the type flags.
             UnoQ<sheet::XNamedRanges>(o)->addNewByName(UnoArgText(a, 0), UnoArgText(a, 1),
                                                        UnoArgOf<table::CellAddress>(a, 2), UnoArgOf<sal_Int32>(a, 3));
             return TOOValue();
         }},
        // Drawing shapes of a sheet's draw page.
        {"getshapetype",
         +[](const UnoRef &o, const UnoArgs &) {
             // The suite marks the descriptor old, yet every shape still answers it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
             return TOOValue(UnoQString(UnoQ<drawing::XShapeDescriptor>(o)->getShapeType()));
#pragma GCC diagnostic pop
         }},
        {"setposition",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The point is in 1/100 mm, so X = 2500 is 2.5 cm.
             UnoQ<drawing::XShape>(o)->setPosition(UnoArgOf<css::awt::Point>(a, 0));
             return TOOValue();
         }},
        {"getsize",
         +[](const UnoRef &o, const UnoArgs &) { return UnoAny(uno::Any(UnoQ<drawing::XShape>(o)->getSize())); }},
        {"setsize",
         +[](const UnoRef &o, const UnoArgs &a) {
             UnoQ<drawing::XShape>(o)->setSize(UnoArgOf<css::awt::Size>(a, 0));
             return TOOValue();
         }},
        {"getcount",
         +[](const UnoRef &o, const UnoArgs &) { return TOOValue(int(UnoQ<container::XIndexAccess>(o)->getCount())); }},
        {"add",
         +[](const UnoRef &o, const UnoArgs &a) {
             // Shapes added later lie above earlier ones. An argument that is no shape reaches the
             // suite as an empty reference.
             UnoQ<drawing::XShapes>(o)->add(UnoArgRef<drawing::XShape>(a, 0));
             return TOOValue();
         }},
        // Charts of a sheet.
        {"getcharts",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<table::XTableChartsSupplier>(o)->getCharts()); }},
        {"removebyname",
         +[](const UnoRef &o, const UnoArgs &a) {
             // Tied to the charts of a sheet: although other UNO containers have a method of this
             // name, an object without XTableCharts fails here.
             UnoQ<table::XTableCharts>(o)->removeByName(UnoArgText(a, 0));
             return TOOValue();
         }},
        {"getdiagram",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<css::chart::XChartDocument>(o)->getDiagram()); }},
        {"setdiagram",
         +[](const UnoRef &o, const UnoArgs &a) {
             // Replacing the diagram is how the kind of chart changes. The new one comes from
             // "createinstance" on the chart document, and "getdiagramtype" then answers with its
             // service name.
             UnoQ<css::chart::XChartDocument>(o)->setDiagram(UnoArgRef<css::chart::XDiagram>(a, 0));
             return TOOValue();
         }},
        {"gettitle",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<css::chart::XChartDocument>(o)->getTitle()); }},
        {"getsubtitle",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<css::chart::XChartDocument>(o)->getSubTitle()); }},
        {"getlegend",
         +[](const UnoRef &o, const UnoArgs &) { return UnoObj(UnoQ<css::chart::XChartDocument>(o)->getLegend()); }},
        {"getdiagramtype",
         +[](const UnoRef &o, const UnoArgs &) {
             return TOOValue(UnoQString(UnoQ<css::chart::XDiagram>(o)->getDiagramType()));
         }},
        {"getdatarowproperties",
         +[](const UnoRef &o, const UnoArgs &a) {
             return UnoObj(UnoQ<css::chart::XDiagram>(o)->getDataRowProperties(UnoArgOf<sal_Int32>(a, 0)));
         }},
        {"getdatapointproperties",
         +[](const UnoRef &o, const UnoArgs &a) {
             return UnoObj(UnoQ<css::chart::XDiagram>(o)->getDataPointProperties(UnoArgOf<sal_Int32>(a, 0),
                                                                                  UnoArgOf<sal_Int32>(a, 1)));
         }},
        {"createcursorbycellname",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The way to a text-table cursor. It starts on the named cell, "B2" for example, and
             // can be extended from there with "gotocellbyname".
             return UnoObj(UnoQ<text::XTextTable>(o)->createCursorByCellName(UnoArgText(a, 0)));
         }},
        // Properties by method.
        {"getpropertyvalue",
         +[](const UnoRef &o, const UnoArgs &a) {
             // Goes straight to the object's property set. The names that UnoPseudoGet serves get
             // no special treatment on this way, and the name is passed on exactly as written.
             return UnoAny(UnoQ<beans::XPropertySet>(o)->getPropertyValue(UnoArgText(a, 0)));
         }},
        // Pictures.
        {"querygraphicdescriptor",
         +[](const UnoRef &o, const UnoArgs &a) {
             // Reads what is known about a picture, while "querygraphic" loads the picture itself.
             // Both take the source as a property list, not as a bare address.
             return UnoObj(UnoQ<css::graphic::XGraphicProvider>(o)->queryGraphicDescriptor(UnoArgOf<UnoProps>(a, 0)));
         }},
        {"querygraphic",
         +[](const UnoRef &o, const UnoArgs &a) {
             return UnoObj(UnoQ<css::graphic::XGraphicProvider>(o)->queryGraphic(UnoArgOf<UnoProps>(a, 0)));
         }},
        // Printing.
        {"getprinter",
         +[](const UnoRef &o, const UnoArgs &) { return UnoAny(uno::Any(UnoQ<css::view::XPrintable>(o)->getPrinter())); }},
        {"setprinter",
         +[](const UnoRef &o, const UnoArgs &a) {
             // The printer is chosen by a property list and stays set on the document for the
             // "print" calls that follow.
             UnoQ<css::view::XPrintable>(o)->setPrinter(UnoArgOf<UnoProps>(a, 0));
             return TOOValue();
         }},
        {"print",
         +[](const UnoRef &o, const UnoArgs &a) {
             UnoQ<css::view::XPrintable>(o)->print(UnoArgOf<UnoProps>(a, 0));
             return TOOValue();
         }},
        {"getpageprintsettings",
         +[](const UnoRef &o, const UnoArgs &) {
             return UnoAny(uno::Any(UnoQ<text::XPagePrintable>(o)->getPagePrintSettings()));
         }},
        {"setpageprintsettings",
         +[](const UnoRef &o, const UnoArgs &a) {
             UnoQ<text::XPagePrintable>(o)->setPagePrintSettings(UnoArgOf<UnoProps>(a, 0));
             return TOOValue();
         }},
    };
    // Built on the first call and constant from then on. C++ makes the set-up of a local static
    // thread-safe, so several threads can look names up without the bridge's lock.
    static const QHash<QString, UnoMember> members = [] {
        QHash<QString, UnoMember> result;
        // Inserting a name twice would replace the earlier function without a word, so names in
        // the table have to be unique. One name for two kinds of object is handled inside a single
        // entry, as in "getposition".
        for (const Entry &entry : entries)
            result.insert(QString::fromLatin1(entry.Name), entry.Member);
        return result;
    }();
    return members;
}

// Attributes read or written as properties that are no entries of the
// object's property set.
TOOValue UnoPseudoGet(const UnoRef &AObject, const QString &ALower, bool &AFound)
{
    // Set ahead of the tests so that each branch can return directly; the way out at the end takes
    // it back. A matching name is final: if the object lacks the interface, UnoQ fails, and the
    // property set is not tried.
    AFound = true;
    if (ALower == QLatin1String("url"))
        return TOOValue(UnoQString(UnoQ<frame::XModel>(AObject)->getURL()));
    if (ALower == QLatin1String("title"))
        return TOOValue(UnoQString(UnoQ<frame::XTitle>(AObject)->getTitle()));
    if (ALower == QLatin1String("frames"))
        return UnoObj(UnoQ<frame::XFramesSupplier>(AObject)->getFrames());
    if (ALower == QLatin1String("count"))
        return TOOValue(int(UnoQ<container::XIndexAccess>(AObject)->getCount()));
    if (ALower == QLatin1String("stylefamilies"))
        return UnoObj(UnoQ<css::style::XStyleFamiliesSupplier>(AObject)->getStyleFamilies());
    if (ALower == QLatin1String("drawpage"))
    {
        // A sheet's one draw page; the suite marks the supplier old.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        return UnoObj(UnoQ<drawing::XDrawPageSupplier>(AObject)->getDrawPage());
#pragma GCC diagnostic pop
    }
    if (ALower == QLatin1String("embeddedobject"))
        return UnoObj(UnoQ<css::document::XEmbeddedObjectSupplier>(AObject)->getEmbeddedObject());
    if (ALower == QLatin1String("searchstring"))
        return TOOValue(UnoQString(UnoQ<util::XSearchDescriptor>(AObject)->getSearchString()));
    if (ALower == QLatin1String("replacestring"))
        return TOOValue(UnoQString(UnoQ<util::XReplaceDescriptor>(AObject)->getReplaceString()));
    // The caller reads the flag, not the value, because an empty value can also be the proper
    // answer for an attribute.
    AFound = false;
    return {};
}

// The writing side, with fewer names than the reading side: "url" or "count", for instance, are
// not taken here, and Set passes them on to the property set. True means that the value has been
// written.
bool UnoPseudoSet(const UnoRef &AObject, const QString &ALower, const TOOValue &AValue)
{
    if (ALower == QLatin1String("title")) {
        UnoQ<frame::XTitle>(AObject)->setTitle(UnoString(AValue.AsString()));
        return true;
    }
    if (ALower == QLatin1String("searchstring")) {
        // Taking the string out with get throws a UNO exception when the Any holds no string. Set
        // catches it and reports it, so a wrong value does not silently search for an empty text.
        UnoQ<util::XSearchDescriptor>(AObject)->setSearchString(
            UnoToAny(AValue, cppu::UnoType<rtl::OUString>::get()).get<rtl::OUString>());
        return true;
    }
    if (ALower == QLatin1String("replacestring")) {
        UnoQ<util::XReplaceDescriptor>(AObject)->setReplaceString(
            UnoToAny(AValue, cppu::UnoType<rtl::OUString>::get()).get<rtl::OUString>());
        return true;
    }
    return false;
}

// Where the program of the suite lies: the folder of the UNO runtime this
// module was linked with.
QString UnoProgramFolder()
{
    // dladdr tells which library a given address was loaded from; the address of a function of the
    // UNO runtime therefore leads to the runtime's own file.
    Dl_info info{};
    // dladdr reports failure with 0. The fixed path is the usual place of the suite on Linux and
    // serves when the library cannot be found this way.
    if (!dladdr(reinterpret_cast<void *>(&typelib_typedescription_release), &info) || !info.dli_fname)
        return QStringLiteral("/usr/lib/libreoffice/program");
    // The canonical path follows symbolic links. If the library was loaded through a link in
    // /usr/lib that points to /usr/lib/libreoffice/program, the result is that program folder and
    // not /usr/lib, where the suite's type and start-up files would be missing.
    return QFileInfo(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath()).absolutePath();
}

// The bridge itself. Resolve sets up the UNO runtime and the connection and hands out the first
// object; further objects come out of Call and Get as wrapped references. The lock covers the
// members, not the calls into the suite that Call, Get and Set make, so those do not wait for each
// other on it.
class TUnoBridge final : public IOfficeBridge
{
public:
    // Connects to the suite listening on the named pipe and returns its service manager, or an
    // empty object when a UNO exception stops it. What was already set up is kept, so calling
    // again after a failure goes on from there.
    TOOObject Resolve(const QString &APipeName) override
    {
        // The warm-up resolves off the GUI thread while a document may be
        // made on it.
        const std::lock_guard<std::mutex> guard(FLock);
        // The UNO exceptions of the whole way end in an empty result, since a suite that is not
        // listening yet is an expected case here and not an error for the user.
        try {
            // The local context is made once per process and is independent of the suite running.
            // It is kept even if the connection below fails.
            if (!FLocal.is()) {
                const QString program = UnoProgramFolder();
                // Must come before the bootstrap, which reads the variable while it loads the type
                // files. offapi.rdb describes the office interfaces; the bridge needs these
                // descriptions to carry their calls. The path is given as an encoded file address,
                // so a blank in a folder name becomes %20.
                rtl::Bootstrap::set(UnoString(QStringLiteral("URE_MORE_TYPES")),
                                    UnoString(QUrl::fromLocalFile(program + QStringLiteral("/types/offapi.rdb")).toString(QUrl::FullyEncoded)));
                FLocal = cppu::defaultBootstrap_InitialComponentContext(
                    UnoString(QUrl::fromLocalFile(program + QStringLiteral("/unorc")).toString(QUrl::FullyEncoded)));
            }
            // A connection that still answers is used again.
            if (FRemote.is() && FPipeName == APipeName) {
                // Asking for the service manager doubles as the test whether the suite is still
                // there: after it has ended, the call through the old connection throws, and the
                // reference is dropped so that a new connection is made below.
                try {
                    return UnoWrap(UnoRef(FRemote->getServiceManager().get()));
                } catch (const uno::Exception &) {
                    FRemote.clear();
                }
            }
            // The resolver is a service of the local context. UNO_QUERY_THROW makes a missing
            // service end in the handler below instead of in a call on an empty reference.
            uno::Reference<css::bridge::XUnoUrlResolver> resolver(
                FLocal->getServiceManager()->createInstanceWithContext(
                    UnoString(QStringLiteral("com.sun.star.bridge.UnoUrlResolver")), FLocal),
                uno::UNO_QUERY_THROW);
            // For the pipe name abc the address is
            // "uno:pipe,name=abc;urp;StarOffice.ComponentContext". The suite must have been
            // started to accept connections on the same name, otherwise resolve throws.
            uno::Reference<uno::XComponentContext> remote(
                resolver->resolve(UnoString(QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(APipeName))),
                uno::UNO_QUERY_THROW);
            // Stored after the resolving has worked, together with the name, so the two stay a
            // pair, and a failed attempt with another name leaves the earlier connection in place.
            FRemote = remote;
            FPipeName = APipeName;
            return UnoWrap(UnoRef(remote->getServiceManager().get()));
        } catch (const uno::Exception &) {
            return {};
        }
    }

    // Runs a method by its name in any letter case. The object is checked first, then the name,
    // then the arguments as the member reads them; UNO exceptions from the suite come out as the
    // layer's own error. The code relies on UnoFail not returning.
    TOOValue Call(const TOOObject &AObject, const QString &AMember, const UnoArgs &AArgs) override
    {
        const UnoRef object = Bound(AObject);
        // "getCellByPosition" and "GetCellByPosition" both become "getcellbyposition", the
        // spelling of the table.
        const auto member = UnoMembers().constFind(AMember.toLower());
        if (member == UnoMembers().constEnd())
            UnoFail(QStringLiteral("Unknown name: ") + AMember);
        try {
            return (*member)(object, AArgs);
        } catch (const uno::Exception &e) {
            UnoFail(Describe(e));
        }
    }

    // Reads an attribute or a property. The attributes are compared in lower case, but a name for
    // the property set goes out as given, and UNO property names are case-sensitive: "BackColor"
    // works, "backcolor" does not.
    TOOValue Get(const TOOObject &AObject, const QString &AProperty) override
    {
        const UnoRef object = Bound(AObject);
        try {
            bool found = false;
            TOOValue value = UnoPseudoGet(object, AProperty.toLower(), found);
            if (found)
                return value;
            // Queried without UnoQ so that an object without properties is reported by the name
            // that was asked for, which tells the caller more than the name of an interface.
            uno::Reference<beans::XPropertySet> props(object, uno::UNO_QUERY);
            if (!props.is())
                UnoFail(QStringLiteral("Unknown name: ") + AProperty);
            return UnoFromAny(props->getPropertyValue(UnoString(AProperty)));
        } catch (const uno::Exception &e) {
            UnoFail(Describe(e));
        }
    }

    // Writes an attribute or a property, with the attributes tried first as in Get. The value then
    // has to be given the property's own type, because the callers hand over general numbers,
    // texts and objects.
    void Set(const TOOObject &AObject, const QString &AProperty, const TOOValue &AValue) override
    {
        const UnoRef object = Bound(AObject);
        try {
            if (UnoPseudoSet(object, AProperty.toLower(), AValue))
                return;
            uno::Reference<beans::XPropertySet> props(object, uno::UNO_QUERY);
            if (!props.is())
                UnoFail(QStringLiteral("Unknown name: ") + AProperty);
            const rtl::OUString name = UnoString(AProperty);
            // Scalars take the property's own type (a short, a float, an
            // enumeration, an interface); structs and sequences keep theirs.
            const auto kind = AValue.Kind();
            // Structs and sequences already carry their full UNO type, so asking for the
            // property's type would gain nothing.
            if (kind == TOOValue::TKind::Struct || kind == TOOValue::TKind::Sequence) {
                props->setPropertyValue(name, UnoToAnyNatural(AValue));
                return;
            }
            // An example: SetVertAlignment(ofvoCenter) arrives as the ordinal 2, while
            // "VertOrient" is a short in the suite. With the type looked up here the 2 goes out as
            // a short.
            const uno::Type type = PropertyType(props, AProperty);
            // Void stands for a type that could not be learnt. The value then goes over in its
            // natural form, and the suite decides whether it accepts the name and the value.
            props->setPropertyValue(name, type.getTypeClass() == uno::TypeClass_VOID
                                              ? UnoToAnyNatural(AValue)
                                              : UnoToAny(AValue, type));
        } catch (const uno::Exception &e) {
            UnoFail(Describe(e));
        }
    }

    // A struct is built from its type description, found by the full name, such as
    // "com.sun.star.table.BorderLine". The descriptions come with the local context, so Resolve
    // must have run first.
    TOOStruct NewStruct(const QString &ATypeName) override
    {
        if (!Bootstrapped())
            UnoFail(QStringLiteral("The office suite is not connected"));
        return UnoNewStruct(ATypeName);
    }

    // Tells whether two wrappers stand for one object of the suite. If both are empty they count
    // as the same; an empty one and a bound one do not.
    bool Same(const TOOObject &A, const TOOObject &B) override
    {
        // The bridge gives one proxy per remote object and interface; the
        // XInterface of both tells the identity.
        const uno::Reference<uno::XInterface> a(UnoUnwrap(A), uno::UNO_QUERY);
        const uno::Reference<uno::XInterface> b(UnoUnwrap(B), uno::UNO_QUERY);
        return a == b;
    }

private:
    // Unwraps an object and refuses an empty one, so that Call, Get and Set can work with the
    // reference without testing it again.
    static UnoRef Bound(const TOOObject &AObject)
    {
        UnoRef object = UnoUnwrap(AObject);
        if (!object.is())
            UnoFail(QStringLiteral("Invalid variant operation"));
        return object;
    }

    // The text for an error. Many UNO exceptions carry no message; then the name of the
    // exception's type is used, such as "com.sun.star.container.NoSuchElementException". Must be
    // called from inside a catch block, because getCaughtException looks at the exception being
    // handled.
    static QString Describe(const uno::Exception &AError)
    {
        const QString message = UnoQString(AError.Message);
        if (!message.isEmpty())
            return message;
        // The handlers catch the base class, so the parameter's static type says nothing about the
        // kind of error; the caught exception is asked for its real type instead.
        return UnoQString(cppu::getCaughtException().getValueTypeName());
    }

    // The type of a property by its name, learnt once from the first object
    // asked (the layer's property names keep one type across the suite).
    uno::Type PropertyType(const uno::Reference<beans::XPropertySet> &AProps, const QString &AName)
    {
        {
            // The inner block ends this lock before the suite is asked. A standard mutex cannot be
            // taken twice by one thread, so the second lock below depends on it, and other threads
            // need not wait for a remote call. The type is copied out while the lock still holds.
            const std::lock_guard<std::mutex> guard(FLock);
            const auto known = FTypes.constFind(AName);
            if (known != FTypes.constEnd())
                return *known;
        }
        // A default uno::Type is void, the mark that Set tests for.
        uno::Type type;
        const uno::Reference<beans::XPropertySetInfo> info = AProps->getPropertySetInfo();
        if (info.is() && info->hasPropertyByName(UnoString(AName)))
            type = info->getPropertyByName(UnoString(AName)).Type;
        // Two threads may have asked for the same name meanwhile; the later insert simply replaces
        // the earlier entry.
        const std::lock_guard<std::mutex> guard(FLock);
        FTypes.insert(AName, type);
        return type;
    }

    // Takes the lock itself, so it must not be called from code that already holds FLock, such as
    // Resolve.
    bool Bootstrapped()
    {
        const std::lock_guard<std::mutex> guard(FLock);
        return FLocal.is();
    }

    // Guards the members below: calls may come from several threads.
    std::mutex FLock;
    // The context inside this process: it supplies the type descriptions and the resolver. Once
    // set it stays for the life of the bridge.
    uno::Reference<uno::XComponentContext> FLocal;
    // The context of the running suite, reached through the pipe named in FPipeName; empty before
    // the first connection and after one was found dead.
    uno::Reference<uno::XComponentContext> FRemote;
    QString FPipeName;
    // Property types by exact property name, not by object, filled by PropertyType. This spares
    // Set two remote questions per write after the first one for a name.
    QHash<QString, uno::Type> FTypes;
};

} // namespace

// The module's one entry point, with C linkage so that it can be found under its plain name.
// Repeated calls return the same bridge, which stays the module's own: the caller must not delete
// it.
extern "C" Q_DECL_EXPORT IOfficeBridge *TellomarOfficeBridge(int AVersion)
{
    // The version is compared before an object is handed out, because a program built against
    // another IOfficeBridge would call through a table of virtual functions that does not match. A
    // null result means that the module cannot be used.
    if (AVersion != OfficeBridgeVersion)
        return nullptr;
    // Never freed: its references must not be released while the process
    // tears the UNO runtime down.
    static TUnoBridge *const bridge = new TUnoBridge;
    return bridge;
}
