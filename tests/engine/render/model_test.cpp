// glTF models and MeshRenderer: a good model's triangles, bounds and normals; every kind of
// bad or oversized model refused with the file and the cause, before memory is taken for it;
// the component's fields in scenes and dumps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/engine.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/model.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"

namespace model_test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Built from the EMBER_SOURCE_DIR macro and not from the working directory. The tests read this
// file or copy it, and every changed model is written to a test's own directory.
const fs::path kPyramid = fs::path(EMBER_SOURCE_DIR) / "tests/data/models/pyramid.gltf";

class ModelTest : public testing::Test {
protected:
    // Each test gets a directory of its own: the process id keeps test processes running side by
    // side apart, the test's name keeps the tests of one process apart. gtest calls this after the
    // constructor, so a derived fixture's constructor must not use dir yet.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("ember-model-" + std::to_string(getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        // With an error code remove_all reports a failure there instead of throwing, so a
        // directory that can't be removed doesn't fail the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The stream is a temporary that dies at the end of its statement, so the text is flushed and
    // the file closed before the path is handed out. A file of the same name is replaced, which
    // the loops over bad cases rely on.
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    // Parses the file again on every call, so a change one case makes to its copy never reaches
    // the next.
    static Json Pyramid() {
        std::ifstream in(kPyramid);
        return Json::parse(in);
    }
    fs::path dir;
};

// The 18 indices are six triangles over five shared vertices. Vertices 0 to 3 are the base corners
// and vertex 4 is the apex; the normal checks below depend on that order.
TEST_F(ModelTest, PyramidLoadsAsItsTrianglesPlacedByItsNode) {
    engine::ModelMesh mesh;
    std::string error;
    ASSERT_TRUE(engine::LoadModel(kPyramid.string(), mesh, error)) << error;
    EXPECT_EQ(mesh.positions.size(), 5u);
    EXPECT_EQ(mesh.normals.size(), 5u);
    ASSERT_EQ(mesh.indices.size(), 18u);
    for (uint32_t i : mesh.indices) EXPECT_LT(i, 5u);
    // The node lifts the pyramid by 0.5: its base is on y = 0 and its apex at y = 1.
    EXPECT_FLOAT_EQ(mesh.min.y, 0.f);
    EXPECT_FLOAT_EQ(mesh.max.y, 1.f);
    EXPECT_FLOAT_EQ(mesh.min.x, -0.5f);
    EXPECT_FLOAT_EQ(mesh.max.z, 0.5f);
    for (const engine::Vec3& n : mesh.normals) EXPECT_NEAR(n.Magnitude(), 1.f, 1e-4f);
    // Normals made from the faces point out of the solid: the apex's up, the base corners'
    // away from the centre.
    EXPECT_GT(mesh.normals[4].y, 0.9f);
    for (int corner = 0; corner < 4; ++corner) {
        const engine::Vec3 p = mesh.positions[size_t(corner)], n = mesh.normals[size_t(corner)];
        // The dot product of the corner's horizontal position and its normal, taken from the axis
        // x = z = 0. For a corner at x = -0.5, z = 0.5 it is positive when the normal leans
        // towards -x and +z, so away from the centre.
        EXPECT_GT(p.x * n.x + p.z * n.z, 0.f) << corner;
    }
}

TEST_F(ModelTest, ModelsMirrorXIntoTheEngineAxes) {
    // glTF's +x is the asset's left; a point at +x in the file lands at -x.
    Json m = Pyramid();
    // The pyramid spans x from -0.5 to 0.5, so the move puts it at 1.5 to 2.5 in the file.
    // Mirroring negates both ends and swaps them: 2.5 becomes the minimum -2.5 and 1.5 the maximum
    // -1.5. A loader that negated without swapping would fail here.
    m["nodes"][0]["translation"] = {2, 0, 0};
    engine::ModelMesh mesh;
    std::string error;
    ASSERT_TRUE(engine::LoadModel(Write("moved.gltf", m.dump()), mesh, error)) << error;
    EXPECT_FLOAT_EQ(mesh.min.x, -2.5f);
    EXPECT_FLOAT_EQ(mesh.max.x, -1.5f);
}

