#pragma once
// Handing work to the GTK main thread from any thread.
#include <functional>

namespace umbra {

// Queues task on the default main context. Unlike g_main_context_invoke it
// never runs the task on the calling thread, even while no loop runs.
void post_to_main(std::function<void()> task);

}  // namespace umbra
