// Comma lists as level rows give them ("Customers" and the other list keys):
// SplitString with trimming over lists of 1 and 8 MB (narrow and wide), and
// a level file whose stage row holds an 8 MB "Customers" list, loaded as a
// scene with its configuration rows read, as the level screen does. Each of
// them takes time in proportion to the list: the 8 MB split well under
// 50 ms, the level (each load in fresh memory, as the game's one load of a
// level) well under a second.
//
//   bench_long_lists [Google Benchmark options]
#include <benchmark/benchmark.h>
#include <malloc.h>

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

namespace {

// "0.5, PatientFlu(1), 1.5, PatientCheckup, ..." up to about `bytes`, with
// blanks after the commas as level files write them.
std::string CustomerList(std::size_t bytes)
{
    std::string list;
    list.reserve(bytes + 64);
    for (int i = 0; list.size() < bytes; ++i) {
        if (i > 0) list += ", ";
        list += std::to_string(i % 7) + (i % 2 ? ".5, PatientFlu" : ".5, PatientCheckup");
        if (i % 3 == 0) list += "(1)";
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
               "<struct name='PatientFluCfg' Template='P' ID='Flu' Patience='3' Requests='0, Pills'/>\n"
               "<struct name='PatientCheckupCfg' Template='P' ID='Checkup' Patience='3' Requests='0, Chart'/>\n"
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
    std::size_t rows = 0, customers = 0;
    for (auto _ : state) {
        auto scene = Lark::Scene::Create();
        if (!scene->LoadFromFile("level.xml")) state.SkipWithError("the level did not load");
        auto config = std::make_shared<TMedvaleConfig>();
        config->ReadRows(scene->GetVariableMap());
        const auto stage = config->GetLevelConfig(0);
        customers = stage ? stage->customerNames.size() : 0;
        rows = config->GetAllConfigs().size();
        // What a load leaves goes back to the system, so that the next load
        // starts as the game's one load of a level does.
        state.PauseTiming();
        scene.reset();
        config.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["customers"] = static_cast<double>(customers);
    Lark::SetDataProblemHook(nullptr);
}
BENCHMARK(BM_LevelWithLongList)->Arg(8)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
