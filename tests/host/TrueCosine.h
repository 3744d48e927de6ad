// The true cosine, for tests that check outputs against cos(x) itself rather than
// against the C library's approximation of it (which differs between platforms: off by
// several units in the last place near the zeros on some). Computed in double-double
// arithmetic with plain double operations only, so that it gives the same bits on every
// platform, whatever its long double and its C library.
#pragma once

namespace host {

// An unevaluated sum hi + lo with |lo| <= half a unit in the last place of hi.
struct DoubleDouble {
    double hi, lo;
};

// cos(x) for |x| <= 1e6, to about 100 bits.
DoubleDouble cosDoubleDouble(double x);

// cos(x) correctly rounded to a double, for |x| <= 1e6.
double trueCos(double x);

} // namespace host
