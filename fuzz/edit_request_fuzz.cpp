// Feeds arbitrary bodies to the parsers of the editor's requests (every JSON body its API takes).
// A parser either accepts or throws BadRequest; anything else is a fault. What a parser accepts
// must also mean what it says: each field it returns is exactly what the body held (no number
// wrapped, rounded or clipped into range), and within the range the request allows.
//
// The first byte picks the parser (a: action, n: answer, p: page, t: time, e: save and quit,
// c: colour spaces; any other byte by its value, among the first five), so that seeds stay readable; the rest is the body.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <nlohmann/json.hpp>
#include "app/edit/edit_requests.h"

namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& what, const std::string& body) {
    std::fprintf(stderr, "edit_request_fuzz: %s; body: %s\n", what.c_str(), body.c_str());
    std::abort();
}

// The body as the parsers read it, for the checks of what they accepted.
json Parsed(const std::string& body) {
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) Fail("accepted what is not a JSON object", body);
    return j;
}

// `field` of the body is the whole number `n`, within low to high.
void ExpectInteger(const json& j, const char* field, long long n, long long low, long long high, const std::string& body) {
    const auto it = j.find(field);
    if (it == j.end() || !it->is_number_integer()) Fail(std::string("accepted '") + field + "' that is no whole number", body);
    // Compared by value and sign: the library's own comparison would cast an unsigned number
    // to signed first.
    const bool same = it->is_number_unsigned()
                          ? n >= 0 && it->get<std::uint64_t>() == static_cast<std::uint64_t>(n)
                          : it->get<std::int64_t>() == n;
    if (!same) Fail(std::string("'") + field + "' came back as " + std::to_string(n), body);
    if (n < low || n > high) Fail(std::string("'") + field + "' accepted outside its range", body);
}

void ExpectFloat(const json& v, float f, const std::string& body) {
    if (!v.is_number() || !std::isfinite(f)) Fail("accepted a number that is not a finite float", body);
    if (static_cast<float>(v.get<double>()) != f) Fail("a number came back changed", body);
}

void CheckAction(const std::string& body) {
    const ControlAction a = ParseControlAction(body);
    const json j = Parsed(body);
    ExpectInteger(j, "page", a.page, 0, 63, body);
    ExpectInteger(j, "control", a.control, -1, 65535, body);
    using K = ControlAction::Kind;
    if (a.continues != (j.contains("continues") && j.at("continues") == json(true)) || (a.continues && a.kind != K::Spin))
        Fail("'continues' came back changed, or on what is no spinner step", body);
    switch (a.kind) {
        case K::Pick: ExpectInteger(j, "value", a.steps, -1, 1 << 20, body); break;
        case K::Spin: ExpectInteger(j, "value", a.steps, -(1 << 20), 1 << 20, body); break;
        case K::SpinTo: ExpectFloat(j.at("value"), a.number, body); break;
        case K::Color:
            ExpectFloat(j.at("value").at(0), a.color.r, body);
            ExpectFloat(j.at("value").at(1), a.color.g, body);
            ExpectFloat(j.at("value").at(2), a.color.b, body);
            break;
        case K::Type:
        case K::Map:
            if (j.at("value") != json(a.text) || a.text.size() > 4096 || a.text.find('\0') != std::string::npos)
                Fail("a text came back changed or unchecked", body);
            break;
        case K::Click:
            if (j.contains("value")) Fail("a click took a value", body);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const char kKinds[] = "anptec";
    const char* named = data[0] ? std::strchr(kKinds, data[0]) : nullptr;
    const int kind = named ? static_cast<int>(named - kKinds) : data[0] % 5;
    try {
        switch (kind) {
            case 0: CheckAction(body); break;
            case 1: {
                const int answer = ParseAnswer(body);
                if (answer < 1 || answer > 7) Fail("an answer that is no button", body);
                break;
            }
            case 2: {
                const PageRequest p = ParsePageRequest(body);
                const json j = Parsed(body);
                ExpectInteger(j, "page", p.page, 0, 63, body);
                if (j.at("open") != json(p.open)) Fail("'open' came back changed", body);
                break;
            }
            case 3: {
                const int frame = ParseFrameRequest(body);
                ExpectInteger(Parsed(body), "frame", frame, -(1 << 23), 1 << 23, body);
                break;
            }
            case 5: {
                const ColourRequest r = ParseColourRequest(body);
                const json j = Parsed(body);
                const auto same = [&](const char* field, const std::optional<std::string>& got) {
                    if (j.contains(field) != got.has_value() || (got && j.at(field) != json(*got)))
                        Fail(std::string("'") + field + "' came back changed", body);
                };
                same("from", r.from);
                same("working", r.working);
                same("display", r.display);
                same("view", r.view);
                break;
            }
            default: {
                ParseEmptyRequest(body);
                if (!body.empty() && Parsed(body) != json::object()) Fail("save or quit took a field", body);
                break;
            }
        }
    } catch (const BadRequest& e) {
        const std::string why = e.what();
        if (why.empty() || why.find('\n') != std::string::npos) Fail("a refusal that is not one line", body);
    } catch (const std::exception& e) {
        Fail(std::string("an exception other than BadRequest: ") + e.what(), body);
    }
    return 0;
}
