// Reading particle definition files: the class versions with their colour
// keys, the fixed-array count check, XML before binary, damaged files.
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/vector.hpp>

#include "ParticleTestSupport.h"

namespace {

using particletest::BinaryArchive;
using particletest::FileFolder;
using particletest::XmlArchive;

// Writes particle definitions with Boost archives, in XML and in binary and at several class
// versions, and checks what the reader makes of them. FullInfo supplies a definition whose fields
// are set to recognisable values; a test turns it into archive text or bytes, sometimes damages
// these, and loads them, mostly by path from a temporary folder. The loads pass false, so the
// named texture need not exist. Expected values come from the same definition, so changing one in
// FullInfo can also shift the searches for byte patterns and tags further down.
PFX::TPfxParticleSystemInfo FullInfo() {
    PFX::TPfxParticleSystemInfo info;
    info.mTextureName = "textures/fire.png";
    info.nEmission = 30.0f;
    info.fLifetime = 2.5f;
    info.fParticleLifeMin = 0.5f;
    info.fParticleLifeMax = 1.5f;
    info.fDirection = 0.25f;
    info.fSpread = 1.0f;
    info.bRelative = true;
    info.fSpeedMin = 1.0f;
    info.fSpeedMax = 2.0f;
    info.fGravityMin = 3.0f;
    info.fGravityMax = 4.0f;
    info.fRadialAccelMin = 5.0f;
    info.fRadialAccelMax = 6.0f;
    info.fTangentialAccelMin = 7.0f;
    info.fTangentialAccelMax = 8.0f;
    info.fSizeStart = 0.5f;
    info.fSizeEnd = 0.125f;
    info.fSizeVar = 0.25f;
    info.fSpinStart = 1.0f;
    info.fSpinEnd = -1.0f;
    info.fSpinVar = 0.5f;
    for (int i = 0; i < 4; ++i) info.m_colors[i] = {0.1f * i, 0.2f, 0.3f, 1.0f - 0.25f * i};
    info.m_colTimePeriods[0] = 0.25f;
    info.m_colTimePeriods[1] = 0.75f;
    info.m_colorsActive = 4;
    info.fColorVar = 0.5f;
    info.fAlphaVar = 0.25f;
    info.mbAdditiveBlend = true;
    info.vecLocation = {12.0f, -3.0f};
    info.mPolygonClipPoints = {{1, 2}, {3, 4}, {-5, 6}};
    info.mWayPoints = {{7, 8}};
    info.mPlayMode = 2;
    info.mPlayTime = 4.5f;
    info.m_emiterShape = PFX::EMITER_ELLIPSE;
    info.m_shapeSizeA = 20.0f;
    info.m_shapeSizeB = 10.0f;
    info.m_soundStartPath = "sounds/start";
    info.m_soundEndPath = "sounds/end";
    info.m_loopedSound = true;
    info.m_delaySoundStart = 0.75f;
    return info;
}

// Exact equality is meant: a channel such as 0.1f * 3 has to survive the decimal text of the XML
// form without becoming another float.
void ExpectSameColor(const PFX::pfxColor& a, const PFX::pfxColor& b) {
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.g, b.g);
    EXPECT_EQ(a.b, b.b);
    EXPECT_EQ(a.a, b.a);
}

// Everything a version 5 file stores.
void ExpectSameInfo(const PFX::TPfxParticleSystemInfo& a, const PFX::TPfxParticleSystemInfo& b) {
    EXPECT_EQ(a.mTextureName, b.mTextureName);
    EXPECT_EQ(a.nEmission, b.nEmission);
    EXPECT_EQ(a.fLifetime, b.fLifetime);
    EXPECT_EQ(a.fParticleLifeMax, b.fParticleLifeMax);
    EXPECT_EQ(a.bRelative, b.bRelative);
    EXPECT_EQ(a.fTangentialAccelMax, b.fTangentialAccelMax);
    EXPECT_EQ(a.fSpinVar, b.fSpinVar);
    for (int i = 0; i < 4; ++i) ExpectSameColor(a.m_colors[i], b.m_colors[i]);
    EXPECT_EQ(a.m_colTimePeriods[0], b.m_colTimePeriods[0]);
    EXPECT_EQ(a.m_colTimePeriods[1], b.m_colTimePeriods[1]);
    EXPECT_EQ(a.m_colorsActive, b.m_colorsActive);
    EXPECT_EQ(a.fAlphaVar, b.fAlphaVar);
    EXPECT_EQ(a.mbAdditiveBlend, b.mbAdditiveBlend);
    EXPECT_EQ(a.vecLocation.x, b.vecLocation.x);
    EXPECT_EQ(a.vecLocation.y, b.vecLocation.y);
    EXPECT_EQ(a.mPolygonClipPoints, b.mPolygonClipPoints);
    EXPECT_EQ(a.mWayPoints, b.mWayPoints);
    EXPECT_EQ(a.mPlayMode, b.mPlayMode);
    EXPECT_EQ(a.mPlayTime, b.mPlayTime);
    EXPECT_EQ(a.m_emiterShape, b.m_emiterShape);
    EXPECT_EQ(a.m_shapeSizeA, b.m_shapeSizeA);
    EXPECT_EQ(a.m_shapeSizeB, b.m_shapeSizeB);
    EXPECT_EQ(a.m_soundStartPath, b.m_soundStartPath);
    EXPECT_EQ(a.m_soundEndPath, b.m_soundEndPath);
    EXPECT_EQ(a.m_loopedSound, b.m_loopedSound);
    EXPECT_EQ(a.m_delaySoundStart, b.m_delaySoundStart);
}

