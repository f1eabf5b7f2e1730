// Generates data/star_imports.txt: for every module of data/gen/star_import_keys.txt that
// is written in Python, the public names its module scope binds, in the order the builder
// records them (star imports expanded through the table itself, to a fixed point).
// Modules built into the interpreter get their rows from the module snapshots (not yet
// generated), and so do the rows that need them; only rows whose name count equals the
// expected count of the key file are written.
//
// Usage: gen_star_imports LIBDIR KEYFILE > data/star_imports.txt
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "pyast/build.h"

namespace fs = std::filesystem;

static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: gen_star_imports LIBDIR KEYFILE\n";
        return 2;
    }
    fs::path lib = argv[1];
    std::vector<std::pair<std::string, std::size_t>> keys;
    std::ifstream kf(argv[2]);
    std::string name;
    std::size_t count;
    while (kf >> name >> count)
        keys.emplace_back(name, count);

    std::map<std::string, std::string> sources;
    for (const auto& [key, n] : keys) {
        fs::path base = lib;
        std::string rest = key;
        for (std::size_t dot; (dot = rest.find('.')) != std::string::npos; rest.erase(0, dot + 1))
            base /= rest.substr(0, dot);
        if (fs::exists(base / (rest + ".py")))
            sources[key] = read(base / (rest + ".py"));
        else if (fs::exists(base / rest / "__init__.py"))
            sources[key] = read(base / rest / "__init__.py");
    }

    vexorin::StarImportTable table;
    for (int round = 0; round < 10; ++round) {
        vexorin::StarImportTable next;
        for (const auto& [key, text] : sources) {
            vexorin::ModuleFacts facts{key, key, false};
            facts.star_imports = &table;
            auto built = vexorin::parse_and_build(text, facts);
            auto& row = next[key];
            if (!built.tree)
                continue;
            for (const auto& [atom, defs] : built.tree->scope_locals.at(0)) {
                const std::string& n = built.tree->atoms.texts[atom];
                if (!n.empty() && n[0] != '_')
                    row.push_back(n);
            }
        }
        if (next == table)
            break;
        table = std::move(next);
    }
    for (const auto& [key, n] : keys) {
        auto it = table.find(key);
        if (it == table.end()) {
            std::cerr << "no source (built-in module): " << key << "\n";
            continue;
        }
        if (it->second.size() != n) {
            // Left out: a row that depends on built-in modules or on another library
            // version would bind the wrong names.
            std::cerr << "count differs, row left out: " << key << " " << it->second.size()
                      << " (expected " << n << ")\n";
            continue;
        }
        std::cout << key;
        for (const auto& v : it->second)
            std::cout << ' ' << v;
        std::cout << '\n';
    }
    return 0;
}
