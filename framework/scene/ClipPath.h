#pragma once

// Dotted clip paths such as "_root.HUD.TimeProgressBar".

#include <cstddef>
#include <string_view>
#include <vector>

namespace Lark {

// The longest path a lookup accepts, in components.
constexpr std::size_t kMaxPathComponents = 100;

// Splits a path at every '.' into parts that point into the path (the caller
// keeps it alive while the parts are used). An empty path gives no parts; a
// trailing '.' adds no empty part; two dots in a row give an empty part
// between them; a leading '.' gives an empty first part. A path of more than
// kMaxPathComponents parts is refused: false, with no parts.
bool SplitDottedPath(std::string_view path, std::vector<std::string_view>& parts);

}  // namespace Lark
