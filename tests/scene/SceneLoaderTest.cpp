// Scene files: sections and their errors, the elements that build clips (or
// add none), imports, included libraries and merged scenes, what a failed
// load leaves behind, variables, graphs and clip paths.

#include <gtest/gtest.h>
#include <physfs.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/TestFiles.h"
#include "framework/app/System.h"
#include "framework/data/DataProblems.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/ClipVar.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "framework/scene/TimeAnimation.h"
#include "imagefiles/FixtureWriters.h"
#include "platform/Platform.h"
#include "tests/scene/SceneTestSupport.h"

using Lark::ClipPtr;
using Lark::Scene;

namespace {

std::shared_ptr<Lark::Image> MakeHeadlessImage() { return std::make_shared<Lark::HeadlessImage>(); }

// An 8 x 4 picture.
std::string SmallTga()
{
    const fixtures::Bytes tga = fixtures::Tga(8, 4, std::vector<uint32_t>(8 * 4, 0xFF00FF00u));
    return std::string(tga.begin(), tga.end());
}

std::string Names(const ClipPtr& clip)
{
    std::string out;
    if (!clip) return "(none)";
    for (const ClipPtr& child : clip->GetChildren()) out += (out.empty() ? "" : ",") + child->GetName();
    return out;
}

class SceneLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = lark_test::MakeTempDir("scene");
        if (PHYSFS_isInit()) Lark::DeinitFileSystem();
        ASSERT_TRUE(Lark::InitFileSystem("tests_scene"));
        ASSERT_EQ(Lark::MountArchive(dir.c_str(), nullptr, false), 1);
        Lark::ResourceManager::SetImageFactory(&MakeHeadlessImage);
        Lark::GetSystem()->resourceManager = std::make_shared<Lark::ResourceManager>();
        lark_test::WriteBytes(dir / "dot.tga", SmallTga());
        oldHook = Lark::SetDataProblemHook([this](const std::string& m) { problems.push_back(m); });
    }
    void TearDown() override
    {
        Lark::SetDataProblemHook(oldHook);
        Lark::GetSystem()->resourceManager.reset();
        Lark::ResourceManager::SetImageFactory(nullptr);
        Lark::DeinitFileSystem();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Write(const std::string& name, const std::string& xml) { lark_test::WriteBytes(dir / name, xml); }
    std::shared_ptr<Scene> Load(const std::string& xml, bool expected = true)
    {
        Write("scene.xml", xml);
        auto scene = Scene::Create();
        EXPECT_EQ(scene->LoadFromFile("scene.xml"), expected) << scene->GetLastError() << "\n" << xml;
        return scene;
    }

    std::filesystem::path dir;
    std::vector<std::string> problems;
    Lark::DataProblemHook oldHook;
};

}  // namespace

TEST_F(SceneLoaderTest, MalformedScenesEndInFalseWithTheirMessage) {
    const struct {
        const char* xml;
        const char* message;
    } cases[] = {
        {"<library/>", "Oczekiwalem sekcji 'scene'a dostalem 'library'"},
        {"<scene><library/></scene>", "Brak sekcji 'root' w scenie !"},
        {"<scene><root/><root/></scene>", "Nieoczekiwana sekcja 'root' "},
        {"<scene><stage/><root/></scene>", "Nieoczekiwana sekcja 'stage' "},
        {"<scene><root><text sFont='NOFONT'><clip/></text></root></scene>", "Brak zamkniecia elementu"},
        {"<scene><root><clip name='a'>", "Brak zamkniecia elementu"},
        {"<scene><variables><foo/></variables><root/></scene>", "Nieoczekiwany obiekt 'foo' "},
        {"<scene><variables><var name='a'><x/></var></variables><root/></scene>", "Brak zamkniecia elementu"},
        {"<scene><root><Animation><Timelines><Timeline/></Timelines></Animation></root></scene>",
         "Brak atrybutu 'Id' w sekcji 'Timeline'"},
        {"", "empty scene file"},
    };
    for (const auto& c : cases) {
        auto scene = Load(c.xml, false);
        EXPECT_EQ(scene->GetLastError().rfind(c.message, 0), 0u) << c.xml << " gave " << scene->GetLastError();
        EXPECT_FALSE(scene->IsLoaded());
    }
    // Trees deeper than the loader takes.
    std::string deep = "<scene><root>";
    for (int i = 0; i < 250; ++i) deep += "<clip>";
    auto tooDeep = Load(deep, false);
    EXPECT_EQ(tooDeep->GetLastError(), "Elements nested deeper than 200");

    auto missing = Scene::Create();
    EXPECT_FALSE(missing->LoadFromFile("nothing/here.xml"));
    EXPECT_EQ(missing->GetLastError(), "Nie mogê otworzyæ pliku nothing/here.xml");
    // A message keeps its first 255 characters.
    const std::string longPath = "nothing/" + std::string(400, 'x') + ".xml";
    EXPECT_FALSE(missing->LoadFromFile(longPath));
    EXPECT_EQ(missing->GetLastError(), ("Nie mogê otworzyæ pliku " + longPath).substr(0, 255));

    // Properties are passed over, whatever they hold.
    auto fine = Load("<?xml version='1.0'?><scene><properties><a><b/></a></properties><root name='x'/></scene>");
    EXPECT_TRUE(fine->IsLoaded());
    EXPECT_EQ(fine->GetRoot()->GetName(), "_root");
}

