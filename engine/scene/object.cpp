/*
 * Implements the scene hierarchy: names and tags, activity, parenting and transforms. Local
 * position, rotation and scale are the stored truth; world values are worked out through the
 * parents, and only the world position is cached. Changes to placement therefore go through Moved,
 * which drops that cache for the whole subtree. Changes to activity go through
 * UpdateActiveInHierarchy, which refreshes the flags first and collects the objects that flipped,
 * so the world runs callbacks on a consistent tree. The object leans on its world for slots, tags,
 * template names and root lists, and needs it alive even in its destructor.
 */
#include "engine/scene/object.h"

#include "engine/scene/world.h"

namespace engine {

Object::Object(std::string name) : m_name(std::move(name)) {}

void* Object::operator new(size_t size, ObjectPool& pool) {
    (void)size;  // always sizeof(Object): nothing derives from Object
    return pool.Allocate();
}

// The language calls this form only when a constructor throws after the pool's operator new, to
// give the block back; an ordinary delete uses the one below.
void Object::operator delete(void* p, ObjectPool&) { ObjectPool::Free(p); }

void Object::operator delete(void* p) { ObjectPool::Free(p); }

Object::~Object() {
    if (m_hasTemplateName) GetWorld().ForgetTemplateName(*this);
}

HandleId Object::Id() const { return {&GetWorld().Slots(), m_slot, GetWorld().Slots().Generation(m_slot)}; }

const std::string& Object::Tag() const { return GetWorld().TagName(m_tag); }

// An undefined tag is logged and the current one kept.
void Object::SetTag(const std::string& tag) {
    if (!GetWorld().IsTagDefined(tag)) {
        GetWorld().GetLog().Error("Tag: " + tag + " is not defined.");
        return;
    }
    m_tag = GetWorld().InternTag(tag);
}

// The name itself lives in the world, with only a flag here; objects without one share a static
// empty string, so returning a reference is valid.
const std::string& Object::TemplateName() const {
    static const std::string kNone;
    if (!m_hasTemplateName) return kNone;
    return GetWorld().TemplateNameOf(*this);
}

void Object::SetTemplateName(const std::string& name) {
    GetWorld().SetTemplateName(*this, name);
    m_hasTemplateName = true;
}

// Templates never count as active, whatever their own flag says. The components' copies of the
// flag must change together with it, since ticks read the copy. Parents enter changed before their
// children.
void Object::UpdateActiveInHierarchy(bool parentActive, std::vector<Object*>& changed) {
    bool now = parentActive && m_activeSelf && !m_template;
    if (now != m_activeInHierarchy) {
        m_activeInHierarchy = now;
        for (Component* c : m_components) c->m_objectActive = now;
        changed.push_back(this);
    }
    for (auto& c : m_children) c->UpdateActiveInHierarchy(now, changed);
}

void Object::SetActive(bool active) {
    if (m_activeSelf == active || m_destroyed) return;
    m_activeSelf = active;
    std::vector<Object*> changed;
    UpdateActiveInHierarchy(m_parent ? m_parent->m_activeInHierarchy : !m_template, changed);
    // Under an inactive ancestor nothing flips, so only the object's own flag is remembered.
    // Before start-up the flags change but no callbacks run.
    if (changed.empty() || !GetWorld().StartedUp()) return;
    if (active) GetWorld().ActivateComponents(changed);
    else GetWorld().DeactivateComponents(changed);
}

Object* Object::FindChild(const std::string& name) const {
    for (const auto& c : m_children)
        if (c->m_name == name && !c->m_destroyed) return c.get();
    return nullptr;
}

Object* Object::Root() {
    Object* o = this;
    while (o->m_parent) o = o->m_parent;
    return o;
}

bool Object::IsDescendantOf(const Object* other) const {
    for (const Object* o = this; o; o = o->m_parent)
        if (o == other) return true;
    return false;
}

// Scene paths start at the root, as in "/Canvas/Help". Template paths are relative to the
// template's root, which is "." itself: its child is "./Child" and a grandchild "./Child/Leaf".
std::string Object::Path() const {
    if (m_template) {
        if (!m_parent) return ".";
        std::string p = m_parent->m_parent ? m_parent->Path() : ".";
        return p + "/" + m_name;
    }
    return (m_parent ? m_parent->Path() : std::string()) + "/" + m_name;
}

void Object::SetParent(Object* parent, bool worldPositionStays) {
    if (parent == m_parent || m_destroyed) return;
    if (parent && parent->m_destroyed) {
        // Its subtree is on its way out (freed at the end of the frame): never follow it there.
        GetWorld().GetLog().Error("Cannot move " + Path() + " under " + parent->Path() + ": it is destroyed.");
        return;
    }
    // IsDescendantOf starts at the object itself, so this also refuses parenting an object to
    // itself. Scene objects and templates cannot be mixed in one tree.
    if (parent && (parent->IsDescendantOf(this) || parent->m_template != m_template)) {
        GetWorld().GetLog().Error("Cannot move " + Path() + " under " + parent->Path() + ".");
        return;
    }
    // Read before m_parent changes, because all three are worked out through the current parent.
    Vec3 pos = Position();
    Quat rot = Rotation();
    Vec3 scale = LossyScale();

    auto& from = GetWorld().SiblingsOf(m_parent, m_template);
    // Holds ownership while the object is in neither list; erasing the entry without moving it out
    // first would delete the object.
    std::unique_ptr<Object> self;
    for (auto it = from.begin(); it != from.end(); ++it)
        if (it->get() == this) {
            self = std::move(*it);
            from.erase(it);
            break;
        }
    m_parent = parent;
    auto& to = GetWorld().SiblingsOf(parent, m_template);
    to.push_back(std::move(self));
    m_siblingSeq = GetWorld().NextSequence();  // now the last of its new siblings
    GetWorld().MarkOrderDirty();
    GetWorld().MarkTickListsUnsorted();

    Moved();
    if (worldPositionStays) {
        Vec3 ps = parent ? parent->LossyScale() : Vec3::One();
        // Divides out the new parent's scale per axis: world scale 6 under a parent of 2 gives
        // local 3. A parent axis of 0 cannot be undone, so it gives 0.
        m_localScale = {ps.x != 0 ? scale.x / ps.x : 0, ps.y != 0 ? scale.y / ps.y : 0, ps.z != 0 ? scale.z / ps.z : 0};
        SetRotation(rot);
        SetPosition(pos);  // last, so the position reads back exactly
    }
    std::vector<Object*> changed;
    UpdateActiveInHierarchy(parent ? parent->m_activeInHierarchy : !m_template, changed);
    if (!changed.empty() && GetWorld().StartedUp()) {
        // Activity flips in one direction for the whole of changed, so this object's new state
        // decides for all of them.
        if (m_activeInHierarchy) GetWorld().ActivateComponents(changed);
        else GetWorld().DeactivateComponents(changed);
    }
}

// Scales, rotates, then moves, one level at a time up to the root. With position (1,0,0), scale 2
// and no rotation, (3,0,0) becomes (7,0,0) in the parent's space.
Vec3 Object::TransformPoint(Vec3 p) const {
    Vec3 local = m_localPosition + m_localRotation * Scale(m_localScale, p);
    return m_parent ? m_parent->TransformPoint(local) : local;
}

static float SafeDiv(float a, float b) { return b != 0 ? a / b : 0.f; }

// Undoes TransformPoint in reverse, outermost parent first: (7,0,0) from the example above gives
// (7-1)/2 = 3 again. An axis with zero scale gives 0 instead of dividing by zero.
Vec3 Object::InverseTransformPoint(Vec3 w) const {
    Vec3 p = m_parent ? m_parent->InverseTransformPoint(w) : w;
    Vec3 r = m_localRotation.Inverse() * (p - m_localPosition);
    return {SafeDiv(r.x, m_localScale.x), SafeDiv(r.y, m_localScale.y), SafeDiv(r.z, m_localScale.z)};
}

void Object::Moved() {
    // Placements below this one, or clones' placements worked out from this one, change.
    GetWorld().NoteMoved(*this, !m_children.empty());
    m_worldPositionKnown = false;
    for (auto& c : m_children) c->Moved();
}

Vec3 Object::Position() const {
    if (!m_worldPositionKnown) {
        m_worldPosition = m_parent ? m_parent->TransformPoint(m_localPosition) : m_localPosition;
        m_worldPositionKnown = true;
    }
    return m_worldPosition;
}

Quat Object::Rotation() const { return m_parent ? m_parent->Rotation() * m_localRotation : m_localRotation; }

Vec3 Object::LossyScale() const {
    return m_parent ? Scale(m_parent->LossyScale(), m_localScale) : m_localScale;
}

// The cache is filled after Moved, which would clear it. Position then returns p itself and not a
// value rounded on its way through the parents.
void Object::SetPosition(Vec3 p) {
    m_localPosition = m_parent ? m_parent->InverseTransformPoint(p) : p;
    Moved();
    m_worldPosition = p;
    m_worldPositionKnown = true;
}

void Object::SetRotation(Quat q) {
    m_localRotation = m_parent ? (m_parent->Rotation().Inverse() * q).Normalized() : q;
    Moved();
}

void Object::Translate(Vec3 delta, Space space) {
    if (space == Space::Self) SetPosition(Position() + TransformDirection(delta));
    else SetPosition(Position() + delta);
}

// The side of the multiplication picks the axes: q on the right turns about the object's own axes,
// q on the left about the world's.
void Object::Rotate(Vec3 e, Space space) {
    Quat q = Quat::FromEuler(e);
    if (space == Space::Self) SetLocalRotation((m_localRotation * q).Normalized());
    else SetRotation((q * Rotation()).Normalized());
}

void Object::Rotate(Vec3 axis, float degrees, Space space) {
    if (space == Space::Self) SetLocalRotation((m_localRotation * Quat::AngleAxis(degrees, axis)).Normalized());
    else SetRotation((Quat::AngleAxis(degrees, axis) * Rotation()).Normalized());
}

void Object::RotateAround(Vec3 point, Vec3 axis, float degrees) {
    Quat q = Quat::AngleAxis(degrees, axis);
    // Swings the offset from point: half a turn about Y through the origin takes (2,0,0) to
    // (-2,0,0), up to rounding. The object then turns by the same q, so it keeps its facing
    // relative to point.
    SetPosition(point + q * (Position() - point));
    SetRotation((q * Rotation()).Normalized());
}

void Object::LookAt(Vec3 target, Vec3 up) {
    Vec3 d = target - Position();
    // A target at the object's own position gives no direction, so the rotation stays as it is.
    if (d.SqrMagnitude() == 0) return;
    SetRotation(Quat::LookRotation(d, up));
}

// Returns null for a name the registry does not know, so callers must check the result.
Component* Object::AddComponent(const std::string& typeName) {
    const TypeInfo* type = GetWorld().Registry().Find(typeName);
    return type ? GetWorld().AddComponent(*this, *type) : nullptr;
}

}  // namespace engine
