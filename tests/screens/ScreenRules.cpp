/*
 * Checks the layout of one drawn frame and returns a list of findings, each naming a rule, a clip
 * and its rectangle. CheckFrame builds a short-lived Checker, whose constructor picks the texts
 * and buttons worth checking; Run then calls the rules one after another, and each adds to the
 * same list. The rules for texts and buttons work on those picked lists, while the rules for
 * pictures search the frame's pieces by clip path and look at a grid of points. A piece's index is
 * its place in the drawing order, so a higher index means drawn later and on top. Finding turns a
 * result into a short key without rectangles or a full line for reading.
 */
#include "screens/ScreenRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "framework/data/StringUtils.h"

namespace screencheck {

namespace {

constexpr float kSeenAlpha = 0.3f;
constexpr float kPanelFill = 0.6f;
// Handed to Holds as the slack wherever a rectangle must lie inside the screen, the inset or a
// panel.
constexpr float kInsideSlack = 1.0f;
constexpr float kScreenMargin = 6.0f;
constexpr float kOverlapSlack = 2.0f;
// Exactly this share still passes: of 100 points looked at, 25 hidden are accepted and 26 are
// reported.
constexpr float kHiddenShare = 0.25f;
constexpr float kContrast = 3.0f;
constexpr float kBackdropSeen = 0.1f;
constexpr float kBuildingStep = 4.0f;
constexpr float kCentreSlack = 2.0f;
// Halving a grid step makes four times as many points, and each point walks the pieces near it, so
// the cost grows quickly.
constexpr float kWholeStep = 2.0f;
// Used for both sides of the clearance test: the glyph at a point and the badge's picture near it.
constexpr float kGlyphAlpha = 0.5f;
// Also the step of the loops in ClearOf that look around a point, so it must stay above zero or
// they would not end.
constexpr float kClearance = 1.0f;
constexpr float kOverHeadSlack = 8.0f;

// Both sides of the shared area must exceed the slack. A strip 30 wide and 2 high is no overlap,
// while a corner of 3 by 3 is one.
bool Overlap(const Rect& a, const Rect& b)
{
    const Rect i = a.Intersect(b);
    return i.Width() > kOverlapSlack && i.Height() > kOverlapSlack;
}

// True for the clip itself and for what lies below it. The dot after the prefix is required so
// that "_root.Characters.Patient3" takes in "_root.Characters.Patient3.Health" but not
// "_root.Characters.Patient30".
bool StartsWithPath(const std::string& path, const std::string& prefix)
{
    return path == prefix || (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                              path[prefix.size()] == '.');
}

std::string Quoted(const std::wstring& text)
{
    // Line breaks become blanks because a finding is printed on one line. The length is counted in
    // UTF-8 bytes: from 49 on, the first 45 are kept and three dots bring it back to 48.
    std::string narrow = WideToUtf8(text);
    for (char& c : narrow)
        if (c == '\n') c = ' ';
    if (narrow.size() > 48) narrow = narrow.substr(0, 45) + "...";
    return "\"" + narrow + "\"";
}

// The panel a text or a button stands on (see the header); -1 for the screen.
int FindPanel(const DrawnFrame& frame, int layer, int end, const Rect& on, bool forButton)
{
    // The piece at "end" is not looked at; callers pass the first piece of the text or button
    // itself, so only earlier drawing counts. Walking backwards makes the first match the topmost
    // one. With "end" at 0 the loop does not run and the answer is the screen.
    const int last = std::min(end, static_cast<int>(frame.pieces.size())) - 1;
    for (int i = last; i >= 0; --i) {
        const Piece& p = frame.pieces[static_cast<size_t>(i)];
        if (p.layer != layer || p.text >= 0 || (forButton && p.button >= 0)) continue;
        if (!p.ink.Contains(on.CentreX(), on.CentreY()) || p.Fill() < kPanelFill) continue;
        // A text may stick out of its panel and still belong to it, which is what lets rule (a)
        // report it: a text of 100 by 20 accepts any picture of area 1000 or more. A button needs
        // both sides matched, so a long, low picture of large area is not taken for its panel.
        const bool bigEnough = forButton ? p.ink.Width() >= on.Width() && p.ink.Height() >= on.Height()
                                         : p.ink.Area() >= on.Area() / 2.0f;
        if (bigEnough) return i;
    }
    return -1;
}

// Serves a single frame and a single Run. It keeps references to the caller's name, frame and
// options, so these must outlive it, and its lists hold indexes into the frame rather than copies.
class Checker {
public:
    Checker(const std::string& s, const DrawnFrame& f, const CheckOptions& o) : screen(s), frame(f), options(o)
    {
        for (size_t i = 0; i < frame.texts.size(); ++i) {
            const DrawnText& t = frame.texts[i];
            if (!Checked(t.layer) || t.shadow || t.alpha < kSeenAlpha || t.ink.Empty()) continue;
            bool twice = false;
            for (int j : texts) {
                const DrawnText& u = frame.texts[static_cast<size_t>(j)];
                // Each rectangle must hold the other within 1 unit, so a small text inside a
                // larger one with the same words is not dropped. Without this, a text drawn twice
                // would be reported by rule (c) as overlapping itself. The first copy is the one
                // kept.
                twice |= u.text == t.text && u.ink.Holds(t.ink, 1.0f) && t.ink.Holds(u.ink, 1.0f);
            }
            if (!twice) texts.push_back(static_cast<int>(i));
        }
        for (size_t i = 0; i < frame.buttons.size(); ++i) {
            const DrawnButton& b = frame.buttons[i];
            // Whether the button can be pressed is not asked here, so disabled buttons must keep
            // to rule (b) as well.
            if (Checked(b.layer) && b.alpha >= kSeenAlpha && !b.ink.Empty()) buttons.push_back(static_cast<int>(i));
        }
    }