TEST_F(SceneLoaderTest, ElementsAndWhatTheyBuild) {
    auto scene = Load(R"(<scene><root>
        <clip name='Flip' scale='2' ScaleX='3' bFlipH='true' rotate='90' transx='5' ScreenAlign='right'/>
        <Image name='NoPath'/>
        <Image name='Unknown' Path='missing.tga'><clip name='Lost'/></Image>
        <Image name='Dot' Path='dot.tga' align='left' color='0x80FFFFFF'><clip name='Child'/></Image>
        <text name='NoFont' sFont='NOFONT'/>
        <SoundXAudio name='Sound' path='sfx'/>
        <particle name='Sparks' Path='FX'/>
        <clip name='Mac' platform='mac'><clip name='Inner'/></clip>
        <Image name='MacImage' platform='!pc'><clip/></Image>
        <FilledRect name='Rect' width='10' height='4' valign='top' color='0xFF112233'/>
        <Frame name='Panel' width='20' height='8'/>
        <float name='F' value='2.75'/>
        <string name='S' value='12'/>
        <int name='I' value='0x10'/>
        <bool name='B' value='TRUE'/>
        <Wobble name='W'><clip name='InsideUnknown'/></Wobble>
        <scaler name='Pulse' fScaleX='0.1'/>
        <waver name='Sway'><clip name='Sign'/></waver>
        <rotator name='Spin'/>
        <clip name='Last' group='101' color='0x80FFFFFF'><clip name='Tinted'/></clip>
    </root></scene>)");
    const ClipPtr root = scene->GetRoot();
    // A sound clip stands even when its sound cannot be had.
    EXPECT_EQ(Names(root), "Flip,Dot,Sound,Rect,Panel,F,S,I,B,Pulse,Sway,Spin,Last");
    EXPECT_FALSE(scene->FindClip("_root.Sound")->IsVisible());
    // The unknown element is skipped whole, with a report.
    bool reported = false;
    for (const auto& p : problems) reported |= p.find("'Wobble'") != std::string::npos;
    EXPECT_TRUE(reported);

    const ClipPtr flip = scene->FindClip("_root.Flip");
    EXPECT_FLOAT_EQ(flip->GetScale().x, -3.0f);
    EXPECT_FLOAT_EQ(flip->GetScale().y, 2.0f);
    EXPECT_NEAR(flip->GetRotation(), 1.5707964f, 1e-5f);
    EXPECT_FLOAT_EQ(flip->GetPosition().x, 1029.0f);

    const ClipPtr dot = scene->FindClip("_root.Dot");
    auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(dot);
    ASSERT_TRUE(image);
    EXPECT_EQ(Names(dot), "Child");
    // Left alignment puts the left edge on the position.
    EXPECT_FLOAT_EQ(dot->GetPosition().x, 4.0f);
    EXPECT_EQ(image->GetColor().alpha, 0x80);
    EXPECT_FALSE(Lark::ClipContentAs<Lark::TRenderableString2>(dot));
    EXPECT_FALSE(Lark::ClipContentAs<Lark::TRenderableString2>(ClipPtr()));

    EXPECT_FLOAT_EQ(scene->FindClip("_root.Rect")->GetPosition().y, 2.0f);
    EXPECT_TRUE(scene->GetClipContentCast<Lark::TFrameRenderable>("_root.Panel"));
    EXPECT_FALSE(scene->GetClipContentCast<Lark::TFrameRenderable>("_root.Rect"));

    const struct {
        const char* path;
        const char* text;
        int i;
        float f;
    } vars[] = {{"_root.F", "2.750000", 2, 2.75f}, {"_root.S", "12", 0, 0.0f}, {"_root.I", "16", 16, 16.0f},
                {"_root.B", "true", 1, 1.0f}};
    for (const auto& v : vars) {
        auto var = scene->GetClipContentCast<Lark::TClipVar>(v.path);
        ASSERT_TRUE(var) << v.path;
        EXPECT_EQ(var->GetText(), v.text);
        EXPECT_EQ(var->GetInt(), v.i);
        EXPECT_FLOAT_EQ(var->GetFloat(), v.f);
        EXPECT_FALSE(scene->FindClip(v.path)->IsVisible());
    }

    EXPECT_TRUE(scene->FindClip("_root.Pulse")->GetTransModifier());
    EXPECT_EQ(Names(scene->FindClip("_root.Sway")), "Sign");
    const ClipPtr last = scene->FindClip("_root.Last");
    EXPECT_EQ(last->GetGroup(), 0b101);
    // The colour reaches the children at once.
    EXPECT_NEAR(scene->FindClip("_root.Last.Tinted")->GetColor().alpha, 0x80, 1);
}

