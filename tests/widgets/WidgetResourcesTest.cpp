// A widget keeps the resource groups it lists in use and queues only those
// not loaded yet.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/System.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/Widget.h"

using namespace Lark;

namespace {

// Checks how the resource groups a widget lists become held references and queued loads. The stub
// widget returns fixed name lists from the two listing overrides; LoadResourceGroups turns them
// into entries of resourceGroups, which the test reads directly. Order matters: the manager goes
// into the global system object before any widget loads, and the loader must finish before the
// loaded state is checked.
class ScreenWidget : public Widget {
public:
    ScreenWidget(std::vector<std::string> groups, std::vector<std::string> firstShow)
        : groups(std::move(groups)), firstShowGroups(std::move(firstShow))
    {
    }
    void ListResourceGroups(std::vector<std::string>& g, std::vector<std::string>& /*atlases*/) override
    {
        g.insert(g.end(), groups.begin(), groups.end());
    }
    void ListFirstShowResourceGroups(std::vector<std::string>& g,
                                     std::vector<std::string>& /*atlases*/) override
    {
        g.insert(g.end(), firstShowGroups.begin(), firstShowGroups.end());
    }
    std::vector<std::string> groups;
    std::vector<std::string> firstShowGroups;
};

TEST(WidgetResources, GroupsAreQueuedOnceAndReleased)
{
    auto resources = std::make_shared<ResourceManager>();
    GetSystem()->resourceManager = resources;

    ScreenWidget first({"Menu"}, {"Intro"});
    first.LoadResourceGroups();
    WaitForResourceLoader();
    ASSERT_EQ(first.resourceGroups.size(), 2u);
    EXPECT_TRUE(first.resourceGroups.at("Menu")->IsLoaded());
    EXPECT_TRUE(first.resourceGroups.at("Intro")->IsLoaded());
    EXPECT_TRUE(first.firstShow);

    // This also clears firstShow, so the later load of the same widget lists "Menu" alone and ends
    // with one entry, not two.
    first.ReleaseFirstShowGroups();
    EXPECT_FALSE(first.firstShow);
    EXPECT_EQ(first.resourceGroups.count("Intro"), 0u);
    EXPECT_EQ(first.resourceGroups.count("Menu"), 1u);

    // A group already loaded queues nothing and starts no loader.
    ScreenWidget second({"Menu"}, {});
    second.LoadResourceGroups();
    EXPECT_FALSE(resources->GetResGroup("Menu")->GetGroup()->IsQueued());
    EXPECT_FALSE(IsResourceLoaderRunning());
    EXPECT_TRUE(second.resourceGroups.at("Menu")->IsLoaded());
    // After the first show only the lasting groups are listed.
    first.LoadResourceGroups();
    EXPECT_EQ(first.resourceGroups.size(), 1u);

    // The result tells whether there was a group to release: true here with "Menu" held, false
    // below for a widget that lists none.
    EXPECT_TRUE(second.ReleaseResourceGroups());
    EXPECT_TRUE(second.resourceGroups.empty());
    ScreenWidget none({}, {});
    EXPECT_FALSE(none.ReleaseResourceGroups());

    // The widget still holds "Menu", so its reference goes first; the global is then emptied so
    // that later tests do not start with this manager.
    first.resourceGroups.clear();
    GetSystem()->resourceManager.reset();
}

}  // namespace
