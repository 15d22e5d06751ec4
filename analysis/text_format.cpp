#include "analysis/text_format.h"

#include <cmath>
#include <cstdio>

namespace analysis {

std::string FormatDecimal(double value, int decimals) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s.erase(0, 1);  // never "-0"
    return s;
}

}  // namespace analysis
