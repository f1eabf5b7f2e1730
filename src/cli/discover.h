// File discovery: command-line arguments to the ordered list of modules to lint,
// and the lexical path helpers the other phases share.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace vexorin {

struct FileItem {
    std::string name;            // dotted module name
    std::string path;            // normalised path text (relative paths stay relative)
    std::string arg_module_name; // module name of the argument the file was found through
    bool is_argument = false;
};

struct IgnoreSettings {
    std::vector<std::string> ignore_names;         // base names ignored exactly
    std::vector<std::string> ignore_patterns;      // searched in the base name
    std::vector<std::string> ignore_path_patterns; // searched in the normalised path
};

IgnoreSettings default_ignore_settings();
bool is_ignored_path(const IgnoreSettings& settings, std::string_view path);

// The modules named by the arguments, in report order.  Never fails.
std::vector<FileItem> expand_files(const std::vector<std::string>& args,
                                   const IgnoreSettings& settings);

using PackagePredicate =
    std::function<bool(std::string_view root, const std::vector<std::string>& parts)>;

void collect_module_files(const std::string& dir, const std::vector<std::string>& excluded,
                          bool list_all, std::vector<std::string>& out);
std::optional<std::vector<std::string>> module_parts_from_file(std::string_view file,
                                                               const std::string (&search_roots)[2],
                                                               const PackagePredicate& is_package);
std::optional<std::vector<std::string>> relative_module_parts(std::string_view root,
                                                              std::string_view file);
bool package_parts_have_init(std::string_view root, const std::vector<std::string>& parts);

// One `--dump-fileitems` line: {"name":...,"path":...} and a newline.
std::string file_item_json_line(const FileItem& item);

} // namespace vexorin
