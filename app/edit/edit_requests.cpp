/*
 * Turns the JSON bodies and query texts of requests into typed values, checking each before it is
 * used. Bodies go through ParseObject first, which settles the form and the field names; the field
 * readers then check type and range, and each parser adds the rules that tie its fields together.
 * A failed check throws BadRequest, and the server parses before it hands work to the editor's
 * loop, so a refused request changes nothing in the session. No state is kept from one call to the
 * next. Whether a page, control or colour space exists is not checked here.
 */
#include "app/edit/edit_requests.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <regex>
#include "platform/dialogs/dialog.h"

using nlohmann::json;

namespace {

// A name or text from the body as a refusal shows it: on one line (control characters escaped)
// and short, whatever the body held.
std::string Shown(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char ch : text) {
        // The length tested is that of the output so far, before each byte is added. An escape may
        // therefore overrun it: 63 plain bytes and a newline give 67 bytes, and the dots follow
        // only if more text remains.
        if (out.size() >= 64) return out + "...";
        // Where char is signed, bytes from 0x80 up are negative: they would pass for control
        // characters and index kHex below its start.
        const unsigned char c = static_cast<unsigned char>(ch);
        // Doubled so that a backslash typed in the text cannot be mistaken for the start of an
        // escape written here.
        if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c == 0x7f) out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
        else out += ch;
    }
    return out;
}

// An empty `known` admits only {}, which ParseEmptyRequest relies on. Fields that are known but
// absent are not noticed here; Field refuses them when they are read.
json ParseObject(const std::string& body, std::initializer_list<const char*> known) {
    // The false makes the parser return a discarded value instead of throwing its own exception,
    // which callers that catch BadRequest would miss.
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded()) throw BadRequest("the body is not JSON");
    if (!j.is_object()) throw BadRequest("the body is not a JSON object");
    for (const auto& [key, value] : j.items()) {
        bool ok = false;
        for (const char* k : known) ok = ok || key == k;
        if (!ok) throw BadRequest("unknown field '" + Shown(key) + "'");
    }
    return j;
}

// The reference points into `j`, so it is valid only while the caller keeps that object and leaves
// the field in place.
const json& Field(const json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end()) throw BadRequest(std::string("missing field '") + name + "'");
    return *it;
}

// Both bounds are allowed values. `high` must not be negative, since it is compared as unsigned. A
// number written 3.0 is held as a float and refused.
int IntField(const json& j, const char* name, int low, int high) {
    const json& v = Field(j, name);
    if (!v.is_number_integer()) throw BadRequest(std::string("'") + name + "' is not a whole number");
    // A number past the signed range is held unsigned, and read as signed it would wrap to a
    // negative number that may lie in range.
    const bool tooLarge = v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(high);
    // For 18446744073709551615 this gives -1, which 'control' would accept; tooLarge is what
    // refuses it.
    const auto n = v.get<long long>();
    if (tooLarge || n < low || n > high)
        throw BadRequest(std::string("'") + name + "' is outside " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<int>(n);
}

float FloatOf(const json& v, const std::string& what) {
    if (!v.is_number()) throw BadRequest("'" + what + "' is not a number");
    const double d = v.get<double>();
    // Tested as a double, because converting a value beyond float's range is undefined: 1e39 stops
    // here.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
        throw BadRequest("'" + what + "' is not a finite single-precision number");
    return static_cast<float>(d);
}

const std::string& StringField(const json& j, const char* name) {
    const json& v = Field(j, name);
    if (!v.is_string()) throw BadRequest(std::string("'") + name + "' is not a text");
    return v.get_ref<const std::string&>();
}

// 1048576, the limit for picked items and spinner steps and also for pixel coordinates.
constexpr int kMaxIndex = 1 << 20;

}  // namespace

