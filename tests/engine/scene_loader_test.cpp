// Scene files: every field type in its scene and dump forms, references and templates, and
// every kind of bad input reported with the file, the JSON path and the cause.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/core/fields.h"
#include "engine/core/grid.h"
#include "engine/core/handle.h"
#include "engine/core/value.h"
#include "engine/scene/world.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/registry.h"

namespace scene_loader_test {

// The surrounding namespace closes right after this enum because a specialization of
// engine::EnumInfo cannot be written inside scene_loader_test.
enum class Mood { Calm, Angry, Asleep };

}  // namespace scene_loader_test

// Gives the loader and the dump the member names of Mood. The order of the list shows in messages:
// the UnknownEnumMember case expects "one of Calm, Angry, Asleep". The specialization has to stand
// before the first use that would instantiate EnumInfo for Mood, so keep it above Everything.
template <>
struct engine::EnumInfo<scene_loader_test::Mood> {
    static constexpr std::array<std::pair<scene_loader_test::Mood, const char*>, 3> kMembers{{
        {scene_loader_test::Mood::Calm, "Calm"},
        {scene_loader_test::Mood::Angry, "Angry"},
        {scene_loader_test::Mood::Asleep, "Asleep"},
    }};
};

namespace scene_loader_test {
namespace {

namespace fs = std::filesystem;
using engine::Handle;
using engine::Object;
using Json = nlohmann::json;

// A plain record with no engine base class, used both on its own and as a vector element. An
// element given as {} keeps these defaults, so it dumps as m_load 1 and m_kind 0.
struct Fuel {
    float m_load = 1;
    int32_t m_kind = 0;
    // Not virtual and without override, unlike Everything::Fields, as Fuel has no base class. The
    // strings are the JSON keys, and a key that is not visited here is reported as an unknown
    // field of the record.
    void Fields(engine::FieldVisitor& v) {
        v("m_load", m_load);
        v("m_kind", m_kind);
    }
};

/// A behaviour with a field of every supported type; the defaults are not zero so that a
/// field that silently kept or lost its default shows.
class Everything : public engine::Behaviour {
public:
    bool m_flag = false;
    int32_t m_count = 11;
    float m_speed = 4.5f;
    std::string m_label = "none";
    engine::Vec2 m_offset{1, 1};
    engine::Vec3 m_size{1, 1, 1};
    engine::Color m_tint{1, 1, 1, 1};
    engine::Quat m_turn;
    // The last member rather than the first, so a value reset to zero would show as Calm.
    Mood m_mood = Mood::Asleep;
    Fuel m_fuel;
    std::vector<Fuel> m_fuels;
    // std::map keeps its keys sorted, so entries dump in ascending key order whatever order the
    // scene lists them in.
    std::map<int, engine::Vec2> m_points;
    engine::Grid2<int32_t> m_grid;
    // The three handles cover the reference forms: any object, a component of one type, and an
    // object that may also be a template. All of them dump as null while unset.
    Handle<Object> m_target;
    Handle<Everything> m_peer;
    Handle<Object> m_prefab;
    // Besides the path as dumped, relative to the scene's folder, the loader fills in a resolved
    // path that the first test compares with the real file.
    engine::Asset m_sound;

