// Parameters as the host and the shaders see them: records, the option
// rule, host access and the uniform declarations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Plugin.h"

namespace {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

// Ids follow the order of addition: 0 to 3 are ranged, and 4 is the option with default index 1.
// Its element values are all given as 0, but records report indices, as
// OptionElementsCarryNamesAndIndices shows.
class TwoParamPlugin : public ffglqs::Plugin {
public:
    TwoParamPlugin() {
        AddParam(ParamRange::Create("Block", 0.04f, {0.01f, 0.15f}));
        AddParam(ParamRange::Create("Mosh", 0.6f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Gain", 2.0f, {0.0f, 2.0f}));
        AddParam(ParamRange::Create("Offset", -0.5f, {-1.0f, 1.0f}));
        AddParam(ParamOption::Create("Shape", {{"Round", 0.0f}, {"Square", 0.0f}, {"Star", 0.0f}}, 1));
    }
};

// Defaults, minimums and maximums are reported in the parameter's own units, not normalised, so
// Gain reports 2.0 and Offset reports -0.5.
TEST(ParamRecords, RangedParametersReportTheirOwnUnits) {
    TwoParamPlugin plugin;
    struct Case {
        FFUInt32 id;
        float defaultFloat, min, max;
    };
    const Case cases[] = {
        {0, 0.04f, 0.01f, 0.15f},
        {1, 0.6f, 0.0f, 1.0f},
        {2, 2.0f, 0.0f, 2.0f},    // default above 1 is reported unclamped
        {3, -0.5f, -1.0f, 1.0f},  // and below 0 too
    };
    for (const Case& c : cases) {
        const ParamRecord* record = plugin.FindParamRecord(c.id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->type, FF_TYPE_STANDARD);
        EXPECT_FLOAT_EQ(record->defaultFloat, c.defaultFloat) << record->name;
        EXPECT_FLOAT_EQ(record->range.min, c.min) << record->name;
        EXPECT_FLOAT_EQ(record->range.max, c.max) << record->name;
        // A ranged parameter has one unnamed element and no display name until one is set.
        ASSERT_EQ(record->elements.size(), 1u);
        EXPECT_TRUE(record->elements[0].name.empty());
        EXPECT_TRUE(record->displayName.empty());
    }
}

TEST(ParamRecords, OptionElementsCarryNamesAndIndices) {
    TwoParamPlugin plugin;
    const ParamRecord* record = plugin.FindParamRecord(4);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, FF_TYPE_OPTION);
    EXPECT_FLOAT_EQ(record->defaultFloat, 1.0f);
    ASSERT_EQ(record->elements.size(), 3u);
    const char* names[] = {"Round", "Square", "Star"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(record->elements[i].name, names[i]);
        // Element values come out as indices 0, 1 and 2, although each was created with 0.0f.
        EXPECT_FLOAT_EQ(record->elements[i].value, static_cast<float>(i));
    }
}

// Each case uses a fresh three-element option with default 2. A value above -1 and below 3 is
// stored as sent, and the selection truncates toward zero (1.7 selects 1, -0.99 selects 0).
// Anything else, including -1, 3, 1e30, NaN and the infinities, stores 0.
TEST(ParamOptionRule, SelectsOptionsAndRejectsTheRest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float sent;
        float stored;
        size_t selected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0}, {2.0f, 2.0f, 2},   {1.7f, 1.7f, 1},   // stored as sent, not truncated
        {-0.5f, -0.5f, 0}, {-0.99f, -0.99f, 0}, {-1.0f, 0.0f, 0}, {3.0f, 0.0f, 0}, {2.9999f, 2.9999f, 2},
        {1e30f, 0.0f, 0},  {nan, 0.0f, 0},     {inf, 0.0f, 0},    {-inf, 0.0f, 0},
    };
    for (const Case& c : cases) {
        ParamOption option("Shape", {{"Round", 0.0f}, {"Square", 0.0f}, {"Star", 0.0f}}, 2);
        option.SetValue(c.sent);
        EXPECT_FLOAT_EQ(option.GetValue(), c.stored) << "sent " << c.sent;
        EXPECT_EQ(option.GetSelectedIndex(), c.selected) << "sent " << c.sent;
    }
    // Creation applies the same rule to the default index.
    EXPECT_FLOAT_EQ(ParamOption("Shape", {{"A", 0.0f}, {"B", 0.0f}}, 5).GetValue(), 0.0f);
}

