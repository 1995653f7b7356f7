#pragma once

// A scene: one loaded scene file. The root clip "_root" is updated and
// drawn; the library clip "_library" holds templates; variables and graphs
// come from the file too, and a group mask hides and freezes the clips of
// other groups. Clips are found by dotted paths that start with "_root" or
// "_library".

#include <exception>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/data/StringUtils.h"
#include "framework/data/XMLParser.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/scene/SceneVar.h"

namespace PFX {
class pfxParticleManager;
}

namespace Lark {

class Graphics;
class Image;
class ResourceManager;
class TTimeAnimation;
struct TClipAttributes;
struct TNamedFrame;
struct TKeyframeAttributes;
struct TKeyframeTrack;
struct TGraphNode;

class Scene {
public:
    // What the loader throws inside; LoadFromFile catches it and returns false.
    class xSceneException : public std::exception {
    public:
        explicit xSceneException(const char* text);
        const char* what() const noexcept override { return message; }

    private:
        // At most 255 characters.
        char message[256];
    };

    using VariableMap = std::map<std::string, std::shared_ptr<sVar>>;
    using VariableList = std::vector<std::shared_ptr<sVar>>;

    // An empty scene that hands itself to the clips it creates.
    static std::shared_ptr<Scene> Create();
    std::shared_ptr<Scene> SharedFromThis() const { return self_.lock(); }

    Scene();
    virtual ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Replaces root and library with what the file holds; variables and
    // graphs of an earlier load stay. On failure: false, with the library
    // kept and an empty root after a format error, or the root kept and an
    // empty library after any other error.
    bool LoadFromFile(const std::string& path);
    bool IsLoaded() const { return loaded_; }
    // The message of the last failed load.
    const std::string& GetLastError() const { return lastError_; }
    // The last load gave up because the program was asked to end (checked
    // as the elements are read); nothing is reported for such a load.
    bool WasAbandoned() const { return abandoned_; }
    // What the last load left out because its parent already had a child of
    // that name ("file: a second clip named ... under ... is left out"),
    // each also reported as a data problem when it was left out.
    const std::vector<std::string>& GetLeftOutClips() const { return leftOutClips_; }

    void Update(float dt);
    void Draw(Graphics* g);

    ClipPtr GetRoot() const { return root_; }
    ClipPtr GetLibrary() const { return library_; }
    // "_root" or "_library", then child names: empty when any part is
    // missing or the path has more than kMaxPathComponents parts.
    ClipPtr FindClip(const std::string& path) const;
    ClipPtr FindClipByParts(const std::string_view* parts, int count) const;
    std::shared_ptr<TClipContent> GetClipContent(const std::string& path) const;
    // Empty when the content is missing or of another class.
    template <class T>
    std::shared_ptr<T> GetClipContentCast(const std::string& path) const
    {
        return std::dynamic_pointer_cast<T>(GetClipContent(path));
    }

    // Clips whose group bits share no bit with the mask are neither drawn
    // nor updated. All bits by default.
    int GetGroupMask() const { return groupMask_; }
    void SetGroupMask(int mask) { groupMask_ = mask; }

    // "particle" elements are built only for a scene with a particle manager.
    const std::shared_ptr<PFX::pfxParticleManager>& GetParticleManager() const { return particleManager_; }
    void SetParticleManager(std::shared_ptr<PFX::pfxParticleManager> manager) { particleManager_ = std::move(manager); }

    const VariableMap& GetVariableMap() const { return variables_; }
    const VariableList& GetVariableList() const { return variableList_; }
    // The graphs of the file in reading order.
    const std::list<TGraph>& GetGraphs() const { return graphs_; }
    const TGraph* FindGraph(const std::string& name) const;

    // Releases root and library and empties the variables.
    void Clear();

private:
    [[noreturn]] static void ThrowError(const char* format, ...) LARK_PRINTF_FORMAT(1, 2);