    // The strings are the keys used in scene files and dumps. Two tests compare the complete set
    // of dumped fields, so a field added here also has to be added to the expected JSON in
    // EveryFieldTypeLoadsAndDumpsInItsSceneForm and FieldsNotGivenKeepTheConstructorDefaults.
    void Fields(engine::FieldVisitor& v) override {
        v("m_flag", m_flag);
        v("m_count", m_count);
        v("m_speed", m_speed);
        v("m_label", m_label);
        v("m_offset", m_offset);
        v("m_size", m_size);
        v("m_tint", m_tint);
        v("m_turn", m_turn);
        v("m_mood", m_mood);
        v("m_fuel", m_fuel);
        v("m_fuels", m_fuels);
        v("m_points", m_points);
        v("m_grid", m_grid);
        v("m_target", m_target);
        v("m_peer", m_peer);
        v("m_prefab", m_prefab);
        v("m_sound", m_sound);
    }
};

// A component without fields. It is the wrong type for m_peer in the bad references, and it stands
// before Everything on the Kid object, so a lookup by type has to pass over it.
class Other : public engine::Behaviour {};

/// A folder of its own below the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so the pattern needs a writable string
        // of its own.
        std::string pattern = (fs::temp_directory_path() / "ember-scene-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function with a
        // value and cannot be used in a constructor. After a failure m_path is left empty.
        EXPECT_NE(made, nullptr);
        m_path = made ? fs::path(made) : fs::path();
    }
    ~TempDir() {
        // The overload with an error code reports failure without a filesystem exception, which
        // would end the program if it left a destructor. Symbolic links are removed themselves and
        // not followed.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // Two copies would both remove the same folder, the first one while the other is still in use.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& Path() const { return m_path; }
    /// Writes a file (making its folders); returns its path.
    std::string Write(const std::string& name, const std::string& text) const {
        // The name must be relative: joining an absolute path with / would replace m_path and
        // write outside the temporary folder.
        fs::path p = m_path / name;
        fs::create_directories(p.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // a load that follows sees the whole file. An existing file of the same name is replaced,
        // which lets one test load several scenes in turn. Binary mode keeps the bytes as given,
        // so line and column numbers in messages stay exact.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

private:
    fs::path m_path;
};

// Wraps the objects' JSON in a complete scene named "test". The extra text is raw members without
// a trailing comma: Scene("[]", "\"gravity\": 9.8") gives format, name, gravity and then an empty
// objects array. Nothing is checked or escaped, so callers can pass broken values on purpose.
std::string Scene(const std::string& objects, const std::string& extra = "") {
    std::string s = R"({"format": "ember-scene/1", "name": "test", )";
    if (!extra.empty()) s += extra + ", ";
    return s + R"("objects": )" + objects + "}";
}

/// The dump's JSON of the first component of the object at path ("/A/B").
Json ComponentFields(const engine::World& world, const std::string& path) {
    // The parsed dump has to outlive the search, since find returns pointers into it.
    Json dump = Json::parse(world.Dump());
    // A lambda cannot call itself by name through auto, hence the std::function. The search goes
    // depth first, an object before its children, and returns the first match, so of two siblings
    // with the same path the earlier one is found.
    std::function<const Json*(const Json&)> find = [&](const Json& list) -> const Json* {
        for (const Json& o : list) {
            // The element is const, where operator[] does not add a missing key, so this relies on
            // every dumped object having "path" and "children".
            if (o["path"] == path) return &o;
            if (const Json* f = find(o["children"])) return f;
        }
        return nullptr;
    };
    const Json* o = find(dump["objects"]);
    // An unknown path or an object without components gives a null value. Callers that go on to
    // use the fields can check is_object() first.
    if (!o || (*o)["components"].empty()) return Json();
    // Returned as a copy, because dump ends with this function. Only the component at index 0 is
    // read, whatever its type.
    return (*o)["components"][0]["fields"];
}

// Each test gets a fresh folder, registry and world, so nothing loaded by one test can be seen by
// another.
class SceneLoaderTest : public testing::Test {
protected:
    SceneLoaderTest() {
        // The types are registered before the world is built on the registry, and under the names
        // that the scenes use as "type".
        registry.Register<Everything>("Everything");
        registry.Register<Other>("Other");
        // Brings in the engine's own components, such as WindSource, which one of the bad scenes
        // uses to check unknown fields on a built-in type.
        engine::RegisterEngineTypes(registry);
        world = std::make_unique<engine::World>(registry);
        engine::AddEngineServices(*world);
    }

    /// Writes text to a file in the temporary folder and loads it.
    bool LoadText(const std::string& text, std::string& error, const std::string& name = "scene.json") {
        // The file name matters when the scene has no name of its own, and asset paths are taken
        // relative to the folder the file is in.
        return world->LoadSceneFile(dir.Write(name, text), error);
    }
    // ASSERT needs a function returning void, and it leaves only this function. The calling test
    // carries on after a failed load, which is why tests check pointers before using them.
    void MustLoad(const std::string& text) {
        std::string error;
        ASSERT_TRUE(LoadText(text, error)) << error;
    }
    // Looks the component up by type, whereas ComponentFields takes the first one. For /Holder/Kid
    // the two differ, as its first component is Other. Null means that either the object or the
    // component is absent.
    Everything* At(const std::string& path) const {
        Object* o = world->FindByPath(path);
        return o ? o->GetComponent<Everything>() : nullptr;
    }

    // Members are destroyed in reverse order: the world goes first, then the registry it was built
    // on, and the folder with the scene's assets last. Keep this order.
    TempDir dir;
    engine::TypeRegistry registry;
    std::unique_ptr<engine::World> world;
};

// ---- good input --------------------------------------------------------------------------

TEST_F(SceneLoaderTest, EveryFieldTypeLoadsAndDumpsInItsSceneForm) {
    // The asset has to exist before the load, or the scene is refused with "not found". Four bytes
    // are enough for that.
    dir.Write("sounds/hit.wav", "RIFF");
    // Several values are not in the form they are dumped in: the map keys come as 4 then -1, the
    // asset path holds a "./", and the first m_fuels entry is empty. The references name
    // /Holder/Kid, which appears only later in the text, so they can be resolved only once all
    // objects are known.
    MustLoad(Scene(R"([
        {"name": "Holder", "components": [{"type": "Everything",
            "m_flag": true, "m_count": -2147483648, "m_speed": 0.1, "m_label": "say \"hi\"\n",
            "m_offset": [1.5, -2], "m_size": [1, 2, 3], "m_tint": [0.25, 0.5, 0.75, 1],
            "m_turn": [10, 20, 30], "m_mood": "Angry",
            "m_fuel": {"m_load": 2.5, "m_kind": 3},
            "m_fuels": [{}, {"m_kind": 2}],
            "m_points": [[4, [2, 3]], [-1, [0, 1]]],
            "m_grid": [[1, 2, 3], [4, 5, 6]],
            "m_target": {"object": "/Holder/Kid"},
            "m_peer": {"object": "/Holder/Kid", "component": "Everything"},
            "m_prefab": {"template": "Boom"},
            "m_sound": {"asset": "sounds/./hit.wav"}}],
         "children": [{"name": "Kid", "components": [{"type": "Other"}, {"type": "Everything"}]}]}
    ])",
                   R"("templates": {"Boom": {"name": "Boom"}})"));

    Json fields = ComponentFields(*world, "/Holder");
    ASSERT_TRUE(fields.is_object()) << world->Dump();
    // The rotation is given as three angles but held as a quaternion, so it comes back with
    // rounding errors. It is taken out here and compared with a tolerance below, while the other
    // fields must match exactly.
    const Json turn = fields["m_turn"];
    fields.erase("m_turn");
    // The numbers are compared as doubles. The float nearest 0.1 widens to about 0.1000000015, so
    // m_speed matches only if the dump writes the short decimal that reads back to the same float.
    EXPECT_EQ(fields, Json::parse(R"({
        "m_flag": true, "m_count": -2147483648, "m_speed": 0.1, "m_label": "say \"hi\"\n",
        "m_offset": [1.5, -2], "m_size": [1, 2, 3], "m_tint": [0.25, 0.5, 0.75, 1],
        "m_mood": "Angry",
        "m_fuel": {"m_load": 2.5, "m_kind": 3},
        "m_fuels": [{"m_load": 1, "m_kind": 0}, {"m_load": 1, "m_kind": 2}],
        "m_points": [[-1, [0, 1]], [4, [2, 3]]],
        "m_grid": [[1, 2, 3], [4, 5, 6]],
        "m_target": {"object": "/Holder/Kid"},
        "m_peer": {"object": "/Holder/Kid", "component": "Everything"},
        "m_prefab": {"template": "Boom"},
        "m_sound": {"asset": "sounds/hit.wav"}})"));
    // Stops the test here if the shape is wrong, before the three elements are indexed.
    ASSERT_EQ(turn.size(), 3u);
    EXPECT_NEAR(turn[0].get<double>(), 10, 1e-3);
    EXPECT_NEAR(turn[1].get<double>(), 20, 1e-3);
    EXPECT_NEAR(turn[2].get<double>(), 30, 1e-3);

    // The values themselves, not only their dump.
    Everything* e = At("/Holder");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_points.at(4).y, 3.f);
    // The first index is the row: [[1, 2, 3], [4, 5, 6]] has two rows, and (1, 0) is the first
    // value of the second row, 4. With the indices swapped the value would be 2.
    EXPECT_EQ(e->m_grid.Size0(), 2);
    EXPECT_EQ(e->m_grid(1, 0), 4);
    EXPECT_EQ(e->m_target.Get(), world->FindByPath("/Holder/Kid"));
    EXPECT_EQ(e->m_peer.Get(), At("/Holder/Kid"));
    // A template reference holds the template object itself and not an instance of it.
    EXPECT_EQ(e->m_prefab.Get(), world->FindTemplate("Boom"));
    // The expected path goes through canonical as well, because the temporary folder may itself be
    // reached through a symbolic link.
    EXPECT_EQ(fs::path(e->m_sound.resolved), fs::canonical(dir.Path() / "sounds/hit.wav"));
}

TEST_F(SceneLoaderTest, DumpedFieldsLoadBackToTheSameDump) {
    dir.Write("a.bin", "");
    // The values sit at the edges of their types. 2147483647 is the largest int32_t and
    // 3.4028235e38 reads as the largest float; 1e-45 rounds to the smallest positive float, and
    // 16777217 (2^24 + 1) has no float of its own and becomes 16777216. The first dump may
    // therefore differ from this text, so the test compares two dumps and not dump and input.
    MustLoad(Scene(R"([
        {"name": "A", "components": [{"type": "Everything",
            "m_flag": true, "m_count": 2147483647, "m_speed": 3.4028235e38, "m_label": "\u00e9\t",
            "m_offset": [1e-45, -0.3], "m_size": [16777217, 1e-7, -0], "m_tint": [0.1, 0.2, 0.3, 0.4],
            "m_turn": [0, 90, 0], "m_mood": "Calm",
            "m_fuel": {"m_load": 0.7}, "m_fuels": [{"m_load": 123456.789}],
            "m_points": [[2147483647, [1, 2]]], "m_grid": [[7], [8]],
            "m_target": {"object": "/A"}, "m_peer": {"object": "/A", "component": "Everything"},
            "m_prefab": null, "m_sound": {"asset": "a.bin"}}]}
    ])"));
    const Json first = ComponentFields(*world, "/A");
    ASSERT_TRUE(first.is_object());

    // A dump keeps the fields in an object of their own, while a scene puts them beside "type".
    // Adding the type turns one form into the other. This JSON library sorts keys, so "type" is
    // written after all the m_ fields and the loader must not depend on it coming first.
    Json component = first;
    component["type"] = "Everything";
    Json scene = Json::parse(Scene("[]"));
    // Json::array is spelled out because a braced list alone could be taken for an object or a
    // nested value.
    scene["objects"] = Json::array({Json{{"name", "A"}, {"components", Json::array({component})}}});
    MustLoad(scene.dump());
    // Compared as text, since JSON values treat 1 and 1.0 as equal and a change in how a number is
    // written would go unnoticed.
    EXPECT_EQ(ComponentFields(*world, "/A").dump(), first.dump());
}

TEST_F(SceneLoaderTest, FieldsNotGivenKeepTheConstructorDefaults) {
    MustLoad(Scene(R"([{"name": "A", "components": [{"type": "Everything", "m_count": 3}]}])"));
    // Only m_count differs from the initializers of Everything. Empty containers dump as [], unset
    // references and assets as null, and the default rotation as three zero angles.
    EXPECT_EQ(ComponentFields(*world, "/A"), Json::parse(R"({
        "m_flag": false, "m_count": 3, "m_speed": 4.5, "m_label": "none", "m_offset": [1, 1],
        "m_size": [1, 1, 1], "m_tint": [1, 1, 1, 1], "m_turn": [0, 0, 0], "m_mood": "Asleep",
        "m_fuel": {"m_load": 1, "m_kind": 0}, "m_fuels": [], "m_points": [], "m_grid": [],
        "m_target": null, "m_peer": null, "m_prefab": null, "m_sound": null})"));
}

TEST_F(SceneLoaderTest, ObjectKeysAndSceneSettingsLoad) {
    // A sets every object key to something other than its default, C sets only the name, and B has
    // a position alone, so its world placement shows what it takes over from A.
    MustLoad(Scene(R"([
        {"name": "A", "tag": "Fire", "active": false, "position": [1, 2, 3], "rotation": [0, 90, 0],
         "scale": [2, 2, 2], "components": [{"type": "Everything", "enabled": false}],
         "children": [{"name": "B", "position": [0, 0, 1]}]},
        {"name": "C"}
    ])",
                   R"("tags": ["Fire", "Enemy"], "fixedTimestep": 0.05)"));
    EXPECT_EQ(world->SceneName(), "test");
    // "Untagged" is put in front although the scene does not list it, which is why C may carry it.
    EXPECT_EQ(world->Tags(), (std::vector<std::string>{"Untagged", "Fire", "Enemy"}));
    EXPECT_FLOAT_EQ(world->GetTime().fixedDeltaTime, 0.05f);
    // The dumped objects are indexed by position below, so a wrong count must stop the test here.
    ASSERT_EQ(world->RootCount(), 2u);

    Json dump = Json::parse(world->Dump());
    const Json& a = dump["objects"][0];
    EXPECT_EQ(a["tag"], "Fire");
    EXPECT_EQ(a["activeSelf"], false);
    EXPECT_EQ(a["activeInHierarchy"], false);
    EXPECT_EQ(a["localPosition"], Json::parse("[1, 2, 3]"));
    EXPECT_EQ(a["localScale"], Json::parse("[2, 2, 2]"));
    EXPECT_EQ(a["components"][0]["enabled"], false);
    // The child's world placement: one unit along the parent's forward, turned to +x, scaled 2.
    const Json& b = a["children"][0];
    // Worked through: the local position (0, 0, 1) scaled by 2 is (0, 0, 2), a turn of 90 degrees
    // about y makes it (2, 0, 0), and adding the parent's (1, 2, 3) gives (3, 2, 3).
    EXPECT_EQ(b["path"], "/A/B");
    EXPECT_NEAR(b["position"][0].get<double>(), 3, 1e-5);
    EXPECT_NEAR(b["position"][1].get<double>(), 2, 1e-5);
    EXPECT_NEAR(b["position"][2].get<double>(), 3, 1e-5);
    // B has no rotation of its own, so its world rotation is the parent's 90 degrees.
    EXPECT_NEAR(b["rotation"][1].get<double>(), 90, 1e-3);
    const Json& c = dump["objects"][1];
    EXPECT_EQ(c["tag"], "Untagged");
    EXPECT_EQ(c["activeSelf"], true);
    EXPECT_EQ(c["position"], Json::parse("[0, 0, 0]"));
    EXPECT_EQ(c["localRotation"], Json::parse("[0, 0, 0]"));
    EXPECT_EQ(c["localScale"], Json::parse("[1, 1, 1]"));
}