    std::vector<Finding> Run()
    {
        // No rule reads what another one found, so the order decides only the order of the
        // findings.
        TextsInPanels();
        ButtonsInPanels();
        TextsApart();
        MustBeSeen();
        Contrast();
        BackdropInsideBuilding();
        CentredInBadges();
        KeptWhole();
        HeartsOverHeads();
        // The list is a member, so a plain return would copy it. After the move it must not be
        // relied on, which is why Run is called once.
        return std::move(found);
    }

private:
    bool Checked(int layer) const
    {
        return options.layers.empty() ||
               std::find(options.layers.begin(), options.layers.end(), layer) != options.layers.end();
    }
    std::string Where(int layer, const std::string& path) const { return frame.Where(layer, path); }
    // The label of a button that cannot be pressed: shown faint on purpose.
    bool OnDisabledButton(const DrawnText& t) const
    {
        // Goes through all buttons of the frame, not the picked list, so a label stays exempt even
        // when its button is too faint to be checked. The layer is compared because two screens
        // may use the same clip path.
        for (const DrawnButton& b : frame.buttons)
            if (!b.enabled && b.layer == t.layer && StartsWithPath(t.path, b.path)) return true;
        return false;
    }
    std::string PanelName(int panel) const
    {
        const Piece& p = frame.pieces[static_cast<size_t>(panel)];
        return Where(p.layer, p.path);
    }
    std::string ButtonName(const DrawnButton& b) const
    {
        return Where(b.layer, b.path) + (b.name.empty() ? "" : " (" + b.name + ")");
    }
    void Add(const std::string& rule, const std::string& where, const Rect& rect, const std::string& other = "",
             const Rect& otherRect = Rect{}, const std::string& note = "")
    {
        found.push_back(Finding{screen, rule, where, rect, other, otherRect, note});
    }

