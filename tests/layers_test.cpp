// The sources keep the layer map: each folder includes only its own layer and those below it,
// and only the system's layer and the programs' top levels include beyond the standard library.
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
};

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
            const bool allowed = match[1] == "<" ? is_standard_header(name)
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

}  // namespace
}  // namespace primola
