#pragma once
// Component types by name. Each module registers its types once (fire/register.cpp, ...); the
// registry is filled before any world is made and only read afterwards, so worlds on several
// threads can share one.
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/methods.h"

namespace engine {

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    bool engineComponent = false;                     ///< an engine component, not a behaviour
    uint8_t ticks = 0xff;                             ///< ticks the type overrides (FixedUpdate 1, Update 2, LateUpdate 4, OnGUI 8)
    std::unique_ptr<Component> (*create)() = nullptr;
    /// Makes one in memory of size bytes aligned to align (null: only create can make one).
    Component* (*construct)(void* memory) = nullptr;
    size_t size = 0;
    size_t align = 0;
    void (*copy)(const Component& from, Component& to) = nullptr;
    std::vector<MethodInfo> methods;                  ///< what scene events may call (T::Methods)
    /// A callable method by name; null when the type has none of that name.
    const MethodInfo* FindMethod(std::string_view method) const;
};

class TypeRegistry {
public:
    template <class T>
    void Register(std::string name, bool engineComponent = false) {
        static_assert(std::is_base_of_v<Component, T>, "only components can be registered");
        static_assert(std::is_copy_assignable_v<T>, "clones copy components by assignment");
        TypeInfo info;
        info.name = std::move(name);
        info.type = typeid(T);
        info.engineComponent = engineComponent;
        // &T::Update names Component::Update unless T (or a base between) overrides it.
        using Tick = void (Component::*)();
        info.ticks = uint8_t((std::is_same_v<decltype(&T::FixedUpdate), Tick> ? 0 : 1) |
                             (std::is_same_v<decltype(&T::Update), Tick> ? 0 : 2) |
                             (std::is_same_v<decltype(&T::LateUpdate), Tick> ? 0 : 4) |
                             (std::is_same_v<decltype(&T::OnGUI), Tick> ? 0 : 8));
        info.create = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
        // Freed through Component's operator delete, which knows only the default alignment.
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "components are not over-aligned");
        info.construct = [](void* memory) -> Component* { return new (memory) T(); };
        info.size = sizeof(T);
        info.align = alignof(T);
        info.copy = [](const Component& from, Component& to) {
            static_cast<T&>(to) = static_cast<const T&>(from);
        };
        if constexpr (HasMethods<T>) {
            MethodList list;
            T::Methods(list);
            info.methods = std::move(list.methods);
        }
        Add(std::move(info));
    }
    const TypeInfo* Find(std::string_view name) const;
    const TypeInfo* Find(std::type_index type) const;
    std::vector<const TypeInfo*> All() const;  ///< in name order

private:
    void Add(TypeInfo info);
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> m_byName;
    std::map<std::type_index, const TypeInfo*> m_byType;
};

}  // namespace engine
