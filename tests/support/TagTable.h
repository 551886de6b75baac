#pragma once

#include <string>
#include <utility>
#include <vector>

#include "launcher/update/list/ClientUpdatePlan.h"

// What a local record holds, as a table: entry n's package tag and deletion tag (shorter
// tables mean nothing recorded past their end). The plan's rules meet it as they meet the
// record itself.
class TagTable final : public RecordedTags {
 public:
  explicit TagTable(std::vector<std::string> packages = {}, std::vector<std::string> deletions = {})
      : packages_(std::move(packages)), deletions_(std::move(deletions)) {}

  std::string PackageTag(int number) const override { return At(packages_, number); }
  std::string DeletionTag(int number) const override { return At(deletions_, number); }

 private:
  static std::string At(const std::vector<std::string>& tags, int number) {
    return number >= 0 && static_cast<std::size_t>(number) < tags.size() ? tags[number] : std::string();
  }

  std::vector<std::string> packages_;
  std::vector<std::string> deletions_;
};
