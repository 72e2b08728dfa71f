// rc_compile: compiles a Windows resource script into C++ tables of platform/core/resources.h.
//
//   rc_compile [-I DIR]... INPUT.rc OUTPUT.cpp
//
// It understands the part of the resource-script language that a module's script needs: the
// preprocessor lines #include, #define (object-like), #undef, #ifdef, #ifndef, #else, #endif and
// #pragma once / code_page; and the resources STRINGTABLE, DIALOG, DIALOGEX and VERSIONINFO with the
// LANGUAGE statement. Anything else is an error: the first thing it does not understand stops it with
// "FILE:LINE: what is wrong" and exit status 1, and no output is written. The output is written to a
// temporary file beside the target and renamed, so an interrupted run leaves nothing half-written.
//
// Windows' own headers (winres.h, windows.h, afxres.h) are not read: the constants a script takes
// from them are built in, with their Win32 values.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Location {
    std::shared_ptr<const std::string> file;
    int line = 0;
};

struct CompileError {
    Location where;
    std::string what;
};

[[noreturn]] void Fail(const Location& where, const std::string& what) { throw CompileError{where, what}; }

// ---------------------------------------------------------------------------------------------
// Tokens

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier, punctuation, or the decoded string
    std::int64_t value = 0;
    Location where;
};

std::string Describe(const Token& t) {
    switch (t.kind) {
        case Tok::Ident: return "'" + t.text + "'";
        case Tok::Number: return "number " + std::to_string(t.value);
        case Tok::String: return "a string";
        case Tok::Punct: return "'" + t.text + "'";
        case Tok::End: return "the end of the file";
    }
    return "?";
}

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Splits one line of text (comments already removed) into tokens.
void TokenizeLine(const std::string& s, const Location& where, std::vector<Token>& out) {
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        Token t;
        t.where = where;
        if (IsIdentStart(c)) {
            std::size_t j = i;
            while (j < s.size() && IsIdentChar(s[j])) ++j;
            t.kind = Tok::Ident;
            t.text = s.substr(i, j - i);
            if (t.text == "L" && j < s.size() && s[j] == '"') Fail(where, "wide strings (L\"...\") are not supported");
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            std::uint64_t v = 0;
            bool any = false;
            if (c == '0' && j + 1 < s.size() && (s[j + 1] == 'x' || s[j + 1] == 'X')) {
                j += 2;
                while (j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j]))) {
                    int d = std::isdigit(static_cast<unsigned char>(s[j])) ? s[j] - '0'
                                                                            : (std::tolower(s[j]) - 'a' + 10);
                    v = v * 16 + static_cast<std::uint64_t>(d);
                    if (v > 0xFFFFFFFFull) Fail(where, "number " + s.substr(i, j + 1 - i) + "... does not fit in 32 bits");
                    ++j;
                    any = true;
                }
            } else {
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
                    v = v * 10 + static_cast<std::uint64_t>(s[j] - '0');
                    if (v > 0xFFFFFFFFull) Fail(where, "number " + s.substr(i, j + 1 - i) + "... does not fit in 32 bits");
                    ++j;
                    any = true;
                }
            }
            while (j < s.size() && (s[j] == 'L' || s[j] == 'l' || s[j] == 'U' || s[j] == 'u')) ++j;
            if (!any || (j < s.size() && IsIdentChar(s[j])))
                Fail(where, "malformed number '" + s.substr(i, j + 1 - i) + "'");
            t.kind = Tok::Number;
            t.value = static_cast<std::int64_t>(v);
            i = j;
        } else if (c == '"') {
            std::string text;
            std::size_t j = i + 1;
            for (;;) {
                if (j >= s.size()) Fail(where, "string is not closed on its line");
                char d = s[j];
                if (d == '"') {
                    if (j + 1 < s.size() && s[j + 1] == '"') {  // "" stands for one quote
                        text += '"';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                if (d == '\\') {
                    if (j + 1 >= s.size()) Fail(where, "string is not closed on its line");
                    char e = s[j + 1];
                    switch (e) {
                        case 'n': text += '\n'; break;
                        case 't': text += '\t'; break;
                        case 'r': text += '\r'; break;
                        case '\\': text += '\\'; break;
                        case '"': text += '"'; break;
                        default: Fail(where, std::string("unknown escape '\\") + e + "' in string");
                    }
                    j += 2;
                    continue;
                }
                text += d;
                ++j;
            }
            t.kind = Tok::String;
            t.text = text;
            i = j;
        } else if (std::string(",|+-~()&{}").find(c) != std::string::npos) {
            t.kind = Tok::Punct;
            t.text = std::string(1, c);
            ++i;
        } else {
            char shown[16];
            if (c > 0x20 && c < 0x7F) std::snprintf(shown, sizeof shown, "'%c'", c);
            else std::snprintf(shown, sizeof shown, "0x%02X", static_cast<unsigned char>(c));
            Fail(where, std::string("unexpected character ") + shown);
        }
        out.push_back(std::move(t));
    }
}

// ---------------------------------------------------------------------------------------------
// Preprocessor

struct Macro {
    std::vector<Token> body;
    Location where;
};

class Preprocessor {
public:
    explicit Preprocessor(std::vector<fs::path> includeDirs) : includeDirs_(std::move(includeDirs)) {}

