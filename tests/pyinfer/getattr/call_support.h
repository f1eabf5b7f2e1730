// Helpers of the call tests: the function and call of a small module, the
// flattened arguments of a call as written, and values printed as Python prints
// the objects they stand for (ints, strs, tuples, dicts).
#pragma once

#include <string>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/callargs.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/infer/infer_support.h"
#include "pyinfer/infer/query.h"
#include "support/infer_at.h"

namespace vexorin::testing {

// The first node of the kind in pre-order.
inline GNode first_node(const ModuleGraph& g, ModId m, NodeKind kind) {
    std::vector<GNode> all = nodes_of_kind(g, m, kind);
    EXPECT_FALSE(all.empty()) << node_kind_name(kind);
    return all.empty() ? GNode{m, 0} : all.front();
}

inline CallArguments arguments_of_call(ModuleGraph& g, GNode call) {
    Rc<CallContext> site = call_context_of_node(g, call, std::nullopt);
    return build_call_arguments_fresh(g, *site, new_inference_context());
}

// Python's repr of what the value stands for, or "?" for anything else.
inline std::string py_repr(ModuleGraph& g, const Value& v) {
    if (v.is_uninferable())
        return "U";
    if (const ConstValue* c = value_constant_ptr(g, v)) {
        if (const auto* i = std::get_if<std::int64_t>(&c->data))
            return std::to_string(*i);
        if (const auto* s = std::get_if<ConstValue::Str>(&c->data))
            return "'" + s->utf8.str() + "'";
        if (std::holds_alternative<ConstValue::NoneT>(c->data))
            return "None";
        return "?";
    }
    if (v.kind() == ValueKind::Instance)
        return "Inst";
    if (v.kind() == ValueKind::NodeRef && is_name(g, v.node()))
        return node_name_string(g, v.node()).value_or("?");
    if (v.kind() == ValueKind::SequenceValue && v.sequence_kind() == SequenceKind::Tuple) {
        std::string out = "(";
        for (std::size_t i = 0; i < v.elements()->size(); ++i)
            out += (i ? ", " : "") + py_repr(g, (*v.elements())[i]);
        return out + (v.elements()->size() == 1 ? ",)" : ")");
    }
    if (v.kind() == ValueKind::Dict) {
        std::string out = "{";
        for (std::size_t i = 0; i < v.entries()->size(); ++i) {
            const auto& [key, value] = (*v.entries())[i];
            out += (i ? ", " : "") + py_repr(g, key) + ": " + py_repr(g, value);
        }
        return out + "}";
    }
    return "?";
}

// The values of a collected run joined by " | ", or "ERR" for a raised one.
inline std::string values_repr(ModuleGraph& g, const InferredValues& r) {
    if (is_raised(r.outcome))
        return "ERR";
    std::string out;
    for (const Value& v : r.values)
        out += (out.empty() ? "" : " | ") + py_repr(g, v);
    return out;
}

// A definition as the test tables write it: "N(<repr>)" for a node entry, the
// repr for a value entry.
inline std::string entry_repr(ModuleGraph& g, const Definition& d) {
    if (const GNode* n = d.as_node())
        return "N(" + py_repr(g, Value::node_ref(*n)) + ")";
    return py_repr(g, *d.as_value());
}

} // namespace vexorin::testing
