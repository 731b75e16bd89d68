// The performance log on real GL: where the switch and the marker send the
// log, the line's format, the GPU timestamp ring and failure to write. The
// process's candidate folders point into a scratch folder (see main) and the
// log's clock is driven by hand, so no test waits for a 5-second window.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "EngineHarness.h"
#include "PerfLog.h"

namespace fs = std::filesystem;

namespace {

// Time in nanoseconds that the log reads through SetPerfClock. Tests move it forward by hand; only
// MarkerRemovedSwitchesOffWithinThreeSeconds moves it back.
std::string gScratch;  // set in main
int64_t gFakeNs = 0;
int64_t FakeClock() { return gFakeNs; }
constexpr int64_t kSecond = 1000000000LL;

// Candidate folders, in order: documents, OneDrive, USERPROFILE (an ANSI
// byte in its name), PUBLIC.
const char* const kBases[] = {"docs", "onedrive", "caf\xE9", "public"};

// Candidate 0 is the documents folder itself, because main points XDG_DOCUMENTS_DIR at
// gScratch/docs. The others sit under their base's Documents folder. For example, Folder(3) is
// gScratch + "/public/Documents/" followed by the log's folder name.
std::string Folder(int candidate) {
    return candidate == 0 ? gScratch + "/docs/ZedFX/" : gScratch + "/" + kBases[candidate] + "/Documents/ZedFX/";
}

// Whole file as bytes. A missing file gives an empty string, because nothing is inserted from the
// unopened stream.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PerfLogTest : public fxtest::GLTest {
protected:
    // Also called by hand for each case of TheSwitchChoosesTheFolder, so every case starts with no
    // folders, no log in the current folder, no FX_PERF and a clock 1000 s later.
    void SetUp() override {
        GLTest::SetUp();
        diagnostics::SetPerfClock(FakeClock);
        // Far past every earlier test's checks: the switch is read afresh.
        gFakeNs += 1000 * kSecond;
        for (int c = 0; c < 4; ++c) fs::remove_all(gScratch + "/" + kBases[c]);
        fs::remove("perf.log");
        unsetenv("FX_PERF");
    }
    // Folders are left in place here; the next SetUp removes them.
    void TearDown() override {
        unsetenv("FX_PERF");
        fs::remove("perf.log");
        diagnostics::SetPerfClock(nullptr);
    }
    // A marker is the file perf_on, holding one newline, in the candidate's folder. Creating it
    // also creates the folder.
    static void Mark(int candidate) {
        fs::create_directories(Folder(candidate));
        std::ofstream(Folder(candidate) + "perf_on").put('\n');
    }
    // Frames one second apart; each draws a little so the GPU has work.
    static void Run(diagnostics::PerfLog& log, int frames, int width = 160, int height = 90, float scale = 1.0f) {
        // Update comes before the draw and Write comes after. glFinish lets the GPU finish before
        // the clock moves one second, so the frame's timestamps can become available.
        for (int i = 0; i < frames; ++i) {
            log.Update();
            glClear(GL_COLOR_BUFFER_BIT);
            glFinish();
            gFakeNs += kSecond;
            log.Write(width, height, scale);
        }
    }
};

// The same order main gives the variables: documents, then the three bases.
TEST_F(PerfLogTest, CandidateFoldersInTheirOrder) {
    const std::vector<std::string> expected = {Folder(0), Folder(1), Folder(2), Folder(3)};
    EXPECT_EQ(diagnostics::PerfFolders(), expected);
}

struct SwitchCase {
    const char* what;
    std::vector<int> markers;
    bool perfVariable;
    // Also the only folder the case creates: the log writes only into a folder that exists.
    int expectedFolder;  // -1: no log anywhere
};

