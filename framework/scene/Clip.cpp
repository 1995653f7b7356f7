/*
 * Keeps a tree of drawable nodes in which a parent owns its children through shared pointers and a
 * child points back weakly. World transforms and colours are pushed from parent to child when they
 * change, while drawing and updating walk the tree from a clip downwards, content before children.
 * Adding a child goes through a name check, a parent link and an insertion; removing one cuts the
 * link and drops the cached name index. The child list, the parent links and that index describe
 * the same family, so a change to one has to be matched in the others.
 */
#include "framework/scene/Clip.h"

#include <typeinfo>

#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GuiGraphics.h"
#include "framework/scene/ClipDrawWatcher.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SceneMemory.h"

namespace Lark {

namespace {
// Not owned: nothing here deletes it, so whoever sets a watcher has to set null again before
// destroying it. Null means that draws are not reported.
ClipDrawWatcher* g_drawWatcher = nullptr;
// From this many children on, a clip keeps an index of their names.
constexpr size_t kIndexedChildren = 64;
}  // namespace

void SetClipDrawWatcher(ClipDrawWatcher* watcher) { g_drawWatcher = watcher; }
ClipDrawWatcher* GetClipDrawWatcher() { return g_drawWatcher; }

ClipPtr CreateSceneClip(const std::string& name, const std::shared_ptr<Scene>& scene)
{
    return CreateSceneClip(name, std::weak_ptr<Scene>(scene));
}

ClipPtr CreateSceneClip(const std::string& name, const std::weak_ptr<Scene>& scene)
{
    auto clip = MakeSceneObject<Clip>(name, scene);
    // A clip needs a weak link to itself because LinkChild copies that link into its children as
    // their parent. It can be set only once the shared pointer exists, hence here and not in the
    // constructor.
    clip->SetSelf(clip);
    return clip;
}

// The nullptr converts to an empty shared pointer and so picks the first overload; the clip
// belongs to no scene and is therefore never masked.
ClipPtr CreateClip(const std::string& name) { return CreateSceneClip(name, nullptr); }

// ------------------------------------------------------------------ life

Clip::Clip(const std::string& clipName, std::weak_ptr<Scene> owner) : name(clipName), scene(std::move(owner)) {}

// Takes over the plain state; CopyTree adds the modifiers, the content and the children. The name
// is copied too, so a copy put beside its original under one parent is refused until one of them
// is renamed.
Clip::Clip(const Clip& other)
    : ClipBase(other),
      name(other.name),
      scene(other.scene),
      inheritedColor(other.inheritedColor),
      ownColor(other.ownColor),
      group(other.group),
      visible(other.visible),
      drawAbsolute(other.drawAbsolute),
      absoluteSize(other.absoluteSize)
{
    // The centre mark is copied; the modifiers are for CloneTree to copy.
    if (other.extras) Clip::SetCenterMark(other.extras->centerMark, other.extras->centerMarkColor);
}

Clip::~Clip()
{
    // One pass over the children: one kept elsewhere loses its parent link,
    // then each is let go (the next ones' memory asked for meanwhile).
    const size_t count = children.size();
    for (size_t i = 0; i < count; ++i) {
        // Looks two children ahead, so that memory is on its way while children i and i + 1 are
        // being destroyed. With 5 children the last request is made at i = 2, for child 4.
        if (i + 2 < count) {
            // The whole clip and the counts just before it.
            const char* next = reinterpret_cast<const char*>(children[i + 2].get());
            for (std::ptrdiff_t at = -32; at < static_cast<std::ptrdiff_t>(sizeof(Clip)); at += 64)
                __builtin_prefetch(next + at);
        }
        ClipPtr& child = children[i];
        // The self link is weak and does not count, so a count above 1 means that someone outside
        // this list holds the child and it will outlive this clip.
        if (child.use_count() > 1) child->SetParent(nullptr);
        child.reset();
    }
    content.reset();
}

// The rarely used settings live in a block made on first need, so a clip without modifiers or a
// centre mark carries just an empty pointer.
Clip::Extras& Clip::TakeExtras()
{
    if (!extras) extras = std::make_unique<Extras>();
    return *extras;
}

void Clip::SetRenderModifier(std::shared_ptr<TRenderModifer> modifier)
{
    // Clearing a modifier on a clip that has no extras block does nothing, instead of allocating a
    // block to store a null in it.
    if (modifier || extras) TakeExtras().renderModifier = std::move(modifier);
}

void Clip::SetTransModifier(std::shared_ptr<TTransModifer> modifier)
{
    if (modifier || extras) TakeExtras().transModifier = std::move(modifier);
}

void Clip::SetCenterMark(bool on, int colour)
{
    // Off with the default colour is what a missing block already means, so nothing is allocated
    // for it.
    if (!on && colour == kNoCenterMarkColor && !extras) return;
    Extras& more = TakeExtras();
    more.centerMark = on;
    more.centerMarkColor = colour;
}

ClipPtr Clip::CloneTree() const { return CopyTree(); }

// Copies depth first: state, modifiers, content, then each child's whole subtree. The result has
// no place in a tree yet; the caller inserts it.
std::shared_ptr<Clip> Clip::CopyTree() const
{
    std::shared_ptr<Clip> copy = MakeSceneObject<Clip>(*this);
    // Has to come before the loop below, where LinkChild hands this link to the copied children as
    // their parent.
    copy->selfLink = copy;
    if (extras) {
        if (extras->transModifier) copy->TakeExtras().transModifier = extras->transModifier->Clone();
        if (extras->renderModifier) copy->TakeExtras().renderModifier = extras->renderModifier->Clone();
    }
    if (content) {
        // A content whose Clone gives nothing leaves the copy without content; the rest of the
        // tree is still copied.
        if (std::shared_ptr<TClipContent> copied = content->Clone()) copy->SetContent(std::move(copied));
    }
    copy->children.reserve(children.size());
    for (const ClipPtr& child : children) {
        const ClipBase& from = *child;
        // The exact type is compared because a cast would also accept classes derived from Clip,
        // and CopyTree would then turn them into plain clips. Those go through their own
        // CloneTree.
        ClipPtr childCopy = typeid(from) == typeid(Clip) ? static_cast<const Clip&>(from).CopyTree() : from.CloneTree();
        copy->LinkChild(*childCopy);
        copy->children.push_back(std::move(childCopy));
    }
    return copy;
}

void Clip::SetSceneTree(const std::shared_ptr<Scene>& owner)
{
    scene = owner;
    for (const ClipPtr& child : children)
        if (child) child->SetSceneTree(owner);
}

// ------------------------------------------------- transform and colour

void Clip::TransformChanged()
{
    // Computed once and handed one level down, to the content and the direct children.
    const LarkMatrix3 world = GetWorldTransform();
    if (content) content->SetWorldTransform(world);
    for (const ClipPtr& child : children) child->SetParentTransform(world);
}

void Clip::SetParentColor(const Color& colour)
{
    inheritedColor = colour;
    // The own colour stays as it is; setting it again recomputes the product with the new
    // inherited colour and sends that on to children and content.
    SetColor(ownColor);
}

// The cast keeps the bit pattern: -1 becomes 0xFFFFFFFF.
void Clip::SetColor(int argb) { SetColor(Color(static_cast<uint32_t>(argb))); }

void Clip::SetColor(const Color& colour)
{
    ownColor = colour;
    // Own and effective colour are kept apart, so a later change of the parent's colour multiplies
    // the original own colour and not an earlier product.
    const Color effective = MultiplyColors(ownColor, inheritedColor);
    for (const ClipPtr& child : children) child->SetParentColor(effective);
    if (content) content->SetParentColor(effective);
}

void Clip::SetContent(std::shared_ptr<TClipContent> newContent)
{
    content = std::move(newContent);
    // New content has not seen earlier transform changes, so it gets the current world transform
    // at once. Null simply removes the content.
    if (content) content->SetWorldTransform(GetWorldTransform());
}

// Writes the modifier's current transform into the local transform for good, unlike DrawWith,
// which restores it. The modifier stays set, so a second call bakes it in again.
void Clip::ApplyTransModifier()
{
    TTransModifer* const transModifier = TransModifier();
    if (!transModifier) return;
    LarkMatrix3 baked;
    localTransform.Multiply(transModifier->GetTransform(), baked);
    SetLocalTransform(baked);
}

// ---------------------------------------------------- draw and update

bool Clip::IsMasked() const
{
    const std::shared_ptr<Scene> owner = scene.lock();
    // A clip shows when it shares at least one bit with the scene's mask: group 4 is masked by
    // mask 3 (4 & 3 = 0) and shown by mask 6 (4 & 6 = 4). Group 0 is masked in any scene; a clip
    // whose scene is gone is not masked.
    return owner && (owner->GetGroupMask() & group) == 0;
}

// Draws the clip and its subtree between the watcher's and the render modifier's begin and end
// calls. Hidden or masked clips return before any of these, so the calls stay paired and the
// children are skipped as well.
void Clip::DrawWith(Graphics* g, const LarkMatrix3& outer)
{
    if (!g || !visible || IsMasked()) return;
    LarkMatrix3 m;
    TTransModifer* const transModifier = TransModifier();
    if (transModifier) {
        // The content and the children take the modified transform; the
        // clip's own local transform comes back unchanged.
        const LarkMatrix3 saved = localTransform;
        LarkMatrix3 modified;
        transModifier->GetTransform().Multiply(saved, modified);
        SetLocalTransform(modified);
        // Read while the modified local transform is still in place; after the restore below it
        // would no longer include the modifier.
        m = GetWorldTransform();
        // Assigned directly and not through SetLocalTransform, which would pass the unmodified
        // transform down again before content and children are drawn.
        localTransform = saved;
    } else {
        m = GetWorldTransform();
    }
    LarkMatrix3 placed;
    m.Multiply(outer, placed);
    // The children receive this target too, so one absolute clip moves its whole subtree to the
    // GUI graphics.
    Graphics* target = drawAbsolute ? GetGuiGraphics(*g) : g;
    // Kept in a local so that ClipBegins and ClipEnds reach the same watcher even when a callback
    // installs another one during the draw.
    ClipDrawWatcher* const watcher = g_drawWatcher;
    if (watcher) watcher->ClipBegins(*this);
    if (TRenderModifer* renderModifier = RenderModifier()) renderModifier->BeginDraw(this, target);
    if (content) {
        // Held: a callback run by the draw may replace the content.
        const std::shared_ptr<TClipContent> held = content;
        held->Draw(target, placed);
    }
    // Children carry this clip's transform in their own world transforms.
    for (size_t i = 0; i < children.size(); ++i) {
        // Held, and reached by index with the size read anew each round, because a callback may
        // add or remove children; iterators into the vector would not survive that.
        const ClipPtr child = children[i];
        child->DrawWith(target, outer);
    }
    // Asked for again instead of kept from above: a callback may have replaced the modifier, and
    // the earlier raw pointer could then dangle.
    if (TRenderModifer* renderModifier = RenderModifier()) renderModifier->EndDraw(this, target);
    if (watcher) watcher->ClipEnds(*this);
}

void Clip::DrawAt(Graphics* g, float x, float y) { DrawWith(g, MakeTranslationLarkMatrix3(x, y)); }

void Clip::Draw(Graphics* g) { DrawAt(g, 0.0f, 0.0f); }

void Clip::UpdateTree(float dt)
{
    // Masking stops updates for the whole subtree, but visibility is not tested here: a hidden
    // clip goes on updating.
    if (IsMasked()) return;
    if (content) {
        const std::shared_ptr<TClipContent> held = content;
        held->Update(dt);
    }
    for (size_t i = 0; i < children.size(); ++i) {
        const ClipPtr child = children[i];
        child->UpdateTree(dt);
    }
    if (TTransModifer* transModifier = TransModifier()) transModifier->Update(dt);
    if (absoluteSize) {
        if (std::shared_ptr<IZoomManager> zoom = GetZoomManager()) {
            const LarkVector2 s = zoom->GetTransformMatrix().GetScale();
            // The horizontal zoom is used for both axes, which keeps the scale uniform. It is set
            // anew on each update, so a scale set by hand does not last while absoluteSize is on.
            SetScale(s.x, s.x);
        }
    }
}

// --------------------------------------------------------------- lookup

ClipPtr Clip::FindChildByParts(const std::string_view* parts, int count)
{
    if (count <= 0 || !parts) return nullptr;
    for (const ClipPtr& child : children) {
        if (child->GetName() != parts[0]) continue;
        if (count == 1) return child;
        // The first child with a matching name decides: if the rest of the path is missing below
        // it, a later sibling of the same name is not tried.
        return child->FindChildByParts(parts + 1, count - 1);
    }
    return nullptr;
}

// The path starts at a child of this clip, not at the clip itself: "Panel.Ok" looks for child
// "Panel" and in it for "Ok".
ClipPtr Clip::FindChild(const std::string& path)
{
    std::vector<std::string_view> parts;
    if (!SplitDottedPath(path, parts)) return nullptr;
    return FindChildByParts(parts.data(), static_cast<int>(parts.size()));
}

std::shared_ptr<TRenderable> Clip::GetRenderable() const { return std::dynamic_pointer_cast<TRenderable>(content); }

std::shared_ptr<TTransform> Clip::GetTransform()
{
    if (ClipPtr self = selfLink.lock()) return self;
    // Without a self link the caller gets a fresh transform instead of null; changing that one
    // does not move the clip.
    return std::make_shared<TTransform>();
}

ClipPtr Clip::GetChild(int index) const
{
    if (index < 0 || index >= GetChildCount()) return nullptr;
    return children[static_cast<size_t>(index)];
}

std::string Clip::GetFullName() const
{
    const ClipPtr up = parent.lock();
    // The root's own name is included: "Ok" in "Panel" in "Root" gives "Root.Panel.Ok". This
    // differs from the paths FindChild takes, which leave out the clip they start from.
    return up ? up->GetFullName() + "." + name : name;
}

void Clip::SetName(const std::string& newName)
{
    if (ClipPtr up = parent.lock()) {
        // The parent's index still holds the old name, so it is dropped and rebuilt at the next
        // NameTaken that needs it. No check is made for a sibling that already has the new name.
        if (auto* holder = dynamic_cast<Clip*>(up.get())) holder->childNames.reset();
    }
    name = newName;
}

bool Clip::NameTaken(const std::string& childName) const
{
    // Empty names never clash, so a clip can hold many unnamed children.
    if (childName.empty()) return false;
    if (children.size() < kIndexedChildren) return IndexOfChild(childName) >= 0;
    // Built on demand: 63 children are scanned, 64 or more use the index. Once built, InsertAt
    // keeps it up to date, while removing, replacing or renaming a child discards it.
    if (!childNames) {
        childNames = std::make_unique<std::unordered_multiset<std::string>>();
        childNames->reserve(children.size() * 2);
        for (const ClipPtr& child : children) childNames->insert(child->GetName());
    }
    return childNames->count(childName) > 0;
}

int Clip::IndexOfChild(const std::string& childName) const
{
    // Names of siblings mostly differ in length or in their last letter
    // ("Bed1", "Bed2"): those are compared before the rest.
    const size_t size = childName.size();
    // An empty string has no last letter to read. Searching for an empty name is allowed and finds
    // the first unnamed child.
    const char last = size ? childName.back() : '\0';
    for (size_t i = 0; i < children.size(); ++i) {
        const std::string& name = children[i]->GetName();
        if (name.size() != size || (size && name.back() != last)) continue;
        if (std::char_traits<char>::compare(name.data(), childName.data(), size) == 0) return static_cast<int>(i);
    }
    return -1;
}

int Clip::IndexOfChild(const ClipBase* child) const
{
    if (!child) return -1;
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i].get() == child) return static_cast<int>(i);
    }
    return -1;
}

