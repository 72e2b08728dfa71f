// What the editor is started with: the scene, the picture it previews and the colour spaces.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "app/host/colour/colour_spaces.h"
#include "platform/core/time.h"

struct EditOptions {
    std::string scenePath;  // the one file Save writes; empty: nothing can be saved
    std::string imagePath;  // the preview's picture
    std::vector<std::string> sets, maps;
    TimeValue time = 0;
    // With a working space the map grades in it: the picture is taken from `fromSpace` (default:
    // the space its file names) into it, and both previews are shown through the config's display
    // and view (empty: its defaults), through the looks `look` when given. Without a config the
    // page offers no spaces to choose; `colourProblem` then says why.
    std::shared_ptr<const ColourConfig> colourConfig;
    std::string colourProblem;
    std::string fromSpace, workingSpace, display, view, look;
};
