#pragma once
// Methods that scene data may call: a type lists them once, next to its fields,
//
//     static void Methods(engine::MethodVisitor& m) {
//         m("PlayButtonPress", &MenuController::PlayButtonPress);
//         m("OpenWindow", &MenuController::OpenWindow);
//     }
//
// and the registry keeps the list in the type's TypeInfo. Scene events (engine/scene/event.h)
// bind their listeners to these methods by name, and check the bound arguments against the
// parameter types when the scene is loaded. Parameters are bool, int32_t, float or
// std::string (by value or const reference); methods return nothing.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class Component;

/// The parameter types a callable method may have.
enum class ArgKind { Bool, Int, Float, String };
const char* ArgKindName(ArgKind kind);  ///< "a boolean", "an integer", "a number", "a string"

/// One argument bound in scene data; its alternative is always the method's parameter type.
using EventArg = std::variant<bool, int32_t, float, std::string>;

/// A method that scene data may call on a component of one type.
struct MethodInfo {
    std::string name;
    std::vector<ArgKind> params;
    /// Calls the method on target with args, which must match params.
    std::function<void(Component& target, const std::vector<EventArg>& args)> invoke;
};

template <class A>
constexpr ArgKind ArgKindOf() {
    using P = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<P, bool>)
        return ArgKind::Bool;
    else if constexpr (std::is_same_v<P, int32_t>)
        return ArgKind::Int;
    else if constexpr (std::is_same_v<P, float>)
        return ArgKind::Float;
    else {
        static_assert(std::is_same_v<P, std::string>, "callable methods take bool, int32_t, float or std::string");
        return ArgKind::String;
    }
}

class MethodVisitor {
public:
    virtual ~MethodVisitor() = default;
    template <class T, class... A>
    void operator()(const char* name, void (T::*method)(A...)) {
        Add(Make<A...>(name, [method](Component& target, const std::vector<EventArg>& args) {
            Unpack<A...>(args, [&](const auto&... a) { (static_cast<T&>(target).*method)(a...); });
        }));
    }
    template <class T, class... A>
    void operator()(const char* name, void (T::*method)(A...) const) {
        Add(Make<A...>(name, [method](Component& target, const std::vector<EventArg>& args) {
            Unpack<A...>(args, [&](const auto&... a) { (static_cast<const T&>(target).*method)(a...); });
        }));
    }
    virtual void Add(MethodInfo info) = 0;

private:
    template <class... A, class F>
    static MethodInfo Make(const char* name, F invoke) {
        MethodInfo info;
        info.name = name;
        info.params = {ArgKindOf<A>()...};
        info.invoke = std::move(invoke);
        return info;
    }
    /// Calls f with the arguments as the parameter types A.
    template <class... A, class F>
    static void Unpack(const std::vector<EventArg>& args, F&& f) {
        auto call = [&]<size_t... I>(std::index_sequence<I...>) {
            f(std::get<std::remove_cvref_t<A>>(args[I])...);
        };
        call(std::index_sequence_for<A...>{});
    }
};

/// Collects a type's methods into a list.
class MethodList final : public MethodVisitor {
public:
    void Add(MethodInfo info) override { methods.push_back(std::move(info)); }
    std::vector<MethodInfo> methods;
};

template <class T>
concept HasMethods = requires(MethodVisitor& m) {
    T::Methods(m);
};

}  // namespace engine
