// Reading the files as they lie: what a file holds is taken, what it lacks
// is missing, and nothing in the folder makes the reading fail.
#include "inspection/catalogue_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/scratch.h"
#include "support/table_files.h"

namespace tunex::inspection {
namespace {

namespace fs = std::filesystem;

TEST(CatalogueFilesTest, TakeWhatTheFilesHoldAndNothingElse) {
  const test::ScratchFolder scratch;
  const fs::path folder = scratch.folder();
  // Three detail records, the last cut short; the attribute file ends inside
  // its descriptors; a folder stands where the index file would be.
  std::vector<uint8_t> details =
      test::table_file(kDetailLayout, {{test::zero_records(kDetailLayout, 3)}});
  details.resize(details.size() - 1);
  scratch.write(kDetailFileName, details);
  std::vector<uint8_t> attributes = test::table_file(kAttributeLayout, {});
  attributes.resize(kHeaderSize + 2 * sizeof(AttributeDescriptor) + 1);
  scratch.write(kAttributeFileName, attributes);
  fs::create_directory(folder / kIndexFileName);

  const CatalogueFiles files = read_catalogue_files(folder);
  EXPECT_FALSE(files.index.present);
  EXPECT_TRUE(files.lists.empty());
  EXPECT_TRUE(files.attributes.present);
  EXPECT_TRUE(files.attributes.header_complete);
  EXPECT_EQ(files.attributes.descriptors.size(), 2u);
  EXPECT_EQ(files.values.size(), 2u);
  EXPECT_TRUE(files.details.present);
  ASSERT_EQ(files.details.descriptors.size(), 1u);
  EXPECT_EQ(files.details.descriptors[0].count, 3u);
  EXPECT_EQ(files.items.size(), 2u);
}

}  // namespace
}  // namespace tunex::inspection
