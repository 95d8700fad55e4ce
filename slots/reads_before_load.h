// Until an operation reads the record files into memory, the views and the
// queries on single items read the few records they need from the files
// (storage/record_scan.h), so that an open followed by a lookup and a page
// does not read both files whole. The records in memory are the files'
// until then, so either way gives the same.
#ifndef TUNEX_SLOTS_READS_BEFORE_LOAD_H_
#define TUNEX_SLOTS_READS_BEFORE_LOAD_H_

#include "slots/slots.h"

namespace tunex {

// The record files (SlotFiles) that a view or a query must have read
// before it runs: kRecordFiles, or none when the switch kReadsBeforeLoad
// is on, the views have read few rows from the files so far, and the files
// still hold every record their descriptors promise, as the read that is
// put off would find. A file that does not is read now, and its failure is
// met as ever. A row read from a file costs a read call; reading them all
// at once costs less once a view has read a thirty-second of them.
unsigned record_files_to_read(DbSlot& slot);

}  // namespace tunex

#endif  // TUNEX_SLOTS_READS_BEFORE_LOAD_H_
