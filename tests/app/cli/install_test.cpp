// make install PREFIX=DIR: the installed program runs from any folder, finding its module without
// the build tree, with the completion script, manual page, colour config and example chart beside
// it; the installed tree names no folder of the build and works with the clone out of sight,
// wherever the tree is moved.
#include <csignal>
#include <regex>

#include "tests/app/cli/app_fixture.h"
#include "tests/support/elf_search_path.h"

namespace app_test {
namespace {

// Debian's interpreter, which the Python module is built for.
const std::string kPython = "/usr/bin/python3";

using Argv = std::vector<std::string>;

// `argv` run in a mount namespace of its own where the source and build folders are empty, as
// though the clone had been moved away; the rest of the system is as it is.
Argv WithTheCloneHidden(const Argv& argv) {
    std::string hide = "mount -t tmpfs tx_hidden " + Quote(TX_SOURCE_DIR);
    const std::string source = std::string(TX_SOURCE_DIR) + "/", build = TX_BUILD_DIR;
    if (build.rfind(source, 0) != 0) hide += " && mount -t tmpfs tx_hidden " + Quote(build);
    Argv hidden{"unshare", "-m", "sh", "-c", hide + " && exec \"$@\"", "sh"};
    hidden.insert(hidden.end(), argv.begin(), argv.end());
    return hidden;
}

bool CanHideTheClone() { return RunProgram(WithTheCloneHidden({"true"})).status == 0; }

Argv Install(const std::string& prefix) { return {"cmake", "--install", TX_BUILD_DIR, "--prefix", prefix}; }

// The file under `prefix` whose name starts with `start`, relative to the prefix; empty when none.
std::string InstalledFile(const std::string& prefix, const std::string& start) {
    for (const auto& e : fs::recursive_directory_iterator(prefix))
        if (e.is_regular_file() && e.path().filename().string().rfind(start, 0) == 0)
            return fs::relative(e.path(), prefix).string();
    return "";
}

// The environment an interpreter that imports `module` is started with: an instrumented module
// needs its sanitizer's runtime loaded before the interpreter, and the C++ library with it, as the
// Python tests load them.
Argv PreloadFor(const std::string& module) {
    std::string runtime;
    if (const auto elf = ReadElfSearchPath(module))
        for (const std::string& name : elf->needed)
            if (name.rfind("libasan", 0) == 0 || name.rfind("libtsan", 0) == 0) runtime = name;
    if (runtime.empty()) return {};
    return {"LD_PRELOAD=" + runtime + ":libstdc++.so.6", "ASAN_OPTIONS=detect_leaks=0"};
}

// tintrix edit started from `argv` in `folder`, its address read from its first line, ended by SIGTERM.
class Editor {
public:
    Editor(const Argv& argv, const std::string& folder) : program_(argv, Options(folder)) {
        // Silent for a minute is far beyond any start.
        const std::string first = program_.ReadLine(60.0).value_or("");
        static const std::regex address(R"(^tintrix edit: (http://127\.0\.0\.1:\d+)/\?token=([0-9a-f]+)$)");
        std::smatch m;
        if (std::regex_match(first, m, address)) {
            url = m[1];
            token = m[2];
        }
    }
    ~Editor() { Stop(); }
    // Ends it; how it ended, for a failure message.
    std::string Stop() {
        if (!program_.Started()) return ended_;
        program_.Signal(SIGTERM);
        ended_ = program_.WaitFor(60.0).Describe();
        return ended_;
    }
    std::string url, token;

private:
    static ProgramOptions Options(const std::string& folder) {
        ProgramOptions o;
        o.folder = folder;
        return o;
    }
    StartedProgram program_;
    std::string ended_;
};

TEST_F(AppTest, AnInstalledProgramFindsItsModuleFromAnyFolder) {
    const std::string prefix = PathOf("prefix");
    RunResult install = RunProgram(Install(prefix), Options());
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    for (const char* file : {"bin/tintrix", "lib/tintrix/plugins/Tintrix.dlm", "lib/tintrix/libtximageio.so",
                             "share/man/man1/tintrix.1",
                             "share/bash-completion/completions/tintrix", "share/tintrix/tintrix.ocio"})
        EXPECT_TRUE(fs::exists(prefix + "/" + file)) << file;
    // What was installed loads its libraries from folders fixed by where it lies, never the caller's.
    const SearchFolderCheck search = CheckSearchFolders(prefix, {});
    EXPECT_TRUE(search.unfixed.empty()) << "search folders that depend on the working folder:" << search.Unfixed();
    for (const char* file : {"bin/tintrix", "lib/tintrix/plugins/Tintrix.dlm", "lib/tintrix/libtximageio.so"})
        EXPECT_TRUE(search.Read(file)) << file << " was not read";
    fs::create_directories(PathOf("elsewhere"));
    const std::string installed = prefix + "/bin/tintrix";
    RunResult info = RunProgram({installed, "info"}, In(PathOf("elsewhere")));
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.Lines().at(0), "module: " + prefix + "/lib/tintrix/plugins/Tintrix.dlm");
    RunResult eval = RunProgram({installed, "eval", "--set", "pre_invert=1"}, In("/", "0.25 0.5 1 1\n"));
    ASSERT_EQ(eval.status, 0) << eval.err;
    EXPECT_EQ(eval.out, Run({"eval", "--set", "pre_invert=1"}, "0.25 0.5 1 1\n").out);
    // Images are read and written by the library installed beside the platform.
    const std::string chart = std::string(TX_SOURCE_DIR) + "/examples/chart.png";
    RunResult apply =
        RunProgram({installed, "apply", chart, "out.png", "--set", "pre_invert=1", "--quiet"}, In(PathOf("elsewhere")));
    ASSERT_EQ(apply.status, 0) << apply.err;
    ASSERT_EQ(Run({"apply", chart, "built.png", "--set", "pre_invert=1", "--quiet"}).status, 0);
    EXPECT_EQ(ReadFile(PathOf("elsewhere/out.png")), ReadFile(PathOf("built.png")));
    // The colour config it shipped with, found beside it as the module is.
    ProgramOptions noOcio = In("/");
    noOcio.unset.push_back("OCIO");
    RunResult spaces = RunProgram({installed, "colorspaces"}, noOcio);
    ASSERT_EQ(spaces.status, 0) << spaces.err;
    EXPECT_EQ(spaces.Lines().at(0), "config: " + prefix + "/share/tintrix/tintrix.ocio");
}

TEST_F(AppTest, AnInstalledTreeNamesNoFolderOfTheBuild) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an instrumented build: the sanitizers keep each source file's path in the code itself";
#endif
    const std::string prefix = PathOf("prefix");
    RunResult install = RunProgram(Install(prefix), Options());
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(prefix)) {
        if (!e.is_regular_file()) continue;
        ++files;
        const std::string bytes = ReadFile(e.path());
        for (const std::string folder : {TX_SOURCE_DIR, TX_BUILD_DIR})
            EXPECT_TRUE(bytes.find(folder) == std::string::npos) << e.path() << " names " << folder;
    }
    EXPECT_TRUE(fs::exists(prefix + "/share/tintrix/chart.png"));
    EXPECT_GE(files, 9);
}

