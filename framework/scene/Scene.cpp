/*
 * Reads a scene's XML into two clip trees, a root that is updated and drawn and a library that
 * imports copy from, along with graphs and variables. LoadFromFile hands the file to
 * ParseSceneBody; below it ParseObjects and ParseObject call each other down the element tree. The
 * methods pull from one shared reader_, so an element has to be consumed through its own end
 * before the next is looked at. Depth, section, placement and colour state is shared as well and
 * follows the nesting. Errors travel as exceptions to LoadFromFile, or to LoadLibraryFile for an
 * included library.
 */
#include "framework/scene/Scene.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/data/DataProblems.h"
#include "framework/data/FileSystem.h"
#include "framework/data/StringUtils.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/ClipPath.h"
#include "framework/scene/ClipVar.h"
#include "framework/particles/ParticleSystem.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/ParticleControler.h"
#include "framework/scene/Keyframes.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/SceneAttributes.h"
#include "framework/scene/SceneMemory.h"
#include "framework/scene/SoundXAudio.h"
#include "framework/scene/TimeAnimation.h"
#include "framework/scene/Transform.h"

namespace Lark {

namespace {

// The null test comes first because an element may carry no name; such an element matches nothing.
bool Named(const XMLElement& element, const char* name)
{
    return element.GetName() != nullptr && element.NameEquals(name);
}

// Gives an empty string for a nameless element, so the result can be printed or compared without a
// null test.
const char* NameOf(const XMLElement& element)
{
    return element.GetName() ? element.GetName() : "";
}

// What an element among the clips builds, by its name (which is compared
// with its case).
enum class SceneObjectKind {
    kClip,
    // A clip whose transform is driven by a modifier; ParseModifierClip tells the three element
    // names apart again.
    kModifier,
    kText,
    kImage,
    kRect,
    kFrame,
    // A typed value kept in the tree as the content of a hidden clip.
    kValue,
    kParticle,
    kImport,
    kInclude,
    kMerge,
    kAnimation,
    kSound,
    kGraph,
    kTimelines,
    kUnknown
};

// The name must not be null, though it may be empty: its first character is then the terminator,
// which no entry begins with, and the answer is kUnknown. Case counts, so "Image" is found and
// "image" is not.
SceneObjectKind SceneObjectKindOf(const char* name)
{
    static const struct {
        const char* name;
        SceneObjectKind kind;
    } kKinds[] = {
        {"clip", SceneObjectKind::kClip},         {"waver", SceneObjectKind::kModifier},
        {"rotator", SceneObjectKind::kModifier},  {"scaler", SceneObjectKind::kModifier},
        {"text", SceneObjectKind::kText},         {"Image", SceneObjectKind::kImage},
        {"ImageEx", SceneObjectKind::kImage},     {"FilledRect", SceneObjectKind::kRect},
        {"Frame", SceneObjectKind::kFrame},       {"int", SceneObjectKind::kValue},
        {"float", SceneObjectKind::kValue},       {"bool", SceneObjectKind::kValue},
        {"string", SceneObjectKind::kValue},      {"particle", SceneObjectKind::kParticle},
        {"import", SceneObjectKind::kImport},     {"include", SceneObjectKind::kInclude},
        {"merge", SceneObjectKind::kMerge},       {"Animation", SceneObjectKind::kAnimation},
        {"SoundXAudio", SceneObjectKind::kSound}, {"graph", SceneObjectKind::kGraph},
        {"Timelines", SceneObjectKind::kTimelines},
    };
    // Only names that begin with the same letter are compared.
    for (const auto& entry : kKinds) {
        if (entry.name[0] == name[0] && std::strcmp(entry.name, name) == 0) return entry.kind;
    }
    return SceneObjectKind::kUnknown;
}

// The number of clips in a tree, counted up to a little past the most a
// scene may hold; hasTimeline (when asked for) tells whether any clip of it
// runs a timeline.
size_t TreeSize(const ClipBase& root, bool* hasTimeline = nullptr)
{
    // Walks with a stack of its own instead of recursion, so a deep tree costs heap and not call
    // stack. Once size passes 1000000 the walk stops, which makes 1000001 the largest answer.
    size_t size = 0;
    std::vector<const ClipBase*> pending{&root};
    while (!pending.empty() && size <= 1000000) {
        const ClipBase* clip = pending.back();
        pending.pop_back();
        ++size;
        // The flag has to come in as false: a true one is taken as already found, and the cast is
        // then skipped for the rest of the walk.
        if (hasTimeline && !*hasTimeline) *hasTimeline = dynamic_cast<TTimeAnimation*>(clip->GetContent().get());
        for (const ClipPtr& child : clip->GetChildren()) {
            if (child) pending.push_back(child.get());
        }
    }
    return size;
}

// How a file is known on the chain of open files.
std::string ChainKey(const std::string& path)
{
    // Brings different spellings of one file to the same key: "Scenes\Menu.XML" and
    // "scenes/menu.xml" both give "scenes/menu.xml". Without this a file that includes itself
    // under another spelling would go unnoticed.
    std::string key = path;
    CollapseRelativePath(key);
    for (char& c : key) {
        if (c == '\\') c = '/';
    }
    return StringToLower(key);
}

}  // namespace

// ------------------------------------------------------------------ scene

Scene::xSceneException::xSceneException(const char* text)
{
    // The message keeps the text's first characters, as many as it holds.
    std::snprintf(message, sizeof message, "%.*s", static_cast<int>(sizeof message - 1), text ? text : "");
}

std::shared_ptr<Scene> Scene::Create()
{
    auto scene = std::make_shared<Scene>();
    // Can be set only once make_shared has returned, since nothing owns the scene while its
    // constructor runs. NewClip passes self_ to the clips it makes, so a scene has to be created
    // through here before it loads anything.
    scene->self_ = scene;
    return scene;
}

Scene::Scene() = default;

Scene::~Scene()
{
    Clear();
}

void Scene::Clear()
{
    root_.reset();
    library_.reset();
    variables_.clear();
    variableList_.clear();
    loaded_ = false;
}

// Without a root, as after Clear, both Update and Draw do nothing.
void Scene::Update(float dt)
{
    if (root_) root_->UpdateTree(dt);
}

void Scene::Draw(Graphics* g)
{
    if (root_) root_->DrawAt(g, 0.0f, 0.0f);
}

// Turns "_root.menu.ok" into three parts and looks them up one below the other. The parts are
// views into path, so they are good only while path lives.
ClipPtr Scene::FindClip(const std::string& path) const
{
    std::vector<std::string_view> parts;
    if (!SplitDottedPath(path, parts)) return nullptr;
    return FindClipByParts(parts.data(), static_cast<int>(parts.size()));
}

// The first part picks the tree and has to be "_root" or "_library"; there is no search from any
// other clip. With a count of 1 the tree's top clip itself is the answer, otherwise the remaining
// parts are followed down from it.
ClipPtr Scene::FindClipByParts(const std::string_view* parts, int count) const
{
    if (count <= 0 || parts == nullptr) return nullptr;
    ClipPtr start;
    if (parts[0] == "_root" && root_)
        start = root_;
    else if (parts[0] == "_library" && library_)
        start = library_;
    else
        return nullptr;
    return count == 1 ? start : start->FindChildByParts(parts + 1, count - 1);
}

std::shared_ptr<TClipContent> Scene::GetClipContent(const std::string& path) const
{
    const ClipPtr clip = FindClip(path);
    return clip ? clip->GetContent() : nullptr;
}

// Of several graphs with one name the first read is found. The pointer leads into graphs_, so do
// not hold it across a load, which may add graphs.
const TGraph* Scene::FindGraph(const std::string& name) const
{
    for (const TGraph& graph : graphs_) {
        if (graph.name == name) return &graph;
    }
    return nullptr;
}

// A flip is a scale of -1 on its axis, given apart from the clip's own scale. The screen alignment
// is added to the position: x 10 with an offset of 400 places the clip at 410. The optional then
// carries a further offset, which images and rectangles use to align by their size.
void ApplyClipAttributes(TTransform& transform, const TClipAttributes& a, const LarkVector2* then)
{
    const LarkVector2 offset = ScreenAlignOffset(a);
    transform.Place({a.flipH ? -1.0f : 1.0f, a.flipV ? -1.0f : 1.0f}, {a.scaleX, a.scaleY}, a.rotation,
                    {a.x + offset.x, a.y + offset.y}, then);
}

// ------------------------------------------------------------ loading

void Scene::ThrowError(const char* format, ...)
{
    // A longer message is cut to the 1023 characters that fit with the terminator. va_end has to
    // come before the throw, as nothing after the throw runs.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    throw xSceneException(buffer);
}

// Compares normalised keys, not the paths as written. In a merged scene the chain also holds the
// files of the scenes that merge it, because LoadMergedScene copies them in.
bool Scene::IsOnChain(const std::string& path) const
{
    const std::string key = ChainKey(path);
    for (const std::string& open : openFiles_) {
        if (open == key) return true;
    }
    return false;
}

// Loads in three steps: reset what an earlier load left behind, read the scene element inside the
// try, then put the reading state back whatever happened. Parse errors do not leave this method;
// the caller gets false and the text stays in lastError_.
bool Scene::LoadFromFile(const std::string& path)
{
    const SceneArenaScope arena;
    const auto self = SharedFromThis();
    root_ = CreateSceneClip("_root", self);
    library_ = CreateSceneClip("_library", self);
    loaded_ = false;
    abandoned_ = false;
    lastError_.clear();
    leftOutClips_.clear();
    importTemplates_.clear();
    // The file joins the chain before it is read, so that an include or merge found inside it can
    // be checked against it. The matching pop_back stands after the catches and so runs for a
    // failed load too.
    openFiles_.push_back(ChainKey(path));
    bool result = false;
    try {
        reader_ = std::make_shared<XMLParser>();
        std::string tidy = path;
        CollapseRelativePath(tidy);
        if (!reader_->OpenFile(tidy, UTFReader::kSingleByte, true))
            ThrowError("Nie mogê otworzyæ pliku %s", path.c_str());
        XMLElement element;
        // Runs at most once: the first element either throws or is the scene, after which the loop
        // is left. A file without elements never enters the loop and is reported as empty.
        while (reader_->NextElement(element)) {
            if (element.GetType() != XMLElement::kStart) ThrowError("Nieoczekiwana sekcja '%s'", NameOf(element));
            if (!Named(element, "scene")) ThrowError("Oczekiwalem sekcji 'scene'a dostalem '%s'", NameOf(element));
            ParseSceneBody();
            loaded_ = true;
            result = true;
            break;
        }
        if (!result) lastError_ = "empty scene file " + path;
    } catch (const xSceneException& e) {
        root_ = CreateSceneClip("_root", self);
        lastError_ = e.what();
    } catch (const std::exception& e) {
        library_ = CreateSceneClip("_library", self);
        lastError_ = e.what();
    }
    // An exception skips the lines with which ParseObjects and ParseChildren undo their own
    // changes, so the nesting state is set back to its starting values here. Emptying images_ also
    // lets go of the pictures that were held for this load.
    reader_.reset();
    elements_.clear();
    images_.clear();
    section_ = 3;
    depth_ = 0;
    parentPlaced_ = true;
    colorPassers_ = 0;
    clipCount_ = 0;
    importTemplates_.clear();
    openFiles_.pop_back();
    // A load given up because the program is closing is not a fault in the data and is not
    // reported as one.
    if (!result && !abandoned_) ReportDataProblem("Scene %s not loaded: %s", path.c_str(), lastError_.c_str());
    return result;
}

// The low six bits of the counter are zero at 64, 128 and so on, so the question whether to quit
// is asked once in 64 reads instead of at each one.
bool Scene::ReadNext(XMLElement& element)
{
    // A large file takes long to read in one frame: the load gives up when
    // the program is asked to end meanwhile.
    if ((++elementsRead_ & 63u) == 0 && IsQuitPending()) Abandon();
    // False stands for the end of the file, a failed read and a missing reader alike. Callers
    // still waiting for an end element turn it into an error.
    return reader_ && reader_->NextElement(element);
}

// The flag is set before the throw because it outlives the exception: LoadLibraryFile and
// LoadMergedScene catch or swallow errors, and by this flag they know to give up again.
void Scene::Abandon()
{
    abandoned_ = true;
    ThrowError("abandoned: the program is closing");
}

// For elements that may hold nothing: a child in that place fails the load just as a file that
// breaks off does.
void Scene::ExpectEndElement()
{
    XMLElement element;
    if (!ReadNext(element) || element.GetType() != XMLElement::kEnd) ThrowError("Brak zamkniecia elementu");
}

// Expects the element's start to have been read already, hence the depth of 1. With one child
// inside, the depth goes to 2 at the child's start, to 1 at its end and to 0 at the element's own
// end, where reading stops.
void Scene::SkipElement()
{
    XMLElement element;
    int depth = 1;
    while (depth > 0) {
        if (!ReadNext(element)) ThrowError("Brak zamkniecia elementu");
        if (element.GetType() == XMLElement::kStart) ++depth;
        if (element.GetType() == XMLElement::kEnd) --depth;
    }
}

// Reads the sections in file order and notes the current one in section_: 0 for the root, 1 for
// the library, 2 for variables, 3 outside them. Imports copy their template on the spot, so the
// library has to stand before a root that imports from it.
void Scene::ParseSceneBody()
{
    bool haveLibrary = false;
    bool haveRoot = false;
    XMLElement element;
    for (;;) {
        if (!ReadNext(element)) ThrowError("Brak zamkniecia elementu");
        if (element.GetType() == XMLElement::kEnd) break;
        if (element.GetType() == XMLElement::kStart) {
            if (Named(element, "library") && !haveLibrary) {
                haveLibrary = true;
                section_ = 1;
                library_ = CreateSceneClip("_library", SharedFromThis());
                // The cached templates belong to the library that was just replaced.
                importTemplates_.clear();
                ParseObjects(library_);
                continue;
            }
            if (Named(element, "root") && !haveRoot) {
                haveRoot = true;
                section_ = 0;
                // Whatever name the file gives, the root clip is called "_root", the name that
                // paths begin with.
                element.SetAttribute("name", "_root");
                // A root left out by its platform leaves the scene without one.
                root_.reset();
                CreateClipFromElement(element, nullptr, true);
                continue;
            }
            if (Named(element, "variables")) {
                section_ = 2;
                ParseVariables();
                continue;
            }
            if (Named(element, "properties")) {
                if (!reader_->SkipToEndElement("properties")) break;
                continue;
            }
        }
        // Also reached by a second library or root, since those tests let through the first one
        // only.
        ThrowError("Nieoczekiwana sekcja '%s' ", NameOf(element));
    }
    if (!haveRoot) ThrowError("Brak sekcji 'root' w scenie !");
    section_ = 3;
}

// Reads the children of an element whose start was already read, through that element's end. If
// the file breaks off, the loop just ends; in a scene file the next read further up then fails the
// load.
void Scene::ParseObjects(const ClipPtr& parent)
{
    if (!reader_ || reader_->HasFailed()) return;
    // Trees deeper than this would exhaust the stack of every walk over them.
    if (depth_ >= kMaxSceneDepth) ThrowError("Elements nested deeper than %d", kMaxSceneDepth);
    ++depth_;
    if (elements_.size() < static_cast<size_t>(depth_)) elements_.resize(static_cast<size_t>(depth_));
    // There is one element per nesting level, reused for the siblings on it. They are held by
    // pointer because a deeper call may resize elements_, and the element an outer loop is working
    // with must not move meanwhile.
    std::unique_ptr<XMLElement>& slot = elements_[static_cast<size_t>(depth_ - 1)];
    if (!slot) slot = std::make_unique<XMLElement>();
    XMLElement& element = *slot;
    while (ReadNext(element)) {
        if (element.GetType() == XMLElement::kEnd) break;
        if (element.GetType() == XMLElement::kStart) ParseObject(element, parent);
    }
    --depth_;
}

// Builds one element by its kind. Whichever case is taken has to read through the element's own
// end: by parsing children, by ExpectEndElement or by SkipElement. If one stopped short,
// ParseObjects would take the leftover end for its parent's and leave the parent too early.
void Scene::ParseObject(XMLElement& element, const ClipPtr& parent)
{
    const char* name = NameOf(element);
    // The condition is a set of platform bits; the element counts as wanted when it shares at
    // least one with the running platform.
    const bool platform = (ReadPlatformCondition(element) & CurrentPlatformMask) != 0;
    const SceneObjectKind kind = SceneObjectKindOf(name);
    switch (kind) {
    case SceneObjectKind::kClip:
        if (platform)
            CreateClipFromElement(element, parent, false);
        else
            SkipElement();
        break;
    case SceneObjectKind::kModifier:
        if (platform)
            ParseModifierClip(element, parent);
        else
            SkipElement();
        break;
    case SceneObjectKind::kText:
        if (platform) ParseText(element, parent);
        // Stands outside the platform test, because the end has to be consumed whether or not the
        // text was built.
        ExpectEndElement();
        break;
    case SceneObjectKind::kImage:
        // Images may hold clips: one left out by its platform is passed over
        // whole.
        if (platform)
            ParseImage(element, parent);
        else
            SkipElement();
        break;
    case SceneObjectKind::kRect:
    case SceneObjectKind::kFrame:
        if (platform) ParseRect(element, parent, kind == SceneObjectKind::kFrame);
        ExpectEndElement();
        break;
    case SceneObjectKind::kValue:
        if (platform) ParseClipVar(element, parent);
        ExpectEndElement();
        break;
    case SceneObjectKind::kParticle:
        // Particle clips are built only for scenes with a particle manager.
        if (platform && particleManager_) ParseParticle(element, parent);
        ExpectEndElement();
        break;
    case SceneObjectKind::kImport:
        if (platform) ParseImport(element, parent);
        ExpectEndElement();
        break;
    case SceneObjectKind::kInclude: {
        std::string file;
        // An include does its work only inside the library section; anywhere else it is read over
        // without effect.
        if (platform && section_ == 1 && ReadStringAttribute(element, "name", file)) {
            CollapseRelativePath(file);
            LoadLibraryFile(file);
        }
        ExpectEndElement();
        break;
    }
    case SceneObjectKind::kMerge:
        ParseMerge(element, parent);
        break;
    case SceneObjectKind::kAnimation:
        if (platform)
            ParseAnimation(element, parent);
        else
            SkipElement();
        break;
    case SceneObjectKind::kSound:
        ParseSound(element, parent);
        break;
    case SceneObjectKind::kGraph:
        ParseGraph(element);
        break;
    case SceneObjectKind::kTimelines:
        // Timelines make no clip of their own. They go to the animation that is the content of the
        // clip around them.
        ParseTimelines(parent);
        break;
    case SceneObjectKind::kUnknown:
        ReportDataProblem("Scene element '%s' is unknown; skipped with its content", name);
        SkipElement();
        break;
    }
}

// Callers count before they build or attach, so a scene over the limit stops before the extra
// clips are made or joined to it. Clips that are dropped later, such as one with a taken name,
// stay counted.
void Scene::CountClips(size_t count)
{
    clipCount_ += count;
    if (clipCount_ > kMaxSceneClips) ThrowError("More than %zu clips in one scene", kMaxSceneClips);
}

ClipPtr Scene::NewClip(const std::string& name)
{
    CountClips(1);
    return CreateSceneClip(name, self_);
}

// Visibility comes as an argument of its own, since a sound clip is hidden whatever its attributes
// say.
ClipPtr Scene::NewPlacedClip(const TClipAttributes& a, bool visible)
{
    const ClipPtr clip = NewClip(a.name);
    ApplyClipAttributes(*clip, a);
    clip->SetCenterMark(a.drawCenter, a.centerColor);
    clip->SetVisible(visible);
    clip->SetDrawAbsolute(a.drawAbsolute);
    SetLoadedColor(clip, a.color);
    clip->SetGroup(a.group);
    return clip;
}

// Joins a finished clip to its parent. On a name already taken the clip is recorded and reported
// but the load goes on; the caller holds the clip and its subtree, and they vanish when it lets
// go.
void Scene::AddLoadedChild(const ClipPtr& parent, const ClipPtr& child)
{
    // The root has no parent: CreateClipFromElement has already stored it in root_.
    if (!parent) return;
    if (!Clip::AddNewChild(parent, child, parentPlaced_)) {
        // A parent keeps one child of a name: the later one is left out,
        // which the file's author should hear of.
        const std::string file = openFiles_.empty() ? std::string() : openFiles_.back();
        leftOutClips_.push_back(FormatToString("%s: a second clip named \"%s\" under \"%s\" is left out",
                                               file.c_str(), child->GetName().c_str(), parent->GetName().c_str()));
        ReportDataProblem("Scene %s", leftOutClips_.back().c_str());
        return;
    }
    PassLoadedColor(parent, child);
}

// Takes effect only where the parent is placed and some element around passes colour. For a clip
// directly under the root both hold; for its own children parentPlaced_ is false while they are
// read, so they wait until that clip is added.
void Scene::PassLoadedColor(const ClipPtr& parent, const ClipPtr& child)
{
    // A tree placed now is whole and still in the cache: it takes its colour
    // now rather than in one pass over the scene at the end.
    if (parentPlaced_ && colorPassers_ > 0) child->SetParentColor(parent->GetColor());
}

// Inside an element that passes colour, a plain clip just keeps its own, as the colour from above
// comes later with the placing. Outside one, as for an outermost library clip, SetColor is used.
void Scene::SetLoadedColor(const ClipPtr& clip, int argb)
{
    const ClipBase& loaded = *clip;
    // typeid asks for exactly Clip, so an object of a derived class goes through SetColor. That
    // also makes the static_cast below hold.
    if (colorPassers_ > 0 && typeid(loaded) == typeid(Clip))
        static_cast<Clip&>(*clip).KeepColor(argb);
    else
        clip->SetColor(argb);
}

// Reads the children with the placement and colour state set for them, then puts both back. placed
// tells whether clip is already part of a placed tree. An exception skips the restoring, which the
// two loaders make up for.
void Scene::ParseChildren(const ClipPtr& parent, bool placed, bool passesColor)
{
    const bool keptPlaced = parentPlaced_;
    parentPlaced_ = placed;
    if (passesColor) ++colorPassers_;
    ParseObjects(parent);
    if (passesColor) --colorPassers_;
    parentPlaced_ = keptPlaced;
}

ClipPtr Scene::CreateClipFromElement(XMLElement& element, const ClipPtr& parent, bool isRoot)
{
    TClipAttributes a;
    ReadClipAttributes(element, a);
    if (!a.PlatformMatches()) return nullptr;
    const ClipPtr clip = NewClip(a.name);
    ApplyClipAttributes(*clip, a);
    clip->SetCenterMark(a.drawCenter, a.centerColor);
    clip->SetVisible(a.visible);
    clip->SetDrawAbsolute(a.drawAbsolute);
    clip->SetAbsoluteSize(a.absoluteSize);
    // The root is placed at once, with its colour, and its children take
    // both as they are added; another clip takes its place and colour with
    // its parent once read.
    if (isRoot) {
        // Has to happen before the children are read, since they are placed and coloured against a
        // root that is already in position.
        root_ = clip;
        clip->SetColor(a.color);
    }
    ParseChildren(clip, isRoot, true);
    // Comes after the children. In an outermost library clip no colour passer is active any more,
    // so this is a SetColor on a clip that already has its children.
    if (!isRoot) SetLoadedColor(clip, a.color);
    clip->SetGroup(a.group);
    // For the root the parent is null and this does nothing.
    AddLoadedChild(parent, clip);
    return clip;
}

// Reads one of three attribute sets, builds the matching modifier and then finishes the clip the
// same way for all. The settings the sets have in common are reached through the pointer a.
void Scene::ParseModifierClip(const XMLElement& element, const ClipPtr& parent)
{
    std::shared_ptr<TTransModifer> modifier;
    // Points at whichever of the three locals below was filled. They are declared at this level so
    // that they outlive the branches.
    TClipAttributes* a = nullptr;
    TWaverAttributes waver;
    TScalerAttributes scaler;
    TRotatorAttributes rotator;
    if (Named(element, "waver")) {
        ReadWaverAttributes(element, waver);
        auto m = MakeSceneObject<TWaver>();
        m->SetXSpeed(waver.waveSpeedX);
        m->SetYSpeed(waver.waveSpeedY);
        m->SetXAmplitude(waver.waveScaleX);
        m->SetYAmplitude(waver.waveScaleY);
        m->SetXDamping(waver.xDamping);
        m->SetYDamping(waver.yDamping);
        m->SetRotDamping(waver.rotDamping);
        m->SetRotSpeed(waver.rotateSpeed);
        m->SetRotAmplitude(waver.rotateScale);
        m->SetEnabled(waver.enabled);
        modifier = m;
        a = &waver;
    } else if (Named(element, "scaler")) {
        ReadScalerAttributes(element, scaler);
        auto m = MakeSceneObject<TScaler>();
        m->SetXSpeed(scaler.scaleSpeedX);
        m->SetYSpeed(scaler.scaleSpeedY);
        m->SetXAmplitude(scaler.scaleX1);
        m->SetYAmplitude(scaler.scaleY1);
        m->SetXDamping(scaler.xDamping);
        m->SetYDamping(scaler.yDamping);
        m->SetEnabled(scaler.enabled);
        modifier = m;
        // The remaining branch is the rotator: SceneObjectKindOf maps just three names to a
        // modifier, and the other two are tested above.
        a = &scaler;
    } else {
        ReadRotatorAttributes(element, rotator);
        auto m = MakeSceneObject<TRotator>();
        m->SetSpeed(rotator.rotationSpeed);
        m->SetMinSpeed(rotator.minRotationSpeed);
        m->SetDampingFactor(rotator.damping);
        m->SetEnabled(rotator.enabled);
        modifier = m;
        a = &rotator;
    }
    const ClipPtr clip = NewClip(a->name);
    clip->SetGroup(a->group);
    ApplyClipAttributes(*clip, *a);
    ParseChildren(clip, false, true);
    SetLoadedColor(clip, a->color);
    clip->SetTransModifier(modifier);
    clip->SetCenterMark(a->drawCenter, a->centerColor);
    clip->SetVisible(a->visible);
    AddLoadedChild(parent, clip);
}

// Without a resource manager or the font the text is left out and the load goes on; the caller
// still reads the element's end.
void Scene::ParseText(const XMLElement& element, const ClipPtr& parent)
{
    TTextAttributes a;
    ReadTextAttributes(element, a);
    const auto resources = GetResourceManager();
    Font* font = resources ? resources->FindFont(a.fontId) : nullptr;
    if (!font) return;
    const ClipPtr clip = NewClip(a.name);
    clip->SetGroup(a.group);
    ApplyClipAttributes(*clip, a);
    auto text = MakeSceneObject<TRenderableString2>(StripTextKeyPrefix(a.textKey), font);
    // The colour goes to the text and not to the clip. The text multiplies it with the colour it
    // inherits from its parents.
    text->SetColor(Color(static_cast<uint32_t>(a.color)));
    // Zero or less leaves the wrap width at 0, which breaks lines only at line feeds.
    if (a.wordWrap > 0) text->SetWrapWidth(static_cast<float>(a.wordWrap));
    text->SetBoxSize({a.width, a.height});
    // Whatever is neither near nor far is centred, so an unexpected value gives centred text.
    text->SetHAlign(a.align == kAlignNear   ? TRenderableString2::kAlignLeft
                    : a.align == kAlignFar ? TRenderableString2::kAlignRight
                                           : TRenderableString2::kAlignCenter);
    // A negative value means that none was given and keeps the text's own default, the top.
    if (a.textVAlign >= 0) text->SetVAlign(a.textVAlign);
    clip->SetContent(text);
    clip->SetCenterMark(a.drawCenter, a.centerColor);
    clip->SetVisible(a.visible);
    AddLoadedChild(parent, clip);
}

// Unlike a plain clip, an image is added to its parent before its children are read, so the
// children take the placement state of the image's own parent.
void Scene::ParseImage(const XMLElement& element, const ClipPtr& parent)
{
    TImageAttributes a;
    ReadImageAttributes(element, a);
    const ClipPtr clip = NewClip(a.name);
    clip->SetGroup(a.group);
    const auto resources = GetResourceManager();
    // A picture is looked up once per load, however many images show it;
    // an image whose picture is not there leaves the clip out.
    const auto image =
        !a.path.empty() && resources ? MakeSceneObject<TImageExRenderable>(a.path, LoadedImage(*resources, a.path)) : nullptr;
    if (image && image->GetImage()) {
        // The flag goes to the picture and not to the clip, so clips nested in a hidden image are
        // not hidden with it.
        image->SetVisible(a.visible);
        image->SetTint(a.colorGiven);
        image->SetReversed(a.reversed);
        if (a.additive) image->SetDrawMode(1);
        image->SetColor(Color(static_cast<uint32_t>(a.color)));
        image->SetStartCell(a.startFrame);
        image->SetPanSpeed(a.uPan, a.vPan);
        image->SetFiltering(a.filtering);
        image->SetAlphaBlend(a.useAlpha);
        if (a.paused) image->Pause();
        // Aligning needs the picture's real size, which is known only now that it is loaded.
        const LarkVector2 aligned = SizeAlignOffset(a, static_cast<float>(image->GetImageWidth()),
                                                    static_cast<float>(image->GetImageHeight()));
        ApplyClipAttributes(*clip, a, &aligned);
        clip->SetContent(image);
        clip->SetCenterMark(a.drawCenter, a.centerColor);
        AddLoadedChild(parent, clip);
        // If the name was taken, the clip was not added; its children are read all the same, to
        // keep the reader in step, and go when the clip does.
        ParseChildren(clip, parentPlaced_, false);
        return;
    }
    // The children of an image that was not added go with it.
    ParseChildren(clip, false, false);
}

// A picture that could not be found is remembered as null, so a missing one is asked for once per
// load and not once per image.
std::shared_ptr<Image> Scene::LoadedImage(ResourceManager& resources, const std::string& id)
{
    const auto known = images_.find(id);
    if (known != images_.end()) return known->second;
    std::shared_ptr<Image> image = resources.GetImage(id);
    images_.emplace(id, image);
    return image;
}

void Scene::ParseParticle(const XMLElement& element, const ClipPtr& parent)
{
    TParticleAttributes a;
    ReadParticleAttributes(element, a);
    const ClipPtr clip = NewClip(a.name);
    clip->SetGroup(a.group);
    // An unknown particle id throws, which fails the load.
    const auto resources = GetResourceManager();
    std::shared_ptr<PFX::pfxParticleSystem> system = resources ? resources->GetParticleThrow(a.path) : nullptr;
    // Null when there is no resource manager; the clip made above is then dropped.
    if (!system) return;
    system->StartAt(a.x, a.y, a.delay);
    auto controler = std::make_shared<TParticleControler>(system, a.moveParticles);
    clip->SetContent(controler);
    clip->SetCenterMark(a.drawCenter, a.centerColor);
    clip->SetVisible(a.visible);
    system->SetPaused(a.paused);
    system->SetInfinite(a.infinite);
    const Color colour(static_cast<uint32_t>(a.color));
    system->SetColorA(colour.red, colour.green, colour.blue, colour.alpha);
    // The system takes a single factor, and it comes from the horizontal scale; 1 is left unset.
    if (a.scaleX != 1.0f) system->SetScale(a.scaleX);
    system->SetOptional(a.optional);
    ApplyClipAttributes(*clip, a);
    AddLoadedChild(parent, clip);
}

// Builds a filled rectangle or a frame. Both read the same attributes and are handled through the
// rectangle type, so everything after the construction is shared. The given width and height also
// serve to align the clip by its size.
void Scene::ParseRect(const XMLElement& element, const ClipPtr& parent, bool frame)
{
    TFrameAttributes a;
    ReadFrameAttributes(element, a);
    const ClipPtr clip = NewClip(a.name);
    std::shared_ptr<TRectRenderable> rect;
    if (frame)
        rect = MakeSceneObject<TFrameRenderable>(a.width, a.height, a.borderImage, a.cornerImage);
    else
        rect = MakeSceneObject<TRectRenderable>(a.width, a.height);
    rect->SetVisible(a.visible);
    rect->SetColor(Color(static_cast<uint32_t>(a.color)));
    const LarkVector2 aligned = SizeAlignOffset(a, a.width, a.height);
    ApplyClipAttributes(*clip, a, &aligned);
    clip->SetContent(rect);
    clip->SetCenterMark(a.drawCenter, a.centerColor);
    AddLoadedChild(parent, clip);
}

// The type of the value follows from the constructor argument, so each branch has to read its own
// C++ type. A missing value gives 0, false or an empty text. The clip can then be looked up by
// path like any other.
void Scene::ParseClipVar(const XMLElement& element, const ClipPtr& parent)
{
    TClipAttributes a;
    ReadClipAttributes(element, a);
    const ClipPtr clip = NewClip(a.name);
    clip->SetGroup(a.group);
    std::shared_ptr<TClipVar> value;
    if (Named(element, "int")) {
        value = MakeSceneObject<TClipVar>(ReadIntAttribute(element, "value", 0));
    } else if (Named(element, "float")) {
        value = MakeSceneObject<TClipVar>(ReadFloatAttribute(element, "value", 0.0f));
    } else if (Named(element, "bool")) {
        value = MakeSceneObject<TClipVar>(ReadBoolAttribute(element, "value", false));
    } else {
        std::string text;
        ReadStringAttribute(element, "value", text);
        value = MakeSceneObject<TClipVar>(text);
    }
    // Hidden whatever the element's attributes say, as a value has nothing to show.
    clip->SetVisible(false);
    clip->SetContent(value);
    AddLoadedChild(parent, clip);
}

// Finds a library clip by id and keeps it with its size, so that repeated imports need neither a
// new search nor a new count. An id that is not found is not kept: a later import can still find a
// template added in between.
const Scene::ImportTemplate* Scene::FindImportTemplate(const std::string& id)
{
    if (const auto known = importTemplates_.find(id); known != importTemplates_.end()) return &known->second;
    ClipPtr source;
    if (id.find('.') == std::string::npos) {
        const std::string_view name(id);
        if (library_) source = library_->FindChildByParts(&name, 1);
    } else {
        // "menu.button" is looked up as "_library.menu.button"; an id without a dot names a direct
        // child of the library.
        source = FindClip("_library." + id);
    }
    if (!source) return nullptr;
    ImportTemplate found;
    // The tree has to be measured before the move below empties source.
    found.size = TreeSize(*source, &found.hasTimeline);
    found.clip = std::move(source);
    return &importTemplates_.emplace(id, std::move(found)).first->second;
}

// Copies a library template under the parent. An import with no id or with an unknown one adds
// nothing and does not fail the load.
void Scene::ParseImport(const XMLElement& element, const ClipPtr& parent)
{
    TClipAttributes a;
    ReadClipAttributes(element, a);
    if (a.id.empty()) return;
    const ImportTemplate* const found = FindImportTemplate(a.id);
    if (!found) return;
    // Templates that import templates many times over could multiply
    // without end: count the copy in first.
    CountClips(found->size);
    const ClipBase* const source = found->clip.get();
    const ClipPtr copy = source->CloneTree();
    if (!copy) return;
    // A copied timeline animates the copy, not the template.
    if (found->hasTimeline) {
        // The stack holds addresses of the pointers inside the copy's child lists. They stay good
        // because the walk adds and removes no clips.
        std::vector<const ClipPtr*> pending{&copy};
        while (!pending.empty()) {
            const ClipPtr& clip = *pending.back();
            pending.pop_back();
            if (auto animation = ClipContentAs<TTimeAnimation>(clip)) {
                // Only a target inside the template is replaced, by the copied clip that holds the
                // animation. An animation aimed at a clip elsewhere keeps its target.
                if (animation->GetTarget() && animation->GetTarget()->IsWithin(source)) animation->SetTarget(clip);
            }
            for (const ClipPtr& child : clip->GetChildren()) pending.push_back(&child);
        }
    }
    // From here on the import's own attributes replace those the copy brought from the top of the
    // template; what lies below it stays as copied.
    copy->SetName(a.name);
    copy->SetCenterMark(a.drawCenter, a.centerColor);
    copy->SetVisible(a.visible);
    copy->SetGroup(a.group);
    ApplyClipAttributes(*copy, a);
    AddLoadedChild(parent, copy);
}

// The animation has to be the clip's content before the children are read, because ParseTimelines
// looks there for the object to fill. It animates the clip it sits in.
void Scene::ParseAnimation(const XMLElement& element, const ClipPtr& parent)
{
    TClipAttributes a;
    ReadClipAttributes(element, a);
    const ClipPtr clip = NewPlacedClip(a, a.visible);
    AddLoadedChild(parent, clip);
    auto animation = MakeSceneObject<TTimeAnimation>();
    animation->SetTarget(clip);
    std::string jumpTo;
    if (ReadStringAttribute(element, "jumpto", jumpTo)) animation->SetJumpToName(jumpTo);
    clip->SetContent(animation);
    ParseChildren(clip, parentPlaced_, false);
}

void Scene::ParseSound(const XMLElement& element, const ClipPtr& parent)
{
    TClipAttributes a;
    ReadClipAttributes(element, a);
    // Sound clips are never drawn.
    const ClipPtr clip = NewPlacedClip(a, false);
    std::string path;
    // A missing path counts as the word "null": no sound is made and the clip is not added.
    if (!ReadStringAttribute(element, "path", path)) path = "null";
    if (path != "null") {
        auto sound = std::make_shared<TSoundXAudio>(path);
        sound->SetVolume(ReadFloatAttribute(element, "volume", 1.0f));
        clip->SetContent(sound);
        AddLoadedChild(parent, clip);
    }
    ExpectEndElement();
}

// Loads another scene whole so that its parts can be taken over. Null means there is nothing to
// merge: the file cannot be opened, it is already being read, or its load failed.
std::shared_ptr<Scene> Scene::LoadMergedScene(const std::string& path)
{
    // Tried first so that a file that is not there is passed over quietly; LoadFromFile would
    // report it as a problem.
    FsHandle test = FsOpen(path.c_str(), "rb");
    if (!test) return nullptr;
    FsClose(test);
    if (IsOnChain(path)) {
        ReportDataProblem("Scene %s merges itself; the merge adds nothing", path.c_str());
        return nullptr;
    }
    auto second = Scene::Create();
    // Has to be set before the load, as particle elements are built only in a scene with a
    // manager.
    second->SetParticleManager(particleManager_);
    // With the chain copied, a scene A that merges B, which merges A again, is noticed while B is
    // read, and the inner merge adds nothing.
    second->openFiles_ = openFiles_;
    const bool read = second->LoadFromFile(path);
    leftOutClips_.insert(leftOutClips_.end(), second->leftOutClips_.begin(), second->leftOutClips_.end());
    // Given up for the program's end: this load gives up with it.
    if (second->WasAbandoned()) Abandon();
    return read ? second : nullptr;
}

// Moves the top clips of the other scene under parent: those of its root while this scene's root
// is read, otherwise those of its library. The clips are moved and not copied, as the other scene
// is thrown away afterwards.
void Scene::ParseMerge(const XMLElement& element, const ClipPtr& parent)
{
    std::string file;
    if (ReadStringAttribute(element, "scene", file)) {
        if (const auto second = LoadMergedScene(file)) {
            const ClipPtr from = second->FindClip(section_ == 0 ? "_root" : "_library");
            if (from) {
                // A copy of the list, because RemoveChild changes the original during the loop.
                const std::vector<ClipPtr> children = from->GetChildren();
                for (const ClipPtr& child : children) {
                    // A clip already under parent wins over a merged one of the same name, without
                    // a report.
                    if (parent->FindChild(child->GetName())) continue;
                    CountClips(TreeSize(*child));
                    from->RemoveChild(child);
                    parent->AddChild(child);
                    PassLoadedColor(parent, child);
                    // It is this scene's now: its group mask, graph and root.
                    child->SetSceneTree(SharedFromThis());
                }
                // Called once after the whole batch rather than for each child.
                parent->TransformChanged();
            }
        }
    }
    ExpectEndElement();
}

// ------------------------------------------------------------ variables

void Scene::ParseVariables()
{
    // Each entry is built here and its end is read at the bottom of the loop, so entries cannot
    // hold children. A var or struct without a name is passed over.
    XMLElement element;
    for (;;) {
        if (!ReadNext(element)) ThrowError("Brak zamkniecia elementu");
        if (element.GetType() == XMLElement::kEnd) return;
        if (element.GetType() != XMLElement::kStart) ThrowError("Nieoczekiwana sekcja '%s' ", NameOf(element));
        if (Named(element, "var")) {
            std::string name;
            if (ReadStringAttribute(element, "name", name)) {
                auto variable = std::make_shared<sVar>();
                ReadStringAttribute(element, "value", variable->value);
                // The list keeps the order of the file, and variables_ finds the same object by
                // name.
                variableList_.push_back(variable);
                variables_.emplace(name, variable);
            }
        } else if (Named(element, "struct")) {
            std::string name;
            if (ReadStringAttribute(element, "name", name)) {
                auto variable = std::make_shared<sVar>();
                variable->fields = std::make_shared<ParameterList>();
                // Takes every attribute of the element, so the struct's own name becomes a field
                // as well: name "a" with x "1" gives two fields.
                for (const auto& [field, value] : element.GetAttributesByName())
                    variable->fields->emplace_back(field, StripTextKeyPrefix(value ? value : ""));
                variableList_.push_back(variable);
                variables_.emplace(name, variable);
            }
        } else if (Named(element, "merge")) {
            MergeVariables(element);
        } else {
            ThrowError("Nieoczekiwany obiekt '%s' ", NameOf(element));
        }
        ExpectEndElement();
    }
}

// Reads the whole other scene for the sake of its variables. They are shared pointers, so they
// live on when that scene goes at the end of this method.
void Scene::MergeVariables(const XMLElement& element)
{
    std::string file;
    if (!ReadStringAttribute(element, "scene", file)) return;
    const auto second = LoadMergedScene(file);
    if (!second) return;
    for (const auto& [name, variable] : second->variables_) {
        variableList_.push_back(variable);
        variables_.emplace(name, variable);
    }
}

// ------------------------------------------------------------ library files

bool Scene::LoadLibraryFile(const std::string& path)
{
    // Reads a library file into the library of the scene being loaded. A fault in it is reported
    // and ends this include only; clips read before the fault stay in the library.
    if (IsOnChain(path)) {
        ReportDataProblem("Library %s includes itself; the include adds nothing", path.c_str());
        return false;
    }
    // The including file stays open at its place in the kept reader. All of this is restored below
    // the catch, which an error inside the included file also reaches.
    const auto kept = reader_;
    const int keptDepth = depth_;
    const bool keptPlaced = parentPlaced_;
    const int keptPassers = colorPassers_;
    // The library is placed, and no clip around it passes a colour down.
    parentPlaced_ = true;
    colorPassers_ = 0;
    reader_ = std::make_shared<XMLParser>();
    openFiles_.push_back(ChainKey(path));
    bool result = false;
    try {
        if (!reader_->OpenFile(path, UTFReader::kSingleByte, true))
            ThrowError("Nie mogê otworzyæ pliku %s", path.c_str());
        XMLElement element;
        if (reader_->NextElement(element)) {
            if (element.GetType() != XMLElement::kStart) ThrowError("Nieoczekiwana sekcja '%s'", NameOf(element));
            if (!Named(element, "library"))
                ThrowError("Oczekiwalem sekcji 'library'a dostalem '%s'", NameOf(element));
            // depth_ carries on from the including file, so nested includes count towards the same
            // depth limit.
            ParseObjects(library_);
            result = true;
        }
    } catch (const std::exception& e) {
        // A load given up for the program's end gives up the including
        // file's load too: the library is not read whole.
        if (!abandoned_) ReportDataProblem("Library %s: %s", path.c_str(), e.what());
    }
    openFiles_.pop_back();
    reader_ = kept;
    depth_ = keptDepth;
    parentPlaced_ = keptPlaced;
    colorPassers_ = keptPassers;
    // Thrown again only after the state is restored, because the catch above has swallowed the
    // first exception.
    if (abandoned_) Abandon();
    return result;
}

// ------------------------------------------------------------ timelines

void Scene::ParseTimelines(const ClipPtr& clip)
{
    // Null when the clip around the timelines holds no animation. The timelines are then still
    // read, to keep the reader in step, and dropped.
    const auto animation = ClipContentAs<TTimeAnimation>(clip);
    XMLElement element;
    for (;;) {
        if (!ReadNext(element)) ThrowError("Brak zamkniecia elementu");
        if (element.GetType() == XMLElement::kEnd) return;
        if (element.GetType() != XMLElement::kStart) continue;
        if (Named(element, "Timeline")) {
            TKeyframeTrack track;
            ParseTimeline(element, track);
            if (animation) animation->AddTrack(std::move(track));
        } else if (Named(element, "NamedFrames")) {
            ParseNamedFrames(animation);
        } else {
            SkipElement();
        }
    }
}

void Scene::ParseTimeline(const XMLElement& element, TKeyframeTrack& track)
{
    // A track without an id fails the whole load, whereas unknown children further down are merely
    // skipped.
    if (!ReadStringAttribute(element, "Id", track.id)) ThrowError("Brak atrybutu 'Id' w sekcji 'Timeline'");
    XMLElement child;
    for (;;) {
        if (!ReadNext(child)) ThrowError("Brak zamkniecia elementu");
        if (child.GetType() == XMLElement::kEnd) return;
        if (child.GetType() != XMLElement::kStart) continue;
        if (Named(child, "KeyFrame")) {
            TKeyframeAttributes keyframe;
            ParseKeyFrames(keyframe);
            // Keyframes are kept in the order of the file; nothing here sorts them by time.
            track.keyframes.push_back(std::move(keyframe));
        } else {
            SkipElement();
        }
    }
}

// Fills one keyframe from its child elements, one field per child. A child that is absent leaves
// its field as the caller's fresh keyframe had it, and an unknown one is ignored.
void Scene::ParseKeyFrames(TKeyframeAttributes& k)
{
    XMLElement e;
    for (;;) {
        if (!ReadNext(e)) ThrowError("Brak zamkniecia elementu");
        if (e.GetType() == XMLElement::kEnd) return;
        if (e.GetType() != XMLElement::kStart) continue;
        // The helpers refer to e itself, so they read whichever child the loop has just reached.
        auto vector = [&e]() {
            return LarkVector2(ReadFloatAttribute(e, "x", 0.0f), ReadFloatAttribute(e, "y", 0.0f));
        };
        auto text = [&e]() {
            std::string value;
            ReadStringAttribute(e, "value", value);
            return value;
        };
        if (Named(e, "Time")) {
            k.time = ReadIntAttribute(e, "value", -1);
        } else if (Named(e, "Interpolation")) {
            k.interpolation = ReadIntAttribute(e, "value", 0);
        } else if (Named(e, "Position")) {
            k.position = vector();
        } else if (Named(e, "Scale")) {
            k.scale = vector();
        } else if (Named(e, "Pivot")) {
            k.pivot = vector();
        } else if (Named(e, "Rotation")) {
            k.rotation = ReadFloatAttribute(e, "value", 0.0f);
        } else if (Named(e, "Show")) {
            k.show = ReadBoolAttribute(e, "value", true);
        } else if (Named(e, "Opacity")) {
            k.opacity = ReadFloatAttribute(e, "value", 1.0f);
        } else if (Named(e, "ImagePath")) {
            k.imagePath = text();
        } else if (Named(e, "Text")) {
            k.text = text();
        } else if (Named(e, "TextColor")) {
            k.textColor = Color(static_cast<uint32_t>(ReadIntAttribute(e, "value", -1)));
        } else if (Named(e, "File")) {
            k.file = text();
        } else if (Named(e, "Volume")) {
            k.volume = ReadFloatAttribute(e, "value", 0.0f);
        } else if (Named(e, "State")) {
            const int state = ReadIntAttribute(e, "value", 2);
            // 2 sets the state to true and 4 to false; any other number leaves it unset. A State
            // without a value counts as 2.
            if (state == 2)
                k.state = true;
            else if (state == 4)
                k.state = false;
            else
                k.state.reset();
        }
        // Every child is read through its own end.
        SkipElement();
    }
}

// animation may be null; the frames are then read and dropped like the timelines.
void Scene::ParseNamedFrames(const std::shared_ptr<TTimeAnimation>& animation)
{
    XMLElement e;
    for (;;) {
        if (!ReadNext(e)) ThrowError("Brak zamkniecia elementu");
        if (e.GetType() == XMLElement::kEnd) return;
        if (e.GetType() != XMLElement::kStart) continue;
        if (Named(e, "NamedFrame")) {
            TNamedFrame record;
            ReadStringAttribute(e, "Name", record.name);
            record.time = ReadIntAttribute(e, "Time", -1);
            std::string word;
            ReadStringAttribute(e, "Command", word);
            record.command = ParseCommandWord(word);
            ReadStringAttribute(e, "CommandParams", record.parameter);
            record.delay = ReadIntAttribute(e, "delay", 0);
            // A delay of 500 marks the frame as delayed; 0, a negative one or a missing one does
            // not.
            record.delayed = record.delay > 0;
            record.randomDelay = ReadBoolAttribute(e, "random_delay", false);
            record.counter = -1;
            if (animation) animation->AddNamedFrame(record);
        }
        SkipElement();
    }
}

// ------------------------------------------------------------ graphs

void Scene::ParseGraph(const XMLElement& element)
{
    std::string name;
    ReadStringAttribute(element, "name", name);
    TGraph graph(name);
    XMLElement child;
    for (;;) {
        if (!ReadNext(child)) ThrowError("Brak zamkniecia elementu");
        if (child.GetType() == XMLElement::kEnd) break;
        if (child.GetType() != XMLElement::kStart) continue;
        auto node = std::make_shared<TGraphNode>();
        // Any child element becomes a node, whatever its name.
        ParseGraphNodes(child, *node);
        graph.AddNode(node);
    }
    // Waits until the last node is in, so that it works on all the edges of the graph.
    graph.ScaleEdgeWeights();
    graphs_.push_back(std::move(graph));
}

// Reads a node's attributes and its neighbours, through the node's end. Neighbours are kept by
// name, so one may be named here before its own node has been read.
void Scene::ParseGraphNodes(const XMLElement& element, TGraphNode& node)
{
    ReadStringAttribute(element, "name", node.name);
    ReadStringAttribute(element, "id", node.id);
    node.x = ReadFloatAttribute(element, "transx", 0.0f);
    node.y = ReadFloatAttribute(element, "transy", 0.0f);
    // A missing group gives -1, which has all its bits set.
    node.group = ReadBitSetAttribute(element, "group", -1);
    XMLElement e;
    for (;;) {
        if (!ReadNext(e)) ThrowError("Brak zamkniecia elementu");
        if (e.GetType() == XMLElement::kEnd) return;
        if (e.GetType() != XMLElement::kStart) continue;
        auto edge = std::make_shared<TGraphNeighbour>();
        // A neighbour without a name is dropped, and so is a child of another kind; both are still
        // read through their end below.
        if (Named(e, "neighbour") && ReadStringAttribute(e, "name", edge->name)) {
            edge->weight = ReadFloatAttribute(e, "weight", 0.0f);
            if (edge->weight < 0.0f) {
                ReportDataProblem("Graph node '%s': negative weight towards '%s' taken as 0", node.name.c_str(),
                                  edge->name.c_str());
                edge->weight = 0.0f;
            }
            edge->group = ReadBitSetAttribute(e, "group", -1);
            node.neighbours.push_back(edge);
        }
        SkipElement();
    }
}

}  // namespace Lark
