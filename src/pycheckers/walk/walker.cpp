// The walk of one module: every node once, in pre-order, with the hooks of its
// kind in their fixed order, each gated hook only behind its open gate.
#include "pycheckers/walk/walker.h"

#include "pyast/children.h"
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
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {

// The step shared by all kinds, called by run_enter_steps at a fixed place among the kind's own
// hooks. Under the Design gate a node goes to the hook of its kind or, failing that, to the plain
// statement count.
void visit_every_node(WalkerState& state, CheckerCtx& ctx, NodeId n) {
    const CheckerGates& g = state.gates;
    const GNode node{ctx.module_id, n};
    CheckerSet& cs = state.checkers;
    if (g.is_open(Gate::Design)) {
        switch (node_lookup::node_kind(ctx.graph, node)) {
        case NodeKind::ClassDef:
            // The narrower gate chooses the hook, not whether the node is seen: with DesignClass
            // closed, the class still goes to the statement count. Functions and `if` follow the
            // same pattern.
            if (g.is_open(Gate::DesignClass)) {
                design_check_class(ctx, n);
                break;
            }
            design_count_statement(cs.design, node_lookup::graph_node(ctx.graph, node));
            break;
        case NodeKind::FunctionDef:
        case NodeKind::AsyncFunctionDef:
            if (g.is_open(Gate::DesignEnterFunction)) {
                // The leave hook runs behind DesignLeaveFunction, so the entry hook is told
                // whether it will be called for this function.
                design_enter_function(cs.design, ctx, n, g.is_open(Gate::DesignLeaveFunction));
                break;
            }
            design_count_statement(cs.design, node_lookup::graph_node(ctx.graph, node));
            break;
        case NodeKind::If:
            if (g.is_open(Gate::DesignIf)) {
                design_on_if(cs.design, ctx, n);
                break;
            }
            design_count_statement(cs.design, node_lookup::graph_node(ctx.graph, node));
            break;
        // Loops, returns, tries and matches have no narrower gate, so their hooks run whenever
        // Design is open. AsyncFor and TryStar are not listed and fall to the default count.
        case NodeKind::For:
        case NodeKind::While:
            design_on_loop(cs.design, ctx, n);
            break;
        case NodeKind::Return:
            design_on_return(cs.design);
            break;
        case NodeKind::Try:
            design_on_try(cs.design, ctx, n);
            break;
        case NodeKind::Match:
            design_on_match(cs.design, ctx, n);
            break;
        default:
            design_count_statement(cs.design, node_lookup::graph_node(ctx.graph, node));
            break;
        }
    }
    // Independent of Design: this test runs for a node of any kind even when the design checks are
    // off.
    if (g.is_open(Gate::Format))
        check_multiple_statements(cs.format_lines, ctx, n);
}

// Runs the entry hooks of one node before its children are visited. The calls above every() come
// before the shared step and the rest after it. Emitters pass messages on at once, so moving a
// call changes the order in which the sink receives a node's messages.
void run_enter_steps(WalkerState& state, CheckerCtx& ctx, NodeKind kind, NodeId n) {
    const CheckerGates& g = state.gates;
    CheckerSet& cs = state.checkers;
    auto every = [&] { visit_every_node(state, ctx, n); };
    switch (kind) {
    case NodeKind::Module:
        if (g.is_open(Gate::ModuleDocstring))
            check_docstring(ctx, "module", n, true);
        if (g.is_open(Gate::DefinitionNames))
            check_module_name(ctx, n);
        every();
        imports_enter_module(cs.imports, ctx, n);
        // Cleared before any import is visited, so names recorded in an earlier module do not
        // count in this one.
        clear_logging_names(cs.logging_names);
        if (g.is_open(Gate::NonAsciiFileName))
            nonascii_check_file_name(ctx, n);
        // Opens the module's scope before its children are walked; check_module_end receives the
        // same state when the module is left.
        enter_module_scope(cs.variables, ctx, n);
        break;
    case NodeKind::Import:
        every();
        imports_check_import(cs.imports, ctx, n);
        // The names noted here are read by logging_check_call at later Call nodes. Pre-order means
        // that a call sees the imports walked before it.
        logging_record_import(cs.logging_names, ctx, n);
        if (g.is_open(Gate::NonAsciiImportNames))
            nonascii_check_import_names(ctx, n);
        if (g.is_open(Gate::DeprecatedImport))
            deprecated_check_import(ctx, n);
        check_import_names(ctx, n);
        break;
    case NodeKind::ImportFrom:
        every();
        imports_check_importfrom(cs.imports, ctx, n);
        if (g.is_open(Gate::NonAsciiImportNames))
            nonascii_check_import_names(ctx, n);
        if (g.is_open(Gate::DeprecatedImport)) {
            // Worked out inside the gate because the deprecation test is the one user of the name.
            std::string module_name = importfrom_module_name(ctx.graph, ctx.module_id, n);
            deprecated_check_importfrom(ctx, n, module_name);
        }
        check_import_from_names(ctx, n);
        break;
    case NodeKind::ClassDef:
        if (g.is_open(Gate::ClassDocstring))
            check_class_docstring(ctx, n);
        if (g.is_open(Gate::DefinitionNames))
            check_class_names(ctx, n);
        check_function_redefined(ctx, "class", n);
        check_class_definition(ctx, n);
        every();
        note_first_non_import_definition(cs.imports, ctx, n);
        if (g.is_open(Gate::NonAsciiNames))
            nonascii_check_class_names(ctx, n);
        check_metaclass(ctx, n);
        // Comes after the checks of the class node itself; leave_class_scope is its counterpart
        // once the body has been walked.
        enter_class_scope(cs.variables, ctx, n);
        break;
    case NodeKind::FunctionDef:
        if (g.is_open(Gate::ContextManagerCleanup))
            check_contextmanager_cleanup(ctx, n);
        if (g.is_open(Gate::FunctionDocstring))
            check_function_docstring(ctx, n);
        if (g.is_open(Gate::DefinitionNames))
            check_function_names(ctx, n);
        if (g.is_open(Gate::DangerousDefault))
            check_dangerous_default(ctx, n);
        check_function_definition(ctx, n);
        check_special_method_signature(ctx, n);
        // The class checker gets the same function again in check_method_end, after the body has
        // been walked.
        check_method_definition(cs.classes, ctx, n);
        every();
        note_first_non_import_definition(cs.imports, ctx, n);
        check_super_call_arguments(ctx, n);
        if (g.is_open(Gate::NonAsciiNames))
            nonascii_check_function_names(ctx, n);
        // Entry runs under the broad Refactoring gate, while the leave step has a gate of its own,
        // RefactoringLeaveFunction. The checker can therefore be entered for a function without
        // being told of its end.
        if (g.is_open(Gate::Refactoring))
            refactoring_enter_function(cs.refactoring, ctx, n);
        stdlib_check_function_decorators(ctx, n);
        if (g.is_open(Gate::KeywordBeforeVararg))
            check_keyword_before_vararg(ctx, n);
        // The last entry step, so the tests above run before the variables checker takes up the
        // function; check_function_end follows when the function is left.
        check_function_def(cs.variables, ctx, n);
        break;
    case NodeKind::AsyncFunctionDef:
        // The FunctionDef steps with the yield test first, but without the import
        // position note, the refactoring entry and the standard-library decorator
        // test: those checkers look at plain function definitions only.
        check_yield_in_async_function(ctx, n);
        if (g.is_open(Gate::ContextManagerCleanup))
            check_contextmanager_cleanup(ctx, n);
        if (g.is_open(Gate::FunctionDocstring))
            check_function_docstring(ctx, n);
        if (g.is_open(Gate::DefinitionNames))
            check_function_names(ctx, n);
        if (g.is_open(Gate::DangerousDefault))
            check_dangerous_default(ctx, n);
        check_function_definition(ctx, n);
        check_special_method_signature(ctx, n);
        check_method_definition(cs.classes, ctx, n);
        every();
        check_super_call_arguments(ctx, n);
        if (g.is_open(Gate::NonAsciiNames))
            nonascii_check_function_names(ctx, n);
        if (g.is_open(Gate::KeywordBeforeVararg))
            check_keyword_before_vararg(ctx, n);
        check_function_def(cs.variables, ctx, n);
        break;
    case NodeKind::Lambda:
        if (g.is_open(Gate::UnnecessaryLambda))
            check_unnecessary_lambda(ctx, n);
        every();
        // Lambdas and the four comprehension kinds each enter a scope here or below, and
        // leave_expression_scope ends it for all five. A new kind that enters such a scope needs a
        // case in run_leave_steps too.
        enter_lambda_scope(cs.variables, ctx, n);
        break;
    case NodeKind::ListComp:
    case NodeKind::SetComp:
    case NodeKind::DictComp:
    case NodeKind::GeneratorExp:
        every();
        check_comprehension_iterables(ctx, n);
        enter_comprehension_scope(cs.variables, ctx, n);
        break;
    // One `for` clause within a comprehension. The scope belongs to the enclosing ListComp,
    // SetComp, DictComp or GeneratorExp, so this case enters none and has no leave step.
    case NodeKind::Comprehension:
        if (g.is_open(Gate::ConstantTest))
            check_comprehension_constant_tests(ctx, n);
        every();
        note_first_non_import_statement(cs.imports, ctx, n);
        if (g.is_open(Gate::ComprehensionIteration))
            refactoring_check_comprehension_iteration(ctx, n);
        if (g.is_open(Gate::RefactoringComprehension))
            refactoring_check_comprehension(ctx, n);
        break;
    // A deleted name goes through the same check as a name that is read; names being bound arrive
    // as AssignName.
    case NodeKind::Name:
    case NodeKind::DelName:
        every();
        check_name_use(cs.variables, ctx, n);
        break;
    case NodeKind::AssignName:
        if (g.is_open(Gate::AssignNameStyle))
            check_assign_name_style(ctx, n);
        every();
        check_match_args_definition(ctx, n);
        if (g.is_open(Gate::NonAsciiNames))
            nonascii_check_assign_name(ctx, n);
        check_augassign_target(cs.variables, ctx, n);
        break;
    case NodeKind::Assign:
        if (g.is_open(Gate::SelfAssignment))
            check_self_assignment(ctx, n);
        check_starred_assignment(ctx, n);
        if (g.is_open(Gate::ClassmethodCallAssignment))
            check_classmethod_call_assignment(cs.classes, ctx, n);
        every();
        note_first_non_import_statement(cs.imports, ctx, n);
        if (g.is_open(Gate::LambdaExpressions))
            check_lambda_assignment(ctx, n);
        if (g.is_open(Gate::RefactoringAssign))
            refactoring_check_assign(cs.refactoring, ctx, n);
        if (g.is_open(Gate::ImplicitStrConcat))
            check_assign_implicit_concat(ctx, n);
        check_assign_from_call(ctx, n);
        check_assign_unpacking(ctx, n);
        break;
    // An attribute that is assigned to. Reads arrive as Attribute, with hooks of their own, so the
    // member and deprecation tests there do not run here.
    case NodeKind::AssignAttr:
        check_attribute_assignment(cs.classes, ctx, n);
        every();
        note_first_non_import_statement(cs.imports, ctx, n);
        break;
    case NodeKind::Expr:
        if (g.is_open(Gate::ExpressionStatement))
            check_expression_statement(ctx, n);
        every();
        note_first_non_import_statement(cs.imports, ctx, n);
        break;
    case NodeKind::If:
        if (g.is_open(Gate::ConstantTest))
            check_if_constant_test(ctx, n);
        every();
        note_first_non_import_statement(cs.imports, ctx, n);
        if (g.is_open(Gate::RefactoringIf))
            refactoring_check_if(cs.refactoring, ctx, n);
        break;
    // Shares the constant test with the `if` statement, but the later refactoring step has its own
    // gate and hook.
    case NodeKind::IfExp:
        if (g.is_open(Gate::ConstantTest))
            check_if_constant_test(ctx, n);
        every();
        note_first_non_import_statement(cs.imports, ctx, n);
        if (g.is_open(Gate::RefactoringIfExp))
            refactoring_check_ifexp(ctx, n);
        break;
    case NodeKind::Call:
        if (g.is_open(Gate::BasicCall))
            check_basic_call(ctx, n);
        if (g.is_open(Gate::AbstractInstantiation))
            check_abstract_instantiation(ctx, n);
        check_dataclass_field_call(ctx, n);
        every();
        if (g.is_open(Gate::DeprecatedDynamicImport))
            deprecated_check_dynamic_import(ctx, n);
        if (g.is_open(Gate::LambdaExpressions))
            check_direct_lambda_call(ctx, n);
        // Relies on the logging names gathered from Import nodes earlier in this walk.
        logging_check_call(cs.logging_names, ctx, n);
        check_method_args(ctx, n);
        if (g.is_open(Gate::NestedMinMax))
            check_nested_min_max(ctx, n);
        if (g.is_open(Gate::NonAsciiNames))
            nonascii_check_call_keywords(ctx, n);
        if (g.is_open(Gate::LenCall))
            refactoring_check_len_call(ctx, n);
        if (g.is_open(Gate::KeysAndSplit))
            refactoring_check_keys_and_split(ctx, n);
        if (g.is_open(Gate::RefactoringCall))
            refactoring_check_call(cs.refactoring, ctx, n);
        stdlib_check_call(ctx, n);
        strings_check_str_call(ctx, n);
        if (g.is_open(Gate::ImplicitStrConcat))
            check_call_implicit_concat(ctx, n);
        check_call_star_arguments(ctx, n);
        check_call(ctx, n);
        if (g.is_open(Gate::UnnecessaryDunderCall))
            check_unnecessary_dunder_call(ctx, n);
        break;
    case NodeKind::Await:
        every();
        check_await_outside_async(ctx, n);
        break;
    case NodeKind::BinOp:
        // The same gate governs the exception test for comparisons, so both run or neither does.
        if (g.is_open(Gate::WrongExceptionOperation))
            exceptions_check_binop(ctx, n);
        every();
        strings_check_percent_format(ctx, n);
        break;
    case NodeKind::Compare:
        if (g.is_open(Gate::BadChainedComparison))
            check_bad_chained_comparison(ctx, n);
        if (g.is_open(Gate::BasicComparison))
            check_basic_comparison(ctx, n);
        if (g.is_open(Gate::WrongExceptionOperation))
            exceptions_check_compare(ctx, n);
        every();
        // The outer gate decides whether the hook runs at all; the two flags tell it which of the
        // narrower tests are on. It can thus run with both flags false.
        if (g.is_open(Gate::CompareBooleaness))
            refactoring_check_compare_booleaness(ctx, n, g.is_open(Gate::BooleanessNotComparison),
                                                 g.is_open(Gate::BooleanessComparisonToZero));
        check_membership_test(ctx, n);
        break;
    case NodeKind::Dict:
        if (g.is_open(Gate::DuplicateKey))
            check_duplicate_key(ctx, n);
        every();
        check_dict_keys_hashable(ctx, n);
        break;
    case NodeKind::Set:
        if (g.is_open(Gate::DuplicateValue))
            check_duplicate_value(ctx, n);
        every();
        if (g.is_open(Gate::ImplicitStrConcat))
            check_set_implicit_concat(ctx, n);
        check_set_members_hashable(ctx, n);
        break;
    case NodeKind::For:
        if (g.is_open(Gate::ForTargetRedeclared))
            check_for_target_redeclared(ctx, n);
        if (g.is_open(Gate::UselessElseOnLoop))
            check_useless_else_on_loop(ctx, n);
        every();
        // For and While go through the definition note, as ClassDef and FunctionDef do. Assign,
        // AssignAttr, Expr, If, IfExp, Try and Comprehension use the statement note, so the two
        // calls are not interchangeable.
        note_first_non_import_definition(cs.imports, ctx, n);
        moditer_check_for(ctx, n);
        if (g.is_open(Gate::ForIteration))
            refactoring_check_for_iteration(ctx, n);
        if (g.is_open(Gate::RefactoringForBlock))
            refactoring_check_for_block(cs.refactoring, ctx, n);
        check_for_iterable(ctx, n);
        check_dict_iteration_unpacking(ctx, n);
        if (g.is_open(Gate::ForDictUnpacking))
            check_for_dict_unpacking(ctx, n);
        break;
    case NodeKind::While:
        if (g.is_open(Gate::UselessElseOnLoop))
            check_useless_else_on_loop(ctx, n);
        every();
        note_first_non_import_definition(cs.imports, ctx, n);
        if (g.is_open(Gate::RefactoringLoopOrTryBlock))
            refactoring_check_loop_or_try_block(cs.refactoring, ctx, n);
        break;
    // None of the For hooks run for an async loop: beyond the shared step, it gets just its own
    // iterable test.
    case NodeKind::AsyncFor:
        every();
        check_async_for_iterable(ctx, n);
        break;
    // Likewise apart from With: neither the lock test nor the refactoring step sees an `async
    // with`.
    case NodeKind::AsyncWith:
        check_async_with_context_manager(ctx, n);
        every();
        break;
    case NodeKind::Yield:
        check_yield_outside_function(ctx, n);
        every();
        if (g.is_open(Gate::UseYieldFrom))
            refactoring_check_yield_in_for(ctx, n);
        break;
    case NodeKind::YieldFrom:
        // Yield and YieldFrom both make this test ahead of the shared step, but the iterable test
        // below is for `yield from` alone.
        check_yield_outside_function(ctx, n);
        every();
        check_yield_from_iterable(ctx, n);
        break;
    case NodeKind::Subscript:
        every();
        check_subscript(ctx, n);
        check_potential_index_error(ctx, n);
        break;
    case NodeKind::With:
        if (g.is_open(Gate::ConfusingWith))
            check_confusing_with(ctx, n);
        every();
        if (g.is_open(Gate::RefactoringWith))
            refactoring_check_with(cs.refactoring, ctx, n);
        if (g.is_open(Gate::UselessWithLock))
            check_useless_with_lock(ctx, n);
        check_with_items(ctx, n);
        break;
    case NodeKind::UnaryOp:
        check_nonexistent_operator(ctx, n);
        every();
        if (g.is_open(Gate::NotLen))
            refactoring_check_not_len(ctx, n);
        if (g.is_open(Gate::NotNegation))
            refactoring_check_not_negation(ctx, n);
        check_unary_operand(ctx, n);
        break;
    case NodeKind::Attribute:
        check_member_access(cs.classes, ctx, n);
        every();
        if (g.is_open(Gate::DeprecatedAttribute))
            deprecated_check_attribute(ctx, n);
        if (g.is_open(Gate::NoMember))
            check_attribute_member(ctx, n);
        break;
    case NodeKind::Return:
        // One gate covers two checks, so both run when the messages of either are enabled. The
        // second reads the try stack, which the Try case and leave_try handle in the course of the
        // walk.
        if (g.is_open(Gate::UnreachableOrLostException)) {
            check_unreachable(ctx, n);
            check_lost_exception(cs.try_stack, ctx, n, "return", false);
        }
        check_return_outside_function(ctx, n);
        every();
        if (g.is_open(Gate::TernaryAndSwap))
            refactoring_check_ternary_and_swap(cs.refactoring, ctx, n);
        break;
    case NodeKind::Break:
        if (g.is_open(Gate::UnreachableOrLostException)) {
            check_unreachable(ctx, n);
            check_lost_exception(cs.try_stack, ctx, n, "break", true);
        }
        check_not_in_loop(ctx, n, "break");
        every();
        break;
    // Unlike Return and Break, this case does not consult the try stack, so its gate covers the
    // unreachable test alone.
    case NodeKind::Continue:
        if (g.is_open(Gate::Unreachable))
            check_unreachable(ctx, n);
        check_not_in_loop(ctx, n, "continue");
        every();
        break;
    case NodeKind::Nonlocal:
        check_nonlocal_binding(ctx, n);
        every();
        break;
    case NodeKind::Starred:
        check_starred_outside_assignment(ctx, n);
        every();
        break;
    case NodeKind::Raise:
        if (g.is_open(Gate::Unreachable))
            check_unreachable(ctx, n);
        exceptions_check_raise(ctx, n);
        every();
        if (g.is_open(Gate::RaiseStopIteration))
            refactoring_check_raise_stopiteration(ctx, n);
        break;
    case NodeKind::Try:
        // The same gate guards leave_try in run_leave_steps. The two must stay under one gate, or
        // the stack's entry and leave steps would no longer match.
        if (g.is_open(Gate::TryStackAndReturnInFinally))
            check_return_in_finally(cs.try_stack, ctx, n);
        exceptions_check_try(ctx, n);
        every();
        note_first_non_import_statement(cs.imports, ctx, n);
        if (g.is_open(Gate::RefactoringLoopOrTryBlock))
            refactoring_check_loop_or_try_block(cs.refactoring, ctx, n);
        break;
    // Shares exceptions_check_try with Try but leaves the try stack alone, and accordingly has no
    // leave step.
    case NodeKind::TryStar:
        exceptions_check_try(ctx, n);
        every();
        break;
    case NodeKind::Match:
        every();
        check_bare_name_capture(ctx, n);
        break;
    case NodeKind::MatchClass:
        every();
        check_match_class_patterns(ctx, n);
        break;
    case NodeKind::Global:
        every();
        if (g.is_open(Gate::NonAsciiNames))
            nonascii_check_global_names(ctx, n);
        if (g.is_open(Gate::GlobalStatement))
            check_global_statement(ctx, n);
        break;
    case NodeKind::NamedExpr:
        every();
        if (g.is_open(Gate::LambdaExpressions))
            check_lambda_namedexpr(ctx, n);
        break;
    case NodeKind::Decorators:
        every();
        if (g.is_open(Gate::DeprecatedDecorators))
            deprecated_check_decorators(ctx, n);
        break;
    case NodeKind::Assert:
        if (g.is_open(Gate::Assert))
            check_assert(ctx, n);
        every();
        break;
    case NodeKind::Pass:
        if (g.is_open(Gate::UnnecessaryPass))
            check_unnecessary_pass(ctx, n);
        every();
        break;
    case NodeKind::ExceptHandler:
        every();
        if (g.is_open(Gate::RefactoringExceptTarget))
            refactoring_check_except_target(ctx, n);
        // Paired with leave_except_handler, which runs behind the same gate once the handler's
        // body has been walked.
        if (g.is_open(Gate::ExceptHandlerName))
            check_except_handler_name(cs.variables, ctx, n);
        break;
    case NodeKind::Const:
        every();
        if (g.is_open(Gate::FStringCandidate))
            refactoring_check_fstring_candidate(ctx, n);
        if (g.is_open(Gate::RedundantUPrefix))
            check_redundant_u_prefix(ctx, n);
        if (g.is_open(Gate::UnnecessaryEllipsis))
            check_unnecessary_ellipsis(ctx, n);
        if (g.is_open(Gate::StringAnnotationNames))
            record_string_annotation_names(cs.variables, ctx, n);
        break;
    case NodeKind::Arguments:
        every();
        // Names in type comments are gathered unless the run reports errors only; the leave step
        // for Assign, For and With applies the same condition.
        if (g.is_open(Gate::NotErrorsOnly))
            record_type_comment_argument_names(cs.variables, ctx, n);
        break;
    case NodeKind::BoolOp:
        every();
        if (g.is_open(Gate::RefactoringBoolOp))
            refactoring_check_boolop(cs.refactoring, ctx, n);
        break;
    case NodeKind::AugAssign:
        every();
        if (g.is_open(Gate::AugAssignJoin))
            refactoring_check_augassign_join(ctx, n);
        break;
    case NodeKind::List:
        every();
        if (g.is_open(Gate::ImplicitStrConcat))
            check_list_implicit_concat(ctx, n);
        break;
    case NodeKind::Tuple:
        every();
        if (g.is_open(Gate::ImplicitStrConcat))
            check_tuple_implicit_concat(ctx, n);
        break;
    case NodeKind::MatchAs:
        every();
        if (g.is_open(Gate::MatchClassBindSelf))
            check_match_class_bind_self(ctx, n);
        break;
    case NodeKind::JoinedStr:
        every();
        if (g.is_open(Gate::FStringWithoutInterpolation))
            check_fstring_without_interpolation(ctx, n);
        break;
    default: // a kind without hooks of its own
        every();
        break;
    }
}

// Runs after the whole subtree of the node has been walked, so these hooks can judge what was
// gathered below it. It is not called for nodes still open when emission stops.
void run_leave_steps(WalkerState& state, CheckerCtx& ctx, NodeKind kind, NodeId n) {
    const CheckerGates& g = state.gates;
    CheckerSet& cs = state.checkers;
    switch (kind) {
    case NodeKind::Module:
        // Has to wait for the end of the module, when the imports have all been visited.
        check_import_order(cs.imports, ctx);
        if (g.is_open(Gate::RefactoringLeaveModuleOrClass))
            refactoring_leave_module(cs.refactoring, ctx);
        check_module_end(cs.variables, ctx, n);
        break;
    case NodeKind::ClassDef:
        check_class_members_at_end(cs.classes, ctx, n);
        if (g.is_open(Gate::DesignPublicMethods))
            design_check_public_methods(ctx, n);
        if (g.is_open(Gate::RefactoringLeaveModuleOrClass))
            refactoring_leave_class(cs.refactoring, ctx);
        // Comes last, so the class checks above it run before the variables checker leaves the
        // scope.
        leave_class_scope(cs.variables, ctx, n);
        break;
    case NodeKind::FunctionDef:
        check_method_end(cs.classes, ctx, n);
        if (g.is_open(Gate::DesignLeaveFunction))
            design_leave_function(cs.design, ctx, n);
        // Has no counterpart in the AsyncFunctionDef case, just as the entry step has none there.
        if (g.is_open(Gate::RefactoringLeaveFunction))
            refactoring_leave_function(cs.refactoring, ctx, n);
        check_function_end(cs.variables, ctx, n);
        break;
    case NodeKind::AsyncFunctionDef:
        // No refactoring leave step: that checker looks at plain definitions only.
        check_method_end(cs.classes, ctx, n);
        if (g.is_open(Gate::DesignLeaveFunction))
            design_leave_function(cs.design, ctx, n);
        check_function_end(cs.variables, ctx, n);
        break;
    case NodeKind::Lambda:
    case NodeKind::ListComp:
    case NodeKind::SetComp:
    case NodeKind::DictComp:
    case NodeKind::GeneratorExp:
        leave_expression_scope(cs.variables);
        break;
    case NodeKind::Assign:
    // Recorded on leaving, hence after the names inside the statement have been visited.
    case NodeKind::For:
    case NodeKind::With:
        if (g.is_open(Gate::NotErrorsOnly))
            record_type_comment_names(cs.variables, ctx, n);
        break;
    case NodeKind::Try:
        if (g.is_open(Gate::TryStackAndReturnInFinally))
            leave_try(cs.try_stack);
        break;
    case NodeKind::ExceptHandler:
        if (g.is_open(Gate::ExceptHandlerName))
            leave_except_handler(cs.variables, ctx, n);
        break;
    default:
        break;
    }
}

namespace {

// One open node of the walk: its children are ids[first, end) of the shared child
// list, and `next` is the next one to visit.
struct WalkFrame {
    NodeId n;
    // Kept from entry so that the leave steps are chosen by the same kind as the entry steps,
    // without another lookup.
    NodeKind kind;
    // Also the length to which the shared list is cut back when the node is left.
    std::uint32_t first;
    std::uint32_t next;
    std::uint32_t end;
};

} // namespace

// Walks with its own stack instead of recursion, so deep nesting grows the vectors and not the
// call stack. If the root has children 5 and 9, `ids` is [5, 9] and its frame covers [0, 2). A
// childless 5 gets the frame [2, 2), is left at once, and `ids` is cut back to 2 before 9 is
// entered. The root is left last and cuts `ids` to 0.
void visit_node(WalkerState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    std::vector<WalkFrame> frames;
    std::vector<NodeId> ids;
    auto enter = [&](NodeId id) {
        const NodeKind kind = node_lookup::node_kind(ctx.graph, {m, id});
        // The hooks run before the children are listed, which makes the walk pre-order. The order
        // also matters because a tree fetched before the hooks might no longer be valid.
        run_enter_steps(state, ctx, kind, id);
        // The hooks may have added modules and nodes: the tree is fetched anew.
        auto first = static_cast<std::uint32_t>(ids.size());
        for_each_child(module_tree(ctx.graph, m), id, [&](NodeId child) { ids.push_back(child); });
        frames.push_back({id, kind, first, first, static_cast<std::uint32_t>(ids.size())});
    };
    // Tested before the first entry, so that with emission already stopped not even the root's
    // hooks run.
    if (emission_stopped(ctx))
        return;
    enter(n);
    while (!frames.empty()) {
        // Once stopped, the walk ends: nothing more is entered, no open node is left.
        if (emission_stopped(ctx))
            return;
        // This reference does not survive enter(), which pushes onto the same vector. Nothing may
        // use `top` after that call in the same round.
        WalkFrame& top = frames.back();
        if (top.next < top.end) {
            // `next` is advanced and the id copied before enter() is called, since enter() can
            // reallocate both vectors.
            NodeId child = ids[top.next++];
            enter(child);
            continue;
        }
        // Copied because pop_back destroys the frame, while the leave steps still need its kind
        // and id.
        WalkFrame done = top;
        frames.pop_back();
        // Descendants have already removed their own ids, so this node's children are the tail of
        // the list. Cutting them off restores the list as its parent left it.
        ids.resize(done.first);
        run_leave_steps(state, ctx, done.kind, done.n);
    }
}

// Prepares the checkers for one module and walks it from the root. The CheckerSet lives on from
// file to file, so the start calls must come before the first hook or the state of the previous
// module would reach this one.
void walk_module(CheckerSet& checkers, ModuleGraph& graph, ModId mod_id, const CheckerGates& gates,
                 CheckerCallbacks& callbacks, bool& abort, const StringTokenMap& string_tokens) {
    format_start_module(checkers.format_lines);
    basic_start_module(checkers.try_stack);
    classes_start_module(checkers.classes);
    cache_start_module(checkers.cache);
    // One context serves the whole walk. The test for future annotations is made once here, before
    // any hook runs, rather than at each node that needs it.
    CheckerCtx ctx{graph,
                   checkers.cache,
                   callbacks,
                   abort,
                   string_tokens,
                   mod_id,
                   gates.is_open(Gate::NotErrorsOnly),
                   module_has_future_annotations(graph, mod_id)};
    WalkerState state{checkers, gates};
    // Node 0 is the module node, so the walk begins with the Module hooks and ends with the
    // module's leave steps unless it is stopped.
    visit_node(state, ctx, 0);
}

} // namespace vexorin