TEST_F(SceneLoaderTest, SceneWithoutANameTakesTheFileName) {
    std::string error;
    // "format" alone makes a valid scene; "objects" may be left out and gives an empty world. The
    // name is the file name without its extension.
    ASSERT_TRUE(LoadText(R"({"format": "ember-scene/1"})", error, "wildfire.json")) << error;
    EXPECT_EQ(world->SceneName(), "wildfire");
    EXPECT_EQ(world->RootCount(), 0u);
}

TEST_F(SceneLoaderTest, ReferencesInsideATemplatePointIntoEachClone) {
    // Boom mixes references that stay inside it ("./Flames", "./Flames/Core", "." and its own
    // template name) with references that leave it ("/Scene" and the template Spark). Cloning has
    // to redirect the first kind and leave the second alone.
    MustLoad(Scene(R"([{"name": "Scene"}])", R"("templates": {"Spark": {"name": "Spark"}, "Boom": {"name": "Boom",
        "components": [{"type": "Everything", "m_target": {"object": "./Flames"},
                        "m_peer": {"object": "./Flames/Core", "component": "Everything"},
                        "m_prefab": {"object": "."}}],
        "children": [{"name": "Flames", "components": [{"type": "Everything", "m_target": {"object": "/Scene"},
                                                        "m_prefab": {"template": "Spark"}}],
                      "children": [{"name": "Core", "components": [{"type": "Everything",
                                                                    "m_prefab": {"template": "Boom"}}]}]}]}})"));
    Object* tpl = world->FindTemplate("Boom");
    ASSERT_NE(tpl, nullptr);
    Everything* tplRoot = tpl->GetComponent<Everything>();
    Object* tplFlames = tpl->FindChild("Flames");
    ASSERT_NE(tplFlames, nullptr);
    // Already in the template, relative paths resolve to the template's own objects, with "."
    // meaning its root.
    EXPECT_EQ(tplRoot->m_target.Get(), tplFlames);
    EXPECT_EQ(tplRoot->m_prefab.Get(), tpl);

    // One clone becomes a root object and the other a child of /Scene, to show that the redirected
    // references do not depend on where the clone is placed.
    Object* first = world->Instantiate(*tpl);
    Object* second = world->Instantiate(*tpl, world->FindByPath("/Scene"));
    for (Object* clone : {first, second}) {
        ASSERT_NE(clone, nullptr);
        Everything* root = clone->GetComponent<Everything>();
        Object* flames = clone->FindChild("Flames");
        ASSERT_NE(flames, nullptr);
        EXPECT_EQ(root->m_target.Get(), flames);
        EXPECT_EQ(root->m_peer.Get(), flames->FindChild("Core")->GetComponent<Everything>());
        EXPECT_EQ(root->m_prefab.Get(), clone);
        // Naming its own template by name is a reference into it like "." ...
        EXPECT_EQ(flames->FindChild("Core")->GetComponent<Everything>()->m_prefab.Get(), clone);
        // ... while references out of the template stay where they were.
        EXPECT_EQ(flames->GetComponent<Everything>()->m_target.Get(), world->FindByPath("/Scene"));
        EXPECT_EQ(flames->GetComponent<Everything>()->m_prefab.Get(), world->FindTemplate("Spark"));
    }
    // The loop compares each clone only with its own children; this shows that the two do not
    // share them.
    EXPECT_NE(first->FindChild("Flames"), second->FindChild("Flames"));
    // The template itself is untouched.
    EXPECT_EQ(tplRoot->m_target.Get(), tplFlames);

    // Relative references dump as absolute paths of the clone, so "./Flames" becomes
    // "/Boom/Flames" for the root clone.
    EXPECT_EQ(ComponentFields(*world, "/Boom")["m_target"], Json::parse(R"({"object": "/Boom/Flames"})"));
    EXPECT_EQ(ComponentFields(*world, "/Scene/Boom")["m_peer"],
              Json::parse(R"({"object": "/Scene/Boom/Flames/Core", "component": "Everything"})"));
    EXPECT_EQ(ComponentFields(*world, "/Boom/Flames")["m_prefab"], Json::parse(R"({"template": "Spark"})"));
    // Written in the scene as {"template": "Boom"}, but it now points to the clone's root, so it
    // dumps as an object path. The reference to Spark above keeps its template form.
    EXPECT_EQ(ComponentFields(*world, "/Boom/Flames/Core")["m_prefab"], Json::parse(R"({"object": "/Boom"})"));
}