TEST_F(SceneLoaderTest, ImportsIncludesAndMerges) {
    Write("lib.xml", R"(<library>
        <clip name='Badge' transx='10'><clip name='Face'/></clip>
        <include name='lib.xml'/>
        <include name='./sub/../more.xml'/>
        <include name='absent.xml'/>
    </library>)");
    Write("more.xml", "<library><clip name='Extra'/></library><library><clip name='Ignored'/></library>");
    Write("other.xml", R"(<scene><library><clip name='Spare'/></library>
        <root><clip name='Taken'/><clip name='New' transx='3'/><merge scene='scene.xml'/></root></scene>)");
    auto scene = Load(R"(<scene>
        <root><import id='Badge' name='Early'/></root>
        <library><include name='lib.xml'/><clip name='Own'/><merge scene='other.xml'/></library>
    </scene>)");
    // The root came before the library: its import found no template.
    EXPECT_EQ(Names(scene->GetRoot()), "");
    EXPECT_EQ(Names(scene->GetLibrary()), "Badge,Extra,Own,Spare");
    // The self-inclusion was refused with a report.
    bool reported = false;
    for (const auto& p : problems) reported |= p.find("includes itself") != std::string::npos;
    EXPECT_TRUE(reported);

    auto second = Load(R"(<scene>
        <library><clip name='Badge' transx='10' scale='2'><clip name='Face'/></clip></library>
        <root>
            <clip name='Taken'/>
            <import id='Badge' name='One' transx='5' scale='3'/>
            <import id='Badge' name='One'/>
            <import id='Badge'/>
            <import id='Badge.Face' name='JustFace'/>
            <import id='Nothing' name='Two'/>
            <merge scene='other.xml'/>
            <merge scene='absent.xml'/>
        </root></scene>)");
    EXPECT_EQ(Names(second->GetRoot()), "Taken,One,,JustFace,New");
    const ClipPtr one = second->FindClip("_root.One");
    EXPECT_EQ(Names(one), "Face");
    // The placement composes with the template's.
    EXPECT_FLOAT_EQ(one->GetPosition().x, 15.0f);
    EXPECT_FLOAT_EQ(one->GetScale().x, 6.0f);
    EXPECT_FLOAT_EQ(second->FindClip("_root.New")->GetWorldPosition().x, 3.0f);
    // The template is untouched.
    EXPECT_FLOAT_EQ(second->FindClip("_library.Badge")->GetPosition().x, 10.0f);
    // Merged clips belong to the merging scene, down to their children.
    EXPECT_EQ(second->FindClip("_root.New")->GetScene(), second);
    EXPECT_EQ(scene->FindClip("_library.Spare")->GetScene(), scene);
    EXPECT_EQ(scene->FindClip("_library.Badge.Face")->GetScene(), scene);

    // Two scenes merging each other: each file is read once on the chain.
    Write("ping.xml", "<scene><root><clip name='Ping'/><merge scene='pong.xml'/></root></scene>");
    Write("pong.xml", "<scene><root><clip name='Pong'/><merge scene='ping.xml'/></root></scene>");
    auto ping = Scene::Create();
    ASSERT_TRUE(ping->LoadFromFile("ping.xml"));
    EXPECT_EQ(Names(ping->GetRoot()), "Ping,Pong");
}

