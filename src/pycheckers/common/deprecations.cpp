/*
 * Reports uses of deprecated standard library names listed in fixed tables: modules, classes by
 * module, callables, and single arguments of callables. The module and class checks compare text
 * alone. The call check takes an inferred callee and knows it by up to two names, the written and
 * the qualified one. It asks the method table first, and a hit there ends the check; otherwise
 * each name may lead to a row of the argument table, against which the call's arguments are
 * measured. Both of those tables are searched through orderings built at compile time.
 */
#include "pycheckers/common/deprecations.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pycheckers/common/pyset.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"

#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

// No row is a dotted prefix of another, so a name matches at most one row.
constexpr std::string_view DEPRECATED_MODULE_TABLE[] = {
    "cgi",         "imp",       "mailcap",     "smtpd",
    "ossaudiodev", "aifc",      "sre_compile", "xml.etree.cElementTree",
    "xdrlib",      "imghdr",    "nis",         "symbol",
    "fpectl",      "audioop",   "uu",          "macpath",
    "sunau",       "typing.re", "asynchat",    "formatter",
    "tkinter.tix", "sre_parse", "distutils",   "nntplib",
    "telnetlib",   "typing.io", "lib2to3",     "sre_constants",
    "chunk",       "asyncore",  "crypt",       "pipes",
    "binhex",      "parser",    "spwd",        "msilib",
    "cgitb",       "sndhdr",
};
// Adding or dropping a row stops the build until this count is changed with it; the tables below
// are pinned in the same way.
static_assert(std::size(DEPRECATED_MODULE_TABLE) == 38);

// Against the row distutils, the name distutils.core has its dot at index 9 and matches; against
// symbol, the name symbolic has an i at index 6 and does not.
bool names_module_or_inside(std::string_view name, std::string_view row) {
    if (name == row)
        return true;
    // The length test has to come before name[row.size()], which needs a character beyond the
    // row's text.
    return !name.empty() && name.size() > row.size() && name.starts_with(row) &&
           name[row.size()] == '.';
}

// Pairs a module with its deprecated class names; the span views one of the static arrays below
// and owns nothing.
struct DeprecatedClasses {
    std::string_view module;
    std::span<const std::string_view> classes;
};

constexpr std::string_view kConfigparserClasses[] = {"SafeConfigParser", "LegacyInterpolation"};
constexpr std::string_view kImportlibAbcClasses[] = {"ResourceReader", "Traversable",
                                                     "TraversableResources"};
constexpr std::string_view kPkgutilClasses[] = {"ImpLoader", "ImpImporter"};
constexpr std::string_view kCollectionsClasses[] = {
    "Iterator",        "Set",           "MutableMapping", "ValuesView",
    "Container",       "Sized",         "ItemsView",      "Reversible",
    "Sequence",        "AsyncIterable", "KeysView",       "Callable",
    "Generator",       "AsyncIterator", "Mapping",        "MutableSet",
    "MutableSequence", "ByteString",    "Iterable",       "Collection",
    "Awaitable",       "MappingView",   "Coroutine",      "Hashable",
    "AsyncGenerator"};
constexpr std::string_view kSmtpdClasses[] = {"MailmanProxy"};
constexpr std::string_view kTypingClasses[] = {"ByteString", "Hashable", "Sized"};
constexpr std::string_view kUrllibParseClasses[] = {"Quoter"};
constexpr std::string_view kWebbrowserClasses[] = {"MacOSX"};
constexpr std::string_view kAstClasses[] = {"Bytes", "Num", "Str", "NameConstant", "Ellipsis"};
constexpr std::string_view kAsyncioClasses[] = {"FastChildWatcher", "AbstractChildWatcher",
                                                "MultiLoopChildWatcher", "SafeChildWatcher"};
constexpr std::string_view kCollectionsAbcClasses[] = {"ByteString"};