TEST_F(SceneLoaderTest, ObjectPathsNameTheFirstSiblingOfAName) {
    // Both levels of the path are ambiguous: there are two root objects A and two children X. Only
    // the first X has the tag Fire, so the tag tells which one was found.
    MustLoad(Scene(R"([
        {"name": "A", "children": [{"name": "X", "tag": "Fire"}, {"name": "X"}]},
        {"name": "A"},
        {"name": "R", "components": [{"type": "Everything", "m_target": {"object": "/A/X"}}]}
    ])",
                   R"("tags": ["Fire"])"));
    EXPECT_EQ(At("/R")->m_target->Tag(), "Fire");
}

// ---- bad input ---------------------------------------------------------------------------

struct BadScene {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    std::string text;
    std::string where;  ///< the JSON path, or "line L, column C" for malformed JSON
    // A fragment of the message, not the whole of it.
    std::string cause;
};

// Puts the given members into the first component of object A, so a faulty field is reported below
// kField. Object B carries only Other and serves as the target for references that should not fit
// m_peer or m_target.
std::string Comp(const std::string& fields) {
    return Scene(R"([{"name": "A", "components": [{"type": "Everything", )" + fields + R"(}]},
                     {"name": "B", "components": [{"type": "Other"}]}])");
}

const std::string kField = "/objects/0/components/0/";

