// Comma lists as level rows give them ("Customers" and the other list keys):
// SplitString with trimming over lists of 1 and 8 MB (narrow and wide), and
// a level file whose stage row holds an 8 MB "Customers" list, loaded as a
// scene with its configuration rows read and checked as the game does. Each
// of them should take time in proportion to the list: the 8 MB split well
// under 50 ms, the level well under a second.
//
//   bench_long_lists [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/data/DataProblems.h"
#include "framework/data/FileSystem.h"
#include "framework/data/StringUtils.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/level/LevelDataChecker.h"

namespace {

// "0.5, Patient01, 1.5, Patient02:1, ..." up to about `bytes`, with blanks
// around the commas as level files write them.
std::string CustomerList(std::size_t bytes)
{
    std::string list;
    list.reserve(bytes + 64);
    for (int i = 0; list.size() < bytes; ++i) {
        if (i > 0) list += ", ";
        list += std::to_string(i % 7) + ".5, Patient0" + std::to_string(1 + i % 5);
        if (i % 3 == 0) list += ":1";
    }
    return list;
}

void BM_SplitList(benchmark::State& state)
{
    const std::string list = CustomerList(static_cast<std::size_t>(state.range(0)) << 20);
    std::vector<std::string> parts;
    for (auto _ : state) {
        SplitString(list, parts, ",", true);
        benchmark::DoNotOptimize(parts.data());
    }
    state.counters["parts"] = static_cast<double>(parts.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_SplitList)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_SplitWideList(benchmark::State& state)
{
    const std::wstring list = ToWideString(CustomerList(static_cast<std::size_t>(state.range(0)) << 20));
    std::vector<std::wstring> parts;
    for (auto _ : state) {
        SplitWideString(list, parts, L",", true);
        benchmark::DoNotOptimize(parts.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_SplitWideList)->Arg(8)->Unit(benchmark::kMillisecond);

// A level file holding one stage row with the long list beside a patient
// row, in a private folder mounted for the file layer.
class LevelFolder {
public:
    explicit LevelFolder(std::size_t listBytes)
    {
        char pattern[] = "/tmp/bench_long_lists_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        folder_ = pattern;
        std::ofstream out(folder_ + "/level.xml", std::ios::binary);
        out << "<scene><root><clip name='Characters'/></root><variables>\n"
               "<struct name='Patient01Cfg' Template='P' Speed='100' Requests='1,2,3' Hearts='3'/>\n"
               "<struct name='Level00Cfg' Time='180' GoalPoints='1000' ExpertPoints='2000' Customers='"
            << CustomerList(listBytes) << "'/>\n</variables></scene>\n";
        if (!Lark::InitFileSystem(nullptr) || !Lark::MountArchive(folder_.c_str(), nullptr, false)) std::abort();
    }
    ~LevelFolder()
    {
        Lark::DeinitFileSystem();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

private:
    std::string folder_;
};

void BM_LevelWithLongList(benchmark::State& state)
{
    const LevelFolder folder(static_cast<std::size_t>(state.range(0)) << 20);
    Lark::SetDataProblemHook([](const std::string&) {});
    std::size_t rows = 0;
    for (auto _ : state) {
        auto scene = Lark::Scene::Create();
        if (!scene->LoadFromFile("level.xml")) state.SkipWithError("the level did not load");
        auto config = std::make_shared<TMedvaleConfig>();
        config->ReadRows(scene->GetVariableMap());
        CheckLevelData("level", scene, config);
        rows = config->GetAllConfigs().size();
    }
    state.counters["rows"] = static_cast<double>(rows);
    Lark::SetDataProblemHook(nullptr);
}
BENCHMARK(BM_LevelWithLongList)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
