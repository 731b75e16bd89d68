// The command line and the host clock: no GL.
#include "Commands.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace fxhost {
namespace {

// Splits on each single space, so only single-spaced text gives clean words. Two spaces in a row
// yield an empty word, and a leading space yields an empty first word. A trailing space adds
// nothing, because the loop stops once start reaches the end. Empty text gives an empty vector.
// Values that hold a space must instead be passed as a ready-made vector, as the later tests do.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        // When no space is left, end is npos, so substr(start, npos - start) takes the rest of the
        // text and the break below ends the loop.
        const size_t end = text.find(' ', start);
        words.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return words;
}

// Gives every render option once, mixing the "--frames=12" form with separate values. The "-2.5"
// after --start-time must be read as that option's value, not as a new option.
TEST(CommandLine, ParsesRenderOptions) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(Split("render p.so --size 320x240 --frames=12 --fps 25 --set Mosh=0.8 "
                                       "--set Material=9 --bpm 90 --start-time -2.5 --frames-png --out o "
                                       "--video v.mp4 --sheet s.png --check-host-state"),
                                 &line, &error))
        << error;
    const RenderOptions& o = line.options;
    EXPECT_EQ(line.command, CommandLine::Command::Render);
    EXPECT_EQ(o.pluginPath, "p.so");
    EXPECT_EQ(o.width, 320u);
    EXPECT_EQ(o.height, 240u);
    EXPECT_EQ(o.frames, 12);
    EXPECT_EQ(o.fps, 25.0);
    EXPECT_EQ(o.bpm, 90.0);
    EXPECT_EQ(o.startTime, -2.5);
    EXPECT_TRUE(o.framesPng);
    EXPECT_TRUE(o.checkHostState);
    // No flag enables it, so this checks that an option left out keeps its default.
    EXPECT_FALSE(o.debugContext);
    EXPECT_EQ(o.outDir, "o");
    EXPECT_EQ(o.videoPath, "v.mp4");
    EXPECT_EQ(o.sheetPath, "s.png");
    ASSERT_EQ(o.sets.size(), 2u);
    // Both --set options are kept, in command-line order, split into name and value at the '='.
    EXPECT_EQ(o.sets[0], std::make_pair(std::string("Mosh"), std::string("0.8")));
    EXPECT_EQ(o.sets[1], std::make_pair(std::string("Material"), std::string("9")));
}

TEST(CommandLine, KeepsEqualsSignsAndSpacesInSetValues) {
    CommandLine line;
    std::string error;
    // A vector is passed instead of Split so that "Gas Fire" stays one argument. "Eq=a=b" shows
    // the name ends at the first '=' and the rest, further '=' included, is the value.
    ASSERT_TRUE(ParseCommandLine({"render", "p.so", "--set", "Material=Gas Fire", "--set", "Eq=a=b"}, &line, &error))
        << error;
    ASSERT_EQ(line.options.sets.size(), 2u);
    EXPECT_EQ(line.options.sets[0].second, "Gas Fire");
    EXPECT_EQ(line.options.sets[1].first, "Eq");
    EXPECT_EQ(line.options.sets[1].second, "a=b");
}

TEST(CommandLine, ParsesTimedSets) {
    CommandLine line;
    std::string error;
    // --set-at takes FRAME:Name=Value, both as a separate word and after '='.
    ASSERT_TRUE(ParseCommandLine({"render", "p.so", "--set-at", "60:Motion_Mode=Motion", "--set-at=0:Eq=a=b"}, &line,
                                 &error))
        << error;
    const auto& sets = line.options.timedSets;
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].frame, 60);
    EXPECT_EQ(sets[0].name, "Motion_Mode");
    EXPECT_EQ(sets[0].value, "Motion");
    // The frame-0 entry stays second, so timed sets keep command-line order rather than being
    // sorted by frame.
    EXPECT_EQ(sets[1].frame, 0);
    EXPECT_EQ(sets[1].value, "a=b");
}

