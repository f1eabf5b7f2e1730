// The walk of one module: every node once, in pre-order, with the hooks of its
// category in their fixed order, each gated hook only behind its open gate.
#include "pycheckers/walk/walker.h"

#include "pycheckers/basic/errors.h"
#include "pycheckers/basic/warnings.h"
#include "pycheckers/classes/checker.h"
#include "pycheckers/deprecation/checker.h"
#include "pycheckers/design/checker.h"
#include "pycheckers/exceptions/checker.h"
#include "pycheckers/imports/checker.h"
#include "pycheckers/imports/order.h"
#include "pycheckers/imports/position.h"
#include "pycheckers/logging/checker.h"
#include "pycheckers/misc/checks.h"
#include "pycheckers/misc/method_args.h"
#include "pycheckers/misc/small_checks.h"
#include "pycheckers/nonascii/checker.h"
#include "pycheckers/parse_phase/format.h"
#include "pycheckers/refactoring/checker.h"
#include "pycheckers/stdlib/checker.h"
#include "pycheckers/strings/checker.h"
#include "pycheckers/strings/constants.h"
#include "pycheckers/typecheck/checker.h"
#include "pycheckers/variables/checker.h"
#include "pyinfer/graph/treeutil.h"

namespace vexorin {

const std::array<WalkerCategory, kCategoryTableSize> WALKER_CATEGORY_TABLE = {
    0,  4,  5,  3,  33, 57, 12, 52, 57, 57, 23, 25, 24, 15, 30, 26, 41, 38, 39,
    40, 46, 1,  2,  43, 36, 14, 47, 34, 35, 57, 57, 57, 57, 57, 42, 57, 55, 57,
    51, 44, 19, 31, 6,  16, 21, 22, 7,  7,  7,  7,  18, 27, 28, 20, 17, 57, 56,
    49, 37, 32, 29, 9,  10, 11, 53, 54, 57, 8,  48, 50, 57, 45, 13};

WalkerCategory walker_category(NodeKind kind) {
    auto k = static_cast<std::size_t>(kind);
    return k < kCategoryTableSize ? WALKER_CATEGORY_TABLE[k] : kNoHookCategory;
}

bool module_has_future_annotations(const ModuleGraph& graph, ModId m) {
    const Tree& tree = module_tree(graph, m);
    if (tree.nodes.empty() || tree.nodes[0].kind != NodeKind::Module)
        return false;
    for (Atom a : tree.nodes[0].as<nodes::Module>().future_imports)
        if (atom_view(tree, a) == "annotations")
            return true;
    return false;
}

namespace {

void pop_scope(VariablesState& variables) {
    if (!variables.scopes.empty())
        variables.scopes.pop_back();
}

} // namespace

void visit_every_node(WalkerState& state, CheckerCtx& ctx, ModId m, NodeId n) {
    const CheckerGates& g = state.gates;
    CheckerSet& cs = state.checkers;
    if (g.is_open(80)) {
        switch (walker_category(node_kind(ctx.graph, {m, n}))) {
        case 3:
            if (g.is_open(81)) {
                design_check_class(ctx, m, n);
                break;
            }
            design_count_statement(cs.design, graph_node(ctx.graph, {m, n}));
            break;
        case 4:
        case 5:
            if (g.is_open(83)) {
                design_enter_function(cs.design, ctx, m, n, g.is_open(84));
                break;
            }
            design_count_statement(cs.design, graph_node(ctx.graph, {m, n}));
            break;
        case 15:
            if (g.is_open(85)) {
                design_on_if(cs.design, ctx, m, n);
                break;
            }
            design_count_statement(cs.design, graph_node(ctx.graph, {m, n}));
            break;
        case 23:
        case 24:
            design_on_loop(cs.design, ctx, m, n);
            break;
        case 33:
            if (!cs.design.returns.empty())
                ++cs.design.returns.back();
            break;
        case 39:
            design_on_try(cs.design, ctx, m, n);
            break;
        case 41:
            design_on_match(cs.design, ctx, m, n);
            break;
        default:
            design_count_statement(cs.design, graph_node(ctx.graph, {m, n}));
            break;
        }
    }
    if (g.is_open(0))
        check_multiple_statements(cs.format_lines, ctx, m, n);
}

void run_enter_steps(WalkerState& state, CheckerCtx& ctx, WalkerCategory cat, ModId m, NodeId n) {
    const CheckerGates& g = state.gates;
    CheckerSet& cs = state.checkers;
    auto every = [&] { visit_every_node(state, ctx, m, n); };
    switch (cat) {
    case 0: // Module
        if (g.is_open(34))
            check_docstring(ctx, "module", m, n, true);
        if (g.is_open(32))
            check_module_name(ctx, m, n);
        every();
        imports_enter_module(cs.imports, ctx, m, n);
        clear_logging_names(cs.logging_names);
        if (g.is_open(1))
            nonascii_check_file_name(ctx, m, n);
        cs.typecheck = state.future_annotations ? 1 : 0;
        enter_module_scope(cs.variables, ctx, m, n);
        break;
    case 1: // Import
        every();
        imports_check_import(cs.imports, ctx, m, n);
        logging_record_import(cs.logging_names, ctx, m, n);
        if (g.is_open(3))
            nonascii_check_import_names(ctx, m, n);
        if (g.is_open(12))
            deprecated_check_import(ctx, m, n);
        check_import_names(ctx, m, n);
        break;
    case 2: // ImportFrom
        every();
        imports_check_importfrom(cs.imports, ctx, m, n);
        if (g.is_open(3))
            nonascii_check_import_names(ctx, m, n);
        if (g.is_open(12)) {
            std::string module_name = importfrom_module_name(ctx.graph, m, n);
            deprecated_check_importfrom(ctx, m, n, module_name);
        }
        check_import_from_names(ctx, m, n);
        break;
    case 3: // ClassDef
        if (g.is_open(35))
            check_class_docstring(ctx, m, n);
        if (g.is_open(32))
            check_class_names(ctx, m, n);
        check_function_redefined(ctx, "class", m, n);
        check_class_definition(ctx, m, n);
        every();
        note_first_non_import_definition(cs.imports, ctx, m, n);
        if (g.is_open(2))
            nonascii_check_class_names(ctx, m, n);
        check_metaclass(ctx, m, n);
        enter_class_scope(cs.variables, ctx, m, n);
        break;
    case 4: // FunctionDef
        if (g.is_open(37))
            check_contextmanager_cleanup(ctx, m, n);
        if (g.is_open(36))
            check_function_docstring(ctx, m, n);
        if (g.is_open(32))
            check_function_names(ctx, m, n);
        if (g.is_open(26))
            check_dangerous_default(ctx, m, n);
        check_function_definition(ctx, m, n);
        check_special_method_signature(ctx, m, n);
        check_method_definition(cs.classes, ctx, m, n);
        every();
        note_first_non_import_definition(cs.imports, ctx, m, n);
        check_super_call_arguments(ctx, m, n);
        if (g.is_open(2))
            nonascii_check_function_names(ctx, m, n);
        if (g.is_open(45))
            refactoring_enter_function(cs.refactoring, ctx, m, n);
        stdlib_check_function_decorators(ctx, m, n);
        if (g.is_open(78))
            check_keyword_before_vararg(ctx, m, n);
        check_function_def(cs.variables, ctx, m, n);
        break;
    case 5: // AsyncFunctionDef
        check_yield_in_async_function(ctx, m, n);
        if (g.is_open(37))
            check_contextmanager_cleanup(ctx, m, n);
        if (g.is_open(36))
            check_function_docstring(ctx, m, n);
        if (g.is_open(32))
            check_function_names(ctx, m, n);
        if (g.is_open(26))
            check_dangerous_default(ctx, m, n);
        check_function_definition(ctx, m, n);
        check_special_method_signature(ctx, m, n);
        check_method_definition(cs.classes, ctx, m, n);
        every();
        check_super_call_arguments(ctx, m, n);
        if (g.is_open(2))
            nonascii_check_function_names(ctx, m, n);
        if (g.is_open(78))
            check_keyword_before_vararg(ctx, m, n);
        check_function_def(cs.variables, ctx, m, n);
        break;
    case 6: // Lambda
        if (g.is_open(21))
            check_unnecessary_lambda(ctx, m, n);
        every();
        enter_lambda_scope(cs.variables, ctx, m, n);
        break;
    case 7: // ListComp, SetComp, DictComp, GeneratorExp
        every();
        check_comprehension_iterables(ctx, m, n);
        enter_comprehension_scope(cs.variables, ctx, m, n);
        break;
    case 8: // Comprehension
        if (g.is_open(25))
            check_comprehension_constant_tests(ctx, m, n);
        every();
        note_first_non_import_statement(cs.imports, ctx, m, n);
        if (g.is_open(66))
            refactoring_check_comprehension_iteration(ctx, m, n);
        if (g.is_open(62))
            refactoring_check_comprehension(ctx, m, n);
        break;
    case 9:  // Name
    case 11: // DelName
        every();
        check_name_use(cs.variables, ctx, m, n);
        break;
    case 10: // AssignName
        if (g.is_open(33))
            check_assign_name_style(ctx, m, n);
        every();
        check_match_args_definition(ctx, m, n);
        if (g.is_open(2))
            nonascii_check_assign_name(ctx, m, n);
        check_augassign_target(cs.variables, ctx, m, n);
        break;
    case 12: // Assign
        if (g.is_open(18))
            check_self_assignment(ctx, m, n);
        check_starred_assignment(ctx, m, n);
        if (g.is_open(44))
            check_classmethod_call_assignment(cs.classes, ctx, m, n);
        every();
        note_first_non_import_statement(cs.imports, ctx, m, n);
        if (g.is_open(6))
            check_lambda_assignment(ctx, m, n);
        if (g.is_open(59))
            refactoring_check_assign(cs.refactoring, ctx, m, n);
        if (g.is_open(68))
            check_assign_implicit_concat(ctx, m, n);
        check_assign_from_call(ctx, m, n);
        check_assign_unpacking(ctx, m, n);
        break;
    case 13: // AssignAttr
        check_attribute_assignment(cs.classes, ctx, m, n);
        every();
        note_first_non_import_statement(cs.imports, ctx, m, n);
        break;
    case 14: // Expr
        if (g.is_open(20))
            check_expression_statement(ctx, m, n);
        every();
        note_first_non_import_statement(cs.imports, ctx, m, n);
        break;
    case 15: // If
        if (g.is_open(25))
            check_if_constant_test(ctx, m, n);
        every();
        note_first_non_import_statement(cs.imports, ctx, m, n);
        if (g.is_open(51))
            refactoring_check_if(cs.refactoring, ctx, m, n);
        break;
    case 16: // IfExp
        if (g.is_open(25))
            check_if_constant_test(ctx, m, n);
        every();
        note_first_non_import_statement(cs.imports, ctx, m, n);
        if (g.is_open(52))
            refactoring_check_ifexp(ctx, m, n);
        break;
    case 17: // Call
        if (g.is_open(15))
            check_basic_call(ctx, m, n);
        if (g.is_open(16))
            check_abstract_instantiation(ctx, m, n);
        check_dataclass_field_call(ctx, m, n);
        every();
        if (g.is_open(13))
            deprecated_check_dynamic_import(ctx, m, n);
        if (g.is_open(6))
            check_direct_lambda_call(ctx, m, n);
        logging_check_call(cs.logging_names, ctx, m, n);
        check_method_args(ctx, m, n);
        if (g.is_open(7))
            check_nested_min_max(ctx, m, n);
        if (g.is_open(2))
            nonascii_check_call_keywords(ctx, m, n);
        if (g.is_open(73))
            refactoring_check_len_call(ctx, m, n);
        if (g.is_open(65))
            refactoring_check_keys_and_split(ctx, m, n);
        if (g.is_open(56))
            refactoring_check_call(cs.refactoring, ctx, m, n);
        stdlib_check_call(ctx, m, n);
        strings_check_str_call(ctx, m, n);
        if (g.is_open(68))
            check_call_implicit_concat(ctx, m, n);
        check_call_star_arguments(ctx, m, n);
        check_call(ctx, m, n);
        if (g.is_open(4))
            check_unnecessary_dunder_call(ctx, m, n);
        break;
    case 18: // Await
        every();
        check_await_outside_async(ctx, m, n);
        break;
    case 19: // BinOp
        if (g.is_open(39))
            exceptions_check_binop(ctx, m, n);
        every();
        strings_check_percent_format(ctx, m, n);
        break;
    case 20: // Compare
        if (g.is_open(8))
            check_bad_chained_comparison(ctx, m, n);
        if (g.is_open(31))
            check_basic_comparison(ctx, m, n);
        if (g.is_open(39))
            exceptions_check_compare(ctx, m, n);
        every();
        if (g.is_open(75))
            refactoring_check_compare_booleaness(ctx, m, n, g.open[76], g.open[77]);
        check_membership_test(ctx, m, n);
        break;
    case 21: // Dict
        if (g.is_open(22))
            check_duplicate_key(ctx, m, n);
        every();
        check_dict_keys_hashable(ctx, m, n);
        break;
    case 22: // Set
        if (g.is_open(23))
            check_duplicate_value(ctx, m, n);
        every();
        if (g.is_open(68))
            check_set_implicit_concat(ctx, m, n);
        check_set_members_hashable(ctx, m, n);
        break;
    case 23: // For
        if (g.is_open(19))
            check_for_target_redeclared(ctx, m, n);
        if (g.is_open(29))
            check_useless_else_on_loop(ctx, m, n);
        every();
        note_first_non_import_definition(cs.imports, ctx, m, n);
        moditer_check_for(ctx, m, n);
        if (g.is_open(64))
            refactoring_check_for_iteration(ctx, m, n);
        if (g.is_open(48))
            refactoring_check_for_block(cs.refactoring, ctx, m, n);
        check_for_iterable(ctx, m, n);
        check_dict_iteration_unpacking(ctx, m, n);
        if (g.is_open(41))
            check_for_dict_unpacking(ctx, m, n);
        break;
    case 24: // While
        if (g.is_open(29))
            check_useless_else_on_loop(ctx, m, n);
        every();
        note_first_non_import_definition(cs.imports, ctx, m, n);
        if (g.is_open(47))
            refactoring_check_loop_or_try_block(cs.refactoring, ctx, m, n);
        break;
    case 25: // AsyncFor
        every();
        check_async_for_iterable(ctx, m, n);
        break;
    case 26: // AsyncWith
        check_async_with_context_manager(ctx, m, n);
        every();
        break;
    case 27: // Yield
        check_yield_outside_function(ctx, m, n);
        every();
        if (g.is_open(57))
            refactoring_check_yield_in_for(ctx, m, n);
        break;
    case 28: // YieldFrom
        check_yield_outside_function(ctx, m, n);
        every();
        check_yield_from_iterable(ctx, m, n);
        break;
    case 29: // Subscript
        every();
        check_subscript(ctx, m, n);
        check_potential_index_error(ctx, m, n);
        break;
    case 30: // With
        if (g.is_open(24))
            check_confusing_with(ctx, m, n);
        every();
        if (g.is_open(50))
            refactoring_check_with(cs.refactoring, ctx, m, n);
        if (g.is_open(5))
            check_useless_with_lock(ctx, m, n);
        check_with_items(ctx, m, n);
        break;
    case 31: // UnaryOp
        check_nonexistent_operator(ctx, m, n);
        every();
        if (g.is_open(74))
            refactoring_check_not_len(ctx, m, n);
        if (g.is_open(63))
            refactoring_check_not_negation(ctx, m, n);
        check_unary_operand(ctx, m, n);
        break;
    case 32: // Attribute
        check_member_access(cs.classes, ctx, m, n);
        every();
        if (g.is_open(9))
            deprecated_check_attribute(ctx, m, n);
        if (g.is_open(10))
            check_attribute_member(cs.typecheck, ctx, m, n);
        break;
    case 33: // Return
        if (g.is_open(27)) {
            check_unreachable(ctx, m, n);
            check_lost_exception(cs.try_stack, ctx, m, n, "return", false);
        }
        check_return_outside_function(ctx, m, n);
        every();
        if (g.is_open(60))
            refactoring_check_ternary_and_swap(cs.refactoring, ctx, m, n);
        break;
    case 34: // Break
        if (g.is_open(27)) {
            check_unreachable(ctx, m, n);
            check_lost_exception(cs.try_stack, ctx, m, n, "break", true);
        }
        check_not_in_loop(ctx, m, n, "break");
        every();
        break;
    case 35: // Continue
        if (g.is_open(28))
            check_unreachable(ctx, m, n);
        check_not_in_loop(ctx, m, n, "continue");
        every();
        break;
    case 36: // Nonlocal
        check_nonlocal_binding(ctx, m, n);
        every();
        break;
    case 37: // Starred
        check_starred_outside_assignment(ctx, m, n);
        every();
        break;
    case 38: // Raise
        if (g.is_open(28))
            check_unreachable(ctx, m, n);
        exceptions_check_raise(ctx, m, n);
        every();
        if (g.is_open(55))
            refactoring_check_raise_stopiteration(ctx, m, n);
        break;
    case 39: // Try
        if (g.is_open(14))
            check_return_in_finally(cs.try_stack, ctx, m, n);
        exceptions_check_try(ctx, m, n);
        every();
        note_first_non_import_statement(cs.imports, ctx, m, n);
        if (g.is_open(47))
            refactoring_check_loop_or_try_block(cs.refactoring, ctx, m, n);
        break;
    case 40: // TryStar
        exceptions_check_try(ctx, m, n);
        every();
        break;
    case 41: // Match
        every();
        check_bare_name_capture(ctx, m, n);
        break;
    case 42: // MatchClass
        every();
        check_match_class_patterns(ctx, m, n);
        break;
    case 43: // Global
        every();
        if (g.is_open(2))
            nonascii_check_global_names(ctx, m, n);
        if (g.is_open(40))
            check_global_statement(ctx, m, n);
        break;
    case 44: // NamedExpr
        every();
        if (g.is_open(6))
            check_lambda_namedexpr(ctx, m, n);
        break;
    case 45: // Decorators
        every();
        if (g.is_open(11))
            deprecated_check_decorators(ctx, m, n);
        break;
    case 46: // Assert
        if (g.is_open(17))
            check_assert(ctx, m, n);
        every();
        break;
    case 47: // Pass
        if (g.is_open(30))
            check_unnecessary_pass(ctx, m, n);
        every();
        break;
    case 48: // ExceptHandler
        every();
        if (g.is_open(49))
            refactoring_check_except_target(ctx, m, n);
        if (g.is_open(43))
            check_except_handler_name(cs.variables, ctx, m, n);
        break;
    case 49: // Const
        every();
        if (g.is_open(67))
            refactoring_check_fstring_candidate(ctx, m, n);
        if (g.is_open(69))
            check_redundant_u_prefix(ctx, m, n);
        if (g.is_open(71))
            check_unnecessary_ellipsis(ctx, m, n);
        if (g.is_open(42))
            record_string_annotation_names(cs.variables, ctx, m, n);
        break;
    case 50: // Arguments
        every();
        if (g.is_open(38))
            record_type_comment_argument_names(cs.variables, ctx, m, n);
        break;
    case 51: // BoolOp
        every();
        if (g.is_open(58))
            refactoring_check_boolop(cs.refactoring, ctx, m, n);
        break;
    case 52: // AugAssign
        every();
        if (g.is_open(61))
            refactoring_check_augassign_join(ctx, m, n);
        break;
    case 53: // List
        every();
        if (g.is_open(68))
            check_list_implicit_concat(ctx, m, n);
        break;
    case 54: // Tuple
        every();
        if (g.is_open(68))
            check_tuple_implicit_concat(ctx, m, n);
        break;
    case 55: // MatchAs
        every();
        if (g.is_open(72))
            check_match_class_bind_self(ctx, m, n);
        break;
    case 56: // JoinedStr
        every();
        if (g.is_open(70))
            check_fstring_without_interpolation(ctx, m, n);
        break;
    default:
        every();
        break;
    }
}

void run_leave_steps(WalkerState& state, CheckerCtx& ctx, WalkerCategory cat, ModId m, NodeId n) {
    const CheckerGates& g = state.gates;
    CheckerSet& cs = state.checkers;
    switch (cat) {
    case 0: // Module
        check_import_order(cs.imports, ctx);
        if (g.is_open(54))
            refactoring_leave_module(cs.refactoring, ctx);
        check_module_end(cs.variables, ctx, m, n);
        break;
    case 3: // ClassDef
        check_class_members_at_end(cs.classes, ctx, m, n);
        if (g.is_open(82))
            design_check_public_methods(ctx, m, n);
        if (g.is_open(54))
            refactoring_leave_class(cs.refactoring, ctx);
        leave_class_scope(cs.variables, ctx, m, n);
        break;
    case 4: // FunctionDef
        check_method_end(cs.classes, ctx, m, n);
        if (g.is_open(84))
            design_leave_function(cs.design, ctx, m, n);
        if (g.is_open(53))
            refactoring_leave_function(cs.refactoring, ctx, m, n);
        check_function_end(cs.variables, ctx, m, n);
        break;
    case 5: // AsyncFunctionDef
        check_method_end(cs.classes, ctx, m, n);
        if (g.is_open(84))
            design_leave_function(cs.design, ctx, m, n);
        check_function_end(cs.variables, ctx, m, n);
        break;
    case 6: // Lambda
    case 7: // the comprehension expressions
        pop_scope(cs.variables);
        break;
    case 12: // Assign
    case 23: // For
    case 30: // With
        if (g.is_open(38))
            record_type_comment_names(cs.variables, ctx, m, n);
        break;
    case 39: // Try
        if (g.is_open(14) && !cs.try_stack.empty())
            cs.try_stack.pop_back();
        break;
    case 48: // ExceptHandler
        if (g.is_open(43))
            leave_except_handler(cs.variables, ctx, m, n);
        break;
    default:
        break;
    }
}

namespace {

// One open node of the walk: its children are ids[first, end) of the shared child
// list, and `next` is the next one to visit.
struct WalkFrame {
    ModId m;
    NodeId n;
    WalkerCategory category;
    std::uint32_t first;
    std::uint32_t next;
    std::uint32_t end;
};

} // namespace

void visit_node(WalkerState& state, CheckerCtx& ctx, ModId m, NodeId n) {
    std::vector<WalkFrame> frames;
    std::vector<NodeId> ids;
    auto enter = [&](NodeId id) {
        WalkerCategory cat = walker_category(node_kind(ctx.graph, {m, id}));
        run_enter_steps(state, ctx, cat, m, id);
        // The hooks may have added modules and nodes: the tree is fetched anew.
        auto first = static_cast<std::uint32_t>(ids.size());
        node_children(module_tree(ctx.graph, m), id, ids);
        frames.push_back({m, id, cat, first, first, static_cast<std::uint32_t>(ids.size())});
    };
    if (emission_stopped(ctx))
        return;
    enter(n);
    while (!frames.empty()) {
        // Once stopped, the walk ends: nothing more is entered, no open node is left.
        if (emission_stopped(ctx))
            return;
        WalkFrame& top = frames.back();
        if (top.next < top.end) {
            NodeId child = ids[top.next++];
            enter(child);
            continue;
        }
        WalkFrame done = top;
        frames.pop_back();
        ids.resize(done.first);
        run_leave_steps(state, ctx, done.category, done.m, done.n);
    }
}

void walk_module(CheckerSet& checkers, ModuleGraph& graph, ModId mod_id, const CheckerGates& gates,
                 CheckerCallbacks& callbacks, bool& abort, const StringTokenMap& string_tokens) {
    checkers.format_lines.clear();
    // An aborted walk of an earlier module skips its leave steps, so its entries may
    // still be here.
    checkers.try_stack.clear();
    checkers.classes.first_param_stack.clear();
    checkers.cache.scope_binding_lines.reset();
    checkers.cache.scope_has_nonlocal.reset();
    CheckerCtx ctx{graph,
                   checkers.cache,
                   callbacks,
                   abort,
                   string_tokens,
                   mod_id,
                   gates.open[CheckerGates::kNotErrorsOnly]};
    WalkerState state{checkers, gates, module_has_future_annotations(graph, mod_id)};
    visit_node(state, ctx, mod_id, 0);
}

} // namespace vexorin
