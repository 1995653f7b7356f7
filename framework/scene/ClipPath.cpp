/*
 * Cuts a dotted path into views that point into the caller's text, so they must not outlive it.
 */
#include "framework/scene/ClipPath.h"

namespace Lark {

bool SplitDottedPath(std::string_view path, std::vector<std::string_view>& parts)
{
    parts.clear();
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t dot = path.find('.', start);
        // Checked before each push, so exactly kMaxPathComponents parts still pass; a trailing dot
        // adds no part.
        if (parts.size() == kMaxPathComponents) {
            parts.clear();
            return false;
        }
        if (dot == std::string_view::npos) {
            parts.push_back(path.substr(start));
            break;
        }
        parts.push_back(path.substr(start, dot - start));
        start = dot + 1;
    }
    return true;
}

}  // namespace Lark