TEST(CommandLine, ParsesAutomation) {
    CommandLine line;
    std::string error;
    // Here --at takes two words, a frame and then Name=Value, and --ramp takes Name=from:to.
    ASSERT_TRUE(ParseCommandLine({"render", "p.so", "--ramp", "Mix=0:1", "--at", "30", "Material=Gas Fire", "--ramp",
                                  "Render_Scale=3:-0.5", "--at", "0", "Eq=a=b"},
                                 &line, &error))
        << error;
    const RenderOptions& o = line.options;
    ASSERT_EQ(o.ramps.size(), 2u);
    EXPECT_EQ(o.ramps[0].name, "Mix");
    EXPECT_EQ(o.ramps[0].from, 0.0);
    EXPECT_EQ(o.ramps[0].to, 1.0);
    EXPECT_EQ(o.ramps[1].name, "Render_Scale");
    EXPECT_EQ(o.ramps[1].from, 3.0);
    // The ramp's end may be negative, as in "3:-0.5".
    EXPECT_EQ(o.ramps[1].to, -0.5);
    ASSERT_EQ(o.timedSets.size(), 2u);
    EXPECT_EQ(o.timedSets[0].frame, 30);
    EXPECT_EQ(o.timedSets[0].name, "Material");
    EXPECT_EQ(o.timedSets[0].value, "Gas Fire");
    EXPECT_EQ(o.timedSets[1].frame, 0);
    EXPECT_EQ(o.timedSets[1].value, "a=b");
}

TEST(CommandLine, OutAloneWritesFramesAndRampsKeepTheirTexts) {
    CommandLine line;
    std::string error;
    // --out alone, without --frames-png, must turn frame writing on. "S.PNG" is accepted, so the
    // .png test on --sheet ignores case.
    ASSERT_TRUE(ParseCommandLine(Split("render p.so --out o --ramp Material=None:Digital --ramp Mix=0:0.5 "
                                       "--size 100000x100000 --sheet S.PNG --verbose"),
                                 &line, &error))
        << error;
    const RenderOptions& o = line.options;
    EXPECT_TRUE(o.framesPng);
    EXPECT_EQ(o.outDir, "o");
    EXPECT_TRUE(o.verbose);
    EXPECT_EQ(o.width, 100000u) << "the GL's own limit is checked on its context";
    ASSERT_EQ(o.ramps.size(), 2u);
    EXPECT_EQ(o.ramps[0].fromText, "None");
    EXPECT_EQ(o.ramps[0].toText, "Digital");
    // A ramp end that is not a number keeps its text and leaves the numeric end as NaN; numeric
    // ends, as in the second ramp, fill both.
    EXPECT_TRUE(std::isnan(o.ramps[0].from));
    EXPECT_EQ(o.ramps[1].from, 0.0);
    EXPECT_EQ(o.ramps[1].to, 0.5);

    // The same CommandLine is parsed again, so this also checks that a new parse does not carry
    // framesPng over from the earlier one.
    ASSERT_TRUE(ParseCommandLine(Split("render p.so"), &line, &error)) << error;
    EXPECT_FALSE(line.options.framesPng) << "nothing is written unless asked";
}

// The lines of `text` that list an option: "  --name ...".
std::vector<std::string> OptionLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("  --", 0) == 0) lines.push_back(line);
    return lines;
}

