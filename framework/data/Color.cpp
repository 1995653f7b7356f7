#include "framework/data/Color.h"

namespace Lark {

namespace {

int MultiplyChannel(int a, int b)
{
    // Full and empty channels give exactly what the product below gives,
    // without the wide arithmetic: most colours are white.
    if (a == 255) return b;
    if (b == 255) return a;
    if (a == 0 || b == 0) return 0;
    // 1/255 as a float, widened.
    const long double k = static_cast<long double>(0.003921568859368563);
    const long double product = (static_cast<long double>(a) * k) * (static_cast<long double>(b) * k) * 255.0L;
    return static_cast<int>(product);
}

}  // namespace

Color& MultiplyColors(Color& out, const Color& a, const Color& b)
{
    const Color r(MultiplyChannel(a.red, b.red), MultiplyChannel(a.green, b.green),
                  MultiplyChannel(a.blue, b.blue), MultiplyChannel(a.alpha, b.alpha));
    out = r;
    return out;
}

Color MultiplyColors(const Color& a, const Color& b)
{
    Color out;
    return MultiplyColors(out, a, b);
}

}  // namespace Lark