TEST_F(ModelTest, BadModelsAreRefusedWithTheFileAndTheCause) {
    // One edit to a valid pyramid and a piece of the message it must lead to. Since the rest of
    // the model stays good, the refusal can be put down to that edit.
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        const char* cause;
    };
    // The two count cases share a cause on purpose. A thousand positions of 12 bytes simply run
    // too far, while 2^60 of them need 3 * 2^62 bytes, more than a signed 64-bit size can hold, so
    // the bounds check must not be fooled by wrapped arithmetic. The loop case makes node 0 its
    // own child, which would send an unchecked walk round for ever.
    const Case cases[] = {
        {"accessor past its buffer", [](Json& m) { m["accessors"][0]["count"] = 1000; }, "reaches past its buffer"},
        {"huge count", [](Json& m) { m["accessors"][0]["count"] = uint64_t(1) << 60; }, "reaches past its buffer"},
        {"offset past the buffer", [](Json& m) { m["bufferViews"][0]["byteOffset"] = 4000; }, ""},
        {"index past the vertices",
         [](Json& m) { m["accessors"][1]["bufferView"] = 0; },  // float bytes read as indices
         "an index points past the primitive's 5 vertices"},
        {"no POSITION", [](Json& m) { m["meshes"][0]["primitives"][0]["attributes"] = Json::object(); },
         "has no POSITION"},
        {"indices name no accessor", [](Json& m) { m["meshes"][0]["primitives"][0]["indices"] = 7; },
         "accessor"},
        {"POSITION of the wrong type", [](Json& m) { m["accessors"][0]["type"] = "VEC2"; }, "wrong type"},
        {"nodes in a loop", [](Json& m) { m["nodes"][0]["children"] = {0}; }, "not a tree"},
        {"node names no mesh", [](Json& m) { m["nodes"][0]["mesh"] = 3; }, ""},
        {"missing buffer file", [](Json& m) { m["buffers"][0]["uri"] = "missing.bin"; }, "missing.bin"},
        {"no triangles", [](Json& m) { m["meshes"][0]["primitives"][0]["mode"] = 1; }, "no triangles"},
    };
    for (const Case& c : cases) {
        Json m = Pyramid();
        c.change(m);
        const std::string path = Write("bad.gltf", m.dump());
        engine::ModelMesh mesh;
        std::string error;
        EXPECT_FALSE(engine::LoadModel(path, mesh, error)) << c.name;
        // The message has to name the model's full path, and the cause may stand anywhere in it. A
        // buffer file that is missing, for instance, is named in the cause while the model that
        // asked for it is named in front.
        EXPECT_NE(error.find("model " + path + ": "), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.cause), std::string::npos) << c.name << ": " << error;
    }
}

TEST_F(ModelTest, FilesThatAreNotModelsAreRefused) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {{"empty", ""}, {"not JSON", "this is no model"}, {"JSON but no asset", "{\"meshes\": []}"},
                 {"a binary header and nothing", "glTF\x02\0\0\0"}};
    for (const auto& c : cases) {
        const std::string path = Write("not-a-model.gltf", c.text);
        engine::ModelMesh mesh;
        std::string error;
        EXPECT_FALSE(engine::LoadModel(path, mesh, error)) << c.name;
        // Searching backwards from position 0 can match only at the start, so this is a "begins
        // with" test: nothing may stand before the model's name.
        EXPECT_EQ(error.rfind("model " + path + ": ", 0), 0u) << c.name << ": " << error;
    }
}