    // (a)
    void TextsInPanels()
    {
        for (int i : texts) {
            const DrawnText& t = frame.texts[static_cast<size_t>(i)];
            const std::string where = Where(t.layer, t.path);
            const bool offScreen = !ScreenRect().Holds(t.ink, kInsideSlack);
            if (offScreen) Add("(a) text outside the screen", where, t.ink, "", Rect{}, Quoted(t.text));
            const Rect screen = ScreenRect();
            // On the 1024 x 768 screen this is 6 to 1018 across and 6 to 762 down. With the slack
            // of 1, a text starting at x = 5.2 passes and one at 4.8 is reported. A text already
            // found off the screen is not reported a second time here.
            const Rect inset{screen.x0 + kScreenMargin, screen.y0 + kScreenMargin, screen.x1 - kScreenMargin,
                             screen.y1 - kScreenMargin};
            if (!offScreen && !inset.Holds(t.ink, kInsideSlack))
                Add("(a) text at the screen's edge", where, t.ink, "", Rect{}, Quoted(t.text));
            // Searching only below the text's first piece keeps anything drawn over the text from
            // being taken for its panel.
            const int panel = FindPanel(frame, t.layer, t.firstPiece, t.ink, false);
            if (panel < 0) continue;
            const Rect& ink = frame.pieces[static_cast<size_t>(panel)].ink;
            // A panel as large as the screen says no more than the screen.
            if (!ink.Holds(t.ink, kInsideSlack) && !(offScreen && ink.Holds(ScreenRect(), kInsideSlack)))
                Add("(a) text outside its panel", where, t.ink, "panel " + PanelName(panel), ink, Quoted(t.text));
        }
    }

    // (b)
    void ButtonsInPanels()
    {
        for (size_t n = 0; n < buttons.size(); ++n) {
            const DrawnButton& b = frame.buttons[static_cast<size_t>(buttons[n])];
            const bool offScreen = !ScreenRect().Holds(b.ink, kInsideSlack);
            if (offScreen) Add("(b) button outside the screen", ButtonName(b), b.ink);
            const int panel = FindPanel(frame, b.layer, b.firstPiece, b.ink, true);
            if (panel >= 0) {
                const Rect& ink = frame.pieces[static_cast<size_t>(panel)].ink;
                // As for texts, a button off the screen is not reported again for leaving a panel
                // that covers the whole screen.
                if (!ink.Holds(b.ink, kInsideSlack) && !(offScreen && ink.Holds(ScreenRect(), kInsideSlack)))
                    Add("(b) button outside its panel", ButtonName(b), b.ink, "panel " + PanelName(panel), ink);
            }
            // Starting after n compares each pair once and never a button with itself. The earlier
            // one in the list becomes the finding's place, the later one its "other".
            for (size_t m = n + 1; m < buttons.size(); ++m) {
                const DrawnButton& c = frame.buttons[static_cast<size_t>(buttons[m])];
                if (Overlap(b.ink, c.ink)) Add("(b) buttons overlap", ButtonName(b), b.ink, ButtonName(c), c.ink);
            }
        }
    }

    // (c)
    void TextsApart()
    {
        for (size_t n = 0; n < texts.size(); ++n) {
            const DrawnText& t = frame.texts[static_cast<size_t>(texts[n])];
            for (size_t m = n + 1; m < texts.size(); ++m) {
                const DrawnText& u = frame.texts[static_cast<size_t>(texts[m])];
                // Compares the rectangles around the glyphs, not their shapes, and does so across
                // all the checked layers.
                if (Overlap(t.ink, u.ink))
                    Add("(c) texts overlap", Where(t.layer, t.path), t.ink, Where(u.layer, u.path), u.ink,
                        Quoted(t.text) + " and " + Quoted(u.text));
            }
        }
    }

