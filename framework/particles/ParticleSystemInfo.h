#pragma once
// A particle system's definition and its archive form. Definition files are
// Boost serialization archives (XML or binary) of one TPfxParticleSystemInfo
// stored as "thePSinfo"; the same serialize code reads them here and writes
// them in the authoring tool.

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/graphics/TPoint.h"

namespace PFX {

struct pfxColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        ar& boost::serialization::make_nvp("r", r);
        ar& boost::serialization::make_nvp("g", g);
        ar& boost::serialization::make_nvp("b", b);
        ar& boost::serialization::make_nvp("a", a);
    }
};

struct pfxVector {
    float x = 0.0f;
    float y = 0.0f;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        ar& boost::serialization::make_nvp("x", x);
        ar& boost::serialization::make_nvp("y", y);
    }
};

enum pfxEmiterShape : int { EMITER_POINT = 0, EMITER_ELLIPSE = 1, EMITER_RECTANGLE = 2 };

using pfxPointList = std::vector<Lark::TPoint<int>>;

// The archive form of a point list: "count", "item_version", then the points
// as "item" (the layout of a serialized std::vector). Loading reads point by
// point, so a count that the input cannot back ends at the input's end
// instead of reserving room for it.
struct pfxPointListRef {
    pfxPointList* points;

    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const {
        boost::serialization::collection_size_type count(points->size());
        const boost::serialization::item_version_type itemVersion(
            boost::serialization::version<Lark::TPoint<int>>::value);
        ar << boost::serialization::make_nvp("count", count);
        ar << boost::serialization::make_nvp("item_version", itemVersion);
        for (const Lark::TPoint<int>& p : *points) ar << boost::serialization::make_nvp("item", p);
    }
    template <class Archive>
    void load(Archive& ar, const unsigned int /*version*/) {
        boost::serialization::collection_size_type count;
        boost::serialization::item_version_type itemVersion(0);
        ar >> boost::serialization::make_nvp("count", count);
        if (boost::archive::library_version_type(3) < ar.get_library_version())
            ar >> boost::serialization::make_nvp("item_version", itemVersion);
        points->clear();
        for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
            Lark::TPoint<int> p;
            ar >> boost::serialization::make_nvp("item", p);
            points->push_back(p);
        }
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

// The longest string a binary archive being read may hold (its own size):
// a length beyond it is damage, not a string to make room for.
std::size_t& BinaryStringLimit();

template <class Archive>
void SerializeDefinitionString(Archive& ar, const char* name, std::string& s) {
    if constexpr (std::is_same_v<Archive, boost::archive::binary_iarchive>) {
        std::size_t length = 0;
        ar >> length;
        if (length > BinaryStringLimit())
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
        s.assign(length, '\0');
        if (length > 0) ar.load_binary(s.data(), length);
    } else {
        ar& boost::serialization::make_nvp(name, s);
    }
}

class TPfxParticleSystemInfo {
public:
    std::string mTextureName;
    float nEmission = 0.0f;
    float fLifetime = 0.0f;
    float fParticleLifeMin = 0.0f;
    float fParticleLifeMax = 0.0f;
    float fDirection = 0.0f;
    float fSpread = 0.0f;
    bool bRelative = false;
    float fSpeedMin = 0.0f;
    float fSpeedMax = 0.0f;
    float fGravityMin = 0.0f;
    float fGravityMax = 0.0f;
    float fRadialAccelMin = 0.0f;
    float fRadialAccelMax = 0.0f;
    float fTangentialAccelMin = 0.0f;
    float fTangentialAccelMax = 0.0f;
    float fSizeStart = 0.0f;
    float fSizeEnd = 0.0f;
    float fSizeVar = 0.0f;
    float fSpinStart = 0.0f;
    float fSpinEnd = 0.0f;
    float fSpinVar = 0.0f;
    pfxColor m_colors[4];
    float m_colTimePeriods[2] = {1.0f / 3.0f, 0.5f};
    int m_colorsActive = 2;
    float fColorVar = 0.0f;
    float fAlphaVar = 0.0f;
    bool mbAdditiveBlend = false;
    pfxVector vecLocation;
    pfxPointList mPolygonClipPoints;
    pfxPointList mWayPoints;
    int mPlayMode = 0;
    float mPlayTime = 0.0f;
    pfxEmiterShape m_emiterShape = EMITER_POINT;
    float m_shapeSizeA = 0.0f;
    float m_shapeSizeB = 0.0f;
    std::string m_soundStartPath;
    std::string m_soundEndPath;
    bool m_loopedSound = false;
    float m_delaySoundStart = 0.0f;

    // The fields as the given class version stores them.
    template <class Archive>
    void SerializeVersion(Archive& ar, unsigned int version);

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version) {
        SerializeVersion(ar, version);
    }
};

// Versions 0 to 2 store the emission rate as a whole number.
inline int EmissionAsStored(float emission) {
    if (!(emission > -2147483648.0f)) return emission != emission ? 0 : -2147483647 - 1;
    if (!(emission < 2147483648.0f)) return 2147483647;
    return static_cast<int>(emission);
}

