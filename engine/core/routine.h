#pragma once
// Resumable routines: C++20 coroutines owned by a behaviour and resumed by the world.
//
//     engine::Routine FireGrid::CoRemove() {
//         co_await engine::WaitForSeconds{2};
//         ...
//     }
//     StartRoutine(CoRemove());
//
// A routine runs at once up to its first wait. "Wait one frame" resumes it in the routine step
// of the next frame; "wait S seconds" in the routine step of the first frame at whose end the
// scaled time since the wait began is at least S. A wait never resumes in the frame in which
// it began. A routine ends when it returns or when its owner is destroyed.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace engine {

class World;

/// Names a started routine; awaiting it waits until that routine has ended.
struct RoutineRef {
    uint64_t id = 0;
    bool IsSet() const { return id != 0; }
};

class Routine {
public:
    struct promise_type {
        enum class Wait { None, Frame, Seconds, Routine };
        World* world = nullptr;
        Wait wait = Wait::None;
        double waitStart = 0;     ///< scaled time when the wait began
        double waitSeconds = 0;
        uint64_t waitFrame = 0;   ///< frame in which the wait began
        uint64_t waitRoutine = 0;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& o) noexcept : m_h(std::exchange(o.m_h, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (m_h) m_h.destroy();
            m_h = std::exchange(o.m_h, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (m_h) m_h.destroy();
    }
    Handle Release() { return std::exchange(m_h, {}); }

private:
    explicit Routine(Handle h) : m_h(h) {}
    Handle m_h;
};

/// Waits S seconds of scaled time.
struct WaitForSeconds {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

/// Waits one frame.
struct WaitForFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

/// Waits until another routine has ended.
struct WaitForRoutine {
    RoutineRef routine;
    bool await_ready() const noexcept { return !routine.IsSet(); }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

}  // namespace engine
