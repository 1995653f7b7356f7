#include "game/characters/CharacterNodes.h"

#include "framework/data/Random.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/scene/Scene.h"

namespace {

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
    return !scene || (clip->GetGroup() & scene->GetGroupMask()) != 0;
}

float RandomFraction() { return static_cast<float>(LarkRand()) / 32766.0f; }
