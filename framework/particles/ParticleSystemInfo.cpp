#include "framework/particles/ParticleSystemInfo.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>

#include <istream>
#include <streambuf>

namespace PFX {

std::size_t& BinaryStringLimit() {
    static std::size_t limit = 0;
    return limit;
}

namespace {

// A read-only stream buffer over bytes that stay where they are.
class MemoryBuffer : public std::streambuf {
public:
    MemoryBuffer(const char* data, std::size_t size) {
        char* begin = const_cast<char*>(data);
        setg(begin, begin, begin + size);
    }
};

}  // namespace

bool ReadParticleInfo(const char* data, std::size_t size, bool xml, TPfxParticleSystemInfo& info) {
    try {
        MemoryBuffer source(data, size);
        std::istream in(&source);
        if (xml) {
            boost::archive::xml_iarchive archive(in);
            archive >> boost::serialization::make_nvp("thePSinfo", info);
        } else {
            BinaryStringLimit() = size;
            boost::archive::binary_iarchive archive(in);
            archive >> boost::serialization::make_nvp("thePSinfo", info);
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace PFX
