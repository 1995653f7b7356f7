#pragma once
// A scene: the owner of a clip tree. This form holds the group mask that
// hides and freezes the clips of other groups.

#include <memory>

namespace Lark {

class Scene {
public:
    static std::shared_ptr<Scene> Create() { return std::make_shared<Scene>(); }

    // Clips whose group bits share no bit with the mask are neither drawn
    // nor updated. All bits by default.
    int GetGroupMask() const { return groupMask; }
    void SetGroupMask(int mask) { groupMask = mask; }

private:
    int groupMask = -1;
};

}  // namespace Lark