// Walks from this clip up to the root; a clip counts as within itself. CanTake and SetParent rely
// on that to refuse loops: with A holding B, B.IsWithin(A) is true, so B cannot take A.
bool Clip::IsWithin(const ClipBase* other) const
{
    ClipPtr holder;
    const ClipBase* at = this;
    while (at) {
        if (at == other) return true;
        // Holds the parent while the raw pointer looks at it, since the link upwards is weak.
        holder = at->GetParent();
        at = holder.get();
    }
    return false;
}

// ------------------------------------------------------ hits and picking

bool Clip::HitTestLocal(float x, float y)
{
    // Content of another kind, or none at all, makes the cast null and is never hit.
    auto* image = dynamic_cast<TImageExRenderable*>(content.get());
    return image && image->HitTest(x, y);
}

bool Clip::HitTest(float x, float y)
{
    // The point comes in world coordinates and is taken back through the inverse into the clip's
    // own space, where the image is tested.
    LarkMatrix3 inverse = GetWorldTransform();
    inverse.Invert();
    const LarkVector2 p = inverse.TransformPoint(x, y);
    return HitTestLocal(p.x, p.y);
}

ClipPtr Clip::FindClipAtLocal(float x, float y)
{
    const LarkVector2 p = GetWorldTransform().TransformPoint(x, y);
    return FindClipAt(p.x, p.y);
}

