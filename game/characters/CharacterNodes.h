#pragma once
// Marked nodes of the walking graph as the wandering characters (intruders
// and pets) see it: the first graph of the character's scene, only nodes
// whose groups meet the scene's group mask.

#include <memory>
#include <string>
#include <vector>

namespace Lark {
class ClipBase;
struct TGraphNode;
}  // namespace Lark

// The nodes of that id in node order; empty without a scene or a graph.
std::vector<std::shared_ptr<Lark::TGraphNode>> FindCharacterNodes(const std::shared_ptr<Lark::ClipBase>& clip,
                                                                  const std::string& id);
// Every node of the graph within the group mask, in node order.
std::vector<std::shared_ptr<Lark::TGraphNode>> AllCharacterNodes(const std::shared_ptr<Lark::ClipBase>& clip);
// True unless the clip's group bits miss its scene's group mask: a character
// whose clip the stage leaves out is not made.
bool IsCharacterClipInStage(const std::shared_ptr<Lark::ClipBase>& clip);
// LarkRand() / 32766: a fraction from 0 to slightly over 1.
float RandomFraction();
