// Feeds arbitrary bytes to the scene loader. Whatever the bytes, the loader must answer with a
// loaded scene or an error, leave no object or callback behind, and never read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "platform/scene_file.h"
#include "stream/test_classes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<ReferenceTarget*> roots;
    std::string error;
    bool ok = LoadScene(data, size, roots, error);
    if (ok != error.empty() || (!ok && !roots.empty())) std::abort();
    if (ok) {
        // A scene that loads must save again.
        std::vector<unsigned char> again;
        if (!SaveScene(roots, again, error)) std::abort();
        DeleteSceneRoots(roots);
    }
    if (streamtest::TestMap::live != 0 || streamtest::TestNode::live != 0) std::abort();
    return 0;
}
