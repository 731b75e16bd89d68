// The guide shipped with the plugin lists every control the plugin registers,
// with its range or entries, and every debris material.
#include "PluginLibrary.h"
#include "PluginQuery.h"
#include "TestSupport.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace fxhost {
namespace {

#if defined(FXHOST_TEST_PLUGIN) && defined(FXHOST_TEST_GUIDE) && defined(FXHOST_TEST_GALLERY) && defined(FXHOST_TEST_GUIDE_TEXT)

// Default stream formatting uses six significant digits with no trailing zeros, and the guide's
// ranges must be printed the same way.
std::string Number(float value) {
    std::ostringstream text;
    text << value;  // 0.01, 0.99, 15
    return text.str();
}

// A missing or unreadable file yields no lines, which every caller asserts against.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The control table's row of a control and its continuation lines.
std::string ControlRow(const std::vector<std::string>& lines, const std::string& shownName) {
    // A row starts with the shown name and two spaces, and rfind at position 0 serves as a
    // starts-with test. Following lines that begin with three spaces continue the row and are
    // joined with single spaces. The first matching row wins, and no match gives an empty string.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(shownName + "  ", 0) != 0) continue;
        std::string row = lines[i];
        for (size_t j = i + 1; j < lines.size() && lines[j].rfind("   ", 0) == 0; ++j) row += " " + lines[j];
        return row;
    }
    return "";
}

TEST(Guide, ListsEveryControlWithItsRangeAndEveryMaterial) {
    std::string error;
    const auto library = PluginLibrary::Load(FXHOST_TEST_PLUGIN, &error);
    ASSERT_TRUE(library) << error;
    PluginDescription description;
    ASSERT_TRUE(DescribePlugin(*library, nullptr, &description, &error)) << error;
    // The plugin must register exactly 21 parameters. A changed count stops the test here, before
    // the per-control checks.
    ASSERT_EQ(description.params.size(), 21u);

    const std::vector<std::string> lines = Lines(FXHOST_TEST_GUIDE);
    ASSERT_FALSE(lines.empty()) << FXHOST_TEST_GUIDE;
    for (const ParamInfo& param : description.params) {
        // Underscores in registered names become spaces, the form in which the guide shows them.
        std::string shown = param.name;
        for (char& c : shown)
            if (c == '_') c = ' ';
        SCOPED_TRACE(shown);
        const std::string row = ControlRow(lines, shown);
        ASSERT_FALSE(row.empty()) << "no row for the control";
        // An option control must name every entry somewhere in its row. Any other control must
        // show "min to max", for example "0.01 to 0.99".
        if (param.type == FF_TYPE_OPTION) {
            for (const std::string& element : param.elementNames)
                EXPECT_NE(row.find(element), std::string::npos) << "entry " << element << " missing: " << row;
        } else {
            const std::string range = Number(param.min) + " to " + Number(param.max);
            EXPECT_NE(row.find(range), std::string::npos) << "range " << range << " missing: " << row;
        }
    }

    const ParamInfo* material = description.FindParam("Material");
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->elementNames.size(), 12u);
    // From index 2 on, each material entry must start a line of its own as its name plus two
    // spaces. The first two entries are not checked.
    for (size_t i = 2; i < material->elementNames.size(); ++i) {
        const std::string& name = material->elementNames[i];
        bool described = false;
        for (const std::string& line : lines) described = described || line.rfind(name + "  ", 0) == 0;
        EXPECT_TRUE(described) << "material " << name << " has no line of its own";
    }
}

// Notepad and a terminal show the guide without wrapping.
TEST(Guide, KeepsEveryLineWithin80Characters) {
    const std::vector<std::string> lines = Lines(FXHOST_TEST_GUIDE);
    ASSERT_FALSE(lines.empty()) << FXHOST_TEST_GUIDE;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Characters, not bytes: the guide may hold UTF-8.
        size_t shown = 0;
        // UTF-8 continuation bytes have the form 10xxxxxx, so counting only the other bytes counts
        // each character once. For example, the two bytes of "é" count as 1.
        for (const char c : lines[i]) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        EXPECT_LE(shown, 80u) << "line " << i + 1 << ": " << lines[i];
    }
}

// The package's gallery picture shows every material by its name, and the
// guide points to it.
TEST(Guide, PointsToTheGalleryThatNamesEveryMaterial) {
    std::ifstream script(FXHOST_TEST_GALLERY);
    std::ostringstream text;
    text << script.rdbuf();
    const std::string gallery = text.str();
    // The list runs from "materials=(" to the next ')'. Without a ')', find returns npos and
    // substr takes the rest of the text.
    const size_t list = gallery.find("materials=(");
    ASSERT_NE(list, std::string::npos) << FXHOST_TEST_GALLERY;
    const std::string names = gallery.substr(list, gallery.find(')', list) - list);

    std::string error;
    const auto library = PluginLibrary::Load(FXHOST_TEST_PLUGIN, &error);
    ASSERT_TRUE(library) << error;
    PluginDescription description;
    ASSERT_TRUE(DescribePlugin(*library, nullptr, &description, &error)) << error;
    const ParamInfo* material = description.FindParam("Material");
    ASSERT_NE(material, nullptr);
    // The same skip of the first two entries as in the material-line check.
    for (size_t i = 2; i < material->elementNames.size(); ++i)
        EXPECT_NE(names.find("\"" + material->elementNames[i] + "\""), std::string::npos)
            << material->elementNames[i] << " is not in the gallery";

    bool named = false;
    for (const std::string& line : Lines(FXHOST_TEST_GUIDE))
        named = named || line.find("ZedEmberlag-Materials.png") != std::string::npos;
    EXPECT_TRUE(named) << "the guide does not name the gallery picture";
}

// The packaged guide's title, with the version in place of @VERSION@, keeps
// an underline exactly as long as itself (it was four characters longer).
TEST(Guide, PackagedTitleUnderlineIsAsLongAsTheTitle) {
    // Runs the guide-text command with the version and the guide path. Only the first two output
    // lines, the title and its underline, are read.
    const std::string command = std::string(FXHOST_TEST_GUIDE_TEXT) + " " + FXHOST_TEST_VERSION + " " + FXHOST_TEST_GUIDE;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << command;
    char line[256];
    std::vector<std::string> lines;
    while (lines.size() < 2 && std::fgets(line, sizeof line, pipe)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        lines.push_back(text);
    }
    pclose(pipe);
    ASSERT_EQ(lines.size(), 2u) << command;
    // The title must begin with the plugin name, the substituted version and a space.
    EXPECT_EQ(lines[0].rfind(std::string("Zed Emberlag ") + FXHOST_TEST_VERSION + " ", 0), 0u) << lines[0];
    // The underline must be '=' repeated for exactly as many bytes as the title.
    EXPECT_EQ(lines[1], std::string(lines[0].size(), '=')) << lines[0];
}

#endif

}  // namespace
}  // namespace fxhost