// Modules are matched by their exact text, without the dotted-prefix rule of the module table,
// which is why collections and collections.abc have separate rows.
constexpr DeprecatedClasses DEPRECATED_CLASS_TABLE[] = {
    {"configparser", kConfigparserClasses},
    {"importlib.abc", kImportlibAbcClasses},
    {"pkgutil", kPkgutilClasses},
    {"collections", kCollectionsClasses},
    {"smtpd", kSmtpdClasses},
    {"typing", kTypingClasses},
    {"urllib.parse", kUrllibParseClasses},
    {"webbrowser", kWebbrowserClasses},
    {"ast", kAstClasses},
    {"asyncio", kAsyncioClasses},
    {"collections.abc", kCollectionsAbcClasses},
};
static_assert(std::size(DEPRECATED_CLASS_TABLE) == 11);

// Two forms of entry share the table. Undotted ones such as assertEquals match the name written at
// the call, whichever class defines it. Dotted ones such as threading.currentThread can match only
// through the qualified name, since a written name is a single identifier.
constexpr std::string_view DEPRECATED_METHOD_TABLE[] = {
    "gettext.lngettext",
    "inspect.getmoduleinfo",
    "gettext.NullTranslations.set_output_charset",
    "failIfAlmostEqual",
    "xml.etree.ElementTree.Element.getiterator",
    "threading.Condition.notifyAll",
    "pty.slave_open",
    "xml.etree.ElementTree.Element.__bool__",
    "unittest.findTestCases",
    "assertNotEquals",
    "unittest.TestProgram.usageExit",
    "xml.etree.ElementTree.XMLParser.doctype",
    "re.template",
    "ntpath.splitunc",
    "gettext.ldgettext",
    "platform.dist",
    "turtle.RawTurtle.settiltangle",
    "inspect.getcallargs",
    "gettext.bind_textdomain_codeset",
    "binascii.rlecode_hqx",
    "assertRaisesRegexp",
    "threading.Thread.isDaemon",
    "fractions.gcd",
    "unittest.makeSuite",
    "pkgutil.get_loader",
    "assertAlmostEquals",
    "base64.decodestring",
    "failUnlessAlmostEqual",
    "locale.format",
    "zipimport.zipimporter.find_loader",
    "configparser.RawConfigParser.readfp",
    "importlib.abc.Loader.module_repr",
    "threading.activeCount",
    "cgi.log",
    "importlib.find_loader",
    "xml.etree.ElementTree.XMLParser.getiterator",
    "sqlite3.OptimizedUnicode",
    "asyncio.set_child_watcher",
    "failUnlessRaises",
    "assertEquals",
    "asyncio.get_child_watcher",
    "locale.getdefaultlocale",
    "importlib.abc.Loader.load_module",
    "asyncio.AbstractEventLoopPolicy.set_child_watcher",
    "plistlib.writePlistToBytes",
    "importlib.abc.PathEntryFinder.find_loader",
    "binascii.a2b_hqx",
    "binascii.b2a_hqx",
    "asyncio.AbstractEventLoopPolicy.get_child_watcher",
    "time.clock",
    "binascii.rledecode_hqx",
    "datetime.datetime.utcnow",
    "cgi.escape",
    "xml.etree.ElementTree.Element.getchildren",
    "sunau.openfp",
    "threading.Event.isSet",
    "datetime.datetime.utcfromtimestamp",
    "plistlib.writePlist",
    "sys.get_coroutine_wrapper",
    "builtins.bool.__invert__",
    "importlib.resources.contents",
    "zipimport.zipimporter.load_module",
    "failUnless",
    "wave.openfp",
    "_sqlite3.enable_shared_cache",
    "logging.Logger.warn",
    "asyncio.tasks.async",
    "unittest.getTestCaseNames",
    "platform.linux_distribution",
    "unittest.TestLoader.getTestCaseNames",
    "threading.Thread.getName",
    "logging.warn",
    "nntplib._NNTPBase.xpath",
    "asyncio.Task.all_task",
    "ssl.wrap_socket",
    "plistlib.readPlist",
    "os.path.splitunc",
    "zipimport.zipimporter.find_module",
    "asyncio.Task.current_task",
    "gettext.lgettext",
    "failUnlessEqual",
    "locale.resetlocale",
    "assertRegexpMatches",
    "platform.popen",
    "assert_",
    "_ssl.RAND_pseudo_bytes",
    "inspect.formatargspec",
    "unittest.TestLoader.loadTestsFromTestCase",
    "failIf",
    "gettext.ldngettext",
    "base64.encodestring",
    "threading.currentThread",
    "importlib._bootstrap_external.FileLoader.load_module",
    "gettext.NullTranslations.output_charset",
    "threading.Thread.setDaemon",
    "ssl.match_hostname",
    "unittest.TestLoader.loadTestsFromModule",
    "sys.set_coroutine_wrapper",
    "threading.Thread.setName",
    "aifc.openfp",
    "pty.master_open",
    "failIfEqual",
    "inspect.getargspec",
    "importlib.abc.Finder.find_module",
    "pathlib.Path.link_to",
    "pkgutil.find_loader",
    "plistlib.readPlistFromBytes",
    "importlib.abc.PathEntryFinder.find_module",
    "assertNotAlmostEquals",
    "os.stat_float_times",
    "assertNotRegexpMatches",
    "logging.LoggerAdapter.warn",
    "threading.Thread.isAlive"};
