// The platform layer against the real operating system (Linux, or Windows
// under Wine): environment, documents folder, files with wide names, text
// conversion, debugger output, clocks and local time. Files are checked
// through std::filesystem, which converts names on its own, so a name
// stored in the wrong encoding shows up.
#include "platform.h"

#include "DebugPrint.h"
#include "PerfLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// ---- environment ----------------------------------------------------------

// Test-only changes to the process environment, made the way a host would,
// in UTF-16 on Windows so that any character reaches the environment.
void SetVariable(const char* name, const std::string& value) {
#ifdef _WIN32
    const std::wstring wideName = platform::Utf8ToWide(name);
    // _wputenv_s removes a variable given an empty value; the Win32 call
    // keeps it, empty.
    if (value.empty()) {
        SetEnvironmentVariableW(wideName.c_str(), L"");
    } else {
        _wputenv_s(wideName.c_str(), platform::Utf8ToWide(value).c_str());
    }
#else
    setenv(name, value.c_str(), 1);
#endif
}

void RemoveVariable(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
    SetEnvironmentVariableA(name, nullptr);
#else
    unsetenv(name);
#endif
}

constexpr char kVariable[] = "FX_PLATFORM_TEST_VARIABLE";

struct EnvCase {
    const char* label;
    bool set;
    std::string value;
    bool expectHas;
    std::string expectValue;
};

// Cases print as their label (in failure messages and test lists).
void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.label; }

class Environment : public ::testing::TestWithParam<EnvCase> {
protected:
    void TearDown() override { RemoveVariable(kVariable); }
};

// Every case starts from another value, so nothing may be cached.
TEST_P(Environment, ReadsTheCurrentValue) {
    const EnvCase& c = GetParam();
    SetVariable(kVariable, "stale");
    if (c.set) {
        SetVariable(kVariable, c.value);
    } else {
        RemoveVariable(kVariable);
    }
    EXPECT_EQ(platform::HasEnv(kVariable), c.expectHas);
    EXPECT_EQ(platform::GetEnv(kVariable), c.expectValue);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Environment,
    ::testing::Values(EnvCase{"Value", true, "on", true, "on"},
                      EnvCase{"EmptyValueStillExists", true, "", true, ""},
                      EnvCase{"Removed", false, "", false, ""},
                      EnvCase{"LongValue", true, std::string(5000, 'v'), true, std::string(5000, 'v')},
                      // Outside any ANSI code page: no '?' and no look-alike.
                      EnvCase{"OutsideTheCodePage", true, u8"C:\\users\\Łódź日", true,
                              u8"C:\\users\\Łódź日"}),
    [](const ::testing::TestParamInfo<EnvCase>& param) { return std::string(param.param.label); });

TEST(EnvironmentName, NullIsMissing) {
    EXPECT_FALSE(platform::HasEnv(nullptr));
    EXPECT_EQ(platform::GetEnv(nullptr), "");
}

// ---- UTF-8 to wide text ---------------------------------------------------

