#pragma once
// The clip tree. A clip is a transform with a name, an ordered list of child
// clips (the first drawn first, at the bottom), at most one content, an
// optional transform modifier, a colour that multiplies down the tree, a
// visibility flag and group bits that the scene can mask. The game holds
// clips as shared pointers to ClipBase; Clip is its one implementation.
//
// A parent owns its children and its content; a child reaches its parent and
// its scene through weak links, so dropping the root frees the tree. The tree
// never holds a cycle: every operation that would put a clip under itself is
// refused.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "framework/data/Color.h"
#include "framework/data/Maths.h"
#include "framework/scene/ClipContent.h"
#include "framework/scene/ClipPath.h"
#include "framework/scene/Transform.h"

namespace Lark {

class ClipBase;
class Graphics;
class Scene;

using ClipPtr = std::shared_ptr<ClipBase>;

// A hook around a clip's drawing.
class TRenderModifer {
public:
    virtual ~TRenderModifer() = default;
    virtual void BeginDraw(ClipBase* clip, Graphics* g) = 0;
    virtual void EndDraw(ClipBase* clip, Graphics* g) = 0;
    virtual std::shared_ptr<TRenderModifer> Clone() const = 0;
};

class ClipBase : public TTransform {
public:
    // The content interface's draw stays empty for clips.
    using TTransform::Draw;
    // Drawing and updating.
    virtual void DrawWith(Graphics* g, const LarkMatrix3& outer) = 0;
    virtual void DrawAt(Graphics* g, float x, float y) = 0;
    virtual void Draw(Graphics* g) = 0;
    // dt in seconds.
    virtual void UpdateTree(float dt) = 0;

    virtual void SetVisible(bool value) = 0;
    virtual void SetShown(bool value) = 0;
    virtual bool IsVisible() const = 0;

    // Lookup: the first child named by each part in turn.
    virtual ClipPtr FindChildByParts(const std::string_view* parts, int count) = 0;
    // A path relative to this clip ("Panel.Title"); empty when any part is
    // missing or the path has more than kMaxPathComponents parts.
    virtual ClipPtr FindChild(const std::string& path) = 0;

    virtual std::shared_ptr<TRenderable> GetRenderable() const = 0;
    virtual std::shared_ptr<TClipContent> GetContent() const = 0;
    virtual const std::string& GetName() const = 0;
    // This clip's transform, sharing ownership with the clip.
    virtual std::shared_ptr<TTransform> GetTransform() = 0;
    virtual std::shared_ptr<Scene> GetScene() const = 0;
    virtual int GetChildCount() const = 0;
    // Empty for an index out of range.
    virtual ClipPtr GetChild(int index) const = 0;
    virtual const std::vector<ClipPtr>& GetChildren() const = 0;
    virtual std::shared_ptr<TTransModifer> GetTransModifier() const = 0;
    // The names from the top of the tree down, joined by '.'.
    virtual std::string GetFullName() const = 0;
    // Own colour times inherited colour.
    virtual Color GetColor() const = 0;
    virtual void SetGroup(int bits) = 0;
    virtual int GetGroup() const = 0;

    // Hit tests: true when the content is an image that is hit at the point,
    // taken relative to the clip origin (local) or in world space.
    virtual bool HitTestLocal(float x, float y) = 0;
    virtual bool HitTest(float x, float y) = 0;
    // Picking, depth first: a clip before its children, lower children
    // before higher ones. The point is in world space (or this clip's space
    // for the local form).
    virtual ClipPtr FindClipAtLocal(float x, float y) = 0;
    virtual ClipPtr FindClipAt(float x, float y) = 0;

    // Reordering; nothing when child is not a child.
    virtual void BringChildToFront(const ClipPtr& child) = 0;
    virtual void MoveChildAbove(const ClipPtr& child, const ClipPtr& sibling) = 0;
    virtual void SendChildToBack(const ClipPtr& child) = 0;

