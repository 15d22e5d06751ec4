// Scene files: checks a parsed document completely and builds its objects, or reports every
// error it found and builds nothing.
#include <algorithm>
#include <filesystem>

#include "engine/core/fields.h"
#include "engine/scene/references.h"
#include "engine/scene/world.h"

namespace engine {

namespace fs = std::filesystem;

// Builds a document's objects into its own lists, so the world's roots and templates stay as they
// are until the whole document has loaded without errors. It is also the load context handed to
// the field codecs, which is how references and asset paths met inside component fields are
// resolved against the scene being built.
class SceneBuilder : public SceneLoadContext {
public:
    SceneBuilder(World& world, std::string file) : m_world(world), m_file(std::move(file)) {
        std::error_code ec;
        fs::path p = fs::absolute(fs::path(m_file), ec);
        m_dir = p.parent_path();
    }

    bool Build(const Value& doc);
    void Discard();

    std::string name;
    std::vector<std::string> tags{"Untagged"};
    float fixedTimestep = 0.02f;
    std::vector<std::unique_ptr<Object>> roots;
    std::vector<std::unique_ptr<Object>> templates;

    Object* ResolveObject(const std::string& path) override;
    Object* ResolveTemplate(const std::string& name) override;
    bool ResolveAsset(const std::string& path, Asset& out, std::string& cause) override;
    AssetCache* Assets() override { return assets; }
    World* LoadingWorld() override { return &m_world; }

    AssetCache* assets = nullptr;

private:
    // A component whose fields wait until all objects exist. value points into the document, which
    // must therefore outlive Build, and path is the JSON path to restore so that errors are
    // reported at the right place.
    struct PendingFields {
        Component* component;
        const Value* value;
        std::vector<std::string> path;
    };
    std::unique_ptr<Object> BuildObject(const Value& v, Object* parent, bool isTemplate);
    bool CheckKeys(const Value& v, std::initializer_list<const char*> allowed, const char* what);
    static Object* FindIn(const std::vector<std::unique_ptr<Object>>& list, const std::string& name);
    Object* FindBelow(Object* from, const std::string& rest);

