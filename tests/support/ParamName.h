#pragma once
// Names for parameterised test cases that read as what the case is, built
// from the case's own texts and numbers: GoogleTest allows only letters,
// digits and underscores, so signs, points, blanks and the characters of
// number patterns are spelt out ("minus_1234_point_5_as_hash"), other bytes
// beyond ASCII are given in hex and anything else becomes an underscore.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

namespace testsupport {

// `text` with every character a test name may not hold spelt out.
inline std::string ParamWord(std::string_view text)
{
    if (text.empty())
        return "empty";
    std::string out;
    const auto word = [&out](const char* w) {
        if (!out.empty() && out.back() != '_')
            out += '_';
        out += w;
        out += '_';
    };
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
            out += c;
            continue;
        }
        switch (c) {
        case '-':
            word("minus");
            break;
        case '+':
            word("plus");
            break;
        case '.':
            word("point");
            break;
        case ',':
            word("comma");
            break;
        case '#':
            word("hash");
            break;
        case '&':
            word("amp");
            break;
        case '(':
            word("open");
            break;
        case ')':
            word("close");
            break;
        case '\\':
            word("backslash");
            break;
        case ' ':
            word("space");
            break;
        case '\t':
            word("tab");
            break;
        case '\n':
            word("newline");
            break;
        default:
            if (u >= 0x80) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "x%02X", u);
                word(hex);
            } else if (!out.empty() && out.back() != '_') {
                out += '_';
            }
        }
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out.empty() ? std::string("blank") : out;
}

// A number as its shortest exact text, spelt as a word.
inline std::string ParamWord(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "minus_inf" : "inf";
    if (value == 0 && std::signbit(value))
        return "minus_0";
    char text[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    return ParamWord(std::string_view(text));
}

// Words joined by underscores.
inline std::string ParamName(std::initializer_list<std::string> words)
{
    std::string name;
    for (const std::string& w : words) {
        if (!name.empty())
            name += '_';
        name += w;
    }
    return name;
}

}  // namespace testsupport
