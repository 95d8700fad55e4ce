/*
 * Models what a folder would hold after a loss of power, by following the file operations reported
 * to it while the real files go on changing. Contents and names are tracked apart: a write stays
 * pending until its file is flushed, and a name made, removed or renamed stays queued until the
 * folder is. A refused flush turns pending ranges into lost ones, which a later flush does not
 * save. power_loss ends the watching and, except in plain mode, rewrites the folder from the
 * flushed state, in random mode with some of the rest.
 */
#include "support/page_cache.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/file.h"

namespace fs = std::filesystem;

namespace tunex::test {
namespace {

// The unit in which power_loss keeps or drops written bytes.
constexpr int64_t kSector = 512;

std::vector<uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Rewrites the file in place where it exists, so that it stays the same file.
void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Takes the bytes a new write covers out of the lost ones.
template <typename Inode>
void forget_lost(Inode& inode, int64_t offset, int64_t size) {
  // A write in the middle splits a range: with 100 to 150 lost, a write of 10 bytes at 120 leaves
  // 100 to 120 and 130 to 150.
  std::vector<std::pair<int64_t, int64_t>> kept;
  for (const auto& [from, length] : inode.lost) {
    if (from < offset) kept.push_back({from, std::min(from + length, offset) - from});
    if (from + length > offset + size) {
      const int64_t start = std::max(from, offset + size);
      kept.push_back({start, from + length - start});
    }
  }
  inode.lost = std::move(kept);
}

}  // namespace

const char* mode_name(CacheMode mode) {
  switch (mode) {
    case CacheMode::kPlain:
      return "plain";
    case CacheMode::kDrop:
      return "drop";
    case CacheMode::kRandom:
      return "random";
  }
  return "?";
}

// What is in the folder at the start counts as flushed. The folder must end in a separator,
// because name_of cuts off exactly this prefix and the rest has to match the bare file names
// stored here.
PageCache::PageCache(const std::string& folder) : folder_(folder) {
  std::replace(folder_.begin(), folder_.end(), '\\', '/');
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
    if (!entry.is_regular_file()) continue;
    inodes_.push_back({read_file(entry.path()), {}, false, {}});
    names_[entry.path().filename().string()] = static_cast<int>(inodes_.size() - 1);
  }
  durable_names_ = names_;
  platform::fault_observe(this);
}

PageCache::~PageCache() {
  stop();
}

void PageCache::stop() {
  // The guard makes a second call harmless: the destructor after power_loss does not take away an
  // observer installed since.
  if (watching_) platform::fault_observe(nullptr);
  watching_ = false;
}

std::string PageCache::name_of(const char* path) const {
  if (path == nullptr) return {};
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.compare(0, folder_.size(), folder_) != 0) return {};
  return text.substr(folder_.size());
}

int PageCache::inode_named(const std::string& name) {
  const auto found = names_.find(name);
  if (found != names_.end()) return found->second;
  return -1;
}

// Looks for the name the file has now, since a rename moves it. A file without a name can't be
// read by path, so its flushed bytes stand in.
std::vector<uint8_t> PageCache::current_bytes(int inode) const {
  for (const auto& [name, id] : names_) {
    if (id == inode) return read_file(fs::path(folder_) / name);
  }
  return inodes_[size_t(inode)].durable;
}

int PageCache::inode_open_as(int fd) {
  const auto found = open_.find(fd);
  if (found != open_.end()) return found->second;
  // Opened before the model started watching: found by which file it is.
  platform::FileIdentity held;
  if (platform::file_identity(fd, &held) != 0) return -1;
  for (const auto& [name, id] : names_) {
    platform::FileIdentity named;
    const std::string path = folder_ + name;
    if (platform::file_identity(path.c_str(), &named) == 0 && named == held) {
      // Remembered, so that later events on this descriptor find the file even after its name is
      // gone.
      open_[fd] = id;
      return id;
    }
  }
  return -1;
}