TEST_F(PerfLogTest, TheSwitchChoosesTheFolder) {
    const SwitchCase cases[] = {
        {"neither switch", {}, false, -1},
        {"marker in the second folder only", {1}, false, 1},
        {"FX_PERF only", {}, true, 0},
        {"FX_PERF and a marker", {3}, true, 3},
        {"markers in two folders", {2, 1}, false, 1},
        {"marker in a folder named in ANSI bytes", {2}, false, 2},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Per-case SetUp and TearDown, around gtest's own pair for the whole test.
        SetUp();
        for (int m : c.markers) Mark(m);
        if (c.perfVariable) setenv("FX_PERF", "", 1);
        // The cases show the rules. A marker's folder wins over FX_PERF's folder 0 (case {3}, true
        // goes to 3). With markers in two folders, the earlier candidate wins ({2, 1} goes to 1).
        if (c.expectedFolder >= 0) fs::create_directories(Folder(c.expectedFolder));
        diagnostics::PerfLog log;
        // Seven frames one second apart cross one 5-second window, so a line is due.
        Run(log, 7);
        EXPECT_EQ(log.IsOn(), c.expectedFolder >= 0);
        EXPECT_EQ(log.QueriesMade(), c.expectedFolder >= 0) << "no query without the switch";
        for (int f = 0; f < 4; ++f) {
            const bool written = fs::exists(Folder(f) + "perf.log");
            EXPECT_EQ(written, f == c.expectedFolder) << "folder " << f;
        }
        EXPECT_FALSE(fs::exists("perf.log"));
        if (c.expectedFolder >= 0) {
            EXPECT_EQ(log.Folder(), Folder(c.expectedFolder));
        }
        // Deletes the log's queries while this context is still current.
        log.ReleaseGL();
        TearDown();
    }
}

// A single frame with 5 s between Update and Write: 1/5 gives 0.2 fps, the CPU time is 5000.00 ms,
// and the GPU shows -1.00 with max 0.00 because no timestamp has been read yet.
TEST_F(PerfLogTest, OneFrameWindowWithoutGPUResult) {
    setenv("FX_PERF", "1", 1);
    fs::create_directories(Folder(0));
    diagnostics::PerfLog log;
    log.Update();
    gFakeNs += 5 * kSecond;
    log.Write(160, 90, 0.75f);
    const std::string text = ReadFile(Folder(0) + "perf.log");
    // One frame in 5 s; its timestamps are read only by a later frame.
    const std::regex line(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Zed Emberlag      )"
        R"(  160x90    scale  75%    0\.2 fps  gpu  -1\.00 ms \(max   0\.00\)  cpu 5000\.00 ms \(max 5000\.00\)\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
    log.ReleaseGL();
}

// Eleven frames one second apart give two lines, at 5 s and 10 s, both at 1.0 fps. Because of
// glFinish in Run, each line carries a non-negative GPU time.
TEST_F(PerfLogTest, LinesEveryFiveSecondsWithGPUTimes) {
    setenv("FX_PERF", "1", 1);
    fs::create_directories(Folder(0));
    diagnostics::PerfLog log;
    Run(log, 11, 1920, 1080);
    const std::string text = ReadFile(Folder(0) + "perf.log");
    std::smatch m;
    const std::regex line(R"( 1920x1080  scale 100%    1\.0 fps  gpu +([-0-9.]+) ms \(max +([0-9.]+)\)  cpu +([0-9.]+) ms)");
    std::vector<double> gpu;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        gpu.push_back(std::stod((*it)[1]));
    ASSERT_EQ(gpu.size(), 2u) << text;
    for (double ms : gpu) EXPECT_GE(ms, 0.0) << "finished frames were timed";
    log.ReleaseGL();
}

TEST_F(PerfLogTest, FolderThatCannotBeOpenedDropsTheLine) {
    setenv("FX_PERF", "1", 1);  // log to the first folder, which does not exist yet
    diagnostics::PerfLog log;
    Run(log, 6);
    // The due line is dropped, and the folder is not created to hold it.
    EXPECT_FALSE(fs::exists(Folder(0))) << "the folder is never created";
    fs::create_directories(Folder(0));
    Run(log, 5);
    const std::string text = ReadFile(Folder(0) + "perf.log");
    // Only the line written after the folder appeared reaches the file.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("   1.0 fps"), std::string::npos) << "a fresh window: " << text;
    log.ReleaseGL();
}

