// The resource compiler run on small scripts: what it rejects stops it with the file and line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Runs the built resource compiler as a child process on small scripts and checks its exit status,
// messages and generated C++. Compile writes the script, runs the tool through a shell and returns
// a Result; Output reads the generated file back. One test feeds scripts that must be refused, the
// other compiles a valid one and looks for exact table rows. Their files live in the fixture's
// temporary folder, new for each test.
struct Result {
    int status = -1;
    std::string messages;
    bool wroteOutput = false;
};

class RcCompileTest : public ::testing::Test {
protected:
    // The stream closes on return, so the text is in the file before the tool is started.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream out(folder_.Path() / name, std::ios::binary);
        out << text;
    }

    std::string Output() const {
        std::ifstream in(folder_.Path() / "out.cpp", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    Result Compile(const std::string& script) {
        Write("bad.rc", script);
        fs::path tool = fs::path(TX_BUILD_DIR) / "tools" / "rc_compile" / "rc_compile";
        // The quotes keep paths with spaces whole in the shell, and 2>&1 brings the error
        // messages, which go to stderr, into the pipe.
        std::string command = "'" + tool.string() + "' '" + (folder_.Path() / "bad.rc").string() + "' '" +
                              (folder_.Path() / "out.cpp").string() + "' 2>&1";
        Result r;
        FILE* p = ::popen(command.c_str(), "r");
        if (!p) return r;
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.messages.append(buf, n);
        int wait = ::pclose(p);
        // pclose gives a wait status, not an exit code: on Linux an exit with 1 arrives as 256.
        // The -1 matches neither expected status.
        r.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        // The compiler writes out.cpp.tmp first and renames it, so a leftover temporary counts as
        // output too.
        r.wroteOutput = fs::exists(folder_.Path() / "out.cpp") || fs::exists(folder_.Path() / "out.cpp.tmp");
        return r;
    }

    TempFolder folder_{"tintrix_rc"};
};

TEST_F(RcCompileTest, RejectsWhatItDoesNotUnderstandWithFileAndLine) {
    struct Case {
        const char* script;
        const char* header;  // ids.h, when the script includes it
        const char* where;
        const char* complaint;
    };
    const Case cases[] = {
        {"101 DIALOG 0, 0, 20, 20\nBEGIN\n    SLIDER \"x\",1,0,0,5,5\nEND\n", nullptr, "bad.rc:3:",
         "unknown control statement 'SLIDER'"},
        {"101 DIALOG 0, 0, 20, 20\nBEGIN\n    CONTROL \"x\",1,\"Button\",BS_AUTOCHECKBOX,0,0,5,5\n"
         "    CONTROL \"y\",IDC_NOPE,\"Button\",BS_AUTOCHECKBOX,0,0,5,5\nEND\n",
         nullptr, "bad.rc:4:", "IDC_NOPE is not defined"},
        {"101 DIALOG 0, 0, 20, 20\nBEGIN\n    CONTROL \"x\",1,\"Button\",BS_AUTOCHECKBOX,0,0,5\nEND\n", nullptr,
         "bad.rc:3:", "expected ',' after width at the end of the line"},
        {"STRINGTABLE\nBEGIN\n    2 \"Tintrix\n    3 \"x\"\nEND\n", nullptr, "bad.rc:3:", "string is not closed"},
        {"STRINGTABLE\nBEGIN\n    2 \"a\\qb\"\nEND\n", nullptr, "bad.rc:3:", "unknown escape"},
        {"STRINGTABLE\nBEGIN\n    2 \"a\"\n    2 \"b\"\nEND\n", nullptr, "bad.rc:4:", "string 2 is defined twice"},
        {"// icons\n1 ICON \"tintrix.ico\"\n", nullptr, "bad.rc:2:", "unknown resource type 'ICON'"},
        {"101 DIALOG 0, 0, 20, 20\nBEGIN\n    LTEXT \"x\",1,0,0,5,5\n", nullptr, "bad.rc:3:", "DIALOG has no END"},
        {"#include \"ids.h\"\n", "// ids\n#if TX_DEBUG\n#endif\n", "ids.h:2:", "#if is not supported"},
        {"#include \"missing.h\"\n", nullptr, "bad.rc:1:", "cannot open include file 'missing.h'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::error_code ec;
        // Output left from an earlier case would make wroteOutput true for this one.
        fs::remove(folder_.Path() / "out.cpp", ec);
        if (c.header) Write("ids.h", c.header);
        Result r = Compile(c.script);
        // Status 1 means a refused script; wrong arguments would give 2.
        EXPECT_EQ(r.status, 1) << r.messages;
        EXPECT_NE(r.messages.find(c.where), std::string::npos) << r.messages;
        EXPECT_NE(r.messages.find(c.complaint), std::string::npos) << r.messages;
        EXPECT_FALSE(r.wroteOutput);
    }
}

TEST_F(RcCompileTest, DecodesStringsAndAppliesDefaultStylesOfShortStatements) {
    Result r = Compile(
        "#define IDS_SAY 7\n"
        "STRINGTABLE\nBEGIN\n    IDS_SAY \"say \"\"hi\"\" \\\\ \\\"now\\\"\\tend\"\nEND\n"
        "101 DIALOG 0, 0, 20, 20\nSTYLE DS_SETFONT | WS_CHILD\nFONT 8, \"MS Sans Serif\"\nBEGIN\n"
        "    EDITTEXT 5,1,2,3,4,ES_AUTOHSCROLL | NOT WS_TABSTOP\n"
        "    GROUPBOX \"g\",6,1,2,3,4\nEND\n");
    // Stops here on failure, since the searches below need the generated file.
    ASSERT_EQ(r.status, 0) << r.messages;
    std::string out = Output();
    EXPECT_NE(out.find(R"({7u, "say \"hi\" \\ \"now\"\tend"})"), std::string::npos) << out;
    // ES_LEFT | WS_BORDER | WS_TABSTOP by default, here with ES_AUTOHSCROLL and without the tab stop
    EXPECT_NE(out.find(R"({5, "EDIT", "", 0x50800080u, 0x00000000u, 1, 2, 3, 4})"), std::string::npos) << out;
    // 0x40000000 (child) | 0x10000000 (visible) | 0x7 (group box); this statement gets no tab stop
    // by default.
    EXPECT_NE(out.find(R"({6, "BUTTON", "g", 0x50000007u, 0x00000000u, 1, 2, 3, 4})"), std::string::npos) << out;
    EXPECT_NE(out.find("const ModuleResources ModuleResourceTable"), std::string::npos);
}

}  // namespace
