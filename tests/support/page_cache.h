// A model of the system's page cache for one folder, watching every file
// operation through the fault seam. At a power loss it decides what the
// device kept: data written but not flushed is dropped, or kept sector by
// sector at random; creations, removals and renames not followed by a flush
// of the folder are undone (at random, a later part of them); a length
// change not followed by a flush of its file is undone too. The folder on the
// disk is then rewritten to that state.
#ifndef TUNEX_TESTS_SUPPORT_PAGE_CACHE_H_
#define TUNEX_TESTS_SUPPORT_PAGE_CACHE_H_

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/fault.h"

namespace tunex::test {

enum class CacheMode {
  kPlain,   // the device kept everything the operations before the loss did
  kDrop,    // it kept only what was flushed
  kRandom,  // it kept what was flushed and any 512-byte sector of the rest
};

const char* mode_name(CacheMode mode);

class PageCache final : public platform::FileObserver {
 public:
  // Takes the folder's files as they are now as flushed, and starts watching.
  explicit PageCache(const std::string& folder);
  ~PageCache();
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;

  void observe(const platform::FileEvent& event) override;
  // A flush that failed loses what it was to write, as Linux does: the
  // pages stay in the cache, marked clean, and no later flush writes them;
  // the device keeps its bytes there until they are written again.
  void refused(const platform::FileEvent& event) override;
  // Rewrites the folder as the device holds it after a power loss now, and
  // stops watching.
  void power_loss(CacheMode mode, std::mt19937& random);

 private:
  struct Inode {
    std::vector<uint8_t> durable;                      // the bytes as of the last flush
    std::vector<std::pair<int64_t, int64_t>> pending;  // writes since: offset, size
    bool resized = false;                              // truncated since
    std::vector<std::pair<int64_t, int64_t>> lost;     // written, never to reach the device
  };
  struct NameOp {
    enum Kind { kLink, kUnlink, kRename } kind;
    std::string name;
    int inode;
    std::string from;  // a rename's old name
  };

  std::string name_of(const char* path) const;
  int inode_named(const std::string& name);
  int inode_open_as(int fd);
  std::vector<uint8_t> current_bytes(int inode) const;
  void stop();

  std::string folder_;
  bool watching_ = true;
  std::vector<Inode> inodes_;
  std::map<std::string, int> names_;
  std::map<std::string, int> durable_names_;
  std::vector<NameOp> unflushed_;
  std::map<int, int> open_;  // descriptor -> inode
};

}  // namespace tunex::test

#endif  // TUNEX_TESTS_SUPPORT_PAGE_CACHE_H_
