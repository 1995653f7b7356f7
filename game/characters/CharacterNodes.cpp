/*
 * Picks nodes of a walking graph for characters that wander or have to wait. The two list lookups
 * share one helper that yields the graph together with the scene's group mask, so both come back
 * empty in the same cases. The wait-node search instead gets its graph, mask and posts from the
 * caller.
 */
#include "game/characters/CharacterNodes.h"

#include "framework/data/Random.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/scene/Scene.h"

namespace {

// mask is written only when a graph is returned. The pointer is borrowed from the scene, so use it
// only while the scene lives.
const Lark::TGraph* FirstGraph(const std::shared_ptr<Lark::ClipBase>& clip, int& mask) {
    std::shared_ptr<Lark::Scene> scene = clip ? clip->GetScene() : nullptr;
    if (!scene || scene->GetGraphs().empty()) return nullptr;
    mask = scene->GetGroupMask();
    return &scene->GetGraphs().front();
}

}  // namespace

std::vector<std::shared_ptr<Lark::TGraphNode>> FindCharacterNodes(const std::shared_ptr<Lark::ClipBase>& clip,
                                                                  const std::string& id) {
    Lark::TGraphNodeList nodes;
    int mask = 0;
    if (const Lark::TGraph* graph = FirstGraph(clip, mask)) graph->FindNodes(nodes, id, mask);
    return nodes;
}

std::vector<std::shared_ptr<Lark::TGraphNode>> AllCharacterNodes(const std::shared_ptr<Lark::ClipBase>& clip) {
    Lark::TGraphNodeList nodes;
    int mask = 0;
    if (const Lark::TGraph* graph = FirstGraph(clip, mask)) {
        for (const auto& node : graph->GetNodes())
            if (node && (node->group & mask) != 0) nodes.push_back(node);
    }
    return nodes;
}

bool IsCharacterClipInStage(const std::shared_ptr<Lark::ClipBase>& clip) {
    std::shared_ptr<Lark::Scene> scene = clip ? clip->GetScene() : nullptr;
    // A null clip gives a null scene, so the test stops before clip is dereferenced.
    return !scene || (clip->GetGroup() & scene->GetGroupMask()) != 0;
}

std::shared_ptr<Lark::TGraphNode> SurgeryReturnWaitNode(
    const Lark::TGraph& graph, const std::shared_ptr<Lark::TGraphNode>& surgery,
    const std::shared_ptr<Lark::TGraphNode>& door, int mask,
    const std::vector<std::shared_ptr<Lark::TGraphNode>>& posts) {
    const Lark::TGraphNodeList path = graph.GetPath(surgery, door, mask);
    for (const auto& node : path)
        if (node && (node->name == "Wait" || node->id == "Wait")) return node;
    std::shared_ptr<Lark::TGraphNode> nearest;
    float best = 0.0f;
    for (const auto& post : posts) {
        if (!post || !door) continue;
        const float dx = post->x - door->x;
        const float dy = post->y - door->y;
        // Squared distance is enough for comparing: offsets (3, 4) give 25 and beat (6, 0) with
        // 36. On a tie the earlier post stays.
        const float distance = dx * dx + dy * dy;
        if (!nearest || distance < best) {
            nearest = post;
            best = distance;
        }
    }
    if (nearest) return nearest;
    return path.size() >= 2 ? path[path.size() - 2] : door;
}

float RandomFraction() { return static_cast<float>(LarkRand()) / 32766.0f; }
