// Layouts: which definitions are layouts, their groups, and the placing of
// visible buttons along the flow on every update.

#include "framework/scene/SceneVar.h"
#include "game/menus/MenuLayout.h"
#include "game/menus/MenuTestSupport.h"

namespace {

using menutest::MenuFixture;

// Builds small menu screens from scene markup and checks how layout definitions are read and where
// they put the clips of buttons. The placing tests go through OpenWith, which joins four button
// definitions with the layout text under test, then read positions back from the clips. Opening a
// screen already places its buttons, so the first checks need no update; after a visibility
// change, an update or ApplyLayouts has to run before positions are read. The remaining tests look
// at the parsed groups and at the word parsers, without moving anything.
class MenuLayoutTest : public MenuFixture {
protected:
    // Buttons A to D, each on a clip of its own at x 500.
    std::shared_ptr<TMenuBase> OpenWith(const std::string& layouts) {
        // Clip A is reached through the button named AButton, so layout items use the longer name.
        // The start position 500, 5 shows afterwards which axis a layout has left alone.
        std::string root, vars;
        for (const char* n : {"A", "B", "C", "D"}) {
            root += std::string("<clip name='") + n + "' transx='500' transy='5'/>";
            vars += std::string("<struct name='") + n + "Button' clip='" + n + "'/>";
        }
        return Open(Scene(root, vars + layouts));
    }
    static float Y(const std::shared_ptr<TMenuBase>& s, const char* name) {
        return s->GetButton(name)->GetClip()->GetWorldPosition().y;
    }
    static float X(const std::shared_ptr<TMenuBase>& s, const char* name) {
        return s->GetButton(name)->GetClip()->GetWorldPosition().x;
    }
};

// Three visible buttons stand at 100, 160 and 220. With the middle one hidden, the third moves up
// a whole offset to 160. UpdateElapsed and CountUpdate must each place the buttons again.
TEST_F(MenuLayoutTest, HiddenButtonsTakeNoRoom) {
    auto screen = OpenWith("<struct name='MainLayout' type='vertical_flow' y='100' offset='60' "
                           "items='item=AButton;item=BButton;item=CButton'/>");
    EXPECT_FLOAT_EQ(Y(screen, "AButton"), 100.0f);
    EXPECT_FLOAT_EQ(Y(screen, "BButton"), 160.0f);
    EXPECT_FLOAT_EQ(Y(screen, "CButton"), 220.0f);
    EXPECT_FLOAT_EQ(X(screen, "CButton"), 500.0f);
    screen->GetButton("BButton")->SetVisible(false);
    screen->UpdateElapsed(0.016f);
    EXPECT_FLOAT_EQ(Y(screen, "CButton"), 160.0f);
    screen->GetButton("BButton")->SetVisible(true);
    screen->CountUpdate();
    EXPECT_FLOAT_EQ(Y(screen, "CButton"), 220.0f);
}

// A quoted item with a comma is one group on one line. Hiding AButton leaves BButton visible in
// it, so the line keeps its room and CButton stays at 10 + 30 = 40.
TEST_F(MenuLayoutTest, GroupsShareALine) {
    auto screen = OpenWith("<struct name='RowLayout' type='vertical_flow' y='10' offset='30' "
                           "items='item=\"AButton, BButton\";item=CButton'/>");
    EXPECT_FLOAT_EQ(Y(screen, "AButton"), 10.0f);
    EXPECT_FLOAT_EQ(Y(screen, "BButton"), 10.0f);
    EXPECT_FLOAT_EQ(Y(screen, "CButton"), 40.0f);
    screen->GetButton("AButton")->SetVisible(false);
    screen->ApplyLayouts();
    EXPECT_FLOAT_EQ(Y(screen, "CButton"), 40.0f);
}

// A negative offset runs the flow leftwards: 300, then 300 - 50 = 250. The unknown button name
// must not stop the layout. CButton is listed in both layouts and ends where the later one puts
// it, at 900. A horizontal flow leaves y at its starting 5.
TEST_F(MenuLayoutTest, HorizontalNegativeAndTwoLayouts) {
    auto screen = OpenWith(
        "<struct name='FirstLayout' type='horizontal_flow' x='300' offset='-50' "
        "items='item=AButton;item=BButton;item=NoSuchButton;item=CButton'/>"
        "<struct name='SecondLayout' type='horizontal_flow' x='900' items='item=CButton'/>");
    EXPECT_FLOAT_EQ(X(screen, "AButton"), 300.0f);
    EXPECT_FLOAT_EQ(X(screen, "BButton"), 250.0f);
    EXPECT_FLOAT_EQ(X(screen, "CButton"), 900.0f);
    EXPECT_FLOAT_EQ(Y(screen, "AButton"), 5.0f);
}

// The name needs something before a final "Layout", and the type must match in exact case. An
// unclosed quote in the items rejects the whole definition, while empty or absent items give a
// layout with no groups.
TEST_F(MenuLayoutTest, WhichDefinitionsAreLayouts) {
    struct Case {
        const char* definition;
        bool kept;
        size_t groups;
    };
    const Case cases[] = {
        {"name='MainLayout' type='vertical_flow' items='item=AButton'", true, 1},
        {"name='Layout' type='vertical_flow' items='item=AButton'", false, 0},
        {"name='MainLayouts' type='vertical_flow' items='item=AButton'", false, 0},
        {"name='MainLayout' type='VERTICAL_FLOW' items='item=AButton'", false, 0},
        {"name='MainLayout' items='item=AButton'", false, 0},
        {"name='MainLayout' type='horizontal_flow' items='item=\"AButton'", false, 0},
        {"name='MainLayout' type='horizontal_flow' items=''", true, 0},
        {"name='MainLayout' type='horizontal_flow'", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        auto screen = Open(Scene("", std::string("<struct ") + c.definition + "/>"));
        // An assertion that ends the test on failure, since the group check below indexes the
        // first layout.
        ASSERT_EQ(screen->GetLayouts().size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(screen->GetLayouts()[0].groups.size(), c.groups);
        }
    }
}

// Alignment is a set of bits, and a word in the items counts for the groups after it, not the one
// before. A keeps the layout's 2 | 4; align=left adds 1 for B; once valign=bottom is given too, C
// has just 1 | 8. The unknown align=wrong leaves D with the same value, and placement=nonsense
// gives C placement 1.
TEST_F(MenuLayoutTest, AlignmentAndPlacementOfGroups) {
    auto screen = Open(Scene("", "<struct name='GridLayout' type='vertical_flow' align='right' valign='top' "
                                 "placement='position' width='10' height='20' "
                                 "items='item=A;align=left;item=B;valign=bottom;placement=nonsense;item=C;"
                                 "align=wrong;other=1;item=D'/>"));
    ASSERT_EQ(screen->GetLayouts().size(), 1u);
    const MenuLayout& layout = screen->GetLayouts()[0];
    EXPECT_EQ(layout.alignment, 2 | 4);
    EXPECT_EQ(layout.placement, 0);
    EXPECT_FLOAT_EQ(layout.width, 10.0f);
    EXPECT_FLOAT_EQ(layout.height, 20.0f);
    ASSERT_EQ(layout.groups.size(), 4u);
    EXPECT_EQ(layout.groups[0].alignment, 2 | 4);
    EXPECT_EQ(layout.groups[1].alignment, 1 | 2 | 4);
    EXPECT_EQ(layout.groups[2].alignment, 1 | 8);
    EXPECT_EQ(layout.groups[0].placement, 0);
    EXPECT_EQ(layout.groups[2].placement, 1);
    EXPECT_EQ(layout.groups[3].alignment, 1 | 8);
}

TEST(MenuLayoutWords, Parsers) {
    // Starting from a value no parser here gives shows whether a call wrote its output.
    int v = 7;
    EXPECT_TRUE(ParseLayoutType("horizontal_flow", v));
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(ParseLayoutType("Horizontal_flow", v));
    EXPECT_EQ(v, 2);
    v = 7;
    EXPECT_TRUE(ParseLayoutAlign("", v));
    EXPECT_EQ(v, 0);
    v = 7;
    // A rejected vertical word leaves the output untouched, unlike a rejected placement word
    // below, which still sets it to 1.
    EXPECT_FALSE(ParseLayoutVAlign("TOP", v));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(ParseLayoutVAlign("bottom", v));
    EXPECT_EQ(v, 8);
    v = 0;
    EXPECT_FALSE(ParseLayoutPlacement("size", v));
    EXPECT_EQ(v, 1);

    Lark::sVar var;
    var.fields = std::make_shared<ParameterList>(ParameterList{{"align", "middle"}, {"valign", "top"}});
    v = 3;
    // The last argument is the fallback: an unknown word returns false and stores 9 over the 3. A
    // missing field, as with placement below, also returns false and stores its fallback.
    EXPECT_FALSE(ReadLayoutAlign(var, "align", v, 9));
    EXPECT_EQ(v, 9);
    EXPECT_TRUE(ReadLayoutVAlign(var, "valign", v, 9));
    EXPECT_EQ(v, 4);
    EXPECT_FALSE(ReadLayoutPlacement(var, "placement", v, 1));
    EXPECT_EQ(v, 1);
}

}  // namespace