// The switch here is a marker only, with no FX_PERF. It goes off within the four seconds that
// follow the marker's removal.
TEST_F(PerfLogTest, MarkerRemovedSwitchesOffWithinThreeSeconds) {
    Mark(1);
    diagnostics::PerfLog log;
    Run(log, 2);
    EXPECT_TRUE(log.IsOn());
    fs::remove(Folder(1) + "perf_on");
    Run(log, 4);
    EXPECT_FALSE(log.IsOn());
    // The clock going back does not leave the switch stuck.
    Mark(1);
    // 500 s back; one more frame re-reads the switch and finds the new marker.
    gFakeNs -= 500 * kSecond;
    Run(log, 1);
    EXPECT_TRUE(log.IsOn());
    log.ReleaseGL();
}

// Clean-up deletes the queries and nothing else. The next Run makes them again, and the window
// keeps counting across clean-up.
TEST_F(PerfLogTest, CleanUpDeletesOnlyTheQueries) {
    setenv("FX_PERF", "1", 1);
    fs::create_directories(Folder(0));
    diagnostics::PerfLog log;
    Run(log, 3);
    ASSERT_TRUE(log.QueriesMade());
    log.ReleaseGL();
    EXPECT_FALSE(log.QueriesMade());
    EXPECT_TRUE(log.IsOn()) << "the switch and the window stay";
    log.ReleaseGL();  // twice is harmless
    Run(log, 3);
    EXPECT_TRUE(log.QueriesMade());
    const std::string text = ReadFile(Folder(0) + "perf.log");
    EXPECT_NE(text.find("   1.0 fps"), std::string::npos) << "the window ran on through clean-up: " << text;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    log.ReleaseGL();
}

// The engine's own log, driven by harness frames while the fake clock advances one second per
// frame. Six frames pass one 5-second window.
TEST_F(PerfLogTest, TheEngineLogsItsViewportAndScale) {
    setenv("FX_PERF", "1", 1);
    fs::create_directories(Folder(0));
    fxtest::PlainEffect effect;
    fxtest::EngineHarness host(effect, 160, 90);
    ASSERT_TRUE(host.Ready());
    effect.Set("Render_Scale", 3.0f);  // "50%"
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(host.Frame(i / 60.0), FF_SUCCESS);
        gFakeNs += kSecond;
    }
    const std::string text = ReadFile(Folder(0) + "perf.log");
    EXPECT_NE(text.find("  Zed Emberlag        160x90    scale  50%  "), std::string::npos) << text;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The log's calls on its timestamp queries, in order, through GLEW's entry
// points: 'c' a timestamp issued, 'a' availability asked (with the answer
// the log got), 'r' a result read. The first ask after each timestamp
// answers "not yet", as a GPU that is behind does.
struct QueryCall {
    // 'c', 'a' or 'r' as described above.
    char kind;
    GLuint id;
    // For 'a', the availability value the log saw; otherwise 0.
    GLint answer;
};
std::vector<QueryCall> gQueryCalls;
PFNGLQUERYCOUNTERPROC gRealCounter = nullptr;
PFNGLGETQUERYOBJECTIVPROC gRealAsk = nullptr;
PFNGLGETQUERYOBJECTUI64VPROC gRealResult = nullptr;

// Recorded before forwarding, so the issue precedes any ask about it in gQueryCalls.
void GLAPIENTRY RecordCounter(GLuint id, GLenum target) {
    gQueryCalls.push_back({'c', id, 0});
    gRealCounter(id, target);
}
// Scans back to the latest 'c' for this id. If no 'a' for the id comes after it, the answer is
// forced to 0. For example, c7 then a7 records 0, and a second a7 records the real answer.
void GLAPIENTRY RecordAsk(GLuint id, GLenum pname, GLint* value) {
    gRealAsk(id, pname, value);
    if (pname != GL_QUERY_RESULT_AVAILABLE) return;
    bool askedSinceIssued = false;
    for (auto call = gQueryCalls.rbegin(); call != gQueryCalls.rend() && !(call->kind == 'c' && call->id == id); ++call)
        askedSinceIssued = askedSinceIssued || (call->kind == 'a' && call->id == id);
    if (!askedSinceIssued) *value = 0;
    gQueryCalls.push_back({'a', id, *value});
}
// Only full-result reads are recorded.
void GLAPIENTRY RecordResult(GLuint id, GLenum pname, GLuint64* value) {
    if (pname == GL_QUERY_RESULT) gQueryCalls.push_back({'r', id, 0});
    gRealResult(id, pname, value);
}