// Code points as the platform's wide string: UTF-16 where wchar_t has two
// bytes (Windows), UTF-32 otherwise.
std::wstring Wide(const std::vector<uint32_t>& codePoints) {
    std::wstring out;
    for (uint32_t cp : codePoints) {
        if (sizeof(wchar_t) == 2 && cp > 0xFFFF) {
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
    }
    return out;
}

struct TextCase {
    const char* label;
    std::string bytes;
    bool fallback;                         // not valid UTF-8: read byte by byte
    std::vector<uint32_t> expected;        // Latin-1 for the fallback cases
    std::vector<uint32_t> windowsExpected; // code page 1252 where it differs
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class Utf8ToWide : public ::testing::TestWithParam<TextCase> {};

TEST_P(Utf8ToWide, Converts) {
    const TextCase& c = GetParam();
#ifdef _WIN32
    if (c.fallback && GetACP() != 1252) GTEST_SKIP() << "expectations are for ANSI code page 1252, not " << GetACP();
#endif
    const auto& expected = kWindows && !c.windowsExpected.empty() ? c.windowsExpected : c.expected;
    EXPECT_EQ(platform::Utf8ToWide(c.bytes), Wide(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToWide,
    ::testing::Values(
        TextCase{"Empty", "", false, {}, {}},
        TextCase{"Ascii", "perf_on", false, {'p', 'e', 'r', 'f', '_', 'o', 'n'}, {}},
        TextCase{"EmbeddedNul", std::string("a\0b", 3), false, {'a', 0, 'b'}, {}},
        TextCase{"TwoBytes", "Z\xC3\xBCrich", false, {'Z', 0xFC, 'r', 'i', 'c', 'h'}, {}},
        TextCase{"ThreeBytes", "\xE2\x9C\x93", false, {0x2713}, {}},
        TextCase{"FourBytesSurrogatePairOnWindows", "\xF0\x9F\x98\x80", false, {0x1F600}, {}},
        TextCase{"LoneE9", "\xE9", true, {0xE9}, {}},
        // One bad byte sends the whole text through the fallback.
        TextCase{"ValidThenInvalid", "Z\xC3\xBC\xE9", true, {'Z', 0xC3, 0xBC, 0xE9}, {}},
        TextCase{"Truncated", "ab\xC3", true, {'a', 'b', 0xC3}, {}},
        TextCase{"Overlong", "\xC0\xAF", true, {0xC0, 0xAF}, {}},
        TextCase{"EncodedSurrogate", "\xED\xA0\x80", true, {0xED, 0xA0, 0x80}, {0xED, 0xA0, 0x20AC}}),
    [](const ::testing::TestParamInfo<TextCase>& param) { return std::string(param.param.label); });

// ---- documents folder and files -------------------------------------------

std::string Join(const std::string& folder, const std::string& name) {
    return folder + platform::PathSeparator() + name;
}

std::string ReadAll(const std::string& utf8Path) {
    std::ifstream in(fs::u8path(utf8Path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DocumentsFolder, ExistsWithoutTrailingSeparatorAndIsLookedUpOnce) {
    const std::string& docs = platform::DocumentsFolder();
    ASSERT_FALSE(docs.empty());
    EXPECT_NE(docs.back(), platform::PathSeparator());
    EXPECT_TRUE(platform::PathExists(docs));
    EXPECT_TRUE(fs::is_directory(fs::u8path(docs)));
    EXPECT_EQ(&platform::DocumentsFolder(), &docs);
}

// A fresh folder inside the documents folder, removed afterwards.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string& docs = platform::DocumentsFolder();
        ASSERT_FALSE(docs.empty());
        folder_ = Join(docs, "fx-platform-test-" + std::to_string(platform::SteadyClockNs()));
        ASSERT_TRUE(fs::create_directory(fs::u8path(folder_)));
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(fs::u8path(folder_), ignored);
    }
    // Names of the entries in the folder, in UTF-8.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::u8path(folder_)))
            names.push_back(entry.path().filename().u8string());
        return names;
    }
    std::string folder_;
};

class FileTest : public FolderTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FileTest, PathExistsSeesAFileMadeElsewhere) {
    const std::string path = Join(folder_, GetParam());
    EXPECT_FALSE(platform::PathExists(path));
    std::ofstream(fs::u8path(path), std::ios::binary) << "1";
    EXPECT_TRUE(platform::PathExists(path));
    EXPECT_FALSE(platform::PathExists(path + ".missing"));
    EXPECT_FALSE(platform::PathExists(Join(Join(folder_, "absent"), GetParam())));
}

TEST_P(FileTest, AppendTwiceReadsBackByteForByte) {
    const std::string path = Join(folder_, GetParam());
    const std::string first = "2024-01-01 00:00:00  Zed Emberlag\r\n";
    // NUL, a lone LF (text mode would add CR) and Ctrl-Z (text mode's end).
    const std::string second("\0\x01\x7F\x80\xFF\r\n\n\x1A tail", 13);
    ASSERT_TRUE(platform::AppendToFile(path, first));
    ASSERT_TRUE(platform::AppendToFile(path, second));
    EXPECT_TRUE(platform::PathExists(path));
    EXPECT_EQ(ReadAll(path), first + second);
    // Stored under its Unicode name, not the bytes read in another code page.
    EXPECT_EQ(Listing(), std::vector<std::string>{GetParam()});
}

INSTANTIATE_TEST_SUITE_P(Names, FileTest,
                         ::testing::Values("perf_on", "perf.log", "Z\xC3\xBCrich \xE2\x9C\x93.log",
                                           "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.log"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return "Name" + std::to_string(param.index);
                         });

// The performance log's folders come from variables that may hold any
// character; the marker must be found under the very name the user has.
// The folders are read once per process, so nothing before this test may
// ask for them.
TEST_F(FolderTest, AMarkerUnderOneDriveOutsideTheCodePageSwitchesTheLogOnThere) {
    RemoveVariable("FX_PERF");
    const std::string oneDrive = Join(folder_, "\xC5\x81\xC3\xB3" "d\xC5\xBA\xE6\x97\xA5");  // Łódź日
    const std::string sep(1, platform::PathSeparator());
    const std::string zedfx = oneDrive + sep + "Documents" + sep + "ZedFX" + sep;
    ASSERT_TRUE(fs::create_directories(fs::u8path(zedfx)));
    SetVariable("OneDrive", oneDrive);

    std::string folder;
    EXPECT_FALSE(diagnostics::ReadPerfSwitch(folder)) << "no marker yet";
    std::ofstream(fs::u8path(zedfx + "perf_on"), std::ios::binary) << "";
    EXPECT_TRUE(diagnostics::ReadPerfSwitch(folder));
    EXPECT_EQ(folder, zedfx);
    RemoveVariable("OneDrive");
}

TEST_F(FolderTest, AppendIntoMissingFolderFailsAndCreatesNothing) {
    const std::string absent = Join(folder_, "absent");
    EXPECT_FALSE(platform::AppendToFile(Join(absent, "perf.log"), "line\n"));
    EXPECT_FALSE(fs::exists(fs::u8path(absent)));
    EXPECT_FALSE(platform::AppendToFile("", "line\n"));
}

// ---- debugger output ------------------------------------------------------

std::vector<std::string>* gSeen = nullptr;

void Capture(const char* text) {
    if (gSeen != nullptr) gSeen->push_back(text);
}

class DebugOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        gSeen = &seen_;
        platform::SetDebugOutputSink(&Capture);
    }
    void TearDown() override {
        platform::SetDebugOutputSink(nullptr);
        gSeen = nullptr;
    }
    std::vector<std::string> seen_;
};

