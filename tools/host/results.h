// What the library's result codes mean, for messages to people.
#ifndef TUNEX_TOOLS_HOST_RESULTS_H_
#define TUNEX_TOOLS_HOST_RESULTS_H_

#include <stdexcept>
#include <string>
#include <string_view>

namespace tunex::tool {

// The code's number followed by what it means in brackets, as the tool's
// messages show it; a positive code is an error number and is told by
// strerror.
std::string result_text(int code);

// A call into the library that failed. Nothing catches it but the command
// dispatcher, which reports it and exits with 1.
class CatalogueError : public std::runtime_error {
 public:
  CatalogueError(std::string_view call, int code);
  int code() const { return code_; }

 private:
  int code_;
};

// Throws CatalogueError for a result other than 0.
void require(int code, std::string_view call);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_HOST_RESULTS_H_
