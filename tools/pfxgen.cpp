// pfxgen: the particle authoring tool. Writes the game's particle definition
// files as Boost XML archives through the reader's own serialize code, from
// the table of emitter settings below:
//
//   pfxgen OUTDIR
//       writes OUTDIR/NAME.xml for every definition of the table.
//
// The output depends only on the table (and on the Boost version that
// writes it, which is the one that reads it).

#include <boost/archive/xml_oarchive.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/particles/ParticleSystemInfo.h"

namespace {

constexpr float kPi = 3.1415927f;

struct Definition {
    const char* name;
    const char* texture;
    float emission;       // particles per second
    float lifetime;       // seconds; -1 endless
    float lifeMin, lifeMax;
    float direction, spread;
    float speedMin, speedMax;  // units per step
    float gravityMin, gravityMax;
    float radialMin, radialMax;
    float tangentialMin, tangentialMax;
    float sizeStart, sizeEnd, sizeVar;
    float spinStart, spinEnd, spinVar;
    PFX::pfxColor colors[4];
    float periods[2];
    int colorsActive;
    float colorVar, alphaVar;
    bool additive;
    PFX::pfxEmiterShape shape;
    float shapeA, shapeB;
    const char* startSound;
};

const Definition kDefinitions[] = {
    // Endless sparkles drifting upwards from a ring around the emblem.
    {"sparkle", "sparkle.png", 24.0f, -1.0f, 1.2f, 2.4f, 0.0f, 0.8f, 0.2f, 0.6f, -0.5f, -0.2f, 0.0f, 0.0f,
     -6.0f, 6.0f, 0.7f, 0.15f, 0.5f, 0.0f, 3.0f, 0.5f,
     {{1.0f, 1.0f, 0.85f, 0.0f}, {1.0f, 0.95f, 0.6f, 1.0f}, {1.0f, 0.8f, 0.4f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
     {0.25f, 0.5f}, 3, 0.2f, 0.1f, true, PFX::EMITER_ELLIPSE, 150.0f, 150.0f, ""},
    // A short burst in every direction, falling as it fades.
    {"burst", "burst.png", 600.0f, 0.2f, 0.6f, 1.1f, 0.0f, 2.0f * kPi, 3.0f, 8.0f, 4.0f, 8.0f, -1.0f, 0.0f,
     0.0f, 0.0f, 1.0f, 0.3f, 0.4f, -2.0f, 2.0f, 1.0f,
     {{1.0f, 1.0f, 0.9f, 1.0f}, {1.0f, 0.6f, 0.2f, 0.9f}, {0.8f, 0.2f, 0.1f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
     {0.3f, 0.5f}, 3, 0.1f, 0.0f, true, PFX::EMITER_POINT, 0.0f, 0.0f, "sounds\\whoosh"},
    // The small ring of sparks where the screen is tapped.
    {"tap", "sparkle.png", 300.0f, 0.1f, 0.3f, 0.5f, 0.0f, 2.0f * kPi, 1.0f, 2.0f, 0.0f, 0.0f, -2.0f, -1.0f,
     0.0f, 0.0f, 0.5f, 0.1f, 0.2f, 0.0f, 0.0f, 0.0f,
     {{1.0f, 1.0f, 1.0f, 1.0f}, {0.6f, 0.8f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
     {0.5f, 0.5f}, 2, 0.0f, 0.0f, true, PFX::EMITER_POINT, 0.0f, 0.0f, ""},
    // Gold and green stars rising from an upgrade button as its step is bought.
    {"buy_upgrade", "sparkle.png", 240.0f, 0.25f, 0.5f, 0.9f, -kPi / 2.0f, 1.4f, 2.0f, 4.5f, 1.0f, 2.0f, 0.0f, 0.0f,
     0.0f, 0.0f, 0.8f, 0.2f, 0.3f, 0.0f, 4.0f, 1.0f,
     {{1.0f, 0.95f, 0.5f, 1.0f}, {0.5f, 1.0f, 0.55f, 0.9f}, {0.3f, 0.8f, 0.4f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
     {0.3f, 0.5f}, 3, 0.1f, 0.0f, true, PFX::EMITER_RECTANGLE, 110.0f, 16.0f, ""},
    // ===== Playing: the goal's and the expert score's fireworks and the
    // victory bursts of the shift's end. =====
    // Goal: a golden shower bursting outwards and falling.
    {"fireworks", "burst.png", 900.0f, 0.25f, 0.8f, 1.6f, 0.0f, 2.0f * kPi, 4.0f, 9.0f, 3.0f, 6.0f, -1.5f, 0.0f,
     0.0f, 0.0f, 1.2f, 0.3f, 0.4f, -3.0f, 3.0f, 1.0f,
     {{1.0f, 1.0f, 0.7f, 1.0f}, {1.0f, 0.8f, 0.2f, 1.0f}, {1.0f, 0.4f, 0.1f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
     {0.25f, 0.6f}, 3, 0.15f, 0.0f, true, PFX::EMITER_POINT, 0.0f, 0.0f, ""},
    // Expert score: a larger ring of blue and violet sparks.
    {"fireworks2", "sparkle.png", 1200.0f, 0.3f, 1.0f, 1.8f, 0.0f, 2.0f * kPi, 6.0f, 11.0f, 2.0f, 4.0f, -1.0f, 0.5f,
     -1.0f, 1.0f, 1.4f, 0.4f, 0.5f, 0.0f, 4.0f, 1.0f,
     {{0.8f, 0.9f, 1.0f, 1.0f}, {0.5f, 0.5f, 1.0f, 1.0f}, {0.9f, 0.3f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
     {0.3f, 0.6f}, 3, 0.2f, 0.0f, true, PFX::EMITER_ELLIPSE, 20.0f, 20.0f, ""},
    // Victory: a short many-coloured burst rising before it falls.
    {"victory", "burst.png", 700.0f, 0.2f, 0.7f, 1.4f, -0.5f * kPi, 1.6f * kPi, 5.0f, 10.0f, 4.0f, 7.0f, -1.0f, 0.0f,
     0.0f, 0.0f, 1.0f, 0.2f, 0.5f, -2.0f, 2.0f, 1.0f,
     {{1.0f, 0.3f, 0.3f, 1.0f}, {0.3f, 1.0f, 0.4f, 1.0f}, {0.3f, 0.5f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
     {0.3f, 0.6f}, 3, 0.5f, 0.0f, true, PFX::EMITER_POINT, 0.0f, 0.0f, ""},
    // ===== End of playing. =====
    // ===== Ward: laundry turned in at the washing machine, and a patient's
    // lost heart. =====
    // Soap bubbles rising slowly and swaying from the machine's drum.
    {"bubbles", "bubble.png", 40.0f, 1.2f, 1.0f, 2.0f, -0.5f * kPi, 0.9f, 0.6f, 1.4f, -0.4f, -0.2f, 0.0f, 0.0f,
     -0.8f, 0.8f, 0.8f, 1.2f, 0.4f, 0.0f, 0.0f, 0.0f,
     {{1.0f, 1.0f, 1.0f, 0.0f}, {0.9f, 0.97f, 1.0f, 1.0f}, {0.8f, 0.9f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
     {0.15f, 0.8f}, 3, 0.05f, 0.1f, false, PFX::EMITER_ELLIPSE, 18.0f, 12.0f, ""},
    // A short ring of white and blue sparkles: the wash is done.
    {"laundry", "sparkle.png", 400.0f, 0.15f, 0.4f, 0.8f, 0.0f, 2.0f * kPi, 1.5f, 3.5f, 0.0f, 0.0f, -1.5f, -0.5f,
     0.0f, 0.0f, 0.7f, 0.1f, 0.3f, 0.0f, 3.0f, 0.5f,
     {{1.0f, 1.0f, 1.0f, 1.0f}, {0.6f, 0.85f, 1.0f, 0.9f}, {0.4f, 0.6f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
     {0.3f, 0.5f}, 3, 0.1f, 0.0f, true, PFX::EMITER_ELLIPSE, 30.0f, 30.0f, ""},
    // A lost heart: a few red sparks rising a little from the heart and
    // fading within half a second, so that the patient below stays in view.
    {"lost_heart", "burst.png", 120.0f, 0.15f, 0.4f, 0.7f, 0.0f, 2.2f, 0.5f, 1.2f, -0.6f, -0.2f, 0.0f, 0.0f,
     0.0f, 0.0f, 0.45f, 0.1f, 0.3f, 0.0f, 0.0f, 0.0f,
     {{1.0f, 0.45f, 0.5f, 1.0f}, {0.95f, 0.2f, 0.3f, 0.9f}, {0.7f, 0.1f, 0.2f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
     {0.3f, 0.6f}, 3, 0.1f, 0.0f, false, PFX::EMITER_POINT, 0.0f, 0.0f, ""},
    // ===== End of the ward. =====
};

PFX::TPfxParticleSystemInfo InfoOf(const Definition& d) {
    PFX::TPfxParticleSystemInfo info;
    info.mTextureName = d.texture;
    info.nEmission = d.emission;
    info.fLifetime = d.lifetime;
    info.fParticleLifeMin = d.lifeMin;
    info.fParticleLifeMax = d.lifeMax;
    info.fDirection = d.direction;
    info.fSpread = d.spread;
    info.fSpeedMin = d.speedMin;
    info.fSpeedMax = d.speedMax;
    info.fGravityMin = d.gravityMin;
    info.fGravityMax = d.gravityMax;
    info.fRadialAccelMin = d.radialMin;
    info.fRadialAccelMax = d.radialMax;
    info.fTangentialAccelMin = d.tangentialMin;
    info.fTangentialAccelMax = d.tangentialMax;
    info.fSizeStart = d.sizeStart;
    info.fSizeEnd = d.sizeEnd;
    info.fSizeVar = d.sizeVar;
    info.fSpinStart = d.spinStart;
    info.fSpinEnd = d.spinEnd;
    info.fSpinVar = d.spinVar;
    for (int i = 0; i < 4; ++i) info.m_colors[i] = d.colors[i];
    info.m_colTimePeriods[0] = d.periods[0];
    info.m_colTimePeriods[1] = d.periods[1];
    info.m_colorsActive = d.colorsActive;
    info.fColorVar = d.colorVar;
    info.fAlphaVar = d.alphaVar;
    info.mbAdditiveBlend = d.additive;
    info.m_emiterShape = d.shape;
    info.m_shapeSizeA = d.shapeA;
    info.m_shapeSizeB = d.shapeB;
    info.m_soundStartPath = d.startSound;
    return info;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pfxgen OUTDIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const Definition& d : kDefinitions) {
        const std::filesystem::path path = dir / (std::string(d.name) + ".xml");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::fprintf(stderr, "pfxgen: cannot write %s\n", path.c_str());
            return 1;
        }
        try {
            const PFX::TPfxParticleSystemInfo info = InfoOf(d);
            boost::archive::xml_oarchive archive(out);
            archive << boost::serialization::make_nvp("thePSinfo", info);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pfxgen: %s: %s\n", path.c_str(), e.what());
            return 1;
        }
    }
    return 0;
}
