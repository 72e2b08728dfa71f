// --scene, --set and --map, which every verb that works on a map takes.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "app/host/scenes/scene_io.h"
#include "app/cli/verb_options.h"

class PluginHost;

struct MapOptions {
    std::string scenePath;
    std::vector<std::string> sets, maps;
    bool operator==(const MapOptions&) const = default;

    // Refuses a --map for the source slot, for a verb whose input replaces the source.
    void RefuseSourceMap(const std::string& verb) const;
    // The map they describe: the scene file's, or a new one, with the parameters and maps applied.
    std::unique_ptr<Scene> Open(const PluginHost& host) const;
};

// --set and --map by name, as ApplyEdits names them in its messages.
extern const EditLabels kEditLabels;

// Declares them into `into`.
void DeclareMapOptions(CLI::App& app, MapOptions& into);
// Their rows, which declare them; a verb's help lists them in rows of its own.
extern const OptionRows kMapRows;
