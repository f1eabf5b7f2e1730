#include "cli/stats.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace vexorin {

namespace {

using Json = nlohmann::ordered_json;

Json zero_object(std::initializer_list<const char*> keys) {
    Json obj = Json::object();
    for (const char* k : keys)
        obj[k] = 0;
    return obj;
}

// Length of the valid UTF-8 sequence at s[i], or the length of the maximal
// invalid prefix (at least 1) negated.
int utf8_sequence(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return 1;
    int len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        lo = b == 0xE0 ? 0xA0 : 0x80;
        hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        lo = b == 0xF0 ? 0x90 : 0x80;
        hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return -1;
    }
    for (int k = 1; k < len; ++k) {
        if (i + k >= s.size())
            return -k;
        auto c = static_cast<unsigned char>(s[i + k]);
        unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (c < l || c > h)
            return -k;
    }
    return len;
}

} // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        int n = utf8_sequence(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out += "\xEF\xBF\xBD";
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

Json stats_state(const RunStats& s) {
    Json state = Json::object();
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
    request["path"] = utf8_lossy(path_bytes);
    request["state"] = stats_state(stats);
    return request;
}

} // namespace vexorin