    // The content gets the world transform at once, the colour only at the
    // next colour change.
    virtual void SetContent(std::shared_ptr<TClipContent> content) = 0;
    virtual void SetContentByValue(std::shared_ptr<TClipContent> content) = 0;
    // Ignored when parent is this clip or lies inside its subtree. The
    // parent's list of children is not touched.
    virtual void SetParent(const ClipPtr& parent) = 0;
    virtual ClipPtr GetParent() const = 0;
    virtual void SetRenderModifier(std::shared_ptr<TRenderModifer> modifier) = 0;
    virtual void SetTransModifier(std::shared_ptr<TTransModifer> modifier) = 0;
    virtual void SetCenterMark(bool on, int colour) = 0;
    // Bakes the modifier into the local transform: local = local x modifier.
    virtual void ApplyTransModifier() = 0;

    // The child family. Creating operations return the new clip, empty when
    // refused; the others return false when refused. A non-empty name must
    // be unique among the children.
    virtual ClipPtr CreateChild(std::shared_ptr<TClipContent> content, const std::string& name) = 0;
    virtual ClipPtr AddChildCopy(const ClipPtr& source) = 0;
    virtual ClipPtr CreateChildByValue(std::shared_ptr<TClipContent> content, const std::string& name) = 0;
    virtual ClipPtr AddChildCopyAfter(const ClipPtr& sibling, const ClipPtr& source) = 0;
    virtual ClipPtr CreateChildAfter(const ClipPtr& sibling, std::shared_ptr<TClipContent> content,
                                     const std::string& name) = 0;
    virtual ClipPtr ReplaceChildWithCopy(const ClipPtr& source, const std::string& name, bool keepTransform) = 0;
    virtual ClipPtr ReplaceChild(std::shared_ptr<TClipContent> content, const std::string& name,
                                 bool keepTransform) = 0;
    virtual bool RemoveChildByRenderable(const std::shared_ptr<TRenderable>& renderable) = 0;
    virtual bool RemoveChild(const std::string& name) = 0;
    virtual bool RemoveChild(const ClipPtr& child) = 0;
    // Every child loses its parent link and the content is dropped; the
    // modifiers stay.
    virtual void Clear() = 0;
    // Refused for a named child whose name a child has, and for a clip that
    // holds this clip in its subtree; a child of another clip moves here.
    virtual bool AddChild(const ClipPtr& child) = 0;
    // Refused when sibling is not a child, when any child has the child's
    // name (two empty names match) or when child holds this clip.
    virtual bool InsertChildBefore(const ClipPtr& sibling, const ClipPtr& child) = 0;
    virtual bool InsertChildAfter(const ClipPtr& sibling, const ClipPtr& child) = 0;

    virtual void SetName(const std::string& name) = 0;
    virtual void SetColor(int argb) = 0;
    virtual void SetColor(const Color& colour) = 0;
    virtual void SetDrawAbsolute(bool value) = 0;
    virtual bool GetDrawAbsolute() const = 0;
    virtual void SetAbsoluteSize(bool value) = 0;
    virtual bool GetAbsoluteSize() const = 0;
    // A deep copy in the same scene, attached to no parent.
    virtual ClipPtr CloneTree() const = 0;
    // True when this clip is other or other is one of its ancestors.
    virtual bool IsWithin(const ClipBase* other) const = 0;
    // This clip and every clip below it belong to that scene from now on (a
    // tree moved in from another scene, as a merge moves it).
    virtual void SetSceneTree(const std::shared_ptr<Scene>& owner) = 0;
    virtual void SetParentColor(const Color& colour) override = 0;
};

class Clip : public ClipBase {
public:
    Clip(const std::string& name, std::weak_ptr<Scene> scene);
    Clip(const Clip& other);
    Clip& operator=(const Clip&) = delete;
    ~Clip() override;

    // Set by the creator.
    void SetSelf(const std::shared_ptr<Clip>& self) { selfLink = self; }

    // Content interface: a clip draws and updates through the tree operations.
    void SetParentColor(const Color& colour) override;
    void TransformChanged() override;

