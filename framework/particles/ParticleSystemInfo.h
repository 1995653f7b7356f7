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
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/graphics/TPoint.h"

namespace PFX {

// Boost's XML reader checks an end tag against the expected element name by
// reading that name at the end tag's length, so every name handed to it sits
// in a zero-padded buffer of kArchiveNameRoom bytes, and the reader refuses
// files with longer end tags (no element of a definition has one).
constexpr std::size_t kArchiveNameRoom = 64;

// The name's padded copy; the same pointer for every call.
inline const char* ArchiveName(const char* name) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<char[]>> names;
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<char[]>& slot = names[name];
    if (!slot) {
        slot = std::make_unique<char[]>(kArchiveNameRoom);
        std::string(name).copy(slot.get(), kArchiveNameRoom - 1);
    }
    return slot.get();
}

template <class T>
const boost::serialization::nvp<T> Nvp(const char* name, T& value) {
    return boost::serialization::make_nvp(ArchiveName(name), value);
}

struct pfxColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        ar& Nvp("r", r);
        ar& Nvp("g", g);
        ar& Nvp("b", b);
        ar& Nvp("a", a);
    }
};

struct pfxVector {
    float x = 0.0f;
    float y = 0.0f;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        ar& Nvp("x", x);
        ar& Nvp("y", y);
    }
};

enum pfxEmiterShape : int { EMITER_POINT = 0, EMITER_ELLIPSE = 1, EMITER_RECTANGLE = 2 };

using pfxPointList = std::vector<Lark::TPoint<int>>;

// One point as Lark::TPoint<int> stores it ("mX", "mY"), with padded names.
struct pfxPointRef {
    Lark::TPoint<int>* point;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        ar& Nvp("mX", point->mX);
        ar& Nvp("mY", point->mY);
    }
};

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
        ar << Nvp("count", count);
        ar << Nvp("item_version", itemVersion);
        for (Lark::TPoint<int>& p : *points) {
            const pfxPointRef item{&p};
            ar << Nvp("item", item);
        }
    }
    template <class Archive>
    void load(Archive& ar, const unsigned int /*version*/) {
        boost::serialization::collection_size_type count;
        boost::serialization::item_version_type itemVersion(0);
        ar >> Nvp("count", count);
        if (boost::archive::library_version_type(3) < ar.get_library_version()) ar >> Nvp("item_version", itemVersion);
        points->clear();
        for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
            Lark::TPoint<int> p;
            pfxPointRef item{&p};
            ar >> Nvp("item", item);
            points->push_back(p);
        }
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

// The archive form of a fixed array: "count", then that many elements as
// "item" (the layout of a serialized C array). A count above the array's
// size fails the load.
template <class T, std::size_t N>
struct pfxFixedArrayRef {
    T* items;

    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const {
        const boost::serialization::collection_size_type count(N);
        ar << Nvp("count", count);
        for (std::size_t i = 0; i < N; ++i) ar << Nvp("item", items[i]);
    }
    template <class Archive>
    void load(Archive& ar, const unsigned int /*version*/) {
        boost::serialization::collection_size_type count;
        ar >> Nvp("count", count);
        if (static_cast<std::size_t>(count) > N)
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::array_size_too_short));
        for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) ar >> Nvp("item", items[i]);
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

template <class T, std::size_t N>
pfxFixedArrayRef<T, N> FixedArray(T (&items)[N]) {
    return {items};
}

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
        ar& Nvp(name, s);
    }
}