    // The last of the pieces that shows at the point at least half opaque,
    // -1 where none does.
    int TopShownAt(const std::vector<int>& pieces, float x, float y) const
    {
        // The strongest single opacity decides whether the picture shows, but the last piece with
        // any opacity is returned. With 0.9 at piece 4 and 0.2 at piece 9 the answer is 9, so that
        // only what is drawn after the whole picture can cover it. The indexes must come in
        // ascending order for this to hold.
        float shown = 0.0f;
        int top = -1;
        for (int i : pieces) {
            Rgb c;
            float a = 0.0f;
            if (!frame.pieces[static_cast<size_t>(i)].Sample(x, y, c, a) || a <= 0.0f) continue;
            shown = std::max(shown, a);
            top = i;
        }
        return shown < 0.5f ? -1 : top;
    }

    // How much of what lies at the point shows through the pieces drawn over
    // the piece "top" there that "counts" takes, together (1 for nothing
    // over it); "most" is the one of them that covers most (-1 for none).
    float ShowsThrough(float x, float y, int top, int& most, const std::function<bool(const Piece&)>& counts) const
    {
        float through = 1.0f;
        float mostCover = 0.0f;
        most = -1;
        for (int i : frame.PiecesNear(x, y)) {
            if (i <= top) continue;
            const Piece& p = frame.pieces[static_cast<size_t>(i)];
            if (!counts(p)) continue;
            const float cover = p.CoverAt(x, y);
            // Covers multiply, so faint ones add up: two of 0.4 leave 0.6 x 0.6 = 0.36, which the
            // callers count as hidden although neither reaches half alone.
            through *= 1.0f - cover;
            if (cover > mostCover) {
                most = i;
                mostCover = cover;
            }
        }
        return through;
    }

    // The key counted most often (-1 when none is counted).
    static int MostCounted(const std::map<int, int>& counts)
    {
        int key = -1;
        int most = 0;
        for (const auto& [i, n] : counts)
            if (n > most) {
                // Only a higher count replaces the key, and the map is sorted, so on a tie the
                // lowest index wins, the piece drawn first.
                key = i;
                most = n;
            }
        return key;
    }

    // (d)
    void MustBeSeen()
    {
        for (const MustShow& m : options.mustShow) {
            // The picture's own pieces; its effects cover it like others.
            std::vector<int> own;
            Rect rect;
            int layer = -1;
            for (size_t i = 0; i < frame.pieces.size(); ++i) {
                const Piece& p = frame.pieces[i];
                if (p.text >= 0 || p.effect || !StartsWithPath(p.path, m.path)) continue;
                own.push_back(static_cast<int>(i));
                rect = rect.Union(p.ink);
                layer = p.layer;
            }
            const std::string where = Where(layer, m.path);
            if (own.empty() || rect.Empty()) {
                // Nothing drawn is itself a finding, unless the entry asks to be checked only when
                // drawn.
                if (m.whenDrawn) continue;
                Add("(d) " + m.what + " not drawn", where, Rect{});
                continue;
            }
            constexpr float kStep = 4.0f;
            int counted = 0;
            int hidden = 0;
            std::map<int, int> covers;
            // Points lie in the middle of cells of 4 units: a picture from 0 to 10 is looked at 2
            // and 6.
            for (float y = rect.y0 + kStep / 2; y < rect.y1; y += kStep) {
                for (float x = rect.x0 + kStep / 2; x < rect.x1; x += kStep) {
                    const int top = TopShownAt(own, x, y);
                    if (top < 0) continue;
                    ++counted;
                    // A point off the screen counts as hidden but names no cover. If no point on
                    // the screen is covered, the map stays empty and the finding says "off the
                    // screen".
                    if (!ScreenRect().Contains(x, y)) {
                        ++hidden;
                        continue;
                    }
                    int most = -1;
                    const float through = ShowsThrough(x, y, top, most, [&](const Piece& p) {
                        // The picture's own pieces are let through unless they are effects, and
                        // texts never hide a picture.
                        if (p.text >= 0 || (!p.effect && StartsWithPath(p.path, m.path))) return false;
                        for (const std::string& under : m.ignoredCovers)
                            if (StartsWithPath(p.path, under)) return false;
                        return true;
                    });
                    if (through <= 0.5f) {
                        ++hidden;
                        // A valid index here: the product can only fall to a half if some piece
                        // covers more than nothing.
                        ++covers[most];
                    }
                }
            }
            // The test for zero also guards the division in the note below.
            if (counted == 0 || static_cast<float>(hidden) <= kHiddenShare * static_cast<float>(counted)) continue;
            const int cover = MostCounted(covers);
            char note[64];
            std::snprintf(note, sizeof note, "%d%% hidden", static_cast<int>(std::lround(100.0 * hidden / counted)));
            if (cover >= 0) {
                const Piece& p = frame.pieces[static_cast<size_t>(cover)];
                Add("(d) " + m.what + " hidden", where, rect, "under " + Where(p.layer, p.path), p.ink, note);
            } else {
                Add("(d) " + m.what + " hidden", where, rect, "off the screen", Rect{}, note);
            }
        }
    }

