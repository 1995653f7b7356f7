#pragma once
// Marked nodes of the walking graph as the wandering characters (intruders
// and pets) see it: the first graph of the character's scene, only nodes
// whose groups meet the scene's group mask.

#include <memory>
#include <string>
#include <vector>

namespace Lark {
class ClipBase;
class TGraph;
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
// Where a paramedic bringing a patient back from the surgery room waits
// while the room's laundry is still to be collected: the first node on the
// path from the surgery node to the room's door that is named "Wait" or has
// the id "Wait"; without one, the post (one of the room floor's "Paramedic"
// nodes, which stand clear of the click targets) nearest the door; without
// a post, the node before the door, or the door itself on a path of fewer
// than two nodes.
std::shared_ptr<Lark::TGraphNode> SurgeryReturnWaitNode(
    const Lark::TGraph& graph, const std::shared_ptr<Lark::TGraphNode>& surgery,
    const std::shared_ptr<Lark::TGraphNode>& door, int mask,
    const std::vector<std::shared_ptr<Lark::TGraphNode>>& posts);
// LarkRand() / 32766: a fraction from 0 to slightly over 1.
float RandomFraction();