ControlAction ParseControlAction(const std::string& body) {
    json j = ParseObject(body, {"page", "control", "action", "value", "continues"});
    ControlAction a;
    a.page = IntField(j, "page", 0, 63);
    a.control = IntField(j, "control", -1, 65535);
    const std::string& kind = StringField(j, "action");
    // Only a click consults this; the other kinds read 'value' through Field, which refuses its
    // absence.
    const bool hasValue = j.contains("value");
    if (kind == "click") {
        a.kind = ControlAction::Kind::Click;
        if (hasValue) throw BadRequest("a click takes no 'value'");
    } else if (kind == "pick") {
        a.kind = ControlAction::Kind::Pick;
        a.steps = IntField(j, "value", -1, kMaxIndex);
    } else if (kind == "spin") {
        a.kind = ControlAction::Kind::Spin;
        a.steps = IntField(j, "value", -kMaxIndex, kMaxIndex);
    } else if (kind == "spinto") {
        a.kind = ControlAction::Kind::SpinTo;
        a.number = FloatOf(Field(j, "value"), "value");
    } else if (kind == "type" || kind == "map") {
        a.kind = kind == "type" ? ControlAction::Kind::Type : ControlAction::Kind::Map;
        a.text = StringField(j, "value");
        if (a.text.size() > 4096) throw BadRequest("'value' is longer than 4096 bytes");
        if (a.text.find('\0') != std::string::npos) throw BadRequest("'value' holds a NUL character");
    } else if (kind == "color") {
        a.kind = ControlAction::Kind::Color;
        const json& v = Field(j, "value");
        if (!v.is_array() || v.size() != 3) throw BadRequest("'value' of a colour is not [r, g, b]");
        a.color = Color(FloatOf(v[0], "value"), FloatOf(v[1], "value"), FloatOf(v[2], "value"));
    } else {
        throw BadRequest("unknown action '" + Shown(kind) + "'");
    }
    if (j.contains("continues")) {
        // On a non-const object operator[] would insert a missing field as null, hence the
        // contains test first.
        const json& c = j["continues"];
        if (!c.is_boolean()) throw BadRequest("'continues' is not true or false");
        // A false is accepted with any kind of action; only true is tied to Spin, so `a.kind` must
        // be settled by now.
        if (c.get<bool>() && a.kind != ControlAction::Kind::Spin)
            throw BadRequest("only spinner steps continue a gesture");
        a.continues = c.get<bool>();
    }
    return a;
}

int ParsePixelCoordinate(const std::string& text, const char* name) {
    // Seven digits are enough for 1048576 and keep stoi within int: the largest text let through
    // is 9999999, which the next check refuses. Signs and spaces fail as non-digits.
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
        throw BadRequest(std::string("'") + name + "' is not a pixel coordinate (a whole number from 0)");
    const int v = std::stoi(text);
    if (v > kMaxIndex) throw BadRequest(std::string("'") + name + "' is outside 0 to " + std::to_string(kMaxIndex));
    return v;
}

namespace {

// A plain decimal number ("-1.25", "0.5", "3"), as the page writes it, within lo .. hi.
double DecimalValue(const std::string& text, const char* name, double lo, double hi, const char* range) {
    // Up to three digits, then optionally a point and up to twelve more: "+1", ".5", "1e3" and
    // "nan" all fail, as does an empty text, so stod gets only finite numbers.
    static const std::regex decimal(R"(-?[0-9]{1,3}(\.[0-9]{1,12})?)");
    if (!std::regex_match(text, decimal))
        throw BadRequest(std::string("'") + name + "' is not a decimal number");
    const double v = std::stod(text);
    if (v < lo || v > hi) throw BadRequest(std::string("'") + name + "' is outside " + range);
    return v;
}

}  // namespace

float ParseStops(const std::string& text) {
    return text.empty() ? 0.0f : static_cast<float>(DecimalValue(text, "exposure", -16.0, 16.0, "-16 to 16"));
}