// Each command's usage has one line per option of its parser, in the
// parser's order, with its value form and the default the parser holds.
TEST(CommandLine, UsageListsEveryOptionOfTheParserWithItsDefault) {
    using Command = CommandLine::Command;
    const struct {
        Command command;
        // The strings are found anywhere in the usage text, so an option line and its "(default
        // ...)" are checked as separate parts.
        std::vector<std::string> shown;  // lines that must be there, as the defaults stand
    } cases[] = {
        {Command::Render,
         {"--input synthetic|IMAGE|VIDEO", "(default synthetic)", "--size WIDTHxHEIGHT", "(default 1280x720)",
          "--frames N", "(default 60)", "--fps N", "(default 30)", "--verbose", "(default off)"}},
        {Command::Bench,
         {"--sizes WxH,...", "(default 1280x720,1920x1080,3840x2160)", "--configs NAME,...",
          "(default default,features,debris)", "--frames N", "(default 30)"}},
        {Command::Compare, {"--tolerance N", "(default 0)"}},
        {Command::Info, {}},
    };
    // For each command a fresh CLI::App gets that command's options, and its named options are
    // matched one to one, in order, with the option lines of the usage text.
    for (const auto& c : cases) {
        const std::string usage = UsageText(c.command);
        SCOPED_TRACE(usage);
        CommandLine line;
        CLI::App app;
        AddCommandOptions(app, c.command, &line);
        // The help flag is CLI11's own; the commands find --help before parsing.
        const auto named = [&](const CLI::Option* option) {
            // Positional arguments such as the plugin path have no "--" line in the usage, so only
            // named options other than help are compared.
            return option->nonpositional() && option != app.get_help_ptr();
        };
        const std::vector<std::string> lines = OptionLinesOf(usage);
        const std::vector<CLI::Option*> options = app.get_options(named);
        // Equal counts mean no option is missing from the usage and no usage line lists an option
        // the parser lacks.
        ASSERT_EQ(lines.size(), options.size());
        for (size_t k = 0; k < options.size(); ++k) {
            const CLI::Option& option = *options[k];
            // The space after the name keeps, for example, "--frames" from matching a
            // "--frames-png" line.
            EXPECT_EQ(lines[k].rfind("  " + option.get_name() + " ", 0), 0u) << lines[k];
            EXPECT_FALSE(option.get_description().empty()) << option.get_name();
            // Only options that have a default string in the parser are checked for a "(default
            // X)" on their line.
            if (!option.get_default_str().empty()) {
                EXPECT_NE(lines[k].find("(default " + option.get_default_str() + ")"), std::string::npos) << lines[k];
            }
        }
        for (const std::string& part : c.shown) EXPECT_NE(usage.find(part), std::string::npos) << part;
    }
    // The defaults shown are the ones a command starts with.
    const RenderOptions render;
    // Built from a default-constructed RenderOptions, so a default changed in the struct but not
    // in the usage text fails here, e.g. 1280x720 and 60 frames.
    EXPECT_NE(UsageText(Command::Render).find("(default " + std::to_string(render.width) + "x" +
                                              std::to_string(render.height) + ")"),
              std::string::npos);
    EXPECT_NE(UsageText(Command::Render).find("(default " + std::to_string(render.frames) + ")"), std::string::npos);
}

// Each case pairs a command with text that only its own usage shows and text from another
// command's usage that must not appear.
TEST(CommandLine, HelpAfterACommandAsksForThatCommandsUsage) {
    const struct {
        const char* args;
        CommandLine::Command command;
        const char* shows;
        const char* hides;
    } cases[] = {
        {"render --help", CommandLine::Command::Render, "--ramp", "fxhost bench"},
        {"render p.so --size abc -h", CommandLine::Command::Render, "fxhost render", "fxhost info"},
        {"bench p.so --help", CommandLine::Command::Bench, "--moving", "fxhost render"},
        {"bench p.so --configs fast --help", CommandLine::Command::Bench, "--configs default,features,debris",
         "fxhost info"},
        {"bench p.so --json -h", CommandLine::Command::Bench, "--json FILE", "fxhost compare"},
        {"compare a --help", CommandLine::Command::Compare, "--tolerance", "fxhost bench"},
        {"info --help", CommandLine::Command::Info, "fxhost info PLUGIN", "fxhost compare"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        CommandLine line;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(Split(c.args), &line, &error)) << error;
        EXPECT_EQ(line.helpFor, c.command);
        const std::string usage = UsageText(line.helpFor);
        EXPECT_NE(usage.find(c.shows), std::string::npos) << usage;
        EXPECT_EQ(usage.find(c.hides), std::string::npos) << usage;
    }
    CommandLine line;
    std::string error;
    // A bare --help sets both command and helpFor to Help, and the usage with no command must name
    // all four commands.
    ASSERT_TRUE(ParseCommandLine({"--help"}, &line, &error));
    EXPECT_EQ(line.command, CommandLine::Command::Help);
    EXPECT_EQ(line.helpFor, CommandLine::Command::Help);
    const std::string all = UsageText();
    for (const char* command : {"info", "render", "compare", "bench"})
        EXPECT_NE(all.find(std::string("fxhost ") + command), std::string::npos) << command;
}

// Neither option given means tolerance 0 and max-over 0. Both the separate-word and '=' forms are
// read, up to the top values 255 and 100.
TEST(CommandLine, ParsesCompare) {
    const struct {
        const char* args;
        int tolerance;
        double maxOver;
    } cases[] = {{"compare a b", 0, 0.0},
                 {"compare a b --tolerance 1", 1, 0.0},
                 {"compare a b --tolerance=255", 255, 0.0},
                 {"compare a b --tolerance 3 --max-over 0.1", 3, 0.1},
                 {"compare a b --max-over=100", 0, 100.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        CommandLine line;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(Split(c.args), &line, &error)) << error;
        EXPECT_EQ(line.command, CommandLine::Command::Compare);
        EXPECT_EQ(line.compare.folderA, "a");
        EXPECT_EQ(line.compare.folderB, "b");
        EXPECT_EQ(line.compare.tolerance, c.tolerance);
        EXPECT_EQ(line.compare.maxOverPercent, c.maxOver);
    }
}

