/*
 * Stores way-point nodes and finds the cheapest route between two of them with Dijkstra's search.
 * Nodes sit in a list, which fixes the order of scans, and in an index by name, through which
 * edges find their targets. Edges hold names rather than pointers, so a node may refer to one that
 * is added later. Weights should be scaled once, after the nodes are in, and before paths are
 * asked for.
 */
#include "framework/scene/Graph.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace Lark {

bool TGraph::AddNode(const std::shared_ptr<TGraphNode>& node)
{
    if (!node || node->name.empty() || index_.count(node->name) != 0) return false;
    nodes_.push_back(node);
    index_.emplace(node->name, node);
    return true;
}

std::shared_ptr<TGraphNode> TGraph::FindNode(const std::string& nodeName) const
{
    auto it = index_.find(nodeName);
    return it == index_.end() ? nullptr : it->second;
}

void TGraph::ScaleEdgeWeights()
{
    for (const auto& node : nodes_) {
        for (const auto& edge : node->neighbours) {
            const auto other = FindNode(edge->name);
            if (!other) continue;
            const float dx = other->x - node->x;
            const float dy = other->y - node->y;
            // The product replaces the stored weight, so a second call would multiply by the
            // length again. A factor of 2 on an edge from (0,0) to (3,4) becomes 10.
            edge->weight *= std::sqrt(dx * dx + dy * dy);
        }
    }
}

void TGraph::FindNodes(TGraphNodeList& out, const std::string& id, int mask) const
{
    for (const auto& node : nodes_) {
        if (node->id == id && (node->group & mask) != 0) out.push_back(node);
    }
}

TGraphNodeList TGraph::FindNodesByValue(const std::string& id, int mask) const
{
    TGraphNodeList out;
    FindNodes(out, id, mask);
    return out;
}

void TGraph::FindPath(TGraphNodeList& out, const std::shared_ptr<TGraphNode>& from,
                      const std::shared_ptr<TGraphNode>& to, int mask) const
{
    if (!from || !to || from == to) return;
    // Groups are bit sets: ends with groups 6 and 3 and a mask of -1 leave 2, and the search then
    // stays on nodes and edges that have that bit.
    const int common = from->group & to->group & mask;
    if (common == 0) return;

    constexpr float kFar = 1.0e20f;
    struct Entry {
        float distance = kFar;
        const TGraphNode* previous = nullptr;
    };
    std::unordered_map<const TGraphNode*, Entry> entries;
    std::vector<const TGraphNode*> open;
    for (const auto& node : nodes_) {
        if ((node->group & common) == 0) continue;
        open.push_back(node.get());
        entries[node.get()] = Entry{};
    }
    // 'from' starts at 0 even when it stands outside the graph's list.
    entries[from.get()].distance = 0.0f;

    while (!open.empty()) {
        std::size_t best = open.size();
        float bestDistance = kFar;
        for (std::size_t i = 0; i < open.size(); ++i) {
            const float d = entries[open[i]].distance;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        // Entries still at kFar never beat bestDistance, so best keeps its starting value when no
        // open node has been reached.
        if (best == open.size()) return;  // the rest cannot be reached
        const TGraphNode* current = open[best];
        if (current == to.get()) break;
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(best));
        for (const auto& edge : current->neighbours) {
            const auto next = FindNode(edge->name);
            // One bit must be shared by the target node, the edge and the common set; sharing
            // different bits pairwise is not enough.
            if (!next || (next->group & edge->group & common) == 0) continue;
            auto found = entries.find(next.get());
            if (found == entries.end()) continue;
            // With edges A-B 2, B-C 2 and A-C 5, C first gets 5 from A and then 4 once B is
            // expanded, and its previous node changes to B.
            const float alt = edge->weight + bestDistance;
            if (found->second.distance > alt) {
                found->second.distance = alt;
                found->second.previous = current;
            }
        }
    }
    // Reaching 'to' leaves the loop with it still in open, so an empty list means it was not
    // found.
    if (open.empty()) return;

    std::vector<const TGraphNode*> reversed;
    for (const TGraphNode* n = to.get(); n != nullptr; n = entries[n].previous) {
        reversed.push_back(n);
        // The size limit ends the walk even if the previous links formed a loop.
        if (n == from.get() || reversed.size() > nodes_.size() + 1) break;
    }
    if (reversed.back() != from.get()) return;
    // The search works on raw pointers; looking the names up again yields the shared pointers the
    // caller receives.
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) out.push_back(FindNode((*it)->name));
}

TGraphNodeList TGraph::GetPath(const std::shared_ptr<TGraphNode>& from, const std::shared_ptr<TGraphNode>& to,
                               int mask) const
{
    TGraphNodeList out;
    FindPath(out, from, to, mask);
    return out;
}

}  // namespace Lark

