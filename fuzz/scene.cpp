// Scene files: the input holds two files separated by a zero byte, written
// as "scene.xml" and "second.xml" in a private temporary folder. The first is
// loaded as a scene (it may include or merge the second, and itself), then a
// fixed scene includes the second as a library and merges the first into its
// root and its variables. Afterwards every variable is read, every timeline
// stepped and sent to its named frames, every sound clip played, switched and
// stopped on the headless sound output (the sound "s" is a short tone), every
// graph searched.
#include <physfs.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/common/AudioFuzz.h"
#include "framework/app/System.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/DataProblems.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SoundXAudio.h"
#include "framework/scene/TimeAnimation.h"
#include "tools/common/SoundWriters.h"

namespace {

constexpr const char* kWrapper =
    "<scene><library><include name='second.xml'/></library>"
    "<root><merge scene='scene.xml'/></root>"
    "<variables><merge scene='scene.xml'/></variables></scene>";

std::shared_ptr<Lark::Image> MakeHeadlessImage() { return std::make_shared<Lark::HeadlessImage>(); }

void Write(const std::string& name, const char* data, std::size_t size) {
  std::ofstream out(fuzz_support::Folder() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
}

void Exercise(Lark::Scene& scene) {
  for (const auto& variable : scene.GetVariableList()) {
    std::string s;
    int i = 0;
    float f = 0;
    bool b = false;
    variable->GetString("name", s, "");
    variable->GetInt("count", i, 0);
    variable->GetFloat("Time", f, 0);
    variable->GetBool("on", b, false);
    variable->Clone();
  }
  std::vector<Lark::ClipPtr> pending{scene.GetRoot(), scene.GetLibrary()};
  int visited = 0;
  while (!pending.empty() && visited < 10000) {
    const Lark::ClipPtr clip = pending.back();
    pending.pop_back();
    if (!clip) continue;
    ++visited;
    if (auto timeline = Lark::ClipContentAs<Lark::TTimeAnimation>(clip)) {
      timeline->Update(0.51f);
      timeline->Update(2.0f);
      for (const auto& [name, records] : timeline->GetNamedFrames()) timeline->GetNextNamedFrameIndex(name);
      timeline->Restart();
      timeline->StepFrames(3);
      timeline->Clone();
    }
    if (auto sound = Lark::ClipContentAs<Lark::TSoundXAudio>(clip)) {
      sound->Play();
      sound->SetVolume(0.5f);
      sound->Clone();
      sound->ChangeSound("s");
      sound->Play();
      sound->Stop();
    }
    for (const Lark::ClipPtr& child : clip->GetChildren()) pending.push_back(child);
  }
  for (const Lark::TGraph& graph : scene.GetGraphs()) {
    const auto& nodes = graph.GetNodes();
    if (nodes.size() >= 2) graph.GetPath(nodes.front(), nodes.back(), -1);
  }
  scene.Update(0.016f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  AudioFuzzInit("scene");
  const std::string tone = soundfiles::PcmWave(1, 22050, std::vector<int16_t>(220, 4000));
  Write("s.wav", tone.data(), tone.size());
  Lark::ResourceManager::SetImageFactory(&MakeHeadlessImage);
  auto sounds = std::make_shared<Lark::DSoundManager>();
  sounds->Init();
  Lark::GetSystem()->soundManager = sounds;
  Lark::GetSystem()->resourceManager = std::make_shared<Lark::ResourceManager>();
  // Thousands of loads would fill the output with their reports.
  Lark::SetDataProblemHook([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* split = std::memchr(bytes, 0, size);
  const std::size_t first = split ? static_cast<std::size_t>(static_cast<const char*>(split) - bytes) : size;
  Write("scene.xml", bytes, first);
  Write("second.xml", bytes + first + (split ? 1 : 0), size - first - (split ? 1 : 0));
  Write("wrapper.xml", kWrapper, std::strlen(kWrapper));

  auto scene = Lark::Scene::Create();
  scene->LoadFromFile("scene.xml");
  Exercise(*scene);
  auto wrapper = Lark::Scene::Create();
  wrapper->LoadFromFile("wrapper.xml");
  Exercise(*wrapper);
  return 0;
}
