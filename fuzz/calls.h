// The calls fuzz_calls decodes, by the number of their opcode byte (taken
// modulo kCallCount). The arguments each one reads follow it in the input;
// fuzz_calls.cpp states them, and the seed generator writes them.
#ifndef TUNEX_FUZZ_CALLS_H_
#define TUNEX_FUZZ_CALLS_H_

#include <cstdint>

namespace tunex::fuzz {

enum class Call : uint8_t {
  kOpen,
  kClose,
  kUpdate,
  kAddFiles,
  kAddMany,
  kUpdateFile,
  kGetId,
  kQuery,
  kPlayInfo,
  kDeleteFile,
  kLinkImage,
  kResetNode,
  kOpenFolder,
  kFindFolder,
  kCloseFolder,
  kMembership,
  kAddPlaylist,
  kDeletePlaylist,
  kRenamePlaylist,
  kUpdatePlaylist,
  kModeAndStatus,
  kDeleteDb,
  kRestart,
  kFault,
};
constexpr uint8_t kCallCount = static_cast<uint8_t>(Call::kFault) + 1;

// Kinds of a record in an input: the three items, and a raw kind word.
enum class RecordKind : uint8_t { kFolder, kTrack, kImage, kRaw };

// How an input names an id: one seen before (modulo the number seen), one
// seen before with another kind byte, a kind byte and an index, a raw word,
// or one of the special ids.
enum class IdSource : uint8_t { kSeen, kSeenOtherKind, kKindIndex, kRaw, kSpecial };

}  // namespace tunex::fuzz

#endif  // TUNEX_FUZZ_CALLS_H_