static_assert(std::size(DEPRECATED_METHOD_TABLE) == 113);

// Positions count from 0 over the arguments written at the call, so a bound method's receiver has
// no position: in `r.shuffle(x, f)` the f is at 1.
struct DeprecatedArgument {
    std::int64_t position; // -1: only a keyword use counts
    std::string_view name;
};
struct DeprecatedArgumentRow {
    std::string_view callee;
    std::span<const DeprecatedArgument> arguments;
};

constexpr DeprecatedArgument kArgX[] = {{-1, "x"}};
constexpr DeprecatedArgument kArgDebugOverride[] = {{1, "debug_override"}};
constexpr DeprecatedArgument kArgLoop[] = {{-1, "loop"}};
constexpr DeprecatedArgument kArgLoop4[] = {{4, "loop"}};
constexpr DeprecatedArgument kArgCodeset5[] = {{5, "codeset"}};
constexpr DeprecatedArgument kArgCodeset2[] = {{2, "codeset"}};
constexpr DeprecatedArgument kArgFunc[] = {{-1, "func"}};
constexpr DeprecatedArgument kArgFuncObj[] = {{-1, "func"}, {-1, "obj"}};
constexpr DeprecatedArgument kArgFunction[] = {{-1, "function"}};
constexpr DeprecatedArgument kArgFn[] = {{-1, "fn"}};
constexpr DeprecatedArgument kArgCallback[] = {{-1, "callback"}};
constexpr DeprecatedArgument kArgCTypeid[] = {{-1, "c"}, {-1, "typeid"}};
constexpr DeprecatedArgument kArgRandom[] = {{1, "random"}};
constexpr DeprecatedArgument kArgBooleanAction[] = {{3, "type"}, {4, "choices"}, {7, "metavar"}};
constexpr DeprecatedArgument kArgThrow[] = {{1, "value"}, {2, "traceback"}};
constexpr DeprecatedArgument kArgIsdst[] = {{1, "isdst"}};
constexpr DeprecatedArgument kArgOnerror[] = {{2, "onerror"}};
constexpr DeprecatedArgument kArgCheckHome[] = {{0, "check_home"}};

