// The UI canvas: rectangle layout, raycasts front to back through panel groups, the clamped
// values of images, groups and sliders, and when controls fire their events.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/ui/gui.h"
#include "engine/ui/raycast.h"
#include "engine/ui_fixture.h"

namespace engine_test {
namespace {

using engine::Rect;
using engine::Vec2;
using Strings = std::vector<std::string>;

// Loads small UI scenes from JSON and checks layout, raycasts, clamping and events without
// stepping a frame, since changes show in the next read. Rectangles are x, y, width and height
// with y running upwards, and are compared exactly; a mismatch prints both. Layout depends on the
// screen size held by the input service, so most tests that use coordinates set it first. Events
// are watched through a Receiver named in the scene's callbacks: a test takes a Mark, acts, and
// looks at what was recorded since.
testing::AssertionResult SameRect(Rect a, Rect b) {
    if (a == b) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "[" << a.x << ", " << a.y << ", " << a.width << ", " << a.height
                                       << "] is not [" << b.x << ", " << b.y << ", " << b.width << ", " << b.height
                                       << "]";
}

struct Layout {
    const char* name;
    const char* rect;  ///< the RectTransform's fields
    Rect screen;       ///< on a 1000 x 500 screen, inside a parent at [100, 50, 800, 400]
    // Relative to the pivot, so its corner is minus pivot times size: a width of 780 with pivot
    // 0.5 starts at -390.
    Rect local;
};

class LayoutTest : public UiTest, public testing::WithParamInterface<Layout> {};

TEST_P(LayoutTest, PlacesTheRectangleInItsParent) {
    const Layout& c = GetParam();
    // The parent stretches over the screen less its sizeDelta: 1000 - 200 by 500 - 100, centred,
    // which gives [100, 50, 800, 400].
    Load(R"([{"name": "Parent", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
               "sizeDelta": [-200, -100]}],
             "children": [{"name": "E", "components": [{"type": "RectTransform", )" +
         std::string(c.rect) + "}]}]}]");
    // Set after the load, so the rectangles have to be worked out from the current screen size and
    // not the one at load time.
    engine::Input(*world).SetScreenSize(1000, 500);
    const engine::RectTransform* rt = At<engine::RectTransform>("/Parent/E");
    EXPECT_TRUE(SameRect(At<engine::RectTransform>("/Parent")->ScreenRect(), {100, 50, 800, 400}));
    EXPECT_TRUE(SameRect(rt->ScreenRect(), c.screen));
    EXPECT_TRUE(SameRect(rt->GetRect(), c.local));
}

// Size is the anchors' span of the parent plus sizeDelta, and the corner is the anchor point plus
// anchoredPosition less pivot times size. CentredWithOffset: the parent's centre (500, 250) plus
// (10, -20) is (510, 230), less half of 40 x 60 gives (490, 200). HorizontalStripAtTop: the span
// of 800 plus 0 is the width, and the pivot on the top edge puts the corner at 450 - 30 = 420.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTest,
    testing::Values(Layout{"Defaults", R"("pivot": [0.5, 0.5])", {450, 200, 100, 100}, {-50, -50, 100, 100}},
                    Layout{"CentredWithOffset",
                           R"("anchoredPosition": [10, -20], "sizeDelta": [40, 60])",
                           {490, 200, 40, 60},
                           {-20, -30, 40, 60}},
                    Layout{"BottomLeftCornerPivot",
                           R"("anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [5, 5],
                  "sizeDelta": [185, 125])",
                           {105, 55, 185, 125},
                           {0, 0, 185, 125}},
                    Layout{"TopRightCorner",
                           R"("anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1], "sizeDelta": [50, 20])",
                           {850, 430, 50, 20},
                           {-50, -20, 50, 20}},
                    Layout{"StretchedWithMargins",
                           R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-20, -40])",
                           {110, 70, 780, 360},
                           {-390, -180, 780, 360}},
                    Layout{"HorizontalStripAtTop",
                           R"("anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 30])",
                           {100, 420, 800, 30},
                           {-400, -30, 800, 30}}),
    [](const testing::TestParamInfo<Layout>& i) { return std::string(i.param.name); });

