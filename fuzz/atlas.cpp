// Atlas descriptions: each input is written as the description "fuzz.xml" of
// a private atlas folder and read by a fresh resource manager that knows a
// few images; then every image is asked for, so that the placements read
// load from the atlas page (a small real file) or fall back to their own
// files (missing). Headless images and textures decode for real.
#include <physfs.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/data/FileSystem.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/resources/ResourceManager.h"
#include "fuzz/common/TempFolder.h"

namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

void WriteFile(const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(Folder() + "/" + name).parent_path());
  std::ofstream out(Folder() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An uncompressed 4 x 4 TGA.
std::string Page() {
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = 4;
  tga[14] = 4;
  tga[16] = 32;
  tga[17] = 0x28;
  tga.append(4 * 4 * 4, '\x7f');
  return tga;
}

std::shared_ptr<Lark::Image> MakeImage() { return std::make_shared<Lark::HeadlessImage>(); }
std::shared_ptr<Lark::ImageTexture> MakeTexture() { return std::make_shared<Lark::HeadlessTexture>(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  Folder() = fuzz_support::MakeScratchFolder("atlas");
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  });
  if (!Lark::InitFileSystem(nullptr) || !Lark::MountArchive(Folder().c_str(), nullptr, false)) abort();
  WriteFile("m.xml",
            "<ResourceManifest><Resources id='G'><Image id='A' path='img/a'/><Image id='B' path='img/b' "
            "format='hq'/><Image id='C' path='img/c' rows='2' cols='2'/></Resources></ResourceManifest>");
  WriteFile("tex/fuzz1.tga", Page());
  Lark::ResourceManager::SetImageFactory(&MakeImage);
  Lark::ResourceManager::SetTextureFactory(&MakeTexture);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteFile("atl/fuzz.xml", std::string(reinterpret_cast<const char*>(data), size));
  Lark::ResourceManager manager;
  manager.LoadResourceManifest("m.xml");
  manager.SetAtlasFolder("atl");
  manager.SetAtlasImageFolder("tex");
  manager.LoadAtlasDescriptions("fuzz");
  for (const char* id : {"A", "B", "C", "img/d", "img/a"}) manager.GetImage(id);
  manager.LoadGroup("G");
  return 0;
}