// The path of a too deeply nested value is cut after about 100 characters.
std::string DeepPath() {
    // The start is 19 characters long and each "/0" adds two, so the loop stops after 41 rounds at
    // 101 characters. The rest of the path is replaced by "/...".
    std::string p = "/objects/0/position";
    while (p.size() < 100) p += "/0";
    return p + "/...";
}

// Each row holds one fault. Columns count from 1 and name the character where parsing failed: in
// {"format": tru} that is the closing brace, column 15. Paths are JSON pointers, with "/" standing
// for the whole document. Inside a key, "/" is written ~1 and "~" is written ~0, so the template
// "a/b~c" appears as a~1b~0c.
std::vector<BadScene> BadScenes() {
    // Many values lie just past a limit. 2147483648 is one more than the largest int32_t.
    // 3.40282357e38 is more than halfway from the largest float to the next step, so it rounds to
    // infinity, while the 3.4028235e38 of the round-trip test still fits. 1e39 is a valid double
    // and fails only as a float, whereas 1e400 already fails in the parser and so has a line and
    // column instead of a path.
    return {
        {"MalformedJson", "{\n  \"format\": \"ember-scene/1\",\n  \"objects\": [}\n}", "line 3, column 15",
         "syntax error"},
        {"MalformedLiteral", "{\"format\": tru}", "line 1, column 15",
         "syntax error while parsing value - invalid literal"},
        {"TrailingText", "{\"format\": \"ember-scene/1\"}\n]", "line 2, column 1", "expected end of input"},
        {"EmptyFile", "", "line 1, column 1", "unexpected end of input"},
        {"NumberOverflowsDouble",
         R"({"format": "ember-scene/1", "objects": [{"name": "A", "position": [-1e400, 0, 0]}]})", "line 1, column 73",
         "number overflow parsing '-1e400'"},
        {"DuplicateKey", Scene(R"([{"name": "A", "name": "B"}])"), "/objects/0/name", "duplicate key \"name\""},
        {"TooDeep", Scene(R"([{"name": "A", "position": )" + std::string(2000, '[') + std::string(2000, ']') + "}]"),
         DeepPath(), "nesting deeper than 1000 levels"},
        {"NotAnObject", "[]", "/", "a scene file holds a JSON object"},
        {"MissingFormat", R"({"objects": []})", "/", "missing required key \"format\""},
        {"WrongFormat", R"({"format": "ember-scene/2"})", "/format", "expected \"ember-scene/1\""},
        {"FormatNotAString", R"({"format": 1})", "/format", "expected \"ember-scene/1\""},
        {"UnknownTopLevelKey", Scene("[]", R"("gravity": 9.8)"), "/gravity", "unknown key in a scene"},
        {"UnknownObjectKey", Scene(R"([{"name": "A", "colour": "red"}])"), "/objects/0/colour",
         "unknown key in an object"},
        {"ObjectWithoutName", Scene(R"([{"name": "A"}, {"tag": "Untagged"}])"), "/objects/1",
         "missing required key \"name\""},
        {"NameNotAString", Scene(R"([{"name": 5}])"), "/objects/0/name", "expected a string, got an integer"},
        {"ObjectNotAnObject", Scene(R"([{"name": "A", "children": ["B"]}])"), "/objects/0/children/0",
         "expected an object, got a string"},
        {"ObjectsNotAnArray", Scene(R"({"A": {}})"), "/objects", "expected an array"},
        {"UndefinedTag", Scene(R"([{"name": "A", "tag": "Enemy"}])", R"("tags": ["Fire"])"), "/objects/0/tag",
         "tag \"Enemy\" is not in the scene's tags"},
        {"TagsNotStrings", Scene("[]", R"("tags": ["Fire", 2])"), "/tags/1", "expected a string"},
        {"ActiveNotABoolean", Scene(R"([{"name": "A", "active": 1}])"), "/objects/0/active", "expected a boolean"},
        {"PositionOfTwoNumbers", Scene(R"([{"name": "A", "position": [1, 2]}])"), "/objects/0/position",
         "expected an array of 3 numbers, got 2 values"},
        {"RotationNotFinite", Scene(R"([{"name": "A", "rotation": [0, 1e39, 0]}])"), "/objects/0/rotation/1",
         "not finite as a 32-bit float"},
        {"ComponentsNotAnArray", Scene(R"([{"name": "A", "components": {"type": "Other"}}])"), "/objects/0/components",
         "expected an array"},
        {"ComponentWithoutType", Scene(R"([{"name": "A", "components": [{"enabled": true}]}])"),
         "/objects/0/components/0", "missing required key \"type\""},
        {"UnknownComponentType", Scene(R"([{"name": "A", "components": [{"type": "Nope"}]}])"),
         "/objects/0/components/0/type", "unknown component type \"Nope\""},
        {"EnabledNotABoolean", Comp(R"("enabled": "yes")"), kField + "enabled", "expected a boolean"},
        {"UnknownField", Comp(R"("m_nope": 1)"), kField + "m_nope", "unknown field of Everything"},
        {"UnknownFieldOfEngineComponent", Scene(R"([{"name": "A", "components": [{"type": "WindSource",
            "windmain": 2}]}])"),
         kField + "windmain", "unknown field of WindSource"},
        {"StringForFloat", Comp(R"("m_speed": "fast")"), kField + "m_speed", "expected a number, got a string"},
        {"FloatForInt", Comp(R"("m_count": 2.5)"), kField + "m_count", "expected an integer, got 2.5"},
        {"BoolForInt", Comp(R"("m_count": true)"), kField + "m_count", "expected an integer, got a boolean"},
        {"IntegerOutOfRange", Comp(R"("m_count": 2147483648)"), kField + "m_count",
         "integer 2147483648 is out of range [-2147483648, 2147483647]"},
        {"HugeInteger", Comp(R"("m_count": 18446744073709551615)"), kField + "m_count", "expected an integer"},
        {"FloatTooLarge", Comp(R"("m_speed": 1e39)"), kField + "m_speed", "not finite as a 32-bit float"},
        {"FloatJustAboveTheLargest", Comp(R"("m_speed": 3.40282357e38)"), kField + "m_speed",
         "not finite as a 32-bit float"},
        {"NumberForString", Comp(R"("m_label": 3)"), kField + "m_label", "expected a string, got an integer"},
        {"Vec3OfTwoNumbers", Comp(R"("m_size": [1, 2])"), kField + "m_size",
         "expected an array of 3 numbers, got 2 values"},
        {"Vec2AsANumber", Comp(R"("m_offset": 1)"), kField + "m_offset", "expected an array of 2 numbers"},
        {"ColorWithAString", Comp(R"("m_tint": [1, 1, "1", 1])"), kField + "m_tint/2", "expected a number"},
        {"QuatOfFourNumbers", Comp(R"("m_turn": [0, 0, 0, 1])"), kField + "m_turn",
         "expected an array of 3 numbers, got 4 values"},
        {"UnknownEnumMember", Comp(R"("m_mood": "Happy")"), kField + "m_mood",
         "unknown member \"Happy\" (expected one of Calm, Angry, Asleep)"},
        {"EnumAsNumber", Comp(R"("m_mood": 1)"), kField + "m_mood", "expected a string"},
        {"RecordNotAnObject", Comp(R"("m_fuel": [1, 2])"), kField + "m_fuel", "expected an object"},
        {"UnknownFieldOfRecord", Comp(R"("m_fuel": {"m_load": 1, "m_colour": 2})"), kField + "m_fuel/m_colour",
         "unknown field of record"},
        {"BadRecordInArray", Comp(R"("m_fuels": [{}, {"m_kind": 0.5}])"), kField + "m_fuels/1/m_kind",
         "expected an integer, got 0.5"},
        {"MapEntryNotAPair", Comp(R"("m_points": [[1, [0, 0]], [2]])"), kField + "m_points/1",
         "expected a [key, value] pair"},
        {"MapKeyNotAnInteger", Comp(R"("m_points": [["a", [0, 0]]])"), kField + "m_points/0/0", "expected an integer"},
        {"MapDuplicateKey", Comp(R"("m_points": [[1, [0, 0]], [1, [2, 2]]])"), kField + "m_points/1", "duplicate key"},
        {"RaggedGrid", Comp(R"("m_grid": [[1, 2, 3], [4, 5]])"), kField + "m_grid/1", "expected an array of 3 values"},
        {"GridValueNotAnInteger", Comp(R"("m_grid": [[1, 2.5]])"), kField + "m_grid/0/1", "expected an integer"},
        {"DanglingObjectReference", Comp(R"("m_target": {"object": "/Nope"})"), kField + "m_target/object",
         "no object at path \"/Nope\""},
        {"DanglingChildReference", Comp(R"("m_target": {"object": "/A/Nope"})"), kField + "m_target/object",
         "no object at path \"/A/Nope\""},
        {"RelativeReferenceOutsideATemplate", Comp(R"("m_target": {"object": "./B"})"), kField + "m_target/object",
         "no object at path \"./B\""},
        {"DanglingTemplateReference", Comp(R"("m_prefab": {"template": "Nope"})"), kField + "m_prefab/template",
         "no template named \"Nope\""},
        {"ComponentReferenceToObjectWithoutIt", Comp(R"("m_peer": {"object": "/B"})"), kField + "m_peer",
         "the object has no component of the expected type"},
        {"ComponentReferenceOfAnotherType", Comp(R"("m_peer": {"object": "/B", "component": "Other"})"),
         kField + "m_peer", "the object has no component \"Other\" of the expected type"},
        {"ComponentReferenceForAnObjectField", Comp(R"("m_target": {"object": "/B", "component": "Other"})"),
         kField + "m_target", "this field refers to an object, not a component"},
        {"ReferenceWithObjectAndTemplate", Comp(R"("m_target": {"object": "/B", "template": "T"})"),
         kField + "m_target", "exactly one of \"object\" and \"template\""},
        {"ReferenceWithUnknownKey", Comp(R"("m_target": {"path": "/B"})"), kField + "m_target/path",
         "unknown key in a reference"},
        {"ReferenceAsAString", Comp(R"("m_target": "/B")"), kField + "m_target", "expected a reference"},
        {"AbsoluteAssetPath", Comp(R"("m_sound": {"asset": "/etc/hostname"})"), kField + "m_sound/asset",
         "must be relative to the scene's folder"},
        {"AssetPathUp", Comp(R"("m_sound": {"asset": "../x.wav"})"), kField + "m_sound/asset",
         "leads outside the scene's folder"},
        {"AssetPathDownAndUp", Comp(R"("m_sound": {"asset": "sounds/../../x.wav"})"), kField + "m_sound/asset",
         "leads outside the scene's folder"},
        {"AssetThroughASymlinkOutside", Comp(R"("m_sound": {"asset": "escape.wav"})"), kField + "m_sound/asset",
         "leads outside the scene's folder"},
        {"AssetInASymlinkedFolderOutside", Comp(R"("m_sound": {"asset": "elsewhere/x.wav"})"), kField + "m_sound/asset",
         "leads outside the scene's folder"},
        {"MissingAsset", Comp(R"("m_sound": {"asset": "sounds/none.wav"})"), kField + "m_sound/asset",
         "asset file \"sounds/none.wav\" not found"},
        {"AssetIsAFolder", Comp(R"("m_sound": {"asset": "sounds"})"), kField + "m_sound/asset", "not found"},
        {"EmptyAssetPath", Comp(R"("m_sound": {"asset": ""})"), kField + "m_sound/asset", "empty asset path"},
        {"AssetWithoutPath", Comp(R"("m_sound": {})"), kField + "m_sound/asset", "missing required key"},
        {"AssetAsAString", Comp(R"("m_sound": "sounds/hit.wav")"), kField + "m_sound", "expected {\"asset\": PATH}"},
        {"ZeroFixedTimestep", Scene("[]", R"("fixedTimestep": 0)"), "/fixedTimestep", "between 0.0001 and 10"},
        {"TinyFixedTimestep", Scene("[]", R"("fixedTimestep": 0.00005)"), "/fixedTimestep", "between 0.0001 and 10"},
        {"HugeFixedTimestep", Scene("[]", R"("fixedTimestep": 10.5)"), "/fixedTimestep", "between 0.0001 and 10"},
        {"FixedTimestepNotANumber", Scene("[]", R"("fixedTimestep": "0.02")"), "/fixedTimestep", "expected a number"},
        {"TemplatesNotAnObject", Scene("[]", R"("templates": [])"), "/templates", "expected an object"},
        {"ErrorInATemplate", Scene("[]", R"("templates": {"Boom": {"name": "Boom",
            "components": [{"type": "Everything", "m_target": {"object": "./Nope"}}]}})"),
         "/templates/Boom/components/0/m_target/object", "no object at path \"./Nope\""},
        {"TemplateNameWithASlash", Scene("[]", R"("templates": {"a/b~c": {"name": "T",
            "components": [{"type": "Everything", "m_nope": 1}]}})"),
         "/templates/a~1b~0c/components/0/m_nope", "unknown field of Everything"},
    };
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BadSceneTest : public SceneLoaderTest, public testing::WithParamInterface<BadScene> {};

