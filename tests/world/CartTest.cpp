/*
 * Checks carts at two levels: a single cart, which puts items into numbered places and shows their
 * pictures for the way it faces, and the nurse's list of carts, of which one is in use. Scenes are
 * generated as text, and the list picks its cart by the bought index of the "Cart" configuration
 * row, which the tests change while the list is alive. The list notices such a change at its next
 * call and moves the load over when it fits. Pictures are checked through the children of the
 * place clips, problems through the level's trace.
 */
#include "game/world/Cart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/FakeLevel.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/world/Item.h"
#include "world/BuildingTestSupport.h"

namespace {

using Lark::ClipPtr;
using testlevel::FakeLevel;
using testlevel::SceneFolder;

using buildingtest::CartClip;
using buildingtest::kCartDirections;

// The library holds a picture pair for the item kinds used here; the nurse's markup goes under
// Characters, where the fixture's Find looks.
std::string LevelXml(const std::string& nurse, const std::string& rows = "") {
    std::string items;
    for (const char* kind : {"Medicine", "Pills", "Laundry", "Bucket"})
        items += std::string("<clip name='") + kind + "'><clip name='Item'/><clip name='Request'/></clip>";
    return "<scene><library><clip name='Items'>" + items + "</clip></library><root><clip name='Characters'>" + nurse +
           "</clip></root><variables>" + rows + "</variables></scene>";
}

// The file must be written before the level is loaded, and the rows read before a test asks for
// the "Cart" configuration.
struct CartFixture {
    explicit CartFixture(const std::string& nurse, const std::string& rows = "") {
        folder.Write("level.xml", LevelXml(nurse, rows));
        level = FakeLevel::CreateFromFile("level.xml");
        buildingtest::ReadConfigRows(level);
    }
    ClipPtr Find(const std::string& path) { return level->GetScene()->FindClip("_root.Characters." + path); }