TEST_F(ModelTest, OversizedModelsAreRefusedBeforeTheyAreRead) {
    // Sparse files: the limits are checked on sizes, so nothing of them is read or allocated.
    {
        const std::string path = Write("huge.gltf", "");
        // Growing the file by resize writes no data, which keeps the test quick. One byte over the
        // limit is the smallest size that must be refused, so a check that is off by one shows up.
        fs::resize_file(path, engine::kMaxModelFileBytes + 1);
        engine::ModelMesh mesh;
        std::string error;
        EXPECT_FALSE(engine::LoadModel(path, mesh, error));
        EXPECT_NE(error.find("more than the limit"), std::string::npos) << error;
    }
    {
        // Within the file limit, but more JSON than may be parsed: as text and as a binary
        // model's JSON chunk.
        const std::string text = Write("long.gltf", "");
        fs::resize_file(text, engine::kMaxModelJsonBytes + 1);
        // The string holds exactly the five 32-bit words of the header. The JSON chunk's length is
        // only claimed, in the fourth word, and none of its bytes exist. The loader has to refuse
        // the claim itself, since the error must quote the claimed length and not the 20 bytes of
        // the file.
        std::string binary(20, '\0');
        const uint32_t header[5] = {0x46546c67u, 2, 20, uint32_t(engine::kMaxModelJsonBytes + 1), 0x4e4f534au};
        std::memcpy(binary.data(), header, sizeof header);
        // Both forms must give the same message with the same number: for the text file it is the
        // file's size, for the binary one the length in its header.
        for (const std::string& path : {text, Write("long.glb", binary)}) {
            engine::ModelMesh mesh;
            std::string error;
            EXPECT_FALSE(engine::LoadModel(path, mesh, error));
            EXPECT_NE(error.find("its JSON has " + std::to_string(engine::kMaxModelJsonBytes + 1) + " bytes"),
                      std::string::npos)
                << error;
        }
    }
    {
        // A buffer file past the limit, named by a small model.
        Json m = Pyramid();
        // The declared length equals the size the file gets below, so the two don't contradict
        // each other and the size itself is what is wrong.
        m["buffers"][0] = {{"uri", "huge.bin"}, {"byteLength", engine::kMaxModelFileBytes + 1}};
        const std::string bin = Write("huge.bin", "");
        fs::resize_file(bin, engine::kMaxModelFileBytes + 1);
        engine::ModelMesh mesh;
        std::string error;
        EXPECT_FALSE(engine::LoadModel(Write("names-huge.gltf", m.dump()), mesh, error));
        EXPECT_NE(error.find("huge.bin"), std::string::npos) << error;
    }
    {
        // Within the file limit but over the vertex limit: zero positions in a buffer file.
        const uint64_t vertices = engine::kMaxModelVertices + 1;
        Json m = Pyramid();
        // A position is three 4-byte floats, so 12 bytes each. The buffer, its view, the accessor
        // and the file on disk all agree on the size, which leaves the vertex count as the thing
        // to refuse.
        m["buffers"][0] = {{"uri", "many.bin"}, {"byteLength", vertices * 12}};
        m["bufferViews"] = {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", vertices * 12}}};
        m["accessors"] = {{{"bufferView", 0}, {"componentType", 5126}, {"count", vertices}, {"type", "VEC3"}}};
        // The accessor list now has a single entry, while the pyramid's indices use the second
        // one. Left in, they would name an accessor that doesn't exist and could cause a different
        // error.
        m["meshes"][0]["primitives"][0].erase("indices");
        const std::string bin = Write("many.bin", "");
        fs::resize_file(bin, vertices * 12);
        engine::ModelMesh mesh;
        std::string error;
        EXPECT_FALSE(engine::LoadModel(Write("many.gltf", m.dump()), mesh, error));
        EXPECT_NE(error.find("more than " + std::to_string(engine::kMaxModelVertices) + " vertices"), std::string::npos)
            << error;
    }
}

// ---- MeshRenderer in scenes ----------------------------------------------------------------

class MeshRendererTest : public ModelTest {
protected:
    MeshRendererTest() {
        engine::RegisterEngineTypes(registry);
        world = std::make_unique<engine::World>(registry);
        engine::AddEngineServices(*world);
    }
    // Puts the pyramid beside the scene, where the asset name "pyramid.gltf" is looked up, and
    // loads a scene of one object, "Thing", with the given component. Only the .gltf is copied, so
    // the model must carry its buffer within itself. Overwriting lets a test call this repeatedly.
    bool Load(const Json& component, std::string& error) {
        fs::copy_file(kPyramid, dir / "pyramid.gltf", fs::copy_options::overwrite_existing);
        Json scene = {{"format", "ember-scene/1"},
                      {"name", "meshes"},
                      {"objects", {{{"name", "Thing"}, {"components", {component}}}}}};
        return world->LoadSceneFile(Write("scene.json", scene.dump()), error);
    }
    // Declared before the world and so destroyed after it, because the world is built on this
    // registry.
    engine::TypeRegistry registry;
    std::unique_ptr<engine::World> world;
};

TEST_F(MeshRendererTest, FieldsLoadAndDump) {
    std::string error;
    // Shape and model are set together, and both must survive: having a model doesn't reset the
    // shape. The shape, the model and the checked size differ from the defaults, so a field that
    // was ignored would be noticed.
    ASSERT_TRUE(Load({{"type", "MeshRenderer"}, {"shape", "cylinder"}, {"model", {{"asset", "pyramid.gltf"}}},
                      {"color", {1, 0, 0, 1}}, {"center", {0, 1, 0}}, {"size", {2, 3, 4}}},
                     error))
        << error;
    engine::Object* o = world->FindByPath("/Thing");
    ASSERT_NE(o, nullptr);
    auto* r = o->GetComponent<engine::MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Shape(), engine::MeshShape::Cylinder);
    ASSERT_TRUE(r->Model().mesh);
    EXPECT_EQ(r->Model().mesh->indices.size(), 18u);
    EXPECT_EQ(r->Size().z, 4.f);
    const Json dump = Json::parse(world->Dump());
    const Json& fields = dump["objects"][0]["components"][0]["fields"];
    EXPECT_EQ(fields["shape"], "cylinder");
    // The dump gives the model as the reference the scene used, not as the loaded mesh or an
    // absolute path, so it has the form a scene file takes.
    EXPECT_EQ(fields["model"], Json({{"asset", "pyramid.gltf"}}));
    EXPECT_EQ(fields["center"], Json({0, 1, 0}));
}