TEST_F(UiTest, ARootRectangleIsLaidOutInTheScreenAndFollowsItsSize) {
    Load(R"([{"name": "Full", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
              "sizeDelta": [0, 0]}]}])");
    EXPECT_TRUE(SameRect(At<engine::RectTransform>("/Full")->ScreenRect(), {0, 0, 1080, 1920}));
    // The same loaded object is read again, so a cached rectangle from the first read would fail
    // here.
    engine::Input(*world).SetScreenSize(640, 480);
    EXPECT_TRUE(SameRect(At<engine::RectTransform>("/Full")->ScreenRect(), {0, 0, 640, 480}));
}

class RaycastTest : public UiTest {
protected:
    // Back to front: a full-screen background, a panel whose group does not block raycasts
    // holding a button, a front image over the lower half, and a button with no graphic.
    void SetUp() override {
        Load("[" + Canvas(R"(
            {"name": "Background", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
             "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image"}]},
            {"name": "Panel", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
             "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "CanvasGroup", "blocksRaycasts": false},
             {"type": "Image"}],
             "children": [{"name": "Inner", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]},
                          {"type": "Button"}]}]},
            {"name": "Front", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0.5],
             "sizeDelta": [0, 0]}, {"type": "Image"}],
             "children": [{"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
                          {"name": "Ghost", "components": [{"type": "RectTransform"},
                           {"type": "Image", "raycastTarget": false}]}]},
            {"name": "Bare", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
             "pivot": [0, 0], "sizeDelta": [100, 100]}, {"type": "Button"}]}
        )") + "]");
        // On this screen Inner covers 400 to 600 on both axes and Front covers y from 0 to 500.
        engine::Input(*world).SetScreenSize(1000, 1000);
    }
    // Keeps the order of the raycast, so comparing the lists checks the order front to back as
    // well as the hits.
    Strings Hits(Vec2 p) const {
        Strings out;
        for (engine::Object* o : engine::RaycastUi(*world, p)) out.push_back(o->Path());
        return out;
    }
};

// Later siblings lie in front of earlier ones. At (500, 500) the point is exactly on Front's top
// edge, and the edge counts as inside.
TEST_F(RaycastTest, ReturnsEveryElementUnderThePointFrontToBack) {
    // Bare is hit although it has no graphic: a button is enough to catch the ray.
    EXPECT_EQ(Hits({50, 50}), (Strings{"/Canvas/Bare", "/Canvas/Front", "/Canvas/Background"}));
    EXPECT_EQ(Hits({500, 900}), (Strings{"/Canvas/Background"}));
    // The panel and its button lie over the middle, but their group lets raycasts through.
    EXPECT_EQ(Hits({500, 500}), (Strings{"/Canvas/Front", "/Canvas/Background"}));
    // One unit left of the screen, outside even the background that fills it.
    EXPECT_TRUE(Hits({-1, 500}).empty());
}

TEST_F(RaycastTest, PanelGroupsAndSwitchesDecideWhatIsHit) {
    At<engine::CanvasGroup>("/Canvas/Panel")->SetBlocksRaycasts(true);
    // A child comes before its parent. The point lies above Front and on the top edge of Inner, so
    // Front is missing from the list.
    EXPECT_EQ(Hits({500, 600}), (Strings{"/Canvas/Panel/Inner", "/Canvas/Panel", "/Canvas/Background"}));
    // A disabled group has no say; a group's alpha does not matter.
    At<engine::CanvasGroup>("/Canvas/Panel")->SetBlocksRaycasts(false);
    // The group still says not to block, but switched off it no longer counts, so the panel and
    // its button are hit again.
    At<engine::CanvasGroup>("/Canvas/Panel")->SetEnabled(false);
    EXPECT_EQ(Hits({500, 600}), (Strings{"/Canvas/Panel/Inner", "/Canvas/Panel", "/Canvas/Background"}));
    At<engine::CanvasGroup>("/Canvas/Panel")->SetEnabled(true);
    At<engine::CanvasGroup>("/Canvas/Panel")->SetBlocksRaycasts(true);
    At<engine::CanvasGroup>("/Canvas/Panel")->SetAlpha(0);
    // With alpha 0 the panel still catches rays; letting them through is up to blocksRaycasts
    // alone.
    EXPECT_EQ(Hits({500, 600}).front(), "/Canvas/Panel/Inner");
    // Inactive objects and disabled graphics are not hit.
    Obj("/Canvas/Panel")->SetActive(false);
    At<engine::Image>("/Canvas/Front")->SetEnabled(false);
    // Without these switches Inner, Panel and Front would be hit here too. Switching off Panel
    // takes its child with it.
    EXPECT_EQ(Hits({500, 400}), (Strings{"/Canvas/Background"}));
}