template <class Archive>
void TPfxParticleSystemInfo::SerializeVersion(Archive& ar, unsigned int version) {
    using boost::serialization::make_nvp;
    constexpr bool loading = Archive::is_loading::value;

    SerializeDefinitionString(ar, "mTextureName", mTextureName);
    if (version < 3) {
        int emission = EmissionAsStored(nEmission);
        ar& make_nvp("emission", emission);
        if (loading) nEmission = static_cast<float>(emission);
    } else {
        ar& make_nvp("nEmission", nEmission);
    }
    ar& make_nvp("fLifetime", fLifetime);
    ar& make_nvp("fParticleLifeMin", fParticleLifeMin);
    ar& make_nvp("fParticleLifeMax", fParticleLifeMax);
    ar& make_nvp("fDirection", fDirection);
    ar& make_nvp("fSpread", fSpread);
    ar& make_nvp("bRelative", bRelative);
    ar& make_nvp("fSpeedMin", fSpeedMin);
    ar& make_nvp("fSpeedMax", fSpeedMax);
    ar& make_nvp("fGravityMin", fGravityMin);
    ar& make_nvp("fGravityMax", fGravityMax);
    ar& make_nvp("fRadialAccelMin", fRadialAccelMin);
    ar& make_nvp("fRadialAccelMax", fRadialAccelMax);
    ar& make_nvp("fTangentialAccelMin", fTangentialAccelMin);
    ar& make_nvp("fTangentialAccelMax", fTangentialAccelMax);
    ar& make_nvp("fSizeStart", fSizeStart);
    ar& make_nvp("fSizeEnd", fSizeEnd);
    ar& make_nvp("fSizeVar", fSizeVar);
    ar& make_nvp("fSpinStart", fSpinStart);
    ar& make_nvp("fSpinEnd", fSpinEnd);
    ar& make_nvp("fSpinVar", fSpinVar);

    // Element names with brackets are what the older versions stored; Boost's
    // XML reader does not accept them, so those versions read as binary only.
    static const char* const kColorNames[4] = {"m_colors[0]", "m_colors[1]", "m_colors[2]", "m_colors[3]"};
    static const char* const kPeriodNames[2] = {"m_colTimePeriods[0]", "m_colTimePeriods[1]"};
    if (version < 2) {
        ar& make_nvp(kColorNames[0], m_colors[0]);
        ar& make_nvp(kColorNames[1], m_colors[1]);
        if (loading) {
            m_colors[2] = pfxColor();
            m_colors[3] = pfxColor();
            m_colTimePeriods[0] = 1.0f / 3.0f;
            m_colTimePeriods[1] = 0.5f;
            m_colorsActive = 2;
        }
    } else if (version < 5) {
        for (int i = 0; i < 4; ++i) ar& make_nvp(kColorNames[i], m_colors[i]);
        for (int i = 0; i < 2; ++i) ar& make_nvp(kPeriodNames[i], m_colTimePeriods[i]);
        ar& make_nvp("m_colorsActive", m_colorsActive);
    } else {
        ar& make_nvp("m_colors", m_colors);
        ar& make_nvp("m_colTimePeriods", m_colTimePeriods);
        ar& make_nvp("m_colorsActive", m_colorsActive);
    }

    ar& make_nvp("fColorVar", fColorVar);
    ar& make_nvp("fAlphaVar", fAlphaVar);
    ar& make_nvp("mbAdditiveBlend", mbAdditiveBlend);
    ar& make_nvp("vecLocation", vecLocation);
    pfxPointListRef polygon{&mPolygonClipPoints};
    ar& make_nvp("mPolygonClipPoints", polygon);
    pfxPointListRef wayPoints{&mWayPoints};
    ar& make_nvp("mWayPoints", wayPoints);
    ar& make_nvp("mPlayMode", mPlayMode);
    ar& make_nvp("mPlayTime", mPlayTime);

    if (version >= 1) {
        ar& make_nvp("m_emiterShape", m_emiterShape);
        ar& make_nvp("m_shapeSizeA", m_shapeSizeA);
        ar& make_nvp("m_shapeSizeB", m_shapeSizeB);
    } else if (loading) {
        m_emiterShape = EMITER_POINT;
        m_shapeSizeA = 0.0f;
        m_shapeSizeB = 0.0f;
    }
    if (version >= 4) {
        SerializeDefinitionString(ar, "m_soundStartPath", m_soundStartPath);
        SerializeDefinitionString(ar, "m_soundEndPath", m_soundEndPath);
        ar& make_nvp("m_loopedSound", m_loopedSound);
        ar& make_nvp("m_delaySoundStart", m_delaySoundStart);
    } else if (loading) {
        m_soundStartPath.clear();
        m_soundEndPath.clear();
        m_loopedSound = false;
        m_delaySoundStart = 0.0f;
    }
}

// Reads "thePSinfo" from a whole archive in memory: as an XML archive, or as
// a binary archive when xml is false. False on any archive error; the
// definition may then be partly filled.
bool ReadParticleInfo(const char* data, std::size_t size, bool xml, TPfxParticleSystemInfo& info);

}  // namespace PFX

BOOST_CLASS_VERSION(PFX::TPfxParticleSystemInfo, 5)