// A parent keeps one child of a name: a later clip of a name it already has
// (a clip, a picture, a text, an import, a modifier, in the scene or in a
// library it includes) is left out and reported, and the scene lists it for
// the level-data checker, a merged file's own among them. A merge leaves out
// what the merging file already has by design, without a report; a clip
// without a name is never left out.
TEST_F(SceneLoaderTest, AClipNamedLikeAnEarlierSiblingIsLeftOutAndReported) {
    Write("lib.xml", "<library><clip name='Template'/><clip name='Template' transx='1'/></library>");
    Write("other.xml", "<scene><root><clip name='Slides'/><clip name='Merged'/><clip name='Merged' transx='1'/>"
                       "</root></scene>");
    auto scene = Load(R"(<scene><library><include name='lib.xml'/></library><root>
        <clip name='Slides'>
          <Image name='Slide1' Path='dot.tga'/><Image name='Slide1' Path='dot.tga' transx='5'/>
          <clip name='Slide2'/><waver name='Slide2'/><import id='Template' name='Slide2'/>
          <clip/><clip/>
        </clip>
        <clip name='Slides'/>
        <merge scene='other.xml'/>
      </root></scene>)");
    EXPECT_EQ(Names(scene->GetRoot()), "Slides,Merged");
    EXPECT_EQ(Names(scene->FindClip("_root.Slides")), "Slide1,Slide2,,");
    EXPECT_FLOAT_EQ(scene->FindClip("_root.Slides.Slide1")->GetPosition().x, 0.0f);
    EXPECT_EQ(Names(scene->GetLibrary()), "Template");
    const std::vector<std::string> leftOut{
        "lib.xml: a second clip named \"Template\" under \"_library\" is left out",
        "scene.xml: a second clip named \"Slide1\" under \"Slides\" is left out",
        "scene.xml: a second clip named \"Slide2\" under \"Slides\" is left out",
        "scene.xml: a second clip named \"Slide2\" under \"Slides\" is left out",
        "scene.xml: a second clip named \"Slides\" under \"_root\" is left out",
        "other.xml: a second clip named \"Merged\" under \"_root\" is left out",
    };
    EXPECT_EQ(scene->GetLeftOutClips(), leftOut);
    std::vector<std::string> reported;
    for (const std::string& line : leftOut) reported.push_back("Scene " + line);
    EXPECT_EQ(problems, reported);
    EXPECT_FLOAT_EQ(scene->FindClip("_root.Merged")->GetPosition().x, 0.0f);
    // The next load lists only its own.
    ASSERT_TRUE(scene->LoadFromFile("other.xml"));
    EXPECT_EQ(scene->GetLeftOutClips(), std::vector<std::string>{leftOut.back()});
}

TEST_F(SceneLoaderTest, ImportsCopyTemplatesReadBeforeThemAndTheirTimelines) {
    auto scene = Load(R"(<scene><library>
        <clip name='Early'><import id='Plain' name='Missing'/></clip>
        <clip name='Plain'><clip name='Inner'/></clip>
        <clip name='Late'><import id='Plain' name='Found'/></clip>
        <clip name='T'><Animation name='Anim'><clip name='PIVOT_Logo'><clip name='Logo'/></clip><Timelines>
            <Timeline Id='Logo'><KeyFrame><Time value='0'/><Position x='0' y='0'/></KeyFrame>
                <KeyFrame><Time value='10'/><Position x='90' y='0'/></KeyFrame></Timeline>
        </Timelines></Animation></clip>
        </library><root>
          <import id='Plain' name='Before'/>
          <import id='T' name='First'/><import id='T' name='Second'/><import id='T.Anim' name='Third'/>
        </root></scene>)");
    for (const char* path : {"_root.First.Anim", "_root.Second.Anim", "_root.Third"}) {
        const ClipPtr clip = scene->FindClip(path);
        const auto animation = Lark::ClipContentAs<Lark::TTimeAnimation>(clip);
        ASSERT_TRUE(animation) << path;
        EXPECT_EQ(animation->GetTarget(), clip) << path;
        animation->Play();
        animation->GotoFrame(10);
        EXPECT_FLOAT_EQ(clip->FindChild("PIVOT_Logo")->GetPosition().x, 90.0f) << path;
    }
    EXPECT_FLOAT_EQ(scene->FindClip("_library.T.Anim.PIVOT_Logo")->GetPosition().x, 0.0f);
    EXPECT_EQ(Names(scene->FindClip("_root.Before")), "Inner");
    // A template is found only once it has been read.
    EXPECT_EQ(Names(scene->FindClip("_library.Early")), "");
    EXPECT_EQ(Names(scene->FindClip("_library.Late")), "Found");
}

TEST_F(SceneLoaderTest, WhatAFailedLoadLeaves) {
    // A format error keeps the library read so far and gives an empty root.
    auto scene = Load(R"(<scene><library><clip name='T'/></library>
        <variables><var name='v' value='1'/></variables>
        <root><clip name='A'/></root><bad/></scene>)",
                      false);
    EXPECT_EQ(Names(scene->GetLibrary()), "T");
    ASSERT_TRUE(scene->GetRoot());
    EXPECT_EQ(Names(scene->GetRoot()), "");
    EXPECT_EQ(scene->GetVariableList().size(), 1u);

    // A second load adds to the variables of the first.
    Write("again.xml", "<scene><variables><var name='w' value='2'/></variables><root/></scene>");
    EXPECT_TRUE(scene->LoadFromFile("again.xml"));
    EXPECT_EQ(scene->GetVariableList().size(), 2u);
    EXPECT_EQ(Names(scene->GetLibrary()), "");

    // A root left out by its platform leaves the scene without one.
    auto noRoot = Load("<scene><library><clip name='T'/></library><root platform='mac'/></scene>");
    EXPECT_FALSE(noRoot->FindClip("_root"));
    EXPECT_TRUE(noRoot->FindClip("_library.T"));
}