// A bool of a binary archive is one byte, 0 or 1; any other byte is damage
// (the archive reader would load it into the bool as it is).
template <class Archive>
void SerializeDefinitionBool(Archive& ar, const char* name, bool& b) {
    if constexpr (std::is_same_v<Archive, boost::archive::binary_iarchive>) {
        unsigned char byte = 0;
        ar.load_binary(&byte, 1);
        if (byte > 1)
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
        b = byte != 0;
    } else {
        ar& Nvp(name, b);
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
    constexpr bool loading = Archive::is_loading::value;

    SerializeDefinitionString(ar, "mTextureName", mTextureName);
    if (version < 3) {
        int emission = EmissionAsStored(nEmission);
        ar& Nvp("emission", emission);
        if (loading) nEmission = static_cast<float>(emission);
    } else {
        ar& Nvp("nEmission", nEmission);
    }
    ar& Nvp("fLifetime", fLifetime);
    ar& Nvp("fParticleLifeMin", fParticleLifeMin);
    ar& Nvp("fParticleLifeMax", fParticleLifeMax);
    ar& Nvp("fDirection", fDirection);
    ar& Nvp("fSpread", fSpread);
    SerializeDefinitionBool(ar, "bRelative", bRelative);
    ar& Nvp("fSpeedMin", fSpeedMin);
    ar& Nvp("fSpeedMax", fSpeedMax);
    ar& Nvp("fGravityMin", fGravityMin);
    ar& Nvp("fGravityMax", fGravityMax);
    ar& Nvp("fRadialAccelMin", fRadialAccelMin);
    ar& Nvp("fRadialAccelMax", fRadialAccelMax);
    ar& Nvp("fTangentialAccelMin", fTangentialAccelMin);
    ar& Nvp("fTangentialAccelMax", fTangentialAccelMax);
    ar& Nvp("fSizeStart", fSizeStart);
    ar& Nvp("fSizeEnd", fSizeEnd);
    ar& Nvp("fSizeVar", fSizeVar);
    ar& Nvp("fSpinStart", fSpinStart);
    ar& Nvp("fSpinEnd", fSpinEnd);
    ar& Nvp("fSpinVar", fSpinVar);

    // Element names with brackets are what the older versions stored; Boost's
    // XML reader does not accept them, so those versions read as binary only.
    static const char* const kColorNames[4] = {"m_colors[0]", "m_colors[1]", "m_colors[2]", "m_colors[3]"};
    static const char* const kPeriodNames[2] = {"m_colTimePeriods[0]", "m_colTimePeriods[1]"};
    if (version < 2) {
        ar& Nvp(kColorNames[0], m_colors[0]);
        ar& Nvp(kColorNames[1], m_colors[1]);
        if (loading) {
            m_colors[2] = pfxColor();
            m_colors[3] = pfxColor();
            m_colTimePeriods[0] = 1.0f / 3.0f;
            m_colTimePeriods[1] = 0.5f;
            m_colorsActive = 2;
        }
    } else if (version < 5) {
        for (int i = 0; i < 4; ++i) ar& Nvp(kColorNames[i], m_colors[i]);
        for (int i = 0; i < 2; ++i) ar& Nvp(kPeriodNames[i], m_colTimePeriods[i]);
        ar& Nvp("m_colorsActive", m_colorsActive);
    } else {
        auto colors = FixedArray(m_colors);
        auto periods = FixedArray(m_colTimePeriods);
        ar& Nvp("m_colors", colors);
        ar& Nvp("m_colTimePeriods", periods);
        ar& Nvp("m_colorsActive", m_colorsActive);
    }

    ar& Nvp("fColorVar", fColorVar);
    ar& Nvp("fAlphaVar", fAlphaVar);
    SerializeDefinitionBool(ar, "mbAdditiveBlend", mbAdditiveBlend);
    ar& Nvp("vecLocation", vecLocation);
    pfxPointListRef polygon{&mPolygonClipPoints};
    ar& Nvp("mPolygonClipPoints", polygon);
    pfxPointListRef wayPoints{&mWayPoints};
    ar& Nvp("mWayPoints", wayPoints);
    ar& Nvp("mPlayMode", mPlayMode);
    ar& Nvp("mPlayTime", mPlayTime);

    if (version >= 1) {
        ar& Nvp("m_emiterShape", m_emiterShape);
        ar& Nvp("m_shapeSizeA", m_shapeSizeA);
        ar& Nvp("m_shapeSizeB", m_shapeSizeB);
    } else if (loading) {
        m_emiterShape = EMITER_POINT;
        m_shapeSizeA = 0.0f;
        m_shapeSizeB = 0.0f;
    }
    if (version >= 4) {
        SerializeDefinitionString(ar, "m_soundStartPath", m_soundStartPath);
        SerializeDefinitionString(ar, "m_soundEndPath", m_soundEndPath);
        SerializeDefinitionBool(ar, "m_loopedSound", m_loopedSound);
        ar& Nvp("m_delaySoundStart", m_delaySoundStart);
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

// A fixed array has no class information of its own.
namespace boost::serialization {
template <class T, std::size_t N>
struct implementation_level<PFX::pfxFixedArrayRef<T, N>> {
    typedef mpl::integral_c_tag tag;
    typedef mpl::int_<object_serializable> type;
    BOOST_STATIC_CONSTANT(int, value = object_serializable);
};
template <class T, std::size_t N>
struct tracking_level<PFX::pfxFixedArrayRef<T, N>> {
    typedef mpl::integral_c_tag tag;
    typedef mpl::int_<track_never> type;
    BOOST_STATIC_CONSTANT(int, value = track_never);
};
}  // namespace boost::serialization
