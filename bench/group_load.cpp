// Group loading: 200 generated PNG pictures in a .pak (ZIP) archive, loaded
// as one resource group through the resource manager and its loader thread
// (headless images, which decode), against decoding the same files straight
// through the image readers on one thread. Both run in one process, side by
// side, in interleaved rounds; the ratio is direct time / group time (1.0 =
// no overhead), printed as the median of the rounds with its spread.
//
//   bench_group_load [rounds]

#include <physfs.h>
#include <stdlib.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/app/System.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/imagelib/ImageLib.h"
#include "framework/resources/ResourceManager.h"
#include "tools/common/PngWriter.h"
#include "PairedRatio.h"

namespace {

constexpr int kImages = 200;
constexpr int kSide = 128;

// Installed as the image factory in main before the first load, so the pictures the manager
// creates are headless ones.
std::shared_ptr<Lark::Image> MakeImage() { return std::make_shared<Lark::HeadlessImage>(); }

// A picture with some structure, so that it compresses like art does.
std::vector<uint8_t> Picture(int seed) {
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Row-major, four bytes a pixel: x = 3, y = 2 starts at byte (2 * 128 + 3) * 4 = 1036.
            uint8_t* p = &rgba[(size_t(y) * kSide + x) * 4];
            // The cast keeps the low eight bits, so large seeds wrap: x = 127 with seed 199 gives
            // 453, stored as 197. The seed shifts all three colour channels, so the pictures
            // differ from each other.
            p[0] = uint8_t(x * 2 + seed);
            p[1] = uint8_t(y * 2 + seed * 3);
            p[2] = uint8_t((x ^ y) + seed);
            // An opaque disc of radius 60 around (64, 64); outside it alpha is 40, so the pictures
            // have real partial transparency.
            p[3] = uint8_t(((x - 64) * (x - 64) + (y - 64) * (y - 64)) < 3600 ? 255 : 40);
        }
    return rgba;
}

// Declared here because main calls it; the definition below main reopens the same unnamed
// namespace.
bool WriteStoredZip(const std::string& zipPath, const std::filesystem::path& root);

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number, and max raises that, like a negative count, to 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/lark_bench_group_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::filesystem::path dir(pattern);
    const std::filesystem::path pics = dir / "src" / "images";
    std::filesystem::create_directories(pics);
    std::string manifest = "<ResourceManifest><Resources id='Bench'><SetDefaults path='images'/>";
    for (int i = 0; i < kImages; ++i) {
        const std::string name = "pic" + std::to_string(i);
        if (!WriteRgbaPng("bench_group_load", (pics / (name + ".png")).string(), kSide, kSide, Picture(i)))
            return 1;
        manifest += "<Image id='" + name + "' path='" + name + "'/>";
    }
    manifest += "</Resources></ResourceManifest>";
    {
        // Closed before WriteStoredZip runs, so that the buffered text is on disk when the archive
        // is built from src.
        FILE* f = std::fopen((dir / "src" / "manifest.xml").c_str(), "wb");
        if (!f) return 1;
        std::fwrite(manifest.data(), 1, manifest.size(), f);
        std::fclose(f);
    }
    const std::string pak = (dir / "Bench.pak").string();
    if (!WriteStoredZip(pak, dir / "src")) return 1;

    // Entry names are relative to src, so both sides open plain names such as manifest.xml and
    // images/pic0.png.
    if (!Lark::InitFileSystem(argv[0]) || Lark::MountArchive(pak.c_str(), nullptr, false) != 1) return 1;
    Lark::ResourceManager::SetImageFactory(&MakeImage);

    auto throughTheLoader = [] {
        // Through the manager and its loader thread.
        auto manager = std::make_shared<Lark::ResourceManager>();
        // Each round gets a new manager, and parsing the manifest and finding the group stay
        // outside the timed part.
        Lark::GetSystem()->resourceManager = manager;
        if (!manager->LoadResourceManifest("manifest.xml")) std::exit(1);
        std::shared_ptr<Lark::cResInstance> group = manager->GetResGroup("Bench");
        const benchpair::Sample seconds = benchpair::Time([&group] {
            group->QueueLoad();
            Lark::StartResourceLoader();
            // Without this wait the sample would cover little more than queueing, and IsLoaded
            // below could be asked too early.
            Lark::WaitForResourceLoader();
        });
        if (!group->IsLoaded()) {
            std::fprintf(stderr, "group did not load: %s\n", manager->GetLastError().c_str());
            std::exit(1);
        }
        // The group, the system's pointer and the local one are let go after the clock has
        // stopped, so teardown is not counted.
        group.reset();
        Lark::GetSystem()->resourceManager.reset();
        manager.reset();
        return seconds;
    };
    auto straightThroughTheReaders = [] {
        return benchpair::Time([] {
            for (int i = 0; i < kImages; ++i) {
                // Declared inside the loop, so each picture's pixels are freed before the next is
                // decoded, within the measured time.
                std::unique_ptr<uint32_t[]> pixels;
                int w = 0;
                int h = 0;
                if (!ImageLib::LoadImagePixels("images/pic" + std::to_string(i) + ".png", pixels, w, h, false))
                    std::exit(1);
            }
        });
    };
    // One round of each first, not counted (files cached, code paged in).
    throughTheLoader();
    straightThroughTheReaders();
    benchpair::Pairs pairs;
    // The direct side goes first, matching the label order in Print: 80 ms direct against 100 ms
    // for the group reads as 0.8.
    pairs.Run(rounds, straightThroughTheReaders, throughTheLoader);
    std::printf("group_load: %d PNGs of %dx%d from a .pak\n", kImages, kSide, kSide);
    pairs.Print("straight through the image readers", "through the manager's loader thread", "direct / group");
    // The archive lies in the temporary folder, so the file system is shut down before that folder
    // is removed. The error_code overload keeps a failed removal from throwing.
    Lark::DeinitFileSystem();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}

