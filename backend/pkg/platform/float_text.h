#pragma once
// Texts for doubles: the %v form, the JSON number form and fixed point.

#include <string>

namespace orbilune::platform {

// What %v prints: the shortest digits that read
// back to x, in exponent form when the decimal exponent is < -4 or >= 6
// ("1e+06", "123456", "1e-05", "3.5"); "NaN", "+Inf", "-Inf".
std::string formatFloatV(double x);
// The JSON number form: shortest digits, plain unless |x| < 1e-6 or
// |x| >= 1e21 ("1e-07" written as "1e-7"). NaN and infinities give the
// same words as formatFloatV; JSON has no number for them.
std::string formatFloatJson(double x);
// %.<precision>f; "%f" is precision 6.
std::string formatFloatFixed(double x, int precision = 6);

}  // namespace orbilune::platform
