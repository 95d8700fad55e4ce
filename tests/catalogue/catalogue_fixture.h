// An open scratch database with readers for the records behind item ids,
// for the tests of the catalogue operations.
#ifndef TUNEX_TESTS_CATALOGUE_CATALOGUE_FIXTURE_H_
#define TUNEX_TESTS_CATALOGUE_CATALOGUE_FIXTURE_H_

#include <gtest/gtest.h>

#include "attributes/attributes.h"
#include "details/detail.h"
#include "slots/slots.h"
#include "storage/item_id.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex::test {

class CatalogueTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    db_ = open_scratch();
  }

  DbSlot& slot() { return *open_slot(db_); }
  DetailRecord& detail(ItemId id) { return *detail_at(slot(), index_of(id), false); }
  AttributeRecord& attribute(ItemId id) {
    return *attribute_at(slot(), attribute_list_of(kind_of(id)), index_of(id), false);
  }

  int db_ = -1;
};

}  // namespace tunex::test

#endif  // TUNEX_TESTS_CATALOGUE_CATALOGUE_FIXTURE_H_