ClipPtr Clip::FindClipAt(float x, float y)
{
    // The clip itself is tried first, then each child's subtree in list order; the first hit ends
    // the search.
    if (HitTest(x, y)) return Self();
    for (size_t i = 0; i < children.size(); ++i) {
        const ClipPtr child = children[i];
        if (ClipPtr found = child->FindClipAt(x, y)) return found;
    }
    return nullptr;
}

// ----------------------------------------------------------- reordering

void Clip::BringChildToFront(const ClipPtr& child)
{
    const int at = IndexOfChild(child.get());
    if (at < 0) return;
    // The argument may be a reference to the very list element erased next, so a copy of the
    // pointer is taken first. The order alone changes, so the name index stays valid.
    const ClipPtr held = child;
    children.erase(children.begin() + at);
    children.push_back(held);
}

void Clip::SendChildToBack(const ClipPtr& child)
{
    const int at = IndexOfChild(child.get());
    if (at < 0) return;
    const ClipPtr held = child;
    children.erase(children.begin() + at);
    children.insert(children.begin(), held);
}

void Clip::MoveChildAbove(const ClipPtr& child, const ClipPtr& sibling)
{
    const int at = IndexOfChild(child.get());
    if (at < 0) return;
    const ClipPtr held = child;
    children.erase(children.begin() + at);
    // Looked up after the erase, which may have shifted the sibling. Moving A above C in A, B, C
    // leaves B, C with C at 1, and inserting at 2 gives B, C, A. An unknown sibling puts the child
    // at the end.
    const int above = IndexOfChild(sibling.get());
    if (above < 0) {
        children.push_back(held);
    } else {
        children.insert(children.begin() + above + 1, held);
    }
}

