// Composite formatting (placeholders, braces, alignment, bad formats) and locale-free
// fixed-point numbers, case by case.
#include "engine/core/format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <vector>

namespace format_test {
namespace {

using engine::FormatComposite;
using engine::FormatFixed;
using engine::FormatVector;
using engine::Vec3;

// Checks composite formatting through a table of rows, and the number and vector formatting
// through lists of values with their exact text. A row whose expected text is null takes the
// failure branch of the shared test body, any other the success branch. The numeric cases turn on
// the exact binary value a float literal is stored as, not on the decimal written in the source.
// One test changes the process-wide locales and puts them back before it checks anything.
struct CompositeCase {
    const char* name;
    const char* format;
    // Already text, so a format part such as F2 has no number to act on.
    std::vector<std::string> args;
    const char* expected;        ///< nullptr: the format is bad
    const char* errorPart = "";  ///< part of the cause reported for a bad format
};

// GoogleTest finds this function through the namespace of CompositeCase and prints a row by its
// name; without it a failing row would be shown as raw bytes.
void PrintTo(const CompositeCase& c, std::ostream* os) {
    *os << c.name;
}

class CompositeTest : public testing::TestWithParam<CompositeCase> {};

TEST_P(CompositeTest, FormatsOrReportsTheFault) {
    const CompositeCase& c = GetParam();
    // The starting text shows that a bad format leaves out alone, and in the row with an empty
    // format that success overwrites it even with nothing.
    std::string out = "untouched", error;
    const bool ok = FormatComposite(c.format, c.args, out, error);
    if (c.expected) {
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(error, "");
    } else {
        ASSERT_FALSE(ok) << "formatted as \"" << out << "\"";
        EXPECT_EQ(out, "untouched");
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

// Braces pair up from the left: "{{{0}}}" reads as "{{", "{0}", "}}" and gives "{x}". Alignment is
// a minimum width, so width 1 leaves "abc" whole, and the two bytes \xC3\xA9 are one character, so
// width 3 adds two spaces. Offsets in errors count from 0: the brace in "a } b" is at 2. The
// lambda at the end turns each row's name into part of a test name, so names must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompositeTest,
    testing::Values(
        CompositeCase{"PlainText", "Walk: W A S D", {}, "Walk: W A S D"}, CompositeCase{"Empty", "", {}, ""},
        CompositeCase{"OnePlaceholder", "{0} Text", {"(1.00, 0.00, 0.00)"}, "(1.00, 0.00, 0.00) Text"},
        CompositeCase{"ArgumentsInAnyOrderAndRepeated", "{1}-{0}-{1}", {"a", "b"}, "b-a-b"},
        CompositeCase{"DoubledBracesAreSingle", "Throw: {{Fire1}}", {}, "Throw: {Fire1}"},
        CompositeCase{"BracesAroundAPlaceholder", "{{{0}}}", {"x"}, "{x}"},
        CompositeCase{"FourBracesAreTwo", "{{{{", {}, "{{"},
        CompositeCase{"RightAligned", "[{0,5}]", {"ab"}, "[   ab]"},
        CompositeCase{"LeftAligned", "[{0,-5}]", {"ab"}, "[ab   ]"},
        CompositeCase{"AlignmentNarrowerThanTheText", "[{0,1}]", {"abc"}, "[abc]"},
        CompositeCase{"AlignmentCountsCharactersNotBytes", "[{0,3}]", {"\xC3\xA9"}, "[  \xC3\xA9]"},
        CompositeCase{"SpacesAroundTheAlignment", "[{0 , -3 }]", {"a"}, "[a  ]"},
        CompositeCase{"FormatPartIgnoredByText", "{0:F2}!", {"text"}, "text!"},
        CompositeCase{"AlignmentAndFormatPart", "[{0,4:X}]", {"a"}, "[   a]"},
        CompositeCase{"LeadingZerosInTheIndex", "{00}", {"a"}, "a"},
        CompositeCase{"IndexBeyondTheArguments", "{1}", {"a"}, nullptr, "asks for argument 1 but there is 1 argument"},
        CompositeCase{"PlaceholderWithoutArguments", "Jump {0}", {}, nullptr, "there are no arguments"},
        CompositeCase{"LoneClosingBrace", "a } b", {}, nullptr, "a '}' at offset 2 has no '{'"},
        CompositeCase{"UnclosedPlaceholder", "{0", {"a"}, nullptr, "is not closed"},
        CompositeCase{"LoneOpeningBraceAtTheEnd", "abc{", {}, nullptr, "offset 3"},
        CompositeCase{"NoIndex", "{}", {"a"}, nullptr, "does not start with an argument number"},
        CompositeCase{"NegativeIndex", "{-1}", {"a"}, nullptr, "does not start with an argument number"},
        CompositeCase{"NamedPlaceholder", "{name}", {"a"}, nullptr, "does not start with an argument number"},
        CompositeCase{"HugeIndex", "{99999999999999999999999}", {"a"}, nullptr, "argument number"},
        CompositeCase{"AlignmentNotANumber", "{0,x}", {"a"}, nullptr, "alignment"},
        CompositeCase{"HugeAlignment", "{0,2000000}", {"a"}, nullptr, "alignment"},
        CompositeCase{"BraceInTheFormatPart", "{0:{}", {"a"}, nullptr, "format part"},
        CompositeCase{"GarbageAfterTheIndex", "{0x}", {"a"}, nullptr, "is not closed"}),
    [](const testing::TestParamInfo<CompositeCase>& info) { return std::string(info.param.name); });

struct FixedCase {
    // The literals are rounded to the nearest float before they get here; 2.675f is really a
    // little less than 2.675.
    float value;
    int decimals;
    const char* expected;
};

// The half is judged on the exact stored value. 0.125 is exact, so 12.5 hundredths become 13,
// while 2.675f stays below the half and gives 2.67. Multiplying it by 100 in float would land on
// 267.5 and wrongly round up to 2.68. The largest float needs all 39 digits, more than a 64-bit
// integer can hold.
TEST(FormatFixedTest, WritesThePointAndRoundsTheExactValueHalfAwayFromZero) {
    const FixedCase cases[] = {
        {0, 2, "0.00"},
        {1, 2, "1.00"},
        {0.5f, 2, "0.50"},
        {-0.5f, 2, "-0.50"},
        {0.125f, 2, "0.13"},  // an exact half rounds away from zero
        {-0.125f, 2, "-0.13"},
        {0.375f, 2, "0.38"},
        {2.675f, 2, "2.67"},  // 2.67499995..., below the half
        {0.015f, 2, "0.01"},  // 0.0149999997...
        {0.995f, 2, "1.00"},  // 0.99500000476...: a carry into the whole part
        {9.999f, 2, "10.00"},
        {-9.999f, 2, "-10.00"},
        {0.70710677f, 2, "0.71"},
        {1234567.f, 2, "1234567.00"},
        {3.4028235e38f, 0, "340282346638528859811704183484516925440"},
        {1e-45f, 2, "0.00"},
        {2.5f, 0, "3"},
        {1.5f, 3, "1.500"},
        {0.1f, 9, "0.100000001"},
    };
    for (const FixedCase& c : cases) EXPECT_EQ(FormatFixed(c.value, c.decimals), c.expected) << c.value;
}

TEST(FormatFixedTest, ValuesThatRoundToZeroHaveNoSign) {
    // A direction turned by a quarter turn has parts like -4.37e-8: it must read 0.00.
    for (float v : {-0.0f, -4.37113883e-08f, -0.004999f, -1e-45f}) EXPECT_EQ(FormatFixed(v, 2), "0.00") << v;
    EXPECT_EQ(FormatFixed(-0.005f, 2), "0.00");  // -0.00499999989...
    // Just past the half, so a nonzero digit remains and the sign stays with it.
    EXPECT_EQ(FormatFixed(-0.0051f, 2), "-0.01");
}

TEST(FormatFixedTest, NonFiniteValuesAreNamed) {
    EXPECT_EQ(FormatFixed(std::numeric_limits<float>::quiet_NaN(), 2), "NaN");
    EXPECT_EQ(FormatFixed(std::numeric_limits<float>::infinity(), 2), "Infinity");
    EXPECT_EQ(FormatFixed(-std::numeric_limits<float>::infinity(), 2), "-Infinity");
}

/// Numbers with a decimal comma, as in many locales.
class CommaPoint : public std::numpunct<char> {
protected:
    // C++ streams take their decimal point from this facet, so a number written through a stream
    // with the global locale would come out as 1,25.
    char do_decimal_point() const override { return ','; }
};

TEST(FormatFixedTest, IgnoresTheLocale) {
    // A global C++ locale with a decimal comma, and a C locale with one where installed.
    const std::locale previousGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    // A null name only asks for the current locale. The returned text may be overwritten by later
    // setlocale calls, hence the copy in saved.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    // A name that is not installed makes setlocale return null and change nothing. If none of them
    // is installed, the test still covers the C++ locale.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_ALL, name)) break;
    // Both results are taken while the changed locales are in force; the checks wait until the
    // locales are restored.
    const std::string fixed = FormatFixed(1.25f, 2);
    const std::string vector = FormatVector(Vec3(0.5f, -1, 2));
    std::setlocale(LC_ALL, saved.c_str());
    std::locale::global(previousGlobal);
    EXPECT_EQ(fixed, "1.25");
    EXPECT_EQ(vector, "(0.50, -1.00, 2.00)");
}

// Two decimals are the default and the last check asks for one: 0.25 is an exact half there and
// becomes 0.3. The tiny negative part loses its sign just as in FormatFixed.
TEST(FormatVectorTest, WritesThreePartsWithTwoDecimals) {
    EXPECT_EQ(FormatVector(Vec3(1, 0, -4.37113883e-08f)), "(1.00, 0.00, 0.00)");
    EXPECT_EQ(FormatVector(Vec3(0, 0, 1)), "(0.00, 0.00, 1.00)");
    EXPECT_EQ(FormatVector(Vec3(-0.6f, 0.125f, 0.8f)), "(-0.60, 0.13, 0.80)");
    EXPECT_EQ(FormatVector(Vec3(0.5f, 0.25f, 2), 1), "(0.5, 0.3, 2.0)");
}

}  // namespace
}  // namespace format_test