    void Run(const fs::path& file, const Location* includedFrom) {
        if (includeDepth_ >= 16) Fail(*includedFrom, "#include nested too deeply");
        std::string canonical = fs::weakly_canonical(file).string();
        if (onceFiles_.count(canonical)) return;
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            if (includedFrom) Fail(*includedFrom, "cannot open include file '" + file.string() + "'");
            Fail(Location{std::make_shared<const std::string>(file.string()), 0}, "cannot open file");
        }
        std::stringstream ss;
        ss << in.rdbuf();
        std::string content = ss.str();
        auto name = std::make_shared<const std::string>(file.string());

        ++includeDepth_;
        std::size_t conditionalsAtStart = conditionals_.size();
        bool inComment = false;
        int lineNo = 0;
        std::size_t pos = 0;
        Location commentStart;
        while (pos < content.size()) {
            std::size_t eol = content.find('\n', pos);
            if (eol == std::string::npos) eol = content.size();
            std::string raw = content.substr(pos, eol - pos);
            pos = eol + 1;
            ++lineNo;
            Location where{name, lineNo};
            if (!inComment) commentStart = where;
            std::string line = StripComments(raw, inComment);

            std::size_t first = line.find_first_not_of(" \t\r");
            if (first != std::string::npos && line[first] == '#') {
                Directive(line.substr(first + 1), where, file, canonical);
                continue;
            }
            if (!Active()) continue;
            TokenizeLine(line, where, tokens_);
        }
        if (inComment) Fail(commentStart, "comment is not closed");
        if (conditionals_.size() != conditionalsAtStart)
            Fail(conditionals_.back().where, "#ifdef/#ifndef without #endif");
        --includeDepth_;
    }

    std::vector<Token>& Tokens() { return tokens_; }
    const std::map<std::string, Macro>& Macros() const { return macros_; }

private:
    struct Conditional {
        bool parentActive;
        bool condition;
        bool inElse;
        Location where;
    };

    bool Active() const { return conditionals_.empty() || (conditionals_.back().parentActive && conditionals_.back().condition); }

    // Removes // and /* */ comments, keeping string literals intact.
    static std::string StripComments(const std::string& raw, bool& inComment) {
        std::string out;
        bool inString = false;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            if (inComment) {
                if (c == '*' && i + 1 < raw.size() && raw[i + 1] == '/') {
                    inComment = false;
                    ++i;
                    out += ' ';
                }
                continue;
            }
            if (inString) {
                out += c;
                if (c == '\\' && i + 1 < raw.size()) {
                    out += raw[++i];
                } else if (c == '"') {
                    if (i + 1 < raw.size() && raw[i + 1] == '"') out += raw[++i];
                    else inString = false;
                }
                continue;
            }
            if (c == '"') {
                inString = true;
                out += c;
            } else if (c == '/' && i + 1 < raw.size() && raw[i + 1] == '/') {
                break;
            } else if (c == '/' && i + 1 < raw.size() && raw[i + 1] == '*') {
                inComment = true;
                ++i;
            } else {
                out += c;
            }
        }
        return out;
    }

    static std::string Trim(const std::string& s) {
        std::size_t a = s.find_first_not_of(" \t\r");
        if (a == std::string::npos) return "";
        std::size_t b = s.find_last_not_of(" \t\r");
        return s.substr(a, b - a + 1);
    }

    static std::string ReadName(const std::string& rest, const Location& where, const char* directive,
                                std::string* after = nullptr) {
        std::string r = Trim(rest);
        std::size_t j = 0;
        if (r.empty() || !IsIdentStart(r[0])) Fail(where, std::string("#") + directive + " needs a name");
        while (j < r.size() && IsIdentChar(r[j])) ++j;
        std::string name = r.substr(0, j);
        std::string tail = r.substr(j);
        if (after) *after = tail;
        else if (!Trim(tail).empty()) Fail(where, std::string("unexpected text after #") + directive + " " + name);
        return name;
    }

    void Directive(const std::string& text, const Location& where, const fs::path& file, const std::string& canonical) {
        std::string t = Trim(text);
        std::size_t j = 0;
        while (j < t.size() && IsIdentChar(t[j])) ++j;
        std::string word = t.substr(0, j);
        std::string rest = t.substr(j);

        // Conditionals are followed even in skipped regions, so that nesting stays right.
        if (word == "ifdef" || word == "ifndef") {
            std::string name = ReadName(rest, where, word.c_str());
            bool defined = macros_.count(name) != 0;
            conditionals_.push_back({Active(), word == "ifdef" ? defined : !defined, false, where});
            return;
        }
        if (word == "else") {
            if (conditionals_.empty() || conditionals_.back().inElse) Fail(where, "#else without #ifdef or #ifndef");
            if (!Trim(rest).empty()) Fail(where, "unexpected text after #else");
            conditionals_.back().condition = !conditionals_.back().condition;
            conditionals_.back().inElse = true;
            return;
        }
        if (word == "endif") {
            if (conditionals_.empty()) Fail(where, "#endif without #ifdef or #ifndef");
            if (!Trim(rest).empty()) Fail(where, "unexpected text after #endif");
            conditionals_.pop_back();
            return;
        }
        if (word == "if" || word == "elif") Fail(where, "#" + word + " is not supported; use #ifdef or #ifndef");
        if (!Active()) return;

        if (word == "define") {
            std::string tail;
            std::string name = ReadName(rest, where, "define", &tail);
            if (!tail.empty() && tail[0] == '(') Fail(where, "function-like macro " + name + " is not supported");
            Macro m;
            m.where = where;
            TokenizeLine(tail, where, m.body);
            auto it = macros_.find(name);
            if (it != macros_.end() && !SameBody(it->second.body, m.body))
                Fail(where, name + " is defined again with another value (first at " + *it->second.where.file + ":" +
                                std::to_string(it->second.where.line) + ")");
            macros_[name] = std::move(m);
        } else if (word == "undef") {
            macros_.erase(ReadName(rest, where, "undef"));
        } else if (word == "include") {
            std::string r = Trim(rest);
            if (r.size() < 2 || !((r.front() == '"' && r.back() == '"') || (r.front() == '<' && r.back() == '>')))
                Fail(where, "#include needs a file name in quotes or angle brackets");
            std::string name = r.substr(1, r.size() - 2);
            std::string lower;
            for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == "winres.h" || lower == "windows.h" || lower == "afxres.h" || lower == "winresrc.h")
                return;  // the Win32 constants are built in
            fs::path found;
            std::vector<fs::path> dirs;
            if (r.front() == '"') dirs.push_back(file.parent_path());
            dirs.insert(dirs.end(), includeDirs_.begin(), includeDirs_.end());
            for (const fs::path& d : dirs) {
                fs::path p = d.empty() ? fs::path(name) : d / name;
                if (fs::is_regular_file(p)) {
                    found = p;
                    break;
                }
            }
            if (found.empty()) Fail(where, "cannot open include file '" + name + "'");
            Run(found, &where);
        } else if (word == "pragma") {
            std::string r = Trim(rest);
            if (r == "once") {
                onceFiles_.insert(canonical);
            } else if (r.rfind("code_page", 0) == 0) {
                // The texts are 8-bit and copied as they stand; the code page is not needed.
            } else {
                Fail(where, "unknown #pragma '" + r + "'");
            }
        } else if (word == "error") {
            Fail(where, "#error" + rest);
        } else {
            Fail(where, "unknown preprocessor directive '#" + word + "'");
        }
    }

    static bool SameBody(const std::vector<Token>& a, const std::vector<Token>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].kind != b[i].kind || a[i].text != b[i].text || a[i].value != b[i].value) return false;
        return true;
    }

    std::vector<fs::path> includeDirs_;
    std::vector<Token> tokens_;
    std::map<std::string, Macro> macros_;
    std::vector<Conditional> conditionals_;
    std::set<std::string> onceFiles_;
    int includeDepth_ = 0;
};