    // Declared before the level, so the folder is destroyed after it.
    SceneFolder folder;
    std::shared_ptr<FakeLevel> level;
};

// The names of the direction children of the places that hold a picture.
std::vector<std::string> FilledPlaceClips(const TMedvaleCart& cart) {
    std::vector<std::string> filled;
    for (const auto& place : cart.GetPlaces()) {
        for (const auto& [name, clip] : place->clips) {
            // An entry is the place's number followed by the direction, such as "1Right" for a
            // picture in place 1 facing right.
            if (clip->GetChildCount() > 0) filled.push_back(std::to_string(place->number) + name);
        }
    }
    return filled;
}

TEST(CartTest, PlacesAreSortedAndTheLowestFreeOneIsTaken) {
    // The places stand in the scene as 3, 1, 2, so the order checked below comes from their
    // numbers and not from the markup.
    CartFixture f("<clip name='Nurse'><clip name='Cart'>" + CartClip("Cart1", {"Slot03", "Slot01", "Slot02"}) +
                  "</clip></clip>");
    auto cart = CreateMedvaleCart(f.level, f.Find("Nurse.Cart.Cart1"));
    ASSERT_EQ(cart->GetPlaces().size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cart->GetPlaces()[i]->number, i + 1);
    EXPECT_EQ(cart->GetDirection(), kCartHidden);

    EXPECT_TRUE(cart->AddItem(0));  // Medicine
    EXPECT_EQ(cart->GetPlaces()[0]->item->GetItemId(), 0);
    // The same id may be carried twice: these two take places 2 and 3 and fill the cart.
    EXPECT_TRUE(cart->AddItem(10));
    EXPECT_TRUE(cart->AddItem(10));
    EXPECT_FALSE(cart->HasFreeSlot());
    EXPECT_FALSE(cart->AddItem(3));  // full
    cart->RemoveItem(0);
    EXPECT_TRUE(cart->HasFreeSlot());
    EXPECT_TRUE(cart->AddItem(3));   // Laundry, into place 1 again
    EXPECT_EQ(cart->GetPlaces()[0]->item->GetItemId(), 3);

    EXPECT_EQ(cart->CountItems(10), 2);
    EXPECT_EQ(cart->FindItem(10), cart->GetPlaces()[1]->item);
    EXPECT_TRUE(cart->HasCarriedItem());
    // Clears both items of id 10 but leaves the laundry, which does not count as a carried item.
    cart->RemoveCarriedItems();
    EXPECT_FALSE(cart->HasCarriedItem());
    EXPECT_TRUE(cart->HasItem(3));
    EXPECT_EQ(cart->CountItems(10), 0);
    EXPECT_EQ(cart->FindItem(10), nullptr);

    EXPECT_TRUE(cart->AddItem(10));
    EXPECT_TRUE(cart->AddItem(10));
    // Drops both copies in one call.
    cart->RemoveItems(10);
    EXPECT_EQ(cart->CountItems(10), 0);
    EXPECT_TRUE(cart->HasItem(3));
}

TEST(CartTest, BadlyNamedPlacesAreLeftOut) {
    CartFixture f("<clip name='Carts'>" + CartClip("Good", {"Slot01", "Other", "Slot2"}) +
                  CartClip("Mixed", {"SlotAB", "Slot03"}) + "<clip name='Bare'/></clip>");
    auto good = CreateMedvaleCart(f.level, f.Find("Carts.Good"));
    ASSERT_EQ(good->GetPlaces().size(), 2u);  // "Other" and the middles skipped; "Slot2" reads as 2
    EXPECT_EQ(good->GetPlaces()[1]->number, 2);
    // "SlotAB" is ignored; the numbered place after it still carries.
    auto mixed = CreateMedvaleCart(f.level, f.Find("Carts.Mixed"));
    ASSERT_EQ(mixed->GetPlaces().size(), 1u);
    EXPECT_EQ(mixed->GetPlaces()[0]->number, 3);
    EXPECT_TRUE(mixed->AddItem(0));
    EXPECT_FALSE(mixed->HasFreeSlot());
    // Has no Slots clip at all. Like the null clip below, it still gives a cart object, one
    // without places that refuses items and reports no free slot.
    auto bare = CreateMedvaleCart(f.level, f.Find("Carts.Bare"));
    EXPECT_TRUE(bare->GetPlaces().empty());
    EXPECT_FALSE(bare->AddItem(0));
    EXPECT_FALSE(bare->HasFreeSlot());
    EXPECT_TRUE(CreateMedvaleCart(f.level, nullptr)->GetPlaces().empty());
}

// A failure used to be reported as success: an unknown id left the place
// free but answered true.
TEST(CartTest, AnIdOutsideTheItemTableIsRefused) {
    CartFixture f("<clip name='Carts'>" + CartClip("Cart1", {"Slot01"}) + "</clip>");
    auto cart = CreateMedvaleCart(f.level, f.Find("Carts.Cart1"));
    // Ids on both sides of the table are tried; a refusal must leave the only place free, which
    // the valid id after the loop then takes.
    for (int id : {-1, 19, 99}) {
        EXPECT_FALSE(cart->AddItem(id)) << id;
        EXPECT_TRUE(cart->HasFreeSlot()) << id;
    }
    EXPECT_TRUE(cart->AddItem(12));
}

TEST(CartTest, EachFacingShowsItsPartsAndTheItemPicturesInItsChildren) {
    CartFixture f("<clip name='Carts'>" + CartClip("Cart1", {"Slot01", "Slot02"}) + "</clip>");
    auto cart = CreateMedvaleCart(f.level, f.Find("Carts.Cart1"));
    ASSERT_TRUE(cart->AddItem(0));
    // Codes 1 to 6 follow the order of kCartDirections, so code 6 is "UpRight" at index 5.
    for (int code = 1; code <= 6; ++code) {
        cart->SetDirection(code);
        const std::string name = CartDirectionName(code);
        EXPECT_EQ(name, kCartDirections[code - 1]);
        for (const char* d : kCartDirections) {
            const bool shown = name == d;
            EXPECT_EQ(f.Find(std::string("Carts.Cart1.") + d)->IsVisible(), shown) << code << d;
            EXPECT_EQ(f.Find(std::string("Carts.Cart1.Slots.") + d + "Middle")->IsVisible(), shown) << code << d;
            EXPECT_EQ(f.Find(std::string("Carts.Cart1.") + d + "Overlay")->IsVisible(), shown) << code << d;
        }
        // The picture moves with the facing: exactly one direction child of place 1 holds it, and
        // none is left in the child of the facing before.
        EXPECT_EQ(FilledPlaceClips(*cart), std::vector<std::string>{"1" + name}) << code;
    }
    // The cart still faces code 6 from the loop, so the new picture must appear under UpRight
    // without another SetDirection.
    ASSERT_TRUE(cart->AddItem(10));
    EXPECT_EQ(FilledPlaceClips(*cart), (std::vector<std::string>{"1UpRight", "2UpRight"}));
    EXPECT_EQ(f.Find("Carts.Cart1.Slots.Slot02.UpRight")->GetChildCount(), 1);

    // An equal code does not lay the cart out again.
    f.Find("Carts.Cart1.UpRight")->SetVisible(false);
    // Laying the cart out again would show the body hidden just above.
    cart->SetDirection(6);
    EXPECT_FALSE(f.Find("Carts.Cart1.UpRight")->IsVisible());

    // Codes just outside 1 to 6 hide the bodies and take the item pictures out of the places.
    for (int code : {0, 7}) {
        cart->SetDirection(code);
        for (const char* d : kCartDirections) EXPECT_FALSE(f.Find(std::string("Carts.Cart1.") + d)->IsVisible()) << code;
        EXPECT_TRUE(FilledPlaceClips(*cart).empty()) << code;
    }
}

// Cart number i gets i places, so a count of 3 gives carts of one, two and three places, and the
// number of items that fit tells which cart is in use.
std::string NurseWithCarts(int count) {
    std::string carts;
    for (int i = 1; i <= count; ++i) {
        std::vector<std::string> places;
        for (int p = 1; p <= i; ++p) places.push_back("Slot0" + std::to_string(p));
        carts += CartClip("Cart" + std::to_string(i), places);
    }
    return "<clip name='Nurse'><clip name='Cart'>" + carts + "</clip></clip>";
}

TEST(CartTest, TheCartUpgradeSelectsTheOnlyVisibleCart) {
    CartFixture f(NurseWithCarts(3), "<struct name='ItemCartCfg' Upgrades='-1,(value=2),300,(value=3),400,(value=4),"
                                     "500,(value=5)'/>");
    auto row = f.level->GetConfig()->FindItemConfig("Cart");
    ASSERT_NE(row, nullptr);
    TMedvaleCartList list;
    // Set before Build, which already chooses the visible cart by it.
    row->boughtIndex = -1;
    list.Build(f.level, f.Find("Nurse"));
    ASSERT_EQ(list.GetCarts().size(), 3u);
    auto visible = [&] {
        std::vector<bool> shown;
        for (const auto& cart : list.GetCarts()) shown.push_back(cart->GetClip()->IsVisible());
        return shown;
    };
    EXPECT_EQ(list.GetCart(), list.GetCarts()[0]);
    EXPECT_EQ(visible(), (std::vector<bool>{true, false, false}));
    // Build turns the carts to the right, whereas a cart created on its own starts hidden.
    for (const auto& cart : list.GetCarts()) EXPECT_EQ(cart->GetDirection(), kCartRight);

    struct Case {
        int bought;
        int current;
    };
    // Index -1 and 0 both give the first cart. The row has four steps but the nurse three carts,
    // so index 3 stays at the last one, index 2.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{-1, 0}}) {
        row->boughtIndex = c.bought;
        // A cart bought during the level shows at the next call.
        list.SetDirection(kCartLeft);
        EXPECT_EQ(list.GetCart(), list.GetCarts()[c.current]) << c.bought;
        std::vector<bool> expected(3, false);
        expected[c.current] = true;
        EXPECT_EQ(visible(), expected) << c.bought;
    }
    // No SetDirection follows this time: AddItem itself must see the new index, or the first
    // cart's single place would refuse the second item.
    row->boughtIndex = 1;
    EXPECT_TRUE(list.AddItem(0));
    EXPECT_TRUE(list.AddItem(0));
    EXPECT_FALSE(list.AddItem(0));  // the second cart has two places
    EXPECT_EQ(list.GetCarts()[1]->CountItems(0), 2);
    EXPECT_TRUE(f.level->trace.empty()) << f.level->TraceText();
}

