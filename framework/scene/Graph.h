#pragma once

// Way-point graphs of a scene and the cheapest-path search over them.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Lark {

// A directed edge to the node of that name; after loading, its weight is the
// file's factor times the distance between the two nodes.
struct TGraphNeighbour {
    std::string name;
    float weight = 0.0f;
    int group = -1;
};

struct TGraphNode {
    std::string name;
    // The node's kind; several nodes may share it.
    std::string id;
    float x = 0.0f;
    float y = 0.0f;
    int group = -1;
    std::vector<std::shared_ptr<TGraphNeighbour>> neighbours;
};

using TGraphNodeList = std::vector<std::shared_ptr<TGraphNode>>;

class TGraph {
public:
    TGraph() = default;
    explicit TGraph(const std::string& graphName) : name(graphName) {}

    // False for an empty pointer, an empty name or a name already present.
    bool AddNode(const std::shared_ptr<TGraphNode>& node);
    std::shared_ptr<TGraphNode> FindNode(const std::string& nodeName) const;
    // Multiplies each edge's weight by the length of the edge; edges to
    // unknown nodes keep theirs.
    void ScaleEdgeWeights();

    const TGraphNodeList& GetNodes() const { return nodes_; }
    // Appends, in node order, every node of that id whose group meets mask.
    void FindNodes(TGraphNodeList& out, const std::string& id, int mask) const;
    TGraphNodeList FindNodesByValue(const std::string& id, int mask) const;
    // Appends the cheapest path from 'from' to 'to' (both included) over the
    // nodes and edges whose groups meet both end nodes' groups and the mask.
    // Nothing is appended when the ends are the same node or 'to' cannot be
    // reached. Of paths of equal cost the one found first wins.
    void FindPath(TGraphNodeList& out, const std::shared_ptr<TGraphNode>& from,
                  const std::shared_ptr<TGraphNode>& to, int mask) const;
    TGraphNodeList GetPath(const std::shared_ptr<TGraphNode>& from, const std::shared_ptr<TGraphNode>& to,
                           int mask) const;

    std::string name;

private:
    TGraphNodeList nodes_;
    std::map<std::string, std::shared_ptr<TGraphNode>> index_;
};

}  // namespace Lark
