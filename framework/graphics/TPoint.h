#pragma once

#include <boost/serialization/nvp.hpp>

namespace Lark {

// A point of two values, stored in archives as "mX" and "mY".
template <typename T>
struct TPoint {
    T mX{};
    T mY{};

    TPoint() = default;
    TPoint(T x, T y) : mX(x), mY(y) {}

    bool operator==(const TPoint& o) const { return mX == o.mX && mY == o.mY; }
    bool operator!=(const TPoint& o) const { return !(*this == o); }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        ar& boost::serialization::make_nvp("mX", mX);
        ar& boost::serialization::make_nvp("mY", mY);
    }
};

}  // namespace Lark