// The names a script takes from Windows' headers.
const std::map<std::string, std::int64_t>& BuiltinNames() {
    static const std::map<std::string, std::int64_t> names = {
        // window styles
        {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
        {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000}, {"WS_CLIPSIBLINGS", 0x04000000},
        {"WS_CLIPCHILDREN", 0x02000000}, {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000},
        {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000},
        {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000},
        {"WS_TABSTOP", 0x00010000},
        // dialog styles
        {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80}, {"DS_3DLOOK", 0x04}, {"DS_FIXEDSYS", 0x08},
        {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800},
        // buttons
        {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
        {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
        {"BS_AUTORADIOBUTTON", 0x9}, {"BS_LEFTTEXT", 0x20}, {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200},
        {"BS_CENTER", 0x300}, {"BS_FLAT", 0x8000},
        // combo boxes
        {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_SORT", 0x100},
        {"CBS_HASSTRINGS", 0x200}, {"CBS_AUTOHSCROLL", 0x40},
        // statics
        {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_SUNKEN", 0x1000},
        {"SS_NOPREFIX", 0x80}, {"SS_CENTERIMAGE", 0x200},
        // edits
        {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4},
        {"ES_AUTOHSCROLL", 0x80}, {"ES_READONLY", 0x800}, {"ES_NUMBER", 0x2000},
        // extended styles
        {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_CLIENTEDGE", 0x200}, {"WS_EX_STATICEDGE", 0x20000},
        // version resource
        {"VS_VERSION_INFO", 1}, {"VS_FFI_FILEFLAGSMASK", 0x3F}, {"VS_FF_DEBUG", 0x1}, {"VS_FF_PRERELEASE", 0x2},
        {"VOS_NT_WINDOWS32", 0x40004}, {"VOS__WINDOWS32", 0x4}, {"VOS_UNKNOWN", 0x0}, {"VFT_UNKNOWN", 0x0},
        {"VFT_APP", 0x1}, {"VFT_DLL", 0x2}, {"VFT2_UNKNOWN", 0x0},
        // languages
        {"LANG_NEUTRAL", 0x00}, {"LANG_ENGLISH", 0x09}, {"SUBLANG_NEUTRAL", 0x00}, {"SUBLANG_DEFAULT", 0x01},
        {"SUBLANG_ENGLISH_US", 0x01},
        {"IDC_STATIC", -1},
    };
    return names;
}

// ---------------------------------------------------------------------------------------------
// Resources as read

struct Control {
    std::int64_t id = 0;
    std::string windowClass;
    std::string caption;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int64_t x = 0, y = 0, cx = 0, cy = 0;
};

struct Dialog {
    std::int64_t id = 0;
    bool extended = false;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int64_t x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    bool hasFont = false;
    std::string font;
    std::int64_t pointSize = 0, weight = 0, charset = 0;
    bool italic = false;
    std::vector<Control> controls;
};

struct Version {
    std::int64_t fileVersion[4] = {0, 0, 0, 0};
    std::int64_t productVersion[4] = {0, 0, 0, 0};
    std::uint32_t fileType = 0;
    std::vector<std::pair<std::string, std::string>> strings;
};

struct Resources {
    std::map<std::int64_t, std::string> strings;
    std::vector<Dialog> dialogs;
    std::unique_ptr<Version> version;
};

// ---------------------------------------------------------------------------------------------
// Parser

constexpr std::uint32_t kChildVisible = 0x40000000u | 0x10000000u;

class Parser {
public:
    Parser(std::vector<Token> tokens, const std::map<std::string, Macro>& macros)
        : tokens_(std::move(tokens)), macros_(macros) {
        Token end;
        end.kind = Tok::End;
        end.where = tokens_.empty() ? Location{} : tokens_.back().where;
        tokens_.push_back(end);
    }

    Resources Parse() {
        Resources r;
        while (Peek().kind != Tok::End) Statement(r);
        return r;
    }

private:
    // ---- token access

    const Token& Peek(std::size_t ahead = 0) const {
        std::size_t i = pos_ + ahead;
        return i < tokens_.size() ? tokens_[i] : tokens_.back();
    }
    const Token& Next() {
        const Token& t = Peek();
        if (pos_ < tokens_.size() - 1) ++pos_;
        return t;
    }
    bool IsWord(const Token& t, const char* w) const { return t.kind == Tok::Ident && t.text == w; }
    bool IsPunct(const Token& t, const char* p) const { return t.kind == Tok::Punct && t.text == p; }
    bool IsBegin(const Token& t) const { return IsWord(t, "BEGIN") || IsPunct(t, "{"); }
    bool IsEnd(const Token& t) const { return IsWord(t, "END") || IsPunct(t, "}"); }

    // A statement that stops short is reported on its own line, not on the line of whatever follows.
    [[noreturn]] void Missing(const std::string& expected) {
        const Token& t = Peek();
        if (pos_ > 0) {
            const Token& prev = tokens_[pos_ - 1];
            if (t.kind == Tok::End || prev.where.file != t.where.file || prev.where.line != t.where.line)
                Fail(prev.where, expected + " at the end of the line");
        }
        Fail(t.where, expected + ", found " + Describe(t));
    }

    void Expect(const char* punct, const char* context) {
        if (!IsPunct(Peek(), punct)) Missing(std::string("expected '") + punct + "' " + context);
        Next();
    }
    void ExpectBegin(const char* context) {
        const Token& t = Peek();
        if (!IsBegin(t)) Fail(t.where, std::string("expected BEGIN ") + context + ", found " + Describe(t));
        Next();
    }
    std::string ExpectString(const char* what) {
        const Token& t = Peek();
        if (t.kind != Tok::String) Missing(std::string("expected ") + what + " (a string)");
        return Next().text;
    }

    // ---- numeric expressions, with the names of the headers and the built-in Win32 names

    struct Cursor {
        const std::vector<Token>* toks;
        std::size_t pos;
        Location use;  // where the expression stands in the script
        int depth;
    };

    std::int64_t Expr(Cursor& c) { return OrExpr(c); }

    const Token* CPeek(Cursor& c) { return c.pos < c.toks->size() ? &(*c.toks)[c.pos] : nullptr; }

    bool CIsPunct(Cursor& c, const char* p) {
        const Token* t = CPeek(c);
        return t && t->kind == Tok::Punct && t->text == p;
    }

    std::int64_t OrExpr(Cursor& c) {
        std::int64_t v = AndExpr(c);
        while (CIsPunct(c, "|")) {
            ++c.pos;
            v |= AndExpr(c);
        }
        return v;
    }
    std::int64_t AndExpr(Cursor& c) {
        std::int64_t v = AddExpr(c);
        while (CIsPunct(c, "&")) {
            ++c.pos;
            v &= AddExpr(c);
        }
        return v;
    }
    std::int64_t AddExpr(Cursor& c) {
        std::int64_t v = Unary(c);
        for (;;) {
            if (CIsPunct(c, "+")) {
                ++c.pos;
                v += Unary(c);
            } else if (CIsPunct(c, "-")) {
                ++c.pos;
                v -= Unary(c);
            } else {
                return v;
            }
            if (v > 0xFFFFFFFFll || v < -0x80000000ll) Fail(c.use, "value does not fit in 32 bits");
        }
    }
    std::int64_t Unary(Cursor& c) {
        struct Nest {
            int& n;
            explicit Nest(int& n_) : n(n_) { ++n; }
            ~Nest() { --n; }
        } nest(nesting_);
        if (nesting_ > 200) Fail(c.use, "expression is nested too deeply");
        const Token* t = CPeek(c);
        if (!t) Fail(c.use, "expression ends too soon");
        if (t->kind == Tok::Punct && t->text == "-") {
            ++c.pos;
            return -Unary(c);
        }
        if (t->kind == Tok::Punct && t->text == "~") {
            ++c.pos;
            return static_cast<std::int64_t>(~static_cast<std::uint32_t>(Unary(c)));
        }
        if (t->kind == Tok::Punct && t->text == "(") {
            ++c.pos;
            std::int64_t v = Expr(c);
            if (!CIsPunct(c, ")")) Fail(CPeek(c) ? CPeek(c)->where : c.use, "expected ')' in expression");
            ++c.pos;
            return v;
        }
        if (t->kind == Tok::Number) {
            ++c.pos;
            return t->value;
        }
        if (t->kind == Tok::Ident) {
            ++c.pos;
            return NameValue(*t, c);
        }
        Fail(t->where, "expected a number or a name, found " + Describe(*t));
    }

    std::int64_t NameValue(const Token& name, Cursor& c) {
        auto m = macros_.find(name.text);
        if (m != macros_.end()) {
            if (c.depth > 32) Fail(c.use, "definition of " + name.text + " refers to itself");
            if (++expansions_ > 1000000) Fail(c.use, "names expand to too much");
            if (m->second.body.empty())
                Fail(c.use, name.text + " is defined without a value (" + *m->second.where.file + ":" +
                                std::to_string(m->second.where.line) + ")");
            Cursor inner{&m->second.body, 0, c.use, c.depth + 1};
            auto evaluate = [&] {
                std::int64_t v = Expr(inner);
                if (inner.pos != inner.toks->size()) Fail(inner.use, "unexpected " + Describe((*inner.toks)[inner.pos]));
                return v;
            };
            if (c.depth > 0) return evaluate();
            try {
                return evaluate();
            } catch (const CompileError& e) {  // name the definition that went wrong, once
                Fail(c.use, "in the value of " + name.text + " (" + *m->second.where.file + ":" +
                                std::to_string(m->second.where.line) + "): " + e.what);
            }
        }
        auto b = BuiltinNames().find(name.text);
        if (b != BuiltinNames().end()) return b->second;
        Fail(name.where, name.text + " is not defined");
    }

    // Reads an expression from the script: tokens up to the next ',' or the end of the statement.
    std::int64_t Number(const char* what) {
        Cursor c{&tokens_, pos_, Peek().where, 0};
        const Token& first = Peek();
        if (first.kind == Tok::End || first.kind == Tok::String || IsPunct(first, ","))
            Missing(std::string("expected ") + what);
        std::int64_t v = Expr(c);
        pos_ = c.pos;
        return v;
    }

    std::int64_t Ranged(const char* what, std::int64_t lo, std::int64_t hi) {
        Location where = Peek().where;
        std::int64_t v = Number(what);
        if (v < lo || v > hi)
            Fail(where, std::string(what) + " " + std::to_string(v) + " is out of range " + std::to_string(lo) + " to " +
                            std::to_string(hi));
        return v;
    }

    std::uint32_t Word32(const char* what) {
        Location where = Peek().where;
        std::int64_t v = Number(what);
        if (v < -0x80000000ll || v > 0xFFFFFFFFll) Fail(where, std::string(what) + " does not fit in 32 bits");
        return static_cast<std::uint32_t>(v);
    }

    // A style: terms joined by '|', where "NOT term" clears bits that the defaults set.
    std::uint32_t Style(std::uint32_t defaults, const char* what) {
        std::uint32_t set = defaults, cleared = 0;
        for (;;) {
            bool neg = false;
            if (IsWord(Peek(), "NOT")) {
                Next();
                neg = true;
            }
            Cursor c{&tokens_, pos_, Peek().where, 0};
            const Token& first = Peek();
            if (first.kind == Tok::End || first.kind == Tok::String || IsPunct(first, ","))
                Missing(std::string("expected ") + what);
            std::uint32_t v = static_cast<std::uint32_t>(AndExpr(c));
            pos_ = c.pos;
            (neg ? cleared : set) |= v;
            if (!IsPunct(Peek(), "|")) break;
            Next();
        }
        return set & ~cleared;
    }

    // ---- statements

    // Memory flags of 16-bit Windows, still accepted by resource compilers; they mean nothing here.
    void SkipMemoryFlags() {
        static const std::set<std::string> flags = {"DISCARDABLE", "PRELOAD", "LOADONCALL", "MOVEABLE",
                                                    "FIXED", "PURE", "IMPURE"};
        while (Peek().kind == Tok::Ident && flags.count(Peek().text)) Next();
    }

    void Statement(Resources& r) {
        const Token& t = Peek();
        if (IsWord(t, "STRINGTABLE")) {
            Next();
            StringTable(r);
            return;
        }
        if (IsWord(t, "LANGUAGE")) {
            Next();
            Number("language");
            Expect(",", "between language and sub-language");
            Number("sub-language");
            return;
        }
        if (t.kind != Tok::Ident && t.kind != Tok::Number) Fail(t.where, "expected a resource statement, found " + Describe(t));
        const Token& type = Peek(1);
        if (type.kind != Tok::Ident) Fail(type.where, "expected a resource type after " + Describe(t) + ", found " + Describe(type));
        if (type.text != "DIALOG" && type.text != "DIALOGEX" && type.text != "VERSIONINFO")
            Fail(type.where, "unknown resource type '" + type.text + "'");
        Location nameWhere = t.where;
        std::int64_t id;
        if (t.kind == Tok::Ident && !macros_.count(t.text) && !BuiltinNames().count(t.text))
            Fail(nameWhere, "resource name " + t.text + " is not defined as a number");
        {
            Cursor c{&tokens_, pos_, nameWhere, 0};
            id = Unary(c);
            pos_ = c.pos;
        }
        if (id < 1 || id > 0xFFFF) Fail(nameWhere, "resource id " + std::to_string(id) + " is out of range 1 to 65535");
        Next();  // the type
        if (type.text == "VERSIONINFO") {
            if (id != 1) Fail(nameWhere, "the version resource must have the id VS_VERSION_INFO (1)");
            if (r.version) Fail(nameWhere, "a second version resource");
            r.version = VersionInfo();
        } else {
            for (const Dialog& d : r.dialogs)
                if (d.id == id) Fail(nameWhere, "dialog " + std::to_string(id) + " is defined twice");
            r.dialogs.push_back(DialogResource(id, type.text == "DIALOGEX"));
        }
    }

    void StringTable(Resources& r) {
        SkipMemoryFlags();
        ExpectBegin("after STRINGTABLE");
        while (!IsEnd(Peek())) {
            const Token& first = Peek();
            if (first.kind == Tok::End) Fail(first.where, "STRINGTABLE has no END");
            Location where = first.where;
            std::int64_t id = Ranged("string id", 0, 0xFFFF);
            if (IsPunct(Peek(), ",")) Next();
            std::string text = ExpectString("the text of the string");
            if (!r.strings.emplace(id, text).second) Fail(where, "string " + std::to_string(id) + " is defined twice");
        }
        Next();
    }

    Dialog DialogResource(std::int64_t id, bool extended) {
        const char* kind = extended ? "DIALOGEX" : "DIALOG";
        Dialog d;
        d.id = id;
        d.extended = extended;
        SkipMemoryFlags();
        d.x = Coordinate("x");
        Expect(",", "after x");
        d.y = Coordinate("y");
        Expect(",", "after y");
        d.cx = Coordinate("width");
        Expect(",", "after width");
        d.cy = Coordinate("height");
        if (IsPunct(Peek(), ",")) Fail(Peek().where, std::string("help ids of ") + kind + " are not supported");

        bool hasStyle = false, hasCaption = false;
        while (!IsBegin(Peek())) {
            const Token& t = Peek();
            if (IsWord(t, "STYLE")) {
                Next();
                d.style = Style(0, "a style");
                hasStyle = true;
            } else if (IsWord(t, "EXSTYLE")) {
                Next();
                d.exStyle = Style(0, "an extended style");
            } else if (IsWord(t, "CAPTION")) {
                Next();
                d.caption = ExpectString("the caption");
                hasCaption = true;
            } else if (IsWord(t, "FONT")) {
                Next();
                d.hasFont = true;
                d.pointSize = Ranged("point size", 1, 0x7FFF);
                Expect(",", "after the point size");
                d.font = ExpectString("the typeface");
                if (extended) {
                    if (IsPunct(Peek(), ",")) {
                        Next();
                        d.weight = Ranged("font weight", 0, 1000);
                        if (IsPunct(Peek(), ",")) {
                            Next();
                            d.italic = Ranged("italic flag", 0, 1) != 0;
                            if (IsPunct(Peek(), ",")) {
                                Next();
                                d.charset = Ranged("character set", 0, 255);
                            }
                        }
                    }
                } else {
                    if (IsPunct(Peek(), ",")) Fail(Peek().where, "weight, italic and character set of a font need DIALOGEX");
                    d.charset = 1;  // a DIALOG names face and size only: the default character set
                }
            } else if (IsWord(t, "LANGUAGE")) {
                Next();
                Number("language");
                Expect(",", "between language and sub-language");
                Number("sub-language");
            } else if (IsWord(t, "MENU") || IsWord(t, "CLASS") || IsWord(t, "CHARACTERISTICS") || IsWord(t, "VERSION")) {
                Fail(t.where, "the " + t.text + " statement of a dialog is not supported");
            } else {
                Fail(t.where, std::string("expected a ") + kind + " option or BEGIN, found " + Describe(t));
            }
        }
        Next();
        if (!hasStyle) d.style = 0x80000000u | 0x00800000u | 0x00080000u;  // WS_POPUP | WS_BORDER | WS_SYSMENU
        if (hasCaption) d.style |= 0x00C00000u;                              // WS_CAPTION
        if (d.hasFont) d.style |= 0x40u;                                     // DS_SETFONT

        while (!IsEnd(Peek())) {
            if (Peek().kind == Tok::End) Fail(Peek().where, std::string(kind) + " has no END");
            d.controls.push_back(ControlStatement(extended));
        }
        Next();
        return d;
    }

    std::int64_t Coordinate(const char* what) { return Ranged(what, -32768, 32767); }

    std::int64_t ControlId() {
        Location where = Peek().where;
        std::int64_t id = Number("control id");
        if (id < -1 || id > 0xFFFF) Fail(where, "control id " + std::to_string(id) + " is out of range -1 to 65535");
        return id;
    }

    void Rectangle(Control& c) {
        c.x = Coordinate("x");
        Expect(",", "after x");
        c.y = Coordinate("y");
        Expect(",", "after y");
        c.cx = Coordinate("width");
        Expect(",", "after width");
        c.cy = Coordinate("height");
    }

    // Classes Windows predefines, whatever their spelling in the script.
    static std::string Upper(const std::string& name) {
        std::string upper;
        for (char ch : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return upper;
    }
    static bool IsPredefinedClass(const std::string& name) {
        static const std::set<std::string> predefined = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
        return predefined.count(Upper(name)) != 0;
    }

    Control ControlStatement(bool extended) {
        struct Implicit {
            const char* windowClass;
            std::uint32_t style;
            bool hasText;
        };
        // The classes and default styles Windows gives the short control statements.
        static const std::map<std::string, Implicit> implicit = {
            {"LTEXT", {"STATIC", 0x0u | 0x00020000u, true}},          // SS_LEFT | WS_GROUP
            {"RTEXT", {"STATIC", 0x2u | 0x00020000u, true}},          // SS_RIGHT | WS_GROUP
            {"CTEXT", {"STATIC", 0x1u | 0x00020000u, true}},          // SS_CENTER | WS_GROUP
            {"GROUPBOX", {"BUTTON", 0x7u, true}},                     // BS_GROUPBOX
            {"PUSHBUTTON", {"BUTTON", 0x0u | 0x00010000u, true}},     // BS_PUSHBUTTON | WS_TABSTOP
            {"DEFPUSHBUTTON", {"BUTTON", 0x1u | 0x00010000u, true}},  // BS_DEFPUSHBUTTON | WS_TABSTOP
            {"CHECKBOX", {"BUTTON", 0x2u | 0x00010000u, true}},       // BS_CHECKBOX | WS_TABSTOP
            {"AUTOCHECKBOX", {"BUTTON", 0x3u | 0x00010000u, true}},   // BS_AUTOCHECKBOX | WS_TABSTOP
            {"COMBOBOX", {"COMBOBOX", 0x1u | 0x00010000u, false}},    // CBS_SIMPLE | WS_TABSTOP
            {"EDITTEXT", {"EDIT", 0x0u | 0x00800000u | 0x00010000u, false}},  // ES_LEFT | WS_BORDER | WS_TABSTOP
        };
        const Token& kw = Peek();
        Control c;
        if (IsWord(kw, "CONTROL")) {
            Next();
            c.caption = ExpectString("the control's text");
            Expect(",", "after the control's text");
            c.id = ControlId();
            Expect(",", "after the control id");
            const Token& cls = Peek();
            if (cls.kind == Tok::String || (cls.kind == Tok::Ident && IsPredefinedClass(cls.text))) {
                c.windowClass = IsPredefinedClass(cls.text) ? Upper(cls.text) : cls.text;
            } else {
                Fail(cls.where, "expected the window class, found " + Describe(cls));
            }
            if (c.windowClass.empty()) Fail(cls.where, "the window class is empty");
            Next();
            Expect(",", "after the window class");
            c.style = kChildVisible;
            c.style = Style(c.style, "the control style");
            Expect(",", "after the control style");
            Rectangle(c);
        } else if (kw.kind == Tok::Ident && implicit.count(kw.text)) {
            const Implicit& k = implicit.at(kw.text);
            Next();
            if (k.hasText) {
                c.caption = ExpectString("the control's text");
                Expect(",", "after the control's text");
            }
            c.id = ControlId();
            Expect(",", "after the control id");
            Rectangle(c);
            c.windowClass = k.windowClass;
            c.style = kChildVisible | k.style;
            if (IsPunct(Peek(), ",")) {
                Next();
                c.style = Style(c.style, "the control style");
            }
        } else {
            Fail(kw.where, "unknown control statement " + Describe(kw));
        }
        if (IsPunct(Peek(), ",")) {
            Next();
            c.exStyle = Style(0, "the extended style");
        }
        if (IsPunct(Peek(), ",")) {
            if (!extended) Fail(Peek().where, "help ids of controls need DIALOGEX");
            Fail(Peek().where, "help ids of controls are not supported");
        }
        return c;
    }

    std::unique_ptr<Version> VersionInfo() {
        auto v = std::make_unique<Version>();
        while (!IsBegin(Peek())) {
            const Token& t = Peek();
            if (IsWord(t, "FILEVERSION") || IsWord(t, "PRODUCTVERSION")) {
                std::int64_t* parts = t.text == "FILEVERSION" ? v->fileVersion : v->productVersion;
                Next();
                for (int i = 0; i < 4; ++i) {
                    if (i) Expect(",", "between the parts of the version");
                    parts[i] = Ranged("version part", 0, 0xFFFF);
                }
            } else if (IsWord(t, "FILETYPE")) {
                Next();
                v->fileType = Word32("file type");
            } else if (IsWord(t, "FILEFLAGSMASK") || IsWord(t, "FILEFLAGS") || IsWord(t, "FILEOS") ||
                       IsWord(t, "FILESUBTYPE")) {
                Next();
                Word32(t.text.c_str());
            } else {
                Fail(t.where, "expected a VERSIONINFO field or BEGIN, found " + Describe(t));
            }
        }
        Next();
        bool sawStrings = false;
        while (!IsEnd(Peek())) {
            const Token& t = Peek();
            if (!IsWord(t, "BLOCK")) Fail(t.where, "expected BLOCK or END in VERSIONINFO, found " + Describe(t));
            Next();
            Location where = Peek().where;
            std::string name = ExpectString("the block name");
            ExpectBegin("after the block name");
            if (name == "StringFileInfo") {
                if (sawStrings) Fail(where, "a second StringFileInfo block");
                sawStrings = true;
                StringFileInfo(*v);
            } else if (name == "VarFileInfo") {
                VarFileInfo();
            } else {
                Fail(where, "unknown version block \"" + name + "\"");
            }
        }
        Next();
        return v;
    }

    void StringFileInfo(Version& v) {
        bool sawLanguage = false;
        while (!IsEnd(Peek())) {
            const Token& t = Peek();
            if (!IsWord(t, "BLOCK")) Fail(t.where, "expected BLOCK or END in StringFileInfo, found " + Describe(t));
            Next();
            Location where = Peek().where;
            std::string lang = ExpectString("the language block name");
            bool hex = lang.size() == 8;
            for (char ch : lang) hex = hex && std::isxdigit(static_cast<unsigned char>(ch));
            if (!hex) Fail(where, "language block name \"" + lang + "\" is not eight hex digits");
            if (sawLanguage) Fail(where, "only one language of version strings is supported");
            sawLanguage = true;
            ExpectBegin("after the language block name");
            while (!IsEnd(Peek())) {
                const Token& vt = Peek();
                if (!IsWord(vt, "VALUE")) Fail(vt.where, "expected VALUE or END, found " + Describe(vt));
                Next();
                Location kw = Peek().where;
                std::string key = ExpectString("the value name");
                Expect(",", "after the value name");
                std::string value = ExpectString("the value text");
                for (const auto& kv : v.strings)
                    if (kv.first == key) Fail(kw, "version value \"" + key + "\" is given twice");
                v.strings.emplace_back(key, value);
            }
            Next();
        }
        Next();
    }

    void VarFileInfo() {
        while (!IsEnd(Peek())) {
            const Token& t = Peek();
            if (!IsWord(t, "VALUE")) Fail(t.where, "expected VALUE or END in VarFileInfo, found " + Describe(t));
            Next();
            Location where = Peek().where;
            std::string key = ExpectString("the value name");
            if (key != "Translation") Fail(where, "unknown VarFileInfo value \"" + key + "\"");
            do {
                Expect(",", "before a language and code page");
                Ranged("language", 0, 0xFFFF);
                Expect(",", "between language and code page");
                Ranged("code page", 0, 0xFFFF);
            } while (IsPunct(Peek(), ","));
        }
        Next();
    }

    std::vector<Token> tokens_;
    const std::map<std::string, Macro>& macros_;
    std::size_t pos_ = 0;
    int nesting_ = 0;
    long expansions_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Output

std::string Literal(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c >= 0x20 && c < 0x7F) {
                    out += static_cast<char>(c);
                } else {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\%03o", c);
                    out += buf;
                }
        }
    }
    return out + "\"";
}

std::string Hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08Xu", v);
    return buf;
}

std::string Generate(const Resources& r, const std::string& sourceName) {
    std::ostringstream o;
    o << "// Generated by rc_compile from " << sourceName << ". Do not edit.\n";
    o << "#include \"platform/core/resources.h\"\n\n";
    o << "namespace {\n\n";

    if (!r.strings.empty()) {
        o << "const ResString kStrings[] = {\n";
        for (const auto& [id, text] : r.strings) o << "    {" << id << "u, " << Literal(text) << "},\n";
        o << "};\n\n";
    }
    for (const Dialog& d : r.dialogs) {
        if (d.controls.empty()) continue;
        o << "const DialogItemTemplate kDialog" << d.id << "Items[] = {\n";
        for (const Control& c : d.controls)
            o << "    {" << c.id << ", " << Literal(c.windowClass) << ", " << Literal(c.caption) << ", " << Hex(c.style)
              << ", " << Hex(c.exStyle) << ", " << c.x << ", " << c.y << ", " << c.cx << ", " << c.cy << "},\n";
        o << "};\n\n";
    }
    if (!r.dialogs.empty()) {
        o << "const DialogTemplate kDialogs[] = {\n";
        for (const Dialog& d : r.dialogs) {
            o << "    {" << d.id << ", " << (d.extended ? "true" : "false") << ", " << Hex(d.style) << ", "
              << Hex(d.exStyle) << ", " << d.x << ", " << d.y << ", " << d.cx << ", " << d.cy << ", "
              << Literal(d.caption) << ", " << (d.hasFont ? Literal(d.font) : "nullptr") << ", " << d.pointSize
              << ", " << d.weight << ", " << (d.italic ? "true" : "false") << ", " << d.charset << ", ";
            if (d.controls.empty()) o << "nullptr, 0},\n";
            else o << "kDialog" << d.id << "Items, " << d.controls.size() << "},\n";
        }
        o << "};\n\n";
    }
    if (r.version) {
        const Version& v = *r.version;
        if (!v.strings.empty()) {
            o << "const VersionString kVersionStrings[] = {\n";
            for (const auto& [k, val] : v.strings) o << "    {" << Literal(k) << ", " << Literal(val) << "},\n";
            o << "};\n\n";
        }
        o << "const VersionResource kVersion = {{" << v.fileVersion[0] << ", " << v.fileVersion[1] << ", "
          << v.fileVersion[2] << ", " << v.fileVersion[3] << "}, {" << v.productVersion[0] << ", "
          << v.productVersion[1] << ", " << v.productVersion[2] << ", " << v.productVersion[3] << "}, "
          << Hex(v.fileType) << ", " << (v.strings.empty() ? "nullptr" : "kVersionStrings") << ", "
          << v.strings.size() << "};\n\n";
    }
    o << "}  // namespace\n\n";
    o << "extern \"C\" __attribute__((visibility(\"default\"))) const ModuleResources ModuleResourceTable = {\n    "
      << (r.strings.empty() ? "nullptr" : "kStrings") << ", " << r.strings.size() << ", "
      << (r.dialogs.empty() ? "nullptr" : "kDialogs") << ", " << r.dialogs.size() << ", "
      << (r.version ? "&kVersion" : "nullptr") << "};\n";
    return o.str();
}

bool WriteAtomically(const fs::path& target, const std::string& text, std::string& error) {
    fs::path tmp = target;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + tmp.string();
            return false;
        }
        out << text;
        out.close();
        if (!out) {
            error = "cannot write " + tmp.string();
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) {
        error = "cannot rename " + tmp.string() + " to " + target.string() + ": " + ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: rc_compile [-I DIR]... INPUT.rc OUTPUT.cpp\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> includeDirs;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-I") {
            if (++i >= argc) return Usage();
            includeDirs.emplace_back(argv[i]);
        } else if (a.rfind("-I", 0) == 0) {
            includeDirs.emplace_back(a.substr(2));
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return Usage();

    try {
        Preprocessor pp(includeDirs);
        pp.Run(files[0], nullptr);
        Parser parser(std::move(pp.Tokens()), pp.Macros());
        Resources r = parser.Parse();
        std::string error;
        if (!WriteAtomically(files[1], Generate(r, fs::path(files[0]).filename().string()), error)) {
            std::fprintf(stderr, "rc_compile: %s\n", error.c_str());
            return 1;
        }
    } catch (const CompileError& e) {
        std::string file = e.where.file ? *e.where.file : files[0];
        if (e.where.line > 0) std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), e.where.line, e.what.c_str());
        else std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", files[0].c_str(), e.what());
        return 1;
    }
    return 0;
}
