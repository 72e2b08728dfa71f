/*
 * Draws random bytes and spells them as hex, and compares two such strings without stopping at the
 * first difference.
 */
#include "edit_token.h"

#include <sys/random.h>
#include <cerrno>
#include <cstring>
#include <stdexcept>

std::string NewEditToken() {
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // One call may return fewer bytes than asked, so each pass requests only the rest.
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
    // An empty token matches nothing, not even an empty given string.
    if (given.size() != token.size() || token.empty()) return false;
    volatile unsigned char diff = 0;
    for (std::size_t i = 0; i < token.size(); ++i) diff = diff | (given[i] ^ token[i]);
    return diff == 0;
}
