/*
 * Builds display text in two ways: FormatComposite fills numbered placeholders in one
 * left-to-right scan, and FormatFixed rounds a float by working on its decimal digits as text.
 * FormatVector joins the two, formatting each component and then placing the three results in a
 * fixed pattern. No state is kept between calls.
 */
#include "engine/core/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace engine {

namespace {

// Guards against a format text asking for an absurd amount of padding or a huge index.
constexpr size_t kMaxAlignment = 1000000;
constexpr size_t kMaxIndex = 1000000;

// Characters, not bytes, decide the padding: count every byte that does not continue a
// UTF-8 sequence.
size_t CharacterCount(std::string_view text) {
    // Continuation bytes have 10 as their top two bits. An accented letter stored in two bytes
    // therefore counts once.
    return size_t(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Offset(size_t at) {
    return "offset " + std::to_string(at);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads digits at text[i...] into value; false when there is none or the value passes limit.
bool ReadNumber(std::string_view text, size_t& i, size_t limit, size_t& value) {
    if (i >= text.size() || !IsDigit(text[i])) return false;
    value = 0;
    while (i < text.size() && IsDigit(text[i])) {
        value = value * 10 + size_t(text[i] - '0');
        // Tested after each digit, so value stays small enough that the next multiplication by ten
        // cannot overflow, however long the digit run is.
        if (value > limit) return false;
        ++i;
    }
    return true;
}

void SkipSpaces(std::string_view text, size_t& i) {
    while (i < text.size() && text[i] == ' ') ++i;
}

}  // namespace

// Plain characters are copied, doubled braces become one, and a single '{' starts a placeholder
// read in fixed order: index, optional alignment, optional format part, closing brace. Text is
// gathered in result and moved to out only at the end, which is what keeps out unchanged on an
// error.
bool FormatComposite(std::string_view format, std::span<const std::string> args, std::string& out, std::string& error) {
    std::string result;
    result.reserve(format.size());
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c == '}') {
            if (i + 1 < format.size() && format[i + 1] == '}') {
                result += '}';
                i += 2;
                continue;
            }
            error = "a '}' at " + Offset(i) + " has no '{' before it (write \"}}\" for a brace)";
            return false;
        }
        if (c != '{') {
            result += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '{') {
            result += '{';
            i += 2;
            continue;
        }
        // Keeps the place of the brace for the messages, as i has moved on by the time an error is
        // found.
        const size_t open = i++;
        size_t index = 0;
        if (!ReadNumber(format, i, kMaxIndex, index)) {
            error = "the placeholder at " + Offset(open) + " does not start with an argument number";
            return false;
        }
        SkipSpaces(format, i);
        bool leftAlign = false;
        size_t width = 0;
        if (i < format.size() && format[i] == ',') {
            ++i;
            SkipSpaces(format, i);
            if (i < format.size() && format[i] == '-') {
                leftAlign = true;
                ++i;
            }
            if (!ReadNumber(format, i, kMaxAlignment, width)) {
                error = "the alignment of the placeholder at " + Offset(open) + " is not a number up to " +
                        std::to_string(kMaxAlignment);
                return false;
            }
            SkipSpaces(format, i);
        }
        if (i < format.size() && format[i] == ':') {
            // The format part: text arguments take no format, so it is read and passed over.
            ++i;
            while (i < format.size() && format[i] != '}') {
                if (format[i] == '{') {
                    error = "the format part of the placeholder at " + Offset(open) + " holds a '{'";
                    return false;
                }
                ++i;
            }
        }
        // Also catches stray characters after the index or the alignment, as in "{0x}".
        if (i >= format.size() || format[i] != '}') {
            error = "the placeholder at " + Offset(open) + " is not closed by '}'";
            return false;
        }
        ++i;
        // Checked once the placeholder is known to be well formed, so a syntax error is reported
        // ahead of a missing argument.
        if (index >= args.size()) {
            error = "the placeholder at " + Offset(open) + " asks for argument " + std::to_string(index) + " but " +
                    (args.empty() ? std::string("there are no arguments")
                                  : "there " + std::string(args.size() == 1 ? "is " : "are ") +
                                        std::to_string(args.size()) + (args.size() == 1 ? " argument" : " arguments"));
            return false;
        }
        const std::string& arg = args[index];
        const size_t length = CharacterCount(arg);
        // Guards the unsigned subtraction; an argument longer than the width is kept whole. For
        // "{0,-6}" with "abc", length is 3 and three spaces follow the text.
        const size_t padding = width > length ? width - length : 0;
        if (!leftAlign) result.append(padding, ' ');
        result += arg;
        if (leftAlign) result.append(padding, ' ');
    }
    out = std::move(result);
    return true;
}

std::string FormatFixed(float value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Keeps the index of the rounding digit below well inside the 149 fraction digits.
    decimals = std::clamp(decimals, 0, 20);
    // The float's exact decimal expansion: a float has at most 149 digits after the point and
    // 39 before it, so this precision writes it without any rounding.
    char exact[256];
    // The sign is left off here and decided at the end, once it is known whether the rounded value
    // is zero. Widening a float to double loses nothing.
    const double magnitude = std::fabs(double(value));
    // At most 39 + 1 + 149 = 189 characters, so the buffer is large enough.
    const auto written = std::to_chars(exact, exact + sizeof exact, magnitude, std::chars_format::fixed, 149);
    std::string digits(exact, written.ptr);
    const size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point + 1);
    // The first dropped digit alone decides, because the digits are exact. With 2 decimals, 0.125
    // gives "0" and "125": the third digit is 5, so "012" becomes "013" and the text is "0.13".
    const bool roundUp = fraction[size_t(decimals)] >= '5';
    fraction.resize(size_t(decimals));
    std::string kept = whole + fraction;
    if (roundUp) {
        // Carries through trailing nines. With 1 decimal, 9.96875 keeps "99" and rounds up: both
        // turn to 0, k reaches 0 and a 1 goes in front, giving "100".
        size_t k = kept.size();
        while (k > 0 && kept[k - 1] == '9') kept[--k] = '0';
        if (k == 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[k - 1];
    }
    // Counted from the right end after the carry, which may have added a digit: "100" with 1
    // decimal has 2 whole digits and reads "10.0".
    const size_t wholeDigits = kept.size() - size_t(decimals);
    // Looks at the rounded digits, so -0.001 with 2 decimals comes out as "0.00".
    const bool zero = kept.find_first_not_of('0') == std::string::npos;
    std::string text;
    if (std::signbit(value) && !zero) text += '-';
    text.append(kept, 0, wholeDigits);
    if (decimals > 0) {
        text += '.';
        text.append(kept, wholeDigits, std::string::npos);
    }
    return text;
}

std::string FormatVector(Vec3 v, int decimals) {
    const std::string parts[] = {FormatFixed(v.x, decimals), FormatFixed(v.y, decimals), FormatFixed(v.z, decimals)};
    std::string text, error;
    // The pattern is constant and its three indexes match the three parts, so the returned flag
    // needs no check.
    FormatComposite("({0}, {1}, {2})", parts, text, error);
    return text;
}

}  // namespace engine
