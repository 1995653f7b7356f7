// Loads one generated level-like scene file of about 8 MB into a Scene and
// lets it go again, and parses the same bytes with pugixml creating one node
// object per element and lets them go, side by side in interleaved rounds;
// prints both times and the ratio
// (pugixml's time over the scene loader's: 1.0 is as fast as pugixml), each
// as the median of the rounds with its spread.
//
//   bench_scene_load [megabytes] [rounds]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "framework/app/System.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Scene.h"
#include "PairedRatio.h"

namespace {

// A level: a library of templates, rooms of beds, machines and way points
// made of clips, images, rectangles, imports and clip variables, a waving
// sign, a timeline, a graph and the configuration variables.
std::string MakeLevel(std::size_t targetBytes)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<scene>\n <library>\n";
    // The imports in the rooms pick their id with next() % 20, so this count and that modulus have
    // to change together.
    for (int t = 0; t < 20; ++t) {
        xml += "  <clip name=\"Template" + std::to_string(t) + "\">\n";
        xml += "   <Image name=\"Body\" Path=\"dot.tga\" align=\"left\" valign=\"top\"/>\n";
        xml += "   <FilledRect name=\"Shadow\" width=\"40\" height=\"8\" color=\"0x40000000\"/>\n";
        xml += "  </clip>\n";
    }
    xml += " </library>\n <root>\n";
    // A fixed seed, so that runs of the same build with the same size load the same bytes and
    // their times can be compared.
    unsigned seed = 4242;
    auto next = [&seed] {
        // The unsigned product wraps at 2^32, which is part of the generator. Bits 16 to 30 are
        // handed out, a number from 0 to 32767; from the seed 4242 the first is 26623.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    // snprintf cuts what does not fit, and a cut element would break the XML, so a longer format
    // below needs a look at this size.
    char buf[512];
    // The graph's nodes are made along with the rooms but belong in one element after them, so
    // they gather in a string of their own until the rooms are done.
    std::string graph = "  <graph name=\"Walk\">\n";
    // The size is checked between rooms, so the text passes the target by up to one room and its
    // node, and then by the closing parts. A target of 0 gives no rooms but still a whole
    // document.
    for (int room = 0; xml.size() + graph.size() < targetBytes; ++room) {
        std::snprintf(buf, sizeof buf, "  <clip name=\"Room%d\" transx=\"%u\" transy=\"%u\" group=\"%s\">\n", room,
                      next() % 1024, next() % 768, room % 2 ? "01" : "11");
        xml += buf;
        // 30 objects over five kinds make six of each per room. The number in a name is obj, so
        // the beds are Bed0, Bed5 and so on to Bed25, and the same names come back in the next
        // room.
        for (int obj = 0; obj < 30; ++obj) {
            switch (obj % 5) {
            case 0:
                std::snprintf(buf, sizeof buf,
                              "   <Image name=\"Bed%d\" Path=\"dot.tga\" transx=\"%u.5\" transy=\"%u.25\" "
                              "scale=\"0.%u\" rotate=\"%u\" color=\"0xFF%06X\"/>\n",
                              obj, next() % 900, next() % 700, 5 + next() % 5, next() % 360, next() % 0xFFFFFF);
                break;
            case 1:
                std::snprintf(buf, sizeof buf,
                              "   <import id=\"Template%u\" name=\"Machine%d\" transx=\"%u\" transy=\"%u\"/>\n",
                              next() % 20, obj, next() % 900, next() % 700);
                break;
            case 2:
                std::snprintf(buf, sizeof buf,
                              "   <clip name=\"Spot%d\" transx=\"%u\" transy=\"%u\">"
                              "<int name=\"Capacity\" value=\"%u\"/><string name=\"Kind\" value=\"bed\"/></clip>\n",
                              obj, next() % 900, next() % 700, next() % 8);
                break;
            case 3:
                // The product stays below 2^32: at most 32767 * 7919 = 259481873, or 0x0F776111.
                // The format pads it to eight digits.
                std::snprintf(buf, sizeof buf,
                              "   <FilledRect name=\"Floor%d\" width=\"%u\" height=\"%u\" align=\"left\" "
                              "color=\"0x%08X\"/>\n",
                              obj, 20 + next() % 200, 20 + next() % 200, next() * 7919u);
                break;
            default:
                std::snprintf(buf, sizeof buf,
                              "   <waver name=\"Sign%d\" fWaveSpeedX=\"2\" fWaveScaleX=\"3\" transx=\"%u\">"
                              "<Image name=\"Board\" Path=\"dot.tga\"/></waver>\n",
                              obj, next() % 900);
                break;
            }
            xml += buf;
        }
        xml += "  </clip>\n";
        // The nodes form a chain: room 0 writes P0 with the neighbour P1, room 1 writes P1 with
        // the neighbour P2.
        std::snprintf(buf, sizeof buf,
                      "   <node name=\"P%d\" id=\"bed\" transx=\"%u\" transy=\"%u\"><neighbour name=\"P%d\" "
                      "weight=\"1\"/></node>\n",
                      room, next() % 1024, next() % 768, room + 1);
        graph += buf;
    }
    xml += graph + "  </graph>\n";
    // The timeline's Id repeats the name of the inner clip, Logo; rename one and the other must
    // follow. Its two key frames differ in time (0 and 60) and in x (0 and 100).
    xml += "  <Animation name=\"Intro\"><clip name=\"PIVOT_Logo\"><clip name=\"Logo\"/></clip><Timelines>"
           "<Timeline Id=\"Logo\"><KeyFrame><Time value=\"0\"/><Position x=\"0\" y=\"0\"/></KeyFrame>"
           "<KeyFrame><Time value=\"60\"/><Position x=\"100\" y=\"0\"/></KeyFrame></Timeline>"
           "</Timelines></Animation>\n";
    xml += " </root>\n <variables>\n";
    for (int v = 0; v < 200; ++v) {
        // The name is padded to two digits and the text key is not: v = 7 gives Level07Cfg with
        // L#LEVEL_7, v = 120 gives Level120Cfg.
        std::snprintf(buf, sizeof buf,
                      "  <struct name=\"Level%02dCfg\" Time=\"%u\" Goal=\"%u\" Expert=\"%u\" Text=\"L#LEVEL_%d\"/>\n", v,
                      next() % 600, next() % 3000, next() % 5000, v);
        xml += buf;
    }
    xml += " </variables>\n</scene>\n";
    return xml;
}

// One object per element, as a plain tree reader would build.
struct Node {
    // Names and values are copies, so a node does not point into the pugixml document, and making
    // the copies is part of the time measured.
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::shared_ptr<Node>> children;
};

// Copies source and the elements below it, parent before children, recursing as deep as the
// elements nest. It adds to count without clearing it, so the caller sets the start value. A null
// source, as after a failed parse, still gives one node with an empty name.
std::shared_ptr<Node> Build(const pugi::xml_node& source, long& count)
{
    auto node = std::make_shared<Node>();
    node->name = source.name();
    ++count;
    for (const pugi::xml_attribute& a : source.attributes()) node->attributes.emplace_back(a.name(), a.value());
    for (const pugi::xml_node& child : source.children()) {
        if (child.type() == pugi::node_element) node->children.push_back(Build(child, count));
    }
    return node;
}

std::shared_ptr<Lark::Image> MakeHeadlessImage() { return std::make_shared<Lark::HeadlessImage>(); }

}  // namespace