    // (h)
    void KeptWhole()
    {
        for (const KeepWhole& k : options.whole) {
            std::vector<int> own;
            Rect rect;
            int layer = -1;
            for (size_t i = 0; i < frame.pieces.size(); ++i) {
                const Piece& p = frame.pieces[i];
                // Unlike rule (d), the clip's texts belong to what must stay whole.
                if (p.effect || !StartsWithPath(p.path, k.path)) continue;
                own.push_back(static_cast<int>(i));
                rect = rect.Union(p.ink);
                layer = p.layer;
            }
            if (!k.area.Empty()) rect = rect.Intersect(k.area);
            // Parts off the screen are cut away, so they are not this rule's concern. What is not
            // drawn at all is passed over without a finding.
            rect = rect.Intersect(ScreenRect());
            if (own.empty() || rect.Empty()) continue;
            int hidden = 0;
            Rect where;
            std::map<int, int> covers;
            for (float y = rect.y0 + kWholeStep / 2; y < rect.y1; y += kWholeStep) {
                for (float x = rect.x0 + kWholeStep / 2; x < rect.x1; x += kWholeStep) {
                    const int top = TopShownAt(own, x, y);
                    if (top < 0) continue;
                    int most = -1;
                    const float through = ShowsThrough(x, y, top, most, [&](const Piece& p) {
                        // The clip's own pieces are ruled out before the list of covers is read.
                        // That lets the list name a parent: with the hearts at "Patient3.Health"
                        // and the cover "Patient3", the figure counts and the hearts do not.
                        if (p.text >= 0 || StartsWithPath(p.path, k.path)) return false;
                        for (const std::string& cover : k.covers)
                            if (StartsWithPath(p.path, cover)) return true;
                        return false;
                    });
                    if (through > 0.5f) continue;
                    ++hidden;
                    ++covers[most];
                    where = where.Union(Rect{x - kWholeStep / 2, y - kWholeStep / 2, x + kWholeStep / 2,
                                             y + kWholeStep / 2});
                }
            }
            if (hidden == 0) continue;
            const int cover = MostCounted(covers);
            // At least one point was hidden, and each of them counted a cover, so the index is not
            // -1.
            const Piece& p = frame.pieces[static_cast<size_t>(cover)];
            char note[48];
            std::snprintf(note, sizeof note, "covered at %d points in ", hidden);
            Add("(h) " + k.what + " covered", Where(layer, k.path), rect, "under " + Where(p.layer, p.path), p.ink,
                note + where.Text());
        }
    }

