/*
 * Builds the JSON that carries a run's totals to the next run. stats_save_request puts the
 * operation name and the path around the object made by stats_state; neither changes its input.
 * The JSON type keeps keys in insertion order, so the sequence of assignments fixes the attribute
 * order and must not be shuffled.
 */
#include "cli/stats.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/paths.h"

namespace vexorin {

namespace {

using Json = nlohmann::ordered_json;

Json zero_object(std::initializer_list<const char*> keys) {
    Json obj = Json::object();
    for (const char* k : keys)
        obj[k] = 0;
    return obj;
}

} // namespace

Json stats_state(const RunStats& s) {
    Json state = Json::object();
    // JSON has no form for NaN or infinity, so such a score is sent as null, just like an absent
    // one.
    if (s.score && std::isfinite(*s.score))
        state["global_note"] = *s.score;
    else
        state["global_note"] = nullptr;
    state["statement"] = s.statement;
    state["fatal"] = s.fatal;
    state["error"] = s.error;
    state["warning"] = s.warning;
    state["refactor"] = s.refactor;
    state["convention"] = s.convention;
    state["info"] = s.info;
    state["skipped"] = 0;
    state["nb_duplicated_lines"] = 0;
    state["percent_duplicated_lines"] = 0.0;
    Json by_msg = Json::object();
    for (const auto& [symbol, count] : s.by_msg)
        by_msg[symbol] = count;
    state["by_msg"] = std::move(by_msg);
    state["by_module"] = Json::object();
    state["dependencies"] = Json::object();
    state["bad_names"] = Json::object();
    state["code_type_count"] = zero_object({"code", "comment", "docstring", "empty", "total"});
    // Adding "module" after the zeroed keys gives the order function, klass, method, module.
    Json node_count = zero_object({"function", "klass", "method"});
    node_count["module"] = s.modules_checked;
    state["node_count"] = std::move(node_count);
    state["undocumented"] = zero_object({"function", "klass", "method", "module"});
    state["duplicated_lines"] = Json::object();
    state["duplicated_lines"]["nb_duplicated_lines"] = 0;
    state["duplicated_lines"]["percent_duplicated_lines"] = 0.0;
    state["modules_names"] = Json::object();
    state["modules_names"]["__set__"] = s.module_paths;
    return state;
}

Json stats_save_request(std::string_view path_bytes, const RunStats& stats) {
    Json request = Json::object();
    request["op"] = "statssave";
    // By default dump() throws on invalid UTF-8, so the raw path bytes are made valid first.
    request["path"] = utf8_lossy(path_bytes);
    request["state"] = stats_state(stats);
    return request;
}

} // namespace vexorin