TEST_F(DebugOutputTest, ReachesTheSinkUntilItIsRemoved) {
    platform::DebugOutput("first");
    platform::SetDebugOutputSink(nullptr);
    platform::DebugOutput("not seen");
    EXPECT_EQ(seen_, std::vector<std::string>{"first"});
}

// scripts/windows runs this one again under Wine with debugger tracing and
// checks the debugger line comes before the standard-output copy.
TEST_F(DebugOutputTest, DebugPrintSendsTextThenNewline) {
    DebugPrint("fx platform test: debug print marker");
    EXPECT_EQ(seen_, (std::vector<std::string>{"fx platform test: debug print marker", "\n"}));
}

// ---- clocks, local time, GL context ---------------------------------------

TEST(Clocks, SteadyNeverGoesBackAndAdvances) {
    const int64_t start = platform::SteadyClockNs();
    int64_t previous = start;
    for (int i = 0; i < 200000; ++i) {
        const int64_t now = platform::SteadyClockNs();
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_GT(previous, start);
}

TEST(Clocks, WallMatchesTheRuntimeClock) {
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t wall = platform::WallClockNs();
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_GE(wall, (before - 1) * 1000000000LL);
    EXPECT_LT(wall, (after + 2) * 1000000000LL);
}

// Both clocks measure the same stretch, so a unit error (raw counter ticks,
// 100 ns intervals) shows as a ratio far from 1.
TEST(Clocks, SteadyAndWallCountTheSameNanoseconds) {
    const int64_t steady0 = platform::SteadyClockNs();
    const int64_t wall0 = platform::WallClockNs();
    int64_t wall1 = wall0;
    for (long i = 0; i < 2000000000L && wall1 - wall0 < 20000000; ++i) wall1 = platform::WallClockNs();
    const int64_t steady1 = platform::SteadyClockNs();
    ASSERT_GE(wall1 - wall0, 20000000);
    const double ratio = static_cast<double>(steady1 - steady0) / static_cast<double>(wall1 - wall0);
    EXPECT_GT(ratio, 0.5);
    EXPECT_LT(ratio, 2.0);
}

TEST(LocalTime, FormatsTheTimeStamp) {
    const std::string stamp = platform::FormatLocalTime("%Y-%m-%d %H:%M:%S");
    EXPECT_EQ(stamp.size(), 19u);
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << stamp;
    EXPECT_EQ(platform::FormatLocalTime("perf"), "perf");
}

TEST(GLContext, NoneIsCurrentOutsideARenderCall) { EXPECT_EQ(platform::CurrentGLContext(), nullptr); }

}  // namespace
