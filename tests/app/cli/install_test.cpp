// make install PREFIX=DIR: the installed program runs from any folder, finding its module without
// the build tree, with the completion script, manual page and colour config beside it.
#include "app_fixture.h"
#include "support/elf_search_path.h"

namespace app_test {
namespace {

TEST_F(AppTest, AnInstalledProgramFindsItsModuleFromAnyFolder) {
    const std::string prefix = PathOf("prefix");
    RunResult install = RunCommand("cmake --install " + Quote(TX_BUILD_DIR) + " --prefix " + Quote(prefix));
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
    RunResult info = RunCommand("cd elsewhere && " + Quote(prefix + "/bin/tintrix") + " info");
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.Lines().at(0), "module: " + prefix + "/lib/tintrix/plugins/Tintrix.dlm");
    RunResult eval = RunCommand("cd / && " + Quote(prefix + "/bin/tintrix") + " eval --set pre_invert=1", "0.25 0.5 1 1\n");
    ASSERT_EQ(eval.status, 0) << eval.err;
    EXPECT_EQ(eval.out, Run({"eval", "--set", "pre_invert=1"}, "0.25 0.5 1 1\n").out);
    // Images are read and written by the library installed beside the platform.
    const std::string chart = std::string(TX_SOURCE_DIR) + "/examples/chart.png";
    RunResult apply = RunCommand("cd elsewhere && " + Quote(prefix + "/bin/tintrix") + " apply " + Quote(chart) +
                                 " out.png --set pre_invert=1 --quiet");
    ASSERT_EQ(apply.status, 0) << apply.err;
    ASSERT_EQ(Run({"apply", chart, "built.png", "--set", "pre_invert=1", "--quiet"}).status, 0);
    EXPECT_EQ(ReadFile(PathOf("elsewhere/out.png")), ReadFile(PathOf("built.png")));
    // The colour config it shipped with, found beside it as the module is.
    RunResult spaces = RunCommand("cd / && unset OCIO && " + Quote(prefix + "/bin/tintrix") + " colorspaces");
    ASSERT_EQ(spaces.status, 0) << spaces.err;
    EXPECT_EQ(spaces.Lines().at(0), "config: " + prefix + "/share/tintrix/tintrix.ocio");
}

}  // namespace
}  // namespace app_test