TEST_F(RaycastTest, PointerOverUiFollowsThePointer) {
    EXPECT_FALSE(engine::IsPointerOverUi(*world)) << "no pointer yet";
    engine::Input(*world).SetPointerPosition({500, 500});
    EXPECT_TRUE(engine::IsPointerOverUi(*world));
    // Beyond the right edge of the 1000 wide screen, where no element reaches.
    engine::Input(*world).SetPointerPosition({2000, 500});
    EXPECT_FALSE(engine::IsPointerOverUi(*world));
}

TEST_F(UiTest, FillAmountAndGroupAlphaStayInsideZeroToOne) {
    Load(R"([{"name": "I", "components": [{"type": "Image", "fillAmount": 2}, {"type": "CanvasGroup", "alpha": -1}]},
             {"name": "J", "components": [{"type": "Image", "fillAmount": -0.5}, {"type": "CanvasGroup", "alpha": 0.25}]}])");
    EXPECT_EQ(At<engine::Image>("/I")->FillAmount(), 1.f) << "scene values load clamped";
    EXPECT_EQ(At<engine::Image>("/J")->FillAmount(), 0.f);
    EXPECT_EQ(At<engine::CanvasGroup>("/I")->Alpha(), 0.f);
    EXPECT_EQ(At<engine::CanvasGroup>("/J")->Alpha(), 0.25f);

    struct Case {
        float set, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The order matters, because both objects keep their value from one case to the next: NaN is
    // ignored, so the last case must still read the 0.75 set just before it.
    const Case cases[] = {{0.3f, 0.3f}, {1.5f, 1}, {-0.01f, 0},    {1, 1},      {0, 0},
                          {inf, 1},     {-inf, 0}, {0.75f, 0.75f}, {nan, 0.75f}};
    engine::Image& image = *At<engine::Image>("/I");
    engine::CanvasGroup& group = *At<engine::CanvasGroup>("/I");
    for (const Case& c : cases) {
        image.SetFillAmount(c.set);
        group.SetAlpha(c.set);
        EXPECT_EQ(image.FillAmount(), c.expected) << c.set;
        EXPECT_EQ(group.Alpha(), c.expected) << c.set;
    }
}

TEST_F(UiTest, SliderClampsIntoItsRangeAndFiresOnlyOnChange) {
    Load(R"([{"name": "Menu", "components": [{"type": "Receiver"}]},
             {"name": "S", "components": [{"type": "Slider", "minValue": -1, "maxValue": 2, "value": 5,
              "onValueChanged": [{"object": "/Menu", "component": "Receiver", "method": "Ping"}]}]}])");
    engine::Slider& s = *At<engine::Slider>("/S");
    EXPECT_EQ(s.GetValue(), 2.f) << "a scene value loads clamped into the scene's range";
    struct Case {
        float set, expected;
        bool fires;
    };
    // Each case starts from the value the one before it left. -3 clamps to -1 and fires; -1.5 then
    // clamps to the same -1, so nothing changes and nothing fires. NaN leaves the value alone.
    const Case cases[] = {{0.5f, 0.5f, true},
                          {0.5f, 0.5f, false},
                          {-3, -1, true},
                          {-1.5f, -1, false},
                          {std::numeric_limits<float>::quiet_NaN(), -1, false},
                          {2, 2, true}};
    for (const Case& c : cases) {
        // A fresh mark for each case, so that only the events of this one call are counted.
        const size_t mark = Mark();
        s.SetValue(c.set);
        EXPECT_EQ(s.GetValue(), c.expected) << c.set;
        EXPECT_EQ(EventsSince(mark).size(), c.fires ? 1u : 0u) << c.set;
    }
    const size_t mark = Mark();
    s.SetValueWithoutNotify(0);
    // The value 0 lies below the new range of 0.25 to 0.5, so it is pulled up to 0.25 at once.
    s.SetRange(0.5f, 0.25f);  // reversed: the range is still between the two
    EXPECT_EQ(s.GetValue(), 0.25f);
    s.SetValue(1);
    EXPECT_EQ(s.GetValue(), 0.5f);
    // One event for all three calls. SetValue(1) moves the value from 0.25 to 0.5 and accounts for
    // it, so being pulled in by SetRange is silent.
    EXPECT_EQ(EventsSince(mark).size(), 1u);
}