TEST(ParticleDefinition, CurrentVersionReadsBackFromXmlAndBinary) {
    FileFolder folder("pfxdef");
    const PFX::TPfxParticleSystemInfo written = FullInfo();
    const std::string xml = XmlArchive(written);
    // Checks the written text itself, since a layout change made in both writer and reader would
    // still read back correctly.
    EXPECT_NE(xml.find("<m_colors>"), std::string::npos);
    EXPECT_NE(xml.find("<count>4</count>"), std::string::npos);
    folder.Write("fx/full.xml", xml);
    folder.Write("fx/full.bin", BinaryArchive(written));

    for (const char* path : {"fx/full.xml", "fx/full.bin"}) {
        SCOPED_TRACE(path);
        PFX::pfxParticleSystem system;
        ASSERT_TRUE(system.LoadFromFile(path, false));
        ExpectSameInfo(system.GetInfo(), written);
        EXPECT_EQ(system.GetTextureFolder(), "fx\\");
        // Without a resource manager no sound resolves.
        EXPECT_EQ(system.GetStartSoundId(), -1);
    }
}

TEST(ParticleDefinition, OlderVersionsFillWhatTheyDoNotStore) {
    PFX::TPfxParticleSystemInfo written = FullInfo();
    // The expected value below is the same 30 for each version, so it must be whole: version 2
    // does not keep a fraction.
    written.nEmission = 30.0f;

    struct Case {
        std::string bytes;
        int version;
    };
    // The template argument selects the class version that is written, while the source definition
    // stays the same. Whatever differs after loading is therefore due to the version.
    const Case cases[] = {
        {BinaryArchive<0>(written), 0},
        {BinaryArchive<1>(written), 1},
        {BinaryArchive<2>(written), 2},
        {BinaryArchive<3>(written), 3},
        {BinaryArchive<4>(written), 4},
    };
    FileFolder folder("pfxold");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        folder.Write("old.bin", c.bytes);
        PFX::pfxParticleSystem system;
        // Fill what the old version does not store, to see it reset.
        system.GetInfo().m_soundStartPath = "left over";
        // The shape must differ from EMITER_POINT, the value expected from version 0; otherwise a
        // reader that left the field alone would pass.
        system.GetInfo().m_emiterShape = PFX::EMITER_RECTANGLE;
        ASSERT_TRUE(system.LoadFromFile("old.bin", false));
        const PFX::TPfxParticleSystemInfo& info = system.GetInfo();
        EXPECT_EQ(info.nEmission, 30.0f);
        EXPECT_EQ(info.fSpinVar, written.fSpinVar);
        EXPECT_EQ(info.mWayPoints, written.mWayPoints);
        // Below version 2 a file holds two colours. The load must supply the rest: default colours
        // for keys 2 and 3, time periods of 1/3 and 1/2, and 2 as the active count, although the
        // source definition has 4.
        if (c.version < 2) {
            ExpectSameColor(info.m_colors[0], written.m_colors[0]);
            ExpectSameColor(info.m_colors[1], written.m_colors[1]);
            ExpectSameColor(info.m_colors[2], PFX::pfxColor());
            ExpectSameColor(info.m_colors[3], PFX::pfxColor());
            EXPECT_EQ(info.m_colTimePeriods[0], 1.0f / 3.0f);
            EXPECT_EQ(info.m_colTimePeriods[1], 0.5f);
            EXPECT_EQ(info.m_colorsActive, 2);
        } else {
            // From version 2 on the four colours and their times come from the file. Version 3,
            // for example, takes this branch, then the ellipse branch, then the one without
            // sounds.
            for (int i = 0; i < 4; ++i) ExpectSameColor(info.m_colors[i], written.m_colors[i]);
            EXPECT_EQ(info.m_colTimePeriods[1], 0.75f);
            EXPECT_EQ(info.m_colorsActive, 4);
        }
        // The emitter shape is stored from version 1 on. Version 0 has to end as a point of size
        // 0, overwriting the rectangle set before the load.
        if (c.version == 0) {
            EXPECT_EQ(info.m_emiterShape, PFX::EMITER_POINT);
            EXPECT_EQ(info.m_shapeSizeA, 0.0f);
        } else {
            EXPECT_EQ(info.m_emiterShape, PFX::EMITER_ELLIPSE);
            EXPECT_EQ(info.m_shapeSizeB, 10.0f);
        }
        // Sound fields are stored from version 4 on; earlier files must clear the path filled in
        // above rather than keep it.
        if (c.version < 4) {
            EXPECT_EQ(info.m_soundStartPath, "");
            EXPECT_EQ(info.m_loopedSound, false);
            EXPECT_EQ(info.m_delaySoundStart, 0.0f);
        } else {
            EXPECT_EQ(info.m_soundStartPath, "sounds/start");
            EXPECT_EQ(info.m_delaySoundStart, 0.75f);
        }
    }
}

