/*
 * Turns a parameter string into name and value pairs in two passes. Tokenize walks the bytes as a
 * small state machine and yields names, equals signs, semicolons and values; ParseParameterString
 * then reads those tokens as name, equals sign, optional value, optional semicolon. An unclosed
 * quote fails the first pass and a wrong token order fails the second, except that whatever
 * follows a value without a semicolon is ignored.
 */
#include "framework/data/Params.h"

#include <cstdio>

namespace {

enum TokenType { kName = 1, kEquals = 2, kSemicolon = 3, kQuoted = 4, kBare = 5 };

struct Token {
    int type;
    std::string text;
};

// Classic "C" classes on the byte's unsigned value.
bool IsWhite(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

std::string NotClosedMessage(const std::string& text, const std::string& value)
{
    // Longer messages are cut to 2047 characters and still terminated.
    char buffer[2048];
    std::snprintf(buffer, sizeof buffer, "Failed to parse parameters \"%s\". String \"%s\" is not closed.",
                  text.c_str(), value.c_str());
    return buffer;
}

bool Tokenize(const std::string& text, std::vector<Token>& tokens, std::string& error)
{
    enum State { kBetween, kInName, kInBare, kInQuoted };
    State state = kBetween;
    // Set by an equals sign and cleared by a semicolon. It decides how a letter is read: before
    // the sign it starts a name, after it a bare value.
    bool afterEquals = false;
    bool escapePending = false;
    std::string current;

    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (state) {
        case kBetween:
            if (IsWhite(c)) {
                // skipped
            } else if (c == '=') {
                tokens.push_back({kEquals, "="});
                afterEquals = true;
            } else if (c == ';') {
                tokens.push_back({kSemicolon, ";"});
                afterEquals = false;
            } else if (c == '"') {
                current.clear();
                escapePending = false;
                state = kInQuoted;
            } else if ((IsLetter(c) || c == '_') && !afterEquals) {
                current.assign(1, static_cast<char>(c));
                state = kInName;
            } else {
                // A name run straight into another byte (a.b) is one bare value.
                current.clear();
                if (!tokens.empty() && tokens.back().type == kName) {
                    // For a.b=1 the name a is taken back, and since a bare value runs to the
                    // semicolon, the whole of a.b=1 becomes one token, which the parser then
                    // refuses as a name.
                    current = std::move(tokens.back().text);
                    tokens.pop_back();
                }
                current.push_back(static_cast<char>(c));
                state = kInBare;
            }
            ++i;
            break;
        case kInName:
            if (IsLetter(c) || IsDigit(c) || c == '_') {
                current.push_back(static_cast<char>(c));
                ++i;
            } else {
                tokens.push_back({kName, current});
                state = kBetween;  // the byte is read again
            }
            break;
        case kInBare:
            // Only a semicolon ends a bare value, so spaces, quotes and equals signs inside it are
            // kept, trailing spaces included.
            if (c != ';') {
                current.push_back(static_cast<char>(c));
                ++i;
            } else {
                tokens.push_back({kBare, current});
                state = kBetween;  // the byte is read again
            }
            break;
        case kInQuoted:
            if (escapePending) {
                escapePending = false;
                char mapped = 0;
                switch (c) {
                case '"': mapped = '"'; break;
                case '\'': mapped = '\''; break;
                case '\\': mapped = '\\'; break;
                case 'n': mapped = '\n'; break;
                case 'r': mapped = '\r'; break;
                case 't': mapped = '\t'; break;
                default: break;
                }
                if (mapped != 0) {
                    // The backslash was already added to current, so a known escape replaces it;
                    // an unknown one such as \q keeps both characters.
                    current.back() = mapped;
                } else {
                    current.push_back(static_cast<char>(c));
                }
            } else if (c == '"') {
                tokens.push_back({kQuoted, current});
                state = kBetween;
            } else {
                current.push_back(static_cast<char>(c));
                escapePending = c == '\\';
            }
            ++i;
            break;
        }
    }

    // A name or bare value may end with the text, so it is stored here; only an open quote is an
    // error.
    switch (state) {
    case kInName:
        tokens.push_back({kName, current});
        break;
    case kInBare:
        tokens.push_back({kBare, current});
        break;
    case kInQuoted:
        error = NotClosedMessage(text, current);
        return false;
    case kBetween:
        break;
    }
    return true;
}

}  // namespace

bool ParseParameterString(ParameterList& list, const std::string& text, std::string* error)
{
    list.clear();
    std::vector<Token> tokens;
    std::string message;
    if (!Tokenize(text, tokens, message)) {
        if (error != nullptr) {
            *error = message;
        }
        return false;
    }

    const size_t n = tokens.size();
    size_t i = 0;
    while (i < n) {
        // Reached at the start and after each semicolon. A trailing semicolon is fine because the
        // loop ends first, but a doubled one fails here, with an empty message.
        if (tokens[i].type != kName) {
            list.clear();
            if (error != nullptr) {
                error->clear();
            }
            return false;
        }
        if (i + 1 >= n || tokens[i + 1].type != kEquals) {
            list.clear();
            if (error != nullptr) {
                *error = "Syntax error: unexpected symbol.";
            }
            return false;
        }
        std::string name = tokens[i].text;
        i += 2;
        std::string value;
        // The value may be missing: a=;b=2 gives a an empty value and then reads b.
        if (i < n && (tokens[i].type == kQuoted || tokens[i].type == kBare)) {
            value = tokens[i].text;
            ++i;
        }
        list.emplace_back(std::move(name), std::move(value));
        // Anything else after a value ends the parse with success, so in a="x" y the y is dropped.
        if (i >= n || tokens[i].type != kSemicolon) {
            break;
        }
        ++i;
    }
    return true;
}