TEST_F(MeshRendererTest, DefaultsAreAGreyUnitBoxWithoutModel) {
    std::string error;
    ASSERT_TRUE(Load({{"type", "MeshRenderer"}}, error)) << error;
    auto* r = world->FindByPath("/Thing")->GetComponent<engine::MeshRenderer>();
    EXPECT_EQ(r->Shape(), engine::MeshShape::Box);
    EXPECT_FALSE(r->Model().IsSet());
    EXPECT_EQ(r->Size().x, 1.f);
    EXPECT_FLOAT_EQ(r->GetColor().g, 0.7f);
    const Json fields = Json::parse(world->Dump())["objects"][0]["components"][0]["fields"];
    // A model that isn't set is still listed in the dump, as null. Indexing a missing key of a
    // const Json would be an error, not null.
    EXPECT_TRUE(fields["model"].is_null());
}

TEST_F(MeshRendererTest, BadFieldsAreLoadErrorsAtTheirPlace) {
    // The expected texts begin with the place of the bad field in the scene. The last case names
    // scene.json, the file Load itself has just written: it exists and is valid JSON but no model,
    // so the loader's own "model " message must follow the scene's place.
    const struct {
        const char* name;
        Json component;
        const char* expect;
    } cases[] = {
        {"unknown shape", {{"type", "MeshRenderer"}, {"shape", "cone"}}, "/objects/0/components/0/shape: unknown member"},
        {"missing model file", {{"type", "MeshRenderer"}, {"model", {{"asset", "nowhere.gltf"}}}}, "nowhere.gltf"},
        {"model that is no model", {{"type", "MeshRenderer"}, {"model", {{"asset", "scene.json"}}}},
         "/objects/0/components/0/model: model "},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Load(c.component, error)) << c.name;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
}  // namespace model_test