    // (i)
    void HeartsOverHeads()
    {
        for (const OverHead& o : options.overHead) {
            Rect figure;
            Rect hearts;
            int layer = -1;
            for (const Piece& p : frame.pieces) {
                if (p.effect || p.text >= 0) continue;
                // Hearts are tested first because their clip may lie below the figure's. Taken the
                // other way round they would stretch the figure upwards and move the top they are
                // measured from.
                if (StartsWithPath(p.path, o.hearts)) {
                    hearts = hearts.Union(p.ink);
                    layer = p.layer;
                } else if (StartsWithPath(p.path, o.figure)) {
                    figure = figure.Union(p.ink);
                }
            }
            if (figure.Empty() || hearts.Empty()) continue;
            // y grows downwards, so this is positive when the hearts' middle is above the figure's
            // top. With the top at 200 and hearts from 185 to 195 it is 10, more than the slack,
            // and the note shows it as -10.
            const float rise = figure.y0 - hearts.CentreY();
            const bool over = hearts.CentreX() >= figure.x0 && hearts.CentreX() <= figure.x1;
            if (std::abs(rise) <= kOverHeadSlack && over) continue;
            char note[96];
            // The sideways number is measured from the figure's middle, although the test only
            // asks that the hearts stay between its edges.
            std::snprintf(note, sizeof note, "their middle %+.0f, %+.0f from the top of the figure's middle",
                          hearts.CentreX() - figure.CentreX(), -rise);
            Add("(i) " + o.what + " not over the head", Where(layer, o.hearts), hearts, Where(layer, o.figure),
                figure, note);
        }
    }

    // (f)
    void BackdropInsideBuilding()
    {
        if (!options.building) return;
        const Building& building = *options.building;
        Rect outline;
        for (const Piece& p : frame.pieces)
            for (const std::string& part : building.parts)
                if (!p.effect && StartsWithPath(p.path, part)) outline = outline.Union(p.ink);
        if (outline.Empty()) return;
        // The floor can only extend the outline downwards; parts that already reach lower keep
        // their own edge.
        outline.y1 = std::max(outline.y1, building.floor);
        outline = outline.Intersect(ScreenRect());
        int counted = 0;
        int shown = 0;
        int layer = -1;
        Rect seen;
        for (float y = outline.y0 + kBuildingStep / 2; y < outline.y1; y += kBuildingStep) {
            for (float x = outline.x0 + kBuildingStep / 2; x < outline.x1; x += kBuildingStep) {
                ++counted;
                const std::vector<int>& near = frame.PiecesNear(x, y);
                int top = -1;
                float through = 0.0f;
                // The last backdrop piece with any opacity at the point replaces earlier ones, so
                // "through" starts from the topmost one's own cover.
                for (int i : near) {
                    const Piece& p = frame.pieces[static_cast<size_t>(i)];
                    if (!StartsWithPath(p.path, building.backdrop)) continue;
                    const float own = p.CoverAt(x, y);
                    if (own > 0.0f) {
                        top = i;
                        through = own;
                    }
                }
                if (top < 0) continue;
                // Needs a second pass, because what lies over the backdrop is known only once
                // "top" is final. An opaque backdrop under covers of 0.8 and 0.6 keeps 0.2 x 0.4 =
                // 0.08 and does not count as seen; under the 0.8 alone it keeps 0.2 and does.
                for (int i : near) {
                    const Piece& p = frame.pieces[static_cast<size_t>(i)];
                    if (i > top && p.text < 0) through *= 1.0f - p.CoverAt(x, y);
                }
                if (through < kBackdropSeen) continue;
                ++shown;
                layer = frame.pieces[static_cast<size_t>(top)].layer;
                seen = seen.Union(Rect{x - kBuildingStep / 2, y - kBuildingStep / 2, x + kBuildingStep / 2,
                                       y + kBuildingStep / 2});
            }
        }
        // A single point is enough for a finding; the count in the note tells how bad it is.
        if (shown == 0) return;
        char note[80];
        std::snprintf(note, sizeof note, "seen at %d of %d points", shown, counted);
        Add("(f) backdrop inside the building", Where(layer, building.backdrop), seen, "the building's outline",
            outline, note);
    }

