/*
 * Makes a random token, compares tokens, and searches the head of an HTTP request for one.
 * HeadShowsToken looks at the request line first and then at the header lines, and hands what it
 * finds to SameToken, so a missing query value arrives there as an empty string and is refused.
 * The helpers work on views into the head, which must outlive the call. Nothing is kept between
 * calls: the token is handed in each time.
 */
#include "app/edit/edit_token.h"

#include <sys/random.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

std::string NewEditToken() {
    unsigned char bytes[32];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked for, so the loop asks for the rest; a call
    // interrupted by a signal is repeated with `got` unchanged.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("edit: cannot read the random source: ") + std::strerror(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

bool SameToken(const std::string& given, const std::string& token) {
    // An empty token matches nothing, not even an empty `given`; otherwise a request without a
    // token would match one that was never set.
    if (given.size() != token.size() || token.empty()) return false;
    // volatile keeps the loop from being cut short once a difference is found.
    volatile unsigned char diff = 0;
    for (std::size_t i = 0; i < token.size(); ++i) diff = diff | (given[i] ^ token[i]);
    return diff == 0;
}

namespace {

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The value of `name` in the query of a request line's target, or "".
std::string_view QueryValue(std::string_view requestLine, std::string_view path, std::string_view name) {
    const std::size_t start = requestLine.find(' ');
    if (start == std::string_view::npos) return {};
    std::string_view target = requestLine.substr(start + 1);
    target = target.substr(0, target.find(' '));
    // The path must be followed directly by '?': for "/", the target "/?token=ab" is searched and
    // "/x?token=ab" is not.
    if (target.substr(0, path.size()) != path || target.size() <= path.size() || target[path.size()] != '?') return {};
    std::string_view query = target.substr(path.size() + 1);
    while (!query.empty()) {
        const std::string_view pair = query.substr(0, query.find('&'));
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
            return pair.substr(name.size() + 1);
        // The last pair has no '&' after it, so the step is held to what is left.
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
    }
    return {};
}

}  // namespace

bool HeadShowsToken(std::string_view head, const std::string& token) {
    const std::size_t firstEnd = std::min(head.find('\n'), head.size());
    const std::string_view requestLine = Trimmed(head.substr(0, firstEnd));
    if (requestLine.substr(0, 4) == "GET " && SameToken(std::string(QueryValue(requestLine, "/", "token")), token))
        return true;
    std::string_view rest = head.substr(std::min(head.size(), firstEnd + 1));
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(rest.size(), end + 1));
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && SameName(line.substr(0, colon), "X-Tintrix-Token") &&
            SameToken(std::string(Trimmed(line.substr(colon + 1))), token))
            return true;
    }
    return false;
}