TEST_F(UiTest, ToggleFiresWhenItsStateChanges) {
    Load(R"([{"name": "Menu", "components": [{"type": "Receiver"}]},
             {"name": "T", "components": [{"type": "Toggle",
              "onValueChanged": [{"object": "/Menu", "component": "Receiver", "method": "Ping"}]}]}])");
    engine::Toggle& t = *At<engine::Toggle>("/T");
    const size_t mark = Mark();
    t.SetIsOn(true);
    t.SetIsOn(true);
    // Turns it off silently, so the SetIsOn(false) after it finds no change. Only the first and
    // the last call fire, which makes two events.
    t.SetIsOnWithoutNotify(false);
    t.SetIsOn(false);
    t.SetIsOn(true);
    EXPECT_EQ(EventsSince(mark), (Strings{"Menu:Ping", "Menu:Ping"}));
}

TEST_F(UiTest, GroupsAboveAControlDecideWhetherItIsInteractable) {
    Load(R"([{"name": "Outer", "components": [{"type": "CanvasGroup"}],
              "children": [{"name": "Inner", "components": [{"type": "CanvasGroup"}],
                            "children": [{"name": "B", "components": [{"type": "Button"}]}]}]}])");
    engine::Button& b = *At<engine::Button>("/Outer/Inner/B");
    EXPECT_TRUE(b.IsInteractable());
    // Inner still allows interaction, but one enabled group above that forbids it is enough.
    At<engine::CanvasGroup>("/Outer")->SetInteractable(false);
    EXPECT_FALSE(b.IsInteractable());
    At<engine::CanvasGroup>("/Outer")->SetEnabled(false);
    EXPECT_TRUE(b.IsInteractable()) << "a disabled group has no say";
    // The control's own switch works apart from the groups, so it is off even though no group
    // forbids it now.
    b.SetInteractable(false);
    EXPECT_FALSE(b.IsInteractable());
    b.SetInteractable(true);
    // Its own switch is back on and no group objects; being inactive in the hierarchy alone makes
    // it not interactable.
    Obj("/Outer/Inner")->SetActive(false);
    EXPECT_FALSE(b.IsInteractable());
}

TEST_F(UiTest, UiComponentsDumpEveryField) {
    Load(R"([{"name": "R", "components": [{"type": "RawImage", "uvRect": [0.25, 0, 1, 1], "color": [1, 0, 0, 1]},
             {"type": "RectTransform", "anchoredPosition": [3, 4]}]}])");
    // An exact text comparison: fields the scene left out appear with their defaults, and their
    // order and spacing count. Adding, renaming or reordering a field of the component means
    // changing this text too.
    EXPECT_EQ(DumpFields(*At<engine::RawImage>("/R")), R"({
  "texture": null,
  "color": [1, 0, 0, 1],
  "uvRect": [0.25, 0, 1, 1],
  "raycastTarget": true
})");
    EXPECT_EQ(DumpFields(*At<engine::RectTransform>("/R")), R"({
  "anchoredPosition": [3, 4],
  "sizeDelta": [100, 100],
  "anchorMin": [0.5, 0.5],
  "anchorMax": [0.5, 0.5],
  "pivot": [0.5, 0.5]
})");
}

}  // namespace
}  // namespace engine_test
