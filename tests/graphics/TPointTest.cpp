// Points travel through XML archives as "mX" and "mY".

#include <gtest/gtest.h>

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <sstream>

#include "framework/graphics/TPoint.h"

// Saves a TPoint<int> to an XML archive, checks the text for both coordinates, and loads it back
// into a second point.
TEST(TPoint, XmlArchiveRoundTrip)
{
    std::ostringstream text;
    {
        // The archive writes its closing tags in its destructor, so this scope must end before the
        // text is read.
        boost::archive::xml_oarchive out(text);
        const Lark::TPoint<int> p(3, -7);
        out << boost::serialization::make_nvp("point", p);
    }
    EXPECT_NE(text.str().find("<mX>3</mX>"), std::string::npos);
    EXPECT_NE(text.str().find("<mY>-7</mY>"), std::string::npos);

    std::istringstream in(text.str());
    boost::archive::xml_iarchive reader(in);
    Lark::TPoint<int> back;
    reader >> boost::serialization::make_nvp("point", back);
    EXPECT_EQ(back, Lark::TPoint<int>(3, -7));
}