// An empty value counts as not given, so "x=" is the same as no x. The scale is left at its
// default, and the window is not compared with the picture's size.
std::optional<ViewWindow> ParseWindowQuery(const QueryValue& value) {
    const char* names[] = {"x", "y", "w", "h"};
    int given = 0;
    for (const char* n : names) given += value(n).empty() ? 0 : 1;
    if (given == 0) return std::nullopt;
    if (given != 4) throw BadRequest("a window needs all of 'x', 'y', 'w' and 'h'");
    ViewWindow w;
    w.x = ParsePixelCoordinate(value("x"), "x");
    w.y = ParsePixelCoordinate(value("y"), "y");
    w.width = ParsePixelCoordinate(value("w"), "w");
    w.height = ParsePixelCoordinate(value("h"), "h");
    if (w.width < 1 || w.height < 1) throw BadRequest("'w' and 'h' are at least 1");
    return w;
}

ViewRequest ParseViewQuery(const QueryValue& value) {
    ViewRequest r;
    const std::optional<ViewWindow> window = ParseWindowQuery(value);
    if (!window) throw BadRequest("the view names no window ('x', 'y', 'w', 'h')");
    // Copied before the scale is set, as the copy would overwrite it.
    r.window = *window;
    // Unlike the exposure, the scale has no default: an empty text is refused as not a decimal
    // number. The lower bound is exact in binary, so "0.015625" is accepted.
    r.window.scale = DecimalValue(value("scale"), "scale", 1.0 / 64, 64.0, "1/64 to 64");
    r.stops = ParseStops(value("exposure"));
    const std::string picture = value("picture");
    if (picture.empty() || picture == "after") r.picture = ViewRequest::Picture::After;
    else if (picture == "before") r.picture = ViewRequest::Picture::Before;
    else if (picture == "clamps") r.picture = ViewRequest::Picture::Clamps;
    else throw BadRequest("'picture' is not after, before or clamps");
    const std::string marks = value("marks");
    if (marks != "" && marks != "0" && marks != "1") throw BadRequest("'marks' is not 0 or 1");
    r.marks = marks == "1";
    return r;
}

int ParseAnswer(const std::string& body) {
    json j = ParseObject(body, {"answer"});
    const std::string& a = StringField(j, "answer");
    if (a == "yes") return IDYES;
    if (a == "no") return IDNO;
    if (a == "ok") return IDOK;
    if (a == "cancel") return IDCANCEL;
    throw BadRequest("'answer' is not yes, no, ok or cancel");
}

PageRequest ParsePageRequest(const std::string& body) {
    json j = ParseObject(body, {"page", "open"});
    PageRequest p;
    p.page = IntField(j, "page", 0, 63);
    const json& open = Field(j, "open");
    if (!open.is_boolean()) throw BadRequest("'open' is not true or false");
    p.open = open.get<bool>();
    return p;
}

int ParseFrameRequest(const std::string& body) {
    json j = ParseObject(body, {"frame"});
    // Frames whose ticks still fit a TimeValue.
    return IntField(j, "frame", -(1 << 23), 1 << 23);
}

ColourRequest ParseColourRequest(const std::string& body) {
    json j = ParseObject(body, {"from", "working", "display", "view", "look", "clampNegative"});
    // Every field is optional, so an empty object would ask for nothing; it is refused.
    if (j.empty()) throw BadRequest("no colour space, display, view or look is named");
    ColourRequest r;
    // An absent field leaves `into` unset, while an empty text sets it to an empty string:
    // ColourRequest gives the two different meanings.
    const auto name = [&j](const char* field, std::optional<std::string>& into) {
        if (!j.contains(field)) return;
        const std::string& text = StringField(j, field);
        if (text.size() > 1024) throw BadRequest(std::string("'") + field + "' is longer than 1024 bytes");
        if (text.find('\0') != std::string::npos) throw BadRequest(std::string("'") + field + "' holds a NUL character");
        into = text;
    };
    name("from", r.from);
    name("working", r.working);
    name("display", r.display);
    name("view", r.view);
    name("look", r.look);
    if (j.contains("clampNegative")) {
        if (!j["clampNegative"].is_boolean()) throw BadRequest("'clampNegative' is not true or false");
        r.clampNegative = j["clampNegative"].get<bool>();
    }
    return r;
}

void ParseEmptyRequest(const std::string& body) {
    // Returns before ParseObject, which would refuse an empty text as not JSON.
    if (body.empty()) return;
    ParseObject(body, {});
}