// A large file takes long to read in one frame: the load gives up once a
// request to end the program waits that the application quits on. Here a
// termination signal comes while the file is read (the report of an
// unknown element near its start raises it), or waits from before; the
// large part is the scene's own, a library it includes or a scene it
// merges, and a give-up there gives up the whole load. Nothing is reported
// for the load given up and the scene holds none of the file's clips in its
// root. A request that the application answers with a question, or one
// without an application, leaves the load alone. The same scene loaded
// again after a give-up, from a file that cannot be read, reports that.
TEST_F(SceneLoaderTest, ALargeLoadGivesUpWhenTheProgramIsToEnd) {
    std::string clips = "<SignalHere/>";
    for (int i = 0; i < 1000; ++i) clips += "<clip name='c" + std::to_string(i) + "'/>";
    Write("large.xml", "<scene><root>" + clips + "</root></scene>");
    Write("largelib.xml", "<library>" + clips + "</library>");
    Write("includes.xml", "<scene><library><include name='largelib.xml'/></library><root><clip name='After'/></root>"
                          "</scene>");
    Write("merges.xml", "<scene><root><merge scene='large.xml'/><clip name='After'/></root></scene>");
    Write("broken.xml", "<scene><root><clip></root></scene>");
    const struct {
        const char* what;
        const char* file;
        size_t rootClips;  // when the load is not given up
        bool app;
        bool quitsOnClose;
        bool signalBefore;
        bool signalWhileReading;
        bool givesUp;
    } cases[] = {
        {"a signal while the file is read", "large.xml", 1000, true, true, false, true, true},
        {"a signal while an included library is read", "includes.xml", 1, true, true, false, true, true},
        {"a signal while a merged scene is read", "merges.xml", 1001, true, true, false, true, true},
        {"a signal waits from before", "large.xml", 1000, true, true, true, false, true},
        {"a signal waits, the application would ask first", "large.xml", 1000, true, false, true, false, false},
        {"a signal waits, no application", "includes.xml", 1, false, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<scenetest::TableApp> app;
        if (c.app) {
            app = std::make_unique<scenetest::TableApp>();
            app->quitsOnClose = c.quitsOnClose;
        }
        problems.clear();
        const Lark::DataProblemHook own = Lark::SetDataProblemHook([&](const std::string& m) {
            problems.push_back(m);
            if (c.signalWhileReading && m.find("'SignalHere'") != std::string::npos) Platform::RequestCloseFromOutside();
        });
        if (c.signalBefore) Platform::RequestCloseFromOutside();
        auto scene = Scene::Create();
        EXPECT_EQ(scene->LoadFromFile(c.file), !c.givesUp) << scene->GetLastError();
        Lark::SetDataProblemHook(own);
        // No request is left to the tests after.
        Platform::TakeCloseRequest();
        EXPECT_EQ(scene->WasAbandoned(), c.givesUp);
        ASSERT_TRUE(scene->GetRoot());
        EXPECT_EQ(scene->GetRoot()->GetChildCount(), c.givesUp ? 0 : c.rootClips);
        // Only the unknown element is reported.
        ASSERT_EQ(problems.size(), 1u) << problems.back();
        EXPECT_NE(problems[0].find("'SignalHere'"), std::string::npos) << problems[0];

        // A failure of the next load is reported, however the last one ended.
        problems.clear();
        EXPECT_FALSE(scene->LoadFromFile("broken.xml"));
        EXPECT_FALSE(scene->WasAbandoned());
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find("Scene broken.xml not loaded"), std::string::npos) << problems[0];
    }
}

