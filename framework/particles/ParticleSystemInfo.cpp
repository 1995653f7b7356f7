#include "framework/particles/ParticleSystemInfo.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>

#include <cstring>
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
    // Whether the bytes not read yet hold c.
    bool RestHolds(char c) const { return std::memchr(gptr(), c, static_cast<std::size_t>(egptr() - gptr())) != nullptr; }
};

// Thrown to leave an XML archive whose closing tag cannot be read: the
// archive reads that tag when it is destroyed, and would throw from its
// destructor, unless an exception is already on its way.
struct UnclosedArchive {};

// A binary archive opens with the length of its signature and the signature.
// The archive reader makes room for whatever length it finds before it
// compares, so anything else is refused here.
bool HasBinarySignature(const char* data, std::size_t size) {
    static const char kSignature[] = "serialization::archive";
    const std::size_t length = sizeof(kSignature) - 1;
    if (size < sizeof(std::size_t) + length) return false;
    std::size_t stored = 0;
    std::memcpy(&stored, data, sizeof stored);
    return stored == length && std::memcmp(data + sizeof stored, kSignature, length) == 0;
}

// True when every end tag's name is shorter than the room of the names it is
// checked against.
bool EndTagsFit(const char* data, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; ++i) {
        if (data[i] != '<' || data[i + 1] != '/') continue;
        std::size_t length = 0;
        for (std::size_t j = i + 2; j < size && data[j] != '>' && length < kArchiveNameRoom; ++j) ++length;
        if (length >= kArchiveNameRoom) return false;
    }
    return true;
}

}  // namespace

bool ReadParticleInfo(const char* data, std::size_t size, bool xml, TPfxParticleSystemInfo& info) {
    try {
        MemoryBuffer source(data, size);
        std::istream in(&source);
        if (xml) {
            if (!EndTagsFit(data, size)) return false;
            boost::archive::xml_iarchive archive(in);
            archive >> boost::serialization::make_nvp("thePSinfo", info);
            if (!in || !source.RestHolds('>')) throw UnclosedArchive();
        } else {
            if (!HasBinarySignature(data, size)) return false;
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