// Each case must fail, and the error text must contain the given fragment, which is sometimes just
// the option name and sometimes the full message.
TEST(CommandLine, RejectsMalformedArguments) {
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"draw p.so", "unknown command"},
        {"render", "needs a plugin path"},
        {"render --frames 3", "needs a plugin path"},
        {"info p.so --frames 3", "unexpected argument"},
        {"render p.so --size 320", "--size"},
        {"render p.so --size 0x240", "--size"},
        {"render p.so --size 320x240x3", "--size"},
        {"render p.so --frames 0", "--frames"},
        {"render p.so --frames 2.5", "--frames"},
        {"render p.so --fps -30", "--fps"},
        {"render p.so --fps", "needs a value"},
        {"render p.so --set Mosh", "--set"},
        {"render p.so --set =3", "--set"},
        {"render p.so --set-at Mosh=1", "--set-at"},
        {"render p.so --set-at 5:=1", "--set-at"},
        {"render p.so --set-at -1:Mosh=1", "--set-at"},
        {"render p.so --set-at 1.5:Mosh=1", "--set-at"},
        {"render p.so --set-at 5:Mosh", "--set-at"},
        {"render p.so --at 5", "--at needs FRAME Name=Value"},
        {"render p.so --at x Mix=1", "bad value for --at: \"x Mix=1\""},
        {"render p.so --at 5 Mix", "bad value for --at"},
        {"render p.so --set-at x:Mix=1", "bad value for --set-at: \"x:Mix=1\""},
        {"render p.so --size abc", "(WIDTHxHEIGHT, like 1280x720)"},
        {"render p.so --size -5x3", "--size"},
        {"render p.so --sheet sheet.jpg", "bad value for --sheet: \"sheet.jpg\" (a file name ending in .png)"},
        {"render p.so --sheet png", "--sheet"},
        {"render p.so --ramp Mix=:1", "--ramp"},
        {"render p.so --ramp Mix", "--ramp"},
        {"render p.so --ramp Mix=0", "--ramp"},
        {"render p.so --ramp =0:1", "--ramp"},
        {"render p.so --ramp Mix=0:", "--ramp"},
        {"render p.so --bogus 1", "unknown option"},
        {"render p.so --bogus=1", "unknown option --bogus"},
        {"render p.so --out= --frames-png", "bad value for --out: \"\""},  // the flag is no folder name
        {"render p.so -x", "unexpected argument \"-x\""},
        {"render p.so stray", "unexpected argument"},
        {"compare a", "two frame folders"},
        {"compare a --tolerance 1", "two frame folders"},
        {"compare a b c", "unexpected argument"},
        {"compare a b --tolerance", "needs a value"},
        {"compare a b --tolerance -1", "--tolerance"},
        {"compare a b --tolerance 1.5", "--tolerance"},
        {"compare a b --tolerance 256", "--tolerance"},
        {"compare a b --max-over -0.5", "--max-over"},
        {"compare a b --max-over 101", "--max-over"},
        {"compare a b --max-over nan", "--max-over"},
        {"compare a b --frames 3", "unknown option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        CommandLine line;
        std::string error;
        // EXPECT rather than ASSERT lets every remaining case run after one fails.
        EXPECT_FALSE(ParseCommandLine(Split(c.args), &line, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(HostClock, BarPhaseWrapsIntoZeroToOne) {
    const struct {
        double time, bpm, phase;
    } cases[] = {{0.0, 120.0, 0.0}, {1.0, 120.0, 0.5}, {2.0, 120.0, 0.0}, {3.0, 90.0, 0.125}, {-0.5, 120.0, 0.75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << " bpm " << c.bpm);
        EXPECT_NEAR(BarPhase(c.time, c.bpm), c.phase, 1e-12);
    }
    RenderOptions options;
    options.startTime = 10.0;
    options.fps = 25.0;
    // Frame time is the start time plus frame over fps: 10 + 50 / 25 = 12 seconds.
    EXPECT_DOUBLE_EQ(FrameTime(options, 50), 12.0);
}

}  // namespace
}  // namespace fxhost