// The host may set ranged values outside their range (0.2 for Block, -3 for Mosh) and reads them
// back unchanged. Id 5 is past the five parameters, so setting it fails and reading it gives 0. A
// ranged parameter takes no text, so text access fails and returns null.
TEST(ParamHostAccess, NoClampingAndOutOfRangeIds) {
    TwoParamPlugin plugin;
    EXPECT_EQ(plugin.SetFloatParameter(0, 0.2f), FF_SUCCESS);
    EXPECT_FLOAT_EQ(plugin.GetFloatParameter(0), 0.2f);  // above the range, kept
    EXPECT_EQ(plugin.SetFloatParameter(1, -3.0f), FF_SUCCESS);
    EXPECT_FLOAT_EQ(plugin.GetFloatParameter(1), -3.0f);
    EXPECT_EQ(plugin.SetFloatParameter(5, 0.5f), FF_FAIL);
    EXPECT_FLOAT_EQ(plugin.GetFloatParameter(5), 0.0f);
    EXPECT_EQ(plugin.SetTextParameter(0, "x"), FF_FAIL);
    EXPECT_EQ(plugin.GetTextParameter(0), nullptr);
    EXPECT_EQ(plugin.SetFloatParameter(4, 2.0f), FF_SUCCESS);
    EXPECT_FLOAT_EQ(plugin.GetFloatParameter(4), 2.0f);
}

// Values print with six decimals into a 16-byte buffer. 123456789012 held as a float is
// 123456790528, and "123456790528.000000" is cut to its first 15 characters plus the terminator.
// An unknown id gives null.
TEST(ParamHostAccess, DisplayTextIsSixDecimalsInSixteenBytes) {
    TwoParamPlugin plugin;
    plugin.SetFloatParameter(4, 2.0f);
    EXPECT_STREQ(plugin.GetParameterDisplay(4), "2.000000");
    EXPECT_STREQ(plugin.GetParameterDisplay(0), "0.040000");
    plugin.SetFloatParameter(2, 123456789012.0f);
    const char* text = plugin.GetParameterDisplay(2);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), std::string("123456790528.00"));  // cut to 15 characters
    EXPECT_EQ(plugin.GetParameterDisplay(5), nullptr);
}

// Lookup matches the whole name exactly: a different case, a shorter name or a trailing space all
// return null.
TEST(ParamLookup, ExactCaseSensitiveName) {
    TwoParamPlugin plugin;
    ASSERT_NE(plugin.GetParam("Mosh"), nullptr);
    EXPECT_EQ(plugin.GetParam("Mosh")->GetName(), "Mosh");
    EXPECT_EQ(plugin.GetParam("mosh"), nullptr);
    EXPECT_EQ(plugin.GetParam("Mos"), nullptr);
    EXPECT_EQ(plugin.GetParam("Mosh "), nullptr);
}

// The fragment text is the header, then one "uniform float" line per parameter in id order (the
// option too), then the effect's text unchanged.
TEST(ParamDeclarations, OneUniformLinePerParameterAfterTheHeader) {
    TwoParamPlugin plugin;
    const std::string text = plugin.BuildFragmentText("void main(){}\n");
    const std::string header = plugin.GetFragmentHeader();
    ASSERT_EQ(text.compare(0, header.size(), header), 0);
    EXPECT_EQ(text.substr(header.size()),
              "uniform float Block;\nuniform float Mosh;\nuniform float Gain;\nuniform float Offset;\n"
              "uniform float Shape;\nvoid main(){}\n");
}

// A name set without raising adds no event, and raising an unchanged name again keeps a single
// flag. An unknown id (99) is ignored. A null buffer only counts pending events. Writing events
// clears just the ones written, so one of the two is still pending afterward.
TEST(ParamDisplayNames, EventsOnlyWhenRaisedAndChanged) {
    TwoParamPlugin plugin;
    plugin.SetParamDisplayName(0, "Block Size", false);
    EXPECT_EQ(plugin.CollectParamEvents(nullptr, 0), 0u);
    plugin.SetParamDisplayName(1, "Mosh", true);
    plugin.SetParamDisplayName(2, "Gain", true);
    plugin.SetParamDisplayName(2, "Gain", true);  // unchanged: still one pending flag
    plugin.SetParamDisplayName(99, "Nothing", true);
    EXPECT_EQ(plugin.CollectParamEvents(nullptr, 0), 2u);
    ParamEventStruct events[1] = {};
    EXPECT_EQ(plugin.CollectParamEvents(events, 1), 1u);
    EXPECT_EQ(events[0].ParameterNumber, 1u);
    EXPECT_EQ(events[0].eventFlags, FF_EVENT_FLAG_DISPLAY_NAME);
    EXPECT_EQ(plugin.CollectParamEvents(nullptr, 0), 1u);  // the written one was cleared
}

}  // namespace
