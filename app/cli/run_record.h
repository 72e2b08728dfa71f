// What one run of `tintrix apply` is given, as one record: the frames and files of the run, the map,
// and the colour options. apply parses it from its command line; submit parses what its tasks can use
// of it, and turns it back into each task's command line.
#pragma once
#include <string>
#include <vector>
#include "app/cli/colour_options.h"
#include "app/cli/map_options.h"
#include "app/host/sequences/sequence_plan.h"
#include "app/cli/verb_options.h"
#include "app/host/scenes/scene_io.h"

struct RunRecord {
    SequenceRequest sequence;  // its in and out are apply's IN and OUT
    MapOptions map;
    ColourOptions colour;
    bool operator==(const RunRecord&) const = default;
};

// The options of the record's sequence part (--frames, --chunk, --skip-existing, --time,
// --frame-offset, --depth, --format, --threads, --quiet, --verbose, --in-place). A verb's help lists
// them in rows of its own.
extern const OptionRows kSequenceRows;
// Their names, as the host library's sequence checks name them in messages.
extern const SequenceLabels kSequenceLabels;

// Who parses a record: apply takes every option of it; submit those a task of a sequence can use,
// which leaves out --chunk (each task's is its array task's), --time (each frame is graded at its own
// time) and --format (a task writes files, not standard output).
enum class RunParser { Apply, Submit };

// Declares the record's options on `app`: --scene, --set, --map, the colour options, then those of
// kSequenceRows.
void DeclareRunRecord(CLI::App& app, RunRecord& into, RunParser parser);

// IN OUT and the options that give `run`, in the order a task's command line has always had them
// (--frames, --chunk, --threads, --scene, --set, --map, --depth, --frame-offset, --time, --format,
// the flags), then the colour options. Parsed by apply, they give `run` back; IN and OUT go as they
// are, so neither may start with a dash (submit gives absolute paths).
std::vector<std::string> TaskArguments(const RunRecord& run);