namespace {

// A ZIP archive with every file of root stored uncompressed (the pictures
// are PNGs, compressed already).
bool WriteStoredZip(const std::string& zipPath, const std::filesystem::path& root) {
    FILE* out = std::fopen(zipPath.c_str(), "wb");
    if (!out) return false;
    // ZIP fields are little-endian. Writing bytes by shifting gives that order on any host:
    // 0x04034b50 comes out as 50 4b 03 04.
    auto put16 = [&](std::string& s, unsigned v) {
        s += char(v & 0xFF);
        s += char((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::string& s, unsigned long v) {
        put16(s, unsigned(v & 0xFFFF));
        put16(s, unsigned((v >> 16) & 0xFFFF));
    };
    // Directory records gather here while headers and data go straight to the file, because the
    // central directory follows the last entry.
    std::string central;
    unsigned long offset = 0;
    unsigned count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Folders get no entry of their own; names such as images/pic0.png carry them.
        if (!entry.is_regular_file()) continue;
        const std::string name = std::filesystem::relative(entry.path(), root).generic_string();
        // Read whole before anything is written, since the checksum and size stand in the header
        // ahead of the data.
        std::string data;
        {
            FILE* in = std::fopen(entry.path().c_str(), "rb");
            if (!in) return false;
            char buffer[65536];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) data.append(buffer, n);
            std::fclose(in);
        }
        const unsigned long crc = crc32(0L, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
        std::string local;
        put32(local, 0x04034b50);
        put16(local, 10);
        put16(local, 0);
        // Method 0 means stored, which is why the compressed and uncompressed sizes below are the
        // same number.
        put16(local, 0);
        put16(local, 0);
        put16(local, 0);
        put32(local, crc);
        put32(local, data.size());
        put32(local, data.size());
        put16(local, unsigned(name.size()));
        put16(local, 0);
        local += name;
        std::fwrite(local.data(), 1, local.size(), out);
        std::fwrite(data.data(), 1, data.size(), out);
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, crc);
        put32(central, data.size());
        put32(central, data.size());
        put16(central, unsigned(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        // Where this file's local header begins, so offset may only be advanced after this record
        // is built.
        put32(central, offset);
        central += name;
        // A local header is 30 bytes plus the name: manifest.xml with 1000 bytes of data moves
        // offset by 30 + 12 + 1000 = 1042.
        offset += local.size() + data.size();
        ++count;
    }
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, count);
    put16(end, count);
    put32(end, central.size());
    // After the loop offset equals all bytes written so far, which is where the central directory
    // starts.
    put32(end, offset);
    put16(end, 0);
    std::fwrite(central.data(), 1, central.size(), out);
    std::fwrite(end.data(), 1, end.size(), out);
    // fclose flushes what is still buffered, so a failure of that last write also returns false.
    return std::fclose(out) == 0;
}

}  // namespace
