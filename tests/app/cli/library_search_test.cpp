// Where the built files load their libraries from: each searches only folders fixed by where it lies
// (absolute, or under its own folder), never the folder it is run from, so that a library planted in
// a shared folder cannot run its code when the program is started or the module imported there.
#include "tests/app/cli/app_fixture.h"
#include "tests/support/elf_search_path.h"

namespace app_test {
namespace {

// The module's file name in the build, whatever the interpreter's suffix.
std::string PythonModuleIn(const fs::path& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("tintrix", 0) == 0 && name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
            return e.path().string();
    }
    return {};
}

TEST_F(AppTest, EveryBuiltFileSearchesOnlyFixedFolders) {
    const fs::path build = TX_BUILD_DIR;
    // browser/ holds what npm fetched for the browser tests, none of it ours.
    const SearchFolderCheck check = CheckSearchFolders(build, {"browser"});
    EXPECT_TRUE(check.unfixed.empty()) << "search folders that depend on the working folder:" << check.Unfixed();
    std::vector<std::string> ours = {"bin/tintrix", "lib/libtxplatform.so", "lib/libtximageio.so", "plugins/Tintrix.dlm"};
    if (const std::string module = PythonModuleIn(build / "python"); !module.empty())
        ours.push_back(fs::relative(module, build).string());
    for (const std::string& file : ours) EXPECT_TRUE(check.Read(file)) << file << " was not read";
}

// A file under each name the program needs, in the folder it is run from: junk that would stop the
// loader, or run its code, were it looked for there.
void PlantLibraries(const std::string& program, const fs::path& folder) {
    const auto elf = ReadElfSearchPath(program);
    ASSERT_TRUE(elf.has_value()) << program;
    ASSERT_FALSE(elf->needed.empty()) << program;
    for (const std::string& name : elf->needed) WriteFile(folder / name, "not a library\n");
}

TEST_F(AppTest, ALibraryPlantedInTheWorkingFolderIsNotLoaded) {
    const std::string program = std::string(TX_BUILD_DIR) + "/bin/tintrix";
    ASSERT_NO_FATAL_FAILURE(PlantLibraries(program, dir_));
    ASSERT_NO_FATAL_FAILURE(PlantLibraries(std::string(TX_BUILD_DIR) + "/lib/libtxplatform.so", dir_));
    RunResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    RunResult info = Run({"info"});
    EXPECT_EQ(info.status, 0) << info.err;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "skipped: an interpreter loads the instrumented module only with the sanitizer's runtime preloaded";
#endif
    const std::string module = PythonModuleIn(fs::path(TX_BUILD_DIR) / "python");
    if (module.empty()) GTEST_SKIP() << "skipped: the Python module is not built here";
    ASSERT_NO_FATAL_FAILURE(PlantLibraries(module, dir_));
    ProgramOptions o = Options();
    o.environment.push_back("PYTHONPATH=" + std::string(TX_BUILD_DIR) + "/python");
    RunResult imported = RunProgram({"/usr/bin/python3", "-c", "import tintrix"}, o);
    EXPECT_EQ(imported.status, 0) << imported.err;
}

}  // namespace
}  // namespace app_test