int main(int argc, char** argv)
{
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 8.0;
    // atoi gives 0 for text that is not a number, and the lower bound turns that into one round.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    const std::string xml = MakeLevel(static_cast<std::size_t>(megabytes * 1024 * 1024));

    // mkdtemp writes the folder's real name over the six X, so this must be a writable array; it
    // is also the path mounted below.
    char pattern[] = "/tmp/lark_bench_scene_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::filesystem::path folder(pattern);
    {
        // The stream is a temporary, closed at the end of the statement, so the file is completely
        // written before anything reads it.
        std::ofstream(folder / "level.xml", std::ios::binary) << xml;
        // A 2 x 2 picture for every image of the level.
        std::string tga(18, '\0');
        tga[2] = 2;
        tga[12] = 2;
        tga[14] = 2;
        tga[16] = 32;
        tga[17] = 0x28;
        // 2 x 2 pixels of 32 bits are 16 bytes; a change of the size or depth in the header
        // changes this length too.
        tga.append(16, '\xFF');
        std::ofstream(folder / "dot.tga", std::ios::binary) << tga;
    }
    // With the folder mounted, level.xml and the dot.tga named in the level are found by their
    // bare names.
    if (!Lark::InitFileSystem(nullptr) || !Lark::MountArchive(pattern, nullptr, false)) return 1;
    Lark::ResourceManager::SetImageFactory(&MakeHeadlessImage);
    Lark::GetSystem()->resourceManager = std::make_shared<Lark::ResourceManager>();

    // A failed load ends the program, so its short time cannot slip into the figures.
    auto loadScene = [] {
        auto scene = Lark::Scene::Create();
        if (!scene->LoadFromFile("level.xml")) {
            std::fprintf(stderr, "scene load failed: %s\n", scene->GetLastError().c_str());
            std::exit(1);
        }
        return scene;
    };
    // The clips are counted once, outside the timed rounds (pugixml's side
    // counts its nodes as it builds them).
    long clips = 0;
    {
        const auto scene = loadScene();
        // An explicit stack instead of recursion. The raw pointers hold because scene stays alive
        // to the end of this block. The root and the library count as clips themselves.
        std::vector<const Lark::ClipBase*> pending{scene->GetRoot().get(), scene->GetLibrary().get()};
        while (!pending.empty()) {
            const Lark::ClipBase* clip = pending.back();
            pending.pop_back();
            ++clips;
            for (const Lark::ClipPtr& child : clip->GetChildren()) pending.push_back(child.get());
        }
    }
    // The returned scene is dropped inside the timed call, so letting it go is measured as well.
    auto sceneLoader = [&loadScene] { return benchpair::Time([&loadScene] { loadScene(); }); };
    long nodes = 0;
    auto pugiTree = [&xml, &nodes] {
        return benchpair::Time([&xml, &nodes] {
            pugi::xml_document doc;
            // load_buffer parses a copy of its own and leaves xml intact for the next round. These
            // bytes come from memory, while the scene loader goes through the mounted level.xml.
            doc.load_buffer(xml.data(), xml.size());
            // Build only adds, so without this the count would grow with each round; as it is, the
            // last round's count gets printed.
            nodes = 0;
            auto tree = Build(doc.document_element(), nodes);
        });
    };
    // One round of each first, not counted.
    sceneLoader();
    pugiTree();
    benchpair::Pairs pairs;
    // The order of the two sides matches the labels given to Print below; swap one and the other
    // has to be swapped too.
    pairs.Run(rounds, pugiTree, sceneLoader);

    // The size really generated, a little over the one asked for.
    const double mb = static_cast<double>(xml.size()) / (1024.0 * 1024.0);
    std::printf("scene file: %.2f MB, %ld clips in the scene, %ld elements in pugixml's tree\n", mb, clips, nodes);
    pairs.Print("pugixml + node tree", "Scene::LoadFromFile", "pugixml time / scene time");

    Lark::GetSystem()->resourceManager.reset();
    Lark::ResourceManager::SetImageFactory(nullptr);
    Lark::DeinitFileSystem();
    std::error_code ec;
    // The error_code form does not throw, so a folder that cannot be removed does not spoil a
    // finished run.
    std::filesystem::remove_all(folder, ec);
    return 0;
}