TEST_P(BadSceneTest, NamesTheFileThePathAndTheCause) {
    const BadScene& c = GetParam();
    // The scene lives in scenes/; outside/ is next to it, reachable only through links.
    const fs::path outside = dir.Path() / "outside";
    // The targets outside really exist, so the symlink cases are refused for where they lead and
    // not for a missing file.
    dir.Write("outside/x.wav", "RIFF");
    dir.Write("scenes/sounds/hit.wav", "RIFF");
    // The link's folder must exist by now; writing scenes/sounds/hit.wav made it. One link leads
    // to a file and the next to a whole folder, so a check of the last path element alone would
    // miss the second.
    fs::create_symlink(outside / "x.wav", dir.Path() / "scenes/escape.wav");
    fs::create_symlink(outside, dir.Path() / "scenes/elsewhere");

    const std::string file = dir.Write("scenes/scene.json", c.text);
    std::string error;
    EXPECT_FALSE(world->LoadSceneFile(file, error));
    // File, place and separators are searched as one string. The ": " after the place makes the
    // path match to its end, so an error at /objects/0/name does not pass for one at /objects/0.
    EXPECT_NE(error.find(file + ": " + c.where + ": "), std::string::npos)
        << "expected \"" << file << ": " << c.where << ": ...\" in:\n"
        << error;
    EXPECT_NE(error.find(c.cause), std::string::npos) << "expected \"" << c.cause << "\" in:\n" << error;
    // The world was empty before, so anything left over comes from the failed load. The slot count
    // also covers what is not a root object.
    EXPECT_EQ(world->RootCount(), 0u);
    EXPECT_EQ(world->Slots().LiveCount(), 0u) << "a failed load left objects or components behind";

    // Validate-only loads find the same fault.
    engine::World other(registry);
    std::string again;
    EXPECT_FALSE(other.LoadSceneFile(file, again, {.startUp = false}));
    EXPECT_EQ(again, error);
}

