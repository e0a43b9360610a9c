// For tests: an environment variable set for the life of the object, then restored.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace zorvik {

class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    set(value.c_str());
  }
  ~ScopedEnvironment() { set(previous_ ? previous_->c_str() : nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  // The variable that names the temporary folder on this system.
  static const char* temp_folder_variable() {
#ifdef _WIN32
    return "TMP";
#else
    return "TMPDIR";
#endif
  }

 private:
  void set(const char* value) {
#ifdef _WIN32
    _putenv_s(name_.c_str(), value ? value : "");
#else
    if (value) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
#endif
  }

  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace zorvik
