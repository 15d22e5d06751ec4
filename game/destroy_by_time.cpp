/*
 * Start launches one coroutine that waits out Delay, invokes OnDest while the object still exists,
 * then destroys it.
 */
#include "game/destroy_by_time.h"

namespace game {

void DestroyByTime::Fields(engine::FieldVisitor& v) {
    v("Delay", Delay);
    v("OnDest", OnDest);
}

void DestroyByTime::Start() { StartRoutine(Run()); }

engine::Routine DestroyByTime::Run() {
    co_await engine::WaitForSeconds{double(Delay)};
    OnDest.Invoke();
    GetWorld().Destroy(&GetObject());
}

}  // namespace game