    World& m_world;
    std::string m_file;
    fs::path m_dir;
    std::vector<PendingFields> m_pending;
    // The template root that "." and "./..." start from while one of its components loads; null
    // for components of scene objects, where such paths resolve to nothing.
    Object* m_currentTemplate = nullptr;
};

// Reports every unknown key instead of stopping at the first. Callers may ignore the result, since
// Build decides by the collected errors.
bool SceneBuilder::CheckKeys(const Value& v, std::initializer_list<const char*> allowed, const char* what) {
    bool ok = true;
    for (const auto& m : v.Members()) {
        bool known = false;
        for (const char* a : allowed) known = known || m.key == a;
        if (!known) {
            PathScope s(*this, m.key);
            ok = Fail(std::string("unknown key in ") + what);
        }
    }
    return ok;
}

// Names need not be unique; the first match in list order wins.
Object* SceneBuilder::FindIn(const std::vector<std::unique_ptr<Object>>& list, const std::string& name) {
    for (const auto& o : list)
        if (o->Name() == name) return o.get();
    return nullptr;
}

// Walks a relative path step by step. Empty and "." steps stay in place and ".." climbs, so
// "Arm/../Leg" visits Arm, returns to the start and ends at Leg. Climbing above a root gives null,
// which ends the loop.
Object* SceneBuilder::FindBelow(Object* from, const std::string& rest) {
    Object* cur = from;
    size_t pos = 0;
    while (cur && pos < rest.size()) {
        size_t next = rest.find('/', pos);
        std::string part = rest.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            cur = cur->Parent();
        } else {
            cur = cur->FindChild(part);
        }
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return cur;
}

Object* SceneBuilder::ResolveObject(const std::string& path) {
    if (path == ".") return m_currentTemplate;
    if (path.rfind("./", 0) == 0) return m_currentTemplate ? FindBelow(m_currentTemplate, path.substr(2)) : nullptr;
    if (path.empty() || path[0] != '/') return nullptr;
    size_t next = path.find('/', 1);
    // For "/A/B/C" next is 2, so the root name is the one character "A" and rest becomes "B/C".
    Object* root = FindIn(roots, path.substr(1, next == std::string::npos ? std::string::npos : next - 1));
    if (!root || next == std::string::npos) return root;
    std::string rest = path.substr(next + 1);
    // ".." is not a name step in absolute paths
    Object* cur = root;
    size_t pos = 0;
    // Unlike FindBelow, each step is taken literally as a child name, even an empty one: "/A//B"
    // looks for a child with an empty name below A.
    while (cur) {
        size_t n = rest.find('/', pos);
        cur = cur->FindChild(rest.substr(pos, n == std::string::npos ? std::string::npos : n - pos));
        if (n == std::string::npos) break;
        pos = n + 1;
    }
    return cur;
}

Object* SceneBuilder::ResolveTemplate(const std::string& n) {
    for (const auto& t : templates)
        if (t->TemplateName() == n) return t.get();
    return nullptr;
}

// Checks the path twice, first as text and then with links resolved on disk. out is written only
// on success; otherwise cause says why.
bool SceneBuilder::ResolveAsset(const std::string& path, Asset& out, std::string& cause) {
    fs::path p(path);
    if (path.empty()) {
        cause = "empty asset path";
        return false;
    }
    // The file system would see only the part before it: "a.wav\u0000x" would open a.wav.
    if (path.find('\0') != std::string::npos) {
        cause = "asset path contains a NUL character (\\u0000)";
        return false;
    }
    if (p.is_absolute()) {
        cause = "asset path \"" + path + "\" must be relative to the scene's folder";
        return false;
    }
    // Normalising first lets ".." be used within the folder: "x/../a.wav" becomes "a.wav", while
    // "x/../../a.wav" becomes "../a.wav" and is refused.
    fs::path norm = p.lexically_normal();
    if (!norm.empty() && *norm.begin() == "..") {
        cause = "asset path \"" + path + "\" leads outside the scene's folder";
        return false;
    }
    std::error_code ec;
    fs::path dir = fs::canonical(m_dir, ec);
    if (ec) {
        cause = "cannot resolve the scene's folder";
        return false;
    }
    // The weak form accepts a path whose last parts do not exist, so a missing file gets the "not
    // found" message below. dir is canonical too, which the textual comparison of the two needs.
    fs::path full = fs::weakly_canonical(dir / norm, ec);
    if (ec) {
        cause = "cannot resolve asset path \"" + path + "\"";
        return false;
    }
    auto rel = full.lexically_relative(dir);
    // Catches a link inside the folder that leads elsewhere, which the check on the text cannot
    // see. An empty result means that no relative path exists.
    if (rel.empty() || *rel.begin() == "..") {
        cause = "asset path \"" + path + "\" leads outside the scene's folder";
        return false;
    }
    // Folders and other non-regular files are reported as not found as well.
    if (!fs::is_regular_file(full, ec)) {
        cause = "asset file \"" + path + "\" not found";
        return false;
    }
    out.path = norm.generic_string();
    out.resolved = full.string();
    return true;
}

// Returns null only when v is not a JSON object. Any other error is recorded and building goes on,
// so one load can report problems throughout the tree; the result may thus be incomplete, and
// Build's return value tells whether to keep it.
std::unique_ptr<Object> SceneBuilder::BuildObject(const Value& v, Object* parent, bool isTemplate) {
    if (!v.IsObject()) {
        Fail(std::string("expected an object") + ", got " + Value::KindName(v.GetKind()));
        return nullptr;
    }
    CheckKeys(v, {"name", "tag", "active", "position", "rotation", "scale", "components", "children"}, "an object");
    std::string objName;
    if (const Value* n = v.Find("name")) {
        PathScope s(*this, "name");
        FieldCodec<std::string>::Load(*n, objName, *this);
    } else {
        Fail("missing required key \"name\"");
    }
    // Made even when the name is missing, so that the components and children below are still
    // checked.
    std::unique_ptr<Object> o(m_world.NewObject(objName));
    // The parent link must be set before fields load, because Build climbs it to tell whether a
    // component belongs to a template.
    o->m_parent = parent;
    o->m_template = isTemplate;
    if (const Value* t = v.Find("tag")) {
        PathScope s(*this, "tag");
        std::string tag;
        if (FieldCodec<std::string>::Load(*t, tag, *this)) {
            bool defined = false;
            for (const auto& d : tags) defined = defined || d == tag;
            if (!defined) Fail("tag \"" + tag + "\" is not in the scene's tags");
            else o->m_tag = m_world.InternTag(tag);
        }
    }
    if (const Value* a = v.Find("active")) {
        PathScope s(*this, "active");
        // Written straight to the member, so nothing is switched while the tree is half built;
        // LoadSceneValue works out the activation in the hierarchy at the end.
        FieldCodec<bool>::Load(*a, o->m_activeSelf, *this);
    }
    if (const Value* p = v.Find("position")) {
        PathScope s(*this, "position");
        FieldCodec<Vec3>::Load(*p, o->m_localPosition, *this);
    }
    if (const Value* r = v.Find("rotation")) {
        PathScope s(*this, "rotation");
        FieldCodec<Quat>::Load(*r, o->m_localRotation, *this);
    }
    if (const Value* sc = v.Find("scale")) {
        PathScope s(*this, "scale");
        FieldCodec<Vec3>::Load(*sc, o->m_localScale, *this);
    }
    if (const Value* comps = v.Find("components")) {
        PathScope s(*this, "components");
        if (ExpectKind(*comps, Value::Kind::Array, *this)) {
            for (size_t i = 0; i < comps->Size(); ++i) {
                PathScope si(*this, i);
                const Value& c = (*comps)[i];
                if (!ExpectKind(c, Value::Kind::Object, *this)) continue;
                const Value* type = c.Find("type");
                if (!type) {
                    Fail("missing required key \"type\"");
                    continue;
                }
                PathScope st(*this, "type");
                if (!type->IsString()) {
                    Fail("expected a type name");
                    continue;
                }
                const TypeInfo* info = m_world.Registry().Find(type->AsString());
                if (!info) {
                    Fail("unknown component type \"" + type->AsString() + "\"");
                    continue;
                }
                std::unique_ptr<Component> comp = info->create();
                // comp is empty after the move below, so this pointer is how "enabled" and the
                // later field pass reach the component.
                Component* raw = comp.get();
                m_world.AttachComponent(*o, std::move(comp), *info);
                // Takes off the "type" segment that st added, so that "enabled" and the saved path
                // belong to the component itself: objects, 0, components, 1 without a trailing
                // "type". Nothing between here and the matching Push may leave the loop body, or
                // st's destructor would remove the wrong segment.
                Pop();
                if (const Value* en = c.Find("enabled")) {
                    PathScope se(*this, "enabled");
                    FieldCodec<bool>::Load(*en, raw->m_enabled, *this);
                }
                m_pending.push_back({raw, &c, PathSegments()});
                Push("type");  // balanced by st's destructor
            }
        }
    }
    if (const Value* ch = v.Find("children")) {
        PathScope s(*this, "children");
        if (ExpectKind(*ch, Value::Kind::Array, *this)) {
            for (size_t i = 0; i < ch->Size(); ++i) {
                PathScope si(*this, i);
                if (auto child = BuildObject((*ch)[i], o.get(), isTemplate)) o->m_children.push_back(std::move(child));
            }
        }
    }
    return o;
}

// Works in two passes: the first creates all objects and components, the second loads the
// component fields. Only a document that is not an object stops it at once; other errors
// accumulate and make the result false at the end.
bool SceneBuilder::Build(const Value& doc) {
    if (!doc.IsObject()) return Fail("a scene file holds a JSON object");
    CheckKeys(doc, {"format", "name", "tags", "fixedTimestep", "templates", "objects"}, "a scene");
    const Value* format = doc.Find("format");
    if (!format) {
        Fail("missing required key \"format\"");
    } else if (!format->IsString() || format->AsString() != "ember-scene/1") {
        PathScope s(*this, "format");
        Fail("expected \"ember-scene/1\"");
    }
    if (const Value* n = doc.Find("name")) {
        PathScope s(*this, "name");
        FieldCodec<std::string>::Load(*n, name, *this);
    } else {
        // The file name without its last extension: "levels/cave.json" gives "cave".
        name = fs::path(m_file).stem().string();
    }
    // Must come before templates and objects, since BuildObject checks each tag against this list.
    // It starts with "Untagged" and repeats are dropped, so ["Fire", "Untagged", "Fire"] leaves
    // "Untagged", "Fire".
    if (const Value* t = doc.Find("tags")) {
        PathScope s(*this, "tags");
        std::vector<std::string> list;
        if (FieldCodec<std::vector<std::string>>::Load(*t, list, *this))
            for (auto& tag : list)
                if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
    }
    if (const Value* f = doc.Find("fixedTimestep")) {
        PathScope s(*this, "fixedTimestep");
        // Written as a negated range so that a NaN, for which both comparisons are false, is
        // refused too.
        if (FieldCodec<float>::Load(*f, fixedTimestep, *this) && !(fixedTimestep >= 0.0001f && fixedTimestep <= 10.f))
            Fail("the fixed time step must be between 0.0001 and 10 seconds");
    }
    if (const Value* t = doc.Find("templates")) {
        PathScope s(*this, "templates");
        if (ExpectKind(*t, Value::Kind::Object, *this)) {
            for (const auto& m : t->Members()) {
                PathScope sm(*this, m.key);
                if (auto o = BuildObject(m.value, nullptr, true)) {
                    // Templates are looked up by their key in the file, not by the "name" of their
                    // root object.
                    o->SetTemplateName(m.key);
                    templates.push_back(std::move(o));
                }
            }
        }
    }
    if (const Value* objs = doc.Find("objects")) {
        PathScope s(*this, "objects");
        if (ExpectKind(*objs, Value::Kind::Array, *this)) {
            for (size_t i = 0; i < objs->Size(); ++i) {
                PathScope si(*this, i);
                if (auto o = BuildObject((*objs)[i], nullptr, false)) roots.push_back(std::move(o));
            }
        }
    }
    // Fields load after every object exists, so references may point anywhere in the file.
    for (const PendingFields& p : m_pending) {
        // References in a template's component are relative to that template's root, so the root
        // is found first and kept only if it is a template.
        Object* root = &p.component->GetObject();
        while (root->Parent()) root = root->Parent();
        m_currentTemplate = root->IsTemplate() ? root : nullptr;
        // Re-enter the component's JSON path.
        for (const std::string& part : p.path) Push(part);
        // "type" and "enabled" were already read by BuildObject and are not fields of the
        // component.
        LoadVisitor lv(*p.value, *this, {"type", "enabled"});
        p.component->Fields(lv);
        lv.Finish(p.component->TypeName());
        // Undoes exactly the pushes above, so the next component's path starts from the same
        // place.
        for (size_t i = 0; i < p.path.size(); ++i) Pop();
    }
    m_currentTemplate = nullptr;
    return Errors().empty();
}

// Hands each tree to ReleaseObject while its objects still exist; only then do the lists let go of
// them. Both lists are covered because a failed build may have filled either.
void SceneBuilder::Discard() {
    for (auto& r : roots) m_world.ReleaseObject(*r);
    for (auto& t : templates) m_world.ReleaseObject(*t);
    roots.clear();
    templates.clear();
}

// Replaces the current scene only after Build has succeeded; on failure the partly built objects
// are discarded and the current ones stay. error then holds one line per problem, each starting
// with the file name.
bool World::LoadSceneValue(const Value& doc, const std::string& file, std::string& error, SceneLoadOptions options) {
    SceneBuilder b(*this, file);
    b.assets = options.assets;
    if (!b.Build(doc)) {
        error.clear();
        size_t shown = 0;
        for (const std::string& e : b.Errors()) {
            // Lists at most 20 errors: with 23, the 21st round writes "... and 3 more errors" and
            // stops.
            if (shown++ == 20) {
                error += file + ": ... and " + std::to_string(b.Errors().size() - 20) + " more errors\n";
                break;
            }
            error += file + ": " + e + "\n";
        }
        if (!error.empty()) error.pop_back();
        b.Discard();
        return false;
    }
    // The old scene goes only now, so during Build the objects of both exist side by side.
    if (!m_roots.empty() || !m_templates.empty()) ClearScene();
    FlushGraveyard();
    m_sceneName = b.name;
    m_sceneFile = file;
    // doc may be the stored document itself, in which case there is nothing to copy.
    if (&doc != &m_sceneDocument) m_sceneDocument = doc;
    m_tags = b.tags;
    m_time.fixedDeltaTime = b.fixedTimestep;
    m_roots = std::move(b.roots);
    m_templates = std::move(b.templates);
    std::vector<Object*> changed;
    // Roots have no parent that could switch them off, hence true. Templates are left out, so they
    // do not become active in the hierarchy.
    for (auto& r : m_roots) r->UpdateActiveInHierarchy(true, changed);
    MarkOrderDirty();
    // Goes by index and reads the size anew each round, so the loop stays valid and reaches
    // services appended during OnSceneLoad. All of this comes before StartUp.
    for (size_t i = 0; i < m_serviceOrder.size(); ++i) m_serviceOrder[i]->OnSceneLoad();
    if (options.startUp) StartUp();
    return true;
}

bool World::LoadSceneFile(const std::string& path, std::string& error, SceneLoadOptions options) {
    std::error_code ec;
    // Gives a folder its own message. A path that does not exist is not a folder either and goes
    // on to ReadJsonFile, whose failure ends the load before any scene is touched.
    if (fs::is_directory(path, ec)) {
        error = path + ": is a folder, not a scene file";
        return false;
    }
    Value doc;
    return ReadJsonFile(path, doc, error) && LoadSceneValue(doc, path, error, options);
}

}  // namespace engine
