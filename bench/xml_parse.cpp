// Parses one large generated scene-like XML file with the framework's pull
// parser, with pugixml and with expat, and prints each one's time and our
// parser's time over each peer's ("ours/peer time": below 1 means ours is
// faster).
//
//   bench_xml_parse [megabytes] [rounds] [cold runs]
//
// Warm: in this process, round by round, each parser once per round in an
// order that rotates every round. Freed memory stays in the process (malloc
// neither trims nor unmaps it), so no parser pays for page faults of memory
// it freed a round earlier.
// Cold: one parse in a fresh process (this program started again with
// "--cold NAME megabytes"), so every parser faults in all the memory it
// touches; the runs rotate the same way.
// Times are medians; each ratio is the median of the per-round ratios.
// Our parser reads the file as UTF-8 and decodes entities, as the game reads
// its XML files.
#include <expat.h>

#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <vector>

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

long ParseOurs(const std::string& xml) {
  Lark::XMLParser parser;
  parser.OpenMemory("scene.xml", xml.data(), xml.size(), Lark::UTFReader::kUtf8, false);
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

struct Parser {
  const char* name;
  long (*parse)(const std::string& xml);
};

const Parser kParsers[] = {
    {"Lark::XMLParser", ParseOurs},
    {"pugixml", ParsePugi},
    {"expat", ParseExpat},
};
constexpr int kParserCount = 3;

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// One timed parse; faults gets the page faults it took.
double TimeParse(const Parser& parser, const std::string& xml, long& items, long& faults) {
  const long faultsBefore = MinorFaults();
  const auto start = std::chrono::steady_clock::now();
  items = parser.parse(xml);
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
  faults = MinorFaults() - faultsBefore;
  return d.count();
}

// The child side of a cold run: prints "seconds items faults".
int RunColdChild(const char* name, double megabytes) {
  const std::string xml = MakeScene(static_cast<std::size_t>(megabytes * 1024 * 1024));
  for (const Parser& parser : kParsers) {
    if (std::strcmp(parser.name, name) != 0) continue;
    long items = 0, faults = 0;
    const double seconds = TimeParse(parser, xml, items, faults);
    std::printf("%.9f %ld %ld\n", seconds, items, faults);
    return 0;
  }
  return 1;
}

// Starts this program again for one cold parse; the seconds, or a negative
// value when the child failed.
double RunCold(const Parser& parser, double megabytes, long& items, long& faults) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const std::string size = std::to_string(megabytes);
  char self[] = "/proc/self/exe";
  char cold[] = "--cold";
  std::string name = parser.name;
  std::string sizeArg = size;
  char* args[] = {self, cold, name.data(), sizeArg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, self, &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t got;
  while ((got = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(got));
  close(fds[0]);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(out.c_str(), "%lf %ld %ld", &seconds, &items, &faults) != 3)
    return -1;
  return seconds;
}

struct Figures {
  std::vector<double> seconds[kParserCount];
  std::vector<double> faults[kParserCount];
  long items[kParserCount] = {};

  void Add(int parser, double time, long pageFaults) {
    seconds[parser].push_back(time);
    faults[parser].push_back(static_cast<double>(pageFaults));
  }
};

// The ratio is the median of the ratios of the rounds: the parsers of one
// round ran close together in time, under the same machine load.
void Report(const char* title, const Figures& f, double mb) {
  std::printf("%s\n", title);
  for (int p = 0; p < kParserCount; ++p) {
    const double t = Median(f.seconds[p]);
    std::printf("  %-18s %8.1f MB/s  %8.2f ms  %7.0f page faults  %ld elements+attributes\n", kParsers[p].name,
                mb / t, t * 1000.0, Median(f.faults[p]), f.items[p]);
  }
  for (int p = 1; p < kParserCount; ++p) {
    std::vector<double> ratios;
    for (std::size_t r = 0; r < f.seconds[0].size() && r < f.seconds[p].size(); ++r)
      ratios.push_back(f.seconds[0][r] / f.seconds[p][r]);
    std::printf("  ours/peer time (%s): %.2f\n", kParsers[p].name, Median(ratios));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--cold") == 0) return RunColdChild(argv[2], std::atof(argv[3]));

  const double megabytes = argc > 1 ? std::atof(argv[1]) : 8.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const int coldRuns = argc > 3 ? std::max(0, std::atoi(argv[3])) : 5;
  const std::string xml = MakeScene(static_cast<std::size_t>(megabytes * 1024 * 1024));
  const double mb = static_cast<double>(xml.size()) / (1024.0 * 1024.0);
  std::printf("scene-like XML: %.2f MB; warm: median of %d rounds; cold: median of %d fresh processes\n", mb, rounds,
              coldRuns);
#ifndef __OPTIMIZE__
  std::printf("note: built without optimisation; configure with -DCMAKE_BUILD_TYPE=Release for real figures\n");
#endif

  // Freed memory stays mapped in the process.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);

  Figures warm;
  long faults = 0;
  for (int p = 0; p < kParserCount; ++p) TimeParse(kParsers[p], xml, warm.items[p], faults);  // untimed warm-up
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < kParserCount; ++i) {
      const int p = (r + i) % kParserCount;
      const double seconds = TimeParse(kParsers[p], xml, warm.items[p], faults);
      warm.Add(p, seconds, faults);
    }
  }
  Report("warm (memory kept in the process):", warm, mb);

  bool differ = false;
  for (int p = 1; p < kParserCount; ++p) differ |= warm.items[p] != warm.items[0] || warm.items[p] < 0;

  if (coldRuns > 0) {
    Figures cold;
    for (int r = 0; r < coldRuns; ++r) {
      for (int i = 0; i < kParserCount; ++i) {
        const int p = (r + i) % kParserCount;
        const double seconds = RunCold(kParsers[p], megabytes, cold.items[p], faults);
        if (seconds < 0) {
          std::printf("cold run of %s failed\n", kParsers[p].name);
          return 1;
        }
        cold.Add(p, seconds, faults);
      }
    }
    Report("cold (one parse in a fresh process):", cold, mb);
    for (int p = 0; p < kParserCount; ++p) differ |= cold.items[p] != warm.items[p];
  }
  if (differ) {
    std::printf("warning: the parsers counted different items\n");
    return 1;
  }
  return 0;
}