TEST_F(SceneLoaderTest, NestedClipsTakeTheirAncestorsPlacesAndColours) {
    // The included library is read as the library section is, whatever
    // clip holds the include: an animation's colour is set before its
    // children join it, and no clip around it passes a colour down later.
    Write("inc.xml", "<library><clip name='FromInclude' color='0x80FFFFFF'><Image name='P' Path='dot.tga'/></clip>"
                     "<Animation name='Anim' color='0x80FFFFFF'><clip name='InAnim'/></Animation></library>");
    auto scene = Load(R"(<scene><library>
          <clip name='T' transx='1' color='0x80FFFFFF'><clip name='In' transx='2'>
            <Image name='Pic' Path='dot.tga' transx='4'/><include name='inc.xml'/></clip></clip>
        </library><root>
          <clip name='A' transx='10' color='0x80FFFFFF'>
            <waver name='W' transy='20' color='0x80FFFFFF'>
              <clip name='B' transx='100'>
                <Image name='Pic' Path='dot.tga' transx='1000'><clip name='Under' transy='7'/></Image>
                <Animation name='Anim' transx='3'><clip name='InAnim' transx='5'/></Animation>
                <FilledRect name='R' transx='9' width='2' height='2'/>
              </clip>
            </waver>
            <import id='T' name='Copy' transx='30'/>
          </clip>
        </root></scene>)");
    // World position and the colour that reaches the clip's content.
    const struct {
        const char* path;
        float x, y;
        int alpha;
    } cases[] = {
        {"_root.A", 10, 0, 0x80},
        {"_root.A.W", 10, 20, 0x40},
        {"_root.A.W.B", 110, 20, 0x40},
        {"_root.A.W.B.Pic", 1110, 20, 0x40},
        {"_root.A.W.B.Pic.Under", 1110, 27, 0x40},
        {"_root.A.W.B.Anim.InAnim", 118, 20, 0x40},
        {"_root.A.W.B.R", 119, 20, 0x40},
        {"_root.A.Copy", 41, 0, 0x40},
        {"_root.A.Copy.In.Pic", 47, 0, 0x40},
        {"_library.T.In.Pic", 7, 0, 0x80},
        {"_library.FromInclude.P", 0, 0, 0x80},
        {"_library.Anim", 0, 0, 0x80},
        {"_library.Anim.InAnim", 0, 0, 0xFF},
    };
    for (const auto& c : cases) {
        const ClipPtr clip = scene->FindClip(c.path);
        ASSERT_TRUE(clip) << c.path;
        EXPECT_FLOAT_EQ(clip->GetWorldPosition().x, c.x) << c.path;
        EXPECT_FLOAT_EQ(clip->GetWorldPosition().y, c.y) << c.path;
        EXPECT_NEAR(clip->GetColor().alpha, c.alpha, 1) << c.path;
        if (auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(clip)) {
            EXPECT_NEAR(image->GetParentColor().alpha, c.alpha, 1) << c.path;
        }
        if (auto rect = Lark::ClipContentAs<Lark::TRectRenderable>(clip)) {
            EXPECT_NEAR(rect->GetParentColor().alpha, c.alpha, 1) << c.path;
        }
    }
}

TEST_F(SceneLoaderTest, TheRootsColourReachesEveryTreeUnderIt) {
    // The root's own colour, an image straight under the root with a clip
    // inside, and a merged scene's clips: each reaches its content.
    Write("merged.xml", "<scene><root><clip name='M' color='0x80FFFFFF'><Image name='P' Path='dot.tga'/></clip>"
                        "</root></scene>");
    auto scene = Load(R"(<scene><root color='0x80FFFFFF'>
          <Image name='Pic' Path='dot.tga'><clip name='In' color='0x80FFFFFF'>
            <FilledRect name='R' width='2' height='2'/></clip></Image>
          <clip name='A'><Image name='P' Path='dot.tga'/></clip>
          <merge scene='merged.xml'/>
        </root></scene>)");
    const struct {
        const char* path;
        int alpha;
    } cases[] = {
        {"_root", 0x80},        {"_root.Pic", 0x80}, {"_root.Pic.In", 0x40}, {"_root.Pic.In.R", 0x40},
        {"_root.A.P", 0x80},    {"_root.M", 0x40},   {"_root.M.P", 0x40},
    };
    for (const auto& c : cases) {
        const ClipPtr clip = scene->FindClip(c.path);
        ASSERT_TRUE(clip) << c.path;
        EXPECT_NEAR(clip->GetColor().alpha, c.alpha, 1) << c.path;
        if (auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(clip)) {
            EXPECT_NEAR(image->GetParentColor().alpha, c.alpha, 1) << c.path;
        }
        if (auto rect = Lark::ClipContentAs<Lark::TRectRenderable>(clip)) {
            EXPECT_NEAR(rect->GetParentColor().alpha, c.alpha, 1) << c.path;
        }
    }
}
TEST_F(SceneLoaderTest, ClipsKeptFromADroppedSceneStayWhole) {
    // The kept clips outlive their scene while later loads make many clips
    // of their own.
    ClipPtr kept;
    ClipPtr copy;
    std::shared_ptr<Lark::TImageExRenderable> image;
    {
        auto scene = Load(R"(<scene><library><clip name='T'><Image name='Pic' Path='dot.tga'/></clip></library>
            <root><clip name='Kept' transx='7'><Image name='Pic' Path='dot.tga'/><int name='N' value='3'/></clip>
            <import id='T' name='Copy'/></root></scene>)");
        kept = scene->FindClip("_root.Kept");
        copy = scene->FindClip("_root.Copy");
        image = scene->GetClipContentCast<Lark::TImageExRenderable>("_root.Kept.Pic");
        ASSERT_TRUE(kept && copy && image);
    }
    std::string many = "<scene><root>";
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        many += "<clip name='Other" + n + "' transx='" + n + "'><Image name='I' Path='dot.tga'/></clip>";
    }
    for (int round = 0; round < 2; ++round) {
        auto other = Load(many + "</root></scene>");
        EXPECT_EQ(other->GetRoot()->GetChildCount(), 3000);
    }
    EXPECT_EQ(kept->GetScene(), nullptr);
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(kept->GetName(), "Kept");
    EXPECT_FLOAT_EQ(kept->GetPosition().x, 7.0f);
    EXPECT_EQ(Names(kept), "Pic,N");
    EXPECT_EQ(Lark::ClipContentAs<Lark::TClipVar>(kept->GetChild(1))->GetInt(), 3);
    EXPECT_EQ(image->GetImageId(), "dot.tga");
    EXPECT_EQ(image->GetImageWidth(), 8);
    EXPECT_EQ(copy->GetName(), "Copy");
    EXPECT_EQ(Names(copy), "Pic");
    // Clips made after the load are the program's own.
    EXPECT_TRUE(kept->CreateChild(nullptr, "Late"));
    kept.reset();
    EXPECT_EQ(image->GetImageId(), "dot.tga");
}