// ----------------------------------------------------------- child family

void Clip::SetParent(const ClipPtr& newParent)
{
    // Refuses a parent that lies inside this clip, which would close a loop. Just the upward link
    // is set; the parent's child list is the caller's job.
    if (newParent && newParent->IsWithin(this)) return;
    parent = newParent;
}

void Clip::LinkChild(ClipBase& child) const
{
    // The callers have refused a child that holds this clip, so the check
    // SetParent makes would find nothing.
    if (typeid(child) == typeid(Clip))
        static_cast<Clip&>(child).parent = selfLink;
    else
        child.SetParent(Self());
}

void Clip::Adopt(const ClipPtr& child)
{
    LinkChild(*child);
    child->SetParentTransform(GetWorldTransform());
}

ClipPtr Clip::MakeChild(std::shared_ptr<TClipContent> newContent, const std::string& childName) const
{
    ClipPtr child = CreateSceneClip(childName, scene.lock());
    child->SetContent(std::move(newContent));
    return child;
}

// Tells whether the child may join: not null, not this clip or one of its ancestors, and its name
// still free. With anyName an empty name is compared as well, so a second unnamed child is
// refused; a child already in this list is refused too, by its own name.
bool Clip::CanTake(const ClipPtr& child, bool anyName) const
{
    if (!child || IsWithin(child.get())) return false;
    if (anyName) return IndexOfChild(child->GetName()) < 0;
    return !NameTaken(child->GetName());
}