// A nurse with carts of one, two and three places, one per step of the
// "Cart" row (the first given from the start).
struct ThreeCarts {
    ThreeCarts()
        : f(NurseWithCarts(3), "<struct name='ItemCartCfg' Upgrades='-1,(value=1),300,(value=2),400,(value=3)'/>"),
          row(f.level->GetConfig()->FindItemConfig("Cart")) {
        list.Build(f.level, f.Find("Nurse"));
    }
    // The order of these members matters: row is looked up in f's level while the members are
    // initialized, so f has to come first.
    CartFixture f;
    std::shared_ptr<TItemConfig> row;
    TMedvaleCartList list;
};

TEST(CartTest, ACartBoughtDuringTheShiftTakesOverTheCarriedItems) {
    ThreeCarts three;
    auto& [f, row, list] = three;
    ASSERT_NE(row, nullptr);
    const auto& carts = list.GetCarts();
    ASSERT_EQ(carts.size(), 3u);
    ASSERT_TRUE(list.AddItem(0));
    // Kept to show that the very same item object changes carts, not a new one with an equal id.
    const std::shared_ptr<TItem> first = carts[0]->FindItem(0);
    row->boughtIndex = 1;
    // The handover comes before the adding: item 0 moves from the one-place cart into place 1 of
    // the second cart, and the laundry then takes place 2.
    ASSERT_TRUE(list.AddItem(3));
    EXPECT_EQ(carts[1]->FindItem(0), first);
    EXPECT_EQ(carts[1]->CountItems(3), 1);
    EXPECT_FALSE(carts[0]->HasItem(0));
    EXPECT_TRUE(FilledPlaceClips(*carts[0]).empty());
    EXPECT_EQ(FilledPlaceClips(*carts[1]), (std::vector<std::string>{"1Right", "2Right"}));
    row->boughtIndex = 2;
    // Asking for the count is enough to bring in the three-place cart; two items in it leave one
    // place free.
    EXPECT_EQ(list.CountItems(0) + list.CountItems(3), 2);
    EXPECT_TRUE(list.HasFreeSlot());
}