TEST_F(SceneLoaderTest, ALargerLoadAfterADroppedOneKeepsEveryClipWhole) {
    // About 1.5 MB of clips (past the small blocks of the scene arena),
    // dropped; then about five times as many, which take more large blocks
    // than the first load left behind.
    const auto many = [](int count, int tag) {
        std::string xml = "<scene><root>";
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            xml += "<clip name='C" + n + "' transx='" + n + "'><int name='V" + std::to_string(tag) + "_" + n +
                   "' value='" + std::to_string(tag * 1000000 + i) + "'/></clip>";
        }
        return xml + "</root></scene>";
    };
    Load(many(2000, 1)).reset();
    const int count = 10000;
    auto scene = Load(many(count, 2));
    const ClipPtr root = scene->GetRoot();
    ASSERT_EQ(root->GetChildCount(), count);
    int broken = 0;
    for (int i = 0; i < count; ++i) {
        const ClipPtr clip = root->GetChild(i);
        const std::string n = std::to_string(i);
        bool whole = clip && clip->GetName() == "C" + n && clip->GetPosition().x == static_cast<float>(i) &&
                     clip->GetChildCount() == 1;
        if (whole) {
            const ClipPtr value = clip->GetChild(0);
            const auto variable = Lark::ClipContentAs<Lark::TClipVar>(value);
            whole = value->GetName() == "V2_" + n && variable && variable->GetInt() == 2000000 + i;
        }
        if (!whole && ++broken <= 5) ADD_FAILURE() << "clip " << i << " is not as loaded";
    }
    EXPECT_EQ(broken, 0);
}

TEST_F(SceneLoaderTest, Variables) {
    Write("vars.xml", R"(<scene><root/><variables>
        <var name='shared' value='theirs'/><var name='extra' value='x'/></variables></scene>)");
    auto scene = Load(R"(<scene><root/>
        <variables>
            <var name='shared' value='first'/>
            <var name='shared' value='second'/>
            <var value='nameless'/>
            <var name='empty'/>
            <struct name='Level1Cfg' Time='L#TIME_KEY' count='3' label='L#'/>
            <merge scene='vars.xml'/>
            <merge scene='absent.xml'/>
        </variables></scene>)");
    const auto& map = scene->GetVariableMap();
    const auto& list = scene->GetVariableList();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(map.at("shared")->value, "first");
    EXPECT_EQ(list[1]->value, "second");
    EXPECT_EQ(map.at("empty")->value, "");
    EXPECT_EQ(map.at("extra")->value, "x");
    EXPECT_EQ(list[4]->value, "x");
    EXPECT_EQ(map.count("nameless"), 0u);

    const auto& cfg = map.at("Level1Cfg");
    ASSERT_TRUE(cfg->fields);
    std::vector<std::string> order;
    for (const auto& field : *cfg->fields) order.push_back(field.first + "=" + field.second);
    EXPECT_EQ(order, (std::vector<std::string>{"count=3", "label=L#", "name=Level1Cfg", "Time=TIME_KEY"}));
    int n = 0;
    EXPECT_FALSE(cfg->GetInt("time", n, 9));
    EXPECT_EQ(n, 9);
}