// Callees are compared in full, so a dotted row must give the place of definition:
// asyncio.tasks.sleep, not the asyncio.sleep that programs usually write.
constexpr DeprecatedArgumentRow DEPRECATED_ARGUMENT_TABLE[] = {
    {"int", kArgX},
    {"bool", kArgX},
    {"float", kArgX},
    {"importlib._bootstrap_external.cache_from_source", kArgDebugOverride},
    {"asyncio.tasks.sleep", kArgLoop},
    {"asyncio.tasks.gather", kArgLoop},
    {"asyncio.tasks.shield", kArgLoop},
    {"asyncio.tasks.wait_for", kArgLoop},
    {"asyncio.tasks.wait", kArgLoop},
    {"asyncio.tasks.as_completed", kArgLoop},
    {"asyncio.subprocess.create_subprocess_exec", kArgLoop},
    {"asyncio.subprocess.create_subprocess_shell", kArgLoop4},
    {"gettext.translation", kArgCodeset5},
    {"gettext.install", kArgCodeset2},
    {"functools.partialmethod", kArgFunc},
    {"weakref.finalize", kArgFuncObj},
    {"profile.Profile.runcall", kArgFunc},
    {"cProfile.Profile.runcall", kArgFunc},
    {"bdb.Bdb.runcall", kArgFunc},
    {"trace.Trace.runfunc", kArgFunc},
    {"curses.wrapper", kArgFunc},
    {"unittest.case.TestCase.addCleanup", kArgFunction},
    {"concurrent.futures.thread.ThreadPoolExecutor.submit", kArgFn},
    {"concurrent.futures.process.ProcessPoolExecutor.submit", kArgFn},
    {"contextlib._BaseExitStack.callback", kArgCallback},
    {"contextlib.AsyncExitStack.push_async_callback", kArgCallback},
    {"multiprocessing.managers.Server.create", kArgCTypeid},
    {"multiprocessing.managers.SharedMemoryServer.create", kArgCTypeid},
    {"random.Random.shuffle", kArgRandom},
    {"argparse.BooleanOptionalAction", kArgBooleanAction},
    {"coroutine.throw", kArgThrow},
    {"email.utils.localtime", kArgIsdst},
    {"shutil.rmtree", kArgOnerror},
    {"sysconfig.is_python_build", kArgCheckHome},
};
static_assert(std::size(DEPRECATED_ARGUMENT_TABLE) == 34);

// The name a call's callee is written with: an attribute's name or a name's
// identifier.
std::optional<std::string_view> written_callee_name(const ModuleGraph& graph, ModId m,
                                                    NodeId func) {
    // For `a.b.c()` this gives c and for `f()` it gives f. A callee such as `f()` in `f()()` has
    // no written name, and the call check stops there.
    const Node& callee = graph_node(graph, {m, func});
    const Tree& tree = module_tree(graph, m);
    if (callee.kind == NodeKind::Attribute)
        return atom_view(tree, callee.as<nodes::Attribute>().attrname);
    if (callee.kind == NodeKind::Name)
        return atom_view(tree, callee.as<nodes::Name>().name);
    return std::nullopt;
}

// Every call asks both tables for one or two names: they are searched sorted.
constexpr auto kSortedMethods = [] {
    // Sorting a copy at compile time leaves the table itself free to stay in loose order.
    std::array<std::string_view, std::size(DEPRECATED_METHOD_TABLE)> out{};
    std::ranges::copy(DEPRECATED_METHOD_TABLE, out.begin());
    std::ranges::sort(out);
    return out;
}();

// The first of the sorted entries whose key is not below the name.  The name is a
// string_view or a QualifiedNameText: either compares with a key in place.
template <class Range, class Name, class Key>
auto first_not_below(const Range& sorted, const Name& name, Key key) {
    // The comparison is true for entries below the name, as lower_bound requires; the name stands
    // on the left because its type supplies compare. The result may be the end or a larger entry,
    // so callers test for both.
    return std::lower_bound(
        std::begin(sorted), std::end(sorted), name,
        [&](const auto& entry, const Name& n) { return n.compare(key(entry)) > 0; });
}

template <class Name> bool is_deprecated_method(const Name& name) {
    const auto same = [](std::string_view entry) { return entry; };
    auto at = first_not_below(kSortedMethods, name, same);
    return at != kSortedMethods.end() && name.compare(*at) == 0;
}