// The shop's Reset during endless play takes the bigger cart back while it
// carries more than the smaller one holds: nothing is left behind out of
// sight. The bigger cart stays in use, full to any new item, until its load
// fits; then the smaller one takes all of it.
TEST(CartTest, ACartTakenBackStaysInUseUntilItsLoadFitsTheSmallerOne) {
    ThreeCarts three;
    auto& [f, row, list] = three;
    ASSERT_NE(row, nullptr);
    const auto& carts = list.GetCarts();
    ASSERT_EQ(carts.size(), 3u);
    row->boughtIndex = 2;
    ASSERT_TRUE(list.AddItem(0));
    ASSERT_TRUE(list.AddItem(3));
    ASSERT_TRUE(list.HasFreeSlot());
    const auto shown = [&] {
        std::vector<bool> visible;
        for (const auto& cart : carts) visible.push_back(cart->GetClip()->IsVisible());
        return visible;
    };

    // Taken back to the one-place cart with two items on the three-place one.
    row->boughtIndex = 0;
    // Two items do not fit one place, so the list keeps the cart at index 2 although the row now
    // points to index 0.
    EXPECT_EQ(list.GetCart(), carts[2]);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(list.CountItems(0), 1);
    EXPECT_EQ(list.CountItems(3), 1);
    EXPECT_EQ(FilledPlaceClips(*carts[2]), (std::vector<std::string>{"1Right", "2Right"}));
    // Its free place takes nothing: the cart counts as full.
    EXPECT_FALSE(list.HasFreeSlot());
    EXPECT_FALSE(list.AddItem(10));
    EXPECT_EQ(list.CountItems(10), 0);

    // One item used: the rest fits, and the small cart carries it on.
    list.RemoveItem(3);
    // Checked before any other call on the list, so RemoveItem itself must have made the switch.
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(list.GetCart(), carts[0]);
    EXPECT_EQ(carts[0]->CountItems(0), 1);
    EXPECT_TRUE(FilledPlaceClips(*carts[2]).empty());
    EXPECT_EQ(FilledPlaceClips(*carts[0]), std::vector<std::string>{"1Right"});
    // The small cart is now full in the plain sense, with one item in its one place.
    EXPECT_FALSE(list.HasFreeSlot());

    // Bought again while the bigger cart is kept: it simply stays.
    row->boughtIndex = 2;
    // The three-place cart is back with item 0 moved into it; these two bring the load to three,
    // far from fitting the small cart when the index drops again.
    ASSERT_TRUE(list.AddItem(3));
    ASSERT_TRUE(list.AddItem(10));
    row->boughtIndex = 0;
    EXPECT_FALSE(list.HasFreeSlot());
    row->boughtIndex = 2;
    EXPECT_EQ(list.GetCart(), carts[2]);
    // Going back and forth between the indexes must neither lose nor double an item.
    EXPECT_EQ(list.CountItems(0) + list.CountItems(3) + list.CountItems(10), 3);
    EXPECT_FALSE(list.HasFreeSlot());
    // The trash takes the fetched items: the laundry left fits.
    row->boughtIndex = 0;
    list.RemoveCarriedItems();
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(list.CountItems(3), 1);
    EXPECT_TRUE(f.level->trace.empty()) << f.level->TraceText();
}

