/*
 * Stores the component type records and finds them by name or by C++ type. The name map owns the
 * records and the type map points into them, so both lookups lead to the same record.
 */
#include "engine/scene/registry.h"

namespace engine {

const MethodInfo* TypeInfo::FindMethod(std::string_view method) const {
    for (const MethodInfo& m : methods)
        if (m.name == method) return &m;
    return nullptr;
}

void TypeRegistry::Add(TypeInfo info) {
    // Allocated on its own so its address survives the move into m_byName; m_byType keeps that
    // address.
    auto p = std::make_unique<TypeInfo>(std::move(info));
    m_byType[p->type] = p.get();
    std::string name = p->name;
    m_byName[name] = std::move(p);
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
    auto it = m_byType.find(type);
    return it == m_byType.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::All() const {
    std::vector<const TypeInfo*> out;
    for (const auto& [n, t] : m_byName) out.push_back(t.get());
    return out;
}

}  // namespace engine
