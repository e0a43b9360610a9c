#include "base/cancel_point.h"

namespace zorvik {
namespace {

// A plain pointer, so that the thread's storage needs no destructor.
thread_local const std::function<void()>* current_check = nullptr;

}  // namespace

CancelScope::CancelScope(const std::function<void()>& check) : outer_(current_check) {
  current_check = &check;
}

CancelScope::~CancelScope() {
  current_check = outer_;
}

void cancel_point() {
  if (current_check != nullptr) (*current_check)();
}

}  // namespace zorvik
