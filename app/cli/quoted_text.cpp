/*
 * Escapes text for one line of output. ShownLine calls QuotedText only where the plain text could
 * mislead.
 */
#include "app/cli/quoted_text.h"

#include <cstdio>

namespace {

bool IsControl(unsigned char ch) { return ch < 0x20 || ch == 0x7F; }

}  // namespace

std::string QuotedText(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so bytes from 0x80 up, as in UTF-8, are not taken for control characters; ESC
    // becomes \x1B.
    for (unsigned char ch : text) {
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (IsControl(ch)) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02X", ch);
                    out += buf;
                } else {
                    out += static_cast<char>(ch);
                }
        }
    }
    return out + "\"";
}

std::string ShownLine(const std::string& text) {
    // A leading quote forces quoting, so plain text cannot pass for quoted.
    bool plain = text.empty() || text[0] != '"';
    for (unsigned char ch : text) plain = plain && !IsControl(ch);
    return plain ? text : QuotedText(text);
}
