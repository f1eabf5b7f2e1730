// The stub texts that extend library modules (data/stubs): each builds, the short ones
// are exactly as written, and every stub binds its module-level names and class members
// in the order lookups, star imports and member listings see them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pyast/build.h"
#include "pyast/embedded_data.h"

namespace vexorin {
namespace {

// Splits on runs of whitespace, so line breaks and double blanks in a list do no harm and an empty
// text gives an empty vector. The lists below are written as adjacent string literals that the
// compiler glues together, so each piece but the last must end in a blank: without the one after
// SIGCONT, the next name would become SIGCONTSIGHUP.
std::vector<std::string> words(std::string_view text) {
    // The stream gets its own std::string copy, so the view need not be null-terminated and
    // nothing returned refers back to it.
    std::istringstream in{std::string(text)};
    std::vector<std::string> out;
    // Extraction fails once only whitespace or nothing is left, which ends the loop without
    // pushing an empty last word.
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Works on the split words, so the prefix goes in front of each name and not once in front of the
// list: "OP_" with "ALL NO_SSLv2" gives OP_ALL and OP_NO_SSLv2.
std::vector<std::string> prefixed(std::string_view prefix, std::string_view names) {
    auto out = words(names);
    for (auto& n : out)
        n.insert(0, prefix);
    return out;
}

// Keeps the order of the parts and any repeated names. Callers rely on both: the order is what the
// tests compare, and the curses text needs its repeated name. The elements of an initializer_list
// are const, so the strings are copied, not moved.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Dots in the module name stay dots in the file name, so numpy.ma is looked up as
// stubs/numpy.ma.py and not in a subdirectory.
std::string_view stub_text(std::string_view module) {
    auto text = embedded_file("stubs/" + std::string(module) + ".py");
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    // A missing file is therefore recorded as a failure, and the caller goes on with an empty
    // text.
    EXPECT_TRUE(text.has_value()) << module;
    return text.value_or("");
}

// Parses the stub anew on each call and hands the tree over by value, so no test shares a tree
// with another. A text that does not build is reported here with its line and message.
Tree build_stub(std::string_view module) {
    auto built = parse_and_build(stub_text(module), ModuleFacts{"", "<?>", false});
    EXPECT_TRUE(built.tree.has_value())
        << module << ":" << built.error_line << ": " << built.error_message;
    // The tree is moved out of the optional. After a failed build the caller gets a default Tree,
    // so its name comparison may fail as well; the message reported above is the one to read
    // first.
    return built.tree ? std::move(*built.tree) : Tree{};
}

// The names a scope binds, in order (a class scope's implicit names, which bind no
// node, left out).
std::vector<std::string> scope_names(const Tree& tree, NodeId scope) {
    // Nothing is sorted here: the result has the iteration order of the scope's own table, which
    // is exactly what the tests want to check. Sorting, or collecting into a set, would make the
    // order checks meaningless.
    std::vector<std::string> out;
    // A scope with no entry yields an empty list, the same as a scope whose names are all skipped.
    // A row that expects no members accepts either case.
    if (auto it = tree.scope_locals.find(scope))
        for (const auto& [atom, nodes] : *it)
            if (!nodes.empty())
                out.push_back(atom_text(tree, atom));
    return out;
}

// The top-level class of that name.
NodeId class_node(const Tree& tree, std::string_view name) {
    // Node 0 is the module itself, as its use as the module scope and as the parent of top-level
    // classes shows, so the search starts at 1. The first match wins if a class name is defined
    // twice.
    for (NodeId id = 1; id < tree.nodes.size(); ++id)
        if (tree.nodes[id].kind == NodeKind::ClassDef && tree.nodes[id].parent == 0 &&
            atom_view(tree, tree.nodes[id].as<nodes::ClassDef>().name) == name)
            return id;
    // Records the failure without stopping the test. The 0 returned next is the module's id, so
    // the caller then compares the module's names with the member list and usually reports a
    // second mismatch, which follows from this one.
    ADD_FAILURE() << "no class " << name;
    return 0;
}

// Names whose lists several stubs share.
const auto kSignals = words(
    "SIGABRT SIGEMT SIGFPE SIGILL SIGINFO SIGINT SIGSEGV SIGTERM SIGALRM SIGBUS SIGCHLD SIGCONT "
    "SIGHUP SIGIO SIGIOT SIGKILL SIGPIPE SIGPROF SIGQUIT SIGSTOP SIGSYS SIGTRAP SIGTSTP SIGTTIN "
    "SIGTTOU SIGURG SIGUSR1 SIGUSR2 SIGVTALRM SIGWINCH SIGXCPU SIGXFSZ");
// Used twice: as the members of ssl.AlertDescription and as part of the names the ssl stub
// imports. Both checks compare order, so reordering or editing this list changes what both expect.
// The same holds for the three lists that follow.
const auto kAlerts = prefixed(
    "ALERT_DESCRIPTION_",
    "ACCESS_DENIED BAD_CERTIFICATE BAD_CERTIFICATE_HASH_VALUE BAD_CERTIFICATE_STATUS_RESPONSE "
    "BAD_RECORD_MAC CERTIFICATE_EXPIRED CERTIFICATE_REVOKED CERTIFICATE_UNKNOWN "
    "CERTIFICATE_UNOBTAINABLE CLOSE_NOTIFY DECODE_ERROR DECOMPRESSION_FAILURE DECRYPT_ERROR "
    "HANDSHAKE_FAILURE ILLEGAL_PARAMETER INSUFFICIENT_SECURITY INTERNAL_ERROR NO_RENEGOTIATION "
    "PROTOCOL_VERSION RECORD_OVERFLOW UNEXPECTED_MESSAGE UNKNOWN_CA UNKNOWN_PSK_IDENTITY "
    "UNRECOGNIZED_NAME UNSUPPORTED_CERTIFICATE UNSUPPORTED_EXTENSION USER_CANCELLED");
const auto kSslErrors = prefixed("SSL_ERROR_", "EOF INVALID_ERROR_CODE SSL SYSCALL WANT_CONNECT "
                                               "WANT_READ WANT_WRITE WANT_X509_LOOKUP ZERO_RETURN");
const auto kVerifyFlags = prefixed("VERIFY_", "DEFAULT CRL_CHECK_LEAF CRL_CHECK_CHAIN X509_STRICT "
                                              "X509_TRUSTED_FIRST ALLOW_PROXY_CERTS "
                                              "X509_PARTIAL_CHAIN");
// In the ssl row this list comes before the alerts, errors and verify flags, although the Options
// class stands last among that stub's own names. The two orders are independent, so do not align
// one with the other.
const auto kOptions = prefixed("OP_", "ALL NO_SSLv2 NO_SSLv3 NO_TLSv1 NO_TLSv1_1 NO_TLSv1_2 "
                                      "NO_TLSv1_3 CIPHER_SERVER_PREFERENCE SINGLE_DH_USE "
                                      "SINGLE_ECDH_USE NO_COMPRESSION NO_TICKET NO_RENEGOTIATION "
                                      "ENABLE_MIDDLEBOX_COMPAT LEGACY_SERVER_CONNECT");
// Gives 21 + 94 + 43 + 8 = 166 names, in the order of the stub's lines. A_CHARTEXT stands twice on
// purpose: the text check needs both lines, while the name check passes the list through
// distinct() first. Adding or removing a name also changes the byte and line totals at the end of
// the last test.
const auto kCursesNames = join({
    prefixed("A_", "ALTCHARSET BLINK BOLD DIM INVIS ITALIC NORMAL PROTECT REVERSE STANDOUT "
                   "UNDERLINE HORIZONTAL LEFT LOW RIGHT TOP VERTICAL CHARTEXT ATTRIBUTES CHARTEXT "
                   "COLOR"),
    prefixed("KEY_",
             "MIN BREAK DOWN UP LEFT RIGHT HOME BACKSPACE F0 Fn DL IL DC IC EIC CLEAR EOS EOL SF "
             "SR NPAGE PPAGE STAB CTAB CATAB ENTER SRESET RESET PRINT LL A1 A3 B2 C1 C3 BTAB BEG "
             "CANCEL CLOSE COMMAND COPY CREATE END EXIT FIND HELP MARK MESSAGE MOVE NEXT OPEN "
             "OPTIONS PREVIOUS REDO REFERENCE REFRESH REPLACE RESTART RESUME SAVE SBEG SCANCEL "
             "SCOMMAND SCOPY SCREATE SDC SDL SELECT SEND SEOL SEXIT SFIND SHELP SHOME SIC SLEFT "
             "SMESSAGE SMOVE SNEXT SOPTIONS SPREVIOUS SPRINT SREDO SREPLACE SRIGHT SRSUME SSAVE "
             "SSUSPEND SUNDO SUSPEND UNDO MOUSE RESIZE MAX"),
    prefixed("ACS_",
             "BBSS BLOCK BOARD BSBS BSSB BSSS BTEE BULLET CKBOARD DARROW DEGREE DIAMOND "
             "GEQUAL HLINE LANTERN LARROW LEQUAL LLCORNER LRCORNER LTEE NEQUAL PI PLMINUS "
             "PLUS RARROW RTEE S1 S3 S7 S9 SBBS SBSB SBSS SSBB SSBS SSSB SSSS STERLING TTEE "
             "UARROW ULCORNER URCORNER VLINE"),
    prefixed("COLOR_", "BLACK BLUE CYAN GREEN MAGENTA RED WHITE YELLOW"),
});
// Serves as the hashlib stub's module names and as the source of one member check per class. The
// second use keeps c_str() pointers into these strings, so the list has to outlive that table,
// which it does as a namespace-scope constant.
const auto kHashClasses = words("md5 sha1 sha224 sha256 sha384 sha512 sha3_224 sha3_256 sha3_384 "
                                "sha3_512 shake_128 shake_256 blake2b blake2s");
// What the generic class of numpy.core.numerictypes binds after its __init__; the member table
// puts that name in front.
const auto kGenericMethods = words(
    "all any argmax argmin argsort astype base byteswap choose clip compress conj conjugate copy "
    "cumprod cumsum data diagonal dtype dump dumps fill flags flat flatten getfield imag item "
    "itemset itemsize max mean min nbytes ndim newbyteorder nonzero prod ptp put ravel real "
    "repeat reshape resize round searchsorted setfield setflags shape size sort squeeze std "
    "strides sum swapaxes take tobytes tofile tolist tostring trace transpose var view");

// The names a list binds, each once, at its first place.
std::vector<std::string> distinct(std::vector<std::string> names) {
    // A name bound again keeps its first position in the scope, and this mirrors that: A_CHARTEXT
    // A_ATTRIBUTES A_CHARTEXT A_COLOR becomes A_CHARTEXT A_ATTRIBUTES A_COLOR. The search is
    // linear for each name, which is fine for lists of this size. Moved-from strings stay in the
    // input, which is not searched, so they cannot match.
    std::vector<std::string> out;
    for (auto& n : names)
        if (std::find(out.begin(), out.end(), n) == out.end())
            out.push_back(std::move(n));
    return out;
}

// A stub's module-level names in text order, the names its `from` imports bind apart:
// the build enters those after every other binding of the scope.
struct ModuleNames {
    // The file name under stubs/ without its .py ending, as stub_text() takes it.
    const char* stub;
    std::vector<std::string> names;
    // Defaults to empty so that rows without a from import can leave it out. A plain import does
    // not belong here: "import numpy.ma" binds numpy in text order, so numpy stands first in that
    // row's names.
    std::vector<std::string> imported = {};
};

// http.client's names follow CPython's own HTTPStatus and are checked with it.
const std::vector<ModuleNames>& module_names() {
    // Built on the first call, which comes from a running test, so the namespace-scope lists it
    // copies are already initialized. In each row the second list is what from imports bind and is
    // expected last even where the import opens the text: multiprocessing starts by importing
    // SyncManager, yet Manager comes first.
    static const std::vector<ModuleNames> table = {
        {"crypt",
         words("_Method METHOD_SHA512 METHOD_SHA256 METHOD_BLOWFISH METHOD_MD5 METHOD_CRYPT"),
         words("namedtuple")},
        {"multiprocessing", words("Manager"), words("SyncManager")},
        {"multiprocessing_context", words("default base"), words("DefaultContext BaseContext")},
        {"numpy.core.einsumfunc", words("einsum")},
        {"numpy.core.fromnumeric", words("sum")},
        {"numpy.core.multiarray", words("inner vdot")},
        {"numpy.core.numeric", words("numpy zeros_like ones_like full_like")},
        {"numpy.ma", words("numpy masked_where masked_invalid")},
        {"re", words("_compiler NOFLAG ASCII IGNORECASE LOCALE UNICODE MULTILINE DOTALL VERBOSE "
                     "TEMPLATE DEBUG A I L U M S X T")},
        {"threading", words("lock Lock")},
        {"unittest", {}, words("IsolatedAsyncioTestCase")},
        {"typing", words("Generic ParamSpec ParamSpecArgs ParamSpecKwargs TypeAlias Type TypeVar "
                         "TypeVarTuple ContextManager AsyncContextManager Pattern Match")},
        {"collections", words("defaultdict deque OrderedDict")},
        {"hashlib", kHashClasses},
        {"ctypes",
         prefixed("c_", "bool byte char double float int int16 int32 int64 int8 long longdouble "
                        "longlong short size_t ssize_t ubyte uint uint16 uint32 uint64 uint8 "
                        "ulong ulonglong ushort wchar"),
         words("_SimpleCData")},
        {"curses", distinct(kCursesNames)},
        {"subprocess", words("check_output Popen")},
        {"signal", words("enum Signals Handlers Sigmasks")},
        {"ssl", words("AlertDescription SSLErrorNumber VerifyMode VerifyFlags Options"),
         join({words("_IntEnum _IntFlag OPENSSL_VERSION_NUMBER OPENSSL_VERSION_INFO "
                     "OPENSSL_VERSION _SSLContext MemoryBIO SSLError SSLZeroReturnError "
                     "SSLWantReadError SSLWantWriteError SSLSyscallError SSLEOFError CERT_NONE "
                     "CERT_OPTIONAL CERT_REQUIRED _txt2obj _nid2obj RAND_status RAND_add "
                     "RAND_bytes RAND_pseudo_bytes RAND_egd"),
               kOptions, kAlerts, kSslErrors, kVerifyFlags,
               words("HAS_SNI HAS_ECDH HAS_NPN HAS_ALPN _OPENSSL_API_VERSION PROTOCOL_SSLv23 "
                     "PROTOCOL_TLSv1 PROTOCOL_TLSv1_1 PROTOCOL_TLSv1_2 PROTOCOL_TLS "
                     "PROTOCOL_TLS_CLIENT PROTOCOL_TLS_SERVER")})},
        {"http", words("_HTTPStatus HTTPMethod HTTPStatus"), words("IntEnum StrEnum namedtuple")},
        {"multiprocessing.managers",
         words("array threading pool queue Namespace Value Array SyncManager")},
        {"numpy.core.umath",
         words("FakeUfunc FakeUfuncOneArg FakeUfuncTwoArgs FakeUfuncOneArgBis e euler_gamma "
               "arccos arccosh arcsin arcsinh arctan arctanh cbrt conj conjugate cosh deg2rad "
               "degrees exp2 expm1 fabs frexp isfinite isinf log log1p log2 logical_not modf "
               "negative positive rad2deg radians reciprocal rint sign signbit sinh spacing "
               "square tan tanh trunc add bitwise_and bitwise_or bitwise_xor copysign divide "
               "divmod equal float_power floor_divide fmax fmin fmod greater gcd hypot heaviside "
               "lcm ldexp left_shift less logaddexp logaddexp2 logical_and logical_or "
               "logical_xor maximum minimum multiply nextafter not_equal power remainder "
               "right_shift subtract true_divide")},
        {"numpy.core.numerictypes",
         words("generic dtype busdaycalendar flexible bool_ number datetime64 void character "
               "integer inexact str_ bytes_ signedinteger unsignedinteger complexfloating "
               "floating float64 uint64 complex64 int16 float96 int8 uint32 uint8 _typedict "
               "complex192 timedelta64 int32 uint16 float32 complex128 float16 int64 "
               "buffer_type bool8 byte bytes0 cdouble cfloat clongdouble clongfloat complex_ "
               "csingle double float_ half int0 int_ intc intp long longcomplex longdouble "
               "longfloat longlong object0 object_ short single singlecomplex str0 string_ "
               "ubyte uint uint0 uintc uintp ulonglong unicode unicode_ ushort void0")},
        {"numpy.random.mtrand",
         words("beta binomial bytes chisquare choice dirichlet exponential f gamma geometric "
               "get_state gumbel hypergeometric laplace logistic lognormal logseries multinomial "
               "multivariate_normal negative_binomial noncentral_chisquare noncentral_f normal "
               "pareto permutation poisson power rand randint randn random random_integers "
               "random_sample rayleigh seed set_state shuffle standard_cauchy "
               "standard_exponential standard_gamma standard_normal standard_t triangular "
               "uniform vonmises wald weibull zipf")},
    };
    return table;
}

// Checks the table against the embedded files in both directions: each row must name a stub that
// exists and builds, and the counts must agree, so a newly embedded stub fails the test until it
// is given a row.
TEST(StubTexts, EveryStubBuildsAndBindsItsNamesInOrder) {
    std::vector<std::string> embedded;
    for (const auto& f : embedded_files())
        if (f.path.starts_with("stubs/"))
            embedded.emplace_back(f.path);
    // 25 stubs and the multiprocessing context text; datetime is one star import (its
    // text is checked whole) and http.client follows CPython's HTTPStatus (checked there).
    EXPECT_EQ(embedded.size(), 26u);
    // The expected list is names followed by imported. For crypt that is _Method, the five METHOD_
    // names, then namedtuple. Equality is on the whole vector, so a missing, extra or misplaced
    // name fails.
    for (const auto& [stub, names, imported] : module_names()) {
        const Tree tree = build_stub(stub);
        EXPECT_EQ(scope_names(tree, 0), join({names, imported})) << stub;
    }
    // The 2 stands for datetime and http.client, which have no row: 24 rows + 2 = 26. A new stub
    // needs a row here and a new total in the check above; one left out of the table on purpose
    // needs this number raised instead.
    EXPECT_EQ(module_names().size() + 2, embedded.size());
}

// Looks inside single classes, where the test above sees just the class name. The table is a
// selection of classes, so a class without a row is not checked for its members.
TEST(StubTexts, ClassMembersInOrder) {
    // The two pointers do not own their text; they refer to string literals or to the strings in
    // kHashClasses, both of which outlive the table.
    struct Members {
        const char* stub;
        const char* cls;
        std::vector<std::string> names;
    };
    // One list for all the hash classes: a member added to one of them in the stub must be added
    // to the others too, or that class needs a row of its own.
    const auto hash_members = words("__init__ digest copy update hexdigest name block_size "
                                    "digest_size");
    // An empty list is a real check: TypeAlias, Namespace and int64 must exist, or class_node()
    // fails, and must bind no names of their own. Members stand where the class body first binds
    // them, which is why Popen's __init__ comes last. Implicit class names are left out by
    // scope_names() and must not be listed.
    std::vector<Members> table = {
        {"collections", "defaultdict", words("default_factory __missing__ __getitem__")},
        {"collections", "deque",
         words("maxlen __init__ append appendleft clear extend extendleft remove __setitem__ "
               "__delitem__ insert __add__ __iadd__ __mul__ __imul__ __rmul__ count index pop "
               "popleft reverse rotate __iter__ __reversed__ __getitem__ __bool__ __nonzero__ "
               "__contains__ __len__ __copy__ copy __class_getitem__")},
        {"collections", "OrderedDict", words("__reversed__ move_to_end __class_getitem__")},
        {"typing", "ParamSpec", words("args kwargs")},
        {"typing", "Match", words("__class_getitem__")},
        {"typing", "TypeAlias", {}},
        {"threading", "lock", words("acquire release __enter__ __exit__ locked")},
        {"subprocess", "Popen",
         words("returncode pid stdin stdout stderr args communicate wait poll send_signal "
               "terminate kill __enter__ __exit__ __class_getitem__ __init__")},
        {"signal", "Signals", kSignals},
        {"signal", "Handlers", words("SIG_DFL SIG_IGN")},
        {"signal", "Sigmasks", words("SIG_BLOCK SIG_UNBLOCK SIG_SETMASK")},
        {"ssl", "AlertDescription", kAlerts},
        {"ssl", "SSLErrorNumber", kSslErrors},
        {"ssl", "VerifyMode", words("CERT_NONE CERT_OPTIONAL CERT_REQUIRED")},
        {"ssl", "VerifyFlags", kVerifyFlags},
        {"ssl", "Options", kOptions},
        {"http", "HTTPMethod", words("GET POST PUT DELETE HEAD OPTIONS PATCH TRACE CONNECT")},
        {"multiprocessing.managers", "Namespace", {}},
        {"multiprocessing.managers", "Value", words("__init__ get set __repr__ value")},
        {"multiprocessing.managers", "SyncManager",
         words("Queue JoinableQueue Event RLock Lock BoundedSemaphore Condition Barrier Pool "
               "list dict Value Array Namespace __enter__ __exit__ start shutdown")},
        {"numpy.core.umath", "FakeUfunc", words("__init__ reduce accumulate reduceat outer at")},
        {"numpy.core.umath", "FakeUfuncOneArgBis", words("__call__")},
        {"numpy.core.numerictypes", "generic", join({words("__init__"), kGenericMethods})},
        {"numpy.core.numerictypes", "dtype", words("__init__ newbyteorder __neg__")},
        {"numpy.core.numerictypes", "void", words("__init__ getfield setfield")},
        {"numpy.core.numerictypes", "bytes_", words("fromhex maketrans")},
        {"numpy.core.numerictypes", "int64", {}},
    };
    // Adds 14 rows, one per hash class. Iterating by reference matters: c_str() of a loop copy
    // would dangle after each round.
    for (const auto& cls : kHashClasses)
        table.push_back({"hashlib", cls.c_str(), hash_members});
    // Each row builds its stub again, so hashlib is parsed once per class. That costs a little
    // time but keeps the rows independent, and a stub that does not build is reported for each of
    // its rows.
    for (const auto& [stub, cls, names] : table) {
        const Tree tree = build_stub(stub);
        EXPECT_EQ(scope_names(tree, class_node(tree, cls)), names) << stub << "." << cls;
    }
}

// The short stubs, byte for byte.
TEST(StubTexts, QuotedStubsAreExact) {
    // Adjacent literals join into one text, so each line needs its own \n, and the leading "\n" in
    // most entries is the empty first line of the file. Blank lines and indentation count too,
    // since the comparison is on the whole string.
    const std::pair<const char*, const char*> quoted[] = {
        {"crypt", "\n"
                  "from collections import namedtuple\n"
                  "_Method = namedtuple('_Method', 'name ident salt_chars total_size')\n"
                  "\n"
                  "METHOD_SHA512 = _Method('SHA512', '6', 16, 106)\n"
                  "METHOD_SHA256 = _Method('SHA256', '5', 16, 63)\n"
                  "METHOD_BLOWFISH = _Method('BLOWFISH', 2, 'b', 22)\n"
                  "METHOD_MD5 = _Method('MD5', '1', 8, 34)\n"
                  "METHOD_CRYPT = _Method('CRYPT', None, 2, 13)\n"},
        {"datetime", "from _pydatetime import *\n"},
        {"multiprocessing", "\n"
                            "from multiprocessing.managers import SyncManager\n"
                            "def Manager():\n"
                            "    return SyncManager()\n"},
        {"multiprocessing_context",
         "\n"
         "from multiprocessing.context import DefaultContext, BaseContext\n"
         "default = DefaultContext()\n"
         "base = BaseContext()\n"},
        {"numpy.core.einsumfunc", "\n"
                                  "def einsum(*operands, out=None, optimize=False, **kwargs):\n"
                                  "    return numpy.ndarray([0, 0])\n"},
        {"numpy.core.fromnumeric",
         "\n"
         "def sum(a, axis=None, dtype=None, out=None, keepdims=None, initial=None):\n"
         "    return numpy.ndarray([0, 0])\n"},
        {"numpy.core.multiarray", "\n"
                                  "# different functions defined in multiarray.py\n"
                                  "def inner(a, b):\n"
                                  "    return numpy.ndarray([0, 0])\n"
                                  "\n"
                                  "def vdot(a, b):\n"
                                  "    return numpy.ndarray([0, 0])\n"},
        {"numpy.core.numeric",
         "\n"
         "# different functions defined in numeric.py\n"
         "import numpy\n"
         "def zeros_like(a, dtype=None, order='K', subok=True, shape=None): "
         "return numpy.ndarray((0, 0))\n"
         "def ones_like(a, dtype=None, order='K', subok=True, shape=None): "
         "return numpy.ndarray((0, 0))\n"
         "def full_like(a, fill_value, dtype=None, order='K', subok=True, shape=None): "
         "return numpy.ndarray((0, 0))\n"},
        {"numpy.ma", "\n"
                     "import numpy.ma\n"
                     "def masked_where(condition, a, copy=True):\n"
                     "    return numpy.ma.masked_array(a, mask=[])\n"
                     "\n"
                     "def masked_invalid(a, copy=True):\n"
                     "    return numpy.ma.masked_array(a, mask=[])\n"},
        {"re", "\n"
               "import re._compiler as _compiler\n"
               "NOFLAG = 0\n"
               "ASCII = _compiler.SRE_FLAG_ASCII\n"
               "IGNORECASE = _compiler.SRE_FLAG_IGNORECASE\n"
               "LOCALE = _compiler.SRE_FLAG_LOCALE\n"
               "UNICODE = _compiler.SRE_FLAG_UNICODE\n"
               "MULTILINE = _compiler.SRE_FLAG_MULTILINE\n"
               "DOTALL = _compiler.SRE_FLAG_DOTALL\n"
               "VERBOSE = _compiler.SRE_FLAG_VERBOSE\n"
               "TEMPLATE = _compiler.SRE_FLAG_TEMPLATE\n"
               "DEBUG = _compiler.SRE_FLAG_DEBUG\n"
               "A = ASCII\n"
               "I = IGNORECASE\n"
               "L = LOCALE\n"
               "U = UNICODE\n"
               "M = MULTILINE\n"
               "S = DOTALL\n"
               "X = VERBOSE\n"
               "T = TEMPLATE\n"},
        {"threading", "\n"
                      "class lock(object):\n"
                      "    def acquire(self, blocking=True, timeout=-1):\n"
                      "        return False\n"
                      "    def release(self):\n"
                      "        pass\n"
                      "    def __enter__(self):\n"
                      "        return True\n"
                      "    def __exit__(self, *args):\n"
                      "        pass\n"
                      "    def locked(self):\n"
                      "        return False\n"
                      "\n"
                      "def Lock(*args, **kwargs):\n"
                      "    return lock()\n"},
        {"unittest", "\n"
                     "from unittest.async_case import IsolatedAsyncioTestCase\n"},
    };
    // Byte lengths matched to the entries above by position, so an entry added, removed or moved
    // there needs the same change here; the loop runs over quoted and indexes this array. For
    // datetime, "from _pydatetime import *" is 25 characters, and the newline makes 26.
    const std::size_t sizes[] = {335, 26, 90, 113, 93, 108, 148, 353, 185, 476, 306, 57};
    for (std::size_t i = 0; i < std::size(quoted); ++i) {
        // The first check shows which text differs. The second compares with a length written down
        // separately, so editing a stub and its quoted text together still fails until the length
        // is changed on purpose.
        EXPECT_EQ(stub_text(quoted[i].first), quoted[i].second) << quoted[i].first;
        EXPECT_EQ(stub_text(quoted[i].first).size(), sizes[i]) << quoted[i].first;
    }

    // curses: an empty line, then one assignment of 1 per name, the repeated one too.
    std::string curses = "\n";
    // Uses the list with its repeat, not distinct(), because the file really has two A_CHARTEXT
    // lines. This also ties the order of the file's lines to the order of kCursesNames.
    for (const auto& n : kCursesNames)
        curses += n + " = 1\n";
    EXPECT_EQ(stub_text("curses"), curses);
    EXPECT_EQ(curses.size(), 2300u);
    // 166 assignments plus the empty first line. std::count returns a signed number, hence no u
    // suffix here, unlike the size above.
    EXPECT_EQ(std::count(curses.begin(), curses.end(), '\n'), 167);
}

} // namespace
} // namespace vexorin
