// Feeds arbitrary bytes to the scene loader. Whatever the bytes, the loader must answer with a
// loaded scene or an error, leave no object or callback behind, and never read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "platform/core/classdesc.h"
#include "platform/maps/host_maps.h"
#include "platform/stream/scene_file.h"
#include "tests/platform/stream/test_classes.h"
#include "tests/support/linked_module.h"

// The Tintrix map, the scene-stream tests' classes and the host's own maps; not the bitmap map, which would open
// whatever file the data names.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    AttachLinkedModule();
    ClassDirectory::Instance().Add(&GetTintrixDesc());
    for (ClassDesc* cd : {GetConstantMapDesc(), GetCheckerMapDesc(), GetGradientMapDesc(), GetNoiseMapDesc()})
        ClassDirectory::Instance().Add(cd);
    return 0;
}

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
