// The rebuild's tasks: the selected lists made ready in table order, built
// on worker threads, and installed in table order.
#ifndef TUNEX_INDEX_REBUILD_TASKS_H_
#define TUNEX_INDEX_REBUILD_TASKS_H_

#include "index/rebuild_plan.h"
#include "slots/slots.h"

namespace tunex {

// Rebuilds the lists `selection` picks on as many threads as
// set_rebuild_threads allows. The lists come out as a rebuild of one list
// after the other leaves them, when memory runs out too: 0, or
// TUNEX_E_NO_MEMORY with the lists before the one that ran out rebuilt, that
// one left empty and those after it as they were.
int rebuild_on_tasks(DbSlot& slot, const Selection& selection);

}  // namespace tunex

#endif  // TUNEX_INDEX_REBUILD_TASKS_H_
