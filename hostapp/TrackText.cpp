#include "hostapp/TrackText.h"

#include <charconv>
#include <cmath>

namespace hostapp {

// The buffer holds any finite double in fixed notation; a failure is still
// checked, so nothing unformatted ever reaches a file.
void AppendNumber(std::string& out, double v, int precision, std::string_view none) {
    if (!std::isfinite(v)) {
        out += none;
        return;
    }
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    if (r.ec == std::errc())
        out.append(buf, r.ptr);
    else
        out += none;
}

} // namespace hostapp