TEST_F(AppTest, AnInstalledTreeWorksWithTheCloneAwayWhereverItIsMoved) {
    if (!CanHideTheClone()) GTEST_SKIP() << "cannot hide the clone: needs a mount namespace of its own (unshare -m)";
    const std::string prefix = PathOf("prefix"), moved = PathOf("moved/elsewhere");
    RunResult install = RunProgram(Install(prefix), Options());
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    fs::create_directories(moved);
    fs::copy(prefix, moved, fs::copy_options::recursive | fs::copy_options::copy_symlinks);

    // What the build tree reports and writes, and the picture its editor shows by default.
    fs::create_directories(PathOf("built"));
    const Argv bake{"bake", "lut.cube", "--set", "gamma=2", "--size", "5"};
    auto program = [](const std::string& path, const Argv& args) {
        Argv argv{path};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    };
    const RunResult built = RunProgram(program(TintrixPath(), bake), In(PathOf("built")));
    ASSERT_EQ(built.status, 0) << built.err;
    const std::string builtLut = ReadFile(PathOf("built/lut.cube"));
    const std::string picture = "/api/preview/image.f32?view=before";
    auto fetch = [&](const Editor& editor, const std::string& file) {
        return RunProgram({kPython, "-c",
                           "import sys, urllib.request\n"
                           "request = urllib.request.Request(sys.argv[1], headers={'X-Tintrix-Token': sys.argv[2]})\n"
                           "open(sys.argv[3], 'wb').write(urllib.request.urlopen(request, timeout=60).read())",
                           editor.url + picture, editor.token, file},
                          Options());
    };
    {
        Editor editor({TintrixPath(), "edit", "--port", "0"}, PathOf("built"));
        ASSERT_FALSE(editor.url.empty()) << editor.Stop();
        ASSERT_EQ(fetch(editor, PathOf("built/chart.f32")).status, 0);
    }
    const std::string builtPicture = ReadFile(PathOf("built/chart.f32"));
    ASSERT_FALSE(builtPicture.empty());

    const std::string module = InstalledFile(prefix, "tintrix.cpython");
    for (const std::string& tree : {prefix, moved}) {
        SCOPED_TRACE(tree);
        const std::string installed = tree + "/bin/tintrix";
        const std::string run = tree + "/run";
        fs::create_directories(run);
        // bake measures its error on the chart shipped beside it, and says and writes what the build says.
        const RunResult baked = RunProgram(WithTheCloneHidden(program(installed, bake)), In(run));
        EXPECT_EQ(baked.status, 0) << baked.err;
        EXPECT_EQ(baked.out, built.out);
        EXPECT_EQ(baked.err, built.err);
        EXPECT_TRUE(ReadFile(run + "/lut.cube") == builtLut) << "the LUT is not the build tree's";
        // edit starts, and shows the chart by default.
        {
            Editor editor(WithTheCloneHidden({installed, "edit", "--port", "0"}), run);
            ASSERT_FALSE(editor.url.empty()) << editor.Stop();
            ASSERT_EQ(fetch(editor, run + "/chart.f32").status, 0);
        }
        EXPECT_TRUE(ReadFile(run + "/chart.f32") == builtPicture) << "the editor's default picture is not the chart";
        // The module imports from the prefix's site folder and finds its plug-in and config there.
        if (module.empty()) continue;
        Argv python{"env"};
        for (const std::string& entry : PreloadFor(tree + "/" + module)) python.push_back(entry);
        python.push_back("PYTHONPATH=" + tree + "/" + fs::path(module).parent_path().string());
        python.insert(python.end(),
                      {kPython, "-c",
                       "import numpy, tintrix\n"
                       "print(tintrix.__file__)\n"
                       "print(tintrix.colorspaces()[0])\n"
                       "print(tintrix.Map(gamma=2.0).eval(numpy.array([[0.25, 0.5, 1.0, 1.0]], dtype=numpy.float32)).tolist())"});
        const RunResult imported = RunProgram(WithTheCloneHidden(python), In("/"));
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(imported.Lines().at(0), tree + "/" + module);
        EXPECT_EQ(imported.Lines().at(1), "ACES2065-1");
    }
}

TEST_F(AppTest, TheModuleIsInstalledWhereTheSystemPythonLooksUnderTheDefaultPrefix) {
    const std::string prefix = PathOf("prefix");
    RunResult install = RunProgram(Install(prefix), Options());
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const std::string module = InstalledFile(prefix, "tintrix.cpython");
    if (module.empty()) GTEST_SKIP() << "the Python module was not built";
    ProgramOptions noPath = Options();
    noPath.unset.push_back("PYTHONPATH");
    const RunResult path = RunProgram({kPython, "-c", "import sys; print(\"\\n\".join(sys.path))"}, noPath);
    ASSERT_EQ(path.status, 0) << path.err;
    const std::vector<std::string> folders = path.Lines();
    const std::string site = "/usr/local/" + fs::path(module).parent_path().string();
    EXPECT_NE(std::find(folders.begin(), folders.end(), site), folders.end()) << site << " is not in\n" << path.out;
}

}  // namespace
}  // namespace app_test
