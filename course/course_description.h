// CourseDescription: the course's parameters as the templates see them.
//
// The sheet "Описание" lists one parameter per row (name, value). The pipelines keep the
// template-safe names with their values, missing values replaced by a single blank, in
// sheet order, and the renderer adds the derived programme and document phrases. Order
// matters: the entries become columns of the render tables in this order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvik {

class CourseDescription {
 public:
  using Entry = std::pair<std::string, std::string>;

  CourseDescription() = default;
  explicit CourseDescription(std::vector<Entry> entries);

  // Sets `name` to `value`: an existing entry keeps its position, a new one goes last.
  void set(std::string_view name, std::string value);
  // The value of `name`, or nullopt.
  std::optional<std::string_view> get(std::string_view name) const;
  bool contains(std::string_view name) const { return get(name).has_value(); }

  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

  friend bool operator==(const CourseDescription&, const CourseDescription&) = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace zorvik
