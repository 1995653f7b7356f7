// Parses one large generated scene-like XML file with the framework's pull
// parser, with pugixml and with expat, in one run, and prints each one's
// throughput and the pull parser's ratio to the others.
//
//   bench_xml_parse [megabytes] [rounds]

#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <pugixml.hpp>
#include <string>

#include "framework/data/XMLParser.h"

namespace {

// A scene file: nested layers and objects with many attributes, some text
// with entities and non-ASCII characters, comments.
std::string MakeScene(std::size_t targetBytes) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scene name=\"ward\" width=\"1024\" height=\"768\">\n";
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  char buf[512];
  for (int layer = 0; xml.size() < targetBytes; ++layer) {
    std::snprintf(buf, sizeof buf, " <layer id=\"layer%d\" z=\"%d\" visible=\"true\">\n  <!-- layer %d -->\n", layer,
                  layer * 10, layer);
    xml += buf;
    for (int obj = 0; obj < 50; ++obj) {
      std::snprintf(buf, sizeof buf,
                    "  <object id=\"obj_%d_%d\" type=\"sprite\" x=\"%u.5\" y=\"%u.25\" w=\"%u\" h=\"%u\" "
                    "image=\"images/ward/bed_%u.png\" alpha='%u' flipX=\"false\" anchor=\"center\">\n",
                    layer, obj, next() % 1024, next() % 768, 16 + next() % 200, 16 + next() % 200, next() % 40,
                    next() % 256);
      xml += buf;
      for (int k = 0; k < 3; ++k) {
        std::snprintf(buf, sizeof buf, "   <frame time=\"%u\" cell=\"%d\" sound=\"sfx_%u\"/>\n", next() % 5000, k,
                      next() % 30);
        xml += buf;
      }
      if (obj % 5 == 0) {
        xml += "   <caption lang=\"en\">Dr. Brisko &amp; nurse visit room ";
        xml += std::to_string(obj);
        xml += " \xe2\x80\x94 caf\xc3\xa9 &lt;quiet&gt;</caption>\n";
      }
      xml += "  </object>\n";
    }
    xml += " </layer>\n";
  }
  xml += "</scene>\n";
  return xml;
}

struct Result {
  double seconds = 1e30;
  long items = 0;
};

Result Measure(int rounds, const std::function<long()>& parse) {
  Result r;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    r.items = parse();
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    r.seconds = std::min(r.seconds, d.count());
  }
  return r;
}

long ParseOurs(const std::string& xml) {
  Lark::XMLParser parser;
  parser.OpenMemory("scene.xml", xml.data(), xml.size(), Lark::UTFReader::kSingleByte, true);
  Lark::XMLElement element;
  long items = 0;
  while (parser.NextElement(element)) {
    if (element.type == Lark::XMLElement::kStart) items += 1 + static_cast<long>(element.GetAttributeCount());
  }
  return parser.HasFailed() ? -1 : items;
}

long CountPugi(const pugi::xml_node& node) {
  long items = 0;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    items += 1;
    for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute()) ++items;
    items += CountPugi(child);
  }
  return items;
}

long ParsePugi(const std::string& xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return -1;
  return CountPugi(doc);
}

long ParseExpat(const std::string& xml) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  long items = 0;
  XML_SetUserData(parser, &items);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char*, const XML_Char** attrs) {
        long& n = *static_cast<long*>(data);
        ++n;
        for (; *attrs; attrs += 2) ++n;
      },
      nullptr);
  XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
  const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok ? items : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 8.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const std::string xml = MakeScene(static_cast<std::size_t>(megabytes * 1024 * 1024));
  const double mb = static_cast<double>(xml.size()) / (1024.0 * 1024.0);
  std::printf("scene-like XML: %.2f MB, best of %d rounds\n", mb, rounds);
#ifndef __OPTIMIZE__
  std::printf("note: built without optimisation; configure with -DCMAKE_BUILD_TYPE=Release for real figures\n");
#endif

  const Result ours = Measure(rounds, [&] { return ParseOurs(xml); });
  const Result pugi = Measure(rounds, [&] { return ParsePugi(xml); });
  const Result expat = Measure(rounds, [&] { return ParseExpat(xml); });
  auto line = [mb](const char* name, const Result& r) {
    std::printf("%-18s %8.1f MB/s  %8.2f ms  %ld elements+attributes\n", name, mb / r.seconds, r.seconds * 1000.0,
                r.items);
  };
  line("Lark::XMLParser", ours);
  line("pugixml", pugi);
  line("expat", expat);
  std::printf("ratio Lark/pugixml: %.2f\n", pugi.seconds / ours.seconds);
  std::printf("ratio Lark/expat:   %.2f\n", expat.seconds / ours.seconds);
  if (ours.items != pugi.items || ours.items != expat.items) {
    std::printf("warning: the parsers counted different items\n");
    return 1;
  }
  return 0;
}
