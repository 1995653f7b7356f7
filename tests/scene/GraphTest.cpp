// Way-point graphs: edge costs, node lookup by kind and the masked
// cheapest-path search.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/scene/Graph.h"

using Lark::TGraph;
using Lark::TGraphNeighbour;
using Lark::TGraphNode;
using Lark::TGraphNodeList;

namespace {

std::shared_ptr<TGraphNode> Node(const std::string& name, float x, float y, int group = -1,
                                 const std::string& id = "")
{
    auto node = std::make_shared<TGraphNode>();
    node->name = name;
    node->id = id;
    node->x = x;
    node->y = y;
    node->group = group;
    return node;
}

void Edge(TGraph& graph, const std::string& from, const std::string& to, float weight, int group = -1)
{
    auto edge = std::make_shared<TGraphNeighbour>();
    edge->name = to;
    edge->weight = weight;
    edge->group = group;
    graph.FindNode(from)->neighbours.push_back(edge);
}

std::string Names(const TGraphNodeList& path)
{
    std::string out;
    for (const auto& node : path) out += node->name;
    return out;
}

}  // namespace

TEST(GraphTest, NodesAreUniqueByNameAndEdgesCostTheirLengthTimesWeight) {
    TGraph graph("walk");
    EXPECT_TRUE(graph.AddNode(Node("A", 0, 0)));
    EXPECT_TRUE(graph.AddNode(Node("B", 30, 0)));
    EXPECT_FALSE(graph.AddNode(Node("A", 5, 5)));
    EXPECT_FALSE(graph.AddNode(Node("", 5, 5)));
    EXPECT_FALSE(graph.AddNode(nullptr));
    EXPECT_EQ(graph.GetNodes().size(), 2u);
    EXPECT_EQ(graph.FindNode("A")->x, 0.0f);

    Edge(graph, "A", "B", 2.0f);
    Edge(graph, "A", "Nowhere", 3.0f);
    graph.ScaleEdgeWeights();
    EXPECT_FLOAT_EQ(graph.FindNode("A")->neighbours[0]->weight, 60.0f);
    EXPECT_FLOAT_EQ(graph.FindNode("A")->neighbours[1]->weight, 3.0f);
}

TEST(GraphTest, FindNodesComparesTheKindAndAppends) {
    TGraph graph;
    graph.AddNode(Node("bed1", 0, 0, 0b01, "bed"));
    graph.AddNode(Node("door", 0, 0, -1, "door"));
    graph.AddNode(Node("bed2", 0, 0, 0b10, "bed"));
    graph.AddNode(Node("bed", 0, 0, -1, "chair"));
    TGraphNodeList out{graph.FindNode("door")};
    graph.FindNodes(out, "bed", -1);
    EXPECT_EQ(Names(out), "doorbed1bed2");
    EXPECT_EQ(Names(graph.FindNodesByValue("bed", 0b10)), "bed2");
    EXPECT_TRUE(graph.FindNodesByValue("bed", 0b100).empty());
}

TEST(GraphTest, PathSearch) {
    // A square A-B-D and A-C-D of equal length, with a long way round to E.
    TGraph graph;
    graph.AddNode(Node("A", 0, 0));
    graph.AddNode(Node("B", 10, 0, 0b01));
    graph.AddNode(Node("C", 0, 10));
    graph.AddNode(Node("D", 10, 10));
    graph.AddNode(Node("E", 50, 50));
    graph.AddNode(Node("F", 90, 90, 0b10));
    Edge(graph, "A", "C", 1.0f);
    Edge(graph, "A", "B", 1.0f);
    Edge(graph, "B", "D", 1.0f);
    Edge(graph, "C", "D", 1.0f);
    Edge(graph, "D", "E", 1.0f, 0b10);
    Edge(graph, "E", "D", 1.0f);
    graph.ScaleEdgeWeights();

    const auto A = graph.FindNode("A"), D = graph.FindNode("D"), E = graph.FindNode("E"), F = graph.FindNode("F");
    // Ties go to the way through the node that comes first in the graph
    // (B), whatever the order of A's edges.
    EXPECT_EQ(Names(graph.GetPath(A, D, -1)), "ABD");
    // B's group misses the mask: the way round C.
    EXPECT_EQ(Names(graph.GetPath(A, D, 0b10)), "ACD");
    // Edges are one-way; E is reached only through an edge of group 0b10.
    EXPECT_EQ(Names(graph.GetPath(A, E, 0b10)), "ACDE");
    EXPECT_TRUE(graph.GetPath(A, E, 0b01).empty());
    EXPECT_EQ(Names(graph.GetPath(E, A, -1)), "");
    // No edge leads to F at all.
    EXPECT_TRUE(graph.GetPath(A, F, -1).empty());
    // The same node at both ends gives no path; the output keeps what it held.
    TGraphNodeList out{F};
    graph.FindPath(out, A, A, -1);
    graph.FindPath(out, nullptr, A, -1);
    EXPECT_EQ(Names(out), "F");
    graph.FindPath(out, E, D, -1);
    EXPECT_EQ(Names(out), "FED");
    // Groups of the two ends and the mask share no bit.
    EXPECT_TRUE(graph.GetPath(graph.FindNode("B"), F, -1).empty());
}
