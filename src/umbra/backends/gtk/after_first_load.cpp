/*
 * Holds queued work back until the first page load of the backend finishes, or until one shared
 * kFirstLoadWaitMs timer runs out, and then runs all of it from one main-loop source. The state
 * lives in GtkState: first_load_pending decides whether work waits, and first_load_seen makes the
 * release happen only once. The two source ids let drop_after_first_load cancel both the timer and
 * a run that is still to come.
 */
#include "umbra/backends/gtk/after_first_load.h"

namespace umbra {
namespace {

// Moves the queue out before running it, so the vector being looped over cannot grow. Work queued
// during the run goes ahead at once, because nothing is pending any more.
gboolean run_waiting(gpointer data) {
  GtkState& state = *static_cast<GtkState*>(data);
  state.after_first_load_source = 0;
  std::vector<std::function<void()>> work = std::move(state.after_first_load);
  state.after_first_load.clear();
  for (auto& w : work) w();
  return G_SOURCE_REMOVE;
}

// Running out of time counts as a finished load, so the release takes the same path.
gboolean waited_long_enough(gpointer data) {
  GtkState& state = *static_cast<GtkState*>(data);
  state.first_load_timer = 0;
  first_load_finished(state);
  return G_SOURCE_REMOVE;
}

}  // namespace

void after_first_load(GtkState& state, std::function<void()> work) {
  if (!state.first_load_pending) {
    work();
    return;
  }
  state.after_first_load.push_back(std::move(work));
  // Only the first queued work starts the timer, so later work waits no longer than that first
  // deadline.
  if (!state.first_load_timer)
    state.first_load_timer = g_timeout_add(kFirstLoadWaitMs, waited_long_enough, &state);
}

void first_load_started(GtkState& state) {
  // Only a load before the first finished one makes work wait; after that, after_first_load runs
  // work at once.
  if (!state.first_load_seen) state.first_load_pending = true;
}

void first_load_finished(GtkState& state) {
  if (state.first_load_seen) return;
  state.first_load_seen = true;
  state.first_load_pending = false;
  if (state.first_load_timer) g_source_remove(state.first_load_timer);
  state.first_load_timer = 0;
  // After the events already queued. Not at idle priority: a page that keeps
  // the loop busy would hold the work back for good.
  if (!state.after_first_load.empty() && !state.after_first_load_source)
    state.after_first_load_source =
        g_idle_add_full(G_PRIORITY_DEFAULT, run_waiting, &state, nullptr);
}

void drop_after_first_load(GtkState& state) {
  for (guint* source : {&state.first_load_timer, &state.after_first_load_source}) {
    if (*source) g_source_remove(*source);
    *source = 0;
  }
  state.after_first_load.clear();
}

}  // namespace umbra
