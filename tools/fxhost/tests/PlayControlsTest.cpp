// The player's keys, tap tempo and saved command lines, without a window.
#include "Controls.h"
#include "SavedRun.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fxhost {
namespace {

// Five parameters, one of each type the controls handle differently: two ranged numbers, an option
// with three labels, a boolean and a text parameter.
PluginDescription Parameters() {
    PluginDescription description;
    const auto add = [&](const char* name, FFUInt32 type, float min, float max, float value,
                         std::vector<std::string> labels = {}) {
        ParamInfo param;
        // Each id is the parameter's position, so ids 0 to 4 match the indices the tests pass to
        // Selected and Value.
        param.id = FFUInt32(description.params.size());
        param.name = name;
        param.type = type;
        param.min = min;
        param.max = max;
        param.defaultValue = value;
        param.elementNames = std::move(labels);
        description.params.push_back(param);
    };
    add("Mix", FF_TYPE_STANDARD, 0.0f, 1.0f, 1.0f);
    add("Block", FF_TYPE_STANDARD, 0.01f, 0.15f, 0.05f);
    add("Material", FF_TYPE_OPTION, 0.0f, 2.0f, 0.0f, {"None", "Gas Fire", "Sparks"});
    add("Glow", FF_TYPE_BOOLEAN, 0.0f, 1.0f, 0.0f);
    add("Title", FF_TYPE_TEXT, 0.0f, 1.0f, 0.0f);
    return description;
}

PlayKey Char(char c) {
    PlayKey key;
    key.key = PlayKey::Key::Character;
    key.character = c;
    return key;
}

PlayKey Special(PlayKey::Key which, bool shift = false) {
    PlayKey key;
    key.key = which;
    key.shift = shift;
    return key;
}

// Presses the keys in order; answers the changes they made and the last command.
std::vector<ParamChange> Press(PlayControls& controls, const std::vector<PlayKey>& keys,
                               PlayCommand* last = nullptr) {
    // Every key's changes go into the same vector, so the result holds all of them in order.
    // `last` keeps only the final key's command.
    std::vector<ParamChange> changes;
    for (const PlayKey& key : keys) {
        const PlayCommand command = controls.Handle(key, &changes);
        if (last) *last = command;
    }
    return changes;
}

// Keys shared by the tests below. Only kFineRight holds shift.
const PlayKey kUp = Special(PlayKey::Key::Up), kDown = Special(PlayKey::Key::Down),
              kLeft = Special(PlayKey::Key::Left), kRight = Special(PlayKey::Key::Right),
              kFineRight = Special(PlayKey::Key::Right, true), kEnter = Special(PlayKey::Key::Enter),
              kEscape = Special(PlayKey::Key::Escape), kBackspace = Special(PlayKey::Key::Backspace);

// The expected values show steps landing on a grid counted from the minimum, in twentieths of the
// range, or two-hundredths with shift. Block's grid is 0.01 + k * 0.007, so Right from 0.05 goes
// to 0.052, six Lefts reach 0.01, and a further Left sends nothing.
TEST(PlayControls, KeysChangeTheSelectedParameterAsItsTypeSteps) {
    // Up from Mix wraps to Title (4), and a second Up reaches Glow (3). A key at a limit, or a
    // boolean already on, sends no change, which the change counts record.
    const struct {
        const char* what;
        std::vector<PlayKey> keys;
        size_t param;
        float value;     // after the keys
        size_t changes;  // values sent
    } cases[] = {
        {"a ranged value stops at its maximum", {kRight}, 0, 1.0f, 0},
        {"a twentieth of the range a step", {kLeft, kLeft}, 0, 0.9f, 2},
        {"a two-hundredth with shift", {kLeft, kFineRight}, 0, 0.955f, 2},
        {"steps from the range's minimum", {kDown, kRight}, 1, 0.052f, 1},
        {"down to the minimum and no further", {kDown, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft}, 1, 0.01f, 6},
        {"up wraps to the last parameter", {kUp, kUp, kRight}, 3, 1.0f, 1},
        {"options step through their labels", {kDown, kDown, kRight, kRight, kRight}, 2, 2.0f, 2},
        {"options stop at the first label", {kDown, kDown, kLeft}, 2, 0.0f, 0},
        {"a boolean is on to the right", {kDown, kDown, kDown, kRight, kRight}, 3, 1.0f, 1},
        {"r resets the selected one", {kLeft, kLeft, Char('r')}, 0, 1.0f, 3},
        {"typing a number", {kEnter, Char('0'), Char('.'), Char('2'), Char('5'), kEnter}, 0, 0.25f, 1},
        {"typing a label", {kDown, kDown, kEnter, Char('S'), Char('p'), Char('a'), Char('r'), Char('k'), Char('s'), kEnter},
         2, 2.0f, 1},
        {"backspace and escape", {kEnter, Char('7'), kBackspace, Char('0'), kEscape}, 0, 1.0f, 0},
        {"a word for a number changes nothing", {kEnter, Char('x'), kEnter}, 0, 1.0f, 0},
    };
    // Each case starts from fresh controls, with Mix (0) selected and every value at its default.
    for (const auto& c : cases) {
        PlayControls controls(Parameters());
        const std::vector<ParamChange> changes = Press(controls, c.keys);
        EXPECT_EQ(controls.Selected(), c.param) << c.what;
        EXPECT_FLOAT_EQ(controls.Value(c.param), c.value) << c.what;
        EXPECT_EQ(changes.size(), c.changes) << c.what;
        // Every change reported is the value held, in order.
        if (!changes.empty()) {
            EXPECT_EQ(changes.back().value, controls.Value(changes.back().id)) << c.what;
        }
    }
}

TEST(PlayControls, ResetAllSendsOnlyTheValuesThatMoved) {
    PlayControls controls(Parameters());
    // Mix goes to 0.95 and Material to its second label. Block is selected on the way but not
    // changed.
    Press(controls, {kLeft, kDown, kDown, kRight});
    const std::vector<ParamChange> changes = Press(controls, {Char('R')});
    // R sends only the two parameters that moved, in id order, back to their defaults. Block was
    // never changed, so it sends nothing.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].id, 0u);
    EXPECT_EQ(changes[0].value, 1.0f);
    EXPECT_EQ(changes[1].id, 2u);
    EXPECT_EQ(changes[1].value, 0.0f);
    EXPECT_EQ(controls.DisplayText(2), "None");
}

TEST(PlayControls, CommandsAndTheirKeysWhileTypingOrNot) {
    const struct {
        PlayKey key;
        PlayCommand command;
    } cases[] = {
        {Char('q'), PlayCommand::Quit},          {kEscape, PlayCommand::Quit},
        {Char('s'), PlayCommand::Save},          {Char(' '), PlayCommand::TogglePause},
        {Char('o'), PlayCommand::ToggleOverlay}, {Char('b'), PlayCommand::ToggleBackground},
        {Char('v'), PlayCommand::ToggleVsync},   {Char('f'), PlayCommand::ToggleFullscreen},
        {Char('t'), PlayCommand::TapTempo},      {Char('x'), PlayCommand::None},
    };
    for (const auto& c : cases) {
        PlayControls controls(Parameters());
        PlayCommand command = PlayCommand::None;
        // Pressed alone, each key gives its command, and x gives none.
        Press(controls, {c.key}, &command);
        EXPECT_EQ(command, c.command) << c.key.character;
        // While a value is typed the same key is text (Escape cancels).
        Press(controls, {kEnter, c.key}, &command);
        EXPECT_EQ(command, PlayCommand::None) << c.key.character;
    }
    PlayKey control = Char('c');
    control.control = true;
    PlayControls controls(Parameters());
    PlayCommand command = PlayCommand::None;
    Press(controls, {kEnter, control}, &command);
    EXPECT_EQ(command, PlayCommand::Quit);  // Ctrl-C quits even while typing
}

TEST(PlayControls, TextParametersAreShownButNotSet) {
    PlayControls controls(Parameters());
    // Up from Mix wraps to Title, the text parameter. Left and Right then send nothing, and the
    // message says why.
    const std::vector<ParamChange> changes = Press(controls, {kUp, kRight, kLeft});
    EXPECT_TRUE(changes.empty());
    EXPECT_NE(controls.Message().find("Title takes text"), std::string::npos) << controls.Message();
}

TEST(TapTempo, TheMeanIntervalOfARunAndItsFirstTapAsTheBar) {
    TapTempo tempo(120.0);
    EXPECT_FALSE(tempo.Tap(10.0));  // one tap tells no tempo
    EXPECT_DOUBLE_EQ(tempo.Bpm(), 120.0);
    // Taps at 10, 10.5, 11.1 and 11.5 give intervals of 0.5, 0.6 and 0.4. Their mean is 0.5
    // seconds, or 120 beats a minute.
    EXPECT_TRUE(tempo.Tap(10.5));
    EXPECT_TRUE(tempo.Tap(11.1));
    EXPECT_TRUE(tempo.Tap(11.5));
    EXPECT_DOUBLE_EQ(tempo.Bpm(), 60.0 * 3 / 1.5);
    EXPECT_DOUBLE_EQ(tempo.BarOrigin(), 10.0);
    // A pause longer than the gap starts a new run.
    EXPECT_FALSE(tempo.Tap(20.0));
    // The 8.5-second pause restarts the run at 20. A tap at 21 gives a 1-second interval, 60 beats
    // a minute, and the bar origin moves to 20.
    EXPECT_TRUE(tempo.Tap(21.0));
    EXPECT_DOUBLE_EQ(tempo.Bpm(), 60.0);
    EXPECT_DOUBLE_EQ(tempo.BarOrigin(), 20.0);
}

TEST(SavedRun, ValuesReadBackToTheSameFloat) {
    const PluginDescription description = Parameters();
    for (const float value : {0.85f, 0.1f, 1.0f / 3.0f, 0.057f, 1e-7f, -0.0f, 123456.789f}) {
        // Each value's text must parse back with strtof to the very same float, and 0.85 must
        // still print in its shortest form.
        const std::string text = ValueArgument(description.params[0], value);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    }
    EXPECT_EQ(ValueArgument(description.params[0], 0.85f), "0.85");
    // An option's value is written as its label, so 1 becomes Gas Fire.
    EXPECT_EQ(ValueArgument(description.params[2], 1.0f), "Gas Fire");
    // A copy of Material whose labels repeat and include a number, so the index is written instead
    // of the label.
    ParamInfo numbered = description.params[2];
    numbered.elementNames = {"A", "A", "3"};
    EXPECT_EQ(ValueArgument(numbered, 0.0f), "0");  // labels that do not tell the options apart
    EXPECT_EQ(ValueArgument(numbered, 2.0f), "2");  // a label that reads as an index
}

// Fills in what a saved line needs to start a run: program, plugin, input and size. The other
// fields keep their defaults.
SavedRun::Start Started(const char* program, const char* input, FFUInt32 width, FFUInt32 height) {
    SavedRun::Start start;
    start.program = program;
    start.plugin = "/p/libFx.so";
    start.input = input;
    start.width = width;
    start.height = height;
    return start;
}

TEST(SavedRun, DeterministicLinesHoldEveryChangeUpToTheSavedFrame) {
    const PluginDescription description = Parameters();
    SavedRun::Start start = Started("/opt/fx host/fxhost", "synthetic", 320, 180);
    start.deterministic = true;
    start.environment = {{"FX_DEMO_CLOCK", "1"}};
    SavedRun run(start);
    run.Initial(description.params[0], 0.5f);
    run.Tempo(0, 128.0);
    run.Change(0, description.params[1], 0.07f);
    // Two changes at the same frame keep only the later one, 0.08.
    run.Change(0, description.params[1], 0.08f);  // one frame, one change
    run.Change(7, description.params[2], 1.0f);
    run.Change(12, description.params[0], 0.9f);  // after the saved frame
    // Saving at frame 11 gives --frames 12, and the change at frame 12 is left out. The Mix value
    // from Initial becomes --set, the other changes become --set-at with their frames, and paths
    // or labels containing spaces are quoted.
    const std::string line = run.CommandLine(11, description, {}, 128.0, "/out/play_0000");
    EXPECT_EQ(line,
              "FX_DEMO_CLOCK=1 '/opt/fx host/fxhost' render /p/libFx.so --input synthetic --size 320x180 --fps 30 "
              "--bpm 128 --frames 12 --set Mix=0.5 --set-at 0:Block=0.08 --set-at '7:Material=Gas Fire' "
              "--out /out/play_0000");
    // The only tempo is at frame 0, so nothing changed it by frame 11. A tempo at frame 5 does,
    // and the line then carries 90, not the 128 passed in.
    EXPECT_FALSE(run.TempoChangedBy(11));
    run.Tempo(5, 90.0);
    EXPECT_TRUE(run.TempoChangedBy(11));
    EXPECT_NE(run.CommandLine(11, description, {}, 128.0, "o").find("--bpm 90 "), std::string::npos);
}

TEST(SavedRun, LiveLinesHoldTheValuesThatAreNotDefaults) {
    const PluginDescription description = Parameters();
    SavedRun run(Started("fxhost", "/clips/it's.mp4", 640, 360));
    run.Change(40, description.params[0], 0.5f);  // kept as the value now, not by frame
    // A live run writes the current values passed in, leaving out those equal to their defaults.
    // Block at 0.05 and Glow and Title at 0 drop out, while Mix at 0.25 and Material at 2, written
    // as Sparks, stay.
    const std::string line = run.CommandLine(99, description, {0.25f, 0.05f, 2.0f, 0.0f, 0.0f}, 100.0, "out");
    // The apostrophe is written as '\'' inside single quotes. The live line has no --frames, --fps
    // or --set-at.
    EXPECT_EQ(line, "fxhost render /p/libFx.so --input '/clips/it'\\''s.mp4' --size 640x360 --bpm 100 "
                    "--set Mix=0.25 --set Material=Sparks --out out");
}

}  // namespace
}  // namespace fxhost