// The lambda names each test after its row, such as
// Cases/BadSceneTest.NamesTheFileThePathAndTheCause/MalformedJson, instead of by index.
INSTANTIATE_TEST_SUITE_P(Cases, BadSceneTest, testing::ValuesIn(BadScenes()),
                         [](const testing::TestParamInfo<BadScene>& info) { return std::string(info.param.name); });

TEST_F(SceneLoaderTest, FilesThatCannotBeReadAreReported) {
    std::string error;
    const std::string missing = (dir.Path() / "missing.json").string();
    EXPECT_FALSE(world->LoadSceneFile(missing, error));
    // The whole string is compared, here and below, while error is reused between loads, so each
    // load must replace the old message and not append to it.
    EXPECT_EQ(error, missing + ": cannot open file: No such file or directory");

    // On Linux a folder can be opened for reading and fails only at the first read, so it needs a
    // message of its own.
    fs::create_directories(dir.Path() / "folder.json");
    const std::string folder = (dir.Path() / "folder.json").string();
    EXPECT_FALSE(world->LoadSceneFile(folder, error));
    EXPECT_EQ(error, folder + ": is a folder, not a scene file");

    if (geteuid() != 0) {  // permissions do not stop the superuser
        const std::string locked = dir.Write("locked.json", Scene("[]"));
        // The fixture can still delete the file afterwards, since removing it needs write
        // permission on the folder and not on the file.
        fs::permissions(locked, fs::perms::none);
        EXPECT_FALSE(world->LoadSceneFile(locked, error));
        EXPECT_EQ(error, locked + ": cannot open file: Permission denied");
    }
}