    using ClipBase::Draw;
    void DrawWith(Graphics* g, const LarkMatrix3& outer) override;
    void DrawAt(Graphics* g, float x, float y) override;
    void Draw(Graphics* g) override;
    void UpdateTree(float dt) override;
    void SetVisible(bool value) override { visible = value; }
    void SetShown(bool value) override { SetVisible(value); }
    bool IsVisible() const override { return visible; }
    ClipPtr FindChildByParts(const std::string_view* parts, int count) override;
    ClipPtr FindChild(const std::string& path) override;
    std::shared_ptr<TRenderable> GetRenderable() const override;
    std::shared_ptr<TClipContent> GetContent() const override { return content; }
    const std::string& GetName() const override { return name; }
    std::shared_ptr<TTransform> GetTransform() override;
    std::shared_ptr<Scene> GetScene() const override { return scene.lock(); }
    int GetChildCount() const override { return static_cast<int>(children.size()); }
    ClipPtr GetChild(int index) const override;
    const std::vector<ClipPtr>& GetChildren() const override { return children; }
    std::shared_ptr<TTransModifer> GetTransModifier() const override
    {
        return extras ? extras->transModifier : nullptr;
    }
    std::string GetFullName() const override;
    Color GetColor() const override { return MultiplyColors(ownColor, inheritedColor); }
    void SetGroup(int bits) override { group = bits; }
    int GetGroup() const override { return group; }
    bool HitTestLocal(float x, float y) override;
    bool HitTest(float x, float y) override;
    ClipPtr FindClipAtLocal(float x, float y) override;
    ClipPtr FindClipAt(float x, float y) override;
    void BringChildToFront(const ClipPtr& child) override;
    void MoveChildAbove(const ClipPtr& child, const ClipPtr& sibling) override;
    void SendChildToBack(const ClipPtr& child) override;
    void SetContent(std::shared_ptr<TClipContent> newContent) override;
    void SetContentByValue(std::shared_ptr<TClipContent> newContent) override { SetContent(std::move(newContent)); }
    void SetParent(const ClipPtr& newParent) override;
    ClipPtr GetParent() const override { return parent.lock(); }
    void SetRenderModifier(std::shared_ptr<TRenderModifer> modifier) override;
    void SetTransModifier(std::shared_ptr<TTransModifer> modifier) override;
    void SetCenterMark(bool on, int colour) override;
    bool HasCenterMark() const { return extras && extras->centerMark; }
    int GetCenterMarkColor() const { return extras ? extras->centerMarkColor : kNoCenterMarkColor; }
    void ApplyTransModifier() override;
    ClipPtr CreateChild(std::shared_ptr<TClipContent> content, const std::string& name) override;
    ClipPtr AddChildCopy(const ClipPtr& source) override;
    ClipPtr CreateChildByValue(std::shared_ptr<TClipContent> content, const std::string& name) override
    {
        return CreateChild(std::move(content), name);
    }
    ClipPtr AddChildCopyAfter(const ClipPtr& sibling, const ClipPtr& source) override;
    ClipPtr CreateChildAfter(const ClipPtr& sibling, std::shared_ptr<TClipContent> content,
                             const std::string& name) override;
    ClipPtr ReplaceChildWithCopy(const ClipPtr& source, const std::string& name, bool keepTransform) override;
    ClipPtr ReplaceChild(std::shared_ptr<TClipContent> content, const std::string& name,
                         bool keepTransform) override;
    bool RemoveChildByRenderable(const std::shared_ptr<TRenderable>& renderable) override;
    bool RemoveChild(const std::string& childName) override;
    bool RemoveChild(const ClipPtr& child) override;
    void Clear() override;
    bool AddChild(const ClipPtr& child) override;
    bool InsertChildBefore(const ClipPtr& sibling, const ClipPtr& child) override;
    bool InsertChildAfter(const ClipPtr& sibling, const ClipPtr& child) override;
    void SetName(const std::string& newName) override;
    void SetColor(int argb) override;
    void SetColor(const Color& colour) override;
    void SetDrawAbsolute(bool value) override { drawAbsolute = value; }
    bool GetDrawAbsolute() const override { return drawAbsolute; }
    void SetAbsoluteSize(bool value) override { absoluteSize = value; }
    bool GetAbsoluteSize() const override { return absoluteSize; }
    ClipPtr CloneTree() const override;
    bool IsWithin(const ClipBase* other) const override;
    void SetSceneTree(const std::shared_ptr<Scene>& owner) override;