void PageCache::observe(const platform::FileEvent& event) {
  using platform::FileOp;
  const std::string name = name_of(event.path);
  switch (event.op) {
    case FileOp::kOpen:
    case FileOp::kCreate: {
      if (name.empty()) return;
      int inode = inode_named(name);
      if (inode < 0) {
        // Made now (durable only with its folder), or put there behind the
        // model's back, which counts as flushed.
        const bool made = event.op == FileOp::kCreate;
        inodes_.push_back(
            {made ? std::vector<uint8_t>{} : read_file(fs::path(folder_) / name), {}, false, {}});
        inode = static_cast<int>(inodes_.size() - 1);
        names_[name] = inode;
        if (made) {
          unflushed_.push_back({NameOp::kLink, name, inode, {}});
        } else {
          durable_names_[name] = inode;
        }
      }
      open_[event.fd] = inode;
      return;
    }
    case FileOp::kWrite:
    case FileOp::kTruncate: {
      const int id = inode_open_as(event.fd);
      if (id < 0) return;
      Inode& inode = inodes_[size_t(id)];
      if (event.op == FileOp::kWrite) {
        // The range alone is kept, not the data; power_loss reads the bytes from the file as it
        // then is.
        inode.pending.push_back({event.offset, int64_t(event.size)});
        forget_lost(inode, event.offset, int64_t(event.size));
      } else {
        inode.resized = true;
      }
      return;
    }
    case FileOp::kFlush: {
      const int id = inode_open_as(event.fd);
      if (id < 0) return;
      Inode& inode = inodes_[size_t(id)];
      std::vector<uint8_t> bytes = current_bytes(id);
      // Lost ranges keep what the disk held before, or zeros past its old length, even though this
      // flush succeeds. They stay lost until they are written again.
      for (const auto& [offset, size] : inode.lost) {
        for (int64_t b = offset; b < offset + size && b < int64_t(bytes.size()); ++b) {
          bytes[size_t(b)] = b < int64_t(inode.durable.size()) ? inode.durable[size_t(b)] : 0;
        }
      }
      inode.durable = std::move(bytes);
      inode.pending.clear();
      inode.resized = false;
      return;
    }
    case FileOp::kClose:
      open_.erase(event.fd);
      return;
    case FileOp::kRemove:
      if (name.empty() || names_.erase(name) == 0) return;
      unflushed_.push_back({NameOp::kUnlink, name, -1, {}});
      return;
    // Open descriptors go on pointing to the same inode. One that the target name had before stays
    // in inodes_, because the flushed names may still lead to it.
    case FileOp::kRename: {
      const std::string target = name_of(event.target);
      const int inode = inode_named(name);
      if (name.empty() || target.empty() || inode < 0) return;
      names_.erase(name);
      names_[target] = inode;
      unflushed_.push_back({NameOp::kRename, target, inode, name});
      return;
    }
    case FileOp::kFlushFolder:
      if (name.empty()) return;
      durable_names_ = names_;
      unflushed_.clear();
      return;
    default:
      return;
  }
}

// The running program still reads these bytes from the file, but they no longer count as pending,
// so random mode can't bring them back.
void PageCache::refused(const platform::FileEvent& event) {
  if (event.op != platform::FileOp::kFlush) return;
  const int id = inode_open_as(event.fd);
  if (id < 0) return;
  Inode& inode = inodes_[size_t(id)];
  inode.lost.insert(inode.lost.end(), inode.pending.begin(), inode.pending.end());
  inode.pending.clear();
}

void PageCache::power_loss(CacheMode mode, std::mt19937& random) {
  stop();
  platform::fault_forget_flush_failures();
  if (mode == CacheMode::kPlain) return;
  // The folder's entries: the flushed ones, then (at random) an early part
  // of what came after, in order.
  std::map<std::string, int> names = durable_names_;
  size_t kept = 0;
  if (mode == CacheMode::kRandom) {
    // Both ends are possible: 0 keeps the flushed names alone, the full size keeps every change.
    kept = std::uniform_int_distribution<size_t>(0, unflushed_.size())(random);
  }
  for (size_t i = 0; i < kept; ++i) {
    const NameOp& op = unflushed_[i];
    // With a creation of A.NEW and its rename to A queued, keeping one leaves A.NEW beside the old
    // A; keeping both leaves the new A alone.
    if (op.kind == NameOp::kUnlink || op.kind == NameOp::kRename) {
      names.erase(op.kind == NameOp::kRename ? op.from : op.name);
    }
    if (op.kind != NameOp::kUnlink) names[op.name] = op.inode;
  }
  // Each file's bytes: the flushed ones, and at random any sector written
  // since; its length the flushed one or, at random, the current one.
  std::map<int, std::vector<uint8_t>> contents;
  std::bernoulli_distribution coin(0.5);
  for (const auto& [name, id] : names) {
    if (contents.count(id)) continue;
    const Inode& inode = inodes_[size_t(id)];
    std::vector<uint8_t> bytes = inode.durable;
    if (mode == CacheMode::kRandom && (!inode.pending.empty() || inode.resized)) {
      const std::vector<uint8_t> now = current_bytes(id);
      // The length is tossed for apart from the data, so a grown file may end in zeros where no
      // sector was kept.
      if (coin(random)) bytes.resize(now.size(), 0);
      for (const auto& [offset, size] : inode.pending) {
        // Starts at the sector holding the first byte: a write of 400 bytes at 700 covers the
        // sectors at 512 and 1024, each tossed for separately.
        for (int64_t s = offset / kSector * kSector; s < offset + size; s += kSector) {
          if (!coin(random)) continue;
          const int64_t end =
              std::min<int64_t>({s + kSector, int64_t(now.size()), int64_t(bytes.size())});
          for (int64_t b = s; b < end; ++b) bytes[size_t(b)] = now[size_t(b)];
        }
      }
    }
    contents[id] = std::move(bytes);
  }
  // Files are removed and rewritten only now, because current_bytes above still had to read them.
  for (const auto& [name, id] : names_) {
    if (!names.count(name)) fs::remove(fs::path(folder_) / name);
  }
  for (const auto& [name, id] : names) write_file(fs::path(folder_) / name, contents[id]);
}

}  // namespace tunex::test