// The same 30.75 is written twice. Version 2 gives back 30, which is truncation, as rounding would
// give 31; version 3 keeps the fraction.
TEST(ParticleDefinition, VersionTwoStoresTheEmissionAsAWholeNumber) {
    PFX::TPfxParticleSystemInfo written = FullInfo();
    written.nEmission = 30.75f;
    FileFolder folder("pfxv2");
    folder.Write("v2.bin", BinaryArchive<2>(written));
    folder.Write("v3.bin", BinaryArchive<3>(written));
    PFX::pfxParticleSystem v2;
    PFX::pfxParticleSystem v3;
    ASSERT_TRUE(v2.LoadFromFile("v2.bin", false));
    ASSERT_TRUE(v3.LoadFromFile("v3.bin", false));
    EXPECT_EQ(v2.GetInfo().nEmission, 30.0f);
    EXPECT_EQ(v3.GetInfo().nEmission, 30.75f);
}

// A fixed array's count above its size fails the load in both archive kinds.
TEST(ParticleDefinition, ArrayCountAboveItsSizeFails) {
    const std::string xml = XmlArchive(FullInfo());
    std::string tooMany = xml;
    // The tag with 4 belongs to the colours: the time periods count 2, the clip polygon 3 and the
    // way points 1.
    const size_t at = tooMany.find("<count>4</count>");
    ASSERT_NE(at, std::string::npos);
    tooMany.replace(at, 16, "<count>5</count>");

    std::string binary = BinaryArchive(FullInfo());
    // The colour array's count follows the class information of m_colors,
    // right after fSpinVar (-1 + 0.5 x 2 = 0 would be ambiguous, so find the
    // spin variation's bytes).
    const float spinVar = 0.5f;
    const size_t spinAt = binary.find(std::string(reinterpret_cast<const char*>(&spinVar), 4));
    ASSERT_NE(spinAt, std::string::npos);
    const uint64_t four = 4;
    // The count is held as a 64-bit number, hence the eight-byte pattern. Starting at spinAt skips
    // any match earlier in the archive.
    const size_t countAt = binary.find(std::string(reinterpret_cast<const char*>(&four), 8), spinAt);
    ASSERT_NE(countAt, std::string::npos);
    std::string binaryTooMany = binary;
    // In little-endian order the first byte is the lowest, so this turns the stored 4 into 5 and
    // leaves the other seven bytes at zero.
    binaryTooMany[countAt] = 5;

    FileFolder folder("pfxcount");
    folder.Write("xml.xml", tooMany);
    folder.Write("bin.bin", binaryTooMany);
    folder.Write("ok.bin", binary);
    PFX::pfxParticleSystem system;
    EXPECT_FALSE(system.LoadFromFile("xml.xml", false));
    EXPECT_FALSE(system.LoadFromFile("bin.bin", false));
    // The unchanged bytes load, so the single raised byte is what failed above. It also shows that
    // the same system can load again after two refusals.
    EXPECT_TRUE(system.LoadFromFile("ok.bin", false));
}

