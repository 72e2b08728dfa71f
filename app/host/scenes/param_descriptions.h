// What each parameter of the Tintrix map does, in a sentence or two for people: the host's own
// documentation of the map, keyed by scripting name, which `params`, the manual, --help and the
// Python module all show. The module itself carries display names only.
#pragma once
#include <span>
#include <string_view>

struct ParameterDescription {
    std::string_view name;  // scripting name
    const char* text;
};

// Every description, in block order.
std::span<const ParameterDescription> ParameterDescriptions();

// The description of the parameter with this scripting name (the unnamed boolean is ""), or
// nullptr for a name the table does not know.
const char* DescribeParameter(std::string_view scriptingName);

struct ChannelSourceDescription {
    std::string_view item;  // the source's item in the rollout's channel selectors
    const char* text;
};

// Every channel source's description, in the order of the selectors' values.
std::span<const ChannelSourceDescription> ChannelSourceDescriptions();

// What the channel source the rollout lists as `rolloutItem` is, or nullptr for an item the
// table does not know.
const char* DescribeChannelSource(std::string_view rolloutItem);