void Clip::Detach(const ClipPtr& child)
{
    // Called after CanTake has agreed, so a refused child keeps its old parent.
    if (ClipPtr old = child->GetParent()) old->RemoveChild(child);
}

// The common last step of adding. It checks neither the name nor an old parent, so callers do that
// first; without place the child gets its link but not the world transform.
void Clip::InsertAt(size_t index, const ClipPtr& child, bool place)
{
    if (place)
        Adopt(child);
    else
        LinkChild(*child);
    if (childNames) childNames->insert(child->GetName());
    if (index >= children.size()) {
        children.push_back(child);
    } else {
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), child);
    }
}

ClipPtr Clip::CreateChild(std::shared_ptr<TClipContent> newContent, const std::string& childName)
{
    if (NameTaken(childName)) return nullptr;
    ClipPtr child = MakeChild(std::move(newContent), childName);
    InsertAt(children.size(), child);
    return child;
}

ClipPtr Clip::CreateChildAfter(const ClipPtr& sibling, std::shared_ptr<TClipContent> newContent,
                               const std::string& childName)
{
    if (NameTaken(childName)) return nullptr;
    ClipPtr child = MakeChild(std::move(newContent), childName);
    const int at = IndexOfChild(sibling.get());
    // After the sibling, or at the end when the sibling is not a child here: a sibling at 2 gives
    // index 3.
    InsertAt(at < 0 ? children.size() : static_cast<size_t>(at) + 1, child);
    return child;
}