    // For a loader that builds a tree from its leaves up. KeepColor keeps
    // the colour without passing it down, for a clip whose ancestor's
    // SetColor passes it down later. AddNewChild is the parent's AddChild
    // for a clip the caller has just made (it has no parent and holds no
    // clip of the parent's tree); unless place is set it does not give the
    // child the parent's world transform, for a parent not placed yet: its
    // own placement passes its world transform down the whole tree.
    void KeepColor(int argb) { ownColor = Color(static_cast<uint32_t>(argb)); }
    static bool AddNewChild(const ClipPtr& parent, const ClipPtr& child, bool place);

    // Index of the first child with that name, -1 when none.
    int IndexOfChild(const std::string& childName) const;
    int IndexOfChild(const ClipBase* child) const;

private:
    ClipPtr Self() const { return selfLink.lock(); }
    // CloneTree's work: the copy's children are linked to it directly (a
    // fresh copy holds none of its ancestors, so nothing is checked).
    std::shared_ptr<Clip> CopyTree() const;
    // True when the scene masks this clip out.
    bool IsMasked() const;
    // Links child to this clip, which must not lie in child's subtree.
    void LinkChild(ClipBase& child) const;
    // Links child to this clip and gives it this clip's world transform.
    void Adopt(const ClipPtr& child);
    // A new clip of this scene with the name and content.
    ClipPtr MakeChild(std::shared_ptr<TClipContent> newContent, const std::string& childName) const;
    // Refusal of a clip that would join the children: empty, holding this
    // clip, or (when a child has its name) clashing; anyName makes two empty
    // names clash too.
    bool CanTake(const ClipPtr& child, bool anyName) const;
    bool NameTaken(const std::string& childName) const;
    ClipPtr Replace(const ClipPtr& replacement, const std::string& childName, bool keepTransform);
    // Without place, the child keeps its parent transform.
    void InsertAt(size_t index, const ClipPtr& child, bool place = true);
    // Removes child from its current parent, if any.
    static void Detach(const ClipPtr& child);

    static constexpr int kNoCenterMarkColor = static_cast<int>(0xFF000000u);
    // What few clips have, kept apart so that every other clip is smaller:
    // made when first set to something other than nothing.
    struct Extras {
        std::shared_ptr<TTransModifer> transModifier;
        std::shared_ptr<TRenderModifer> renderModifier;
        bool centerMark = false;
        int centerMarkColor = kNoCenterMarkColor;
    };
    Extras& TakeExtras();
    TTransModifer* TransModifier() const { return extras ? extras->transModifier.get() : nullptr; }
    TRenderModifer* RenderModifier() const { return extras ? extras->renderModifier.get() : nullptr; }

    std::string name;
    std::shared_ptr<TClipContent> content;
    std::unique_ptr<Extras> extras;
    std::weak_ptr<ClipBase> parent;
    std::weak_ptr<Scene> scene;
    std::weak_ptr<ClipBase> selfLink;
    std::vector<ClipPtr> children;
    // The children's names, for a clip with many children, so that a new
    // child's name is checked without comparing it with every child's name.
    // Made at the first check, kept up to date by additions and dropped by
    // any other change of the children or of a child's name.
    mutable std::unique_ptr<std::unordered_multiset<std::string>> childNames;
    Color inheritedColor{255, 255, 255, 255};
    Color ownColor{255, 255, 255, 255};
    int group = -1;
    bool visible = true;
    bool drawAbsolute = false;
    bool absoluteSize = false;
};

// A new clip with the name, in the scene (which may be empty).
ClipPtr CreateSceneClip(const std::string& name, const std::shared_ptr<Scene>& scene);
ClipPtr CreateSceneClip(const std::string& name, const std::weak_ptr<Scene>& scene);
ClipPtr CreateClip(const std::string& name);

// The clip's content as the requested content class; empty when the clip is
// empty, has no content or a content of another class.
template <class T>
std::shared_ptr<T> ClipContentAs(const ClipPtr& clip)
{
    if (!clip) return nullptr;
    return std::dynamic_pointer_cast<T>(clip->GetContent());
}

}  // namespace Lark
