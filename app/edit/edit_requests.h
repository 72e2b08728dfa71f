// The bodies of the editor's requests: JSON objects with exactly the fields each request knows.
// Anything else (not JSON, not an object, a field unknown or of the wrong type, a value outside
// what the request takes) is refused with a BadRequest saying what is wrong, on one line.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <functional>
#include "app/edit/picture_view.h"
#include "platform/core/color.h"

class BadRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a person did to one control of one page.
struct ControlAction {
    enum class Kind { Click, Pick, Type, Spin, SpinTo, Color, Map };
    int page = 0;
    int control = 0;
    Kind kind = Kind::Click;
    int steps = 0;       // Spin; Pick: the item
    float number = 0.0f; // SpinTo
    std::string text;    // Type: the text; Map: none, or a map as --map takes it
    Color color;         // Color
    // Spin: one more step of the drag (or held key) that the control's last action began, which
    // undo takes back with it in one step.
    bool continues = false;
};

struct PageRequest {
    int page = 0;
    bool open = false;
};

// The colour spaces a person picks on the page; a field left out keeps what is chosen now. An
// empty name takes the default: no working space (the values graded as they are), the space the
// picture's file names, the config's default display, the display's default view, the view's own
// looks.
struct ColourRequest {
    std::optional<std::string> from, working, display, view, look;
    // Negative channels of what the conversion into the working space hands the map taken as 0.
    std::optional<bool> clampNegative;
};

ControlAction ParseControlAction(const std::string& body);
// The answer to a message box: IDYES, IDNO, IDOK or IDCANCEL.
int ParseAnswer(const std::string& body);
PageRequest ParsePageRequest(const std::string& body);
// A frame of the time slider.
int ParseFrameRequest(const std::string& body);
// A pixel coordinate of the probe's query: a whole number from 0 to 2^20, in decimal digits.
int ParsePixelCoordinate(const std::string& text, const char* name);
// The viewer's picture: a window of the picture at a scale, through an exposure, which picture
// (after the map, before it, or the clamp view) and whether what the display clips is marked.
struct ViewRequest {
    enum class Picture { After, Before, Clamps };
    ViewWindow window;
    Picture picture = Picture::After;
    float stops = 0.0f;
    bool marks = false;
};
// A query's value by name, empty when it has none.
using QueryValue = std::function<std::string(const char* name)>;
// x, y, w, h (pixel coordinates, w and h from 1), scale (screen pixels per picture pixel, 1/64 to
// 64), exposure (stops, -16 to 16, default 0), picture (after, before or clamps, default after),
// marks (0 or 1, default 0).
ViewRequest ParseViewQuery(const QueryValue& value);
// A window of the picture (x, y, w, h as above, all four or none; none is the whole picture).
std::optional<ViewWindow> ParseWindowQuery(const QueryValue& value);
// An exposure in stops: a decimal number from -16 to 16; empty is 0.
float ParseStops(const std::string& text);
// Fields of texts no longer than 1024 bytes, without NUL; whether the config knows the names is
// the session's to say.
ColourRequest ParseColourRequest(const std::string& body);
// Save and quit take no fields: an empty body or an empty object.
void ParseEmptyRequest(const std::string& body);