TEST(CartTest, ANurseWithoutCartsCarriesNothingAndIsReported) {
    // Covers a nurse without a Cart clip and one whose Cart clip is empty; each gets a level of
    // its own, so the trace starts afresh.
    for (const char* nurse : {"<clip name='Nurse'/>", "<clip name='Nurse'><clip name='Cart'/></clip>"}) {
        CartFixture f(nurse);
        TMedvaleCartList list;
        list.Build(f.level, f.Find("Nurse"));
        EXPECT_EQ(list.GetCart(), nullptr);
        EXPECT_FALSE(list.AddItem(0));
        EXPECT_FALSE(list.HasFreeSlot());
        EXPECT_FALSE(list.HasItem(0));
        EXPECT_FALSE(list.HasCarriedItem());
        EXPECT_EQ(list.CountItems(0), 0);
        EXPECT_EQ(list.FindItem(0), nullptr);
        // Without a cart these calls must do nothing and return normally.
        list.RemoveItem(0);
        list.RemoveItems(0);
        list.RemoveCarriedItems();
        list.SetDirection(kCartLeft);
        // One line for the whole run: Build and the calls after it together report the missing
        // carts a single time, and the line names the nurse.
        ASSERT_EQ(f.level->trace.size(), 1u) << nurse;
        EXPECT_NE(f.level->trace[0].find("Nurse"), std::string::npos) << f.level->TraceText();
    }
}

}  // namespace
