// SPDX-License-Identifier: GPL-3.0-or-later
// The sources keep the layer map: each folder includes only its own layer and those below it,
// and only the system's layer, the programs' top levels and the spooler's agent (a program of
// its own, which nothing includes) include beyond the standard library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace primola {
namespace {

namespace fs = std::filesystem;

struct Layer {
    const char* folder;
    std::vector<std::string> may_include;  // the folders its quoted includes may name
    bool is_program = false;
    // The libraries beyond the standard one whose headers it may include, the system's own
    // (the C library's and the kernel's) among them when `system` is set.
    std::vector<std::string> libraries = {};
    bool system = false;
};

Layer program(const char* folder) {
    return {folder, {"core", "console", "page", folder}, true};
}

const Layer kLayers[] = {
    {"core", {"core"}},
    {"console", {"core", "console"}},
    {"page", {"core", "console", "page"}},
    program("bmi"),
    program("calorie"),
    program("menu"),
    program("notes"),
    {"spooler", {"core", "spooler"}, false, {"cups"}, true},
};

// The folders that no other folder includes: programs of their own.
const char* const kStandalone[] = {"spooler"};

// A program's main.cpp is its platform top level, the one place a program meets the system.
constexpr const char* kTopLevel = "main.cpp";
constexpr const char* kTopLevelInclude = "platform/program_main.h";

void PrintTo(const Layer& layer, std::ostream* out) {
    *out << layer.folder;
}

bool is_source(const fs::path& path) {
    return path.extension() == ".cpp" || path.extension() == ".h";
}

// A standard library header is named without a folder and without an extension.
bool is_standard_header(const std::string& name) {
    return name.find('/') == std::string::npos && name.find('.') == std::string::npos;
}

// A header of the C library or of the kernel: <fcntl.h>, <sys/wait.h>, <linux/lp.h>.
bool is_system_header(const std::string& name) {
    const bool in_system_folder = name.find('/') == std::string::npos || name.starts_with("sys/") ||
                                  name.starts_with("linux/");
    return in_system_folder && name.ends_with(".h");
}

bool names_layer_of(const std::string& name, const std::vector<std::string>& layers) {
    for (const std::string& layer : layers) {
        if (name.starts_with(layer + "/")) return true;
    }
    return false;
}

// Every include of the layer's files that its place in the map does not allow.
std::vector<std::string> stray_includes(const Layer& layer) {
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<std::string> strays;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(PRIMOLA_SOURCE_DIR) / layer.folder)) {
        if (!entry.is_regular_file() || !is_source(entry.path())) continue;
        const bool top_level = layer.is_program && entry.path().filename() == kTopLevel;
        std::ifstream file(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(file, line)) {
            if (!std::regex_search(line, match, kInclude)) continue;
            const std::string name = match[2];
            const bool allowed = match[1] == "<" ? is_standard_header(name) ||
                                                       (layer.system && is_system_header(name)) ||
                                                       names_layer_of(name, layer.libraries)
                                                 : names_layer_of(name, layer.may_include) ||
                                                       (top_level && name == kTopLevelInclude);
            if (!allowed) strays.push_back(entry.path().filename().string() + ": " + name);
        }
    }
    return strays;
}

class LayerMap : public ::testing::TestWithParam<Layer> {};

TEST_P(LayerMap, IncludesOnlyItsOwnLayerAndThoseBelow) {
    EXPECT_EQ(stray_includes(GetParam()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EachLayer, LayerMap, ::testing::ValuesIn(kLayers),
                         [](const auto& param_info) {
                             return std::string(param_info.param.folder);
                         });

// Every quoted include, outside the folder itself, of a folder no other may include.
std::vector<std::string> includes_of_standalone_folders() {
    static const std::regex kQuotedInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> found;
    for (const auto& top : fs::directory_iterator(PRIMOLA_SOURCE_DIR)) {
        const std::string folder = top.path().filename().string();
        // The build folders (build/ and debhelper's obj-*, a build of its own) hold generated
        // sources.
        if (!top.is_directory() || folder.starts_with(".") || folder.starts_with("build") ||
            fs::exists(top.path() / "CMakeCache.txt"))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
            if (!entry.is_regular_file() || !is_source(entry.path())) continue;
            std::ifstream file(entry.path());
            std::string line;
            std::smatch match;
            while (std::getline(file, line)) {
                if (!std::regex_search(line, match, kQuotedInclude)) continue;
                for (const char* standalone : kStandalone) {
                    if (folder != standalone &&
                        match[1].str().starts_with(std::string(standalone) + "/")) {
                        found.push_back(folder + "/" + entry.path().filename().string() + ": " +
                                        match[1].str());
                    }
                }
            }
        }
    }
    return found;
}

TEST(LayerMap, NothingIncludesAProgramOfItsOwn) {
    EXPECT_EQ(includes_of_standalone_folders(), std::vector<std::string>{});
}

}  // namespace
}  // namespace primola
