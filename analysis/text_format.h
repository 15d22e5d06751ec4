#pragma once
// Small text helpers shared by the analysis outputs.
#include <string>

namespace analysis {

/// A number with at most `decimals` digits after the point, trailing zeros dropped ("12.5",
/// "3", "-0.25"); the same text on every machine.
std::string FormatDecimal(double value, int decimals);

}  // namespace analysis
