// The switches are named on the floors that read them; each must still be a
// bit of its own, or one switch would turn off two speed-ups. A new switch
// joins the list below.
#include "browse/speedups.h"
#include "catalogue/speedups.h"
#include "details/speedups.h"
#include "index/speedups.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "storage/speedups.h"

namespace tunex::test {
namespace {

// The check below sees only the entries of this array, so a switch that is not listed could share
// a bit with another and still build.
constexpr platform::Speedup kEverySwitch[] = {kDeferredRemovals,
                                              kKeptChildren,
                                              kIndexedViews,
                                              kRebuildThreads,
                                              kSharedCoarseOrder,
                                              kDirectChunks,
                                              kHugePages,
                                              kFamilyTasks,
                                              kNameRanks,
                                              kBatchCategories,
                                              kDetailKeys,
                                              kWordPasses,
                                              kUnchangedListsKept,
                                              kSortedListsKept,
                                              kKeyLookahead,
                                              kFolderTrail,
                                              kReadsBeforeLoad,
                                              kPresizedKeyIndex,
                                              kGatheredWrites,
                                              kOverlappedWrites,
                                              kIndexInPlace,
                                              kRecordMarks,
                                              platform::kWritePieces,
                                              platform::kProvidedPages,
                                              kFreedList,
                                              kPendingMarks,
                                              kOneKeyPerNewRecord,
                                              kChunkReserve,
                                              kNameFile};

// One pass is enough to compare each entry with all those before it, because `taken` gathers the
// bits already met. It is constexpr so that the assertion below can call it at compile time.
constexpr bool one_bit_each() {
  platform::Speedup taken = 0;
  for (const platform::Speedup bit : kEverySwitch) {
    // Clearing the lowest set bit leaves zero only for a single bit: 8 & 7 is 0, while 6 & 5 is 4
    // and is refused. Zero would pass both masks, so it has its own test. The last test finds a
    // bit used earlier: 2 against a `taken` of 3 gives 2.
    if (bit == 0 || (bit & (bit - 1)) != 0 || (taken & bit) != 0) return false;
    taken |= bit;
  }
  return true;
}
// A clash stops the build, with no test run needed. The same message appears for an entry of zero
// or of several bits, as the function gives one answer for all three.
static_assert(one_bit_each(), "two switches share a bit");

}  // namespace
}  // namespace tunex::test
