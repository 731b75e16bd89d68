// fxhost validate must catch faults: each deliberately broken plugin fails
// exactly the group meant for its fault, and the sound one passes them all.
#include "Validate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// One plugin under test. `name` becomes the test's name, `path` is the plugin handed to the
// validator, and `failingGroups` is the exact set of group numbers expected to fail; an empty set
// means every group must pass.
struct PluginCase {
    const char* name;
    const char* path;
    std::set<int> failingGroups;
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const PluginCase& c) { return out << c.name; }

class ValidatorCatches : public ::testing::TestWithParam<PluginCase> {};

// A level-1 run of the given groups of a test plugin.
fxhost::ValidateOptions LevelOne(const char* path, uint64_t seed, std::vector<int> only) {
    // Callers choose the groups through `only`. The parameterised test below builds its options
    // without `only`, and then expects an outcome from every group.
    fxhost::ValidateOptions options;
    options.pluginPath = path;
    options.level = 1;
    options.seed = seed;
    options.only = std::move(only);
    options.executable = FX_FXHOST_PATH;
    return options;
}

// Runs every group at level 1 with seed 7, so a broken plugin must show up in its own group and
// nowhere else. The fixed seed lets the printed reproduce line be matched literally.
TEST_P(ValidatorCatches, ExactlyTheGroupMeantForTheFault) {
    const PluginCase& c = GetParam();
    fxhost::ValidateOptions options;
    options.pluginPath = c.path;
    options.level = 1;
    options.seed = 7;
    options.executable = FX_FXHOST_PATH;
    std::ostringstream out, err;
    std::vector<fxhost::GroupOutcome> outcomes;
    const int status = fxhost::RunValidate(options, out, err, &outcomes);

    // The failing group numbers go into a set, so the comparison does not depend on the order the
    // outcomes come in.
    std::set<int> failing;
    for (const fxhost::GroupOutcome& o : outcomes)
        if (!o.passed()) failing.insert(o.group);
    // Every group must report even after an earlier one fails, so a crash or a leak cannot hide
    // the groups after it.
    EXPECT_EQ(outcomes.size(), size_t(fxhost::kValidateGroups)) << out.str();
    EXPECT_EQ(failing, c.failingGroups) << out.str() << err.str();
    // The exit status is 0 only when nothing failed and 1 otherwise: the "sound" case expects 0,
    // and each broken plugin expects 1.
    EXPECT_EQ(status, c.failingGroups.empty() ? 0 : 1);
    if (!c.failingGroups.empty()) {
        // A failing run must print the command that repeats it with the same path, level and seed.
        EXPECT_NE(out.str().find("reproduce with: fxhost validate " + std::string(c.path) + " --level 1 --seed 7"),
                  std::string::npos)
            << out.str();
    }
}

// The last argument names each instantiation after `PluginCase::name`, so those names must stay
// letters, digits and underscores as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    TestPlugins, ValidatorCatches,
    ::testing::Values(PluginCase{"sound", FX_TEST_PLUGIN_NONE, {}},
                      PluginCase{"leaks_a_texture_per_instance", FX_TEST_PLUGIN_LEAK_TEXTURE, {2}},
                      PluginCase{"leaves_a_framebuffer_bound", FX_TEST_PLUGIN_LEAVE_FRAMEBUFFER, {3}},
                      PluginCase{"answers_a_float_with_the_wrong_bits", FX_TEST_PLUGIN_FLOAT_BITS, {4}},
                      PluginCase{"draws_nan_above_the_range", FX_TEST_PLUGIN_NAN_ABOVE_RANGE, {4}},
                      PluginCase{"crashes_on_a_null_record", FX_TEST_PLUGIN_NULL_RECORD, {10}},
                      PluginCase{"keeps_objects_of_a_failed_instantiation", FX_TEST_PLUGIN_PARTIAL_ON_FAILURE, {8}},
                      PluginCase{"leaks_a_texture_every_20_frames_late", FX_TEST_PLUGIN_LEAK_TARGET_LATE, {9}}),
    [](const ::testing::TestParamInfo<PluginCase>& param) { return std::string(param.param.name); });