    bool ReadNext(XMLElement& element);
    // Gives the load up because the program is to end: marks it abandoned
    // and throws.
    [[noreturn]] void Abandon();
    void ExpectEndElement();
    void SkipElement();
    void ParseSceneBody();
    void ParseObjects(const ClipPtr& parent);
    void ParseObject(XMLElement& element, const ClipPtr& parent);
    void CountClips(size_t count);
    // A new clip of this scene, counted.
    ClipPtr NewClip(const std::string& name);
    // A new clip with the element's placement, centre mark, drawing mode,
    // colour and group.
    ClipPtr NewPlacedClip(const TClipAttributes& a, bool visible);
    // Adds a clip made by the loader to the parent being read into; a parent
    // that is not placed yet places its children when it is placed itself.
    // A clip placed inside one that passes its colour down takes that colour
    // with its place.
    void AddLoadedChild(const ClipPtr& parent, const ClipPtr& child);
    // The parent's colour for a child placed now inside a clip that passes
    // its colour down once read.
    void PassLoadedColor(const ClipPtr& parent, const ClipPtr& child);
    // The clip's colour; passed down only when no clip around it passes its
    // own colour down later.
    void SetLoadedColor(const ClipPtr& clip, int argb);
    // ParseObjects with the parent's placement and the clips around it.
    void ParseChildren(const ClipPtr& parent, bool placed, bool passesColor);
    ClipPtr CreateClipFromElement(XMLElement& element, const ClipPtr& parent, bool isRoot);
    void ParseModifierClip(const XMLElement& element, const ClipPtr& parent);
    void ParseText(const XMLElement& element, const ClipPtr& parent);
    void ParseImage(const XMLElement& element, const ClipPtr& parent);
    void ParseRect(const XMLElement& element, const ClipPtr& parent, bool frame);
    void ParseParticle(const XMLElement& element, const ClipPtr& parent);
    std::shared_ptr<Image> LoadedImage(ResourceManager& resources, const std::string& id);
    void ParseClipVar(const XMLElement& element, const ClipPtr& parent);
    void ParseImport(const XMLElement& element, const ClipPtr& parent);
    // What an import copies: a template of the library with its number of
    // clips and whether any of them runs a timeline.
    struct ImportTemplate {
        ClipPtr clip;
        size_t size = 0;
        bool hasTimeline = false;
    };
    // The template an import's id names; null when none. A template of the
    // library is whole when it can be found and is not changed by the rest
    // of the load, so what is found is kept for the load's later imports.
    const ImportTemplate* FindImportTemplate(const std::string& id);
    void ParseAnimation(const XMLElement& element, const ClipPtr& parent);
    void ParseMerge(const XMLElement& element, const ClipPtr& parent);
    void ParseSound(const XMLElement& element, const ClipPtr& parent);
    void ParseVariables();
    void MergeVariables(const XMLElement& element);
    bool LoadLibraryFile(const std::string& path);
    void ParseTimelines(const ClipPtr& clip);
    void ParseTimeline(const XMLElement& element, TKeyframeTrack& track);
    void ParseKeyFrames(TKeyframeAttributes& keyframe);
    void ParseNamedFrames(const std::shared_ptr<TTimeAnimation>& animation);
    void ParseGraph(const XMLElement& element);
    void ParseGraphNodes(const XMLElement& element, TGraphNode& node);
    // The second scene of a merge, sharing this one's chain of open files;
    // empty when the file cannot be read or is already open on the chain.
    std::shared_ptr<Scene> LoadMergedScene(const std::string& path);
    bool IsOnChain(const std::string& path) const;

    std::list<TGraph> graphs_;
    ClipPtr root_;
    ClipPtr library_;
    std::weak_ptr<Scene> self_;
    std::shared_ptr<PFX::pfxParticleManager> particleManager_;
    VariableMap variables_;
    VariableList variableList_;
    std::shared_ptr<XMLParser> reader_;
    int groupMask_ = -1;
    // 0 root, 1 library, 2 variables, 3 none.
    int section_ = 3;
    // How deep the objects being read are nested.
    int depth_ = 0;
    // The element read at each depth, kept through a load so that its room
    // for attributes is made once per depth, not once per clip.
    std::vector<std::unique_ptr<XMLElement>> elements_;
    // The pictures the load's images have asked for, by id, each looked up
    // once per load.
    std::unordered_map<std::string, std::shared_ptr<Image>> images_;
    // Whether the clip being read into has its place in the scene's trees,
    // and how many clips around it pass their colour down once read.
    bool parentPlaced_ = true;
    int colorPassers_ = 0;
    static constexpr int kMaxSceneDepth = 200;
    // Clips made by one load; a file asking for more fails.
    size_t clipCount_ = 0;
    static constexpr size_t kMaxSceneClips = 250000;
    bool loaded_ = false;
    bool abandoned_ = false;
    // Elements read by the load: every so many, it asks whether the program
    // is to end.
    unsigned elementsRead_ = 0;
    std::string lastError_;
    std::vector<std::string> leftOutClips_;
    // The scene and library files being read, outermost first: a file that
    // includes or merges one of them would read itself without end.
    std::vector<std::string> openFiles_;
    // The templates imports found during this load, by id.
    std::unordered_map<std::string, ImportTemplate> importTemplates_;
};

// The flips, scale, rotation and position (with the screen alignment) of the
// attributes, and then the further move, when given, with one transform change.
void ApplyClipAttributes(TTransform& transform, const TClipAttributes& attributes,
                         const LarkVector2* then = nullptr);

}  // namespace Lark
