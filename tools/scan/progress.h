// The scan's progress bar on stderr, drawn only when stderr is a terminal,
// and the warnings, which are always printed (above the bar).
#ifndef TUNEX_TOOLS_SCAN_PROGRESS_H_
#define TUNEX_TOOLS_SCAN_PROGRESS_H_

#include <chrono>
#include <cstddef>
#include <string>

namespace tunex::tool {

class Progress {
 public:
  explicit Progress(size_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void step();
  // Ends the bar's line; the destructor does it when this was not called.
  void finish();
  void warn(const std::string& text);
  size_t warnings() const { return warnings_; }

 private:
  double seconds() const;
  void draw(bool force);
  void clear();

  size_t total_;
  size_t done_ = 0;
  size_t warnings_ = 0;
  bool terminal_;
  bool drawn_ = false;
  bool finished_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_SCAN_PROGRESS_H_