// A crash fails its group only; the report names every group and the seed.
TEST(Validator, CrashedGroupIsReportedAndTheRestStillRun) {
    // Group 10 is listed before group 1, and the outcomes are expected in that order: first the
    // crashing group, then group 1, which must still run and pass.
    fxhost::ValidateOptions options = LevelOne(FX_TEST_PLUGIN_NULL_RECORD, 11, {10, 1});
    // The JSON report goes to gtest's temporary directory, so the run leaves nothing in the source
    // tree.
    options.reportPath = ::testing::TempDir() + "validate-report.json";
    std::ostringstream out, err;
    std::vector<fxhost::GroupOutcome> outcomes;
    EXPECT_EQ(fxhost::RunValidate(options, out, err, &outcomes), 1);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].group, 10);
    EXPECT_FALSE(outcomes[0].passed());
    EXPECT_NE(out.str().find("group process ends normally: expected exit status 0; seen crashed"), std::string::npos)
        << out.str();
    // The crash message must also say what the group was doing when the process died.
    EXPECT_NE(out.str().find("during: code 35"), std::string::npos) << out.str();
    EXPECT_TRUE(outcomes[1].passed()) << out.str();

    // Reads the whole report into one string. The parts below are matched as exact substrings, so
    // they depend on the report's spacing and key order.
    std::ifstream report(options.reportPath);
    const std::string json((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    for (const char* part : {"\"seed\": 11", "\"passed\": false", "{\"group\": 10, \"name\": \"dispatcher fuzz\", \"passed\": false",
                             "{\"group\": 1, \"name\": \"registration\", \"passed\": true",
                             "\"check\": \"group process ends normally\", \"passed\": false"})
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
}

// A hang is stopped at the group's time limit and reported as its failure.
TEST(Validator, HungGroupIsStoppedAtItsTimeLimit) {
    fxhost::ValidateOptions options = LevelOne(FX_TEST_PLUGIN_HANG_ON_PHASE, 3, {5});
    options.timeoutScale = 0.05;  // 6 s instead of 2 minutes
    std::ostringstream out, err;
    std::vector<fxhost::GroupOutcome> outcomes;
    EXPECT_EQ(fxhost::RunValidate(options, out, err, &outcomes), 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].passed());
    // The 30 s bound is five times the scaled limit. A result under it shows that the group was
    // stopped near its limit and was not left to run for the full two minutes.
    EXPECT_LT(outcomes[0].seconds, 30.0);
    EXPECT_NE(out.str().find("stopped after the time limit of 6 s during: host time and beat out of range"),
              std::string::npos)
        << out.str();
}

// A plugin that refuses every instance and makes nothing: the lifecycle
// fails its calls, and blames the plugin for no object and no memory.
TEST(Validator, ALifecycleOfRefusedInstancesCountsOnlyThePluginsObjects) {
    // Only group 2 runs, against a plugin that refuses every instance.
    const fxhost::ValidateOptions options = LevelOne(FX_TEST_PLUGIN_REFUSE_INSTANCES, 5, {2});
    std::ostringstream out, err;
    std::vector<fxhost::GroupOutcome> outcomes;
    EXPECT_EQ(fxhost::RunValidate(options, out, err, &outcomes), 1);
    ASSERT_EQ(outcomes.size(), 1u) << out.str();
    // Checks are found by the start of their name, since their full names carry more text after
    // these prefixes.
    const struct {
        const char* checkStart;
        bool passed;
    } expected[] = {
        {"instantiate, initialise, render", false},
        {"no GL object left behind", true},
        {"memory growth under", true},
    };
    for (const auto& e : expected) {
        const auto& checks = outcomes[0].checks;
        const auto check = std::find_if(checks.begin(), checks.end(), [&](const fxhost::CheckResult& c) {
            // rfind from position 0 can only match at the start, so this is a starts-with test.
            return c.check.rfind(e.checkStart, 0) == 0;
        });
        // ASSERT ends the test before `check` could be dereferenced at `end()`.
        ASSERT_NE(check, checks.end()) << e.checkStart << "\n" << out.str();
        EXPECT_EQ(check->passed, e.passed) << check->check << ": " << check->seen << "\n" << out.str();
    }
}

struct BadCommand {
    std::vector<std::string> args;
    const char* message;
};

TEST(Validator, CommandLineRefusesBadOptions) {
    // Each case breaks one rule: no path, a level out of range at either end, a group outside the
    // accepted ones in --only, a negative seed, an unknown option, or an option with no value.
    const BadCommand cases[] = {
        {{"validate"}, "needs a plugin path"},
        {{"validate", "p.so", "--level", "0"}, "bad value for --level"},
        {{"validate", "p.so", "--level", "11"}, "bad value for --level"},
        {{"validate", "p.so", "--only", "1,12"}, "bad value for --only"},
        {{"validate", "p.so", "--seed", "-3"}, "bad value for --seed"},
        {{"validate", "p.so", "--frames", "3"}, "unknown option --frames"},
        {{"validate", "p.so", "--level"}, "--level needs a value"},
    };
    for (const BadCommand& c : cases) {
        std::ostringstream out, err;
        // A refused command line answers 2, which is distinct from the 1 of a validation that ran
        // and failed.
        EXPECT_EQ(fxhost::ValidateMain(c.args, out, err), 2) << c.message;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
}

}  // namespace