// The argument table's row indices by callee, the earlier row first for equal callees.
constexpr auto kArgumentRowsByCallee = [] {
    std::array<std::size_t, std::size(DEPRECATED_ARGUMENT_TABLE)> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = i;
    // The index breaks ties between equal callees, so the lower bound lands on the earliest row.
    std::ranges::sort(out, [](std::size_t a, std::size_t b) {
        return std::pair(DEPRECATED_ARGUMENT_TABLE[a].callee, a) <
               std::pair(DEPRECATED_ARGUMENT_TABLE[b].callee, b);
    });
    return out;
}();

// The table's first row for the callee.
template <class Name> const DeprecatedArgumentRow* deprecated_argument_row(const Name& callee) {
    auto callee_of = [](std::size_t i) { return DEPRECATED_ARGUMENT_TABLE[i].callee; };
    auto at = first_not_below(kArgumentRowsByCallee, callee, callee_of);
    if (at == kArgumentRowsByCallee.end() || callee.compare(callee_of(*at)) != 0)
        return nullptr;
    // The sorted array holds indices; the pointer returned refers to the static table and stays
    // valid for the whole run.
    return &DEPRECATED_ARGUMENT_TABLE[*at];
}

// W4903 for each argument of the row the call passes, by keyword or by position.
void report_deprecated_arguments(CheckerCtx& ctx, GNode call_node, const nodes::Call& call,
                                 const DeprecatedArgumentRow& row, std::string_view written) {
    const Tree& tree = module_tree(ctx.graph, call_node.m);
    std::vector<std::string_view> keywords;
    // A `**mapping` argument has no name and is left out, so names inside it are not seen.
    for (NodeId k : call.keywords) {
        const Node& kw = graph_node(ctx.graph, {call_node.m, k});
        if (kw.kind == NodeKind::Keyword && kw.as<nodes::Keyword>().arg)
            keywords.push_back(atom_view(tree, *kw.as<nodes::Keyword>().arg));
    }
    // Kept signed because positions may be -1, which would turn into a huge number when compared
    // with an unsigned count.
    const auto positional = static_cast<std::int64_t>(call.args.size());
    for (const DeprecatedArgument& arg : row.arguments) {
        const bool by_keyword = table_has(keywords, arg.name);
        // The -1 test is needed because -1 is below even a count of 0 and would match every call.
        // For onerror at position 2, `rmtree(path, True, handler)` matches since 2 < 3, while
        // `rmtree(path, True)` does not. Each matching argument gives its own message.
        if (by_keyword || (arg.position != -1 && arg.position < positional))
            report(ctx, msg::deprecated_argument, call_node, Where::Stored, {arg.name, written});
    }
}

// A filter ahead of the name lookups. Methods, properties and partials pass, as do references to
// functions, classes and attributes; other values, a reference to a lambda among them, end the
// check.
bool deprecated_call_candidate(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
    case ValueKind::Property:
    case ValueKind::PartialFunction:
        return true;
    case ValueKind::NodeRef:
        return node_is(graph, v.node(),
                       {NodeKind::FunctionDef, NodeKind::AsyncFunctionDef, NodeKind::ClassDef,
                        NodeKind::Attribute});
    default:
        return false;
    }
}

} // namespace

bool node_is(const ModuleGraph& graph, GNode g, std::initializer_list<NodeKind> kinds) {
    const NodeKind k = node_kind(graph, g);
    return std::ranges::find(kinds, k) != kinds.end();
}

void report_deprecated_module(CheckerCtx& ctx, ModId m, NodeId n, std::string_view name) {
    // No break is needed: as rows do not nest, a name gives one message at most. The message
    // carries the name as given, so distutils.core is not shortened to distutils.
    for (std::string_view row : DEPRECATED_MODULE_TABLE)
        if (names_module_or_inside(name, row))
            report(ctx, msg::deprecated_module, {m, n}, Where::Stored, {name});
}

std::span<const std::string_view> deprecated_classes_of_module(std::string_view module) {
    for (const DeprecatedClasses& row : DEPRECATED_CLASS_TABLE)
        if (row.module == module)
            return row.classes;
    // An unlisted module yields an empty span, so a caller can search the result without a
    // separate test.
    return {};
}

