// Text helpers of view/: numbers for people and for machines, HTML escaping,
// base64 of binary data for the page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace view {

// The shortest text that reads back as the same double ("0.1", "-1e-11").
std::string Exact(double v);
// Fifteen significant digits, as the exchange file writes numbers.
std::string Short(double v);
// "(x, y)" with Short.
std::string Point(double x, double y);
// Escapes &, <, >, " and ' for HTML text and attribute values.
std::string HtmlEscape(std::string_view utf8);
// Standard base64 (with padding) of a block of bytes, appended to `out`.
void AppendBase64(std::string& out, const void* data, size_t bytes);

}  // namespace view