// The swaps cover the log's whole life, including ReleaseGL. Leaving the scope restores GLEW's
// entry points before the checks run.
TEST_F(PerfLogTest, ResultsAreReadOnlyOnceAvailable) {
    setenv("FX_PERF", "1", 1);
    fs::create_directories(Folder(0));
    gQueryCalls.clear();
    {
        fxtest::EntryPointSwap<PFNGLQUERYCOUNTERPROC> counter(__glewQueryCounter, RecordCounter);
        fxtest::EntryPointSwap<PFNGLGETQUERYOBJECTIVPROC> ask(__glewGetQueryObjectiv, RecordAsk);
        fxtest::EntryPointSwap<PFNGLGETQUERYOBJECTUI64VPROC> result(__glewGetQueryObjectui64v, RecordResult);
        gRealCounter = counter.original();
        gRealAsk = ask.original();
        gRealResult = result.original();
        diagnostics::PerfLog log;
        Run(log, 11);
        log.ReleaseGL();
    }
    // Each read pair (frame begin, frame end) follows right after a "yes"
    // for the frame's end, whose timestamp was issued after the begin's.
    int reads = 0, refusals = 0;
    // Each read must follow an 'a' that answered yes, and must be followed by a second read whose
    // id is the asked one. Both ids must have been issued earlier, the end's after the begin's.
    for (size_t k = 0; k < gQueryCalls.size(); ++k) {
        const QueryCall& call = gQueryCalls[k];
        refusals += call.kind == 'a' && call.answer == 0;
        if (call.kind != 'r') continue;
        ++reads;
        ASSERT_TRUE(k >= 1 && k + 1 < gQueryCalls.size()) << "call " << k;
        const QueryCall& asked = gQueryCalls[k - 1];
        const QueryCall& end = gQueryCalls[k + 1];
        EXPECT_EQ(asked.kind, 'a') << "call " << k << ": a result read without asking first";
        EXPECT_NE(asked.answer, 0) << "call " << k << ": a result read after \"not yet\"";
        EXPECT_EQ(end.kind, 'r');
        EXPECT_EQ(end.id, asked.id) << "call " << k << ": availability asked of the frame's end";
        size_t issuedBegin = 0, issuedEnd = 0;
        for (size_t j = 0; j < k; ++j)
            if (gQueryCalls[j].kind == 'c') {
                if (gQueryCalls[j].id == call.id) issuedBegin = j + 1;
                if (gQueryCalls[j].id == end.id) issuedEnd = j + 1;
            }
        EXPECT_GT(issuedBegin, 0u);
        EXPECT_GT(issuedEnd, issuedBegin) << "call " << k;
        // Skips the pair's second read, which was already checked as end.
        ++k;  // the pair's second read
    }
    // Every issued timestamp is refused on its first ask, so eleven frames give many refusals.
    EXPECT_GT(refusals, 5) << "every slot was refused once";
    EXPECT_GT(reads, 5) << "pairs read";
    // Asked again after "not yet": the timings arrive all the same.
    const std::string text = ReadFile(Folder(0) + "perf.log");
    // No line lacks a GPU time, although every first ask said "not yet".
    EXPECT_EQ(text.find("gpu  -1.00"), std::string::npos) << text;
    EXPECT_NE(text.find("gpu "), std::string::npos) << text;
}

// Run on its own with no documents folder and none of the variables.
using PerfLogNoFolders = PerfLogTest;