void report_deprecated_class(CheckerCtx& ctx, ModId m, NodeId n, std::string_view module,
                             std::string_view cls) {
    // The message takes the class first and the module second, the reverse of this function's
    // parameters.
    if (table_has(deprecated_classes_of_module(module), cls))
        report(ctx, msg::deprecated_class, {m, n}, Where::Stored, {cls, module});
}

// Handles calls shaped like `module.Class()` from the tree alone. `collections.Mapping()` looks up
// Mapping under collections, while `urllib.parse.Quoter()` stops at the Name test, because the
// object before its last dot is an attribute.
void deprecated_check_class_in_call(CheckerCtx& ctx, ModId m, NodeId n) {
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::Call)
        return;
    const Node& callee = graph_node(ctx.graph, {m, node.as<nodes::Call>().func});
    if (callee.kind != NodeKind::Attribute)
        return;
    const auto& attr = callee.as<nodes::Attribute>();
    const Node& object = graph_node(ctx.graph, {m, attr.value});
    if (object.kind != NodeKind::Name)
        return;
    const Tree& tree = module_tree(ctx.graph, m);
    // Both texts are taken as written; a module imported under an alias is looked up by the alias.
    const std::string module = atom_text(tree, object.as<nodes::Name>().name);
    const std::string cls = atom_text(tree, attr.attrname);
    report_deprecated_class(ctx, m, n, module, cls);
}

// Gives either one message for a deprecated method or messages for deprecated arguments, not both.
// They are placed on the call and name the callee as the source writes it.
void deprecated_check_call(CheckerCtx& ctx, ModId m, NodeId n, const Value& callee) {
    if (!deprecated_call_candidate(ctx.graph, callee))
        return;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::Call)
        return;
    const auto& call = node.as<nodes::Call>();
    const std::optional<std::string_view> written = written_callee_name(ctx.graph, m, call.func);
    if (!written)
        return;
    // The callee is known by the name written and by its qualified name, when that
    // differs; the two are tried in the order a Python set of them iterates in.  The
    // qualified name is looked up in place: it is built for no table.
    bool qualified_method = false;
    const DeprecatedArgumentRow* by_qualified = nullptr;
    if (const std::optional<QualifiedNameRef> qualified =
            value_qualified_name_ref(ctx.graph, callee)) {
        const QualifiedNameText text = qualified->read(ctx.graph);
        // An equal name would find the same row as the written one and report its arguments twice.
        if (!(text == *written)) {
            qualified_method = is_deprecated_method(text);
            // The row belongs to the static table, so the pointer may be used after the text is
            // gone.
            by_qualified = deprecated_argument_row(text);
        }
    }
    // Either name listed as a deprecated method gives the one message.
    if (is_deprecated_method(*written) || qualified_method) {
        // A call `t.isDaemon()` matched through threading.Thread.isDaemon is reported as isDaemon.
        // Returning here leaves the arguments of such a call unexamined.
        report(ctx, msg::deprecated_method, {m, n}, Where::Stored, {*written});
        return;
    }
    const DeprecatedArgumentRow* by_written = deprecated_argument_row(*written);
    std::array<const DeprecatedArgumentRow*, 2> rows{by_written, by_qualified};
    // With fewer than two rows there is nothing to order, and the set order is not computed.
    if (by_written && by_qualified) {
        // The qualified name is the row's callee.
        const std::string_view both[] = {by_qualified->callee, *written};
        // Index 0 is the qualified name, so the rows change places when the set yields it first.
        // This affects the sequence of messages alone; both rows are reported either way.
        if (python_set_order(both).front() == 0)
            std::swap(rows[0], rows[1]);
    }
    // A null entry means that name has no row; with two nulls the call passes without a message.
    for (const DeprecatedArgumentRow* row : rows)
        if (row)
            report_deprecated_arguments(ctx, {m, n}, call, *row, *written);
}

} // namespace vexorin
