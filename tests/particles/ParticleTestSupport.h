#pragma once
// Shared pieces of the particle tests: a temporary folder mounted into the
// file layer, definition files written with the reader's own serialize code
// (XML at the current class version, binary at any class version), and a
// definition whose particles are easy to follow.

#include <gtest/gtest.h>
#include <physfs.h>
#include <stdlib.h>

#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/data/FileSystem.h"
#include "framework/particles/ParticleSystem.h"

namespace particletest {

// Writes a definition as an older class version stores it: the same bytes
// as TPfxParticleSystemInfo would produce with that version.
template <unsigned N>
struct InfoAtVersion {
    PFX::TPfxParticleSystemInfo* info;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        info->SerializeVersion(ar, N);
    }
};

}  // namespace particletest

namespace boost::serialization {
template <unsigned N>
struct version<particletest::InfoAtVersion<N>> {
    typedef mpl::int_<N> type;
    typedef mpl::integral_c_tag tag;
    BOOST_STATIC_CONSTANT(int, value = N);
};
}  // namespace boost::serialization

namespace particletest {

inline std::string XmlArchive(const PFX::TPfxParticleSystemInfo& info) {
    std::ostringstream out;
    {
        boost::archive::xml_oarchive archive(out);
        archive << boost::serialization::make_nvp("thePSinfo", info);
    }
    return out.str();
}

template <unsigned N = 5>
std::string BinaryArchive(const PFX::TPfxParticleSystemInfo& info) {
    PFX::TPfxParticleSystemInfo copy = info;
    std::ostringstream out;
    {
        boost::archive::binary_oarchive archive(out);
        if constexpr (N == 5) {
            archive << boost::serialization::make_nvp("thePSinfo", copy);
        } else {
            const InfoAtVersion<N> wrapper{&copy};
            archive << boost::serialization::make_nvp("thePSinfo", wrapper);
        }
    }
    return out.str();
}

// One particle a second at the origin, living long, with no motion, white.
inline PFX::TPfxParticleSystemInfo QuietInfo() {
    PFX::TPfxParticleSystemInfo info;
    info.mTextureName = "spark.png";
    info.nEmission = 0.0f;
    info.fLifetime = -1.0f;
    info.fParticleLifeMin = 100.0f;
    info.fParticleLifeMax = 100.0f;
    info.fSizeStart = 1.0f;
    info.fSizeEnd = 1.0f;
    for (PFX::pfxColor& c : info.m_colors) c = {1.0f, 1.0f, 1.0f, 1.0f};
    info.m_colorsActive = 2;
    return info;
}

// A temporary folder mounted as the file layer's root.
class FileFolder {
public:
    explicit FileFolder(const char* tag) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string("lark_") + tag + "_XXXXXX")).string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        path = pattern;
        if (PHYSFS_isInit()) Lark::DeinitFileSystem();
        EXPECT_TRUE(Lark::InitFileSystem("tests_particles"));
        EXPECT_EQ(Lark::MountArchive(path.string().c_str(), nullptr, false), 1);
    }
    ~FileFolder() {
        Lark::DeinitFileSystem();
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories((path / name).parent_path());
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    std::filesystem::path path;
};

}  // namespace particletest