    // (g)
    void CentredInBadges()
    {
        for (const CentredIn& c : options.centred) {
            for (int i : texts) {
                const DrawnText& t = frame.texts[static_cast<size_t>(i)];
                if (!StartsWithPath(t.path, c.path) || t.path == c.path) continue;
                // Swaps the last name of the path: for a text at "_root.RequestQueue.A.Number" and
                // the badge "Background" this looks for "_root.RequestQueue.A.Background". The
                // clip path itself was skipped above, since its siblings lie outside the clip.
                const std::string siblings = t.path.substr(0, t.path.rfind('.')) + ".";
                // Runs before the badge is looked for, so the clearance is checked even where no
                // badge was drawn.
                if (!c.clearOf.empty()) ClearOf(c, t, siblings + c.clearOf);
                const std::string badgePath = siblings + c.badge;
                Rect badge;
                for (const Piece& p : frame.pieces)
                    if (p.layer == t.layer && p.text < 0 && p.path == badgePath) badge = badge.Union(p.ink);
                if (badge.Empty()) continue;
                const float dx = t.ink.CentreX() - badge.CentreX();
                const float dy = t.ink.CentreY() - badge.CentreY();
                if (std::abs(dx) <= kCentreSlack && std::abs(dy) <= kCentreSlack) continue;
                char note[80];
                std::snprintf(note, sizeof note, "%+.1f, %+.1f from its middle ", dx, dy);
                Add("(g) " + c.what + " off its badge's middle", Where(t.layer, t.path), t.ink,
                    Where(t.layer, badgePath), badge, std::string(note) + Quoted(t.text));
            }
        }
    }

    // The opacity of a text's glyphs at a point (its own pieces, not its
    // shadow's).
    float GlyphAlpha(const DrawnText& t, float x, float y) const
    {
        // Takes the strongest piece rather than a sum, since one glyph's pixels decide whether the
        // point is inked.
        float most = 0.0f;
        for (int i = t.firstPiece; i < t.endPiece; ++i) {
            Rgb colour;
            float alpha = 0.0f;
            if (frame.pieces[static_cast<size_t>(i)].Sample(x, y, colour, alpha)) most = std::max(most, alpha);
        }
        return most;
    }

    // (g): the glyphs keep clear of the picture on the badge.
    void ClearOf(const CentredIn& c, const DrawnText& t, const std::string& picturePath)
    {
        std::vector<const Piece*> picture;
        Rect ink;
        for (const Piece& p : frame.pieces) {
            if (p.layer != t.layer || p.text >= 0 || p.path != picturePath) continue;
            picture.push_back(&p);
            ink = ink.Union(p.ink);
        }
        // Only glyph points within the clearance of the picture can touch it, so the search is cut
        // down to that strip.
        const Rect near = t.ink.Intersect(Rect{ink.x0 - kClearance, ink.y0 - kClearance, ink.x1 + kClearance,
                                               ink.y1 + kClearance});
        if (picture.empty() || near.Empty()) return;
        const auto pictureAt = [&](float x, float y) {
            // Looks at nine points, the point itself and its neighbours 1 unit away, corners
            // included. One piece alone must reach half opacity; faint pieces are not added up.
            for (float dy = -kClearance; dy <= kClearance; dy += kClearance)
                for (float dx = -kClearance; dx <= kClearance; dx += kClearance)
                    for (const Piece* p : picture)
                        if (p->CoverAt(x + dx, y + dy) >= kGlyphAlpha) return true;
            return false;
        };
        int touching = 0;
        Rect where;
        // Starts at a pixel's middle: from 12.3 the first point is 12.5, then 13.5 and so on.
        for (float y = std::floor(near.y0) + 0.5f; y < near.y1; y += 1.0f) {
            for (float x = std::floor(near.x0) + 0.5f; x < near.x1; x += 1.0f) {
                // The glyph is tested first, so the nine lookups are made only where there is ink.
                if (GlyphAlpha(t, x, y) < kGlyphAlpha || !pictureAt(x, y)) continue;
                ++touching;
                where = where.Union(Rect{x - 0.5f, y - 0.5f, x + 0.5f, y + 0.5f});
            }
        }
        if (touching == 0) return;
        char note[48];
        std::snprintf(note, sizeof note, "at %d points in ", touching);
        Add("(g) " + c.what + " runs into its " + c.clearOfWhat, Where(t.layer, t.path), t.ink,
            Where(t.layer, picturePath), ink, std::string(note) + where.Text() + " " + Quoted(t.text));
    }

