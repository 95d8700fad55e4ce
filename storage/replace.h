// Replacing a file whole: the new content is written and flushed under the
// file's temporary name, and only then renamed over it, so the name never
// shows a partial file. The two halves are separate calls because an update
// puts its other files' work between them.
#ifndef TUNEX_STORAGE_REPLACE_H_
#define TUNEX_STORAGE_REPLACE_H_

namespace tunex {

// Writes the bytes of the file to come at the descriptor; 0 or a result code.
using WriteContent = int (*)(int fd, void* context);

// Whether a replacement must survive a power loss once renamed, or is a hint
// whose readers check what it says, so that any state a loss leaves (the
// old file, the new one, the new name over bytes never written) is safe and
// its flushes would only slow the update down.
enum class Durability : bool { kFlushed, kHint };

// Makes the temporary file of `path` anew, lets `write` fill it, flushes it
// (unless a hint) and closes it. A leftover temporary file is removed first; a temporary name
// that is a folder or a symbolic link is refused (TUNEX_E_NOT_A_FILE) and
// left alone. On failure the temporary file is removed again. 0 or a code.
int write_temporary(const char* path, WriteContent write, void* context,
                    Durability durability = Durability::kFlushed);

// Renames the temporary file of `path` over it and flushes the folder (unless
// a hint), so the new name survives a power loss. 0 or the errno of the
// failed step.
int replace_with_temporary(const char* path, Durability durability = Durability::kFlushed);

// Removes the temporary file of `path` when it is a plain file. 0 or errno.
int remove_temporary(const char* path);

}  // namespace tunex

#endif  // TUNEX_STORAGE_REPLACE_H_