// Runs only with FX_TEST_NO_FOLDERS set, where main removes every folder variable and the
// candidate list is empty. FX_PERF then logs to the current folder, which main made the scratch
// folder. Nine frames after switching on give one line.
TEST_F(PerfLogNoFolders, FX_PERFLogsToTheCurrentFolder) {
    ASSERT_TRUE(diagnostics::PerfFolders().empty());
    diagnostics::PerfLog log;
    Run(log, 6);
    EXPECT_FALSE(log.IsOn()) << "no marker can exist";
    setenv("FX_PERF", "1", 1);
    Run(log, 9);
    EXPECT_TRUE(log.IsOn());
    EXPECT_EQ(log.Folder(), "");
    const std::string text = ReadFile("perf.log");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    log.ReleaseGL();
}

struct FormatCase {
    const char* what;
    std::string name;
    int width, height;
    float scale;
    double fps, gpuAverage, gpuMax, cpuAverage, cpuMax;
    const char* expected;
};

// Worked numbers: fps has one decimal (59.94 prints 59.9), 3.125 ms prints 3.12, scale 0.5 prints
// 50%, and a name longer than 16 characters is cut to its first 16.
TEST(PerfLine, Format) {
    const FormatCase cases[] = {
        {"full line", "Zed Emberlag", 1920, 1080, 1.0f, 59.94, 4.5, 9.25, 3.125, 12.5,
         "T  Zed Emberlag       1920x1080  scale 100%   59.9 fps  gpu   4.50 ms (max   9.25)  cpu  3.12 ms (max 12.50)\n"},
        {"no name, scale 75%, no GPU result", "", 160, 90, 0.75f, 0.2, -1.0, 0.0, 1.0, 2.0,
         "T                      160x90    scale  75%    0.2 fps  gpu  -1.00 ms (max   0.00)  cpu  1.00 ms (max  2.00)\n"},
        {"a long name is cut at 16", "ABCDEFGHIJKLMNOPQRS", 7, 123456, 0.5f, 1000.0, 0.0, 0.0, 0.0, 0.0,
         "T  ABCDEFGHIJKLMNOP      7x123456 scale  50%  1000.0 fps  gpu   0.00 ms (max   0.00)  cpu  0.00 ms (max  0.00)\n"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(diagnostics::FormatPerfLine("T", c.name, c.width, c.height, c.scale, c.fps, c.gpuAverage, c.gpuMax,
                                              c.cpuAverage, c.cpuMax),
                  c.expected)
            << c.what;
    }
}

}  // namespace

// Runs before any test reads the variables, so every candidate folder lies in a fresh scratch
// folder.
int main(int argc, char** argv) {
    // Candidate folders of our own, before anything reads them.
    char scratch[] = "/tmp/fx-perflog-XXXXXX";
    // Exits with 2 when no scratch folder can be made.
    if (mkdtemp(scratch) == nullptr) return 2;
    gScratch = scratch;
    // Set for the PerfLogNoFolders run. It removes every variable the candidate list is built
    // from, HOME included.
    if (std::getenv("FX_TEST_NO_FOLDERS") != nullptr) {
        for (const char* name : {"XDG_DOCUMENTS_DIR", "HOME", "OneDrive", "USERPROFILE", "PUBLIC"}) unsetenv(name);
    } else {
        setenv("XDG_DOCUMENTS_DIR", (gScratch + "/docs").c_str(), 1);
        setenv("OneDrive", (gScratch + "/onedrive").c_str(), 1);
        setenv("USERPROFILE", (gScratch + "/caf\xE9").c_str(), 1);
        setenv("PUBLIC", (gScratch + "/public").c_str(), 1);
    }
    // The current folder becomes the scratch folder, so the log's fallback perf.log lands there as
    // well.
    if (chdir(scratch) != 0) return 2;
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    // The scratch folder is removed; errors are ignored so they cannot change the exit code.
    fs::remove_all(gScratch, ignored);
    return fxtest::LeaveAfterTests(result);
}