    // (e)
    void Contrast()
    {
        for (int i : texts) {
            const DrawnText& t = frame.texts[static_cast<size_t>(i)];
            if (OnDisabledButton(t)) continue;
            const Rect r = t.ink.Intersect(ScreenRect());
            if (r.Empty()) continue;
            // Spreads about 24 by 6 points over the text, but never closer than 1 unit. A text of
            // 240 by 30 is sampled 10 and 5 units apart, 144 points in all.
            const float stepX = std::max(1.0f, r.Width() / 24.0f);
            const float stepY = std::max(1.0f, r.Height() / 6.0f);
            Rgb sum;
            int n = 0;
            for (float y = r.y0 + stepY / 2; y < r.y1; y += stepY) {
                for (float x = r.x0 + stepX / 2; x < r.x1; x += stepX) {
                    // Passing the text's first piece stops the composition below the text, so its
                    // own glyphs do not tint the background they are compared with.
                    const Rgb c = frame.ComposeAt(x, y, t.firstPiece, true);
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                    ++n;
                }
            }
            if (n == 0) continue;
            // One mean colour stands for the whole background, so a small bright spot behind a
            // text weighs only as much as its share of the points.
            const Rgb behind{sum.r / static_cast<float>(n), sum.g / static_cast<float>(n), sum.b / static_cast<float>(n)};
            const float ratio = ContrastRatio(t.colour, behind);
            if (ratio >= kContrast) continue;
            char note[160];
            std::snprintf(note, sizeof note, "contrast %.2f:1, text #%02X%02X%02X on #%02X%02X%02X", ratio,
                          static_cast<int>(std::lround(t.colour.r * 255)), static_cast<int>(std::lround(t.colour.g * 255)),
                          static_cast<int>(std::lround(t.colour.b * 255)), static_cast<int>(std::lround(behind.r * 255)),
                          static_cast<int>(std::lround(behind.g * 255)), static_cast<int>(std::lround(behind.b * 255)));
            Add("(e) text of low contrast", Where(t.layer, t.path), t.ink, "", Rect{}, std::string(note) + " " + Quoted(t.text));
        }
    }

    const std::string& screen;
    const DrawnFrame& frame;
    const CheckOptions& options;
    // Indexes into the frame's texts and buttons, in ascending order.
    std::vector<int> texts;
    std::vector<int> buttons;
    std::vector<Finding> found;
};

}  // namespace

std::string Finding::Key() const
{
    std::string key = screen + " | " + rule + " | " + where;
    // Matches the word inside the rule's name, so changing the wording of "(b) buttons overlap" or
    // "(c) texts overlap" changes the keys and breaks entries in an allow-list that use them.
    if (rule.find("overlap") != std::string::npos) key += " | " + other;
    return key;
}

std::string Finding::Line() const
{
    std::string line = screen + " | " + rule + " | " + where + " " + rect.Text();
    // The other side may have a name but no rectangle, as with "off the screen"; then only the
    // name is printed.
    if (!other.empty()) line += " | " + other + (otherRect.Empty() ? "" : " " + otherRect.Text());
    if (!note.empty()) line += " | " + note;
    return line;
}

std::vector<Finding> CheckFrame(const std::string& screen, const DrawnFrame& frame, const CheckOptions& options)
{
    return Checker(screen, frame, options).Run();
}

}  // namespace screencheck