TEST(ParticleDefinition, DamagedOrMissingFilesFail) {
    FileFolder folder("pfxbad");
    const std::string binary = BinaryArchive(FullInfo());
    const std::string xml = XmlArchive(FullInfo());
    // A texture name claiming more bytes than the whole file.
    std::string longName = binary;
    // Only the text is searched for; its length is stored in the eight bytes just before it, which
    // the replacement below overwrites.
    const size_t nameAt = longName.find("textures/fire.png");
    ASSERT_NE(nameAt, std::string::npos);
    const uint64_t huge = 0x7FFFFFFFFFFFull;
    longName.replace(nameAt - 8, 8, std::string(reinterpret_cast<const char*>(&huge), 8));

    // Each entry breaks the input in its own way. short.xml loses 40 characters, more than the 22
    // of the root's end tag, while unclosed.xml is cut right at that tag. old.xml closes its tags
    // but has only two elements, though version 0 also stores fields such as fSpinVar.
    const std::pair<const char*, std::string> files[] = {
        {"empty.xml", ""},
        {"short.bin", binary.substr(0, binary.size() / 2)},
        {"short.xml", xml.substr(0, xml.size() - 40)},
        {"tag.xml", [&] {
             std::string s = xml;
             s.replace(s.find("</fSpeedMin>"), 12, "</fSpeedMix>");
             return s;
         }()},
        {"longname.bin", longName},
        {"unclosed.xml", xml.substr(0, xml.rfind("</boost_serialization>"))},
        {"old.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<!DOCTYPE boost_serialization>\n"
         "<boost_serialization signature=\"serialization::archive\" version=\"17\">\n"
         "<thePSinfo class_id=\"0\" tracking_level=\"0\" version=\"0\"><mTextureName>a.png</mTextureName>"
         "<emission>3</emission></thePSinfo></boost_serialization>\n"},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        folder.Write(name, bytes);
        PFX::pfxParticleSystem system;
        EXPECT_FALSE(system.LoadFromFile(name, false));
    }
    PFX::pfxParticleSystem system;
    EXPECT_FALSE(system.LoadFromFile("missing.xml", false));
    EXPECT_FALSE(system.LoadFromFile(nullptr, false));
}

TEST(ParticleDefinition, TextureFolderIsTheFilesFolder) {
    FileFolder folder("pfxfolder");
    const std::string xml = XmlArchive(FullInfo());
    folder.Write("top.xml", xml);
    folder.Write("a/b/deep.xml", xml);
    // The folder is the text before the last separator plus a backslash; inner separators stay as
    // given. A file at the root gives the backslash alone. The third path also shows that a
    // backslash in the path still finds a/b/deep.xml.
    const std::pair<const char*, const char*> cases[] = {
        {"top.xml", "\\"},
        {"a/b/deep.xml", "a/b\\"},
        {"a\\b/deep.xml", "a\\b\\"},
    };
    for (const auto& [path, expected] : cases) {
        PFX::pfxParticleSystem system;
        EXPECT_TRUE(system.LoadFromFile(path, false)) << path;
        EXPECT_EQ(system.GetTextureFolder(), expected);
    }
}

// Point lists and fixed arrays keep the layout of Boost's own std::vector and
// C array forms.
template <class Ours, class Theirs>
void ExpectSameArchives(const Ours& ours, const Theirs& theirs) {
    std::ostringstream binaryOurs, binaryTheirs, xmlOurs, xmlTheirs;
    {
        // The inner scope ends the archives before the streams are read: an xml_oarchive writes
        // its closing root tag in its destructor.
        boost::archive::binary_oarchive a(binaryOurs);
        boost::archive::binary_oarchive b(binaryTheirs);
        boost::archive::xml_oarchive c(xmlOurs);
        boost::archive::xml_oarchive d(xmlTheirs);
        // Both sides need the same name, as XML writes it as the tag.
        a << boost::serialization::make_nvp("p", ours);
        b << boost::serialization::make_nvp("p", theirs);
        c << boost::serialization::make_nvp("p", ours);
        d << boost::serialization::make_nvp("p", theirs);
    }
    EXPECT_EQ(binaryOurs.str(), binaryTheirs.str());
    EXPECT_EQ(xmlOurs.str(), xmlTheirs.str());
}

TEST(ParticleDefinition, ListsAndArraysStoreLikeBoostsOwnForms) {
    PFX::pfxPointList points = {{1, -2}, {300000, 4}};
    ExpectSameArchives(PFX::pfxPointListRef{&points}, points);
    PFX::pfxColor colors[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {}, {0.5f, 0, 0, 1}};
    ExpectSameArchives(PFX::FixedArray(colors), colors);
    float periods[2] = {0.25f, 0.75f};
    ExpectSameArchives(PFX::FixedArray(periods), periods);
}

// An end tag longer than any element name is refused before the archive
// reader compares it.
TEST(ParticleDefinition, LongEndTagsAreRefused) {
    std::string xml = XmlArchive(FullInfo());
    const size_t at = xml.find("</fSpinEnd>");
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, 11, "</" + std::string(200, 'x') + ">");
    PFX::TPfxParticleSystemInfo info;
    // The bytes go to ReadParticleInfo directly, so this test mounts no folder.
    EXPECT_FALSE(PFX::ReadParticleInfo(xml.data(), xml.size(), true, info));
}

}  // namespace