ClipPtr Clip::AddChildCopy(const ClipPtr& source)
{
    if (!source || NameTaken(source->GetName())) return nullptr;
    ClipPtr copy = source->CloneTree();
    InsertAt(children.size(), copy);
    return copy;
}

ClipPtr Clip::AddChildCopyAfter(const ClipPtr& sibling, const ClipPtr& source)
{
    if (!source || NameTaken(source->GetName())) return nullptr;
    ClipPtr copy = source->CloneTree();
    const int at = IndexOfChild(sibling.get());
    InsertAt(at < 0 ? children.size() : static_cast<size_t>(at) + 1, copy);
    return copy;
}

ClipPtr Clip::Replace(const ClipPtr& replacement, const std::string& childName, bool keepTransform)
{
    const int at = IndexOfChild(childName);
    if (at < 0) return nullptr;
    // Keeps the old child alive after its slot is overwritten. The replacement takes the same slot
    // and so the same place in the drawing order.
    const ClipPtr old = children[static_cast<size_t>(at)];
    Adopt(replacement);
    if (keepTransform) {
        if (auto* clip = dynamic_cast<Clip*>(replacement.get())) clip->TakeTransformOf(*old);
    }
    old->SetParent(nullptr);
    children[static_cast<size_t>(at)] = replacement;
    childNames.reset();
    return replacement;
}

