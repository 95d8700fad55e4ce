/*
 * Draws a one-line progress bar over itself on stderr and prints warnings above it. Steps and
 * warnings go through draw, which limits how often the line is redrawn and does nothing off a
 * terminal or after finish. drawn_ tells clear and finish whether there is a line to wipe or end.
 */
#include "scan/progress.h"

#include <unistd.h>

#include <cstdio>

namespace tunex::tool {
namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string clock_text(double seconds) {
  // Rounds to whole seconds, and minutes are not folded into hours: 3700.4 gives 61:40.
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

}  // namespace

Progress::Progress(size_t total)
    : total_(total),
      terminal_(isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()),
      last_draw_(start_) {
  draw(true);
}

Progress::~Progress() {
  finish();
}

void Progress::finish() {
  if (finished_) return;
  if (terminal_ && drawn_) {
    draw(true);
    std::fputc('\n', stderr);
  }
  // Set last, since draw does nothing once it is true.
  finished_ = true;
}

void Progress::step() {
  ++done_;
  draw(done_ == total_);
}

void Progress::warn(const std::string& text) {
  ++warnings_;
  clear();
  std::fprintf(stderr, "tunex: warning: %s\n", text.c_str());
  draw(true);
}

double Progress::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::clear() {
  if (terminal_ && drawn_ && !finished_) std::fputs("\r\033[K", stderr);
}

void Progress::draw(bool force) {
  if (!terminal_ || finished_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  const double elapsed = seconds();
  const double rate = elapsed > 0 ? done_ / elapsed : 0;
  // Rounds down: 45 of 100 files fill 30 * 45 / 100 = 13 cells. No files at all count as a full
  // bar, which avoids a division by zero.
  const int filled = total_ == 0 ? kBarWidth : static_cast<int>(kBarWidth * done_ / total_);
  std::string bar(static_cast<size_t>(filled), '=');
  bar.resize(kBarWidth, ' ');
  const std::string left = rate > 0 ? clock_text((total_ - done_) / rate) + " left" : "";
  std::fprintf(stderr, "\r\033[K[%s] %zu/%zu files  %.1f/s  %s", bar.c_str(), done_, total_, rate,
               left.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace tunex::tool
