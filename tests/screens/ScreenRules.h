#pragma once
// The screen-layout rules, checked on what one frame drew (see
// ScreenCapture.h):
//   (a) every text lies inside the 1024 x 768 screen, a margin of 6 units
//       clear of its edges (a text closer to the window's edge looks cut
//       off), and inside the panel picture it stands on;
//   (b) every visible button lies inside the screen and inside its panel,
//       and no two visible buttons overlap;
//   (c) no two texts overlap;
//   (d) the pictures that must be seen (in a running shift: every room of
//       the stage and every character in a waiting place) are: no opaque
//       or bright picture drawn after one covers more than a quarter of it,
//       and no more than a quarter of it lies off the screen;
//   (e) each text contrasts with what lies behind it at 3:1 or more.
//   (f) in a running shift and behind every screen over it, the level's
//       backdrop does not show inside the building: the outline spans the
//       rooms' and the elevator shaft's pictures and reaches down to the
//       ground it stands on (the walk: the screen's bottom edge).
//   (g) a text that stands in a round badge (a task marker's number in
//       its disc) is centred in it: the middle of its glyphs lies within
//       2 units of the middle of the badge's picture, each way; and its
//       glyphs keep clear of a picture set on the badge (the marker's tick
//       at the disc's corner): no point of the glyphs at least half opaque
//       lies within 1 unit of a point where that picture is at least half
//       opaque.
//   (h) what a sign, a frame or a figure must leave whole is hidden by it
//       at no point: where pictures below the named clips are drawn over
//       it and together are at least half opaque, it is covered (a
//       waiting character's hearts by her own figure or the tutorial's
//       steps, a task marker by the tutorial's steps, a room's bubble by its
//       own signs, another room's door and floor by a room's sign, the
//       overtime banner's texts by a room's sign or a task marker, a room
//       sign's text by the banner). Its points are looked at 2 units apart.
//   (i) a character's hearts stand over her head in whatever pose she is
//       drawn (standing, in the wheelchair, lying in bed): the middle of
//       the hearts drawn lies within 8 units of the top of her figure (what
//       her clip draws, her hearts left out), above or below it, and
//       between its left and right edges.
//
// How the rules read a frame:
// - A text is what one text content drew: its rectangle is the union of
//   the glyph pixels at least half opaque; its colour the glyphs' colour
//   (texel times vertex colour). Texts drawn at less than 30% opacity are
//   not seen and not checked; a shadow copy ("NameShadow...") goes with its
//   text; a text drawn twice in the same place counts once.
// - A button is what its widget's controller clip drew (its picture, at
//   least half opaque); buttons drawn at less than 30% opacity are left out.
// - The panel a text or a button stands on: among the pictures of the same
//   screen (scene) drawn before it whose rectangle (where they are at least
//   half opaque) holds the centre of the text or button, that are at least
//   60% opaque over that rectangle and not smaller than half the text's
//   area (for a button: as wide and as high as the button), the one drawn
//   last, the topmost. For a button, other buttons' pictures do not count;
//   a text on a button stands on the button. With no such picture the panel
//   is the screen. (A slider's knob is higher than its groove: the groove is
//   no panel of it.)
// - Only the screens the walk names are checked (the screen on top; the
//   ones below were checked when they were on top); every screen drawn
//   counts for what lies behind a text and for what covers a picture.
// - Contrast: the colour behind a text is the mean, over points of the
//   text's rectangle, of the pictures drawn before it composed from the
//   black of the cleared screen (texts left out); the ratio is the WCAG
//   luminance contrast of that colour and the text's colour. The label of a
//   button that cannot be pressed is faint on purpose and not checked.
// - Covering (d): at a point of the picture, what is drawn after the
//   picture's last piece there hides it when together it is at least half
//   opaque, or adds at least half the light of white (an additive glow);
//   every triangle counts, so a cloud of faint sparks hides what its
//   sparks pile up over. The picture's own effects (what its clip draws
//   with particles or additively) are no part of it: they cover it like
//   any other picture.
// - Building (f): at points 4 units apart over the outline, the backdrop
//   shows where its topmost piece there, times what is drawn after it let
//   through keeps a tenth of its opacity or more (texts do not count as
//   covering it).
// - Small slacks keep rounding from failing a rule: 1 unit for a rectangle
//   inside another, 2 units each way for an overlap.

#include <optional>
#include <string>
#include <vector>

#include "screens/ScreenCapture.h"

namespace screencheck {

struct Finding {
    std::string screen;   // the walk's name of the screen
    std::string rule;     // "(a) text outside its panel", ...
    std::string where;    // "file:clip path" of the text, button or picture
    Rect rect;
    std::string other;    // the panel, the other text or button, the cover
    Rect otherRect;
    std::string note;     // the text, the contrast, the hidden share

    // What an allow-list names: the screen, the rule and the clip (and for
    // an overlap the other clip); the rectangles are left out.
    std::string Key() const;
    // The whole finding on one line.
    std::string Line() const;
};

// A picture that must be seen: the clip path whose drawing (with its
// children's) is checked, and clip paths whose drawings do not count as
// covering it (characters walking past a room).
struct MustShow {
    std::string what;  // "room", "waiting character"
    std::string path;
    std::vector<std::string> ignoredCovers;
    // Checked only when drawn (a room picture the stage does not use).
    bool whenDrawn = false;
};

// The building of rule (f): its backdrop picture and what spans its outline.
struct Building {
    std::string backdrop;            // the backdrop's clip path ("_root.Background")
    std::vector<std::string> parts;  // clip paths whose pictures span the outline
    float floor = 0.0f;              // the outline reaches down to this line
};

// The texts of rule (g): every checked text below the clip path stands in
// the picture of its sibling clip of that name, clear of the picture of the
// sibling clip named by clearOf (none when empty).
struct CentredIn {
    std::string what;         // "task marker's number"
    std::string path;         // "_root.RequestQueue"
    std::string badge;        // "Background"
    std::string clearOf;      // "Checked"
    std::string clearOfWhat;  // "tick"
};

// What rule (h) keeps whole: the pictures and texts below the clip path
// (within the area, when one is given), and the clips that must not cover
// them.
struct KeepWhole {
    std::string what;                 // "waiting character's hearts"
    std::string path;                 // "_root.Characters.Patient3.Health"
    std::vector<std::string> covers;  // "_root.Characters.Patient3" (its own pictures aside)
    Rect area = {};                   // empty: all of it
};

// What rule (i) looks at: the character's clip path and the clip path of
// her hearts (below her clip, or wherever else they are drawn).
struct OverHead {
    std::string what;    // "patient's hearts"
    std::string figure;  // "_root.Characters.Patient3"
    std::string hearts;  // "_root.Characters.Patient3.Health"
};

struct CheckOptions {
    // The layers (indexes into DrawnFrame::layers) whose texts and buttons
    // are checked; empty checks every layer.
    std::vector<int> layers;
    std::vector<MustShow> mustShow;
    std::optional<Building> building;
    std::vector<CentredIn> centred;
    std::vector<KeepWhole> whole;
    std::vector<OverHead> overHead;
};

std::vector<Finding> CheckFrame(const std::string& screen, const DrawnFrame& frame, const CheckOptions& options);

}  // namespace screencheck