ClipPtr Clip::ReplaceChildWithCopy(const ClipPtr& source, const std::string& childName, bool keepTransform)
{
    // Tested before cloning, so a refusal does not cost a copy of the whole tree.
    if (!source || source->GetName().empty() || IndexOfChild(childName) < 0) return nullptr;
    ClipPtr copy = source->CloneTree();
    // Renamed while it has no parent yet, so it enters the list under the name it replaces.
    copy->SetName(childName);
    return Replace(copy, childName, keepTransform);
}

ClipPtr Clip::ReplaceChild(std::shared_ptr<TClipContent> newContent, const std::string& childName,
                           bool keepTransform)
{
    if (childName.empty() || IndexOfChild(childName) < 0) return nullptr;
    return Replace(MakeChild(std::move(newContent), childName), childName, keepTransform);
}

bool Clip::AddChild(const ClipPtr& child)
{
    if (!CanTake(child, false)) return false;
    Detach(child);
    InsertAt(children.size(), child);
    return true;
}

bool Clip::AddNewChild(const ClipPtr& parent, const ClipPtr& child, bool place)
{
    if (!parent || !child) return false;
    const ClipBase& parentClip = *parent;
    // Other kinds of parent use their own AddChild with its full checks; place has no effect on
    // that path.
    if (typeid(parentClip) != typeid(Clip)) return parent->AddChild(child);
    Clip& holder = static_cast<Clip&>(*parent);
    if (holder.NameTaken(child->GetName())) return false;
    // A new clip has no parent to leave and cannot hold this one: it is
    // linked without the walks up the tree that AddChild makes.
    holder.InsertAt(holder.children.size(), child, place);
    return true;
}

bool Clip::InsertChildBefore(const ClipPtr& sibling, const ClipPtr& child)
{
    if (IndexOfChild(sibling.get()) < 0 || !CanTake(child, true)) return false;
    Detach(child);
    // The sibling's position is read after Detach, once the lists have settled.
    InsertAt(static_cast<size_t>(IndexOfChild(sibling.get())), child);
    return true;
}

bool Clip::InsertChildAfter(const ClipPtr& sibling, const ClipPtr& child)
{
    if (IndexOfChild(sibling.get()) < 0 || !CanTake(child, true)) return false;
    Detach(child);
    InsertAt(static_cast<size_t>(IndexOfChild(sibling.get())) + 1, child);
    return true;
}

bool Clip::RemoveChild(const std::string& childName)
{
    // Needed because IndexOfChild would match an empty name to the first unnamed child and remove
    // it.
    if (childName.empty()) return false;
    const int at = IndexOfChild(childName);
    if (at < 0) return false;
    const ClipPtr held = children[static_cast<size_t>(at)];
    held->SetParent(nullptr);
    children.erase(children.begin() + at);
    childNames.reset();
    return true;
}

bool Clip::RemoveChild(const ClipPtr& child)
{
    const int at = IndexOfChild(child.get());
    if (at < 0) return false;
    // Keeps the clip alive through the unlinking and the erase, even when the list held its last
    // reference.
    const ClipPtr held = child;
    held->SetParent(nullptr);
    children.erase(children.begin() + at);
    childNames.reset();
    return true;
}

bool Clip::RemoveChildByRenderable(const std::shared_ptr<TRenderable>& renderable)
{
    // Children without a renderable return null, so a null argument would match the first of them.
    if (!renderable) return false;
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i]->GetRenderable() != renderable) continue;
        const ClipPtr held = children[i];
        held->SetParent(nullptr);
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        childNames.reset();
        return true;
    }
    return false;
}

void Clip::Clear()
{
    // Children held elsewhere live on and must not keep a parent that no longer lists them. The
    // clip keeps its own name, colours and parent.
    for (const ClipPtr& child : children) child->SetParent(nullptr);
    children.clear();
    childNames.reset();
    content.reset();
}

}  // namespace Lark