TEST_F(SceneLoaderTest, AnAttributeNameEndsAtAZeroByte) {
    // "name", a zero byte and "x" is the name "name": the "name" after it
    // repeats it, and the first one counts for the clip as for the struct.
    using namespace std::string_literals;
    auto scene = Load("<scene><root><clip name\0x='A' name='B' transx='3'/></root><variables>"
                      "<struct name='S' key\0x='1' KEY='2'/></variables></scene>"s);
    EXPECT_EQ(Names(scene->GetRoot()), "A");
    ASSERT_TRUE(scene->FindClip("_root.A"));
    EXPECT_FLOAT_EQ(scene->FindClip("_root.A")->GetPosition().x, 3.0f);
    const auto& fields = scene->GetVariableMap().at("S")->fields;
    ASSERT_TRUE(fields);
    std::vector<std::string> order;
    for (const auto& field : *fields) order.push_back(field.first + "=" + field.second);
    EXPECT_EQ(order, (std::vector<std::string>{"key=1", "name=S"}));
}

TEST_F(SceneLoaderTest, GraphsAndTimelinesFromTheFile) {
    auto scene = Load(R"(<scene><root>
        <graph name='walk'>
            <node name='A' id='door'><neighbour name='B' weight='2'/><neighbour weight='1'/></node>
            <node name='B' id='bed' transx='30' group='10'><neighbour name='A' weight='-1'/></node>
            <node name='A' transx='99'/>
            <node id='nameless'/>
        </graph>
        <Animation name='Anim' jumpto='Start'>
            <clip name='PIVOT_Logo'><clip name='Logo'/></clip>
            <Timelines>
                <Timeline Id='Logo'>
                    <KeyFrame><Time value='0'/><Position x='0' y='0'/><Opacity value='0'/></KeyFrame>
                    <KeyFrame><Time value='10'/><Interpolation value='2'/><Position x='90'/><Opacity/>
                        <State value='3'/><Unknown/></KeyFrame>
                </Timeline>
                <NamedFrames>
                    <NamedFrame Name='Start' Time='0' Command='stop'/>
                    <NamedFrame Name='End' Time='10'/>
                </NamedFrames>
            </Timelines>
        </Animation>
    </root></scene>)");
    ASSERT_EQ(scene->GetGraphs().size(), 1u);
    const Lark::TGraph* graph = scene->FindGraph("walk");
    ASSERT_TRUE(graph);
    ASSERT_EQ(graph->GetNodes().size(), 2u);
    const auto a = graph->FindNode("A");
    EXPECT_FLOAT_EQ(a->x, 0.0f);
    ASSERT_EQ(a->neighbours.size(), 1u);
    EXPECT_FLOAT_EQ(a->neighbours[0]->weight, 60.0f);
    EXPECT_EQ(graph->FindNode("B")->group, 0b10);
    EXPECT_FLOAT_EQ(graph->FindNode("B")->neighbours[0]->weight, 0.0f);
    EXPECT_EQ(problems.size(), 1u);

    auto animation = scene->GetClipContentCast<Lark::TTimeAnimation>("_root.Anim");
    ASSERT_TRUE(animation);
    // Jumped to "Start" while loading, and stopped there.
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_EQ(animation->GetCurrentFrame(), 0);
    ASSERT_EQ(animation->GetTracks().size(), 1u);
    const auto& keys = animation->GetTracks()[0].keyframes;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].interpolation, 2);
    EXPECT_FLOAT_EQ(keys[1].position->y, 0.0f);
    EXPECT_FLOAT_EQ(*keys[1].opacity, 1.0f);
    EXPECT_FALSE(keys[1].state);
    animation->Play();
    animation->GotoFrame(10);
    EXPECT_FLOAT_EQ(scene->FindClip("_root.Anim.PIVOT_Logo")->GetPosition().x, 90.0f);
    EXPECT_EQ(scene->FindClip("_root.Anim.PIVOT_Logo")->GetColor().alpha, 255);
}

TEST_F(SceneLoaderTest, ClipPaths) {
    auto scene = Load("<scene><library><clip name='T'><clip name='U'/></clip></library>"
                      "<root><clip name='A'><clip name='B'/></clip><clip><clip name='C'/></clip></root></scene>");
    const struct {
        const char* path;
        const char* found;
    } cases[] = {
        {"_root", "_root"}, {"_library", "_library"}, {"_root.", "_root"}, {"_root.A.B", "B"},
        {"_library.T.U", "U"}, {"_root..C", "C"}, {"_root.A.X", nullptr}, {"_Root", nullptr},
        {"root", nullptr}, {"", nullptr}, {".A", nullptr},
    };
    for (const auto& c : cases) {
        const ClipPtr clip = scene->FindClip(c.path);
        if (c.found) {
            ASSERT_TRUE(clip) << c.path;
            EXPECT_EQ(clip->GetName(), c.found) << c.path;
        } else {
            EXPECT_FALSE(clip) << c.path;
        }
    }
    EXPECT_FALSE(scene->GetClipContent("_root.Missing"));
}
