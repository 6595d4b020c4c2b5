// Numbers as text with a fixed count of decimals, as printf's "%.Nf" writes
// them in the "C" locale the programs keep. Pure; thread-safe.
#pragma once

#include <string>

namespace velt::base {

// value with `decimals` digits after the point ("%.*f"): FixedText(0.62749, 4)
// is "0.6275", FixedText(2.5, 0) is "2", and nan and inf come out as printf
// writes them ("nan", "-inf"). REQUIRES: 0 <= decimals <= 20.
std::string FixedText(double value, int decimals);

}  // namespace velt::base