TEST_F(SceneLoaderTest, ListsEveryProblemUpToTwenty) {
    std::string objects = "[";
    // Objects may share a name, so each of the 25 has exactly one fault, the number given for
    // "active". Together with the unknown key "gravity" that makes 26 errors.
    for (int i = 0; i < 25; ++i) objects += std::string(i ? ", " : "") + R"({"name": "O", "active": 0})";
    objects += "]";
    std::string error;
    const std::string file = dir.Write("scene.json", Scene(objects, R"("gravity": 1)"));
    ASSERT_FALSE(world->LoadSceneFile(file, error));
    std::vector<std::string> lines;
    // Splits at newlines. The condition allows pos to equal the size, so a trailing newline would
    // add an empty last line and fail the count below.
    for (size_t pos = 0; pos <= error.size();) {
        size_t nl = error.find('\n', pos);
        lines.push_back(error.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    // Twenty errors and one closing line that counts the rest.
    ASSERT_EQ(lines.size(), 21u) << error;
    EXPECT_EQ(lines[0], file + ": /gravity: unknown key in a scene");
    EXPECT_EQ(lines[1], file + ": /objects/0/active: expected a boolean, got an integer");
    EXPECT_EQ(lines[19], file + ": /objects/18/active: expected a boolean, got an integer");
    // 26 errors less the 20 listed leaves 6.
    EXPECT_EQ(lines[20], file + ": ... and 6 more errors");
}

TEST_F(SceneLoaderTest, FailedLoadLeavesTheLoadedSceneAsItWas) {
    MustLoad(Scene(R"([
        {"name": "A", "components": [{"type": "Everything", "m_count": 5, "m_target": {"object": "/B"}}]},
        {"name": "B", "components": [{"type": "Everything"}]}
    ])",
                   R"("tags": ["Fire"], "fixedTimestep": 0.05)"));
    // Takes the frame count to 1, so that the last check can tell a kept clock from one that was
    // reset.
    world->Step(1.0 / 60);
    At("/A")->m_count = 6;  // run-time state that a reload would reset
    const std::string before = world->Dump();
    const size_t live = world->Slots().LiveCount();
    // Kept to show that the very same object survives, and not an equal one built anew from the
    // old scene.
    Object* a = world->FindByPath("/A");

    // Everything here is valid except the last component, so the loader meets the fault only after
    // settings, a template, nested objects and a reference that differ from the loaded scene.
    const std::string bad = R"({"format": "ember-scene/1", "name": "other", "tags": ["Enemy"],
        "fixedTimestep": 0.01, "templates": {"T": {"name": "T", "components": [{"type": "Other"}]}},
        "objects": [
            {"name": "X", "components": [{"type": "Everything"}, {"type": "Other"}],
             "children": [{"name": "Y", "components": [{"type": "Everything", "m_target": {"object": "/X/Y"}}]}]},
            {"name": "Z", "components": [{"type": "Everything", "m_count": "many"}]}]})";
    std::string error;
    EXPECT_FALSE(LoadText(bad, error));
    EXPECT_NE(error.find("/objects/1/components/0/m_count"), std::string::npos) << error;
    engine::Value doc;
    // The text is sound JSON and wrong only as a scene, so parsing succeeds and the same fault is
    // met again through LoadSceneValue, which takes a parsed document and a name instead of a
    // file.
    ASSERT_TRUE(engine::ParseJson(bad, doc, error)) << error;
    EXPECT_FALSE(world->LoadSceneValue(doc, "inline.json", error));

    EXPECT_EQ(world->Dump(), before);
    // Would catch objects or components of the failed scene that still hold slots but do not
    // appear in the dump.
    EXPECT_EQ(world->Slots().LiveCount(), live);
    EXPECT_EQ(world->FindByPath("/A"), a);
    // The handle inside the old scene must still resolve, so its target's slot was neither freed
    // nor reused.
    EXPECT_EQ(At("/A")->m_target.Get(), world->FindByPath("/B"));
    EXPECT_EQ(world->SceneName(), "test");
    EXPECT_EQ(world->Tags(), (std::vector<std::string>{"Untagged", "Fire"}));
    EXPECT_FLOAT_EQ(world->GetTime().fixedDeltaTime, 0.05f);
    world->Step(1.0 / 60);
    // One step before the failed loads and one after; a reset clock would give 1.
    EXPECT_EQ(world->GetTime().frameCount, 2u);
}

}  // namespace
}  // namespace scene_loader_test
